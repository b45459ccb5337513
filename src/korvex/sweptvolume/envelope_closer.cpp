/*
 * Closes stretches of envelope between two tool snapshots and unites the resulting solids. For one
 * stretch the skins become one envelope, the two snapshots become one tool body, and the envelope
 * is sewn or expanded onto it, with a further try on a trimmed envelope. Kernel errors are caught
 * around the operator runs, so failure travels upwards as a null body that the callers test.
 * Bodies live in the shared factory, so the steps remove the intermediates they made themselves.
 */
#include "sweptvolume/envelope_closer.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/sewing/expand_volume.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "sweptvolume/partial_result.h"

namespace korvex::sweptvolume {

namespace {

void Remove(VekGeoFactory& factory, const VekBody* body) {
  if (body) factory.Remove(body, VekRemoveMode::kWithDependants);
}

void Trace(const char* text) { VekNoxOutput::GetOut() << text << "\n"; }

}  // namespace

VekVswpEnvelopeCloser::VekVswpEnvelopeCloser(VekGeoFactory& factory, const VekTopData& top_data)
    : factory_(factory), top_data_(top_data), levels_{top_data.GetLevel()} {}

VekBody* VekVswpEnvelopeCloser::ClosePieceEnvelope(std::vector<VekBody*>& skins, std::vector<VekBody*>& bodies,
                                                   VekBody* start, VekBody* end, bool assembly_flag,
                                                   VekVswpPartialResult* keeper) {
  VekBody* solid = nullptr;
  // The solid is made before any cleanup, because the skins and the start snapshot are its inputs.
  // The end snapshot is not removed here, whatever the outcome.
  VekCatch([&] { solid = AssembleAndClose(skins, start, end, assembly_flag); });
  if (keeper) {
    if (!bodies.empty()) keeper->SetHasPartialResults();
    if (!solid) {
      keeper->AddSurfacics(bodies);
      // A snapshot between two failed stretches is handed over once, as the start of the later
      // one. With snapshots A, B, C and both stretches failing, the first close adds A and the
      // last adds B and C. The keeper is asked before EndClose tells it this outcome.
      if (keeper->IsFirstClose() || keeper->PreviousCloseFailed()) keeper->AddSolid(start);
      if (keeper->IsLastClose()) keeper->AddSolid(end);
      keeper->EndClose(true);
    } else {
      for (const VekBody* body : bodies) Remove(factory_, body);
      keeper->EndClose(false);
      keeper->AddSolid(solid);
    }
  } else {
    for (const VekBody* skin : skins) Remove(factory_, skin);
  }
  if (!keeper || !keeper->IsSolid(start)) Remove(factory_, start);
  skins.clear();
  bodies.clear();
  return solid;
}

VekBody* VekVswpEnvelopeCloser::AssembleAndClose(const std::vector<VekBody*>& skins, VekBody* start, VekBody* end,
                                                 bool assembly_flag) {
  // A sub-piece without envelope leaves a hole that no close can fill.
  if (skins.empty() || std::ranges::find(skins, nullptr) != skins.end()) return nullptr;
  // A single skin is used as it stands and still belongs to the caller, so only an envelope built
  // by the assembler is removed at the end.
  VekBody* envelope = skins.front();
  const bool is_assembled = skins.size() > 1;
  if (is_assembled) {
    envelope = nullptr;
    VekCatch([&] {
      const std::vector<const VekBody*> inputs(skins.begin(), skins.end());
      const auto assembler = VekCreateNewTopAssemble(factory_, top_data_, inputs);
      assembler->SetKeepSmallEdges(false);
      if (assembly_flag) assembler->SetTolerance(10 * factory_.GetResolution());
      envelope = &assembler->RunForResult();
    });
    if (!envelope) return nullptr;
  }
  envelope->SetName("Assembled Envelope");
  VekBody* solid = nullptr;
  // With the flag set, an envelope of several domains is not closed at all and the result is null.
  if (!levels_.avoids_planar_sweep_on_small_motion || envelope->GetDomains().size() <= 1)
    solid = CloseEnvelope(start, end, envelope);
  if (is_assembled) Remove(factory_, envelope);
  return solid;
}

VekBody* VekVswpEnvelopeCloser::CloseEnvelope(VekBody* start, VekBody* end, VekBody* envelope) {
  if (!envelope || !start || !end) {
    VekNoxnull();
    return nullptr;
  }
  VekBody* tools = Unite(*start, *end);
  if (!tools) return nullptr;
  int side = 1;
  if (!levels_.spreads_volumes) {
    if (envelope->GetShells().empty()) {
      Remove(factory_, tools);
      return nullptr;
    }
    side = SideOf(*envelope);
  }
  // Counted on the untouched envelope, so that both rounds of trimming are measured against the
  // same number.
  const std::size_t domain_count = envelope->GetDomains().size();
  const auto close = [&](const VekBody& skin) {
    return !levels_.spreads_volumes ? SewSkin(skin, *tools, side) : ExpandVolumeToSkins(skin, *tools);
  };
  const int attempts = levels_.spreads_volumes ? 1 : 2;
  VekBody* current = envelope;
  VekBody* solid = nullptr;
  // Sewing can run four closes. Starting from side 1, they are side 1 on the envelope, side 1 on
  // the trimmed envelope, side 0 on that trimmed body, and side 0 after trimming it again.
  // Expansion has one round, and trims only if its flag allows.
  for (int attempt = 0; attempt < attempts && !solid; ++attempt) {
    if (attempt > 0) {
      Trace("VekVswpVolumeManager: Warning: Error in Sew Operation: Trying other Side");
      side = 1 - side;
    }
    solid = close(*current);
    if (!solid && (!levels_.spreads_volumes || levels_.retries_relimited)) {
      if (VekBody* relimited = Relimit(*current, *tools, domain_count)) {
        if (current != envelope) Remove(factory_, current);
        current = relimited;
        solid = close(*current);
      }
    }
    const bool is_last = solid || attempt + 1 == attempts;
    if (is_last && current != envelope) {
      Remove(factory_, current);
      current = envelope;
    }
  }
  Remove(factory_, tools);
  return solid;
}

VekBody* VekVswpEnvelopeCloser::TakeResult(VekBody* result, VekNoxJournalList& fresh) {
  // The entries of a try reach the caller's journal only when it gave a body, so a failed side or
  // a rejected expansion adds none.
  if (VekNoxJournalList* journal = top_data_.GetJournal(); journal && result) journal->InsertJournal(fresh);
  return result;
}

VekBody* VekVswpEnvelopeCloser::ExpandVolumeToSkins(const VekBody& envelope, const VekBody& tools) {
  VekNoxJournalList fresh;
  VekBody* solid = nullptr;
  VekCatch([&] {
    solid = &VekCreateExpandVolumeToSkins(factory_, top_data_.WithJournal(&fresh), tools, envelope)->RunForResult();
  });
  if (solid && solid->GetDomains().size() != 1) {
    Remove(factory_, solid);
    solid = nullptr;
  }
  return TakeResult(solid, fresh);
}

VekBody* VekVswpEnvelopeCloser::SewSkin(const VekBody& envelope, const VekBody& tools, int side) {
  VekNoxJournalList fresh;
  VekBody* solid = nullptr;
  VekCatch([&] {
    const auto sew = VekCreateSewSkin(factory_, top_data_.WithJournal(&fresh), tools, envelope);
    sew->SetSide(side);
    solid = &sew->RunForResult();
  });
  return TakeResult(solid, fresh);
}

VekBody* VekVswpEnvelopeCloser::UniteVolumes(const std::vector<VekBody*>& solids) {
  if (solids.empty()) return nullptr;
  VekBody* accumulated = solids.front();
  for (std::size_t i = 1; i < solids.size(); ++i) {
    VekBody* united = Unite(*solids[i], *accumulated);
    // At i = 1 the accumulated body is still the caller's first solid, so removal starts at i = 2.
    // For A, B, C the union AB is made, then ABC, and AB is removed. A lone solid is returned
    // itself, not as a copy.
    if (i >= 2) Remove(factory_, accumulated);
    if (!united) return nullptr;
    accumulated = united;
  }
  return accumulated;
}

VekBody* VekVswpEnvelopeCloser::Unite(const VekBody& first, const VekBody& second) {
  VekBody* united = nullptr;
  const VekRef<VekError> failure = VekCatch(
      [&] { united = &VekDynBoolean(factory_, top_data_, VekDynBooleanType::kUnion, first, second).RunForResult(); });
  if (failure) Trace("VekVswpVolumeManager: Error in Union Operation");
  return united;
}

// Sewing keeps the skin's normals out of the result unless the first NURBS face of the first shell faces against its
// surface there.
int VekVswpEnvelopeCloser::SideOf(const VekBody& envelope) const {
  for (const VekOrientedFace face : envelope.GetShells().front()->GetOrientedFaces()) {
    if (!dynamic_cast<const VekNurbsSurface*>(face->GetSurface())) continue;
    // Sense -1 with orientation 1 gives -1 and so side 0; when both are -1 the product is 1 and
    // the side stays 1.
    return face->GetSense() * face.orientation < 0 ? 0 : 1;
  }
  return 1;
}

// The envelope less what lies inside the tools. When that parts it into more pieces than the envelope had, only the
// piece of the most faces is kept.
VekBody* VekVswpEnvelopeCloser::Relimit(const VekBody& envelope, const VekBody& tools, std::size_t domain_count) {
  VekBody* relimited = nullptr;
  VekCatch([&] {
    relimited = &VekDynBoolean(factory_, top_data_, VekDynBooleanType::kRemoval, envelope, tools).RunForResult();
  });
  if (!relimited || relimited->IsEmpty()) {
    Remove(factory_, relimited);
    return nullptr;
  }
  const std::vector<VekDomain*> domains = relimited->GetDomains();
  // With a domain count of 1 and three pieces of 4, 9 and 2 cells, the piece of 9 is kept; on a
  // tie the first one wins.
  if (!levels_.avoids_planar_sweep_on_small_motion || domains.size() <= domain_count) return relimited;
  VekDomain* largest = *std::ranges::max_element(
      domains, [](const VekDomain* a, const VekDomain* b) { return a->GetNbCells() < b->GetNbCells(); });
  VekBody* kept = VekBody::Create(factory_);
  // The piece joins its new body before the trimmed one is removed, since the pointer leads into
  // that body.
  kept->AddDomain(*largest);
  kept->SetName("Unknown");
  Remove(factory_, relimited);
  return kept;
}

}  // namespace korvex::sweptvolume
