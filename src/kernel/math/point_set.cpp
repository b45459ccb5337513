/*
 * Stores points of one dimension end to end in a flat array, so that point i begins at i times the
 * dimension. Sorting and removal first work out a list of indices, from which KeepPoints builds a
 * new array. The variant with vectors holds a second array laid out the same way, and has to
 * change both alike or the pairs come apart. Removal compares in stored order, so scattered equal
 * points are found only after a Sort.
 */
#include <vek/base/error.h>
#include <vek/math/point_set.h>

#include <algorithm>
#include <cmath>
#include <numeric>

VekMathSetOfPointsND::VekMathSetOfPointsND(int dimension) : dimension_(dimension) {
  if (dimension < 1) VekThrow<VekInputError>("MathInBadDimension", "a point set needs a dimension of 1 or more");
}

VekMathSetOfPointsND::~VekMathSetOfPointsND() = default;

std::span<const double> VekMathSetOfPointsND::GetPoint(int index) const {
  if (index < 0 || index >= GetCount()) VekThrow<VekInputError>("MathInBadIndex", "no point of that index in the set");
  // The span views the set's own storage, so it must not be used after the points change. The
  // index is widened before the product, which might not fit an int.
  return {coordinates_.data() + static_cast<std::size_t>(index) * dimension_, static_cast<std::size_t>(dimension_)};
}

void VekMathSetOfPointsND::AddPoint(std::span<const double> point) {
  if (static_cast<int>(point.size()) != dimension_) {
    VekThrow<VekInputError>("MathInBadDimension", "a point is not of the set's dimension");
  }
  coordinates_.insert(coordinates_.end(), point.begin(), point.end());
}

void VekMathSetOfPointsND::Clear() { coordinates_.clear(); }

std::vector<int> VekMathSetOfPointsND::SortedOrder(int first) const {
  std::vector<int> order(GetCount());
  std::iota(order.begin(), order.end(), 0);
  const int start = std::clamp(first, 0, dimension_ - 1);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const auto pa = GetPoint(a);
    const auto pb = GetPoint(b);
    for (int k = 0; k < dimension_; ++k) {
      // Coordinates are compared cyclically: in dimension 3 with `first` = 1 the order is 1, 2, 0.
      // Points equal in all of them keep their order, as the sort is stable.
      const int c = (start + k) % dimension_;
      if (pa[c] != pb[c]) return pa[c] < pb[c];
    }
    return false;
  });
  return order;
}

std::vector<bool> VekMathSetOfPointsND::MultiplePoints(double tolerance) const {
  std::vector<bool> multiple(GetCount(), false);
  int kept = 0;
  for (int i = 1; i < GetCount(); ++i) {
    // The comparison is with the last point kept, not with the one just before. With tolerance 1
    // the values 0, 0.6, 1.2 lose only 0.6, since 1.2 is too far from 0. The gap must be strictly
    // smaller, so a tolerance of zero marks nothing.
    const auto a = GetPoint(kept);
    const auto b = GetPoint(i);
    double gap = 0;
    for (int c = 0; c < dimension_; ++c) gap = std::max(gap, std::abs(a[c] - b[c]));
    if (gap < tolerance) {
      multiple[i] = true;
    } else {
      kept = i;
    }
  }
  return multiple;
}

void VekMathSetOfPointsND::KeepPoints(const std::vector<int>& order) {
  std::vector<double> kept;
  kept.reserve(order.size() * dimension_);
  for (int i : order) {
    const auto p = GetPoint(i);
    kept.insert(kept.end(), p.begin(), p.end());
  }
  coordinates_ = std::move(kept);
}

void VekMathSetOfPointsND::Sort(int first) { KeepPoints(SortedOrder(first)); }

void VekMathSetOfPointsND::RemoveMultiplePoints(double tolerance) {
  const auto multiple = MultiplePoints(tolerance);
  std::vector<int> order;
  for (int i = 0; i < GetCount(); ++i) {
    if (!multiple[i]) order.push_back(i);
  }
  KeepPoints(order);
}

std::span<const double> VekMathSetOfPointsNDWithVectors::GetVector(int index) const {
  GetPoint(index);  // checks the index
  return {vectors_.data() + static_cast<std::size_t>(index) * GetDimension(), static_cast<std::size_t>(GetDimension())};
}

void VekMathSetOfPointsNDWithVectors::AddPoint(std::span<const double> point, std::span<const double> vector) {
  if (static_cast<int>(vector.size()) != GetDimension()) {
    VekThrow<VekInputError>("MathInBadDimension", "a vector is not of the set's dimension");
  }
  // This throws on a point of the wrong size before the vectors grow, so a rejected pair leaves
  // both arrays as they were.
  VekMathSetOfPointsND::AddPoint(point);
  vectors_.insert(vectors_.end(), vector.begin(), vector.end());
}

void VekMathSetOfPointsNDWithVectors::Clear() {
  VekMathSetOfPointsND::Clear();
  vectors_.clear();
  closed_ = false;
}

namespace {

std::vector<double> Reordered(const std::vector<double>& values, const std::vector<int>& order, int dimension) {
  std::vector<double> kept;
  kept.reserve(order.size() * dimension);
  for (int i : order) {
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(i) * dimension;
    kept.insert(kept.end(), at, at + dimension);
  }
  return kept;
}

}  // namespace

void VekMathSetOfPointsNDWithVectors::Sort(int first) {
  // One order, computed before either array changes, serves both.
  const auto order = SortedOrder(first);
  vectors_ = Reordered(vectors_, order, GetDimension());
  KeepPoints(order);
}

void VekMathSetOfPointsNDWithVectors::RemoveMultiplePoints(double tolerance) {
  const auto multiple = MultiplePoints(tolerance);
  std::vector<int> order;
  for (int i = 0; i < GetCount(); ++i) {
    if (!multiple[i]) order.push_back(i);
  }
  // Of points that coincide, the vector of the first one is the one that survives.
  vectors_ = Reordered(vectors_, order, GetDimension());
  KeepPoints(order);
}
