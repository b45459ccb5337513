#pragma once

#include <vek/base/export.h>

#include <span>
#include <vector>

/// Points of any fixed dimension, in the order given.
class VEK_API VekMathSetOfPointsND {
 public:
  explicit VekMathSetOfPointsND(int dimension);
  virtual ~VekMathSetOfPointsND();

  int GetDimension() const { return dimension_; }
  int GetCount() const { return static_cast<int>(coordinates_.size()) / dimension_; }
  bool IsEmpty() const { return coordinates_.empty(); }
  std::span<const double> GetPoint(int index) const;
  /// The first coordinate of a point: the value of a set of dimension 1.
  double GetValue(int index) const { return GetPoint(index)[0]; }

  /// Throws VekInputError when the point has not the set's dimension.
  void AddPoint(std::span<const double> point);
  void AddValue(double value) { AddPoint(std::span<const double>(&value, 1)); }
  virtual void Clear();

  /// Sorts the points lexicographically, on the coordinate `first` first and then on the others in order. Equal points
  /// keep their order.
  virtual void Sort(int first = 0);
  /// Keeps, of every run of points each nearer than `tolerance` (largest coordinate difference) to the last kept one,
  /// only the first.
  virtual void RemoveMultiplePoints(double tolerance);

 protected:
  std::vector<int> SortedOrder(int first) const;
  std::vector<bool> MultiplePoints(double tolerance) const;
  void KeepPoints(const std::vector<int>& order);

 private:
  int dimension_;
  std::vector<double> coordinates_;
};

/// Points, each with a vector of the same dimension: a traced curve's points and tangents.
class VEK_API VekMathSetOfPointsNDWithVectors final : public VekMathSetOfPointsND {
 public:
  explicit VekMathSetOfPointsNDWithVectors(int dimension) : VekMathSetOfPointsND(dimension) {}

  std::span<const double> GetVector(int index) const;
  void AddPoint(std::span<const double> point, std::span<const double> vector);
  void Clear() override;
  void Sort(int first = 0) override;
  void RemoveMultiplePoints(double tolerance) override;

  /// The curve returns to its first point after the last.
  bool IsClosed() const { return closed_; }
  void SetClosed(bool closed) { closed_ = closed; }

 private:
  using VekMathSetOfPointsND::AddPoint;
  std::vector<double> vectors_;
  bool closed_ = false;
};
