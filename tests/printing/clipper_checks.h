#pragma once

#include <korvex/printing/print_setup.h>
#include <vek/math/transformation.h>

#include <gtest/gtest.h>

#include <clipper.hpp>
#include <cmath>
#include <string>
#include <vector>

// An overlap test of placed footprints that owes nothing to the nesting code: Clipper's own Booleans and offsets on
// the outlines that the test knows, moved by the placements.
namespace clipper_check {

// Clipper works on integers: micrometres.
constexpr double kScale = 1e6;

inline ClipperLib::Path Placed(const std::vector<VekMathPoint>& outline, const VekMathTransformation& motion) {
  ClipperLib::Path path;
  for (const VekMathPoint& point : outline) {
    const VekMathPoint image = motion * point;
    path.emplace_back(std::llround(image.x * kScale), std::llround(image.y * kScale));
  }
  if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
  return path;
}

inline double Area(const ClipperLib::Paths& paths) {
  double area = 0;
  for (const ClipperLib::Path& path : paths) area += ClipperLib::Area(path);
  return area / kScale / kScale;
}

inline ClipperLib::Paths Clip(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip,
                              ClipperLib::ClipType type) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clip, ClipperLib::ptClip, true);
  ClipperLib::Paths result;
  clipper.Execute(type, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return result;
}

// The points within `radius` of the outline (round corners); the outline itself for a radius of 0.
inline ClipperLib::Paths Grown(const ClipperLib::Path& path, double radius) {
  if (radius <= 0) return {path};
  ClipperLib::ClipperOffset offset;
  offset.ArcTolerance = 0.001 * kScale;
  offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths result;
  offset.Execute(result, radius * kScale);
  return result;
}

// Every pair of placed outlines keeps `spacing` apart (they may touch for 0) and every outline keeps it to the border
// of the tray's XY rectangle, all within `tolerance`. Returns the number of pairs that break it, reporting each.
inline int CountOverlaps(const std::vector<ClipperLib::Path>& placed, const VekMathBox& tray, double spacing = 0,
                         double tolerance = 1e-3) {
  const double margin = std::max(spacing - tolerance, 0.0);
  std::vector<ClipperLib::Paths> halves;
  for (const ClipperLib::Path& path : placed) halves.push_back(Grown(path, margin / 2));
  int faults = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const double overlap = Area(Clip(halves[i], halves[j], ClipperLib::ctIntersection));
      if (overlap > tolerance * tolerance) {
        ++faults;
        ADD_FAILURE() << "parts " << j << " and " << i << " overlap by " << overlap;
      }
    }
  }
  const ClipperLib::Path rectangle{{std::llround(tray.GetLow().x * kScale), std::llround(tray.GetLow().y * kScale)},
                                   {std::llround(tray.GetHigh().x * kScale), std::llround(tray.GetLow().y * kScale)},
                                   {std::llround(tray.GetHigh().x * kScale), std::llround(tray.GetHigh().y * kScale)},
                                   {std::llround(tray.GetLow().x * kScale), std::llround(tray.GetHigh().y * kScale)}};
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const double outside = Area(Clip(Grown(placed[i], margin), {rectangle}, ClipperLib::ctDifference));
    if (outside > tolerance * tolerance) {
      ++faults;
      ADD_FAILURE() << "part " << i << " comes " << outside << " mm2 too near the tray's border or beyond it";
    }
  }
  return faults;
}

}  // namespace clipper_check
