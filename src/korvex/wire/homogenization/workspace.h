#pragma once

#include <vek/geometry/factory.h>

#include <algorithm>

#include "wire/homogenization/level_flags.h"
#include "wire/homogenization/options.h"
#include "wire/homogenization/section.h"

namespace korvex::homogenization {

/// Two values of w that differ by less are one, whatever the wires.
inline constexpr double kWEpsilon = 1e-9;

/// A vertex that the automatic coupling left out. All numbers count from 1.
struct NonCoupledVertex {
  int pass;
  int span;
  int section;
  int rank;
  VekRef<VekVertex> vertex;
};

/// What the phases share. It is a value, so that a run can work on a copy and a failure changes nothing.
struct Workspace {
  VekGeoFactory* factory = nullptr;
  VekTopData top_data;
  LevelFlags levels;
  Options options;
  /// Empty when the wires could not be read.
  std::vector<Section> sections;

  VekFrFCouplingRef coupling;
  /// The frame that the coupling follows, if it follows one.
  VekFrFMovingFrameRef frame;
  bool owns_coupling = true;
  std::vector<NonCoupledVertex> non_coupled;

  /// Unbounded until the wires are limited.
  VekMathInterval range{-VekMathInfinite, VekMathInfinite};
  /// The break of a law at which closed results start.
  std::optional<double> law_closure;
  std::vector<double> matched_parameters;

  int CountSections() const { return static_cast<int>(sections.size()); }
  const VekTolerance& GetTolerance() const { return factory->GetTolerance(); }
  bool AreAllClosed() const { return std::ranges::all_of(sections, &Section::IsClosed); }
  std::vector<VekFrFCompositeCurveRef> GetCurves() const {
    std::vector<VekFrFCompositeCurveRef> curves;
    for (const Section& section : sections) curves.push_back(section.curve);
    return curves;
  }
};

}  // namespace korvex::homogenization
