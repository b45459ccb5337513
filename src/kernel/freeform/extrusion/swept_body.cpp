/*
 * Sweeps each profile along each centre course as a grid of faces and turns the grids into domains
 * of one new body. The mismatches of all grids are gathered before anything is thrown, so that one
 * error locates them together. Folds at cusps are also looked for before the body is made, while
 * the optional twist check runs grid by grid as domains are added. Errors carry the cells at fault
 * wrapped in bodies, and vertices of the centre also go into the caller's list.
 */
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

// Walks the centre's cells rather than the mismatches, so a cell that several mismatches name is
// located once. The vertices must be handed over before the throw, since nothing runs after it.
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
  // One error stands for all the mismatches, the one of the lowest kind. The minimum needs a
  // non-empty range, which `Sweep` checks before it calls.
  const VekRef<VekError> error = NewError(std::ranges::min(mismatches, {}, &Mismatch::kind).kind);
  error->Locate(std::move(location));
  error->Throw();
}

// Locates all the twisted faces of the grid in one error, and returns quietly when there are none.
void RequireNoTwistedFace(const FaceGrid& grid) {
  VekNoxDiagnosis::Bodies location;
  for (VekFace* face : grid.GetTwistedFaces()) location.push_back(VekBody::Create(*face));
  if (location.empty()) return;
  const auto error =
      VekMakeRef<VekTopOpInError>("TopOpInSweepTopologicalTwist_ERR_7027", "a swept face crosses or folds over itself");
  error->Locate(std::move(location));
  error->Throw();
}

/// Where the section reverses at a smooth junction of the centre, the faces on both sides of it fold over each other.
void RequireNoFoldAtCusps(const std::vector<VekExtrudedCusp>& cusps, const std::vector<FaceGrid>& grids,
                          std::vector<VekRef<VekVertex>>& vertices_in_error) {
  // A set, since a face whose stretch has a cusp at both ends is found twice but should be located
  // once.
  VekOrderedSet<VekFace*> folded;
  for (const VekExtrudedCusp& cusp : cusps) {
    bool is_located = false;
    for (const FaceGrid& grid : grids) {
      const Course& center = grid.GetCenter();
      const Course& profile = grid.GetProfile();
      for (std::size_t along = 0; along < center.stretches.size(); ++along) {
        const Course::Stretch& stretch = center.stretches[along];
        // Either end of the stretch may be the cusp, which finds the faces before the junction as
        // well as those after it.
        const bool meets = center.stations[stretch.start_station].origin == cusp.vertex ||
                           center.stations[stretch.end_station].origin == cusp.vertex;
        if (!meets) continue;
        for (std::size_t across = 0; across < profile.stretches.size(); ++across) {
          if (std::ranges::count(cusp.profile_positions, profile.stretches[across].position) == 0) continue;
          if (VekFace* face = grid.GetFace(static_cast<int>(across), static_cast<int>(along))) {
            folded.Insert(face);
            is_located = true;
          }
        }
      }
    }
    // Only a cusp with a face beside it counts. If no cusp has one, `folded` stays empty and
    // nothing is thrown.
    if (is_located) vertices_in_error.push_back(const_cast<VekVertex*>(cusp.vertex));
  }
  if (folded.empty()) return;
  VekNoxDiagnosis::Bodies location;
  for (VekFace* face : folded) location.push_back(VekBody::Create(*face));
  const auto error = VekMakeRef<VekTopOpInError>(
      "TopOpInSweepTopologicalTwist_ERR_7027",
      "the section reverses at a smooth junction of the guide, and the swept faces fold over each other there");
  error->Locate(std::move(location));
  error->Throw();
}

// Each group of faces becomes a shell of its own, so one grid can add several domains.
void AddShells(VekBody& body, const FaceGrid& grid) {
  std::vector<VekOrientedFace> faces;
  for (VekFace* face : grid.GetFaces()) faces.push_back({face, 1});
  for (const auto& group : VekGroupFaces(faces)) body.AddDomain(*VekShell::Create(body.GetFactory(), group));
}

}  // namespace

VekBody& Sweeper::Sweep(std::vector<Course> profiles, std::vector<Course> centers, VekNoxJournalList* journal) const {
  // The grids are built from this extruder, so its surfaces are created first, for all the
  // profiles and centres at once.
  extruder.CreateParallelSurfaces(NumberStretches(profiles), NumberStretches(centers));
  std::vector<FaceGrid> grids;
  std::vector<Mismatch> mismatches;
  for (const Course& along : centers) {
    for (const Course& across : profiles) {
      // The reference holds only within this pass: the next `emplace_back` may move the grids
      // elsewhere.
      const FaceGrid& grid = grids.emplace_back(factory, extruder, across, along);
      mismatches.insert(mismatches.end(), grid.GetMismatches().begin(), grid.GetMismatches().end());
    }
  }
  if (!mismatches.empty()) ThrowMismatches(mismatches, center, vertices_in_error);
  RequireNoFoldAtCusps(extruder.ComputeCusps(), grids, vertices_in_error);

  VekBody& body = *VekBody::Create(factory);
  for (const FaceGrid& grid : grids) {
    // A single grid without faces refuses the whole sweep, even where other grids have some.
    if (grid.GetFaces().empty()) modeling::ThrowBadGeometry("the profile sweeps no face");
    if (checks_twist) RequireNoTwistedFace(grid);
    if (journal) grid.Report(*journal);
    // A profile domain that is a shell sweeps lumps; for any other domain the faces themselves are
    // the result, as shells.
    if (grid.GetProfile().domain->As<VekShell>()) {
      for (VekLump* lump : MakeSweptSolids(grid, extruder, journal)) body.AddDomain(*lump);
    } else {
      AddShells(body, grid);
    }
  }
  return body;
}

}  // namespace vek::freeform
