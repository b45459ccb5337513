#pragma once

#include <vek/geometry/geometry.h>
#include <vek/geometry/parameters.h>
#include <vek/math/fwd.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

class VekNoxStream;

/// Writes objects, with everything they use, to a stream. Entries may be null. An object that an earlier call wrote to
/// the same stream is only referred to, so sharing holds across calls; the curves and points that
/// such an edge curve or macro point has gained since are written too.
VEK_API void WriteGeometryKa(VekNoxStream& stream, std::span<const VekGeometry* const> objects,
                             std::string_view label = {});

/// Reads what one WriteGeometryKa wrote, into `factory`, and claims the listed objects. Objects keep their tags where
/// the factory has never used them, which is always so in a new factory. The stream is not trusted: any fault is a
/// kernel error that leaves nothing behind.
VEK_API std::vector<VekGeometry*> ReadGeometryKa(VekNoxStream& stream, VekGeoFactory& factory,
                                                 std::string_view label = {});

/// The living object read from `stream` that had this tag when it was written; null for 0 or an unknown tag.
VEK_API VekGeometry* VekFindReadObject(VekNoxStream& stream, VekTag written_tag);

/// From now on VekFindReadObject gives, for each object read so far, its image in `images`.
VEK_API void VekReplaceReadObjects(VekNoxStream& stream, const VekCloneManager& images);

/// What VekGeometry::Write writes its fields with.
class VEK_API VekObjectWriter {
 public:
  explicit VekObjectWriter(VekNoxStream& stream);

  VekNoxStream& GetStream() const { return stream_; }

  /// Something that the object holds, or null. It is written in full the first time.
  void WriteObject(const VekGeometry* object);
  /// Something that the object only points at, or null. This does not bring the target into the stream.
  void WriteLink(const VekGeometry* target);

  void WriteCount(std::size_t count);
  void WriteInt(std::int32_t value);
  void WriteBool(bool value);
  void WriteDouble(double value);
  void WriteDoubles(std::span<const double> values);
  void WritePoint(const VekMathPoint& point);
  void WriteVector(const VekMathVector& vector);
  void WriteParam(const VekSurParam& param);
  void WriteLimits(const VekCrvLimits& limits);
  void WriteLimits(const VekSurLimits& limits);

 private:
  friend void WriteGeometryKa(VekNoxStream&, std::span<const VekGeometry* const>, std::string_view);
  struct Table;

  void WriteAttachments(const VekGeometry& object);
  void WriteAdditions();

  VekNoxStream& stream_;
  Table& table_;
};

/// What a class's static `Read` reads its fields with. Every call checks what it reads, and throws.
class VEK_API VekObjectReader {
 public:
  /// Stands for the target of a link until that is read. 0 is the null link.
  using Link = std::uint32_t;
  using ReadFunction = VekGeometry* (*)(VekObjectReader&);
  /// Throws, through Fail, when an object that was read whole is not sound.
  using CheckFunction = void (*)(const VekGeometry&);

  VekObjectReader(VekNoxStream& stream, VekGeoFactory& factory);

  VekNoxStream& GetStream() const { return stream_; }
  VekGeoFactory& GetFactory() const { return factory_; }

  /// An object of class T, which may be null.
  template <class T>
  T* ReadOptional() {
    return static_cast<T*>(ReadAny(T::kType));
  }
  /// An object of class T, which must be there.
  template <class T>
  T& ReadObject() {
    T* object = ReadOptional<T>();
    if (!object) Fail("an object is missing");
    return *object;
  }

  Link ReadLink();
  /// Calls `connect` with the targets of `links` (null for a null link) at the end of the ReadGeometryKa that brings
  /// the last of them, if `owner` still lives. When a target never comes, it is not called. The targets can be of any
  /// class: `connect` checks them.
  void WhenRead(const VekGeometry& owner, std::vector<Link> links,
                std::function<void(std::span<VekGeometry* const>)> connect);

  /// A number of items that take at least `bytes_each` bytes in the stream: it is checked against the bytes left.
  std::size_t ReadCount(std::size_t bytes_each = 1);
  std::int32_t ReadInt();
  /// An integer from `low` to `high`.
  std::int32_t ReadInt(std::int32_t low, std::int32_t high);
  bool ReadBool();
  /// A finite number.
  double ReadDouble();
  std::vector<double> ReadDoubles();
  VekMathPoint ReadPoint();
  VekMathVector ReadVector();
  VekSurParam ReadParam();
  VekCrvLimits ReadCrvLimits();
  VekSurLimits ReadSurLimits();

  /// Throws the error for a damaged stream.
  [[noreturn]] static void Fail(std::string_view reason);

  /// Makes a class readable; see VEK_REGISTER_GEOMETRY.
  static bool Register(VekGeometricType type, ReadFunction read);
  /// Has every object of the class, and of the classes derived from it, checked once a ReadGeometryKa has read and
  /// connected everything, before the objects are handed out. A layer above registers what it alone can check.
  static bool RegisterCheck(VekGeometricType type, CheckFunction check);

 private:
  friend std::vector<VekGeometry*> ReadGeometryKa(VekNoxStream&, VekGeoFactory&, std::string_view);
  friend VekGeometry* VekFindReadObject(VekNoxStream&, VekTag);
  friend void VekReplaceReadObjects(VekNoxStream&, const VekCloneManager&);
  struct Table;

  VekGeometry* ReadAny(VekGeometricType expected);
  VekGeometry& ReadDefinition(Link id);
  void ReadAttachments(VekGeometry& object);
  void ReadAdditions();
  void ConnectLinks();
  void CheckObjects();
  VekTag ReserveTag(VekTag written);

  VekNoxStream& stream_;
  VekGeoFactory& factory_;
  Table& table_;
  int nesting_ = 0;  // definitions being read
  int height_ = 0;   // the longest chain of holds beneath the definition being read
};

/// In the source file of a class with a `static VekGeometry* Read(VekObjectReader&)`: lets streams hold it.
#define VEK_REGISTER_GEOMETRY(Class) \
  [[maybe_unused]] static const bool k##Class##IsRegistered = VekObjectReader::Register(Class::kType, &Class::Read)
