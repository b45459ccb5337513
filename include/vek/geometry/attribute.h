#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>

#include <string>
#include <string_view>

/// Names a class of attributes. Each class keeps one as a static object; identifiers are compared by address.
class VEK_API VekNoxAttrId {
 public:
  /// Rebuilds an attribute of `owner` from the fields that its Write wrote.
  using Reader = VekRef<VekNoxAttribute> (*)(VekObjectReader& reader, VekGeometry& owner);

  /// Attributes whose identifier has a `reader` are streamed with their owner, under `name`; others are left out.
  explicit VekNoxAttrId(std::string name, const VekNoxAttrId* parent = nullptr, Reader reader = nullptr);
  VekNoxAttrId(const VekNoxAttrId&) = delete;
  VekNoxAttrId& operator=(const VekNoxAttrId&) = delete;
  ~VekNoxAttrId();

  const std::string& GetName() const { return name_; }
  Reader GetReader() const { return reader_; }
  bool IsAKindOf(const VekNoxAttrId& other) const;

  /// The identifier of streamed attributes of that name, or null.
  static const VekNoxAttrId* FindStreamed(std::string_view name);

 private:
  std::string name_;
  const VekNoxAttrId* parent_;
  Reader reader_;
};

/// Data that an operator attaches to a factory object. The object holds its attributes, so an attribute refers to its
/// owner, and to anything that may hold its owner, by VekWeak.
class VEK_API VekNoxAttribute : public VekNoxRefCounted {
 public:
  virtual const VekNoxAttrId& GetAttrId() const = 0;

  /// The attribute that `image`, a copy of the owner, is to carry. By default attributes do not follow copies.
  virtual VekRef<VekNoxAttribute> CloneFor(VekGeometry& image, VekCloneManager& manager) const;
  /// Writes the fields that the identifier's reader reads.
  virtual void Write(VekObjectWriter& writer) const;
};

/// A key for VekGeometry::PutRawAttribute that no other call in this process returns. It is never 0.
VEK_API int VekGiveUniqueAttributeKey();
