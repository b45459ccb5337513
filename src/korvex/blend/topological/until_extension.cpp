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
#include <optional>

#include "blend/topological/topological_blend_cx2.h"

namespace {

/// Where the surface's p-curve of a meeting edge lies in its parameters: exactly, not by samples. Null when the edge
/// has none on the surface or on a copy of it that a face of the sheet lies on.
std::optional<VekSurLimits> EdgeBox(const VekEdge& edge, const VekSurface& surface, const VekBody& sheet) {
  const VekEdgeCurve& curve = *edge.GetCurve();
  const VekCrvLimits limits = edge.GetLimits();
  std::vector<const VekSurface*> surfaces = {&surface};
  for (const VekFace* face : sheet.GetFaces()) surfaces.push_back(face->GetSurface());
  for (const VekSurface* on : surfaces) {
    if (const VekPCurve* pcurve = curve.GetPCurve(*on, limits))
      return pcurve->GetUVBox(curve.ToMember(*pcurve, limits));
  }
  return std::nullopt;
}

/// The cross parameters at which a body meets a surface. Where the meeting has wires in space only they count;
/// otherwise its wires in a surface and its isolated points too. A wire gives the two upper corners of each edge's
/// parameter box, unless the wire of the extension does not lie on its support; an isolated point gives its own
/// parameters. A closed wire among other meetings counts only when nothing else does: a body met along closed curves
/// alone, such as a ring lying across the extension, is met all the same.
std::vector<VekSurParam> MeetingParameters(const VekBody& meeting, const VekSurface& surface, const VekBody& sheet,
                                           bool on_support) {
  const std::vector<VekDomain*> domains = meeting.GetDomains();
  const auto in_space = [](const VekDomain* domain) {
    return domain->GetDimension() == 1 && domain->GetLocation() == 3;
  };
  const bool wires_only = std::ranges::any_of(domains, in_space);
  std::vector<VekSurParam> parameters, closed;
  for (const VekDomain* domain : domains) {
    if (domain->GetDimension() == 0 && !wires_only) {
      for (const VekCell* cell : domain->GetCells(0)) {
        parameters.push_back(VekCreateDistanceMin(cell->As<VekVertex>()->GetPosition(), surface).param);
      }
    } else if (domain->GetDimension() == 1 && (in_space(domain) || !wires_only)) {
      if (!on_support) continue;
      std::vector<VekSurParam>& into = domain->IsClosed() && domains.size() > 1 ? closed : parameters;
      for (const VekCell* cell : domain->GetCells(1)) {
        const std::optional<VekSurLimits> box = EdgeBox(*cell->As<VekEdge>(), surface, sheet);
        if (!box) {
          VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                                     "an edge where the extension meets the until body has no curve on the extension");
        }
        into.push_back({box->u.low, box->v.high});
        into.push_back({box->u.high, box->v.high});
      }
    }
  }
  return parameters.empty() ? closed : parameters;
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
  bool reached = false, last_reached = false;
  until_not_reached_ = false;
  for (std::size_t i = 0; i < result_surfaces_.size(); ++i) {
    last_reached = false;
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
    for (const VekSurParam& uv : MeetingParameters(*meeting, surface, sheet, sides_[0].lies_on_support)) {
      const double v = std::clamp(uv.v, limits.v.low, limits.v.high);
      needed = std::max(needed, 1.05 * v * until_radius_ / (limits.v.high - limits.v.low));
      reached = last_reached = true;
    }
  }
  if (!reached) {
    // A body that the extension never meets asks for none: its length is 0, and there is no surface.
    result_surfaces_.clear();
    until_not_reached_ = true;
    return;
  }
  // Where the last segment meets the body, a little more, so that the extension ends beyond it.
  if (last_reached) needed += 10 * resolution;
  VekLaw* exact = factory.CreateConstantLaw(0, 1, needed);
  ComputeGeometricSurfaces(exact);
}
