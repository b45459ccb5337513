#pragma once

#include <vek/base/counted.h>
#include <vek/base/orientation.h>
#include <vek/topology/fwd.h>

#include <concepts>
#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

/// A cell with the sign that it has somewhere: `for (auto [edge, sign] : wire.GetOrientedEdges())`.
template <class T>
struct VekOriented {
  T* cell = nullptr;
  VekOrientation orientation = 1;

  T* operator->() const { return cell; }
  VekOriented Reversed() const { return {cell, static_cast<VekOrientation>(-orientation)}; }
  bool operator==(const VekOriented&) const = default;
};

using VekOrientedCell = VekOriented<VekCell>;
using VekOrientedEdge = VekOriented<VekEdge>;
using VekOrientedFace = VekOriented<VekFace>;

/// Where something is listed: in which domain, cell or body, and at which rank, counted from 1. Everything that is held
/// knows its places, which is what makes adjacency local and keeps it right through edits of shared parts.
template <class Holder>
struct VekPlace {
  Holder* holder = nullptr;
  int rank = 0;
};

/// What a domain stores for each of its cells.
struct VekDomainEntry {
  VekRef<VekCell> cell;
  VekOrientation orientation = 1;
};

/// A 0-based view of a domain's cells. It costs nothing to make and is valid until the domain is edited.
template <class T>
class VekOrientedRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = VekOriented<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    Iterator() = default;
    explicit Iterator(const VekDomainEntry* entry) : entry_(entry) {}
    value_type operator*() const { return {static_cast<T*>(entry_->cell.Get()), entry_->orientation}; }
    Iterator& operator++() {
      ++entry_;
      return *this;
    }
    Iterator operator++(int) { return Iterator(entry_++); }
    bool operator==(const Iterator&) const = default;

   private:
    const VekDomainEntry* entry_ = nullptr;
  };

  explicit VekOrientedRange(std::span<const VekDomainEntry> entries) : entries_(entries) {}

  Iterator begin() const { return Iterator(entries_.data()); }
  Iterator end() const { return Iterator(entries_.data() + entries_.size()); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  VekOriented<T> operator[](std::size_t index) const { return *Iterator(&entries_[index]); }
  VekOriented<T> front() const { return (*this)[0]; }
  VekOriented<T> back() const { return (*this)[size() - 1]; }

  /// A copy that outlasts edits of the domain.
  std::vector<VekOriented<T>> ToVector() const { return {begin(), end()}; }
  /// The cells without their signs.
  std::vector<T*> ToCells() const {
    std::vector<T*> cells;
    cells.reserve(size());
    for (const VekOriented<T> entry : *this) cells.push_back(entry.cell);
    return cells;
  }

 private:
  std::span<const VekDomainEntry> entries_;
};
