#pragma once

#include <vek/base/counted.h>
#include <vek/base/meta_class.h>
#include <vek/geometry/attribute.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/geometric_type.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

/// Identifies an object in its factory, for good: tags are never reused. 0 stands for no object.
using VekTag = std::uint32_t;

/// What the weak references to one object share.
struct VekWeakAnchor {
  VekGeometry* object;
  VekTag tag;
  std::uint32_t users;
};

/// Base of everything that lives in a VekGeoFactory. A concrete class
///  - starts its public section with VEK_GEOMETRY_CLASS and is made by VekGeoFactory::Make;
///  - implements Clone and Write, and ListUsed if it holds other factory objects;
///  - has a `static VekGeometry* Read(VekObjectReader&)`, named by VEK_REGISTER_GEOMETRY in its source file.
class VEK_API VekGeometry : public VekNoxVirtual, public VekNoxRefCounted {
 public:
  VEK_META_CLASS(VekGeometry, VekNoxVirtual);
  static constexpr VekGeometricType kType = VekGeometricType::kGeometry;

  VekGeometry(const VekGeometry&) = delete;
  VekGeometry& operator=(const VekGeometry&) = delete;

  /// The object's factory; null once that is closed.
  VekGeoFactory* GetContainer() const { return factory_; }
  /// The object's factory; an error once that is closed.
  VekGeoFactory& GetFactory() const;
  VekTag GetPersistentTag() const { return tag_; }
  bool IsClaimed() const { return claim_.scope != nullptr; }

  virtual VekGeometricType GetType() const = 0;
  /// True for the object's own class and for those it derives from.
  virtual bool IsATypeOf(VekGeometricType type) const { return type == kType; }
  /// The object as a T, or null when it is none.
  template <class T>
  T* As() {
    return IsATypeOf(T::kType) ? static_cast<T*>(this) : nullptr;
  }
  template <class T>
  const T* As() const {
    return IsATypeOf(T::kType) ? static_cast<const T*>(this) : nullptr;
  }

  /// A label for people. It is streamed, but does not follow copies.
  const std::string& GetName() const;
  void SetName(std::string name);

  /// Attaches an attribute, in place of one with the same identifier.
  void PutAttribute(VekRef<VekNoxAttribute> attribute);
  /// The first attribute of that identifier or of one derived from it, or null.
  VekNoxAttribute* GetAttribute(const VekNoxAttrId& id) const;
  std::span<const VekRef<VekNoxAttribute>> GetAttributes() const;
  /// Detaches the attributes of that identifier and of those derived from it.
  void RemoveAttribute(const VekNoxAttrId& id);

  /// Stores bytes under a key from VekGiveUniqueAttributeKey. They are neither streamed nor copied.
  void PutRawAttribute(int key, std::span<const std::byte> bytes);
  std::optional<std::span<const std::byte>> GetRawAttribute(int key) const;
  void RemoveRawAttribute(int key);
  /// A plain value as a raw attribute.
  template <class T>
  requires std::is_trivially_copyable_v<T>
  void PutValue(int key, const T& value) { PutRawAttribute(key, std::as_bytes(std::span(&value, 1))); }
  template <class T>
  requires std::is_trivially_copyable_v<T> std::optional<T> GetValue(int key)
  const {
    const auto bytes = GetRawAttribute(key);
    if (!bytes || bytes->size() != sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes->data(), sizeof(T));
    return value;
  }

  /// Appends the factory objects that this one holds.
  virtual void ListUsed(std::vector<const VekGeometry*>& used) const;

  /// When the object's own data (its shape, limits, members or cells; not its name or attributes) last changed, on
  /// the one clock of all objects. An object that was never edited has 0. Whatever was worked out from objects that
  /// all have stamps no later than the clock read at that time still holds.
  std::uint64_t GetEditStamp() const { return edit_stamp_; }
  /// The stamp of the latest edit of any object.
  static std::uint64_t GetEditClock();

 protected:
  explicit VekGeometry(VekGeoFactory& factory);
  ~VekGeometry() override;

  /// Every edit of the object's own data calls this.
  void NoteEdit();

  /// Makes the image in `manager.GetFactory()`, on the `manager.Image` of everything that this object holds.
  virtual VekGeometry* Clone(VekCloneManager& manager) const = 0;
  /// Called once all images of a run exist, to give `image` its weak links through `manager.ReadImage`.
  virtual void CloneLinks(VekGeometry& image, const VekCloneManager& manager) const;
  /// Writes the fields that the class's `Read` reads.
  virtual void Write(VekObjectWriter& writer) const = 0;

 private:
  friend class VekCloneManager;
  friend class VekFactoryScope;
  friend class VekGeoFactory;
  friend class VekObjectWriter;
  template <class T>
  friend class VekWeak;
  struct Attachments;

  /// A place in the list of the claims of one scope.
  struct Claim {
    VekFactoryScope* scope = nullptr;
    const VekGeometry* previous = nullptr;
    const VekGeometry* next = nullptr;
  };

  VekWeakAnchor* ShareAnchor() const;
  Attachments& GetAttachments();
  void DropAttachments() noexcept;

  VekTag tag_ = 0;
  std::uint64_t edit_stamp_ = 0;
  VekGeoFactory* factory_;
  mutable Claim claim_;
  mutable VekWeakAnchor* anchor_ = nullptr;
  std::unique_ptr<Attachments> attachments_;
};

/// Stands first in the public section of a class of factory objects. `type` is an enumerator of VekGeometricType.
#define VEK_GEOMETRY_CLASS(Class, Parent, type)                                                                \
  friend class ::VekGeoFactory;                                                                                \
  static constexpr VekGeometricType kType = VekGeometricType::type;                                            \
  VekGeometricType GetType() const override { return kType; }                                                  \
  bool IsATypeOf(VekGeometricType asked) const override { return asked == kType || Parent::IsATypeOf(asked); } \
  VEK_META_CLASS(Class, Parent)

/// `object` as a T; null when it is null or of another class.
template <class T>
T* VekCast(VekGeometry* object) {
  return object ? object->As<T>() : nullptr;
}
template <class T>
const T* VekCast(const VekGeometry* object) {
  return object ? object->As<T>() : nullptr;
}

/// Refers to a factory object without holding it, and reads null once the object is gone.
template <class T>
class VekWeak {
 public:
  VekWeak() = default;
  VekWeak(std::nullptr_t) noexcept {}
  VekWeak(T* object) : anchor_(object ? static_cast<const VekGeometry*>(object)->ShareAnchor() : nullptr) {}
  VekWeak(const VekWeak& other) noexcept : anchor_(other.anchor_) {
    if (anchor_) ++anchor_->users;
  }
  VekWeak(VekWeak&& other) noexcept : anchor_(std::exchange(other.anchor_, nullptr)) {}
  ~VekWeak() {
    if (anchor_) Drop(anchor_);
  }

  VekWeak& operator=(VekWeak other) noexcept {
    std::swap(anchor_, other.anchor_);
    return *this;
  }

  T* Get() const noexcept { return anchor_ ? static_cast<T*>(anchor_->object) : nullptr; }
  T* operator->() const noexcept { return Get(); }
  operator T*() const noexcept { return Get(); }
  /// The tag of the object, also after it is gone; 0 for a null reference.
  VekTag GetTag() const noexcept { return anchor_ ? anchor_->tag : 0; }
  /// Whether both were made from the same object, which may be gone.
  bool IsSameAs(const VekWeak& other) const noexcept { return anchor_ == other.anchor_; }

 private:
  [[gnu::noinline]] static void Drop(VekWeakAnchor* anchor) noexcept {
    if (--anchor->users > 0) return;
    if (anchor->object) anchor->object->anchor_ = nullptr;
    delete anchor;
  }

  VekWeakAnchor* anchor_ = nullptr;
};

/// Orders pointers to the objects of one factory in a way that does not depend on addresses.
struct VekByTag {
  bool operator()(const VekGeometry* a, const VekGeometry* b) const {
    return a->GetPersistentTag() < b->GetPersistentTag();
  }
};
