#pragma once

#include <vek/base/counted.h>
#include <vek/base/meta_class.h>

#include <string>
#include <string_view>

/// Base of counted objects that offer interfaces, either by deriving from them or through the dictionary.
class VEK_API VekBaseUnknown : public VekNoxVirtual, public VekNoxRefCounted {
 public:
  VEK_META_CLASS(VekBaseUnknown, VekNoxVirtual);

  /// This object if it is an `Interface`; else what the dictionary makes for its class or the nearest parent; else
  /// null.
  template <class Interface>
  VekRef<Interface> QueryInterface() {
    if (auto* self = dynamic_cast<Interface*>(this)) return self;
    return dynamic_cast<Interface*>(QueryDictionary(Interface::MetaObject().GetName()).Get());
  }

 private:
  VekRef<VekBaseUnknown> QueryDictionary(std::string_view interface_name);
};

/// An entry of the process-wide dictionary, for as long as this object lives; a library keeps its entries as statics.
class VEK_API VekFillDictionary {
 public:
  /// Makes the object that serves the interface for `implementation`, which is null when asked by name alone.
  using Creator = VekRef<VekBaseUnknown> (*)(VekBaseUnknown* implementation);

  VekFillDictionary(std::string class_name, std::string interface_name, Creator creator);
  VekFillDictionary(const VekFillDictionary&) = delete;
  VekFillDictionary& operator=(const VekFillDictionary&) = delete;
  ~VekFillDictionary();

  /// The creator entered last for the pair, or null.
  static Creator Find(std::string_view class_name, std::string_view interface_name);

 private:
  std::string class_name_;
  std::string interface_name_;
  Creator creator_;
};

/// A new object of the named class, seen through `Interface`; null if no loaded library has entered the pair.
template <class Interface>
VekRef<Interface> VekInstantiate(std::string_view class_name) {
  const auto create = VekFillDictionary::Find(class_name, Interface::MetaObject().GetName());
  return create ? dynamic_cast<Interface*>(create(nullptr).Get()) : nullptr;
}
