#pragma once

#include <vek/base/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

/// A sequence of typed fields in memory, read back by position. Labels are not stored: they only name a field in an
/// error. What is read is untrusted: a field of the wrong type, a count that the remaining bytes cannot hold, or a read
/// past the end of the stream or of the open header throws VekStreamError. The values themselves are the reader's to
/// check.
class VEK_API VekNoxStream {
 public:
  /// An empty stream, to be written.
  VekNoxStream();
  /// A stream to be read from its start.
  explicit VekNoxStream(std::string bytes);
  VekNoxStream(VekNoxStream&&) noexcept;
  ~VekNoxStream();

  const std::string& GetBytes() const { return bytes_; }

  void WriteBoolean(bool value, const char* label = "");
  void WriteByte(unsigned char value, const char* label = "");
  void WriteShort(short value, const char* label = "");
  void WriteLong(std::int32_t value, const char* label = "");
  void WriteULong(std::uint32_t value, const char* label = "");
  void WriteDouble(double value, const char* label = "");
  void WriteString(std::string_view value, const char* label = "");
  /// A number of items, as a long.
  void WriteCount(std::size_t count, const char* label = "");
  /// Arrays do not carry their length, and an empty one writes nothing.
  void WriteShorts(std::span<const short> values, const char* label = "");
  void WriteLongs(std::span<const std::int32_t> values, const char* label = "");
  void WriteDoubles(std::span<const double> values, const char* label = "");

  bool ReadBoolean(const char* label = "");
  unsigned char ReadByte(const char* label = "");
  short ReadShort(const char* label = "");
  std::int32_t ReadLong(const char* label = "");
  std::uint32_t ReadULong(const char* label = "");
  double ReadDouble(const char* label = "");
  /// A double that is neither NaN nor infinite.
  double ReadFinite(const char* label = "");
  std::string ReadString(const char* label = "");
  /// A long that counts items of at least `item_bytes` bytes each, which the stream must still hold.
  int ReadCount(const char* label = "", std::size_t item_bytes = 1);
  std::vector<short> ReadShorts(long long count, const char* label = "");
  std::vector<std::int32_t> ReadLongs(long long count, const char* label = "");
  std::vector<double> ReadDoubles(long long count, const char* label = "");

  /// Throws unless `count` is not negative and that many items can still follow; for counts that are not longs.
  void CheckCount(long long count, const char* label = "", std::size_t item_bytes = 1) const;
  /// Throws the error of a damaged stream, for a reader that finds a value it cannot accept.
  [[noreturn]] void Reject(std::string_view reason) const;

  /// Headers frame a block of fields and nest. Closing one while reading skips what was not read of it.
  void OpenWriteStreamHeader(short version = 1);
  void CloseWriteStreamHeader();
  /// Returns the version.
  short OpenReadStreamHeader();
  void CloseReadStreamHeader();

  /// The bytes left to read in the innermost open header, or in the stream.
  std::size_t GetBytesLeft() const { return Limit() - position_; }
  bool IsAtEnd() const { return GetBytesLeft() == 0; }

  /// What a higher layer remembers about this stream, such as the objects met so far: one `State` per stream, made by
  /// default on first use. Export the type if more than one library asks for it.
  template <class State>
  State& GetState() {
    std::shared_ptr<void>& slot = StateSlot(typeid(State));
    if (slot) return *static_cast<State*>(slot.get());
    auto state = std::make_shared<State>();
    slot = state;
    return *state;
  }

 private:
  enum class Type : char;
  struct Slot;

  template <class T>
  void Put(Type type, std::span<const T> values);
  template <class T>
  T Take(Type type, const char* label);
  template <class T>
  std::vector<T> TakeArray(Type type, long long count, const char* label);
  void Expect(Type type, std::size_t payload_bytes, const char* label);
  std::size_t Limit() const { return read_ends_.empty() ? bytes_.size() : read_ends_.back(); }
  std::shared_ptr<void>& StateSlot(std::type_index type);

  std::string bytes_;
  std::size_t position_ = 0;
  std::vector<std::size_t> write_starts_;  // Where the content of each open header starts.
  std::vector<std::size_t> read_ends_;
  std::vector<Slot> states_;
};

using VekMathStream = VekNoxStream;
