#pragma once

#include <vek/math/point.h>

#include <algorithm>
#include <clipper.hpp>
#include <cmath>
#include <vector>

/// Clipper works on integers: the peers scale millimetres by 2^30.
constexpr double kClipperScale = 0x1p30;

inline ClipperLib::Path ToClipperPath(const std::vector<VekMathPoint>& points) {
  ClipperLib::Path path;
  for (const VekMathPoint& point : points)
    path.emplace_back(std::llround(point.x * kClipperScale), std::llround(point.y * kClipperScale));
  return path;
}

/// The area of Clipper's Minkowski differences of every ordered pair of paths, in square millimetres: of all their
/// loops, or of the outer ones only (holes counted as nothing).
inline double MinkowskiDifferencesArea(const std::vector<ClipperLib::Path>& paths, bool outer_only) {
  double area = 0;
  for (const ClipperLib::Path& stationary : paths) {
    for (const ClipperLib::Path& orbiting : paths) {
      ClipperLib::Paths difference;
      ClipperLib::MinkowskiDiff(stationary, orbiting, difference);
      for (const ClipperLib::Path& path : difference) {
        const double loop = ClipperLib::Area(path);
        area += (outer_only ? std::max(loop, 0.0) : loop) / kClipperScale / kClipperScale;
      }
    }
  }
  return area;
}
