/*
 * Runs all face definitions over one time interval and assembles the resulting sheets into one
 * body. Run clears the former bodies, lets ComputeEnvelopes collect new ones in two passes, and
 * hands them to Assemble. Curved faces and their connections come first, because planar faces are
 * computed through their neighbours. A kernel error in one face or connection is caught on the
 * spot, so the others still contribute. The manager owns the definitions and refers to the
 * factory, top data and tool by plain pointers.
 */
#include "sweptvolume/envelope/cells/envelope_manager.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "sweptvolume/envelope/cells/envelope_def.h"

namespace korvex::sweptvolume {

namespace {

void Trace(const char* text) { VekNoxOutput::GetOut() << text << "\n"; }

void Move(VekListPtrVekBody& from, VekListPtrVekBody& to) {
  to.Append(from);
  from.RemoveAll();
}

}  // namespace

VekVswpEnvelopeManager::VekVswpEnvelopeManager(VekGeoFactory* factory, const VekTopData* top_data, VekBody* closed_tool)
    : factory_(factory), top_data_(top_data), closed_tool_(closed_tool) {}

VekVswpEnvelopeManager::~VekVswpEnvelopeManager() {
  definitions_.clear();
  factory_ = nullptr;
  top_data_ = nullptr;
  closed_tool_ = nullptr;
}

void VekVswpEnvelopeManager::AddEnvelopeDef(std::unique_ptr<VekVswpEnvelopeDef> definition) {
  // The manager already owns the argument here, so a refused definition is destroyed on return.
  // Every stored definition therefore has a surface, and the order of adding is the order of both
  // passes.
  if (!definition || !definition->GetSurface()) {
    VekNoxnull();
    return;
  }
  definitions_.push_back(std::move(definition));
}

VekVswpEnvelopeDef* VekVswpEnvelopeManager::FindEnvelopeDef(const VekSurface* surface) const {
  // If several definitions share a surface, the one added first is found. A null surface matches
  // none.
  const auto found = std::find_if(definitions_.begin(), definitions_.end(),
                                  [&](const auto& definition) { return definition->GetSurface() == surface; });
  return found == definitions_.end() ? nullptr : found->get();
}

std::vector<VekVswpEnvelopeDef*> VekVswpEnvelopeManager::GetEnvelopeDefs() const {
  std::vector<VekVswpEnvelopeDef*> definitions;
  definitions.reserve(definitions_.size());
  for (const auto& definition : definitions_) definitions.push_back(definition.get());
  return definitions;
}

// Replaces the content of output with the bodies of the latest Run, as they were before
// assembling.
void VekVswpEnvelopeManager::GetCreatedBodies(VekListPtrVekBody& output) const { output = created_bodies_; }

VekBody* VekVswpEnvelopeManager::Run(const VekBodyMotion& motion, const VekMathInterval& interval,
                                     bool& bifurcation_step, bool& volume_flag) {
  // ComputeEnvelopes only ever raises this flag, so it has to be cleared here; volume_flag is
  // cleared there.
  bifurcation_step = false;
  created_bodies_.RemoveAll();
  ComputeEnvelopes(created_bodies_, motion, interval, bifurcation_step, volume_flag);
  // The bodies are already in created_bodies_ at this point and can still be fetched when null is
  // returned.
  if (!factory_) {
    VekNoxnull();
    return nullptr;
  }
  return Assemble(created_bodies_, factory_->GetResolution());
}

void VekVswpEnvelopeManager::ComputeEnvelopes(VekListPtrVekBody& output, const VekBodyMotion& motion,
                                              const VekMathInterval& interval, bool& bifurcation_step,
                                              bool& volume_flag) {
  volume_flag = false;
  if (!top_data_) {
    VekNoxnull();
    return;
  }
  // The steps below work without the journal. Creation is written to the real one through
  // ReportCreation, which names the profile edges as origins.
  const VekTopData local = top_data_->WithoutJournal();
  VekNoxJournalList* journal = top_data_->GetJournal();
  VekListPtrVekBody pass_output;
  VekListPtrVekBody bodies;

  // First pass: every face that is not planar, then its connection to the neighbour below it.
  for (const auto& slot : definitions_) {
    VekVswpEnvelopeDef& definition = *slot;
    if (definition.IsPlane()) continue;
    bool own_volume = false;
    bool returned = false;
    if (VekCatch([&] {
          definition.ComputeFaceEnvelope(motion, interval, local, bodies, own_volume);
          // Reached only when no error was raised. The returned status is not looked at: a face
          // that reports failure still delivers the bodies of the steps that worked, while one
          // that raises a kernel error delivers none.
          returned = true;
        })) {
      Trace("Error in VswpCreateEnvelopeDefNewApproach");
    }
    if (returned) {
      if (definition.IsBifurcationStepDone()) bifurcation_step = true;
      if (own_volume) volume_flag = true;
      ReportCreation(definition.GetProfileEdge(), bodies, journal, nullptr);
      Move(bodies, pass_output);
    }
    // Clears what an aborted computation may have left, or it would be counted as part of the next
    // result.
    bodies.RemoveAll();

    VekVswpEnvelopeDef* below = definition.GetNeighbour(1);
    // Looking only at side 1 handles a shared circle once, from the face above it, and not again
    // from the face below. Planar neighbours are left to the second pass.
    if (below && definition.GetLinkFlag(1) && !below->IsPlane()) {
      if (VekCatch([&] {
            definition.ComputeConnectionSurface(*below, motion, interval, local, bodies);
            // Both profile edges are named as origins, since the strip arises between the two
            // faces. Reporting and moving sit inside the guarded call, so an error before the move
            // discards the strip's bodies.
            ReportCreation(definition.GetProfileEdge(), bodies, journal, below->GetProfileEdge());
            Move(bodies, pass_output);
          })) {
        Trace("Error in connection surface");
      }
      bodies.RemoveAll();
    }
  }

  // Second pass: the planar faces, from the sheets that their neighbours made.
  for (const auto& slot : definitions_) {
    VekVswpEnvelopeDef& plane = *slot;
    if (!plane.IsPlane()) continue;
    // The side-0 neighbour is preferred, and the side-1 neighbour serves only when there is none.
    // The flag tells where the neighbour lies: 1 for the plane's side 0, 0 for its side 1.
    VekVswpEnvelopeDef* neighbour = plane.GetNeighbour(0);
    int side = 1;
    if (!neighbour) {
      neighbour = plane.GetNeighbour(1);
      side = 0;
    }
    if (!neighbour) continue;
    bool plane_volume = false;
    // Unlike in the first pass, the outcome of the guarded call is not used: bodies appended
    // before an error are still reported and kept.
    VekCatch([&] { neighbour->ComputePlaneCellEnvelope(plane, side, motion, interval, local, bodies, plane_volume); });
    if (plane_volume) volume_flag = true;
    ReportCreation(plane.GetProfileEdge(), bodies, journal, nullptr);
    Move(bodies, pass_output);
  }

  output.Append(pass_output);
  // The reset has to wait until both passes are over, because the second one works on definitions
  // whose skins were made in the first.
  for (const auto& definition : definitions_) definition->ResetRunData();
}

VekBody* VekVswpEnvelopeManager::Assemble(const VekListPtrVekBody& bodies, double tolerance) {
  if (!factory_ || !top_data_) {
    VekNoxnull();
    return nullptr;
  }
  // With nothing to assemble the result is null without an error report.
  if (bodies.IsEmpty()) return nullptr;
  VekBody* assembled = nullptr;
  VekCatch([&] {
    const std::vector<const VekBody*> inputs(bodies.begin(), bodies.end());
    const auto assembler = VekCreateNewTopAssemble(*factory_, *top_data_, inputs);
    assembler->SetTolerance(tolerance);
    // The sheets of neighbouring cells and time intervals meet along borders that each divides in its own way (a
    // sheet cut at a zone's end beside one that runs through it): those borders are cut where the other's vertices
    // lie, or they would stay free and part the envelope into several shells.
    assembler->SetEdgeSplitting(true);
    // The assignment comes last, so an error in any earlier step leaves the result null.
    assembled = &assembler->RunForResult();
  });
  return assembled;
}

void VekVswpEnvelopeManager::ReportCreation(VekEdge* profile_edge, const VekListPtrVekBody& bodies,
                                            VekNoxJournalList* journal, VekEdge* second_profile_edge) {
  // Without a journal or a first profile edge nothing is recorded, even if a second edge is given.
  if (!journal || !profile_edge) return;
  VekJournalObjects origins =
      second_profile_edge ? VekJournalObjects({profile_edge, second_profile_edge}) : VekJournalObjects(profile_edge);
  for (const VekBody* body : bodies) {
    if (!body) continue;
    // Each face of a body gets its own entry, and all entries of one call share the same origins.
    for (const VekFace* face : body->GetFaces()) journal->ReportCreation(origins, face);
  }
}

}  // namespace korvex::sweptvolume
