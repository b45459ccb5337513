// The extension of a support until it reaches a body.

#include <korvex/wire/korvex_tools.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "blend/topological/topological_blend_cx2.h"

namespace {

/// The cross parameters at which a body meets a surface: at the vertices of the meeting and along its edges.
std::vector<VekSurParam> MeetingParameters(const VekBody& meeting, const VekSurface& surface) {
  std::vector<VekMathPoint> points;
  for (const VekVertex* vertex : meeting.GetVertices()) points.push_back(vertex->GetPosition());
  for (const VekEdge* edge : meeting.GetEdges()) {
    const VekCurve& curve = *edge->GetCurve();
    const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
    for (int k = 0; k <= 8; ++k) points.push_back(curve.EvalPoint(limits.At(k / 8.0)));
  }
  std::vector<VekSurParam> parameters;
  parameters.reserve(points.size());
  for (const VekMathPoint& point : points) parameters.push_back(VekCreateDistanceMin(point, surface).param);
  return parameters;
}

}  // namespace

void VekTopologicalBlendCx2::SetUntilBody(VekBody* body) {
  if (NbWires() != 1 || !body) return;
  RequirePrepared();
  until_ = body;
  until_radius_ = VekKorvexTools::ComputeUntilRadius(sides_[0].wire.Get(), body, until_points_.data());
  // Inside its support the wire may be extended either way: towards the body.
  GetOrientationsByTopology(nullptr, nullptr, nullptr, nullptr);
}

void VekTopologicalBlendCx2::ComputeUntilResult() {
  VekGeoFactory& factory = Factory();
  const double resolution = factory.GetResolution();
  // First far enough to be sure of reaching the body.
  VekLaw* generous = factory.CreateConstantLaw(0, 1, until_radius_);
  ComputeGeometricSurfaces(generous);
  double needed = 0;
  bool reached = false;
  until_not_reached_ = false;
  for (std::size_t i = 0; i < result_surfaces_.size(); ++i) {
    VekSurface& surface = *result_surfaces_[i];
    const VekSurLimits limits = surface.GetLimits();
    const std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, plain_, surface, limits);
    skin->SetFreezeMode(VekBodyFreezeMode::kOff);
    const VekBody& sheet = skin->RunForResult();
    const std::unique_ptr<VekTopIntersect> intersect = VekCreateTopIntersect(factory, plain_, sheet, *until_);
    // An intersection that fails says nothing of where the body is met: the extension cannot be measured.
    if (const int status = intersect->Run(); status != 0) {
      VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                                 VekText("the intersection of the extension with the until body ended with status ",
                                         status, " in place of 0"));
    }
    if (const auto debug = VekCX_NNox::GetDebug("TopologicalBlend_Until_Result")) {
      debug->Save({&sheet, until_.Get(), intersect->GetResult()});
    }
    const VekBody* meeting = intersect->GetResult();
    if (!meeting) continue;
    // The cross parameter is the length of the extension (0 at the wire): 5 % beyond the farthest meeting.
    for (const VekSurParam& uv : MeetingParameters(*meeting, surface)) {
      const double v = std::clamp(uv.v, limits.v.low, limits.v.high);
      needed = std::max(needed, 1.05 * v * until_radius_ / (limits.v.high - limits.v.low));
      reached = true;
    }
  }
  if (!reached) {
    // A body that the extension never meets asks for none: its length is 0, and there is no surface.
    result_surfaces_.clear();
    until_not_reached_ = true;
    return;
  }
  needed += 10 * resolution;
  VekLaw* exact = factory.CreateConstantLaw(0, 1, needed);
  ComputeGeometricSurfaces(exact);
}
