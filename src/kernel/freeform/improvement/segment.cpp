/*
 * Evaluates a segment by its length s in the direction of travel: the given curve, read through
 * its arc length, plus the sum of its bends. Places and jets are in the chart, while their
 * derivatives are taken by length in space. A bend is a fixed polynomial scaled by its reach, so
 * one table yields its displacement, derivatives and peak.
 */
#include "freeform/improvement/segment.h"

#include <vek/geometry/curves/pcurve.h>

#include <array>

namespace vek::freeform {
namespace {

/// A bend as a polynomial in the distance from its end over its reach, and the power of the reach that scales it.
struct Profile {
  std::array<double, 6> coefficients;
  int power;
  double peak;
};

const Profile& ProfileOf(Bend::Kind kind) {
  // Indexed by Bend::Kind, so the rows must keep the order of its enumerators; coefficients rise
  // from the constant term. The peak of kCurl is at x = 0.4: 0.5 * 0.16 * 0.216 = 0.01728.
  static constexpr Profile kProfiles[] = {{{1, 0, 0, -10, 15, -6}, 0, 1},
                                          {{1, -3, 3, -1, 0, 0}, 0, 1},
                                          {{0, 1, 0, -6, 8, -3}, 1, 16.0 / 81},
                                          {{0, 0, 0.5, -1.5, 1.5, -0.5}, 2, 0.01728},
                                          {{1, -1, 0, 0, 0, 0}, 0, 1}};
  return kProfiles[static_cast<int>(kind)];
}

double Power(double base, int power) { return power == 0 ? 1 : power == 1 ? base : base * base; }

}  // namespace

double Bend::Peak(Kind kind, double reach) { return ProfileOf(kind).peak * Power(reach, ProfileOf(kind).power); }

// The arc length reads the member stretch_, as the parameter has been moved from, so stretch_ must
// stay declared before arc_length_.
Segment::Segment(int piece, VekCurvesImprovement::Piece stretch, Chart chart, int support, Freedom freedom)
    : piece_(piece),
      stretch_(std::move(stretch)),
      chart_(chart),
      support_(support),
      freedom_(freedom),
      arc_length_(*stretch_.curve, stretch_.limits) {}

VekCrvParam Segment::ParamAt(double s) const {
  return arc_length_.ParamAt(stretch_.orientation > 0 ? s : GetLength() - s);
}

double Segment::LengthAt(VekCrvParam param) const {
  const double length = arc_length_.LengthAt(param);
  return stretch_.orientation > 0 ? length : GetLength() - length;
}

VekKnotSide Segment::SideOf(VekCrvParam param) const {
  // At the upper limit the derivatives come from before it, so a knot there does not bring in the
  // curve beyond the stretch.
  return param < stretch_.limits.high ? VekKnotSide::kAfter : VekKnotSide::kBefore;
}

VekMathPoint Segment::GivenPointAt(double s) const { return stretch_.curve->EvalPoint(ParamAt(s)); }

VekMathVector Segment::PlaceAt(double s) const {
  const VekMathVector given = chart_.GetSurface()
                                  ? Chart::Coordinates(stretch_.curve->As<VekPCurve>()->EvalUV(ParamAt(s)))
                                  : GivenPointAt(s).AsVector();
  return given + BendsAt(s).value;
}

Jet Segment::JetAt(VekFrFArcEnd end) const {
  const Jet given = GivenJetAt(end), added = BendsAt(LengthOf(end));
  return {PlaceAt(LengthOf(end)), given.d1 + added.d1, given.d2 + added.d2};
}

Jet Segment::GivenJetAt(VekFrFArcEnd end) const {
  const VekCurve& curve = *stretch_.curve;
  VekCrvParam param = ParamAt(LengthOf(end));
  // Where the curve comes to a halt its direction is that of just before.
  if (curve.Eval(param, 1, SideOf(param)).d1.Norm() * stretch_.limits.Span() < 1e-7 * GetLength()) {
    param = std::lerp(param, stretch_.limits.Middle(), 1e-5);
  }
  const VekCrvEvalResult in_space = curve.Eval(param, 2, SideOf(param));
  VekMathVector d1 = in_space.d1, d2 = in_space.d2;
  if (chart_.GetSurface()) {
    const VekPCrvEvalResult on_surface = curve.As<VekPCurve>()->EvalUV(param, 2, SideOf(param));
    d1 = Chart::Coordinates(on_surface.d1);
    d2 = Chart::Coordinates(on_surface.d2);
  }
  const double square_speed = in_space.d1.SquareNorm();
  // No direction even after the step inward, so both derivatives are zero.
  if (square_speed == 0) return {};
  // The value stays empty because JetAt takes the place from PlaceAt. Reversal flips only the
  // first derivative; the second keeps its sign, as s enters it squared.
  return {{},
          d1 * (stretch_.orientation / std::sqrt(square_speed)),
          (d2 - d1 * (in_space.d1.Dot(in_space.d2) / square_speed)) / square_speed};
}

Jet Segment::BendsAt(double s) const {
  Jet sum;
  for (const Bend& bend : bends) {
    const double x = std::abs(s - LengthOf(bend.end)) / bend.reach;
    if (x > 1) continue;
    const Profile& profile = ProfileOf(bend.kind);
    double value = 0, d1 = 0, half_d2 = 0;
    for (auto c = profile.coefficients.rbegin(); c != profile.coefficients.rend(); ++c) {
      // These three must be updated in this order, as each uses the old value of the one after it.
      half_d2 = half_d2 * x + d1;
      d1 = d1 * x + value;
      value = value * x + *c;
    }
    // Negative at the far end, which cancels in the first derivative: a turn there gives amount *
    // -reach * (1 / -reach), the amount itself.
    const double unit = bend.end == VekFrFArcEnd::kStart ? bend.reach : -bend.reach;  // ds / dx
    const VekMathVector amount = bend.amount * Power(unit, profile.power);
    sum = {sum.value + amount * value, sum.d1 + amount * (d1 / unit), sum.d2 + amount * (2 * half_d2 / (unit * unit))};
  }
  return sum;
}

VekMathVector Segment::CurvatureRateAt(VekFrFArcEnd end) const {
  const VekCrvParam param = ParamAt(LengthOf(end));
  const VekCrvEvalResult jet = stretch_.curve->Eval(param, 3, SideOf(param));
  const double speed = jet.d1.Norm();
  if (speed == 0) return {};
  const VekMathVector tangent = jet.d1 / speed;
  const VekMathVector rate = (jet.d3 - jet.d2 * (3 * jet.d2.Dot(tangent) / speed)).Rejection(tangent);
  // A third derivative changes sign with the direction of travel, unlike the second one in
  // GivenJetAt.
  return rate * (stretch_.orientation / (speed * speed * speed));
}

}  // namespace vek::freeform
