// The wire blend's automatic orientations: how the wires run against each other, and on which side of each support
// the blend lies.

#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/korvex_tools.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <optional>

#include "blend/top_blend_cx2.h"

namespace {

/// The face of the support at a cell of it that the nearest point fell on.
VekFace* FaceAt(const VekBody& support, VekCell* cell) {
  if (!cell) return nullptr;
  if (auto* face = cell->As<VekFace>()) return face;
  if (auto* edge = cell->As<VekEdge>()) {
    const std::vector<VekFace*> faces = edge->GetFaces(VekTopContext(support));
    return faces.empty() ? nullptr : faces.front();
  }
  if (auto* vertex = cell->As<VekVertex>()) {
    for (VekFace* face : support.GetFaces()) {
      const std::vector<VekVertex*> vertices = face->GetVertices();
      if (std::ranges::find(vertices, vertex) != vertices.end()) return face;
    }
  }
  return nullptr;
}

/// The normal of the support at its point nearest to `point`: that of the surface, turned as the face is in its
/// shell.
std::optional<VekMathVector> SupportNormal(const VekBody& support, const VekMathPoint& point) {
  const VekBodyPoint nearest = VekDistanceMinPtBody(support).Nearest(point);
  VekFace* face = FaceAt(support, nearest.support);
  if (!face || !face->GetSurface()) return std::nullopt;
  const VekSurface& surface = *face->GetSurface();
  const std::vector<VekSurfaceFoot> feet = VekCreateProjection(nearest.point, surface, surface.GetLimits());
  if (feet.empty()) return std::nullopt;
  VekMathVector normal = surface.EvalNormal(feet.front().param) * static_cast<double>(face->GetSense());
  for (VekShell* shell : support.GetShells()) {
    for (const VekOriented<VekFace> entry : shell->GetOrientedFaces()) {
      if (entry.cell == face && entry.orientation < 0) normal = -1.0 * normal;
    }
  }
  return normal;
}

}  // namespace

void VekTopBlendCx2::ComputeAutomaticOrientations() {
  const VekTopData plain = GetTopData().WithoutJournal();
  const std::array<VekFrFCompositeCurveRef, 2> curves = {CreateKVXCompositeCurve(&plain, options_.wires[0]),
                                                         CreateKVXCompositeCurve(&plain, options_.wires[1])};
  if (!curves[0] || !curves[1]) return VekNoxnull();
  std::array<int, 4>& automatic = automatic_orientations_;
  automatic[0] = 1;
  automatic[1] = RelativeCCvOrientation(*curves[0], *curves[1]);
  automatic[2] = automatic[3] = 0;
  bool undetermined = false;
  for (int side = 0; side < 2; ++side) {
    if (!options_.supports[side]) continue;
    automatic[2 + side] =
        VekKorvexTools::OrientWireLyingOnBoundaryOfAShell(&plain, options_.wires[side], options_.supports[side]);
    undetermined = undetermined || automatic[2 + side] == 0;
  }
  if (orientation_method_ != 1 && !undetermined) return;

  // A pair of points, one on each wire, that are apart: the starts, else the ends, else the middles of the first
  // curves, all along the automatic orientations.
  std::array<VekCrvEvalResult, 2> at;
  const double resolution = Factory().GetResolution();
  for (int k = 0; k < 3; ++k) {
    const int multiplier = k == 0 ? 1 : (k == 1 ? -1 : -3);
    for (int side = 0; side < 2; ++side) {
      const VekFrFCompositeCurve& curve = *curves[side];
      const int last = curve.GetNbCurves() - 1;
      const bool forwards = automatic[side] > 0;
      const int index = forwards ? (k == 1 ? last : 0) : (k == 1 ? 0 : last);
      const VekFrFArc& arc = curve.GetArc(index);
      const double ratio = k == 2 ? 0.5 : (arc.orientation * multiplier * automatic[side] > 0 ? 0.0 : 1.0);
      at[side] = curve.Eval({index, arc.limits.At(ratio)}, 1);
    }
    if (at[0].point.DistanceTo(at[1].point) > resolution) break;
  }
  const VekMathVector across = at[1].point - at[0].point;
  for (int side = 0; side < 2; ++side) {
    if (!options_.supports[side] || (orientation_method_ != 1 && automatic[2 + side] != 0)) continue;
    const std::optional<VekMathVector> normal = SupportNormal(*options_.supports[side], at[side].point);
    if (!normal) {
      VekNoxnull();
      continue;
    }
    const int sign = at[side].d1.Cross(*normal).Dot(across) > 0 ? 1 : -1;
    automatic[2 + side] = side == 0 ? sign : -sign;
  }
}
