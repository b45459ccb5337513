#include <vek/math/solvers.h>

#include <algorithm>
#include <memory>

#include "freeform/swept/sections/limiting_element.h"
#include "freeform/swept/sections/section_inputs.h"

namespace vek::freeform {
namespace {

using enum SectionInputs::Extra;

// The poles of an arc run away as it nears a full turn.
constexpr double kLargestHalfAngle = VekDegreesToRadians(177);

/// An arc by its chord. It is straight at the half angle 0, so it can change sides.
struct Bow {
  VekMathPoint start;
  VekMathPoint end;
  VekMathVector side;     ///< The unit vector, normal to the chord, towards which a positive half angle bends it.
  double half_angle = 0;  ///< Between the chord and the tangents.
};

// One rational quartic: the square, in the complex plane, of the usual quadratic arc of half the angle.
VekNurbsCurveData ToSpline(const Bow& bow) {
  const double cosine = std::cos(bow.half_angle);
  const double weight = std::cos(bow.half_angle / 2);
  const VekMathPoint middle = bow.start.Midpoint(bow.end);
  const VekMathVector half_chord = bow.end - middle;
  const VekMathVector sag = half_chord.Norm() * std::tan(bow.half_angle / 2) * bow.side;
  const VekMathVector shoulder = half_chord / (1 + cosine);
  return {VekKnotVector::Bezier(4),
          {bow.start, middle + sag - shoulder, middle + (3 + cosine) / (2 + cosine) * sag, middle + sag + shoulder,
           bow.end},
          {1, weight, (2 + cosine) / 3, weight, 1}};
}

SectionShape FromBows(const SectionInputs& in, std::function<Bow(const SweepPlace&)> bow_at) {
  return [&in, bow_at](const SweepPlace& place) {
    Bow bow = bow_at(place);
    if (bow.start.DistanceTo(bow.end) < in.path.GetTolerance().SmallLength()) {
      bow.half_angle = bow_at(StepInside(in.path, place)).half_angle;
    }
    if (std::abs(bow.half_angle) > kLargestHalfAngle)
      ThrowNoSection(in.path, place, "the arc is a full turn or has no bounds");
    return Section{ToSpline(bow)};
  };
}

VekMathVector GetSide(const SectionInputs& in, const SweepPlace& place, const VekMathVector& chord) {
  return in.path.GetPlane(place).GetNormal().Cross(chord).Normalized();
}

// The half angle of the arc that makes up the circle with a given one.
double Complement(double half_angle) { return half_angle - std::copysign(VekPI, half_angle); }

double GetRadius(const SectionInputs& in, int index, const SweepPlace& place) {
  const double radius = in.radii[index].At(place);
  if (radius < -in.path.GetTolerance().SmallLength()) ThrowNoSection(in.path, place, "the radius is negative");
  return std::max(radius, 0.0);
}

/// The points `centre + cos a * first + sin a * second`.
struct Ellipse {
  VekMathPoint centre;
  VekMathVector first;
  VekMathVector second;
};

VekNurbsCurveData ToSpline(const Ellipse& ellipse, double from, double to) {
  const auto unit = [](double angle) { return VekMathVector(std::cos(angle), std::sin(angle), 0); };
  VekNurbsCurveData arc =
      ToSpline(Bow{VekMathPoint(unit(from)), VekMathPoint(unit(to)), unit((from + to) / 2), std::abs(to - from) / 2});
  for (VekMathPoint& pole : arc.points) pole = ellipse.centre + pole.x * ellipse.first + pole.y * ellipse.second;
  return arc;
}

// A whole turn; or from 0 to the one angle law; or from the first to the second.
SectionShape FromEllipses(const SectionInputs& in, std::function<Ellipse(const SweepPlace&)> ellipse_at) {
  if (in.angles.size() > 2) ThrowUndefinedSection("an arc has only two angles");
  const auto range_at = [&in, is_whole = !in.Has(kAngles)](const SweepPlace& place) {
    if (is_whole) return std::pair(0.0, Vek2PI);
    const std::pair range(in.angles.size() == 2 ? in.angles.front().At(place) : 0, in.angles.back().At(place));
    if (std::abs(range.second - range.first) > Vek2PI + in.path.GetTolerance().SmallAngle()) {
      ThrowNoSection(in.path, place, "the angles are more than a turn apart");
    }
    return range;
  };
  const bool in_halves = std::ranges::any_of(in.stations, [&](const SweepPlace& place) {
    const auto [from, to] = range_at(place);
    return std::abs(to - from) > 1.5 * VekPI;
  });
  return [=](const SweepPlace& place) {
    const Ellipse ellipse = ellipse_at(place);
    const auto [from, to] = range_at(place);
    if (!in_halves) return Section{ToSpline(ellipse, from, to)};
    return Section{ToSpline(ellipse, from, (from + to) / 2), ToSpline(ellipse, (from + to) / 2, to)};
  };
}

// The angle 0 is towards the other guide; without one it is in the reference, or else along the frame.
SectionFamily AboutMiddleGuide(const SectionInputs& in) {
  const SectionGuide* aim = !in.limits.empty() ? &in.limits.front() : in.functional ? &*in.functional : nullptr;
  if (in.limits.empty()) {
    in.AllowOnly("a circle about a middle guide", {kMiddle, kFunctional, kAngles, kRadius, kSecondRadius});
  } else {
    in.AllowOnly("a circle about a middle guide through a limit guide", {kMiddle, kAngles});
  }
  if (!aim && in.radii.empty()) ThrowUndefinedSection("a circle about a middle guide needs a radius or a second guide");
  std::shared_ptr<const SectionSlope> slope;
  const bool needs_reference = !aim && in.HasReference() && (in.Has(kAngles) || in.Has(kSecondRadius));
  if (needs_reference) slope = std::make_shared<SectionSlope>(in.MakeReferenceSlope(*in.middle, false));

  return SectionFamily::Single(FromEllipses(in, [&in, aim, slope](const SweepPlace& place) {
    const GuidePoint centre = in.middle->At(place);
    const VekMathAxis axis = in.path.GetAxis(place);
    SectionSlope::Basis basis = {axis.GetFirstDirection(), axis.GetSecondDirection()};
    if (slope) basis = slope->GetBasis(place, centre);
    if (aim) {
      const VekMathVector spoke = (aim->PointAt(place) - centre.point).Rejection(axis.GetThirdDirection());
      if (in.radii.empty()) return Ellipse{centre.point, spoke, axis.GetThirdDirection().Cross(spoke)};
      if (spoke.Norm() < in.path.GetTolerance().SmallLength())
        ThrowNoSection(in.path, place, "a guide meets the one it aims at");
      basis = {spoke.Normalized(), GetSide(in, place, spoke)};
    }
    return Ellipse{centre.point, GetRadius(in, 0, place) * basis.zero,
                   GetRadius(in, in.Has(kSecondRadius) ? 1 : 0, place) * basis.right};
  }));
}

SectionFamily ThroughThreeGuides(const SectionInputs& in) {
  in.AllowOnly("an arc through three guides", {kMiddle});
  return SectionFamily::Single(FromBows(in, [guides = in.GetGuidesOnSection()](const SweepPlace& place) {
    const VekMathPoint start = guides[0]->PointAt(place);
    const VekMathPoint through = guides[1]->PointAt(place);
    const VekMathPoint end = guides[2]->PointAt(place);
    const VekMathVector side = (through - start).Rejection((end - start).Normalized()).Normalized();
    return Bow{start, end, side, (through - start).GetAngleTo(end - through)};
  }));
}

// The short arc on each side of the chord, then the long one on each side.
SectionFamily ByRadius(const SectionInputs& in) {
  in.AllowOnly("an arc of given radius between two guides", {kRadius});
  const auto solve = [&in](int solution) {
    return FromBows(in, [&in, solution](const SweepPlace& place) {
      const VekMathPoint start = in.limits[0].PointAt(place);
      const VekMathPoint end = in.limits[1].PointAt(place);
      const double radius = GetRadius(in, 0, place);
      const double spare = radius - start.DistanceTo(end) / 2;
      const VekTolerance& tolerance = in.path.GetTolerance();
      if (spare < -tolerance.Resolution() / 2)
        ThrowNoSection(in.path, place, "the guides are more than a diameter apart");
      // Near a half circle the angle would magnify the noise in the chord.
      const double acute = spare < 10 * tolerance.LengthEpsilon() ? VekPIBY2 : std::asin(1 - spare / radius);
      return Bow{start, end, (solution % 2 == 0 ? 1 : -1) * GetSide(in, place, end - start),
                 solution < 2 ? acute : VekPI - acute};
    });
  };
  return {4, solve};
}

// The arc that leaves towards the other guide, then the rest of its circle.
SectionFamily BySlope(const SectionInputs& in) {
  if (in.slopes[0] && in.slopes[1]) ThrowUndefinedSection("an arc between two guides takes one slope, not two");
  in.AllowOnly("an arc between two guides with a slope", {in.Has(kSlopes) ? kSlopes : kAngles});
  const int side = in.slopes[1] ? 1 : 0;
  const auto own =
      in.Has(kSlopes) ? nullptr : std::make_shared<const SectionSlope>(in.MakeReferenceSlope(in.limits[0], true));
  const SectionSlope* slope = own ? own.get() : &*in.slopes[side];
  const double towards = in.FindSense(*slope, in.limits[side], in.limits[1 - side]);
  const auto solve = [=, &in](int solution) {
    return FromBows(in, [&in, own, slope, side, sense = solution == 0 ? towards : -towards](const SweepPlace& place) {
      const std::array at = {in.limits[0].At(place), in.limits[1].At(place)};
      const VekMathVector chord = at[1 - side].point - at[side].point;
      const VekMathVector bulge = GetSide(in, place, chord);
      const VekMathVector leaving = sense * slope->GetDirection(place, at[side]);
      return Bow{at[0].point, at[1].point, bulge, std::atan2(leaving.Dot(bulge), leaving.Dot(chord.Normalized()))};
    });
  };
  return {2, solve};
}

// The circle on the side of the support's normal, then the one beneath.
SectionFamily TangentAtGuide(const SectionInputs& in) {
  in.AllowOnly("a circle that is tangent along its guide", {kSlopes, kRadius, kAngles});
  const auto own =
      in.slopes[0] ? nullptr : std::make_shared<const SectionSlope>(in.MakeReferenceSlope(in.limits[0], false));
  const auto solve = [&in, own](int solution) {
    return FromEllipses(in, [&in, own, sense = solution == 0 ? 1 : -1](const SweepPlace& place) {
      const SectionSlope& slope = own ? *own : *in.slopes[0];
      const GuidePoint at = in.limits[0].At(place);
      const SectionSlope::Basis basis = slope.GetBasis(place, at);
      const double angle = slope.GetAngle(place);
      const double radius = sense * GetRadius(in, 0, place);
      const VekMathVector to_centre = radius * basis.Turned(angle + VekPIBY2);
      return Ellipse{at.point + to_centre, -to_centre, -radius * basis.Turned(angle)};
    });
  };
  return {2, solve};
}

// The centre swings about the guide, from facing the element to facing away, until it is one radius from the element.
Bow RollOnto(const SectionInputs& in, const LimitingElement& element, const SweepPlace& place, double sense) {
  const VekMathPoint start = in.limits[0].PointAt(place);
  const VekMathVector normal = in.path.GetPlane(place).GetNormal();
  const double radius = GetRadius(in, 0, place);
  const auto foot_of = [&](const VekMathPoint& point) {
    const std::optional<VekMathPoint> foot = element.FindNearestInPlane(point, normal);
    if (!foot) ThrowNoSection(in.path, place, "the section plane misses the support");
    return *foot;
  };
  const VekMathVector down = foot_of(start) - start;
  if (down.Norm() < in.path.GetTolerance().Resolution())
    ThrowNoSection(in.path, place, "the guide touches the support");
  const SectionSlope::Basis basis = {down.Normalized(), sense * GetSide(in, place, down)};
  const auto centre_at = [&](double swing) { return start + radius * basis.Turned(swing); };
  const auto clearance = [&](double swing) { return centre_at(swing).DistanceTo(foot_of(centre_at(swing))) - radius; };
  if (clearance(0) > 0) ThrowNoSection(in.path, place, "the support is more than a diameter from the guide");
  if (clearance(VekPI) < 0) ThrowNoSection(in.path, place, "the circle does not fit beside the support");

  const VekMathPoint centre = centre_at(VekFindRoot(clearance, {0, VekPI}, VekMathEpsilon * 100));
  const VekMathPoint end = foot_of(centre);
  if (!element.IsTangent({end, normal.Cross(end - centre)}))
    ThrowNoSection(in.path, place, "the circle leaves the support");
  const VekMathVector axis = sense * normal;
  return {start, end, (end - start).Cross(axis).Normalized(), (start - centre).GetAngleTo(end - centre, axis) / 2};
}

// The arc that faces the element, on each side of the guide; then the rest of each circle.
SectionFamily TangentToElement(const SectionInputs& in) {
  in.AllowOnly("an arc from a guide to a tangent support", {kRadius, kLimiters});
  if (in.given.limiting_elements.size() > 1 && in.given.limiting_elements[1])
    ThrowUndefinedSection("an arc has one tangent support");
  const auto solve = [&in, element = LimitingElement(*in.given.limiting_elements.front())](int solution) {
    return FromBows(in, [&in, element, solution](const SweepPlace& place) {
      Bow bow = RollOnto(in, element, place, solution % 2 == 0 ? 1 : -1);
      if (solution >= 2) bow.half_angle = Complement(bow.half_angle);
      return bow;
    });
  };
  return {4, solve};
}

}  // namespace

SectionFamily MakeCircles(const SectionInputs& in) {
  const std::size_t count = in.limits.size();
  if (in.radii.size() > 2) ThrowUndefinedSection("there are more than two radius laws");
  if (count + (in.middle ? 1 : 0) == 3) return ThroughThreeGuides(in);
  in.RequireCurves("this circle");
  if (in.middle && count < 2) return AboutMiddleGuide(in);
  if (count == 2 && in.Has(kRadius)) return ByRadius(in);
  if (count == 2 && (in.Has(kSlopes) || in.HasReference())) return BySlope(in);
  if (count == 1 && in.Has(kRadius) && in.Has(kLimiters)) return TangentToElement(in);
  if (count == 1 && in.Has(kRadius) && (in.Has(kSlopes) || in.HasReference())) return TangentAtGuide(in);
  ThrowUndefinedSection(
      "a circle needs a middle guide and a radius, three guides, two with a radius or a slope, or one with a radius "
      "and a support");
}

}  // namespace vek::freeform
