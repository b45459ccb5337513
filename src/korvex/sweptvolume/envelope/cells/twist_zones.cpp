/*
 * Splits one variable of a patch into twisted and regular zones and tries to lay a fill body over
 * each twisted one. The getters all go through Analyse, which runs once and caches both zone lists
 * with their status. GetFillBodies then turns each twisted zone into a box in (t, y) and has
 * MakeFillBody build a face from the box's four boundary curves. The evaluator is shared with the
 * caller, and its domains are set both here and for each fill.
 */
#include "sweptvolume/envelope/cells/twist_zones.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>

#include "sweptvolume/envelope/cells/skin_operations.h"
#include "sweptvolume/envelope/functions/canonical_evaluators.h"
#include "sweptvolume/envelope/functions/point_function.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

VekVswpTwistZones::VekVswpTwistZones(VekVswpPointFunctionXY& evaluator, const VekMathInterval& time_range,
                                     const VekMathInterval& profile_range, int direction, VekGeoFactory& factory,
                                     const VekTopData& top_data, double half_resolution)
    : evaluator_(evaluator),
      time_range_(time_range),
      profile_range_(profile_range),
      top_data_(top_data),
      direction_(direction),
      factory_(factory),
      half_resolution_(half_resolution) {
  evaluator_.SetDomainX(time_range);
  evaluator_.SetDomainY(profile_range);
}

void VekVswpTwistZones::Analyse() {
  if (computed_) return;
  // Set before the work starts, so a failed analysis is not repeated: later calls return the same
  // status and lists.
  computed_ = true;
  const bool along_time = direction_ == 1;
  const VekMathInterval range = along_time ? time_range_ : profile_range_;
  // The other variable is frozen at its middle: with direction 0 and times [0, 4], the twist is
  // sampled along the profile at t = 2 only.
  const double fixed = along_time ? profile_range_.Middle() : time_range_.Middle();
  // The twist function reads the evaluator at (s, c) with its flag clear and at (c, s) with it set; the evaluator's
  // first variable is the time, so the flag is set when the analysed variable is the second one.
  const VekVswpTwistFunctionX twist(evaluator_, top_data_.GetSoftwareConfiguration(), !along_time, fixed, range,
                                    factory_.GetTolerance());
  zone_status_ = VekVswpUtilities::FindZones(twist, half_resolution_, range, twisted_, regular_);
}

VekStatus VekVswpTwistZones::GetTwistedZones(std::vector<VekMathInterval>& zones) {
  Analyse();
  zones = twisted_;
  return zone_status_;
}

VekStatus VekVswpTwistZones::GetRegularZones(std::vector<VekMathInterval>& zones) {
  Analyse();
  zones = regular_;
  return zone_status_;
}

VekStatus VekVswpTwistZones::GetFillBodies(VekListPtrVekBody& bodies) {
  Analyse();
  if (!bodies_made_ && zone_status_ == kVekOk) {
    for (const VekMathInterval& zone : twisted_) {
      // A zone limits only the analysed variable; the fill spans the full range of the other one.
      VekBody* fill = direction_ == 0 ? MakeFillBody(time_range_, zone) : MakeFillBody(zone, profile_range_);
      if (fill) fill_bodies_.Append(fill);
    }
    bodies_made_ = true;
    // A fill that could not be made is not in the list, so the counts differ and the status stays
    // kVekFail. With no twisted zones, 0 equals 0 and the status is kVekOk.
    if (fill_bodies_.Size() == static_cast<int>(twisted_.size())) body_status_ = kVekOk;
  }
  // Runs on each call, so a second call appends the same bodies again without rebuilding them.
  bodies.Append(fill_bodies_);
  return body_status_;
}

VekBody* VekVswpTwistZones::MakeFillBody(const VekMathInterval& times, const VekMathInterval& profile) {
  evaluator_.SetDomainX(times);
  evaluator_.SetDomainY(profile);
  // The four sides counter-clockwise in (t, y): u = low, t = high, u = high, t = low.
  struct Side {
    double fixed;
    int selector;  // 0: along t at a fixed y; 1: along y at a fixed t
    short orientation;
  };
  const Side sides[4] = {{profile.low, 0, 1}, {times.high, 1, 1}, {profile.high, 0, -1}, {times.low, 1, -1}};
  const double resolution = factory_.GetResolution();
  std::vector<VekBody*> wires;
  for (const Side& side : sides) {
    const VekMathInterval run = side.selector == 0 ? times : profile;
    const VekMathPoint a =
        side.selector == 0 ? evaluator_.GetPoint(run.low, side.fixed) : evaluator_.GetPoint(side.fixed, run.low);
    const VekMathPoint b =
        side.selector == 0 ? evaluator_.GetPoint(run.high, side.fixed) : evaluator_.GetPoint(side.fixed, run.high);
    // A side whose ends coincide within the resolution adds no wire, so a box that narrows to a
    // point is filled from its remaining sides.
    if (a.DistanceTo(b) <= resolution) continue;
    VekCurve* curve = VekVswpUtilities::CreateApproxIsoparCurve(factory_, evaluator_, side.selector, side.fixed,
                                                                half_resolution_, run);
    if (!curve) continue;
    if (VekBody* wire = VekVswpUtilities::CreateWireFromCurve(factory_, top_data_, *curve, side.orientation)) {
      wires.push_back(wire);
    }
  }
  VekBody* fill =
      wires.empty() ? nullptr : VekVswpSkinOperations::CreateFill(factory_, top_data_, wires, fill_mode_, {}, false);
  // The wires only serve as input to the fill, so they are removed after CreateFill has used them,
  // whether or not it gave a body.
  VekVswpUtilities::RemoveBodies(wires, &factory_);
  return fill;
}

}  // namespace korvex::sweptvolume
