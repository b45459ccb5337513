/*
 * Supplies the normals of a reference geometry that may be a surface, a face or a shell.
 * CreateTopoRefElement sorts the input: a surface, a face or a shell of one face becomes an
 * element on the surface alone, while a shell of several faces gets VekFrFTopoRefElementCx2. That
 * class looks up the nearest cell of the shell and averages the outward normals of the faces
 * meeting there, unless evaluator_ is set and answers instead. Failures of input are thrown,
 * whereas a missing direction comes back as an empty optional.
 */
#include <korvex/wire/topo_ref_element.h>

#include <vek/base/error.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/topology.h>

namespace {

constexpr char kElementName[] = "VekFrFTopoRefElement";

// A cell that is neither a face nor an edge is taken for a vertex without a test.
std::vector<VekFace*> GetFacesAt(VekCell& cell, const VekBody& shell) {
  if (auto* face = cell.As<VekFace>()) return {face};
  if (const auto* edge = cell.As<VekEdge>()) return edge->GetFaces(shell);
  return cell.As<VekVertex>()->GetFaces(shell);
}

std::optional<VekMathDirection> DirectionOf(const VekMathVector& normal) {
  // Normals can cancel: (0, 0, 1) and (0, 0, -1) sum to zero length, which has no direction to
  // return.
  if (normal.Norm() <= VekMathLooseEpsilon) return std::nullopt;
  return VekMathDirection(normal);
}

/// The mean of the outward normals of the faces that meet at a point of the shell.
std::optional<VekMathDirection> GetMeanNormal(const VekBodyPoint& nearest, const VekBody& shell) {
  VekMathVector sum;
  for (const VekFace* face : GetFacesAt(*nearest.support, shell)) {
    // The foot is sought again for each face, because one point in space has different parameters
    // on each surface.
    const VekSurfaceFoot foot = VekCreateDistanceMin(nearest.point, *face->GetSurface(), face->Get2DBoundingBox());
    sum += face->GetOutwardNormal(foot.param, shell);
  }
  return DirectionOf(sum);
}

VekFrFRefElement* CreateOnBody(const VekTopData& top_data, const VekBody& body) {
  const VekShell* shell = body.GetSingleShell();
  if (!shell) VekThrowInput(VekKorvexInputError::kBadInput, {"Body (Not a Shell)"});
  if (shell->GetNbFaces() == 1) return CreateGeomRefElement(*shell->GetFace(1)->GetSurface()).release();
  return new VekFrFTopoRefElementCx2(&top_data, body);
}

}  // namespace

VekFrFTopoRefElementCx2::VekFrFTopoRefElementCx2(const VekTopData* top_data, const VekBody& shell) : shell_(&shell) {
  if (!top_data) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Null Pointer"});
  distance_ = std::make_unique<VekDistanceMinPtBody>(shell);
}

VekFrFTopoRefElementCx2::~VekFrFTopoRefElementCx2() = default;

std::optional<VekMathDirection> VekFrFTopoRefElementCx2::GetNormal(const VekMathPoint& point) const {
  return evaluator_ ? evaluator_->GetNormal(point) : GetMeanNormal(distance_->Nearest(point), *shell_);
}

std::optional<VekMathDirection> VekFrFTopoRefElementCx2::GetNormalAlong(const VekFrFCompositeCurve& guide,
                                                                        const VekFrFCCvParam& place) const {
  if (evaluator_) return evaluator_->GetNormalAlong(guide, place);
  const VekFrFArc& arc = guide.GetArc(place.index);
  const VekBodyPoint nearest = distance_->Nearest(arc.EvalPoint(place.param));
  const std::vector<VekFace*> faces = GetFacesAt(*nearest.support, *shell_);
  if (const VekPCurve* trace = arc.GetSupportCurve()) {
    for (const VekFace* face : faces) {
      // Surfaces are matched by address. On a match the trace gives the parameters directly,
      // without a projection, and the other faces at the point no longer count.
      if (face->GetSurface() != &trace->GetSurface()) continue;
      return DirectionOf(face->GetOutwardNormal(trace->EvalUV(arc.ToSupportCurve(place.param)), *shell_));
    }
  }
  if (faces.size() > 1 && (place.param == arc.limits.low || place.param == arc.limits.high)) {
    // The face under the arc is the one found a little way into it.
    const double inside = arc.limits.At(place.param == arc.limits.low ? 0.01 : 0.99);
    VekCell* under = distance_->Nearest(arc.EvalPoint(inside)).support;
    // The inner cell is used only if the cell at the arc's end belongs to it. The normal is still
    // taken at the end point, but averaged over the faces of the inner cell alone; otherwise all
    // the faces at the end count.
    if (under->Includes(*nearest.support)) return GetMeanNormal({nearest.point, under}, *shell_);
  }
  return GetMeanNormal(nearest, *shell_);
}

VekFrFRefElement* CreateTopoRefElement(VekGeoFactory* factory, const VekTopData* top_data,
                                       const VekGeometry* geometry) {
  if (!factory || !top_data || !geometry) {
    const char* missing = !factory ? "VekGeoFactory" : !top_data ? "VekTopData" : "VekGeometry";
    VekThrowInput(VekKorvexInputError::kNullInput, {kElementName, missing});
  }
  // Ownership passes to the caller as a raw pointer, here as in the other branches.
  if (const auto* surface = geometry->As<VekSurface>()) return CreateGeomRefElement(*surface).release();
  if (const auto* face = geometry->As<VekFace>()) return CreateGeomRefElement(*face->GetSurface()).release();
  const auto* body = geometry->As<VekBody>();
  if (!body || body->GetNbDomains() != 1) {
    VekThrowInput(VekKorvexInputError::kBadInput, {kElementName});
  }
  return CreateOnBody(*top_data, *body);
}
