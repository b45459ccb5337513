#include "freeform/extrusion/swept_body.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/caps.h"
#include "freeform/extrusion/face_grid.h"
#include "modeling/builders/input_errors.h"

namespace vek::freeform {
namespace {

VekRef<VekError> NewError(Mismatch::Kind kind) {
  switch (kind) {
    case Mismatch::kCornerPoint:
      return VekMakeRef<VekTopOpInError>("TopOpInSweepC0Point_ERR_7053",
                                         "the swept edges do not meet at a vertex of the guide");
    case Mismatch::kSectionCurve:
      return VekMakeRef<VekTopOpInError>("TopOpInSweepC0MeridianCurve_ERR_7054",
                                         "the swept faces do not meet at a vertex of the guide");
    default:
      return VekMakeRef<VekTopOpInError>("TopOpInSweepEdgeCurveCreation_ERR_7055",
                                         "neighbouring swept faces have no common edge");
  }
}

[[noreturn]] void ThrowMismatches(const std::vector<Mismatch>& mismatches, const VekBody& center,
                                  std::vector<VekRef<VekVertex>>& vertices_in_error) {
  VekOrderedSet<const VekCell*> at_fault;
  for (const Mismatch& mismatch : mismatches) at_fault.Insert(mismatch.center_cell);
  VekNoxDiagnosis::Bodies location;
  for (VekCell* cell : center.GetCells()) {
    if (!at_fault.Contains(cell)) continue;
    location.push_back(VekBody::Create(*cell));
    if (auto* vertex = cell->As<VekVertex>()) vertices_in_error.push_back(vertex);
  }
  const VekRef<VekError> error = NewError(std::ranges::min(mismatches, {}, &Mismatch::kind).kind);
  error->Locate(std::move(location));
  error->Throw();
}

void RequireNoTwistedFace(const FaceGrid& grid) {
  VekNoxDiagnosis::Bodies location;
  for (VekFace* face : grid.GetTwistedFaces()) location.push_back(VekBody::Create(*face));
  if (location.empty()) return;
  const auto error =
      VekMakeRef<VekTopOpInError>("TopOpInSweepTopologicalTwist_ERR_7027", "a swept face crosses or folds over itself");
  error->Locate(std::move(location));
  error->Throw();
}

void AddShells(VekBody& body, const FaceGrid& grid) {
  std::vector<VekOrientedFace> faces;
  for (VekFace* face : grid.GetFaces()) faces.push_back({face, 1});
  for (const auto& group : VekGroupFaces(faces)) body.AddDomain(*VekShell::Create(body.GetFactory(), group));
}

}  // namespace

VekBody& Sweeper::Sweep(std::vector<Course> profiles, std::vector<Course> centers, VekNoxJournalList* journal) const {
  extruder.CreateParallelSurfaces(NumberStretches(profiles), NumberStretches(centers));
  std::vector<FaceGrid> grids;
  std::vector<Mismatch> mismatches;
  for (const Course& along : centers) {
    for (const Course& across : profiles) {
      const FaceGrid& grid = grids.emplace_back(factory, extruder, across, along);
      mismatches.insert(mismatches.end(), grid.GetMismatches().begin(), grid.GetMismatches().end());
    }
  }
  if (!mismatches.empty()) ThrowMismatches(mismatches, center, vertices_in_error);

  VekBody& body = *VekBody::Create(factory);
  for (const FaceGrid& grid : grids) {
    if (grid.GetFaces().empty()) modeling::ThrowBadGeometry("the profile sweeps no face");
    if (checks_twist) RequireNoTwistedFace(grid);
    if (journal) grid.Report(*journal);
    if (grid.GetProfile().domain->As<VekShell>()) {
      for (VekLump* lump : MakeSweptSolids(grid, extruder, journal)) body.AddDomain(*lump);
    } else {
      AddShells(body, grid);
    }
  }
  return body;
}

}  // namespace vek::freeform
