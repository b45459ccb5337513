/*
 * Finds the corners of the swept centre ahead of the run and prepares the geometric sweep and the
 * extruder for them. A first step may suspend the corner and cusp options; the options in force
 * then choose between two searches of the extruder, and both feed the same store. Once the store
 * holds a corner, the approximation tolerance may be dropped and an implicit profile remade, in
 * that order, because the extruder's geometric operator is updated after the settings change.
 * Without corners, the sweep's settings and the profile are not touched here.
 */
#include "sweep/corners/c0_treatment.h"

#include <korvex/sweep/extruder_by_sweep.h>
#include <vek/base/levels.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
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
  // Only the first representation is looked at, so a circle held in a later one does not count.
  if (!curve || curve->GetRepresentations().empty()) return std::nullopt;
  const auto* circle = curve->GetRepresentations().front().curve->As<VekPCircle>();
  if (!circle) return std::nullopt;
  return PlanarCircle{&circle->GetSurface(), circle->GetCenter(), circle->GetRadius()};
}

/// Two arcs of one circle on a plane.
bool IsSplitPlanarCircle(const VekEdgeChain& wire, double resolution) {
  // Edges are counted from 1, and the caller has already checked that the wire has exactly two.
  const std::optional<PlanarCircle> first = AsPlanarCircle(*wire.GetEdge(1));
  const std::optional<PlanarCircle> second = AsPlanarCircle(*wire.GetEdge(2));
  // The surfaces are compared by address, so equal planes held as separate objects do not match.
  // The centres compared below are parameters on that surface, which is why it must be shared.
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
  // For a closed wire of two edges the level alone decides, whatever its curves are; the circle
  // test is for open wires.
  if (wire->IsClosed()) return run.levels.corrects_closed_corners;
  return run.levels.splits_planar_circle_guides && IsSplitPlanarCircle(*wire, run.factory.GetResolution());
}

}  // namespace

void DiscontinuityTreatmentConditionalShunt(RunData& run) {
  Options& options = run.sweep.options;
  if (options.discontinuity.in_force == 0) return;
  // The guide is examined only when the twist option has not already settled that the treatments
  // are suspended.
  if (!options.twist.c0_vertices_in_error_are_twisted && !IsSpecialCase(run)) return;
  options.discontinuity.Set(Treatment::kSuspend);
  options.cusp.Set(Treatment::kSuspend);
  run.topology.SetIgnoredSpecification();
}

void StoreDiscontinuityVertices(SweepDiscontinuities& store, std::span<VekVertex* const> vertices,
                                std::span<const double> recoil_lengths) {
  store.vertices.assign(vertices.begin(), vertices.end());
  store.recoil_lengths.assign(recoil_lengths.begin(), recoil_lengths.end());
  // The count follows the vertices, not the lengths: three corners from the extruder's crossing
  // give a count of 3 with six lengths, while the kernel's treatment gives the count with no
  // lengths.
  store.count = static_cast<int>(vertices.size());
  store.stored = true;
}

void ComputeDiscontinuitiesAndUpdateExtruder(RunData& run, VekExtruderBySweep* extruder, SweepDiscontinuities& store,
                                             VekBody** center, VekBody** profile) {
  run.calls.Call("ComputeDiscontinuitiesAndUpdateExtruder", [&] {
    const CallFrame::AnalysisBlock block(run.calls, "ComputeDiscontinuitiesAndUpdateExtruder");
    DiscontinuityTreatmentConditionalShunt(run);
    const bool kernel_treats = run.options.cusp.in_force != 0 || run.options.discontinuity.in_force != 0;
    // Reset before the search, so that an exception leaves nothing from an earlier pass: the count
    // is then 0 and the stored flag still false.
    store = SweepDiscontinuities{};
    store.count = 0;
    std::vector<VekVertex*> vertices;
    std::vector<const VekEdge*> edges;
    std::vector<VekCrvLimits> limits;
    std::vector<double> recoil_lengths;
    if (!run.options.debug.without_extrapolation && extruder) {
      if (kernel_treats) {
        const CallFrame::AnalysisBlock call(run.calls, "_SweepExtruder->ComputeDiscontinuities");
        vertices = extruder->ComputeDiscontinuities().c0Vertices;
      } else {
        CallFrame::AnalysisBlock call(run.calls, "_SweepExtruder->GetDiscontinuityVerticesOnCenter");
        try {
          VekBody* on_extended_curves = nullptr;
          extruder->GetDiscontinuityVerticesOnCenter(0, vertices, edges, limits, recoil_lengths,
                                                     center ? &on_extended_curves : nullptr);
          // This can be set only when a centre was given, since null is passed otherwise, so
          // dereferencing the centre is valid in this branch.
          if (on_extended_curves) {
            run.arena.Hold(on_extended_curves);
            if (*center) run.reporting.GetReport().ReportCloneBody(*center, on_extended_curves);
            *center = on_extended_curves;
          }
        } catch (const VekException&) {
          call.AppendToClosing(" ERROR");
          throw;
        }
      }
    }
    StoreDiscontinuityVertices(store, vertices, recoil_lengths);
    if (store.count <= 0) return;
    VekGeneralizedSweepSurface& geometry = run.geometry.Get();
    if (geometry.GetSettings().approximation_tolerance && run.levels.clean_parameters_v8) {
      // The corners are fitted at the kernel's own accuracy.
      VekSweepSettings settings = geometry.GetSettings();
      settings.approximation_tolerance.reset();
      geometry.SetSettings(std::move(settings));
    }
    if (!extruder) return;
    extruder->UpdateGeometricOperator();
    VekBody* const implicit = run.implicit_bodies.GetImplicitProfileBody();
    // Only a profile that is the implicit body itself is remade; any other body stays as given.
    // The update above must come first, because the new body is made on the geometric sweep.
    if (!profile || !implicit || *profile != implicit) return;
    VekBody* const remade = run.implicit_bodies.CreateImplicitProfileBody();
    *profile = remade;
    // When the same body comes back there is nothing to hand over, and the second update is
    // spared.
    if (remade == implicit) return;
    extruder->SetProfileBody(remade);
    extruder->UpdateGeometricOperator();
  });
}

}  // namespace korvex::sweep
