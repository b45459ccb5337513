/*
 * Finds the seam where the tubes swept on the two sides of a corner cross, by attempts in a fixed
 * order of which the first success is returned. A closed profile is first followed once round;
 * then the seam is sought from the rail ends, then again on copies with longer surfaces if the
 * caller allows it, and last, for a closed profile, as a crossing that may turn back. The copies
 * replace the caller's patches only when they give a seam.
 */
#include "freeform/extrusion/tube_crossing.h"

#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/nurbs_extension.h>

#include <algorithm>
#include <cmath>

namespace vek::freeform {
namespace corner {

// One patch without a surface, or without a side, leaves no tube at all, so the index of a side is
// also that of its patch.
std::optional<Tube> Tube::Of(std::span<Patch*> patches, bool at_end, double resolution, bool runs_round) {
  Tube tube;
  tube.runs_round_ = runs_round;
  for (Patch* patch : patches) {
    if (!patch->surface) return std::nullopt;
    std::optional<Side> side = Side::Of(*patch, at_end, resolution, true);
    if (!side) return std::nullopt;
    tube.sides_.push_back(*side);
  }
  return tube;
}

std::optional<VekSurParam> Tube::PlaceAt(int stretch, double fraction, double step) const {
  const Side& side = sides_[stretch];
  VekSurParam place = side.At(fraction, step);
  const VekSurface& surface = side.GetSurface();
  const VekSurLimits room = surface.GetMaxLimits();
  if (room.Contains(place, 1e-9)) return place;
  if (!runs_round_) return std::nullopt;
  // A periodic surface whose limits start at the profile's end runs on before it round its period.
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    const std::optional<double> period = surface.GetPeriod(direction);
    // Shifts by whole periods into the one that starts at the low limit: with a low limit of 0, a
    // period of 6 and a value of -1, the floor is -1, so 6 is added and the value becomes 5.
    if (period && *period > 0)
      place[direction] -= *period * std::floor((place[direction] - room[direction].low) / *period);
  }
  // The shift does nothing in a direction without a period, so the place can still lie outside.
  if (!room.Contains(place, 1e-9)) return std::nullopt;
  return place;
}

}  // namespace corner

using namespace corner;

std::optional<CornerSeam> SeamAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                       bool may_run_on, bool closed) {
  // The two sides need equally many patches, and at least one, because the first is read here and
  // again for its factory.
  if (arriving.size() != leaving.size() || arriving.empty() || !arriving.front()->surface) return std::nullopt;
  if (TurnsTooFar(corner)) return std::nullopt;
  if (closed) {
    if (std::optional<CornerSeam> seam = FollowedSeam(corner, arriving, leaving, false)) return seam;
  }
  if (std::optional<CornerSeam> seam = SeamFromRailEnds(corner, arriving, leaving, closed)) return seam;
  // Last, a crossing that turns back along either section, as where the path of a point of one only grazes the other
  // tube.
  const auto turning = [&]() -> std::optional<CornerSeam> {
    if (!closed) return std::nullopt;
    return FollowedSeam(corner, arriving, leaving, true);
  };
  if (!may_run_on) return turning();
  // A face fitted along a free-form guide ends at the profile's edges: on copies of the patches whose surfaces run on
  // past those, a notch may reach beyond them.
  std::vector<Patch> copies;
  // `copy` hands out pointers into this vector, so it must never reallocate while they are in use.
  copies.reserve(arriving.size() + leaving.size());
  std::vector<const VekGeometry*> made;
  bool runs_on = false;
  const auto copy = [&](const Patch& patch) {
    Patch& running = copies.emplace_back(patch);
    const auto* nurbs = patch.surface ? patch.surface->As<VekNurbsSurface>() : nullptr;
    const VekPCurveSpan& section =
        patch.borders[patch.HasBorder(Patch::kStartSection) ? Patch::kStartSection : Patch::kEndSection];
    if (!nurbs || !section.curve) return &running;
    // The larger change of parameter along the section tells which direction follows the profile:
    // a change of (0.9, 0.1) lengthens the surface along u. A tie goes to u.
    const VekSurParam along = section.curve->EvalUV(section.end) - section.curve->EvalUV(section.start);
    const VekSurDirection direction =
        std::abs(along.u) >= std::abs(along.v) ? VekSurDirection::kU : VekSurDirection::kV;
    VekNurbsSurface* longer = VekExtendNurbsSurface(*nurbs, direction, kFurthestReach);
    if (!longer) return &running;
    longer->SetLimits(nurbs->GetLimits());
    made.push_back(longer);
    running.surface = longer;
    for (VekPCurveSpan& border : running.borders) {
      if (!border.curve) continue;
      // The border's curve lies on the old surface, so it has to be copied to go with the longer
      // one.
      border.curve = border.curve->CopyOnto(*longer);
      made.push_back(border.curve);
    }
    runs_on = true;
    return &running;
  };
  std::vector<Patch*> before, after;
  for (const Patch* patch : arriving) before.push_back(copy(*patch));
  for (const Patch* patch : leaving) after.push_back(copy(*patch));
  // If no surface was lengthened, the copies equal the patches on which this search has just
  // failed, so it is not repeated.
  std::optional<CornerSeam> seam = runs_on ? SeamFromRailEnds(corner, before, after, closed) : std::nullopt;
  if (!seam) {
    VekGeoFactory& factory = arriving.front()->surface->GetFactory();
    // The copies are given up, so what was made for them leaves the factory. The last attempt
    // works on the caller's own patches.
    for (const VekGeometry* object : made) factory.Remove(object);
    return turning();
  }
  // The seam belongs to the longer surfaces, so the caller's patches must take these over together
  // with their borders.
  for (std::size_t k = 0; k < arriving.size(); ++k) *arriving[k] = *before[k];
  for (std::size_t k = 0; k < leaving.size(); ++k) *leaving[k] = *after[k];
  return seam;
}

}  // namespace vek::freeform
