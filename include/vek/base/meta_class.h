#pragma once

#include <vek/base/export.h>

#include <string_view>

/// The name of a class and a link to its parent's: what "is this a kind of that?" needs at run time.
class VekMetaClass {
 public:
  constexpr VekMetaClass(const char* name, const VekMetaClass* parent) : name_(name), parent_(parent) {}

  const char* GetName() const { return name_; }
  const VekMetaClass* GetParent() const { return parent_; }
  bool IsAKindOf(std::string_view name) const { return name == name_ || (parent_ && parent_->IsAKindOf(name)); }

 private:
  const char* name_;
  const VekMetaClass* parent_;
};

/// Root of the classes that know their meta-class.
class VEK_API VekNoxVirtual {
 public:
  virtual ~VekNoxVirtual();

  static const VekMetaClass& MetaObject();
  virtual const VekMetaClass& GetMetaClass() const { return MetaObject(); }
  const char* GetClassName() const { return GetMetaClass().GetName(); }
  bool IsAKindOf(std::string_view class_name) const { return GetMetaClass().IsAKindOf(class_name); }

 protected:
  VekNoxVirtual() = default;
  VekNoxVirtual(const VekNoxVirtual&) = default;
  VekNoxVirtual& operator=(const VekNoxVirtual&) = default;
};

/// Gives a class derived from VekNoxVirtual its meta-class. It stands first in the class's public section.
#define VEK_META_CLASS(Class, Parent)                                        \
  const VekMetaClass& GetMetaClass() const override { return MetaObject(); } \
  static const VekMetaClass& MetaObject() {                                  \
    static const VekMetaClass meta(#Class, &Parent::MetaObject());           \
    return meta;                                                             \
  }                                                                          \
  static_assert(true)
