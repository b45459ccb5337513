#pragma once

// The trim of a zone corner that the moving tool covers at once. Near such a corner the envelope run on from the
// zone's border passes under the zone: its height over the zone face, along the zone's outward normal, is negative
// there and turns positive further out. The zone is cut where that height changes sign, the piece at the corner goes,
// and so does the pocket of the envelope under it; the two then meet along the cut.

#include <vek/topology/operator/top_data.h>

#include "sweptvolume/charcurve/base/char_zone.h"

class VekBody;
class VekFace;
class VekGeoFactory;
class VekPNurbs;

namespace korvex::sweptvolume {

/// The cut of the covered corner: a p-curve on the zone face's surface from the rim edge to the meridian edge, through
/// the points where the envelope's height over the zone changes sign from negative to positive along rays from the
/// corner, each bisected to a thousandth of the resolution. Its ends, where the height vanishes along the edges
/// themselves, are extrapolated from the two rays nearest each edge and put on it. `rays` (at least 4) rays fan out
/// between the two edges. Throws the region failure when a ray finds no such change of sign.
VekPNurbs* NoxVswpTraceCornerCut(VekGeoFactory& factory, const VekBody& zone, const VswpCoveredCorner& corner,
                                 const VekBody& envelope, const VekFace& envelope_face, int rays = 24);

/// The zone and the envelope trimmed at a covered corner.
struct VswpTrimmedCorner {
  VekBody* zone = nullptr;
  VekBody* envelope = nullptr;
};

/// Both bodies split along the cut (a p-curve on the zone face's surface, as `NoxVswpTraceCornerCut` gives it), less
/// the zone's piece at the corner and the envelope's piece under the zone. The results are new bodies, claimed for
/// the caller; the given ones are left as they were. Throws the region failure, and makes nothing, when either face is
/// not split in two by the cut or the pieces to drop are not one each.
VswpTrimmedCorner NoxVswpTrimCoveredCorner(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& zone,
                                           const VswpCoveredCorner& corner, const VekBody& envelope,
                                           const VekFace& envelope_face, VekPNurbs& cut);

}  // namespace korvex::sweptvolume
