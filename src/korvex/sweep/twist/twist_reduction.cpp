/*
 * Works on the body that a sweep on a cut guide produced, in two separate ways.
 * LocalBooleanTwistReduction closes the shells of each stretch into a volume and unites the
 * volumes one after another, falling back on the swept body if that fails. RemoveTwistedSurfaces
 * instead builds a second body that lacks the faces on twisted or wrapped surfaces.
 */
#include "sweep/twist/twist_reduction.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/sewing/close_operator.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>

#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

// Ranks count from 1. The throw for a domain that is no shell happens inside the VekCatch of
// CloseTwistReductionToVolume, which returns it as an error.
VekBody& CreateGroup(const VekBody& body, int first_rank, int size, VekBodyFreezeMode freeze_mode) {
  VekBody& group = *VekBody::Create(body.GetFactory());
  for (int rank = first_rank; rank < first_rank + size; ++rank) {
    VekShell* shell = body.GetDomain(rank)->As<VekShell>();
    if (!shell) VekThrow<VekTopOpInError>("TopOpInInvalidProfileBody", "only shells can be closed and united");
    group.AddDomain(*shell);
  }
  group.Complete(freeze_mode);
  return group;
}

}  // namespace

// Six domains and a profile of two give groups of 2; a profile of four does not divide six, so
// each domain is a group of its own. The test for 0 also guards the modulo.
int ChooseGroupSize(const VekBody& swept, const VekBody* profile) {
  const int size = profile ? profile->GetNbDomains() : 0;
  return size != 0 && swept.GetNbDomains() % size == 0 ? size : 1;
}

VekRef<VekError> CloseTwistReductionToVolume(const VekTopOperator& op, const VekTopData& top_data, int group_size,
                                             VekRef<VekBody>& body) {
  VekGeoFactory& factory = body->GetFactory();
  const VekFactoryScope scope(factory);
  VekNoxJournalList journal;
  VekRef<VekBody> united;
  const VekRef<VekError> error = VekCatch([&] {
    // Six domains in groups of 2 start at ranks 1, 3 and 5. The first group is only closed; each
    // later one is closed and united with the result so far.
    for (int rank = 1; rank + group_size - 1 <= body->GetNbDomains(); rank += group_size) {
      VekCloseOperator close(factory, top_data.WithJournal(&journal),
                             CreateGroup(*body, rank, group_size, op.GetFreezeMode()));
      if (united) close.SetBooleanOperation(VekDynBooleanType::kUnion, *united, &journal);
      VekBody& closed = close.RunForResult();
      united = united ? close.GetBooleanResult() : &closed;
    }
  });
  // The work so far is in local variables, so leaving here changes nothing for the caller. A body
  // that yields no group returns null, with `body` unchanged.
  if (error || !united) return error;
  if (top_data.GetJournal()) top_data.GetJournal()->InsertJournal(journal);
  body = united;
  return nullptr;
}

VekBody& RebuildBodyWithoutFaces(VekBody& body, std::span<VekFace* const> faces) {
  if (faces.empty()) return body;
  VekOrderedSet<const VekFace*> unwanted;
  for (const VekFace* face : faces) unwanted.Insert(face);
  VekBody& rebuilt = *VekBody::Create(body.GetFactory());
  for (VekShell* shell : body.GetShells()) {
    std::vector<VekOrientedFace> kept;
    for (const VekOrientedFace face : shell->GetOrientedFaces()) {
      if (!unwanted.Contains(face.cell)) kept.push_back(face);
    }
    // A shell that lost no face is added as it is, one that lost some is made anew, and one that
    // lost all is dropped.
    if (!kept.empty())
      rebuilt.AddDomain(std::ssize(kept) == shell->GetNbFaces() ? *shell : *VekShell::Create(body.GetFactory(), kept));
  }
  rebuilt.Complete(VekBodyFreezeMode::kOff);
  return rebuilt;
}

VekBody& LocalBooleanTwistReduction(RunData& run, VekBody& swept) {
  return *run.calls.Call("LocalBooleanTwistReduction", [&] {
    const Bodies& profiles = run.preprocessing.GetProfiles();
    const int group_size = ChooseGroupSize(swept, profiles.size() == 1 ? profiles.front().Get() : nullptr);
    VekRef<VekBody> reduced = &swept;
    if (const VekRef<VekError> error =
            CloseTwistReductionToVolume(run.sweep.owner, run.sweep.owner.GetTopData(), group_size, reduced)) {
      run.diagnostics.AppendWarningDiagnosis(
          VekMakeRef<VekNoxDiagnosis>(error->GetKey(), error->GetCatalogue(), error->GetMessage()));
      return &swept;
    }
    return run.arena.Hold(reduced, "Sweep_BooleanReductionResult");
  });
}

void RemoveTwistedSurfaces(RunData& run, VekBody& swept) {
  run.calls.Call("RemoveTwistedSurfaces", [&] {
    VekOrderedSet<const VekSurface*> twisted;
    for (const VekExtrudedSweepSurface* surface : run.topology.ListSurfaces()) {
      const VekExtrudedSweepSurface::Twist twist = surface->IsTwisted();
      if (twist.twisted || twist.wrapped) twisted.Insert(&surface->GetExtrudedSurface());
    }
    std::vector<VekFace*> faces = swept.GetFaces();
    // Faces are matched by the identity of their surface object, not by its shape. What stays in
    // the list is what the rebuilt body will lack.
    std::erase_if(faces, [&](const VekFace* face) { return !twisted.Contains(face->GetSurface()); });
    if (!faces.empty()) run.calls.HandOver(&RebuildBodyWithoutFaces(swept, faces));
  });
}

}  // namespace korvex::sweep
