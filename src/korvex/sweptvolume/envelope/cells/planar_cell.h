#pragma once

// The envelope of a planar tool face, a disc or annulus perpendicular to the axis: what its rim circle sweeps, and the
// swept disc where the motion carries the plane across itself. Computed on the neighbour N that shares the rim, after
// N's own sheets exist.

#include <vek/freeform/motion/body_motion.h>

#include "sweptvolume/envelope/cells/envelope_pass.h"

namespace korvex::sweptvolume {

class VekVswpSurface;

class VekVswpPlanarCell {
 public:
  /// `side` is 1 when the neighbour is the plane's side-0 neighbour, 0 when it is its side-1 neighbour.
  VekVswpPlanarCell(VekVswpEnvelopeDef& neighbour, VekVswpEnvelopeDef& plane, int side, const VekBodyMotion& motion,
                    const VekTopData& top_data);

  VekStatus ComputePlaneCellEnvelope(const VekMathInterval& interval, VekListPtrVekBody& output, bool& volume_flag);
  /// The sheets of the rim circle (two, one per branch, split where they cross), or the one planar face of a disc
  /// that only slides in its own plane.
  VekStatus ComputeDiscRimSkins(const VekMathInterval& interval, VekVswpSurface*& first, VekVswpSurface*& second,
                                VekBody*& plane_body);
  /// The disc swept over an interval where it crosses itself, or the face that closes the plane between two rim
  /// sheets that ended on connection elements.
  VekStatus ComputePlaneIntervalEnvelope(const VekMathInterval& interval, VekListPtrVekBody& output);

 private:
  /// The rim's distance from the axis: the disc measure of the swept disc. Annulus and disc alike.
  double RimRadius() const;
  /// Of two rim sheets that do not cross, the one that bounds the volume; the other stays out.
  void KeepOneRimSheet(const VekMathInterval& interval, VekVswpSurface& first, VekVswpSurface& second,
                       VekListPtrVekBody& output, VekStatus& status);

  VekVswpEnvelopeDef& neighbour_;
  VekVswpEnvelopeDef& plane_;
  int side_;
  VekBodyMotion motion_;  ///< a handle, copied
  const VekTopData& top_data_;
  VekGeoFactory& factory_;
  double radius_ = -1;
};

}  // namespace korvex::sweptvolume
