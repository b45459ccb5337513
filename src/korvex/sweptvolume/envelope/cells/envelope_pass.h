#pragma once

// What the steps of one face pass share: the definition, the envelope function of the pass, and the caller's data.
// Each step of the pass is a collaborator built over this context for the duration of one call.

#include <vek/base/status.h>
#include <vek/math/interval.h>
#include <vek/math/tolerance.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <vector>

#include "sweptvolume/level_flags.h"

class VekGeoFactory;
class VekSurface;

namespace korvex::sweptvolume {

class VekVswpEnvelopeDef;
class VekVswpEnvelopeFunction;

/// Lists of time intervals that the classification hands to the sheet builders.
using VekVswpIntervals = std::vector<VekMathInterval>;

struct VekVswpEnvelopePass {
  VekVswpEnvelopeDef& definition;
  VekVswpEnvelopeFunction& function;
  const VekTopData& top_data;
  VekGeoFactory& factory;

  const VekTolerance& Tolerance() const;
  /// The solver tolerance e of the definition.
  double E() const;
  const LevelFlags& Levels() const;
};

/// The "Sweep from <surface> <tag>" names of a face pass's bodies, with " Nb: <i>" when there are several.
void NameSweepBodies(const VekSurface& surface, VekListPtrVekBody& bodies);

/// Appends the face of a body-making step when there is one; tells whether it did.
bool AppendFace(VekBody* face, VekListPtrVekBody& output);

}  // namespace korvex::sweptvolume
