#include "sweep/corners/c0_treatment.h"

#include <vek/base/levels.h>
#include <vek/geometry/curves/conics.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/edge_chain.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <optional>

#include "sweep/core/bodies.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

/// A circle on a plane, as its first representation gives it.
struct PlanarCircle {
  const VekSurface* plane;
  VekSurParam centre;
  double radius;
};

std::optional<PlanarCircle> AsPlanarCircle(const VekEdge& edge) {
  const VekEdgeCurve* curve = edge.GetCurve();
  if (!curve || curve->GetRepresentations().empty()) return std::nullopt;
  const auto* circle = curve->GetRepresentations().front().curve->As<VekPCircle>();
  if (!circle) return std::nullopt;
  return PlanarCircle{&circle->GetSurface(), circle->GetCenter(), circle->GetRadius()};
}

/// Two arcs of one circle on a plane.
bool IsSplitPlanarCircle(const VekEdgeChain& wire, double resolution) {
  const std::optional<PlanarCircle> first = AsPlanarCircle(*wire.GetEdge(1));
  const std::optional<PlanarCircle> second = AsPlanarCircle(*wire.GetEdge(2));
  if (!first || !second || first->plane != second->plane) return false;
  if (std::abs(first->radius - second->radius) > resolution) return false;
  if ((first->centre - second->centre).Norm() > resolution) return false;
  return first->plane->As<VekPlane>() != nullptr;
}

bool IsSpecialCase(RunData& run) {
  const Bodies& guides = run.preprocessing.GetGuides();
  if (guides.size() != 1 || !IsAWire(guides.front().Get())) return false;
  const auto* wire = dynamic_cast<const VekEdgeChain*>(guides.front()->GetDomains().front());
  if (!wire || wire->GetNbEdges() != 2) return false;
  if (wire->IsClosed()) return run.levels.Reaches(VekNoxVersionLevel_Sweep_Discontinuity_Correction);
  return run.levels.Reaches(VekNoxVersionLevel_Sweep_CircleGuideCenter_Degen) &&
         IsSplitPlanarCircle(*wire, run.factory.GetResolution());
}

}  // namespace

void DiscontinuityTreatmentConditionalShunt(RunData& run) {
  Options& options = run.sweep.options;
  if (options.discontinuity.in_force == 0) return;
  if (!options.twist.c0_vertices_in_error_are_twisted && !IsSpecialCase(run)) return;
  options.discontinuity.Set(Treatment::kSuspend);
  options.cusp.Set(Treatment::kSuspend);
}

}  // namespace korvex::sweep
