#pragma once

#include <vek/base/export.h>

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

/// Throws the input error of a position outside 1..size.
[[noreturn]] VEK_API void VekThrowBadPosition(int position, int size);

/// A list whose positions start at 1 and are checked. A list of pointers does not own what they point to.
template <class T>
class VekList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  VekList() = default;
  VekList(std::initializer_list<T> items) : items_(items) {}
  VekList(std::vector<T> items) : items_(std::move(items)) {}
  template <class Iterator>
  VekList(Iterator first, Iterator last) : items_(first, last) {}

  int Size() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  T& operator[](int position) { return items_[Offset(position, Size())]; }
  const T& operator[](int position) const { return items_[Offset(position, Size())]; }

  /// The position of the first equal item, or 0.
  int Locate(const T& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  void Append(T item) { items_.push_back(std::move(item)); }
  void Append(VekList other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }
  /// The item takes that position, which may be one past the end.
  void InsertAt(int position, T item) { items_.insert(items_.begin() + Offset(position, Size() + 1), std::move(item)); }
  void RemovePosition(int position) { items_.erase(items_.begin() + Offset(position, Size())); }
  /// Removes the first equal item and returns the position it had, or 0.
  int RemoveValue(const T& item) {
    const int position = Locate(item);
    if (position != 0) RemovePosition(position);
    return position;
  }
  void RemoveAll() { items_.clear(); }

  const std::vector<T>& Items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  friend bool operator==(const VekList& a, const VekList& b) { return a.items_ == b.items_; }

 private:
  static std::ptrdiff_t Offset(int position, int last) {
    if (position < 1 || position > last) VekThrowBadPosition(position, last);
    return position - 1;
  }

  std::vector<T> items_;
};

using VekRawCollint = VekList<int>;
using VekRawColldouble = VekList<double>;
using VekRawCollPV = VekList<void*>;
