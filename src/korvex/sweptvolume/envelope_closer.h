#pragma once

// The closing of envelope skins into solids between tool snapshots, and the union of those solids: the part of the
// volume manager's run that turns what the envelope engine made into volumes.

#include <vek/topology/operator/top_data.h>

#include <vector>

#include "sweptvolume/level_flags.h"

class VekBody;
class VekGeoFactory;

namespace korvex::sweptvolume {

class VekVswpPartialResult;

/// Closes stretches of envelope between the tool placed at their start and at their end. The kernel level, read once,
/// chooses between the expansion of the envelope to the tools (one attempt) and sewing it on (two attempts, one per
/// side); a failed close is retried once on the envelope less what lies inside the tools. Kernel errors of the steps
/// become missing solids, with a trace where the manager writes one.
class VekVswpEnvelopeCloser {
 public:
  VekVswpEnvelopeCloser(VekGeoFactory& factory, const VekTopData& top_data);

  /// The solid of one stretch, or null. `skins` are the envelopes still to close and `bodies` the envelope bodies they
  /// came from; both are emptied. The skins are removed, or with a keeper the bodies, which on failure the keeper
  /// takes with the snapshots that bound the failed stretch. The start snapshot is removed unless the keeper took it.
  VekBody* ClosePieceEnvelope(std::vector<VekBody*>& skins, std::vector<VekBody*>& bodies, VekBody* start, VekBody* end,
                              bool assembly_flag, VekVswpPartialResult* keeper);
  /// The skins assembled into one envelope, named "Assembled Envelope", and closed; null when they do not close.
  VekBody* AssembleAndClose(const std::vector<VekBody*>& skins, VekBody* start, VekBody* end, bool assembly_flag);
  /// The envelope closed against the union of the two snapshots, or null.
  VekBody* CloseEnvelope(VekBody* start, VekBody* end, VekBody* envelope);
  /// The solid of the expansion of the envelope to the tools when it is one lump, or null.
  VekBody* ExpandVolumeToSkins(const VekBody& envelope, const VekBody& tools);
  /// The envelope sewn onto the tools on that side, or null.
  VekBody* SewSkin(const VekBody& envelope, const VekBody& tools, int side);
  /// The union of the solids, or null; the intermediate unions are removed.
  VekBody* UniteVolumes(const std::vector<VekBody*>& solids);

 private:
  VekBody* Unite(const VekBody& first, const VekBody& second);
  int SideOf(const VekBody& envelope) const;
  VekBody* Relimit(const VekBody& envelope, const VekBody& tools, std::size_t domain_count);
  VekBody* TakeResult(VekBody* result, VekNoxJournalList& fresh);

  VekGeoFactory& factory_;
  VekTopData top_data_;
  /// Below the level of the expansion the skins are sewn, in two attempts.
  LevelFlags levels_;
};

}  // namespace korvex::sweptvolume
