/*
 * Finds for each section a sign, +1 or -1, that tells whether it runs with the first one. For the
 * default orientations a curve is reduced to a View of its two ends, Compare judges neighbouring
 * views, and the relative signs are carried along the given order. The simpler checks further down
 * compare tangents at one place directly. The workspace is only read, and the curves of its
 * sections must exist before any of these functions is called.
 */
#include "wire/homogenization/orientation.h"

#include <vek/freeform/frames/profile.h>

#include <cmath>

#include "wire/homogenization/coupling.h"

namespace korvex::homogenization {
namespace {

/// Directions whose cosine is smaller say nothing about each other.
constexpr double kLeastTellingCosine = 0.1;

// There is no tolerance here: the smallest nonzero value already has a sign. Callers therefore
// filter out what rounding could produce first.
int Sign(double value) { return (value > 0) - (value < 0); }

// Expects unit vectors. A cosine of 0.05 becomes 0 and casts no vote, while -0.5 passes unchanged.
// The limit of 0.1 corresponds to an angle of about 84 degrees.
double TellingCosine(const VekMathVector& a, const VekMathVector& b) {
  const double cosine = a.Dot(b);
  return std::abs(cosine) >= kLeastTellingCosine ? cosine : 0;
}

/// An end of a section, in space and in the travelling frame.
struct End {
  // Without an axis the local members keep their defaults and describe no position; View::IsFramed
  // has to be asked before local points are used.
  VekMathPoint point;
  std::optional<VekMathAxis> axis = {};
  VekMathPoint local_point = {};
  VekMathVector local_tangent = {};
};

// Holds either framed ends or, for a closed section without a frame, the loop itself. The loop
// pointer is borrowed from the section, so a view must not outlive the section's curve.
struct View {
  End start;
  End end;
  int turning = 0;                             ///< of a closed section, about the direction of travel
  const VekFrFCompositeCurve* loop = nullptr;  ///< a closed section that is seen without a frame

  bool IsFramed() const { return start.axis && end.axis; }
};

/// `section_w` serves for an end that lies past the frame's travel, and so in no plane or in a distant one.
End SeeEnd(const VekFrFCompositeCurve& curve, const VekFrFCCvParam& place, const VekFrFMovingFrame& frame,
           std::optional<double> section_w) {
  End end{curve.EvalPoint(place)};
  const auto distance = [&](double w) { return frame.EvalPoint(w).DistanceTo(end.point); };
  std::optional<double> w = frame.Project(end.point);
  // The section's own parameter wins when its frame origin is nearer to the end. If the projection
  // lands 5 away and the section's plane 2 away, the section's plane is taken. With neither
  // parameter the end stays without an axis.
  if (!w || (section_w && distance(*section_w) < distance(*w))) w = section_w;
  if (!w) return end;
  end.axis = frame.GetAxis(*w);
  end.local_point = end.axis->ToLocal(end.point);
  end.local_tangent = end.axis->ToLocal(curve.EvalTangent(place));
  return end;
}

// Adds up the cross products of successive spokes from the start point, which gives twice the
// enclosed area as a vector along the loop's normal. The first spoke is crossed with a zero vector
// and the closing one would be zero itself, so neither end of the loop needs special care. The
// result is +1 or -1 about the direction, or 0 when the loop does not tell.
int FindTurning(const VekFrFCompositeCurve& curve, const VekMathVector& direction) {
  constexpr int kSamples = 64;
  const VekFrFCompositeCurveMapping mapping(curve);
  const VekMathPoint start = curve.GetStartPoint();
  VekMathVector area;
  VekMathVector previous;
  for (int i = 1; i < kSamples; ++i) {
    const VekMathVector spoke = mapping.EvalPoint(static_cast<double>(i) / kSamples) - start;
    area += previous.Cross(spoke);
    previous = spoke;
  }
  // A loop that encloses next to nothing, such as one that runs back on itself, has no reliable
  // normal. Leaving here also keeps a near-zero vector from being normalized.
  if (area.Norm() <= curve.GetLength() * curve.GetTolerance().Resolution()) return 0;
  return Sign(TellingCosine(area.Normalized(), direction));
}

/// `known_w`, when given, is where the curve lies on the frame.
View See(const VekFrFCompositeCurve& curve, const VekFrFMovingFrame* frame, const std::optional<double>* known_w) {
  // Without a frame the local tangents stay zero, so their votes in Compare are all 0 and only
  // chords or loops can decide.
  if (!frame) return {{curve.GetStartPoint()}, {curve.GetEndPoint()}, 0, curve.IsClosed() ? &curve : nullptr};
  // A null pointer asks for a search, whereas a pointer to an empty optional says that the search
  // was already made and found nothing, so it is not repeated.
  const std::optional<double> w = known_w ? *known_w : CreateProfile(curve).FindParam(*frame);
  View view{SeeEnd(curve, curve.GetStart(), *frame, w), SeeEnd(curve, curve.GetEnd(), *frame, w)};
  if (curve.IsClosed() && view.IsFramed()) view.turning = FindTurning(curve, view.start.axis->GetThirdDirection());
  return view;
}

/// Whether two closed sections, whose start tangents tell nothing, both lead the same way between their starts.
int CompareRotations(const View& a, const View& b, const VekTolerance& tolerance) {
  const VekMathVector from = a.start.local_point.AsVector();
  const VekMathVector to = b.start.local_point.AsVector();
  const bool off_axis = std::min(from.Norm(), to.Norm()) > tolerance.CoarseLength();
  // Scaling the first start to the distance of the second removes the change in radius and leaves
  // the step around the axis. From (1, 0) to (0, 2) the step is (0, 2) - (2, 0) = (-2, 2). Near
  // the axis there is no direction to scale, so the plain difference serves.
  const VekMathVector step = to - (off_axis ? to.Norm() * from.Normalized() : from);
  const auto advance = [&](const View& view) {
    // The start and end tangents are added because a closed section may have a corner at its
    // start; their sum is the mean direction there.
    const double length = (view.start.local_tangent + view.end.local_tangent).Normalized().Dot(step);
    return std::abs(length) >= tolerance.Resolution() ? Sign(length) : 0;
  };
  return advance(a) * advance(b);
}

/// +1 when two neighbouring sections run alike, -1 when they do not, 0 when nothing tells.
int Compare(const View& a, const View& b, const VekTolerance& tolerance) {
  // Start tangents mislead once the starts are a quarter turn apart; the turning does not.
  if (a.turning != 0 && b.turning != 0) return a.turning * b.turning;
  if (a.loop && b.loop) {
    // The line between the two centres stands in for the direction of travel that a frame would
    // give. If either loop has no clear turning about it, the product is 0 and nothing is decided.
    const VekMathVector travel = (CreateProfile(*b.loop).GetCenter() - CreateProfile(*a.loop).GetCenter()).Normalized();
    return FindTurning(*a.loop, travel) * FindTurning(*b.loop, travel);
  }

  const bool framed = a.IsFramed() && b.IsFramed();
  // Local chords leave out the bending of the frame between the two sections; chords in space are
  // compared only when one of the views lacks a frame.
  const auto chord = [&](const View& view) {
    return framed ? view.end.local_point - view.start.local_point : view.end.point - view.start.point;
  };
  const bool has_chords = std::min(chord(a).Norm(), chord(b).Norm()) >= tolerance.CoarseLength();
  const double starts = TellingCosine(a.start.local_tangent, b.start.local_tangent);
  const double ends = TellingCosine(a.end.local_tangent, b.end.local_tangent);
  const double start_end = TellingCosine(a.start.local_tangent, b.end.local_tangent);
  const double end_start = TellingCosine(a.end.local_tangent, b.start.local_tangent);
  if (has_chords) {
    // The four tangent cosines shrink to one vote of -1, 0 or 1, and the chords weigh 2, so chords
    // that tell always win. If the tangents say 1 and the chords -1, the vote is 1 - 2 = -1. The
    // tangents decide alone only when the chords are square.
    const int tangents = Sign(Sign(starts) + Sign(ends) - Sign(start_end) - Sign(end_start));
    // Chords square to each other (two arcs across a right-angled bend) tell nothing: rounding must not decide.
    const double chords = chord(a).Normalized().Dot(chord(b).Normalized());
    const int along = std::abs(chords) > tolerance.SmallAngle() ? Sign(chords) : 0;
    if (const int vote = tangents + 2 * along) return Sign(vote);
  }
  if (!framed) return 0;
  const double direct = starts + ends;
  const double crossed = start_end + end_start;
  // Here the sizes of the cosines count, not just their signs: with direct at 0.3 and crossed at
  // -0.9 the answer is -1.
  if (const int sums = Sign(std::abs(direct) > std::abs(crossed) ? direct : crossed)) return sums;
  return has_chords ? 0 : CompareRotations(a, b, tolerance);
}

}  // namespace

// Each section is compared with its predecessor in the order, not with the first, so a gradual
// twist along the reference does not upset the signs. Relative answers 1, -1, -1 give the signs 1,
// -1, 1. The order must be non-empty and name each section once, because the signs are sized by it
// but indexed by section.
std::vector<int> ComputeDefaultOrientations(const Workspace& space, const VekFrFCompositeCurve* reference,
                                            std::span<const int> order,
                                            std::span<const std::optional<double>> known_ws) {
  const bool knows_ws = reference && known_ws.size() == space.sections.size();
  const VekFrFMovingFrameRef frame = reference ? CreateOrthoMovingFrame(*reference) : nullptr;
  std::vector<int> signs(order.size());
  std::optional<View> previous;
  int sign = 1;
  for (const int section : order) {
    const View view = See(*space.sections[section].curve, frame, knows_ws ? &known_ws[section] : nullptr);
    const int relative = previous ? Compare(*previous, view, space.GetTolerance()) : 1;
    if (relative == 0) veknoxerror();
    if (relative < 0) sign = -sign;
    signs[section] = sign;
    previous = view;
  }
  // The order may begin with another section than 0. Negating all signs makes section 0 positive
  // and keeps every relation: -1, 1, 1 becomes 1, -1, -1.
  if (signs[0] < 0) std::ranges::transform(signs, signs.begin(), std::negate());
  return signs;
}

std::vector<int> ComputeWiresOrientations(const Workspace& space) {
  // The range is clipped to [0, 1] first, so an unbounded range gives 0.5 and one that ends at 0.5
  // gives 0.25.
  const double w = (std::max(space.range.low, 0.0) + std::min(space.range.high, 1.0)) / 2;
  const auto tangent = [&](int section) {
    return space.sections[section].GetInputTangent(GetPlace(space, w, section));
  };
  std::vector<int> signs;
  // Input tangents are used, so curves that were reversed in the meantime do not change the
  // answer. Square tangents count as alike.
  for (int i = 0; i < space.CountSections(); ++i) signs.push_back(tangent(i).Dot(tangent(0)) < 0 ? -1 : 1);
  return signs;
}

bool RunsLikeFirst(const Workspace& space, int section, const VekFrFCCvParam& place, double w) {
  const auto on_first = section > 0 ? FindPlace(space, w, 0) : std::nullopt;
  return !on_first ||
         space.sections[0].curve->EvalTangent(*on_first).Dot(space.sections[section].curve->EvalTangent(place)) >= 0;
}

bool IsFirstSeenClosed(const Workspace& space) {
  const VekFrFCompositeCurve& first = *space.sections[0].curve;
  if (first.IsClosed()) return true;
  const auto others = std::span(space.sections).subspan(1);
  // The empty case needs its own test, since all_of is true for no elements and a lone open wire
  // would pass.
  if (others.empty() || !std::ranges::all_of(others, &Section::IsClosed)) return false;
  const VekMathVector leaving = first.EvalTangent(first.GetStart());
  const VekMathVector arriving = first.EvalTangent(first.GetEnd());
  // Both conditions are needed: the wire must arrive in the direction it left, and its chord must
  // have no part along that direction. A spiral that leaves along (1, 0) and ends (0, 5) away,
  // again heading along (1, 0), is seen as closed; one turn of a helix climbs along its tangent
  // and is not.
  return (leaving - arriving).Norm() <= space.GetTolerance().SmallAngle() &&
         std::abs(leaving.Dot(first.GetEndPoint() - first.GetStartPoint())) <= space.GetTolerance().Resolution();
}

}  // namespace korvex::homogenization
