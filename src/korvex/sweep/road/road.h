#pragma once

#include <korvex/sweep/road_sweep.h>
#include <vek/base/configuration.h>
#include <vek/freeform/coupling/coupling.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/topology/body.h>

#include "sweep/road/road_laws.h"

namespace korvex::sweep {

/// All that a road solver engine knows.
struct Road {
  static Road& Of(VekSweepSolverEngineRoad& engine) { return *engine.road_; }

  VekGeoFactory* factory = nullptr;
  VekRef<VekSoftwareConfiguration> configuration;
  double scale = 1;
  VekSweepSolverEngineRoad::ManagementData management;

  VekSweepSolverEngineRoadInt::RoadDesignMode mode = RoadModeDefault;
  int curve_count = 0;
  RoadLaws laws;
  bool laws_span_whole_spine = true;
  /// When not 0, the section at w is drawn in the plane x = shift * w.
  double debug_plane_shift = 0;

  VekRef<VekBody> master_guide;
  VekRef<VekBody> functional_guide;
  /// What the sweep has made of the two; the coupling runs along them.
  VekRef<VekBody> new_master_guide;
  VekRef<VekBody> new_functional_guide;

  VekFrFTopologicalSweep* sweep = nullptr;
  VekRef<const VekFrFMovingFrame> frame;
  VekRef<const VekFrFCoupling> coupling;

  bool owns_laws = false;
  std::vector<VekRef<VekGeometry>> owned_objects;
};

/// The points of a section that its laws place, from side 1 to side 2.
enum RoadPoint { kOuter1, kEdge1, kMidLane1, kCrown1, kCentre, kCrown2, kMidLane2, kEdge2, kOuter2, kRoadPointCount };

std::array<VekMathPoint, kRoadPointCount> EvalRoadPoints(const Road& road, double w);
/// The corners of the section, one more than the road has curves.
std::vector<VekMathPoint> EvalRoadPolyline(const Road& road, double w);

void WriteRoad(const Road& road, VekNoxStream& stream);

}  // namespace korvex::sweep
