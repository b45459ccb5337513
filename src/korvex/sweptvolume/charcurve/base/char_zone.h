#pragma once

// The characteristic zone of a smooth tool body at one time of a rigid motion: the grazing wire, where the velocity of
// the moving tool is tangent to its surface, or one of the two sides of the tool's boundary cut along it.

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/operator/top_data.h>

#include <vector>

class VekBody;
class VekEdge;
class VekFace;
class VekGeoFactory;

namespace korvex::sweptvolume {

/// True when the body has a sheet boundary, is not a volume or has a sharp edge.
bool VolumetricSweepIsUnsupportedBody(const VekTopData* top_data, const VekBody* body);
/// Whether the zone is cut by the parting line (a translation along or across the first axis, or a rotation about an
/// axis along it with the velocity across it) rather than along a traced grazing wire.
bool VolumetricSweepUsePartingLine(const VekBodyMotionImpl& motion, VekMotionSide side, const VekMathVector& velocity,
                                   const VekMathPoint& position, const VekMathVector& omega, double t, double epsilon);
/// The zone of the placed tool: kind < 0 ingress, 0 the grazing wire, > 0 egress. Null after a null report. With the
/// motion's `state` at the snapshot's time (to the second order), a face that the motion only slides along then takes
/// the side that it turns to after that time for the ingress zone, before it for the egress zone.
VekBody* VolumetricSweepComputeZone(VekBody& snapshot, const VekMathPoint& position, const VekMathVector& velocity,
                                    const VekMathVector& omega, int kind, bool use_parting_line, VekGeoFactory& factory,
                                    const VekTopData& top_data, const VekBodyMotionState* state = nullptr);
/// True when every wire of the grazing set is closed and rightly oriented. `faces_of_wire` gives the face of the body
/// that each edge of the wire lies on, in the order of the wire's edges; where it is empty the faces are found by the
/// edges' p-curves.
bool VolumetricSweepCheckCharWire(const VekBody& body, const VekMathVector& linear, const VekMathVector& omega,
                                  const VekBody& wire, const std::vector<const VekFace*>& faces_of_wire,
                                  VekGeoFactory& factory, const VekTopData& top_data);
/// True when the closed wire of rank `domain` runs so that the grazing function grows on its right seen from outside,
/// or runs both ways (after a null report).
bool VolumetricSweepHasWrongOrientation(const VekBody& body, const VekMathVector& linear, const VekMathVector& omega,
                                        const VekBody& wire, int domain,
                                        const std::vector<const VekFace*>& faces_of_wire, VekGeoFactory& factory,
                                        const VekTopData& top_data);
/// The body cut along the grazing wire of the field linear + omega x x (`faces_of_wire`: the face of each wire edge,
/// or empty), less the pieces inside (ahead of the motion) with `remove_inside`, else those outside.
VekBody* VolumetricSweepSplitByWire(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body,
                                    const VekBody& wire, const std::vector<const VekFace*>& faces_of_wire,
                                    const VekMathVector& linear, const VekMathVector& omega, bool remove_inside);
/// The body cut by the parting line of the field linear + omega x x: for the ingress zone its trailing side, else its
/// leading side. A face the field slides along goes, unless the motion's `state` (second order) shows it trailing
/// just after (ingress) or leading just before (egress) the state's time.
VekBody* VolumetricSweepSplitByPartingLine(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body,
                                           const VekMathVector& linear, const VekMathVector& omega, bool ingress,
                                           const VekBodyMotionState* state = nullptr);
/// A corner of a zone that the moving tool covers at once: the zone's free border turns there from the border of a
/// face of the tool that the motion slides along (the rim) to an edge that leaves that face (the meridian).
struct VswpCoveredCorner {
  VekMathPoint point;
  const VekFace* face = nullptr;      ///< the face of the zone that holds both edges
  const VekEdge* meridian = nullptr;  ///< the free edge of the zone that leaves the slid-along face
  const VekEdge* rim = nullptr;       ///< the free edge of the zone along that face's border
};

/// The corners of the zone of `tool` at time t (kind < 0 ingress, > 0 egress) that the moving tool covers at once on
/// the zone's side of t, so that they lie inside the swept volume: the vertices at which the zone's free border leaves
/// a face that the motion slides along at t and whose grazing function grows there, the face then turning leading
/// after t and having trailed before it. Its points move out of the face to the second order in the time, so the
/// tool's neighbouring placements cover the face and the zone's corners on it. Empty under a uniform motion. The
/// cells are the zone's own.
std::vector<VswpCoveredCorner> VolumetricSweepFindCoveredZoneCorners(VekGeoFactory& factory, const VekTopData& top_data,
                                                                     const VekBody& tool,
                                                                     const VekBodyMotionImpl& motion, double t,
                                                                     int kind, const VekBody& zone);
/// The body without the faces.
VekBody* VolumetricSweepRemoveFaces(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body,
                                    const std::vector<VekFace*>& faces);

}  // namespace korvex::sweptvolume
