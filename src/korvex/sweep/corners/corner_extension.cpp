// How the extruder carries its surfaces on past the corners of the master guide, so that the sweep can trim them
// where the two sides of each corner cross.

#include <korvex/sweep/extruder_by_sweep.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/extrapolation.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sweep/corners/c0_vertices.h"

namespace {

constexpr double kSharpest = 175.0 / 180.0 * std::numbers::pi;

/// How far the section reaches from the guide at a corner, on both of its sides.
double MeasureReach(VekGeneralizedSweepSurface& sweep, const korvex::sweep::C0Vertex& corner) {
  constexpr int kSamples = 32;
  const VekFrFCompositeCurve& profile = sweep.GetMasterProfile();
  const VekFrFMovingFrame* frame = sweep.GetMovingFrame();
  const std::optional<double> w = frame ? frame->Project(corner.point) : std::nullopt;
  double reach = 0;
  for (const int arc : {corner.place.index, corner.arc_after}) {
    const VekMathTransformation motion = sweep.GetTransformation(w ? *w : corner.w, arc);
    for (const VekFrFArc& piece : profile.GetArcs()) {
      for (int i = 0; i <= kSamples; ++i) {
        const VekMathPoint point = piece.EvalPoint(piece.limits.At(static_cast<double>(i) / kSamples));
        reach = std::max(reach, (motion * point).DistanceTo(corner.point));
      }
    }
  }
  return reach;
}

/// The arc continued past its end (`at_end`) or its start, on the same parameter.
VekFrFArc Extended(VekGeoFactory& factory, const VekFrFArc& arc, bool at_end, double length) {
  const VekOrientation side = at_end == (arc.orientation > 0) ? kVekPositive : kVekNegative;
  VekCurve* curve = CreateExtrapolation(factory, *arc.curve, arc.limits, side, length);
  VekFrFArc extended = arc;
  extended.curve = curve;
  extended.limits = curve->GetLimits();
  return extended;
}

}  // namespace

const VekFrFCompositeCurve* VekExtruderBySweep::ExtendAcrossCorners() {
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  const VekFrFCompositeCurve& guide = sweep.GetMasterGuide();
  if (&guide == extended_guide_.Get()) return extended_guide_;
  discontinuity_vertices_.clear();
  c0_recoil_lengths_.clear();
  extended_guide_ = nullptr;
  const std::vector<korvex::sweep::C0Vertex> corners = korvex::sweep::FindC0Vertices(guide, center_body_);
  if (corners.empty()) return nullptr;

  std::vector<VekFrFArc> arcs = guide.GetArcs();
  const double resolution = factory_.GetResolution();
  for (const korvex::sweep::C0Vertex& corner : corners) {
    // The plane that halves the corner lies that far along either tangent from the section at the vertex.
    // Sharper corners than that fold the two sides onto each other, and the sweep reports them.
    const double half_turn = std::min(corner.angle, kSharpest) / 2;
    const double recoil = MeasureReach(sweep, corner) * std::tan(half_turn);
    const double length = 1.5 * recoil + 10 * resolution;
    if (corner.vertex) {
      discontinuity_vertices_.push_back(corner.vertex);
      c0_recoil_lengths_.insert(c0_recoil_lengths_.end(), {recoil, recoil});
    }
    arcs[corner.place.index] = Extended(factory_, arcs[corner.place.index], true, length);
    arcs[corner.arc_after] = Extended(factory_, arcs[corner.arc_after], false, length);
  }
  Trace("VekExtruderBySweep->ExtendAcrossCorners() Work");
  extended_guide_ = CreateCompositeCurve(std::move(arcs), guide.IsClosed());
  sweep.SetMasterGuide(*extended_guide_);
  status_ = {};
  extruded_surfaces_.clear();
  return extended_guide_;
}
