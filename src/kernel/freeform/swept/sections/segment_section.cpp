/*
 * Builds sections that are one straight segment, as a pair of functions that give its two ends at
 * a place. MakeSegments picks the construction from the guides: between two of them, about a
 * middle one, or from one at an angle. The constructions supply rays, and MakeEnd puts an end at
 * the origin of its ray, at a length along it, or on a limiting element. Elements are traced over
 * the stations when a shape is made, so a miss there is reported before the shape is used. The
 * shapes refer to the inputs and must not outlive them.
 */
#include <algorithm>
#include <memory>

#include "freeform/swept/sections/limiting_element.h"
#include "freeform/swept/sections/section_inputs.h"

namespace vek::freeform {
namespace {

using enum SectionInputs::Extra;

/// The half line, of unit scale, on which one end of the segment lies.
using Ray = std::function<VekMathLine(const SweepPlace&)>;
using End = std::function<VekMathPoint(const SweepPlace&)>;

// At scale 1 a parameter is a distance, so lengths and hits can be passed to EvalPoint as they
// are.
VekMathLine UnitLine(const VekMathPoint& origin, const VekMathVector& direction) { return {origin, direction, 1}; }

// The crossing is found once and then followed from station to station, so that the end stays on one sheet.
End EndOnElement(const SectionInputs& in, Ray ray, LimitingElement element) {
  const auto require = [&in](std::optional<double> hit, const SweepPlace& place) {
    if (!hit) ThrowNoSection(in.path, place, "the segment misses its limiting element");
    return *hit;
  };
  // Seeds are kept by arc, because parameters compare only within one. The first station of an arc
  // searches afresh, and the others follow the hit before them.
  std::vector<std::vector<std::pair<VekCrvParam, double>>> seeds(in.path.GetGuide().GetNbCurves());
  for (const SweepPlace& place : in.stations) {
    auto& on_arc = seeds[place.on_guide.index];
    const VekMathLine line = ray(place);
    const std::optional<double> hit =
        on_arc.empty() ? element.FindFirstHit(line) : element.FollowHit(line, on_arc.back().second);
    on_arc.emplace_back(place.on_guide.param, require(hit, place));
  }
  // The stations run along the guide, where the parameter may fall; the search below needs it to
  // rise.
  for (auto& on_arc : seeds) std::ranges::sort(on_arc);
  return [=](const SweepPlace& place) {
    const auto& on_arc = seeds[place.on_guide.index];
    // An arc has at least five stations, so there is a seed on both sides. If the parameter equals
    // that of a station, either neighbour chosen gives the hit of that station.
    const auto next = std::upper_bound(on_arc.begin() + 1, on_arc.end() - 1, std::pair(place.on_guide.param, 0.0));
    const auto last = next - 1;
    // With hits 12 and 16 at parameters 1 and 2, the parameter 1.5 starts from 14. This is only a
    // start: FollowHit finds the actual crossing.
    const double seed =
        std::lerp(last->second, next->second, (place.on_guide.param - last->first) / (next->first - last->first));
    const VekMathLine line = ray(place);
    return line.EvalPoint(require(element.FollowHit(line, seed), place));
  };
}

// A point limits the segments by the plane through it that is parallel to the reference.
LimitingElement MakeElement(const SectionInputs& in, const VekGeometry& geometry) {
  // With limit_plane_follows_reference the geometry is ignored, and the last limit guide gives the
  // point. Point and normal are both read at the first station, so one fixed plane limits the
  // whole sweep.
  const std::optional<VekMathPoint> point =
      in.given.limit_plane_follows_reference ? in.limits.back().PointAt(in.stations.front()) : AsPoint(geometry);
  if (!point) return LimitingElement(geometry);
  const SectionGuide& guide = in.limits.front();
  const std::optional<VekMathVector> normal =
      in.MakeReferenceSlope(guide, false).FindNormal(guide.At(in.stations.front()).param);
  if (!normal) ThrowNoSection(in.path, in.stations.front(), "the reference has no normal");
  return {VekMathPlane(*point, *normal), in.path.GetTolerance()};
}

End MakeEnd(const SectionInputs& in, int side, Ray ray, bool takes_elements) {
  const std::vector<VekRef<VekGeometry>>& elements = in.given.limiting_elements;
  // An element takes precedence over a length on the same side. A null element leaves its side to
  // the length, so the two ends can be limited in different ways.
  if (takes_elements && side < std::ssize(elements) && elements[side])
    return EndOnElement(in, ray, MakeElement(in, *elements[side]));
  if (side >= std::ssize(in.lengths)) return [ray](const SweepPlace& place) { return ray(place).GetOrigin(); };
  // The law is held by reference and belongs to the inputs. A negative length puts the end behind
  // the origin of the ray.
  return [ray, &length = in.lengths[side]](const SweepPlace& place) { return ray(place).EvalPoint(length.At(place)); };
}

SectionShape Join(End start, End end) {
  return [=](const SweepPlace& place) { return Section{{VekKnotVector::Bezier(1), {start(place), end(place)}}}; };
}

// Each end is prolonged away from the other.
SectionFamily BetweenPoints(const SectionInputs& in, End first, End second) {
  const auto away = [&in](End from, End other) -> Ray {
    return [=, &in](const SweepPlace& place) {
      const VekMathPoint origin = from(place);
      const VekMathVector chord = origin - other(place);
      // The ray runs from the other end through this one, so positive lengths extend the segment:
      // ends at 0 and 10 with lengths 2 and 3 move to -2 and 13. Where the ends meet, the chord
      // has no direction, and one is borrowed from just beside while the origin stays.
      if (chord.Norm() > in.path.GetTolerance().SmallLength()) return UnitLine(origin, chord);
      const SweepPlace inside = StepInside(in.path, place);
      return UnitLine(origin, from(inside) - other(inside));
    };
  };
  // Without lengths or limiters no rays are made, so ends that meet simply give a segment of no
  // length.
  if (!in.Has(kLengths) && !in.Has(kLimiters)) return SectionFamily::Single(Join(first, second));
  return SectionFamily::Single(Join(MakeEnd(in, 0, away(first, second), in.Has(kLimiters)),
                                    MakeEnd(in, 1, away(second, first), in.Has(kLimiters))));
}

End PointOf(const SectionGuide& guide) {
  return [&guide](const SweepPlace& place) { return guide.PointAt(place); };
}

// The ruling along which a draft surface touches the cone whose apex is on the guide and whose axis is the normal.
VekMathVector FindDraftRuling(const SectionInputs& in, const SectionSlope& slope, const SweepPlace& place,
                              const GuidePoint& at, double angle) {
  const std::optional<VekMathVector> normal = slope.FindNormal(at.param);
  if (!normal) ThrowNoSection(in.path, place, "the reference has no normal");
  const VekMathVector tangent = in.limits.front().GetCurve()->EvalTangent(at.param);
  const VekMathVector level = tangent.Rejection(*normal);
  // The plane of guide and ruling touches the cone when cos(angle) * T.N = sin(angle) * |level| *
  // forward, where `forward` is the cosine between the outward direction and the level part of the
  // tangent. A guide that climbs at 30 degrees with a draft of 45 gives 0.354 / 0.612 = 0.577.
  // With a draft of 20 it gives 0.470 against 0.296, and no plane through the guide touches the
  // cone.
  const double rise = std::cos(angle) * tangent.Dot(*normal);
  const double run = std::sin(angle) * level.Norm();
  const double slack = in.path.GetTolerance().SmallAngle();
  if (std::abs(rise) > std::abs(run) + slack || level.Norm() < slack)
    ThrowNoSection(in.path, place, "the guide is steeper than the draft");
  // A run near 0 has passed the test above only with a rise near 0, so the ruling is set square to
  // the guide instead of dividing. The clamp keeps a ratio that is over 1 within the slack from
  // making the root below undefined.
  const double forward = std::abs(run) <= slack ? 0 : std::clamp(rise / run, -1.0, 1.0);
  const VekMathVector outward =
      forward * level.Normalized() + std::sqrt(1 - forward * forward) * level.Cross(*normal).Normalized();
  return std::cos(angle) * outward + std::sin(angle) * *normal;
}

// The four lines that make one angle with the reference, quadrant by quadrant.
double InQuadrant(double angle, int quadrant) {
  // An angle of 30 degrees becomes 30, 150, 210 and -30.
  const double turned[] = {angle, VekPI - angle, VekPI + angle, -angle};
  return turned[quadrant];
}

// A functional guide replaces the reference altogether: the angle is then measured from the line
// towards it.
SectionSlope MakeSlope(const SectionInputs& in) {
  if (!in.functional) return in.MakeReferenceSlope(in.limits.front(), true);
  VekSectionSlope slope;
  slope.towards = in.given.functional_guide->curve;
  if (!slope.towards) ThrowUndefinedSection("the functional guide of a segment must be a wire");
  if (!in.given.angles.empty()) slope.angle = in.given.angles.front();
  return {in.path, in.limits.front(), std::move(slope), in.given};
}

// The first length runs along the direction and the second against it.
SectionFamily AtAngle(const SectionInputs& in) {
  if (in.functional) {
    in.AllowOnly("a segment towards a functional guide", {kFunctional, kAngles, kLengths, kLimiters});
  } else {
    in.AllowOnly("a segment from one guide", {kAngles, kLengths, kLimiters, kCone});
  }
  // The following plane is named separately, since Has(kLimiters) is false when it is set.
  const bool is_limited = in.Has(kLengths) || in.Has(kLimiters) || in.given.limit_plane_follows_reference;
  if (!is_limited && !in.functional)
    ThrowUndefinedSection("a segment from one guide needs a length or a limiting element");
  // Shared, because the shapes of the four solutions keep using the slope after this function has
  // returned.
  const auto slope = std::make_shared<const SectionSlope>(MakeSlope(in));
  const auto solve = [&in, slope, is_limited](int quadrant) {
    const auto ray = [&](double sense) -> Ray {
      return [=, &in](const SweepPlace& place) {
        const GuidePoint at = in.limits.front().At(place);
        const double angle = InQuadrant(slope->GetAngle(place), quadrant);
        return UnitLine(at.point, sense * (in.given.cone ? FindDraftRuling(in, *slope, place, at, angle)
                                                         : slope->GetBasis(place, at).Turned(angle)));
      };
    };
    // Lengths of 5 and 2 give a segment from 5 to -2 along the direction. With a single length,
    // the second end stays on the guide.
    if (is_limited) return Join(MakeEnd(in, 0, ray(1), true), MakeEnd(in, 1, ray(-1), true));
    return Join(PointOf(in.limits.front()), [&in, ahead = ray(1)](const SweepPlace& place) {
      const VekMathLine line = ahead(place);
      // The distance to the functional guide is laid off along the turned direction, so the
      // segment ends on that guide only where the angle is 0.
      return line.EvalPoint(line.GetOrigin().DistanceTo(in.functional->PointAt(place)));
    });
  };
  return {4, solve};
}

}  // namespace

SectionFamily MakeSegments(const SectionInputs& in) {
  const std::size_t count = in.limits.size();
  // MakeEnd is asked for sides 0 and 1 only, so a third entry would go unnoticed.
  if (in.lengths.size() > 2 || in.given.limiting_elements.size() > 2)
    ThrowUndefinedSection("a segment has only two ends to limit");
  // This must come before the plain case of two guides: the second guide only places the limiting
  // plane here. Without a reference the two guides are simply joined.
  if (count == 2 && in.given.limit_plane_follows_reference && in.HasReference()) return AtAngle(in);
  if (count == 2) {
    in.AllowOnly("a segment between two guides", {kLengths, kLimiters});
    return BetweenPoints(in, PointOf(in.limits[0]), PointOf(in.limits[1]));
  }
  if (count != 1) ThrowUndefinedSection(VekText("a segment has one or two limit guides, not ", count));
  if (!in.middle) return AtAngle(in);
  in.AllowOnly("a segment about a middle guide", {kMiddle, kLengths, kLimiters});
  return BetweenPoints(in, PointOf(in.limits[0]), [&in](const SweepPlace& place) {
    // A ratio of 2 goes as far beyond the middle guide as the first guide lies before it: from 0
    // with the middle at 3, the end is at 6.
    return in.limits[0].PointAt(place).Lerp(in.middle->PointAt(place), 2);
  });
}

}  // namespace vek::freeform
