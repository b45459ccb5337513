// The segments of the topological blend, the turns its sections still need at their junctions, and the run's own
// angle laws made of them.
//
// The blend surface turns its sections in the support's plane by itself: along the support edges imposed at the ends
// and at the junctions of kind 2, and around the corners and creases of a wire. The junction angles are measured on a
// trial blend that makes those turns, so the run's law turns the sections about the wire only by what they leave
// apart, and nothing is turned twice.

#include <vek/freeform/composite/continuity.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>

#include <algorithm>
#include <cmath>

#include "blend/topological/topological_blend_cx2.h"

using namespace korvex::blend;

namespace {

/// The trial sections are taken this far, in w, on each side of a junction.
constexpr double kJunctionStep = 1e-4;
/// A support edge that leaves a tangent junction within this angle of the wire's line makes it smooth.
constexpr double kContinuesAtJunction = 0.05;

/// 0 corner, 1 tangent, 2 better.
int TangencyStatus(const VekFrFJunction& junction) {
  switch (junction.continuity) {
    case VekFrFContinuity::kG2:
      return 2;
    case VekFrFContinuity::kG1:
      return 1;
    default:
      return 0;
  }
}

bool PointsJoin(const VekFrFJunction& junction) { return junction.continuity != VekFrFContinuity::kApart; }

}  // namespace

VekLaw* VekTopologicalBlendCx2::GetJunctionLaw(int side0) const { return angle_laws_.GetLaw(side0); }

bool VekTopologicalBlendCx2::KeepsJunctionKinds() const { return NbWires() == 2 && whole_wire_ == 0; }

std::vector<AngleLawSide> VekTopologicalBlendCx2::AngleLawSides() const {
  std::vector<AngleLawSide> sides;
  sides.reserve(NbWires());
  for (int s = 0; s < NbWires(); ++s) {
    sides.push_back({.closed = run_curves_[s]->IsClosed(),
                     .on_support = sides_[s].lies_on_support && run_curves_[s]->HasSupport(),
                     .continuity = sides_[s].continuity});
  }
  return sides;
}

int VekTopologicalBlendCx2::TangencyStatusAt(int side, int curve) const {
  const VekFrFCompositeCurve& wire = *oriented_curves_[side];
  const int count = wire.GetNbCurves();
  const int before = (curve + count - 1) % count;
  const VekFrFContinuityThresholds thresholds(Factory().GetTolerance());
  return TangencyStatus(VekMeasureJunction(wire.GetArc(before), wire.GetArc(curve % count), thresholds));
}

void VekTopologicalBlendCx2::PrepareSegments(VekLaw* radius) {
  const int wires = NbWires();
  oriented_curves_.clear();
  for (int s = 0; s < wires; ++s) {
    oriented_curves_.push_back(sides_[s].WireOrientation() > 0 ? run_curves_[s]
                                                               : CreateCompositeCurve_InvertCcv(*run_curves_[s]));
  }
  const VekFrFCompositeCurve& master = *oriented_curves_[0];
  const VekFrFCompositeCurveMapping mapping(master);
  // One wire is cut where its curves do not join at the side's continuity; wires matched edge for edge at every
  // junction of their curves; two whole wires nowhere.
  std::vector<int> first = {0};
  junction_directions_.clear();
  if (wires == 1) {
    const VekFrFContinuityThresholds thresholds(Factory().GetTolerance());
    // An extension is also cut where the surface would leave a vertex in two directions, as where its support creases
    // under a tangent vertex: its border could not be made there, and the junction's law brings the two together.
    std::unique_ptr<VekGeometricBlendSurface> probe;
    for (int c = 1; c < master.GetNbCurves(); ++c) {
      const VekFrFJunction junction = VekMeasureJunction(master.GetArc(c - 1), master.GetArc(c), thresholds);
      bool cut = !PointsJoin(junction) || TangencyStatus(junction) < sides_[0].continuity;
      if (!cut && run_curves_[0]->HasSupport()) {
        if (!probe) probe = MakeGeometricSurface(radius, true);
        const double w = mapping.GetArcInterval(c).low;
        const VekMathVector before = probe->GetExtensionLeaving(w, VekKnotSide::kBefore).direction;
        const VekMathVector after = probe->GetExtensionLeaving(w, VekKnotSide::kAfter).direction;
        cut = before.AngleTo(after) * VekPI / 180 > Factory().GetTolerance().AngularResolution();
      }
      if (cut) first.push_back(c);
    }
  } else if (whole_wire_ == 0) {
    for (int c = 1; c < master.GetNbCurves(); ++c) first.push_back(c);
  }
  std::vector<VekMathInterval> intervals;
  for (std::size_t k = 0; k < first.size(); ++k) {
    const double high = k + 1 < first.size() ? mapping.GetArcInterval(first[k + 1]).low : 1.0;
    intervals.push_back({mapping.GetArcInterval(first[k]).low, high});
  }
  segments_.Reset(wires, std::move(intervals), first);
  support_angles_.assign(wires, {0.0, 0.0});
  const int n = segments_.GetCount();
  const auto on_support = [&](int s) { return sides_[s].lies_on_support && run_curves_[s]->HasSupport(); };

  // Where the wire runs along its support's border and is tangent, not curvature continuous, the sections leave along
  // the support edge that leaves the border there, unless the mode keeps them as their neighbours.
  if (tangent_direction_mode_ != 2) {
    for (int s = 0; s < wires; ++s) {
      const BlendSide& side = sides_[s];
      if (!on_support(s) || side.continuity < 1 || side.boundary_orientation == 0) continue;
      for (int k = 1; k < n; ++k) {
        const int curve = first[k];
        if (TangencyStatusAt(s, curve) != 1) continue;
        const VekFrFCompositeCurve& wire = *oriented_curves_[s];
        const std::optional<EndDirection> found = FindLeavingEdge(side, wire, wire.GetArcStart(curve));
        if (found && !found->ContinuesWire(kContinuesAtJunction)) junction_directions_.emplace_back(s, *found);
      }
    }
  }

  const bool ends_imposed = std::ranges::any_of(
      sides_, [](const BlendSide& side) { return side.border_modes[0] != 0 || side.border_modes[1] != 0; });
  const bool closed = std::ranges::any_of(oriented_curves_, [](const auto& c) { return c->IsClosed(); });
  if (n == 1 && !ends_imposed && !closed) return;  // nothing to turn
  // An extension's sections leave as the blend surface says without computing it; those between two wires are
  // computed.
  const std::unique_ptr<VekGeometricBlendSurface> trial = MakeGeometricSurface(radius, true);
  if (wires == 2 && trial->Compute() != VekGeometricBlendSurface::kSuccess) {
    VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                               VekText("the topological blend computed no surface: ", trial->GetFailure()));
  }
  ComputeSupportAngles(*trial);
  for (int s = 0; s < wires; ++s) {
    if (!on_support(s)) {
      std::ranges::fill(segments_.kinds[s], JunctionKind::kSmooth);
      continue;
    }
    const BlendSide& side = sides_[s];
    if (oriented_curves_[s]->IsClosed()) {
      const JunctionAngles closing = ComputeJunctionAngles(s, n - 1, *trial);
      segments_.end_angles[s][n - 1] = closing.end;
      segments_.start_angles[s][0] = closing.start;
      segments_.kinds[s][n - 1] = closing.kind;
    } else {
      if (side.border_modes[0] != 0) segments_.start_angles[s][0] = support_angles_[s][0];
      if (side.border_modes[1] != 0) segments_.end_angles[s][n - 1] = support_angles_[s][1];
    }
    for (int k = 0; k + 1 < n; ++k) {
      const JunctionAngles junction = ComputeJunctionAngles(s, k, *trial);
      segments_.end_angles[s][k] = junction.end;
      segments_.start_angles[s][k + 1] = junction.start;
      segments_.kinds[s][k] = junction.kind;
    }
  }
  if (!KeepsJunctionKinds()) {
    for (std::vector<JunctionKind>& kinds : segments_.kinds) std::ranges::fill(kinds, JunctionKind::kNotComputed);
  }
  // Without topology, segments that meet at a tangent junction of a wire take laws that are level there.
  if (result_mode_ == 1 && wires == 2 &&
      std::ranges::any_of(sides_, [](const BlendSide& side) { return side.continuity > 0; })) {
    for (const VekFrFCompositeCurveRef& curve : run_curves_) {
      for (const VekFrFJunction& junction : curve->GetJunctions()) {
        if (PointsJoin(junction) && TangencyStatus(junction) > 0) segments_.s_laws = true;
      }
    }
  }
}

JunctionAngles VekTopologicalBlendCx2::ComputeJunctionAngles(int side, int k,
                                                             const VekGeometricBlendSurface& trial) const {
  const int n = segments_.GetCount();
  const int next = (k + 1) % n;
  const SectionEnd before = EvalSectionEnd(trial, side, segments_.intervals[k].high - kJunctionStep);
  const SectionEnd after = EvalSectionEnd(trial, side, segments_.intervals[next].low + kJunctionStep);
  // Segments start at curves of wire 1, and wires matched edge for edge have their vertices at the same rank.
  const int curve = segments_.first_curves[next];
  const int status = TangencyStatusAt(side, curve);
  std::optional<VekMathVector> along;
  if (status == 1) {
    const VekFrFCompositeCurve& wire = *oriented_curves_[side];
    const VekMathPoint vertex = wire.GetArc(curve).GetStartPoint();
    for (const auto& [s, direction] : junction_directions_) {
      if (s == side && direction.point.DistanceTo(vertex) < Factory().GetResolution()) {
        along = direction.along.Dot(before.leaving) < 0 ? -1.0 * direction.along : direction.along;
      }
    }
  }
  return MeasureJunctionAngles(before, after, status, along, Factory().GetTolerance().AngularResolution());
}

SectionEnd VekTopologicalBlendCx2::EvalSectionEnd(const VekGeometricBlendSurface& trial, int side, double w) const {
  if (NbWires() == 1) {
    const VekGeometricBlendSurface::Leaving leaving = trial.GetExtensionLeaving(w);
    return {.leaving = leaving.direction, .axis = leaving.tangent, .normal = leaving.normal};
  }
  const VekGeometricBlendSurface::Section section = trial.GetSection(w);
  const std::vector<VekMathPoint>& points = section.points;
  const std::size_t last = points.size() - 1;
  SectionEnd end;
  const VekMathPoint on = side == 0 ? points.front() : points.back();
  end.leaving = side == 0 ? points[1] - points[0] : points[last - 1] - points[last];
  end.axis = section.axes[std::min<std::size_t>(side, 1)];
  const VekFrFCompositeCurve& wire = *oriented_curves_[side];
  end.normal = wire.EvalSupportNormal(ComputeDistanceMinPtCcv(on, wire).param).value_or(VekMathVector());
  return end;
}

void VekTopologicalBlendCx2::ComputeSupportAngles(const VekGeometricBlendSurface& trial) {
  const double resolution = Factory().GetResolution();
  for (int s = 0; s < NbWires(); ++s) {
    const BlendSide& side = sides_[s];
    if (!side.lies_on_support || !side.support) continue;
    for (int end = 0; end < 2; ++end) {
      const SectionEnd at = EvalSectionEnd(trial, s, end == 0 ? 0.0 : 1.0);
      if (at.leaving.Norm() <= resolution) continue;
      const std::optional<EndDirection> found = FindEndDirection(side, end);
      if (!found) continue;
      VekMathVector along = found->along.Dot(at.leaving) < 0 ? -1.0 * found->along : found->along;
      if (found->ContinuesWireAtEnd()) {
        // The part of the section's leaving direction square to the wire.
        const VekFrFCompositeCurve& curve = *side.curve;
        const bool at_own_start = (end == 0) == (side.WireOrientation() > 0);
        const VekMathVector tangent = curve.EvalTangent(at_own_start ? curve.GetStart() : curve.GetEnd()).Normalized();
        along = at.leaving - at.leaving.Dot(tangent) * tangent;
        if (along.Norm() <= resolution) continue;
      }
      support_angles_[s][end] = TurnTowards(at, along);
    }
  }
}

void VekTopologicalBlendCx2::CreateAngleLaws() {
  angle_laws_ = {};
  // Sections that need no turn anywhere take no law.
  const auto turns = [](const std::vector<std::vector<double>>& angles) {
    return std::ranges::any_of(angles, [](const std::vector<double>& side) {
      return std::ranges::any_of(side, [](double angle) { return std::abs(angle) > VekMathEpsilon; });
    });
  };
  // A junction of kind 2 may still become a corner (OptimizeLaws), which the law then follows.
  const bool along_edges = std::ranges::any_of(segments_.kinds, [](const std::vector<JunctionKind>& side) {
    return std::ranges::find(side, JunctionKind::kSupportEdge) != side.end();
  });
  if (!turns(segments_.start_angles) && !turns(segments_.end_angles) && !along_edges) return;
  angle_laws_.CreateAngleLaws(Factory(), segments_, AngleLawSides());
}
