/*
 * Converts points, vectors and surface parameters to and from flat rows of doubles, three per
 * point or vector and two per surface parameter. Flattened lays items end to end through the Push
 * overload of their type.
 */
#pragma once

// Points and vectors as the rows of numbers that splines work on.

#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <span>
#include <vector>

namespace vek::geometry {

inline void Push(std::vector<double>& row, const VekMathVector& v) { row.insert(row.end(), {v.x, v.y, v.z}); }
inline void Push(std::vector<double>& row, const VekMathPoint& p) { Push(row, p.AsVector()); }
inline void Push(std::vector<double>& row, const VekSurParam& p) { row.insert(row.end(), {p.u, p.v}); }

template <class Range>
std::vector<double> Flattened(const Range& items) {
  std::vector<double> row;
  for (const auto& item : items) Push(row, item);
  return row;
}

// Unlike Push, this writes in place, so the row must already have room.
inline void Store(std::span<double> row, const VekMathPoint& p) { row[0] = p.x, row[1] = p.y, row[2] = p.z; }
inline void Store(std::span<double> row, const VekSurParam& p) { row[0] = p.u, row[1] = p.v; }

// Reads the front of the row, so a caller may pass the whole remaining tail.
inline VekMathPoint PointOf(std::span<const double> row) { return {row[0], row[1], row[2]}; }
inline VekSurParam ParamOf(std::span<const double> row) { return {row[0], row[1]}; }

}  // namespace vek::geometry
