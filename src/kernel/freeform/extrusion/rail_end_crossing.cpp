#include <vek/geometry/factory.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "freeform/extrusion/tube_crossing.h"
#include "modeling/builders/outline.h"

// The crossing of two tubes found piece by piece between the points where each rail of one ends on the other.

namespace vek::freeform::corner {
namespace {

/// Where a rail of one tube ends on a face of the other: on face `a` of the arriving tube at `fa` along its section and
/// on face `b` of the leaving one at `fb`, each section slid by its step. A fraction may lie beyond 0 or 1, where a
/// face runs on past its edge to close the notch that the rails of a sharp profile leave where their paths are skew.
struct RailEnd {
  enum Kind { kArriving, kLeaving, kBoth };

  Kind kind;
  int vertex;  ///< The vertex of the profile whose rail ends or starts here, as `RailOf` reads it.
  int a;
  int b;
  double fa;
  double fb;
  double step_before;
  double step_after;
  VekMathPoint point;
  /// Where two rails that end apart by less than the resolution share one vertex at `point`: each rail's own end, to
  /// which the faces about it are trimmed.
  bool merged = false;
  VekMathPoint on_before;
  VekMathPoint on_after;

  /// The end on the arriving side or on the leaving one.
  const VekMathPoint& On(bool arriving) const {
    if (!merged) return point;
    return arriving ? on_before : on_after;
  }
};

constexpr double kOnFace = 1e-9;

/// The stretch whose rail a vertex of the profile is, and that rail's fraction along the stretch's section: the start
/// rail of stretch `vertex`, or, past the last stretch of an open profile, that stretch's end rail.
std::pair<int, double> RailOf(const Tube& tube, int vertex) {
  if (vertex < tube.Count()) return {vertex, 0.0};
  return {tube.Count() - 1, 1.0};
}

/// Where the rail of vertex `k` of one tube meets face `face` of the other: `arriving` tells whose rail it is.
std::optional<RailEnd> RailMeets(const Tube& before, const Tube& after, const Mitre& mitre, int k, int face,
                                 bool arriving, double resolution) {
  const Tube& own_tube = arriving ? before : after;
  const std::pair<int, double> rail = RailOf(own_tube, k);
  const int stretch = rail.first;
  const double fraction = rail.second;
  const Side& own = own_tube.GetSide(stretch);
  const Side& other = (arriving ? after : before).GetSide(face);
  const double near = face == k ? 0 : 1;
  const double own_step =
      SlideToMitre(own.GetSurface(), own.GetStart(fraction), own.GetSlide(fraction), mitre, resolution).value_or(0);
  const double other_step =
      SlideToMitre(other.GetSurface(), other.GetStart(near), other.GetSlide(near), mitre, resolution).value_or(0);
  // The unknowns: the rail's step, the fraction along the other face and that face's step.
  const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
    const std::optional<VekMathPoint> first = own_tube.PointAt(stretch, fraction, at[0]);
    const std::optional<VekMathPoint> second = (arriving ? after : before).PointAt(face, at[1], at[2]);
    if (!first || !second) return std::nullopt;
    return *first - *second;
  };
  const std::optional<std::array<double, 3>> at = Converge(difference, {own_step, near, other_step}, resolution);
  if (!at || (*at)[1] < -kFurthestReach || (*at)[1] > 1 + kFurthestReach) return std::nullopt;
  const VekMathPoint point = *own_tube.PointAt(stretch, fraction, (*at)[0]);
  if (arriving)
    return RailEnd{RailEnd::kArriving, k, stretch, face, fraction, (*at)[1], (*at)[0], (*at)[2], point, false, {}, {}};
  return RailEnd{RailEnd::kLeaving, k, face, stretch, (*at)[1], fraction, (*at)[2], (*at)[0], point, false, {}, {}};
}

/// The steps at which the rails of vertex `k` of the two tubes come closest, from steps near there, where they come
/// within the resolution: Gauss-Newton on the two steps, damped so that rails that run nearly side by side keep the
/// pair nearest the start.
std::optional<std::array<double, 2>> RailsClosest(const Tube& before, const Tube& after, int k, double step_before,
                                                  double step_after, double resolution) {
  const std::pair<int, double> own_rail = RailOf(before, k), other_rail = RailOf(after, k);
  const int own = own_rail.first, other = other_rail.first;
  const double fraction = own_rail.second, other_fraction = other_rail.second;
  const auto on = [&](int tube, double step) {
    return tube == 0 ? before.PointAt(own, fraction, step) : after.PointAt(other, other_fraction, step);
  };
  const auto on_before = [&](double step) { return on(0, step); };
  const auto on_after = [&](double step) { return on(1, step); };
  const std::array<double, 2> start{step_before, step_after};
  std::array<double, 2> at = start;
  for (int iteration = 0; iteration < 40; ++iteration) {
    const std::optional<VekMathPoint> a = on_before(at[0]), b = on_after(at[1]);
    if (!a || !b) return std::nullopt;
    std::array<VekMathVector, 2> slope;
    for (int unknown = 0; unknown < 2; ++unknown) {
      const double h = 1e-7 * (1 + std::abs(at[unknown]));
      const std::optional<VekMathPoint> low = on(unknown, at[unknown] - h), high = on(unknown, at[unknown] + h);
      if (!low || !high) return std::nullopt;
      slope[unknown] = (*high - *low) / (2 * h) * (unknown == 0 ? 1.0 : -1.0);
    }
    const VekMathVector gap = *a - *b;
    // (JᵀJ + μD) δ = -Jᵀr - μD(at - start), with D the diagonal of JᵀJ.
    double m00 = slope[0].Dot(slope[0]), m11 = slope[1].Dot(slope[1]), m01 = slope[0].Dot(slope[1]);
    if (m00 == 0 || m11 == 0) return std::nullopt;
    constexpr double kDamping = 1e-6;
    double r0 = -slope[0].Dot(gap) - kDamping * m00 * (at[0] - start[0]);
    double r1 = -slope[1].Dot(gap) - kDamping * m11 * (at[1] - start[1]);
    m00 *= 1 + kDamping, m11 *= 1 + kDamping;
    const double determinant = m00 * m11 - m01 * m01;
    if (determinant <= 0) return std::nullopt;
    const std::array<double, 2> delta{(r0 * m11 - r1 * m01) / determinant, (r1 * m00 - r0 * m01) / determinant};
    at[0] += delta[0], at[1] += delta[1];
    if (std::abs(delta[0]) * std::sqrt(m00) + std::abs(delta[1]) * std::sqrt(m11) <= 1e-6 * resolution) break;
  }
  const std::optional<VekMathPoint> a = on_before(at[0]), b = on_after(at[1]);
  if (!a || !b || a->DistanceTo(*b) > resolution) return std::nullopt;
  return at;
}

/// Where the rails of vertex `k` of the profile end and start on the other tubes, in the order of the crossing. Either
/// the arriving rail ends on the leaving face before the vertex and the leaving rail starts on the arriving face after
/// it, or the other way round: the piece between lies on the face of one side that precedes the vertex and on the face
/// of the other that follows it. Where the arriving rail passes outside the leaving tube, the leaving face before the
/// vertex runs on past its edge to meet it; where the leaving rail does, the arriving face before the vertex does.
std::optional<std::vector<RailEnd>> RailEndsAt(const Tube& before, const Tube& after, const Mitre& mitre, int k,
                                               double resolution) {
  const int count = before.Count();
  const int previous = (k + count - 1) % count;
  const std::optional<RailEnd> arriving_before = RailMeets(before, after, mitre, k, previous, true, resolution);
  const std::optional<RailEnd> arriving_after = RailMeets(before, after, mitre, k, k, true, resolution);
  const std::optional<RailEnd> leaving_before = RailMeets(before, after, mitre, k, previous, false, resolution);
  const std::optional<RailEnd> leaving_after = RailMeets(before, after, mitre, k, k, false, resolution);
  const auto on_face = [](const std::optional<RailEnd>& end, double fraction) {
    return end && fraction >= -kOnFace && fraction <= 1 + kOnFace;
  };
  std::vector<RailEnd> ends;
  if (on_face(arriving_before, arriving_before ? arriving_before->fb : 0) && leaving_after &&
      on_face(leaving_after, leaving_after->fa)) {
    ends = {*arriving_before, *leaving_after};
  } else if (on_face(arriving_after, arriving_after ? arriving_after->fb : 0) && leaving_before &&
             on_face(leaving_before, leaving_before->fa)) {
    ends = {*leaving_before, *arriving_after};
  } else {
    // A rail that enters the other tube through both faces about the vertex ends where it first reaches it, and the
    // other rail then starts on a face of this tube run on past its edge; a rail that misses the other tube meets a
    // face of it run on, from where the other rail leaves this tube for good.
    const bool first_before = on_face(arriving_before, arriving_before ? arriving_before->fb : 0);
    const bool first_after = on_face(arriving_after, arriving_after ? arriving_after->fb : 0);
    const bool last_before = on_face(leaving_before, leaving_before ? leaving_before->fa : 0);
    const bool last_after = on_face(leaving_after, leaving_after ? leaving_after->fa : 0);
    bool leaving_first = false;  // The ends' order: X when false, Y when true.
    if (first_before || first_after) {
      leaving_first = !first_before || (first_after && arriving_after->step_before < arriving_before->step_before);
    } else if (last_before || last_after) {
      leaving_first = !last_after || (last_before && leaving_before->step_after > leaving_after->step_after);
    } else {
      return std::nullopt;
    }
    if (leaving_first && (!leaving_before || !arriving_after)) return std::nullopt;
    if (!leaving_first && (!arriving_before || !leaving_after)) return std::nullopt;
    ends =
        leaving_first ? std::vector{*leaving_before, *arriving_after} : std::vector{*arriving_before, *leaving_after};
  }
  const double apart = ends[0].point.DistanceTo(ends[1].point);
  // Ends closer than the resolution are one vertex: a piece of the crossing between them would be shorter than what
  // the model tells apart. The rails are closest there, each ending at its own point of that pair.
  if (apart <= resolution) {
    const RailEnd& arriving = ends[0].kind == RailEnd::kArriving ? ends[0] : ends[1];
    const RailEnd& leaving = ends[0].kind == RailEnd::kArriving ? ends[1] : ends[0];
    if (const std::optional<std::array<double, 2>> steps =
            RailsClosest(before, after, k, arriving.step_before, leaving.step_after, resolution)) {
      RailEnd both = arriving;
      both.kind = RailEnd::kBoth;
      both.a = k, both.b = k, both.fa = 0, both.fb = 0;
      both.step_before = (*steps)[0];
      both.step_after = (*steps)[1];
      both.merged = true;
      both.on_before = *before.PointAt(RailOf(before, k).first, RailOf(before, k).second, both.step_before);
      both.on_after = *after.PointAt(RailOf(after, k).first, RailOf(after, k).second, both.step_after);
      both.point = both.on_before + (both.on_after - both.on_before) / 2;
      return std::vector{both};
    }
  }
  if (apart <= resolution / 10) {
    RailEnd both = ends[0];
    both.kind = RailEnd::kBoth;
    both.a = k, both.b = k, both.fa = 0, both.fb = 0;
    return std::vector{both};
  }
  return ends;
}

/// The fractions of a rail's end along faces `a` and `b`, which hold it.
std::array<double, 2> FractionsOn(const RailEnd& end, int a, int b) {
  const double fa = end.kind == RailEnd::kLeaving && end.a == a ? end.fa : (a == end.vertex ? 0.0 : 1.0);
  const double fb = end.kind == RailEnd::kArriving && end.b == b ? end.fb : (b == end.vertex ? 0.0 : 1.0);
  return {fa, fb};
}

/// Where the outer rails of an open profile, vertex 0 or the one past its last stretch, end on the other side, from
/// where each rail meets the other side's surface. Where the law changes across the corner the two rails are skew and
/// meet the other surface at two points: each stops there, and between them the crossing borders only the face that
/// reaches further, on which the other rail ends. That face's own rail comes first along the crossing at vertex 0,
/// and last at the far vertex.
std::optional<std::vector<RailEnd>> OuterRailEnds(const RailEnd& arriving, const RailEnd& leaving, int k,
                                                  double resolution) {
  if (arriving.point.DistanceTo(leaving.point) <= resolution / 10) {
    RailEnd both = arriving;
    both.kind = RailEnd::kBoth;
    both.fb = both.fa;
    return std::vector{both};
  }
  const bool first = k == 0;
  // The end that lies on the other face, and the other one on that side's surface run on past its edge: the crossing
  // must run forwards along both sections from one to the other.
  const auto on_face = [](double fraction) { return fraction >= -kOnFace && fraction <= 1 + kOnFace; };
  const auto beyond = [&](double fraction) { return first ? fraction < -kOnFace : fraction > 1 + kOnFace; };
  if (on_face(leaving.fa) && beyond(arriving.fb)) {  // The arriving face reaches further.
    return first ? std::vector{arriving, leaving} : std::vector{leaving, arriving};
  }
  if (on_face(arriving.fb) && beyond(leaving.fa)) {  // The leaving face does.
    return first ? std::vector{leaving, arriving} : std::vector{arriving, leaving};
  }
  return std::nullopt;
}

/// Follows the crossing of the two faces of the stretch of an outer vertex of an open profile from a rail end `from`
/// on those faces to where the vertex's rail on one side, `arriving` or not, meets the other side: each point from the
/// straight continuation of the two before it, so that the search keeps to the one curve along which the faces cross.
std::optional<RailEnd> FollowToRail(const Tube& before, const Tube& after, const RailEnd& from, int vertex,
                                    bool arriving, double resolution) {
  constexpr int kSteps = 32;
  const auto [stretch, target] = RailOf(before, vertex);
  const int face = stretch;
  const std::array<double, 2> fractions = FractionsOn(from, face, face);
  const double lead_from = fractions[arriving ? 0 : 1];
  // The unknowns: the arriving side's step, the fraction along the face that does not lead and the leaving side's.
  std::array<double, 3> guess{from.step_before, fractions[arriving ? 1 : 0], from.step_after};
  std::vector<std::array<double, 3>> followed;
  for (int index = 1; index <= kSteps; ++index) {
    const double lead = lead_from + (target - lead_from) * index / kSteps;
    const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
      const double fa = arriving ? lead : at[1], fb = arriving ? at[1] : lead;
      const std::optional<VekMathPoint> first = before.PointAt(face, fa, at[0]);
      const std::optional<VekMathPoint> second = after.PointAt(face, fb, at[2]);
      if (!first || !second) return std::nullopt;
      return *first - *second;
    };
    if (followed.size() >= 2) {
      const auto& p = followed[followed.size() - 2];
      const auto& q = followed.back();
      for (int i = 0; i < 3; ++i) guess[i] = 2 * q[i] - p[i];
    } else if (!followed.empty()) {
      guess = followed.back();
    }
    std::optional<std::array<double, 3>> found = Converge(difference, guess, resolution);
    if (!found && !followed.empty()) found = Converge(difference, followed.back(), resolution);
    if (!found || (*found)[1] < -kFurthestReach || (*found)[1] > 1 + kFurthestReach) return std::nullopt;
    followed.push_back(*found);
  }
  const std::array<double, 3>& at = followed.back();
  if (arriving) {
    const std::optional<VekMathPoint> point = before.PointAt(face, target, at[0]);
    if (!point) return std::nullopt;
    return RailEnd{RailEnd::kArriving, vertex, face, face, target, at[1], at[0], at[2], *point, false, {}, {}};
  }
  const std::optional<VekMathPoint> point = after.PointAt(face, target, at[2]);
  if (!point) return std::nullopt;
  return RailEnd{RailEnd::kLeaving, vertex, face, face, at[1], target, at[0], at[2], *point, false, {}, {}};
}

/// The step by which the section of a stretch at `fraction` slides to pass through `point`, from `guess`: nothing
/// where it passes no nearer than a tenth of the resolution.
std::optional<double> StepOnto(const Tube& tube, int stretch, double fraction, const VekMathPoint& point, double guess,
                               double resolution) {
  double step = guess;
  for (int iteration = 0; iteration < 40; ++iteration) {
    const double h = 1e-7 * (1 + std::abs(step));
    const std::optional<VekMathPoint> here = tube.PointAt(stretch, fraction, step);
    const std::optional<VekMathPoint> low = tube.PointAt(stretch, fraction, step - h);
    const std::optional<VekMathPoint> high = tube.PointAt(stretch, fraction, step + h);
    if (!here || !low || !high) return std::nullopt;
    const VekMathVector velocity = (*high - *low) / (2 * h);
    if (velocity.Dot(velocity) == 0) return std::nullopt;
    const double delta = -(*here - point).Dot(velocity) / velocity.Dot(velocity);
    step += delta;
    if (std::abs(delta) * velocity.Norm() <= 1e-6 * resolution) break;
  }
  const std::optional<VekMathPoint> reached = tube.PointAt(stretch, fraction, step);
  if (!reached || reached->DistanceTo(point) > resolution / 10) return std::nullopt;
  return step;
}

/// A piece of the crossing between two rail ends, along which face `a` of the arriving tube crosses face `b` of the
/// leaving one: solved at samples, and between them from the nearest.
class CrossingPiece {
 public:
  static constexpr int kSamples = 32;

  CrossingPiece(const Tube& before, const Tube& after, const Mitre& mitre, int a, int b, const RailEnd& from,
                const RailEnd& to, double resolution)
      : before_(before), after_(after), a_(a), b_(b), resolution_(resolution) {
    const auto [fa0, fb0] = FractionsOn(from, a, b);
    const auto [fa1, fb1] = FractionsOn(to, a, b);
    // Led by the fraction that changes more, so that a piece along a ruling of one face is still a function.
    by_arriving_ = std::abs(fa1 - fa0) >= std::abs(fb1 - fb0);
    lead_ = by_arriving_ ? std::array{fa0, fa1} : std::array{fb0, fb1};
    const Side& first = before.GetSide(a);
    const Side& second = after.GetSide(b);
    std::array<double, 3> guess = by_arriving_ ? std::array{from.step_before, fb0, from.step_after}
                                               : std::array{fa0, from.step_before, from.step_after};
    if (from.a != a) {
      guess[by_arriving_ ? 0 : 1] =
          SlideToMitre(first.GetSurface(), first.GetStart(fa0), first.GetSlide(fa0), mitre, resolution).value_or(0);
    }
    if (from.b != b) {
      guess[2] =
          SlideToMitre(second.GetSurface(), second.GetStart(fb0), second.GetSlide(fb0), mitre, resolution).value_or(0);
    }
    if (from.merged || to.merged) {
      // Two rails that share a vertex may do so where the tubes touch, and there the faces cross along two curves: the
      // piece is followed from its middle out, and each end that two rails share is placed on them.
      valid_ = FollowFromMiddle(mitre, from, to, {fa0, fa1}, {fb0, fb1});
    }
    for (int index = 0; index <= kSamples && valid_ && !from.merged && !to.merged; ++index) {
      if (index >= 2) {
        const auto& p = samples_[index - 2];
        const auto& q = samples_[index - 1];
        for (int i = 0; i < 3; ++i) guess[i] = 2 * q[i] - p[i];
      } else if (index == 1) {
        guess = samples_[0];
      }
      std::optional<std::array<double, 3>> found = Solve(double(index) / kSamples, guess);
      if (!found && index >= 1) found = Solve(double(index) / kSamples, samples_[index - 1]);
      if (!found) valid_ = false;
      if (found) samples_.push_back(*found);
    }
    if (!valid_) return;
    // The piece must end where the rail does, and stay on the faces as they run on.
    valid_ = Point(1.0) && Point(1.0)->DistanceTo(to.On(true)) <= resolution / 10 && Point(0.0) &&
             Point(0.0)->DistanceTo(from.On(true)) <= resolution / 10;
    for (const auto& sample : samples_) {
      const double other = by_arriving_ ? sample[1] : sample[0];
      if (other < -kFurthestReach || other > 1 + kFurthestReach) valid_ = false;
    }
  }

  bool IsValid() const { return valid_; }

  /// On the arriving face and on the leaving one, at s from 0 to 1: between samples, a cubic through the four about s.
  std::optional<std::pair<VekSurParam, VekSurParam>> At(double s) const {
    const double position = s * kSamples;
    const int low = std::clamp(static_cast<int>(std::floor(position)), 0, kSamples - 1);
    const int first = std::clamp(low - 1, 0, kSamples - 3);
    const std::array<double, 4> nodes{double(first), double(first + 1), double(first + 2), double(first + 3)};
    std::array<double, 4> weights{};
    VekMathLagrangeWeights(nodes, position, weights);
    std::array<double, 3> at{};
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) at[k] += weights[i] * samples_[first + i][k];
    }
    const auto [fa, sa, fb, sb] = Unpack(s, at);
    const std::optional<VekSurParam> on_arriving = before_.PlaceAt(a_, fa, sa), on_leaving = after_.PlaceAt(b_, fb, sb);
    if (!on_arriving || !on_leaving) return std::nullopt;
    return std::pair{*on_arriving, *on_leaving};
  }
  std::optional<VekMathPoint> Point(double s) const {
    const std::optional<std::pair<VekSurParam, VekSurParam>> at = At(s);
    if (!at) return std::nullopt;
    return before_.GetSide(a_).GetSurface().EvalPoint(at->first);
  }
  int GetArriving() const { return a_; }
  int GetLeaving() const { return b_; }

 private:
  /// The fraction and step of each face at s.
  std::array<double, 4> Unpack(double s, const std::array<double, 3>& at) const {
    const double lead = lead_[0] + s * (lead_[1] - lead_[0]);
    if (by_arriving_) return {lead, at[0], at[1], at[2]};
    return {at[0], at[1], lead, at[2]};
  }

  /// The samples from the middle of the piece out to both ends, each from the straight continuation of the two before
  /// it; an end that two rails share is placed on them rather than solved.
  bool FollowFromMiddle(const Mitre& mitre, const RailEnd& from, const RailEnd& to, std::array<double, 2> fa,
                        std::array<double, 2> fb) {
    std::vector<std::optional<std::array<double, 3>>> at(kSamples + 1);
    if (from.merged) {
      at.front() = OnMergedEnd(from, fa[0], fb[0]);
      if (!at.front()) return false;
    }
    if (to.merged) {
      at.back() = OnMergedEnd(to, fa[1], fb[1]);
      if (!at.back()) return false;
    }
    const int middle = kSamples / 2;
    const double fa_middle = (fa[0] + fa[1]) / 2, fb_middle = (fb[0] + fb[1]) / 2;
    const Side& first = before_.GetSide(a_);
    const Side& second = after_.GetSide(b_);
    const double sa =
        SlideToMitre(first.GetSurface(), first.GetStart(fa_middle), first.GetSlide(fa_middle), mitre, resolution_)
            .value_or((from.step_before + to.step_before) / 2);
    const double sb =
        SlideToMitre(second.GetSurface(), second.GetStart(fb_middle), second.GetSlide(fb_middle), mitre, resolution_)
            .value_or((from.step_after + to.step_after) / 2);
    at[middle] = Solve(0.5, by_arriving_ ? std::array{sa, fb_middle, sb} : std::array{fa_middle, sa, sb});
    if (!at[middle]) return false;
    for (const int direction : {1, -1}) {
      for (int index = middle + direction, done = 1; index >= 0 && index <= kSamples; index += direction, ++done) {
        if (at[index]) continue;  // An end placed on its rails.
        const std::array<double, 3>& q = *at[index - direction];
        std::array<double, 3> guess = q;
        if (done >= 2) {
          const std::array<double, 3>& p = *at[index - 2 * direction];
          for (int i = 0; i < 3; ++i) guess[i] = 2 * q[i] - p[i];
        }
        at[index] = Solve(double(index) / kSamples, guess);
        if (!at[index]) at[index] = Solve(double(index) / kSamples, q);
        if (!at[index]) return false;
      }
    }
    for (const auto& sample : at) samples_.push_back(*sample);
    return true;
  }

  /// At a vertex that two rails share, each face's section ends on its own rail: the unknowns there.
  std::optional<std::array<double, 3>> OnMergedEnd(const RailEnd& end, double fa, double fb) const {
    const std::optional<double> sa = StepOnto(before_, a_, fa, end.on_before, end.step_before, resolution_);
    const std::optional<double> sb = StepOnto(after_, b_, fb, end.on_after, end.step_after, resolution_);
    if (!sa || !sb) return std::nullopt;
    if (by_arriving_) return std::array{*sa, fb, *sb};
    return std::array{fa, *sa, *sb};
  }

  std::optional<std::array<double, 3>> Solve(double s, const std::array<double, 3>& guess) const {
    const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
      const auto [fa, sa, fb, sb] = Unpack(s, at);
      const std::optional<VekMathPoint> first = before_.PointAt(a_, fa, sa);
      const std::optional<VekMathPoint> second = after_.PointAt(b_, fb, sb);
      if (!first || !second) return std::nullopt;
      return *first - *second;
    };
    return Converge(difference, guess, resolution_);
  }

  const Tube& before_;
  const Tube& after_;
  int a_;
  int b_;
  double resolution_;
  bool by_arriving_ = true;
  std::array<double, 2> lead_{};
  std::vector<std::array<double, 3>> samples_;
  bool valid_ = true;
};

/// The ends of the outer rails of an open profile, into `by_vertex` at vertex 0 and past the last stretch, the other
/// vertices' being known. Each rail is met from the plane that halves the corner. Where the law changes across the
/// corner the two corner sections still share points, through which the other curve along which the sides cross
/// passes: a rail through one of those meets the other side there at no step, off the crossing sought, and is instead
/// followed along the crossing from the other end of its stretch. Where the law does not change, that gives the same
/// point.
bool OpenRailEnds(const Tube& before, const Tube& after, const Mitre& mitre,
                  std::vector<std::vector<RailEnd>>& by_vertex, double resolution) {
  const int count = before.Count();
  struct Candidates {
    std::optional<RailEnd> arriving;
    std::optional<RailEnd> leaving;
    bool still = false;  ///< A rail meets the other side where neither section has slid.
  };
  std::array<Candidates, 2> outer;
  const auto still = [&](const std::optional<RailEnd>& end) {
    return end && std::abs(end->step_before) <= resolution && std::abs(end->step_after) <= resolution;
  };
  for (int side = 0; side < 2; ++side) {
    const int vertex = side == 0 ? 0 : count, face = side == 0 ? 0 : count - 1;
    Candidates& candidates = outer[side];
    candidates.arriving = RailMeets(before, after, mitre, vertex, face, true, resolution);
    candidates.leaving = RailMeets(before, after, mitre, vertex, face, false, resolution);
    candidates.still = still(candidates.arriving) || still(candidates.leaving);
  }
  const auto settle = [&](int side, const Candidates& candidates) {
    if (!candidates.arriving || !candidates.leaving) return false;
    std::optional<std::vector<RailEnd>> ends =
        OuterRailEnds(*candidates.arriving, *candidates.leaving, side == 0 ? 0 : count, resolution);
    if (!ends) return false;
    by_vertex[side == 0 ? 0 : count] = std::move(*ends);
    return true;
  };
  // The end along the same stretch from which an outer rail's meeting is followed, once it is known.
  const auto anchor = [&](int side) -> const RailEnd* {
    const std::vector<RailEnd>& ends = by_vertex[side == 0 ? 1 : count - 1];
    if (ends.empty()) return nullptr;
    return side == 0 ? &ends.front() : &ends.back();
  };
  const auto follow = [&](int side) {
    const RailEnd* from = anchor(side);
    if (!from) return false;
    const int vertex = side == 0 ? 0 : count;
    Candidates followed{FollowToRail(before, after, *from, vertex, true, resolution),
                        FollowToRail(before, after, *from, vertex, false, resolution)};
    return settle(side, followed);
  };
  // Those met away from the corner sections first, then the others from them where they can be followed.
  for (int side = 0; side < 2; ++side) {
    if (!outer[side].still && !settle(side, outer[side])) return false;
  }
  for (int side = 0; side < 2; ++side) {
    if (outer[side].still && !follow(side) && !settle(side, outer[side])) return false;
  }
  return true;
}

/// The rail ends in the order of the crossing, from where the first arriving rail of a closed profile ends, or from
/// the first rail of an open one to its last.
std::optional<std::vector<RailEnd>> RailEndsInOrder(const Tube& before, const Tube& after, const Mitre& mitre,
                                                    bool closed, double resolution) {
  const int count = before.Count();
  std::vector<std::vector<RailEnd>> by_vertex;
  for (int k = 0; k < (closed ? count : count + 1); ++k) {
    if (!closed && (k == 0 || k == count)) {
      by_vertex.emplace_back();  // Below, once the other vertices are known.
      continue;
    }
    const std::optional<std::vector<RailEnd>> at_vertex = RailEndsAt(before, after, mitre, k, resolution);
    if (!at_vertex) return std::nullopt;
    by_vertex.push_back(*at_vertex);
  }
  if (!closed && !OpenRailEnds(before, after, mitre, by_vertex, resolution)) return std::nullopt;
  std::vector<RailEnd> ends;
  for (const std::vector<RailEnd>& at_vertex : by_vertex) ends.insert(ends.end(), at_vertex.begin(), at_vertex.end());
  if (closed) {
    const auto first = std::ranges::find_if(ends, [](const RailEnd& end) { return end.kind != RailEnd::kLeaving; });
    std::ranges::rotate(ends, first);
  }
  return ends;
}

bool IsOnFace(double fraction) { return fraction >= -kOnFace && fraction <= 1 + kOnFace; }

/// A piece of the crossing between two consecutive rail ends, and whether the arriving face and the leaving one border
/// it.
struct BorderedPiece {
  CrossingPiece piece;
  std::array<bool, 2> bordered;
};

/// The pieces of the crossing between consecutive rail ends; false where one cannot be followed or borders neither
/// face.
bool PiecesBetween(const Tube& before, const Tube& after, const Mitre& mitre, const std::vector<RailEnd>& ends,
                   bool closed, double resolution, std::vector<BorderedPiece>& pieces) {
  const int count = before.Count();
  for (std::size_t index = 0; index < (closed ? ends.size() : ends.size() - 1); ++index) {
    const RailEnd& from = ends[index];
    const RailEnd& to = ends[(index + 1) % ends.size()];
    // Between the two ends of one vertex, the piece lies on the faces that hold them; otherwise along one stretch.
    int a = from.vertex, b = from.vertex;
    if (from.vertex == to.vertex && from.kind != RailEnd::kBoth) {
      a = from.kind == RailEnd::kArriving ? to.a : from.a;
      b = from.kind == RailEnd::kArriving ? from.b : to.b;
    }
    CrossingPiece piece(before, after, mitre, a, b, from, to, resolution);
    if (!piece.IsValid()) return false;
    // At an outer rail of an open profile, one side's surface only runs on to reach the other rail.
    const auto [fa0, fb0] = FractionsOn(from, a, b);
    const auto [fa1, fb1] = FractionsOn(to, a, b);
    const bool outer = !closed && from.vertex == to.vertex && (from.vertex == 0 || from.vertex == count);
    const std::array<bool, 2> bordered{!outer || (IsOnFace(fa0) && IsOnFace(fa1)),
                                       !outer || (IsOnFace(fb0) && IsOnFace(fb1))};
    if (!bordered[0] && !bordered[1]) return false;
    pieces.push_back({std::move(piece), bordered});
  }
  return true;
}

/// The seam cut up at the rail ends, each piece fitted on the faces that border it.
std::optional<CornerSeam> SeamOf(const std::vector<RailEnd>& ends, const std::vector<BorderedPiece>& pieces,
                                 std::span<Patch*> arriving, std::span<Patch*> leaving) {
  CornerSeam seam;
  for (const RailEnd& end : ends) {
    seam.splits.push_back(
        {end.kind == RailEnd::kLeaving ? -1 : end.vertex, end.kind == RailEnd::kArriving ? -1 : end.vertex, end.point});
  }
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const auto& [piece, bordered] = pieces[index];
    const auto on = [&](bool first) {
      return [&, first](double s) -> std::optional<VekSurParam> {
        const auto at = piece.At(s);
        if (!at) return std::nullopt;
        return first ? at->first : at->second;
      };
    };
    std::optional<VekPCurveSpan> on_arriving = VekPCurveSpan{}, on_leaving = VekPCurveSpan{};
    if (bordered[0]) on_arriving = FitBorder(*arriving[piece.GetArriving()]->surface, on(true), 0, 1);
    if (bordered[1]) on_leaving = FitBorder(*leaving[piece.GetLeaving()]->surface, on(false), 0, 1);
    if (!on_arriving || !on_leaving) return std::nullopt;
    seam.pieces.push_back({{static_cast<int>(index), static_cast<int>((index + 1) % ends.size())},
                           bordered[0] ? piece.GetArriving() : -1,
                           bordered[1] ? piece.GetLeaving() : -1,
                           0,  // Ranked along the leaving section below.
                           *on_arriving,
                           *on_leaving});
  }
  return seam;
}

/// Whether a face trimmed along the seam's pieces `own`, in order, is bounded by one loop that does not cross itself,
/// nor do the pieces that will be its edges cross its rails or one another.
bool BoundsOneLoop(const Patch& patch, bool is_arriving, const TrimmedSide& trimmed, const CornerSeam& seam,
                   const std::vector<std::size_t>& own) {
  Patch trial = patch;
  trial.borders[is_arriving ? Patch::kEndSection : Patch::kStartSection] = trimmed.section;
  for (const int rail : {0, 1}) trial.borders[Patch::kStartRail + rail] = *trimmed.rails[rail];
  if (trial.BordersCross()) return false;
  modeling::Outline outline;
  const VekPCurveSpan& far = patch.borders[is_arriving ? Patch::kStartSection : Patch::kEndSection];
  std::vector<VekPCurveSpan> spans;
  for (const std::size_t index : own) {
    const CornerSeam::Piece& made = seam.pieces[index];
    spans.push_back(is_arriving ? made.on_arriving : made.on_leaving);
  }
  if (is_arriving) {
    // The loop runs along the far section, the end rail, the pieces backwards and the start rail backwards.
    if (far.curve) outline.Append(far);
    outline.Append(*trimmed.rails[1]);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) outline.Append(span->Oriented(-1));
    outline.Append(trimmed.rails[0]->Oriented(-1));
  } else {
    for (const VekPCurveSpan& span : spans) outline.Append(span);
    outline.Append(*trimmed.rails[1]);
    if (far.curve) outline.Append(far.Oriented(-1));
    outline.Append(trimmed.rails[0]->Oriented(-1));
  }
  return !modeling::Outline::AnyCross({outline}, patch.surface->GetFactory().GetTolerance().CoarseLength());
}

/// The borders of the face of a stretch on one side: its section runs along its pieces in order, and its rails end
/// where they meet the other tube. The leaving faces rank their pieces in `seam`. Nothing where the face would not be
/// bounded by one loop.
std::optional<TrimmedSide> TrimFace(const Tube& tube, Patch& patch, int stretch, bool is_arriving, bool closed,
                                    const std::vector<RailEnd>& ends, const std::vector<BorderedPiece>& pieces,
                                    CornerSeam& seam, double resolution) {
  const int count = tube.Count();
  // In the order of the crossing, which on the leaving side starts where the face's start rail does.
  std::vector<std::size_t> own;
  std::size_t first = 0;
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    if ((is_arriving ? seam.pieces[index].arriving : seam.pieces[index].leaving) != stretch) continue;
    if (!is_arriving && ends[index].vertex == stretch && ends[index].kind != RailEnd::kArriving) first = own.size();
    own.push_back(index);
  }
  if (own.empty()) return std::nullopt;
  std::ranges::rotate(own, own.begin() + first);
  if (!is_arriving) {
    for (std::size_t rank = 0; rank < own.size(); ++rank) seam.pieces[own[rank]].order = static_cast<double>(rank);
  }
  const std::optional<VekPCurveSpan> section = FitBorder(
      *patch.surface,
      [&](double t) -> std::optional<VekSurParam> {
        const int index = std::clamp(static_cast<int>(std::floor(t)), 0, static_cast<int>(own.size()) - 1);
        const auto at = pieces[own[index]].piece.At(t - index);
        if (!at) return std::nullopt;
        return is_arriving ? at->first : at->second;
      },
      0, static_cast<double>(own.size()));
  if (!section) return std::nullopt;
  TrimmedSide trimmed;
  trimmed.section = *section;
  const Side& side = tube.GetSide(stretch);
  for (const int rail : {0, 1}) {
    const int vertex = closed ? (stretch + rail) % count : stretch + rail;
    const auto end = std::ranges::find_if(ends, [&](const RailEnd& end) {
      return end.vertex == vertex && end.kind != (is_arriving ? RailEnd::kLeaving : RailEnd::kArriving);
    });
    if (end == ends.end()) return std::nullopt;
    const VekPCurveSpan& border = patch.borders[Patch::kStartRail + rail];
    const double near = is_arriving ? border.end + end->step_before : border.start + end->step_after;
    const std::optional<double> t = RailParameterAt(side, rail, end->On(is_arriving), near, resolution);
    if (!t) return std::nullopt;
    trimmed.rails[rail] = TrimRail(side, rail, *t);
    if (!trimmed.rails[rail]) return std::nullopt;
  }
  if (!BoundsOneLoop(patch, is_arriving, trimmed, seam, own)) return std::nullopt;
  return trimmed;
}

}  // namespace

std::optional<CornerSeam> SeamFromRailEnds(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                           bool closed) {
  const double resolution = arriving.front()->surface->GetFactory().GetResolution();
  const Mitre mitre{corner.point, (corner.arriving + corner.leaving).Normalized()};
  const std::optional<Tube> before = Tube::Of(arriving, true, resolution, !closed);
  const std::optional<Tube> after = Tube::Of(leaving, false, resolution, !closed);
  if (!before || !after || (closed && before->Count() < 2)) return std::nullopt;
  const int count = before->Count();
  const std::optional<std::vector<RailEnd>> ends = RailEndsInOrder(*before, *after, mitre, closed, resolution);
  if (!ends) return std::nullopt;
  std::vector<BorderedPiece> pieces;
  if (!PiecesBetween(*before, *after, mitre, *ends, closed, resolution, pieces)) return std::nullopt;
  std::optional<CornerSeam> seam = SeamOf(*ends, pieces, arriving, leaving);
  if (!seam) return std::nullopt;
  // The patches' own borders, which bound their surfaces.
  std::vector<TrimmedSide> trimmed_before(count), trimmed_after(count);
  for (int stretch = 0; stretch < count; ++stretch) {
    for (const bool is_arriving : {true, false}) {
      std::optional<TrimmedSide> trimmed =
          TrimFace(is_arriving ? *before : *after, *(is_arriving ? arriving : leaving)[stretch], stretch, is_arriving,
                   closed, *ends, pieces, *seam, resolution);
      if (!trimmed) return std::nullopt;
      (is_arriving ? trimmed_before : trimmed_after)[stretch] = *trimmed;
    }
  }
  for (int stretch = 0; stretch < count; ++stretch) {
    Apply(*arriving[stretch], true, trimmed_before[stretch]);
    Apply(*leaving[stretch], false, trimmed_after[stretch]);
  }
  return seam;
}

}  // namespace vek::freeform::corner
