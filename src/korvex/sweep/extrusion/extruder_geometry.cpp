// The extruder's answers to the topological sweep.

#include <korvex/sweep/extruder_by_sweep.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>

namespace {

/// The parameter on the arc at the low (-1) or the high (+1) limit of the edge.
VekCrvParam ParamAt(const VekFrFEdgePlace& place, int limit) {
  return limit * place.orientation > 0 ? place.limits.high : place.limits.low;
}

}  // namespace

void VekExtruderBySweep::CreateParallelSurfaces(std::span<const VekExtrudedEdge> profile,
                                                std::span<const VekExtrudedEdge> center) {
  // The update and the extension come before the registration, because both indices are read from
  // the master curves as they stand at that moment.
  UpdateGeometricOperator();
  if (extends_across_corners_) ExtendAcrossCorners();
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  profile_curve_index_.RegisterSpecCurves(sweep.GetMasterProfile(), profile);
  center_curve_index_.RegisterSpecCurves(sweep.GetMasterGuide(), center);
  RunGeometricOperator();

  UpdateSize(profile.size(), center.size());
  extruded_surfaces_.clear();
  for (int j = 1; j <= center_curve_index_.GetCount(); ++j) {
    for (int i = 1; i <= profile_curve_index_.GetCount(); ++i) {
      const ArcPair arcs{center_curve_index_.Lookup(j).arc, profile_curve_index_.Lookup(i).arc};
      const VekExtrudedSweepSurface* swept = sweep.GetSurface(arcs.guide, arcs.profile);
      // A pair of arcs for which the sweep made no surface leaves its cell without a result. Later
      // readers test for that before they call SurfaceAt.
      if (!swept) continue;
      extruded_surfaces_.push_back(arcs);
      SetResult(i, j, &swept->GetExtrudedSurface());
    }
  }
  // Two edges can lie on one arc, as when a closed curve is cut in two, and each pushes the same
  // pair. The sort has to come first because unique drops only neighbouring duplicates.
  std::ranges::sort(extruded_surfaces_);
  extruded_surfaces_.erase(std::ranges::unique(extruded_surfaces_).begin(), extruded_surfaces_.end());
  // Both steps read the results stored by the loops above, so they come last.
  CheckParallelSurfaces();
  NoteEdgesOffFramePlanes();
}

// Turns the positions of two edges, i in the profile and j in the centre, into the arcs the sweep
// knows, guide arc first. It throws where the sweep has no surface, so callers need a filled cell.
const VekExtrudedSweepSurface& VekExtruderBySweep::SurfaceAt(int i, int j) const {
  const VekExtrudedSweepSurface* swept =
      GeometricSweep().GetSurface(center_curve_index_.Lookup(j).arc, profile_curve_index_.Lookup(i).arc);
  if (!swept) VekThrow<VekTopOpIntError>("TopOpIntSweepInternalError_ERR_7500", "a border of no surface was asked for");
  return *swept;
}

// The two borders that run along the centre edge, at the low and then the high end of profile edge
// i. Each holds the profile parameter fixed, spans the limits of the centre edge and takes its
// orientation.
std::array<VekExtruder::Border, 2> VekExtruderBySweep::CreateParallelPCurves(int i, int j) {
  const VekFrFEdgePlace& along = center_curve_index_.Lookup(j);
  const auto border = [&](int limit) {
    const VekCrvParam on_profile = ParamAt(profile_curve_index_.Lookup(i), limit);
    return Border{SurfaceAt(i, j).CreateParallelPCurve(on_profile, along.limits), along.orientation};
  };
  return {border(-1), border(1)};
}

// The counterpart across the sweep: the guide parameter is held at either end of centre edge j,
// while the limits and the orientation come from profile edge i.
std::array<VekExtruder::Border, 2> VekExtruderBySweep::CreateMeridianPCurves(int i, int j) {
  const VekFrFEdgePlace& across = profile_curve_index_.Lookup(i);
  const auto border = [&](int limit) {
    const VekCrvParam on_guide = ParamAt(center_curve_index_.Lookup(j), limit);
    return Border{SurfaceAt(i, j).CreateMeridianPCurve(across.limits, on_guide), across.orientation};
  };
  return {border(-1), border(1)};
}

/// The place on the spine, whose arc settles the side at a corner and at a closure. The frame stays on the initial
/// spine when the guide is swapped; without a frame the guide stands for the spine.
VekExtruderBySweep::SpinePlace VekExtruderBySweep::GetLambda(int j, VekOrientation limit) const {
  const VekFrFEdgePlace& along = center_curve_index_.Lookup(j);
  const VekFrFCompositeCurve& guide = GeometricSweep().GetMasterGuide();
  const VekFrFCCvParam place{along.arc, ParamAt(along, limit)};
  const VekFrFMovingFrame* frame = GeometricSweep().GetMovingFrame();
  if (frame && !guide.IsSameAs(frame->GetCompositeCurve(), VekFrFCompositeCurve::Sameness::kStrict)) {
    // A projected place carries -1 instead of an arc. When the projection fails, control falls
    // through to the mapping of the guide itself.
    if (const std::optional<double> w = frame->Project(guide.EvalPoint(place))) return {*w, -1};
  }
  return {VekFrFCompositeCurveMapping(guide).ToW(place), master_guide_ ? -1 : along.arc};
}

VekMathTransformation VekExtruderBySweep::GetTransformation(int j, VekOrientation limit) {
  const SpinePlace place = GetLambda(j, limit);
  return GeometricSweep().GetTransformation(place.w, place.arc);
}

std::optional<VekMathPoint> VekExtruderBySweep::GetProfileOrigin() {
  return GeometricSweep().GetProfileAxis().GetOrigin();
}

/// A computed section lies in the plane of its frame, unless the vertices of the guides do not face each other.
void VekExtruderBySweep::NoteEdgesOffFramePlanes() {
  not_in_frame_plane_parameters_.clear();
  const VekGeneralizedSweepSurface& sweep = GeometricSweep();
  const VekFrFMovingFrame* frame = sweep.GetMovingFrame();
  // The check costs an evaluation per corner and limit, so it runs in warning mode alone, and only
  // for a sweep that has both a frame and the profile kind named here.
  if (!warning_mode_ || !frame || !sweep.IsAKindOf("VekCanonicProfileSweep")) return;
  for (int j = 1; j <= center_curve_index_.GetCount(); ++j) {
    const VekFrFEdgePlace& along = center_curve_index_.Lookup(j);
    for (const VekOrientation limit : {kVekNegative, kVekPositive}) {
      const VekCrvParam on_guide = ParamAt(along, limit);
      const VekCrvLimits arc_limits = sweep.GetMasterGuide().GetArc(along.arc).limits;
      // Only ends that fall on an end of the arc are tested. With an arc from 0 to 10 and an edge
      // from 0 to 4, the end at 0 is tested and the one at 4 is passed over.
      if (on_guide != arc_limits.low && on_guide != arc_limits.high) continue;
      const auto [w, arc] = GetLambda(j, limit);
      if (!IsSectionInPlane(j, on_guide, frame->GetSectionPlane(frame->GetMapping().ToParam(w, arc)))) {
        not_in_frame_plane_parameters_.push_back(w);
      }
    }
  }
}

// Tests the two ends of each profile edge at one guide parameter, not the points between them.
// Cells without a surface are skipped, which also keeps SurfaceAt from throwing; if no cell has
// one, the answer is true.
bool VekExtruderBySweep::IsSectionInPlane(int j, VekCrvParam on_guide, const VekMathPlane& plane) const {
  for (int i = 1; i <= profile_curve_index_.GetCount(); ++i) {
    if (!GetResult(i, j).surface) continue;
    const VekExtrudedSweepSurface& swept = SurfaceAt(i, j);
    for (const int limit : {-1, 1}) {
      const VekSurParam corner = swept.GetEquivalentPoint(ParamAt(profile_curve_index_.Lookup(i), limit), on_guide);
      if (plane.DistanceTo(swept.GetExtrudedSurface().EvalPoint(corner)) > factory_.GetResolution()) return false;
    }
  }
  return true;
}

std::vector<VekExtrudedCusp> VekExtruderBySweep::ComputeCusps() {
  std::vector<VekExtrudedCusp> cusps;
  if (cusp_treatment_ == 0) return cusps;
  const Discontinuities found = ComputeDiscontinuities();
  // The vertices and the solutions are parallel lists, and the double bound stops at the shorter
  // one.
  for (std::size_t n = 0; n < found.cuspVertices.size() && n < found.cusps.size(); ++n) {
    // At a corner the tubes are trimmed against each other, which is what resolves the reversal there.
    if (std::ranges::count(found.c0Vertices, found.cuspVertices[n]) != 0) continue;
    const korvex::sweep::CuspSolution& solution = found.cusps[n];
    VekExtrudedCusp& cusp = cusps.emplace_back();
    cusp.vertex = found.cuspVertices[n];
    for (int i = 1; i <= profile_curve_index_.GetCount(); ++i) {
      const VekFrFEdgePlace& place = profile_curve_index_.Lookup(i);
      for (std::size_t k = 0; k < solution.roots.size(); ++k) {
        const double at = solution.parameters[k];
        // Both bounds are inclusive, so a root exactly where two edges share an arc counts for
        // both. A root at 0.5 on arc 2 marks an edge of arc 2 with limits 0 to 0.6, but not one
        // with limits 0.6 to 1.
        if (solution.sectionIndices[k] != place.arc || at < place.limits.low || at > place.limits.high) continue;
        cusp.profile_positions.push_back(i);
        // One root is enough: an edge is listed once per cusp, however many roots it holds. A cusp
        // that meets no edge is still returned, with no positions.
        break;
      }
    }
  }
  return cusps;
}
