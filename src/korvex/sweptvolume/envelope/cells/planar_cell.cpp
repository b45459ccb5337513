/*
 * Computes what the flat end of a tool sweeps, from the rim circle that a plane shares with its
 * neighbouring face. The rim is handled first: its two grazing points trace skins, which may be
 * split where they cross, or collapse to one skin or a flat quad when the plane moves in itself.
 * Then the disc is handled over the times when the rim grazes at two points: the chord between
 * them sweeps a ruled sheet, or a fill closes the gap between the split skins. The connection
 * intervals left on the skins by the first stage or by the neighbour decide how much the second
 * still has to do. The rim radius is computed once and shared by both.
 */
#include "sweptvolume/envelope/cells/planar_cell.h"

#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/line.h>
#include <vek/math/plane.h>
#include <vek/math/solvers.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/generic_sheets.h"
#include "sweptvolume/envelope/cells/skin_operations.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/cells/twist_zones.h"
#include "sweptvolume/envelope/functions/canonical_evaluators.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

namespace {

/// What a skin stands for in the output: its connection element once it was split, else its own face.
VekBody* StandIn(const VekVswpSurface& skin) {
  if (skin.HasConnection()) return skin.GetConnectionElement();
  return skin.GetFace();
}

/// The time nearest `end` on the way to `inner` at which the disc function is positive, `inner` being such a time. A
/// root or an end of the interval may leave the function a rounding at or below zero, where the rim has no grazing
/// points or a single one, and the chord is not defined or has no direction.
double GrazingEnd(const VekMathFunctionX& disc, double end, double inner) {
  // The caller must pass an inner time at which the function is positive. The bisection keeps that
  // true of the inside bound and returns it, so the result is positive as well.
  if (disc.Eval(end) > 0) return end;
  double outside = end;
  double inside = inner;
  for (int i = 0; i < 200 && outside != inside; ++i) {
    const double middle = 0.5 * (outside + inside);
    // Once the bounds are neighbouring doubles the middle rounds to one of them and nothing more
    // can be gained. If the function is positive below 0.8, an end of 1 and an inner time of 0.5
    // move the inside bound to 0.75, then the outside one to 0.875 and 0.8125, closing in on 0.8.
    if (middle == outside || middle == inside) break;
    (disc.Eval(middle) > 0 ? inside : outside) = middle;
  }
  return inside;
}

/// The pieces of an interval where a function of time is above c, cut at its roots. Each piece ends where the
/// function is positive, so that the rim grazes at two points all along it.
std::vector<VekMathInterval> ActiveIntervals(const VekMathFunctionX& disc, const VekMathInterval& interval, double c) {
  const auto grazing = [&](const VekMathInterval& piece) {
    const double middle = piece.Middle();
    // Without a positive middle there is no inner time to bisect towards, so the piece is left as
    // it is.
    if (!(disc.Eval(middle) > 0)) return piece;
    return VekMathInterval{GrazingEnd(disc, piece.low, middle), GrazingEnd(disc, piece.high, middle)};
  };
  const VekMathInterval image = VekComputeImage(VekFunctionXRef(disc), interval, VekMathSearch{c});
  if (image.high <= c) return {};
  // A dip that stays within the tolerance of zero does not cut the interval; it is kept whole.
  if (image.low >= -c) return {grazing(interval)};
  const VekMathRoots roots = SolveFunctionX(VekFunctionXRef(disc), interval, VekMathSearch{c});
  if (roots.diagnostic == VekMathDiagnostic::kIdenticallyZero || roots.roots.empty()) return {};
  std::vector<double> cuts = {interval.low};
  for (const double root : roots.roots) {
    // The strict comparison drops repeated roots and a root at the start, which would give pieces
    // of no length. For 0 to 1 with roots 0, 0.4 and 0.4 the cuts are 0, 0.4 and 1.
    if (root > cuts.back()) cuts.push_back(root);
  }
  if (interval.high > cuts.back()) cuts.push_back(interval.high);
  std::vector<VekMathInterval> active;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const VekMathInterval piece{cuts[i], cuts[i + 1]};
    // The sign can change only at a cut, so the middle speaks for the piece.
    if (disc.Eval(piece.Middle()) > c) active.push_back(grazing(piece));
  }
  return active;
}

/// Whether both ends of the rim's grazing chord run on straight segments over the interval, within the tolerance.
bool TracksAreStraight(const VekVswpPointFunctionXY& arc, const VekMathInterval& interval, double tolerance) {
  constexpr int kSamples = 8;
  for (const double fraction : {0.0, 1.0}) {
    const VekMathPoint start = arc.GetPoint(interval.low, fraction);
    const VekMathPoint end = arc.GetPoint(interval.high, fraction);
    // Ends this close give no reliable direction for a line, so the track is not measured against
    // one.
    if (start.DistanceTo(end) <= tolerance) continue;
    const VekMathLine track(start, end);
    // The inner samples lie at eighths of the interval, 1/8 to 7/8; the two ends are on the line
    // by construction.
    for (int i = 1; i < kSamples; ++i) {
      const VekMathPoint point = arc.GetPoint(interval.At(static_cast<double>(i) / kSamples), fraction);
      if (track.DistanceTo(point) > tolerance) return false;
    }
  }
  return true;
}

}  // namespace

// The neighbour's factory is dereferenced here, so it must not be null; the entry point at the end
// checks this before it builds the cell. Any non-zero side becomes 1.
VekVswpPlanarCell::VekVswpPlanarCell(VekVswpEnvelopeDef& neighbour, VekVswpEnvelopeDef& plane, int side,
                                     const VekBodyMotion& motion, const VekTopData& top_data)
    : neighbour_(neighbour),
      plane_(plane),
      side_(side != 0 ? 1 : 0),
      motion_(motion),
      top_data_(top_data),
      factory_(*neighbour.GetFactory()) {}

double VekVswpPlanarCell::RimRadius() const {
  // The rim is the neighbour's boundary circle on the side that faces the plane; the tool axis runs through the
  // origin.
  const VekMathPoint rim = neighbour_.GetBoundaryPoint(side_ == 1 ? 1 : 0);
  // What remains after taking away the part along the axis is the distance from it: the point (3,
  // 4, 7) with the axis along z gives 5.
  return rim.AsVector().Rejection(neighbour_.GetAxisDirection().Normalized()).Norm();
}

VekStatus VekVswpPlanarCell::ComputePlaneCellEnvelope(const VekMathInterval& interval, VekListPtrVekBody& output,
                                                      bool& volume_flag) {
  volume_flag = false;
  const LevelFlags& levels = neighbour_.GetLevels();
  const double resolution = factory_.GetResolution();
  VekVswpSurface* first = nullptr;
  VekVswpSurface* second = nullptr;
  // A torus's two skins are its rim skins. A torus with more skins (its sheets run on through a bifurcation zone)
  // has no pair of rim skins to test the interval's cover by, but the disc still sweeps where it crosses itself.
  bool rim_skins = true;
  if (neighbour_.GetSurface()->IsATypeOf(VekGeometricType::kTorus)) {
    rim_skins = neighbour_.GetSkinCount() == 2;
    if (rim_skins) {
      // Skins are numbered from 1.
      first = neighbour_.GetSkin(1);
      second = neighbour_.GetSkin(2);
    }
  } else {
    if (levels.detects_planes) radius_ = RimRadius();
    VekBody* plane_body = nullptr;
    VekStatus status = ComputeDiscRimSkins(interval, first, second, plane_body);
    // With plane detection a quad or a single rim skin is the complete answer, and the disc stage
    // is skipped. The chord then moves within the plane and has no sheet of its own to add.
    if (levels.detects_planes) {
      if (plane_body) {
        output.Append(plane_body);
        return status;
      }
      if (first && !second) {
        AppendFace(first->GetFace(), output);
        return status;
      }
      if (!first && !second) return kVekFail;
    }
    if (first && second) {
      // Choosing one of two sheets makes sense only while neither has been split; after a split,
      // both connection elements are needed.
      if (levels.keeps_non_manifold_plane_envelope && first->GetFace() && second->GetFace() &&
          !first->HasConnection() && !second->HasConnection()) {
        KeepOneRimSheet(interval, *first, *second, output, status);
      } else {
        if (levels.closes_volume_sub_pieces && first->HasConnection() && second->HasConnection()) {
          volume_flag = true;
        }
        AppendFace(StandIn(*first), output);
        AppendFace(StandIn(*second), output);
      }
    }
    // The status is tested after the skins were appended, so the output may hold faces even when
    // the call fails.
    if (VekFailed(status)) return kVekFail;
  }
  if (rim_skins && (!first || !second)) return kVekFail;

  if (rim_skins && first->HasConnection() && second->HasConnection()) {
    const VekMathInterval i1 = first->GetConnectionInterval();
    const VekMathInterval i2 = second->GetConnectionInterval();
    const auto near = [&](double a, double b) { return std::fabs(a - b) <= resolution; };
    // The connected parts reach both ends of the interval between them, one from the start and the
    // other to the end, as with 0 to 0.6 and 0.4 to 1 on an interval of 0 to 1. The disc then adds
    // nothing. Only the outer ends are compared.
    if ((near(i1.low, interval.low) && near(i2.high, interval.high)) ||
        (near(i1.high, interval.high) && near(i2.low, interval.low))) {
      return kVekOk;
    }
  }
  // A negative radius means that it has not been computed yet.
  if (radius_ < 0) radius_ = RimRadius();

  VekStatus result = kVekOk;
  if (VekCatch([&] {
        const std::unique_ptr<VekVswpEnvelopeFunction> function = plane_.CreateEnvelopeFunction(motion_, interval);
        const VekVswpPQRDiscX disc(*function, factory_.GetTolerance(), interval, radius_);
        const VekBody* tool = plane_.GetToolBody();
        for (const VekMathInterval& active : ActiveIntervals(disc, interval, neighbour_.GetConfusionTolerance())) {
          VekListPtrVekBody made;
          // One failed interval makes the result a failure but does not stop the others, and their
          // sheets are still appended.
          if (VekFailed(ComputePlaneIntervalEnvelope(active, made))) result = kVekFail;
          // A sheet that the tool swallows at every sample bounds nothing of the swept volume: it stays out.
          for (VekBody* sheet : made) {
            if (!tool || !VekVswpSkinOperations::LiesInsideSweep(*function, *tool, interval, *sheet, resolution))
              output.Append(sheet);
          }
        }
      })) {
    result = kVekFail;
  }
  return result;
}

void VekVswpPlanarCell::KeepOneRimSheet(const VekMathInterval& interval, VekVswpSurface& first, VekVswpSurface& second,
                                        VekListPtrVekBody& output, VekStatus& status) {
  // Both surfaces are evaluated below, so a missing one ends the call with nothing appended.
  if (!first.GetSurface() || !second.GetSurface()) {
    status = kVekFail;
    return;
  }
  const double resolution = factory_.GetResolution();
  const VekMathPoint p1 = first.GetSurface()->EvalPoint({interval.Middle(), 0.5});
  const VekMathPoint p2 = second.GetSurface()->EvalPoint({interval.Middle(), 0.5});
  const std::unique_ptr<VekVswpEnvelopeFunction> function = plane_.CreateEnvelopeFunction(motion_, interval);
  const VekVswpMotionState& state = function->EvalMotion(interval.Middle());
  // The axis is turned by the motion's orientation at the middle time, so that the heights are
  // measured along the tool as it stands at that moment.
  const VekMathVector a = state.orientation * neighbour_.GetAxisDirection();
  const VekMathVector v = state.velocity;
  const double h1 = p1.AsVector().Dot(a);
  const double h2 = p2.AsVector().Dot(a);
  // When the sheets differ in height along the axis, the lower one is kept and the other body is
  // deleted: heights of 2 and 5 keep the first.
  if (std::fabs(h1 - h2) >= resolution) {
    VekBody* kept = h1 < h2 ? first.GetFace() : second.GetFace();
    VekBody* dropped = h1 < h2 ? second.GetFace() : first.GetFace();
    output.Append(kept);
    VekVswpUtilities::RemoveBody(dropped, &factory_);
    return;
  }
  const double along = v.Dot(a);
  // The next test needs a velocity with a part along the axis and a part across it. Without the
  // one there is no sign to go by, without the other the axis and velocity span no plane; both
  // sheets are then kept.
  if (a.Cross(v).Norm() <= factory_.GetTolerance().SmallLength() || std::fabs(along) < resolution) {
    output.Append(first.GetFace());
    output.Append(second.GetFace());
    return;
  }
  const VekMathPlane plane(VekMathPoint(), a, v);
  const double q1 = plane.GetCoordinates(plane.Project(p1)).y;
  const double q2 = plane.GetCoordinates(plane.Project(p2)).y;
  // For side 0 and a motion along the axis, the sheet with the smaller coordinate is kept;
  // reversing either the side or the motion keeps the larger one. With coordinates 1 and 3, side 1
  // and a forward motion, the left comparison is true and the right one false, so the second is
  // kept.
  const bool keep_first = (q2 > q1) == ((along > 0) == (side_ == 0));
  output.Append(keep_first ? first.GetFace() : second.GetFace());
}

VekStatus VekVswpPlanarCell::ComputeDiscRimSkins(const VekMathInterval& interval, VekVswpSurface*& first,
                                                 VekVswpSurface*& second, VekBody*& plane_body) {
  first = second = nullptr;
  plane_body = nullptr;
  const LevelFlags& levels = neighbour_.GetLevels();
  const std::unique_ptr<VekVswpEnvelopeFunction> rim_function = neighbour_.CreateEnvelopeFunction(motion_, interval);
  // The plane touches the neighbour's upper end on side 0 and its lower end on side 1, and the
  // arcs are evaluated at that profile end.
  const double rim = side_ == 0 ? rim_function->GetUpperEnd() : rim_function->GetLowerEnd();
  const std::unique_ptr<VekVswpEnvelopeFunction> plane_function = plane_.CreateEnvelopeFunction(motion_, interval);
  const VekTolerance& tolerance = factory_.GetTolerance();
  const double c = neighbour_.GetConfusionTolerance();

  int skin_count = 2;
  if (levels.detects_planes) {
    if (radius_ < 0) radius_ = RimRadius();
    const VekVswpDegeneracyFunctionX degeneracy(*plane_function, tolerance, interval, false, radius_);
    // A degeneracy function that is zero over the whole interval, not just at single instants,
    // reduces the two rim skins to one.
    if (SolveFunctionX(VekFunctionXRef(degeneracy), interval, VekMathSearch{c}).diagnostic ==
        VekMathDiagnostic::kIdenticallyZero) {
      skin_count = 1;
      const VekVswpIsPureTranslation translation(*plane_function, interval, tolerance);
      if (SolveFunctionX(VekFunctionXRef(translation), interval, VekMathSearch{c}).diagnostic ==
          VekMathDiagnostic::kIdenticallyZero) {
        // The four corners bound the swept chord only while its ends move on straight lines; along a curve in the
        // plane the chord sweeps a curved band, which the rim skin below gives.
        const VekVswpCircularArcEnvelopeXY arc(*rim_function, rim, tolerance, 0);
        if (TracksAreStraight(arc, interval, factory_.GetResolution())) {
          // The corners go in pairs by time, both chord ends at the start and then both at the
          // end, not round the outline.
          plane_body = VekVswpUtilities::CreatePlanarQuadSkin(
              factory_, top_data_, arc.GetPoint(interval.low, 0), arc.GetPoint(interval.low, 1),
              arc.GetPoint(interval.high, 0), arc.GetPoint(interval.high, 1));
          // If no quad can be made, the code runs on and builds the single rim skin instead.
          if (plane_body) return kVekOk;
        }
      }
    }
  }

  // The evaluators are held by pointer, so their addresses stay valid as the vector grows, and
  // both outlive the split below, which still works on the skins built from them.
  std::vector<std::unique_ptr<VekVswpCircularArcEnvelopeXY>> arcs;
  for (int branch = 0; branch < skin_count; ++branch) {
    arcs.push_back(std::make_unique<VekVswpCircularArcEnvelopeXY>(*rim_function, rim, tolerance, branch));
    VekVswpSurface* skin =
        plane_.RegisterSkin(std::make_unique<VekVswpSurface>(&factory_, rim_function.get(), arcs.back().get(), interval,
                                                             VekMathInterval{0, 1}, plane_.GetHalfResolution()),
                            top_data_);
    (branch == 0 ? first : second) = skin;
  }
  if (!levels.detects_planes || skin_count == 2) {
    if (!first || !second) return kVekFail;
    const VekVswpEnvelopePass pass{neighbour_, *rim_function, top_data_, factory_};
    // The split is what can leave the skins with the connection elements and intervals that the
    // caller reads.
    return VekVswpGenericSheets(pass).SplitBranchSkins(interval, {0, 1}, *first, *second, 0, 0);
  }
  return first ? kVekOk : kVekFail;
}

// Sweeps the grazing chord over the interval or, where the neighbour's last two skins are already
// joined over part of the time, fills the opening that remains. The output is extended only at the
// end, so a failed call leaves it as it was.
VekStatus VekVswpPlanarCell::ComputePlaneIntervalEnvelope(const VekMathInterval& interval, VekListPtrVekBody& output) {
  if (radius_ < 0) radius_ = RimRadius();
  const double resolution = factory_.GetResolution();
  const std::unique_ptr<VekVswpEnvelopeFunction> function = plane_.CreateEnvelopeFunction(motion_, interval);
  VekVswpDiscEnvelopeXY disc(*function, radius_, factory_.GetTolerance());
  const VekMathInterval fractions{0, 1};

  bool sweep = true;
  std::optional<double> cut;
  VekVswpSurface* first = nullptr;
  VekVswpSurface* second = nullptr;
  const int count = neighbour_.GetSkinCount();
  if (count >= 2) {
    // The two most recently registered skins are the ones that matter, since a neighbour may hold
    // older ones.
    first = neighbour_.GetSkin(count - 1);
    second = neighbour_.GetSkin(count);
  }
  if (first && second && first->HasConnection() && second->HasConnection()) {
    const VekMathInterval i1 = first->GetConnectionInterval();
    const VekMathInterval i2 = second->GetConnectionInterval();
    const VekMathInterval overlap{std::max(i1.low, i2.low), std::min(i1.high, i2.high)};
    const VekMathInterval span{std::min(i1.low, i2.low), std::max(i1.high, i2.high)};
    const bool included = interval.low >= span.low - resolution && interval.high <= span.high + resolution;
    // The fill applies when the connections share some time but the interval sticks out of their
    // common span. With connections of 0.2 to 0.6 and 0.4 to 0.9, the overlap is 0.4 to 0.6 and
    // the span 0.2 to 0.9, so an interval of 0.5 to 1 qualifies.
    if (overlap.low <= overlap.high && !included) {
      const auto distance = [&](double t) {
        return t < overlap.low ? overlap.low - t : std::max(0.0, t - overlap.high);
      };
      const double from_low = distance(interval.low);
      const double from_high = distance(interval.high);
      // The opening lies at the end farther from the overlap. In that example the start is inside
      // it, at distance 0, and the end is 0.4 away, so the chord is placed at time 1. A tie picks
      // the start.
      cut = from_high > from_low ? interval.high : interval.low;
      sweep = false;
    }
  } else if (count >= 2 && neighbour_.GetLevels().avoids_planar_sweep_on_small_motion) {
    const VekMathPoint start = function->EvalMotion(interval.low).position;
    const VekMathPoint end = function->EvalMotion(interval.high).position;
    // A move shorter than about the disc's diameter gives no sheet, and this counts as success:
    // for a radius of 5, a distance below roughly 10 between the start and end positions.
    if (start.DistanceTo(end) < 2 * (radius_ + resolution)) return kVekOk;
  }

  VekListPtrVekBody kept;
  if (sweep) {
    // The twist zones get fill bodies, and the remaining zones are swept by the chord one at a
    // time. Both kinds are gathered in one list.
    VekVswpTwistZones twist(disc, interval, fractions, 1, factory_, top_data_, plane_.GetHalfResolution());
    twist.SetFillMode(0);
    twist.GetFillBodies(kept);
    std::vector<VekMathInterval> regular;
    twist.GetRegularZones(regular);
    for (const VekMathInterval& zone : regular) {
      VekVswpSurface* skin =
          plane_.RegisterSkin(std::make_unique<VekVswpSurface>(&factory_, function.get(), &disc, zone, fractions,
                                                               plane_.GetHalfResolution()),
                              top_data_);
      // A zone without a skin is passed over; the call fails only if nothing at all was kept.
      if (skin) AppendFace(skin->GetFace(), kept);
    }
  } else {
    // This branch is reached only when both skins exist and the cut time is set, so neither needs
    // a test here.
    const VekListPtrVekCell cells_a = first->GetCells();
    const VekListPtrVekCell cells_b = second->GetCells();
    VekBody* body_a = VekBody::Create(factory_);
    VekBody* body_b = VekBody::Create(factory_);
    // These bodies serve only as boundaries for the fill. Whatever is added to the list is removed
    // below, whether or not the fill worked.
    std::vector<VekBody*> scratch = {body_a, body_b};
    bool made = true;
    if (VekCatch([&] {
          VekCreateTopCreateDomains(*body_a, cells_a.Items());
          VekCreateTopCreateDomains(*body_b, cells_b.Items());
        })) {
      made = false;
    }
    if (made) {
      // The chord is taken as a curve of the disc surface at a fixed time, so the surface needs
      // its domain before the curve is approximated.
      disc.SetDomainX(interval);
      disc.SetDomainY(fractions);
      if (VekCurve* chord = VekVswpUtilities::CreateApproxIsoparCurve(factory_, disc, 1, *cut,
                                                                      plane_.GetHalfResolution(), fractions)) {
        if (VekBody* wire = VekVswpUtilities::CreateWireFromCurve(factory_, top_data_, *chord, 1)) {
          scratch.push_back(wire);
        }
      }
      const std::vector<VekBody*> boundaries(scratch.begin(), scratch.end());
      // The chord's wire closes the boundary on the open side. If it could not be made, the fill
      // is still tried with the two skins' cells alone.
      if (VekBody* fill = VekVswpSkinOperations::CreateFill(factory_, top_data_, boundaries, 2, {}, false))
        kept.Append(fill);
    }
    // The removal comes after the fill, which uses these bodies, and before the return, so that a
    // failure does not leave them behind.
    VekVswpUtilities::RemoveBodies(scratch, &factory_);
    if (!made) return kVekFail;
  }
  if (kept.IsEmpty()) return kVekFail;
  output.Append(kept);
  return kVekOk;
}

VekStatus VekVswpEnvelopeDef::ComputePlaneCellEnvelope(VekVswpEnvelopeDef& plane, int side, const VekBodyMotion& motion,
                                                       const VekMathInterval& interval, const VekTopData& top_data,
                                                       VekListPtrVekBody& output, bool& volume_flag) {
  // Cleared before anything can fail, so the caller does not read an old value.
  volume_flag = false;
  if (!surface_ || !factory_) {
    VekNoxnull();
    return kVekFail;
  }
  // The cell lives for this one call, so the radius it stores is not carried over to another plane
  // or side.
  return VekVswpPlanarCell(*this, plane, side, motion, top_data)
      .ComputePlaneCellEnvelope(interval, output, volume_flag);
}

}  // namespace korvex::sweptvolume
