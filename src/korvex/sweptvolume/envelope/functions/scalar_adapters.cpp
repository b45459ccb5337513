/*
 * Presents vector-valued curves, patches and envelope points as plain scalar functions that
 * solvers and approximators accept. The component adapters ask the point function's cached
 * accessors for a whole vector and keep one coordinate, so adapters for x, y and z over one
 * function share its cache. The two-variable adapter also scales its arguments and corrects the
 * derivatives for it. The sphere adapter evaluates the envelope directly and subtracts a radius
 * from a distance. The underlying functions are held by reference and must outlive the adapters
 * and their duplicates.
 */
#include "sweptvolume/envelope/functions/scalar_adapters.h"

#include "sweptvolume/envelope/functions/envelope_function.h"

#include <vek/base/error.h>

#include <cmath>

namespace korvex::sweptvolume {

namespace {

double Pick(const VekMathVector& v, int component) { return component == 0 ? v.x : component == 1 ? v.y : v.z; }

}  // namespace

VekVswpComponentFunctionX::VekVswpComponentFunctionX(const VekVswpPointFunctionX& function, int component)
    : VekMathBasisFunctionX(function.GetTolerance()), function_(function), component_(component) {}

double VekVswpComponentFunctionX::Eval(double x) const { return Pick(function_.GetPoint(x).AsVector(), component_); }
double VekVswpComponentFunctionX::EvalFirstDeriv(double x) const {
  return Pick(function_.GetFirstDeriv(x), component_);
}
// Below the level named at GetSecondDeriv the accessor answers the first derivative, and that
// value passes through here unchanged.
double VekVswpComponentFunctionX::EvalSecondDeriv(double x) const {
  return Pick(function_.GetSecondDeriv(x), component_);
}
double VekVswpComponentFunctionX::EvalThirdDeriv(double x) const {
  return Pick(function_.GetThirdDeriv(x), component_);
}
std::unique_ptr<VekMathBasisFunctionX> VekVswpComponentFunctionX::Duplicate() const {
  return std::make_unique<VekVswpComponentFunctionX>(function_, component_);
}

VekVswpComponentFunctionXY::VekVswpComponentFunctionXY(const VekVswpPointFunctionXY& function, int component,
                                                       bool reversed)
    : VekMathBasisFunctionXY(function.GetTolerance()), function_(function), component_(component), reversed_(reversed) {
  // Reversal reads at x_low + x_high - x, which has no meaning without the two bounds, so the
  // domain must be set before this adapter is built.
  if (reversed && !function.HasDomainX()) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNoDomain", "a reversed component needs the x domain of its point function");
  }
}

// Applies the chain rule for f(sx x, sy y): each derivative in x brings a factor sx and each in y
// a factor sy. With sx = 2 and sy = -1, the orders (2, 1) multiply by 4 * -1 = -4. Reversal
// happens inside Get, after scaling and with its own sign, so it needs no factor here.
double VekVswpComponentFunctionXY::Component(VekVswpQuantityXY quantity, double x, double y, int x_order,
                                             int y_order) const {
  const VekMathVector value = function_.Get(quantity, sx_ * x, sy_ * y, reversed_);
  return Pick(value, component_) * std::pow(sx_, x_order) * std::pow(sy_, y_order);
}

// Orders of zero make both powers 1, so the coordinate itself is not scaled, only the place where
// it is read.
double VekVswpComponentFunctionXY::Eval(double x, double y) const {
  return Component(VekVswpQuantityXY::kPoint, x, y, 0, 0);
}
double VekVswpComponentFunctionXY::EvalFirstDerivX(double x, double y) const {
  return Component(VekVswpQuantityXY::kX, x, y, 1, 0);
}
double VekVswpComponentFunctionXY::EvalFirstDerivY(double x, double y) const {
  return Component(VekVswpQuantityXY::kY, x, y, 0, 1);
}
double VekVswpComponentFunctionXY::EvalSecondDerivX2(double x, double y) const {
  return Component(VekVswpQuantityXY::kXX, x, y, 2, 0);
}
double VekVswpComponentFunctionXY::EvalSecondDerivXY(double x, double y) const {
  return Component(VekVswpQuantityXY::kXY, x, y, 1, 1);
}
double VekVswpComponentFunctionXY::EvalSecondDerivY2(double x, double y) const {
  return Component(VekVswpQuantityXY::kYY, x, y, 0, 2);
}
double VekVswpComponentFunctionXY::EvalThirdDerivX3(double x, double y) const {
  return Component(VekVswpQuantityXY::kXXX, x, y, 3, 0);
}
// The two orders must match the quantity requested, here two in x and one in y; a mismatch would
// go unnoticed while both scales are 1.
double VekVswpComponentFunctionXY::EvalThirdDerivX2Y(double x, double y) const {
  return Component(VekVswpQuantityXY::kXXY, x, y, 2, 1);
}
double VekVswpComponentFunctionXY::EvalThirdDerivXY2(double x, double y) const {
  return Component(VekVswpQuantityXY::kXYY, x, y, 1, 2);
}
double VekVswpComponentFunctionXY::EvalThirdDerivY3(double x, double y) const {
  return Component(VekVswpQuantityXY::kYYY, x, y, 0, 3);
}
std::unique_ptr<VekMathBasisFunctionXY> VekVswpComponentFunctionXY::Duplicate() const {
  auto copy = std::make_unique<VekVswpComponentFunctionXY>(function_, component_, reversed_);
  // The constructor leaves both scales at 1, so without this call a copy of a scaled adapter would
  // read other points.
  copy->SetScales(sx_, sy_);
  return copy;
}

VekVswpSphereDistanceX::VekVswpSphereDistanceX(const VekTolerance& tolerance, const VekMathInterval& domain,
                                               const VekVswpEnvelopeFunction& function, const VekMathPoint& centre,
                                               double v, double r)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function),
      centre_(centre),
      v_(v),
      r_(r) {}

// Takes v before t, the fixed parallel first. For r = 5, a distance of 3 gives -2 and a distance
// of 7 gives 2, so a root in t marks a crossing or touching of the sphere.
double VekVswpSphereDistanceX::Eval(double t) const {
  const VekMathPoint point(function_.EvalCharacteristicPoint(v_, t, 0, 0, false));
  return point.DistanceTo(centre_) - r_;
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpSphereDistanceX::Duplicate() const {
  return std::make_unique<VekVswpSphereDistanceX>(GetTolerance(), GetDomain(), function_, centre_, v_, r_);
}

}  // namespace korvex::sweptvolume
