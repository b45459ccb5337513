#pragma once

#include <vek/base/status.h>
#include <vek/topology/fwd.h>

#include "silhouette/screen/shadow_disconnection.h"
#include "silhouette/screen/silhouette_attributes.h"

class VekNoxJournalList;

namespace korvex::silhouette {

/// How the shadow is selected and seen.
struct VekSilhShadowSettings {
  int selection = kKnownSilhTypes;  ///< the silhouette types wanted: 1 external only, 6 internal and inner, ...
  int observer_side = 1;            ///< +1 when the observer is on the side of the screen surface's normal
  VekSilhShadowView view;
  double scene_size = 0;
  /// The `SilhouetteDebug` switch: the cut screen ("CompatibleShellBody") and the shadow before its simplification
  /// ("NoSimplifShadowBody") stay in the factory, with a point at the inner point of each face that the bodies had to
  /// tell about.
  bool debug = false;
};

/// Carries the silhouette bookkeeping of a 2D edge over to a screen edge cut from it, with sides turned to the screen
/// edge's direction. 0, or 0x80004005 for a null edge.
VekStatus TransferSilhouetteEdgeData(VekEdge* target, const VekEdge* source);

/// The shadow of the silhouettes below the second silhouette level: the screen, one face, is cut by the 2D wires, the
/// faces on the shadow side of them are found, every cutting edge is typed external, internal or inner, and, when
/// `shadow` is given, the shadow faces are merged into one body "SimplifShadowBody", claimed for the caller. Returns 1
/// when no screen edge comes from the 2D body, 0x80004005 on failure.
VekStatus SimplifyShadowOnScreen(const VekBody* screen, const VekBody* wires, const VekSilhShadowSettings& settings,
                                 VekBody** shadow, VekNoxJournalList* journal);

}  // namespace korvex::silhouette
