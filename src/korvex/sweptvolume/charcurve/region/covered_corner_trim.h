#pragma once

// The trim of a zone corner that the moving tool covers at once. The zone face is cut from the corner's rim edge to its
// meridian edge along the border of the covered part: where an envelope sheet run on from the zone's border crosses
// the zone (its height over the zone face turning from negative to positive), or, in general, where the least distance
// to the moving tool comes back to zero. Where the envelope is such a sheet, the zone's piece at the corner goes with
// the envelope's pocket under it, and the two meet along the cut.

#include <vek/topology/operator/top_data.h>

#include <functional>
#include <optional>

#include "sweptvolume/charcurve/base/char_zone.h"
#include "sweptvolume/result_check.h"

class VekBody;
class VekFace;
class VekGeoFactory;
class VekPNurbs;

namespace korvex::sweptvolume {

/// A signed value at (u, v) of a zone face: negative where the zone is covered. Empty where it is not defined.
using VswpZoneField = std::function<std::optional<double>(const VekSurParam&)>;

/// The cut of a covered corner along a field on its zone face: a p-curve on the face's surface from the rim edge to
/// the meridian edge, through the points where the field changes sign from negative to positive along rays from the
/// corner, each bisected to a thousandth of the resolution. `rays` (at least 4) rays fan out between the two edges,
/// crowding towards them; the cut's ends are extrapolated from the three rays nearest each edge and put on it. Throws
/// the region failure, saying `none`, when a ray leaves the face or the field's domain before such a change of sign,
/// or finds the field positive first.
VekPNurbs* NoxVswpTraceZoneCut(VekGeoFactory& factory, const VswpCoveredCorner& corner, const VswpZoneField& field,
                               int rays, const char* none);

/// The cut along which the envelope face crosses the zone: the field is the envelope's height over the zone face, the
/// signed distance from the zone's point to its nearest point on the envelope face, positive along the zone's
/// outward normal and undefined where that nearest point is no orthogonal foot inside the envelope face.
VekPNurbs* NoxVswpTraceCornerCut(VekGeoFactory& factory, const VekBody& zone, const VswpCoveredCorner& corner,
                                 const VekBody& envelope, const VekFace& envelope_face, int rays = 24);

/// The cut along the border of the part of the zone face that the moving tool truly covers: the field is the least
/// signed distance from the zone's point to the tool over the motion, plus a thousandth of the resolution.
VekPNurbs* NoxVswpTraceCoveredCut(VekGeoFactory& factory, const VswpCoveredCorner& corner,
                                  const SweptToolDistance& tool, int rays = 24);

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
