/*
 * Builds a single Bezier arc that bridges two curves, meeting each at a chosen point with
 * position, tangent or curvature contact. The setters check their values and store them per side,
 * and nothing is evaluated until Compute runs. Compute reads both sides, turns each into a
 * HermiteEnd, derives the degree from the two continuities and creates the arc through the
 * factory. Bad arguments and a missing curve throw, while geometry that admits no arc returns
 * kFailure with the reason in failure_. Both curves must therefore be set before Compute, and the
 * result getters have an arc to report after it has succeeded.
 */
#include <vek/base/error.h>
#include <vek/freeform/blend/blend_curve.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>

#include <cmath>

#include "freeform/blend/hermite_end.h"

using vek::freeform::HermiteEnd;

// The inputs of one end of the arc. The defaults ask for tangent contact at tension 1, so a side
// needs no more than its curve and parameter. An empty tangent means that direction and curvature
// are taken from the curve itself.
struct VekBlendCurve::Side {
  VekRef<const VekCurve> curve;
  int index = 0;
  VekCrvParam param = 0;
  VekOrientation orientation = kVekPositive;
  int continuity = 1;
  double tension = 1;
  double curvature_tension = 0;
  std::optional<VekMathVector> tangent;  // imposed, unit
  VekMathVector curvature;               // imposed, orthogonal to the tangent
};

namespace {

// Callers go on to use the checked value right after this call, so it must leave by throwing.
void ThrowBadValue(const char* what) { VekThrowInput(VekKorvexInputError::kWrongTopology, {what}); }

}  // namespace

// Keeps the address of the factory, which must outlive this object because Compute creates the arc
// through it.
VekBlendCurve::VekBlendCurve(VekGeoFactory& factory)
    : factory_(&factory), sides_(std::make_unique<std::array<Side, 2>>()) {}

// Defined here because destroying the unique_ptr needs Side to be a complete type, and Side is
// declared in this source.
VekBlendCurve::~VekBlendCurve() = default;

// Sides are numbered from 1 for callers and from 0 in the array, so side 2 is element 1. Compute
// walks the array directly and adds 1 again in its messages.
VekBlendCurve::Side& VekBlendCurve::At(int side) {
  if (side != 1 && side != 2) ThrowBadValue("Side");
  return (*sides_)[side - 1];
}

// The non-const overload looks up without writing, so both share one range check.
const VekBlendCurve::Side& VekBlendCurve::At(int side) const { return const_cast<VekBlendCurve*>(this)->At(side); }

// A null curve is accepted here and refused later by Compute. The index does not affect the
// geometry; it is reported back and used in failure texts.
void VekBlendCurve::SetCurve(int side, const VekCurve* curve, int index, VekCrvParam param) {
  Side& s = At(side);
  s.curve = curve;
  s.index = index;
  s.param = param;
}

// The value later multiplies the unit tangent and selects the side of a knot to evaluate on, so
// nothing but the two named directions is let through.
void VekBlendCurve::SetOrientation(int side, VekOrientation orientation) {
  if (orientation != kVekPositive && orientation != kVekNegative) ThrowBadValue("Orientation");
  At(side).orientation = orientation;
}

int VekBlendCurve::SetContinuity(int side, int continuity) {
  Side& s = At(side);
  if (continuity < 0 || continuity > 2) ThrowBadValue("Continuity");
  s.continuity = continuity;
  return kSuccess;
}

int VekBlendCurve::SetTension(int side, double tension) {
  Side& s = At(side);
  // Written as a negated comparison so that NaN is refused too, since NaN > 0 is false; the second
  // test refuses infinity.
  if (!(tension > 0) || !std::isfinite(tension)) ThrowBadValue("Tension");
  s.tension = tension;
  return kSuccess;
}

int VekBlendCurve::SetCurvatureTension(int side, double tension) {
  Side& s = At(side);
  // Zero and negative values are allowed here, unlike for the tangent tension.
  if (!std::isfinite(tension)) ThrowBadValue("CurvatureTension");
  s.curvature_tension = tension;
  return kSuccess;
}

void VekBlendCurve::ImposeDirections(int side, const VekMathVector& tangent, const VekMathVector& curvature) {
  Side& s = At(side);
  if (tangent.SquareNorm() == 0) ThrowBadValue("Direction");
  const VekMathVector unit = tangent.Normalized();
  s.tangent = unit;
  // Removes the part of the curvature along the tangent, keeping the two orthogonal as Compute
  // expects. With tangent (2,0,0) and curvature (3,4,0), the unit is (1,0,0) and (0,4,0) is
  // stored.
  s.curvature = curvature - curvature.Dot(unit) * unit;
}

void VekBlendCurve::ReleaseDirections(int side) {
  Side& s = At(side);
  s.tangent.reset();
  s.curvature = {};
}

int VekBlendCurve::GetContinuity(int side) const { return At(side).continuity; }
double VekBlendCurve::GetTension(int side) const { return At(side).tension; }
double VekBlendCurve::GetCurvatureTension(int side) const { return At(side).curvature_tension; }
VekOrientation VekBlendCurve::GetOrientation(int side) const { return At(side).orientation; }
const VekCurve* VekBlendCurve::GetCurve(int side) const { return At(side).curve.Get(); }
int VekBlendCurve::GetCurveIndex(int side) const { return At(side).index; }

// Returns kFailure with a text in failure_ when the points or tensions allow no arc, and throws
// when a curve is missing. result_ is assigned on the success path alone.
int VekBlendCurve::Compute() {
  failure_.clear();
  std::array<VekCrvEvalResult, 2> at;
  for (int i = 0; i < 2; ++i) {
    const Side& s = (*sides_)[i];
    if (!s.curve) VekThrowInput(VekKorvexInputError::kNullInput, {"VekBlendCurve", "VekCurve"});
    // The arc continues the part of the curve that lies behind the point, seen in the direction it leaves.
    const VekKnotSide behind = s.orientation > 0 ? VekKnotSide::kBefore : VekKnotSide::kAfter;
    // The continuity doubles as the derivative order: 0 needs the point, 1 also d1, 2 also d2. The
    // code below reads no derivative beyond that order.
    at[i] = s.curve->Eval(s.param, s.continuity, behind);
  }
  const double chord = at[0].point.DistanceTo(at[1].point);
  // The chord scales the velocities and the pole reach below, so a vanishing one leaves no arc to
  // shape.
  if (chord <= factory_->GetResolution()) {
    failure_ = "the two points fall together";
    return kFailure;
  }

  std::array<HermiteEnd, 2> ends;
  for (int i = 0; i < 2; ++i) {
    const Side& s = (*sides_)[i];
    HermiteEnd& end = ends[i];
    end.point = at[i].point;
    end.continuity = s.continuity;
    if (s.continuity < 1) continue;
    const double speed = at[i].d1.Norm();
    // An imposed tangent skips this test, because the derivatives of the curve then do not enter
    // the result.
    if (!s.tangent && speed <= 1e-12 * std::max(1.0, chord)) {
      failure_ = VekText("curve ", s.index, " of side ", i + 1, " has no tangent at its point");
      return kFailure;
    }
    const VekMathVector unit = at[i].d1 / speed;
    const VekMathVector leaving = s.tangent ? *s.tangent : s.orientation * unit;
    // Scaling by the chord makes a tension independent of model size: tension 1 gives a speed
    // equal to the distance between the points.
    end.velocity = s.tension * chord * leaving;
    if (s.continuity < 2) continue;
    // The curvature vector does not depend on the direction of travel.
    const VekMathVector curvature = s.tangent ? s.curvature : (at[i].d2 - at[i].d2.Dot(unit) * unit) / (speed * speed);
    end.acceleration = vek::freeform::GetAccelerationFor(end.velocity, curvature, s.curvature_tension * chord);
  }

  // The poles after an end carry its tangent and curvature; the last of them lies about continuity x tension x chord
  // / degree from the point. A tension that keeps it within the resolution turns the arc before it leaves the point by
  // a resolution, and the contact asked for would hold at the point only. An arc too short to carry its contact at the
  // unit tension is no reason to refuse: it is that short at any tension.
  const int degree = 1 + ends[0].continuity + ends[1].continuity;
  // With tangency on both sides the degree is 3, so a chord of 30 gives a unit reach of 10. At
  // resolution 0.001, tension 0.5 reaches 5 and passes, while tension 0.00001 reaches 0.0001 and
  // fails.
  for (int i = 0; i < 2; ++i) {
    const Side& s = (*sides_)[i];
    const double unit_reach = ends[i].continuity * chord / degree;
    const double reach = s.tension * unit_reach;
    if (ends[i].continuity < 1 || reach >= factory_->GetResolution() || unit_reach < factory_->GetResolution()) {
      continue;
    }
    failure_ = VekText(vek::freeform::kTensionWithinResolutionKey, ": side ", i + 1, ": the tension ", s.tension,
                       " keeps the poles that carry ", ends[i].continuity == 1 ? "the tangency" : "the curvature",
                       " within ", reach, " of the point, inside the resolution ", factory_->GetResolution());
    return kFailure;
  }

  std::vector<VekMathPoint> poles = vek::freeform::GetHermiteArc(ends[0], ends[1]);
  // A Bezier knot vector has no inner knots, so the arc needs exactly degree + 1 poles, four for a
  // cubic.
  VekNurbsCurve* arc =
      factory_->CreateNurbsCurve(VekWithLengthLikeKnots({VekKnotVector::Bezier(degree), std::move(poles)}));
  // result_ must take hold of the arc before the factory lets go of it.
  result_ = arc;
  factory_->Remove(arc);  // the engine holds it
  return kSuccess;
}

VekCurve* VekBlendCurve::GetResult() const { return result_.Get(); }

// Before a successful Compute there is no arc, and default limits are returned.
VekCrvLimits VekBlendCurve::GetResultLimits() const { return result_ ? result_->GetLimits() : VekCrvLimits{}; }

// Both sides get curve index 1 and keep the defaults of Side. The caller may still adjust them and
// has to call Compute itself.
std::unique_ptr<VekBlendCurve> VekTarnCreateBlendCurve(VekGeoFactory& factory, const VekCurve* first,
                                                       VekCrvParam first_param, const VekCurve* second,
                                                       VekCrvParam second_param) {
  auto blend = std::make_unique<VekBlendCurve>(factory);
  blend->SetCurve(1, first, 1, first_param);
  blend->SetCurve(2, second, 1, second_param);
  return blend;
}
