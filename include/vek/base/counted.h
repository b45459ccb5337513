#pragma once

#include <vek/base/export.h>

#include <atomic>
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

/// Base of objects that are shared by counting. A new object has no holder; it is deleted when its last one lets go.
class VEK_API VekNoxRefCounted {
 public:
  void AddRef() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const noexcept;
  int GetRefCount() const noexcept { return count_.load(std::memory_order_acquire); }

 protected:
  VekNoxRefCounted() = default;
  /// A copy is a new object: it does not inherit the holders of the original.
  VekNoxRefCounted(const VekNoxRefCounted&) noexcept {}
  VekNoxRefCounted& operator=(const VekNoxRefCounted&) noexcept { return *this; }
  virtual ~VekNoxRefCounted();

 private:
  mutable std::atomic<int> count_ = 0;
};

/// One hold on a counted object. It converts to and from a plain pointer, which holds nothing.
/// Only taking a new hold needs the definition of T, so a header may keep a VekRef to a class that it only declares.
template <class T>
class VekRef {
 public:
  VekRef() = default;
  VekRef(std::nullptr_t) noexcept {}
  VekRef(T* object) noexcept : object_(object), counted_(object) { Hold(); }
  VekRef(const VekRef& other) noexcept : object_(other.object_), counted_(other.counted_) { Hold(); }
  VekRef(VekRef&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), counted_(std::exchange(other.counted_, nullptr)) {}
  template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
  VekRef(const VekRef<U>& other) noexcept : VekRef(other.Get()) {}
  ~VekRef() {
    if (counted_) counted_->Release();
  }

  VekRef& operator=(VekRef other) noexcept {
    std::swap(object_, other.object_);
    std::swap(counted_, other.counted_);
    return *this;
  }

  T* Get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  operator T*() const noexcept { return object_; }
  void Reset() noexcept { *this = nullptr; }

 private:
  void Hold() const noexcept {
    if (counted_) counted_->AddRef();
  }

  T* object_ = nullptr;
  const VekNoxRefCounted* counted_ = nullptr;
};

/// Makes a counted object and returns the first hold on it.
template <class T, class... Arguments>
VekRef<T> VekMakeRef(Arguments&&... arguments) {
  return VekRef<T>(new T(std::forward<Arguments>(arguments)...));
}
