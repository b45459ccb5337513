/*
 * Works out the frame in which sections leave a guide, and the curvature that makes them osculate
 * the surface referred to. GetBasis combines an axis, from the section plane or the guide's
 * tangent, with a reference normal or an aim at another guide. Without section planes, the
 * constructor has PlanSkews fix how far the sections turn at the ends, vertices and border
 * directions, and GetSkew blends between those values. A reference element takes precedence over
 * the guide's support, and an aim over both.
 */
#include "freeform/swept/sections/section_slope.h"

#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>

namespace vek::freeform {
namespace {

// Beyond this a section would leave almost along its guide.
constexpr double kLargestSkew = VekDegreesToRadians(85);

const VekFrFCompositeCurve& RequireCurve(const SectionGuide& guide) {
  if (!guide.GetCurve()) ThrowUndefinedSection("a slope is imposed on a guide that is a point");
  return *guide.GetCurve();
}

// The second fundamental form of a surface, on a vector of its tangent plane.
double EvalSecondForm(const VekSurEvalResult& at, const VekMathVector& normal, const VekMathVector& direction) {
  // Solves direction = u * du + v * dv by ratios of areas. With du = (2, 0, 0), dv = (0, 1, 0) and
  // the direction along x, u is 0.5 and v is 0. The sign of the area cancels in both, so the
  // result is signed by `normal` whichever way du x dv points. Where the derivatives span no area,
  // the form is taken as 0.
  const double area = at.du.Cross(at.dv).Dot(normal);
  if (area == 0) return 0;
  const double u = direction.Cross(at.dv).Dot(normal) / area;
  const double v = at.du.Cross(direction).Dot(normal) / area;
  return (u * u * at.duu + 2 * u * v * at.duv + v * v * at.dvv).Dot(normal);
}

}  // namespace

// The law is read from slope_ after the argument has been moved into it, so slope_ must stay
// declared before angle_.
SectionSlope::SectionSlope(const SweepPath& path, const SectionGuide& guide, VekSectionSlope slope,
                           const VekCanonicProfileSweepInput& input)
    : path_(&path),
      slope_(std::move(slope)),
      angle_(path, slope_.angle),
      in_planes_(!input.no_spine),
      guide_(RequireCurve(guide)) {
  if (slope_.towards) {
    towards_.emplace(path, VekSectionGuide{slope_.towards, nullptr}, input);
  } else if (!slope_.element && !guide.GetCurve()->HasSupport()) {
    ThrowUndefinedSection("an angle or a slope needs a reference element, or a guide that lies on a support");
  } else if (!in_planes_) {
    // Needs guide_ and slope_, and runs last for that reason. In section planes the skews stay
    // empty, which GetSkew reads as 0.
    PlanSkews();
  }
}

bool SectionSlope::IsTangent() const {
  if (towards_) return false;
  const double slack = path_->GetTolerance().SmallAngle();
  // The sine accepts both 0 and a half turn, which lie on the same tangent line. A law that varies
  // is not tangent, even if it passes through 0.
  return !slope_.angle || (slope_.angle->IsConstant(slack) && std::abs(std::sin(slope_.angle->Eval(0))) <= slack);
}

std::optional<VekMathVector> SectionSlope::FindNormal(const VekFrFCCvParam& on_guide) const {
  const VekFrFCompositeCurve& guide = guide_.GetCompositeCurve();
  if (slope_.element) return slope_.element->GetNormalAlong(guide, on_guide);
  return guide.EvalSupportNormal(on_guide);
}

VekMathVector SectionSlope::GetNormal(const SweepPlace& place, const GuidePoint& at) const {
  const std::optional<VekMathVector> normal = FindNormal(at.param);
  if (!normal) ThrowNoSection(*path_, place, "the reference has no normal");
  return *normal;
}

SectionSlope::Basis SectionSlope::GetBasis(const SweepPlace& place, const GuidePoint& at) const {
  const VekTolerance& tolerance = path_->GetTolerance();
  const VekMathVector tangent = guide_.GetCompositeCurve().EvalTangent(at.param);
  VekMathVector axis = in_planes_ ? path_->GetPlane(place).GetNormal() : tangent;
  // A plane normal may point against the guide; flipping it keeps the angles turning about the
  // guide's own direction.
  if (axis.Dot(tangent) < 0) axis = -axis;
  if (towards_) {
    const VekMathVector aim = towards_->PointAt(place) - at.point;
    if (aim.Norm() < tolerance.SmallLength()) ThrowNoSection(*path_, place, "a guide meets the one it aims at");
    return {aim.Normalized(), axis.Cross(aim).Normalized()};
  }
  const VekMathVector across = axis.Cross(GetNormal(place, at));
  if (across.Norm() < tolerance.SmallAngle()) ThrowNoSection(*path_, place, "the section lies in the reference");
  const VekMathVector zero = across.Normalized();
  const double skew = GetSkew(at.param);
  // With T along x and N along z, zero is -y and zero x axis gives back z. If N leans along the
  // axis, the right direction is the part of N square to it. The skew turns zero towards the axis,
  // about that direction, so the two stay orthogonal.
  return {std::cos(skew) * zero + std::sin(skew) * axis, zero.Cross(axis)};
}

VekMathVector SectionSlope::GetCurvature(const SweepPlace& place, const GuidePoint& at,
                                         const VekMathVector& direction) const {
  // A slope that aims at another guide refers to no surface, so it asks for no curvature.
  if (towards_) return {};
  const VekMathVector normal = GetNormal(place, at);
  // In a plane that is oblique to the surface, a section must bend more to have the same normal curvature.
  const VekMathVector up = GetBasis(place, at).right;
  const double curvature = GetNormalCurvature(at, normal, direction.Rejection(normal));
  // A support that bends across the guide with a radius below the resolution has a crease or a cusp there at our
  // scale, as a swept tube does where its inner wall reaches the focal line of the guide: its curvature is no finite
  // condition, and a section made to meet it runs off without bound.
  if (std::abs(curvature) * path_->GetTolerance().Resolution() > 1)
    ThrowNoSection(*path_, place, "the support bends across the guide more tightly than the resolution");
  // If `up` is 60 degrees from the normal, the dot product is 0.5 and the section bends twice as
  // much.
  return curvature / up.Dot(normal) * up;
}

double SectionSlope::GetNormalCurvature(const GuidePoint& at, const VekMathVector& normal,
                                        const VekMathVector& direction) const {
  if (!slope_.element) {
    // The constructor has made sure of a support when there is no element. The guide's parameter
    // is first carried over to the support curve, whose own parameter may differ.
    const VekFrFArc& arc = guide_.GetCompositeCurve().GetArc(at.param.index);
    const VekPCurve& trace = *arc.GetSupportCurve();
    return EvalSecondForm(trace.GetSurface().Eval(trace.EvalUV(arc.ToSupportCurve(at.param.param)), 2), normal,
                          direction);
  }
  // An element only has normals. They are read behind the guide, since it may end there.
  const double step = path_->GetTolerance().CoarseLength();
  // A missing normal is replaced by the one at the guide, which is square to `direction` and so
  // gives a tilt of 0.
  const auto tilt = [&](double back) {
    return slope_.element->GetNormal(at.point - back * direction).value_or(normal).Dot(direction);
  };
  // A one-sided difference of second order; the tilt at the guide itself is 0 and drops out. For a
  // curvature of 0.5 and a step of 0.01, the tilts are 0.005 and 0.01, and (0.02 - 0.01) / 0.02
  // gives 0.5 again.
  return (4 * tilt(step) - tilt(2 * step)) / (2 * step);
}

void SectionSlope::PlanSkews() {
  const VekFrFCompositeCurve& guide = guide_.GetCompositeCurve();
  const VekFrFCCvParam start = guide.GetStart();
  const VekFrFCCvParam end = guide.GetEnd();
  // The entries at 0 and 1 are always present, and GetSkew relies on them. On a closed guide both
  // compare the end with the start, so that the sections meet at the seam.
  skews_ = {MakeSkew(0, guide.IsClosed() ? end : start, start), MakeSkew(1, end, guide.IsClosed() ? start : end)};
  for (int arc = 1; arc < guide.GetNbCurves(); ++arc) {
    const Skew skew = MakeSkew(guide_.GetArcInterval(arc).low, guide.GetArcEnd(arc - 1), guide.GetArcStart(arc));
    const bool turns = std::max(std::abs(skew.before), std::abs(skew.after)) > guide.GetTolerance().SmallAngle();
    if (turns || FindBorderDirection(guide.GetArc(arc).GetStartPoint())) skews_.push_back(skew);
  }
  for (const VekSectionSlope::BorderDirection& border : slope_.border_directions) {
    const VekFrFCCvParam place = ComputeDistanceMinPtCcv(border.origin, guide).param;
    // The loop above has dealt with the vertices. A second entry at the same w would leave GetSkew
    // an interval of no length to divide by.
    if (guide.FindVertex(place, guide.GetTolerance().CoarseLength())) continue;
    if (FindBorderDirection(guide.EvalPoint(place))) skews_.push_back(MakeSkew(guide_.ToW(place), place, place));
  }
  // Border directions were appended out of order, and GetSkew searches by w.
  std::ranges::sort(skews_, {}, &Skew::w);
}

std::optional<VekMathVector> SectionSlope::FindBorderDirection(const VekMathPoint& point) const {
  const auto& borders = slope_.border_directions;
  const auto distance = [&](const VekSectionSlope::BorderDirection& border) { return border.origin.DistanceTo(point); };
  const auto nearest = std::ranges::min_element(borders, {}, distance);
  // A border direction counts only within the coarse length of the point; with no borders the
  // first test ends the check.
  if (nearest == borders.end() || distance(*nearest) > path_->GetTolerance().CoarseLength()) return std::nullopt;
  return nearest->direction;
}

// Both sides of a vertex must leave along one line: the given one, else the crease of the support, else the bisector.
SectionSlope::Skew SectionSlope::MakeSkew(double w, const VekFrFCCvParam& before, const VekFrFCCvParam& after) const {
  const VekFrFCompositeCurve& guide = guide_.GetCompositeCurve();
  const auto normal = [&](const VekFrFCCvParam& place) { return FindNormal(place).value_or(VekMathVector()); };
  const auto across = [&](const VekFrFCCvParam& place) {
    return guide.EvalTangent(place).Cross(normal(place)).Normalized();
  };
  // Where the normals differ, their cross product runs along both tangent planes, which is the
  // line of the crease.
  const bool on_crease = !normal(before).IsParallel(normal(after), guide.GetTolerance().AngularResolution());
  const VekMathVector common =
      FindBorderDirection(guide.EvalPoint(after))
          .value_or(on_crease ? normal(before).Cross(normal(after)) : across(before) + across(after));
  const auto skew = [&](const VekFrFCCvParam& place) {
    // A line has no sense, so angles are reduced by half turns: 170 degrees becomes -10. On a flat
    // support, a guide that turns by 40 degrees towards N x T gets a bisector with skews of 20
    // before and -20 after.
    return std::remainder(std::atan2(common.Dot(guide.EvalTangent(place)), common.Dot(across(place))), VekPI);
  };
  // Both skews are then 0, and the sections leave square to the guide on either side.
  if (std::max(std::abs(skew(before)), std::abs(skew(after))) > kLargestSkew) return {w};
  return {w, skew(before), skew(after)};
}

double SectionSlope::GetSkew(const VekFrFCCvParam& on_guide) const {
  if (skews_.empty()) return 0;
  const double w = guide_.ToW(on_guide);
  // Two arcs share the w of their vertex. Shifting the search slightly into the arc makes its end
  // read `before` and the start of the next arc read `after`.
  const double on_own_side = std::lerp(w, guide_.GetArcInterval(on_guide.index).Middle(), VekMathLooseEpsilon);
  // Leaving out the first and last entries means that there is one on either side of the place,
  // even at w 0 or 1.
  const auto next = std::ranges::upper_bound(skews_.begin() + 1, skews_.end() - 1, on_own_side, {}, &Skew::w);
  const Skew& last = *(next - 1);
  return std::lerp(last.after, next->before, SmoothStep((w - last.w) / (next->w - last.w)));
}

// The aimed guide gives only a point to aim at, so breaks in its tangent do not matter.
void SectionSlope::AddBreaks(int arc, std::vector<VekKnot>& breaks) const {
  angle_.AddBreaks(arc, breaks);
  if (towards_) towards_->AddBreaks(arc, breaks, 0);
}

}  // namespace vek::freeform
