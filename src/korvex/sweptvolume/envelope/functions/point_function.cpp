/*
 * Estimates derivatives of a point-valued function of one or two variables by finite differences
 * of its Eval. A Get call looks in a cache slot first and otherwise runs an Eval method, which
 * wraps the function in a stencil over one variable; third derivatives difference the second ones.
 * Stencils are central inside the domain and one-sided near its ends, and a domain too narrow for
 * either raises an error. In two variables a Get call can also run x backwards, which needs the x
 * domain to be set beforehand.
 */
#include "sweptvolume/envelope/functions/point_function.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/math/function.h>

#include <string>

namespace korvex::sweptvolume {

namespace {

// Entry 0 is the step of first derivatives, entry 1 that of second and mixed ones, and entry 2
// that of the outer difference in a third derivative.
std::array<double, 3> StepsOf(const VekTolerance& tolerance) {
  const double length = tolerance.Resolution();
  return {length * VekMathh1, length * VekMathh2, length * VekMathh3};
}

// Being noreturn, it can end a stencil method with a deduced return type without a return
// statement after it.
[[noreturn]] void DomainError(const char* message) {
  VekNoxOutput::GetOut() << message << "\n";
  VekNoxnull();
  VekThrow<VekInternalError>("VswpDomainError",
                             std::string(message) + ": the domain is narrower than a difference stencil");
}

/// The stencils shared by both bases, over one variable of a function F and its domain test.
template <class Value, class Inside>
struct Stencil {
  // Both are references to the caller's lambdas, so a stencil must be used while those are alive;
  // the callers below use it within the statement that makes it.
  const Value& f;
  const Inside& inside;
  double low;
  double high;
  bool has_domain;
  const char* message;

  // The central form has an error of order h squared, the one-sided ones of order h. For q squared
  // at p = 3 with h = 0.5, central gives (12.25 - 6.25) / 1 = 6, the exact slope, and forward
  // gives (12.25 - 9) / 0.5 = 6.5.
  auto First(double p, double h) const {
    if (inside(p - h) && inside(p + h)) {
      // A separate statement fixes the order of evaluation, p - h before p + h; within one
      // expression C++ leaves it open.
      const auto before = f(p - h);
      return (f(p + h) - before) / (2 * h);
    }
    if (inside(p + h)) return (f(p + h) - f(p)) / h;
    if (inside(p - h)) return (f(p) - f(p - h)) / h;
    DomainError(message);
  }

  // The one-sided forms really estimate the second derivative one step away from p. For q cubed at
  // p = 1 with h = 1, central gives 8 + 0 - 2 = 6, while forward gives 27 + 1 - 16 = 12, the value
  // at q = 2.
  auto Second(double p, double h) const {
    if (inside(p - h) && inside(p + h)) return (f(p + h) + f(p - h) - 2 * f(p)) / (h * h);
    // A one-sided form needs 2h of room. On [0, 1] with h = 0.4, p = 0.1 reaches 0.9 and goes
    // forward, but p = 0.3 would reach 1.1 forward and -0.5 backward, so it ends in the domain
    // error.
    if (!has_domain || p + 2 * h <= high) return (f(p + 2 * h) + f(p) - 2 * f(p + h)) / (h * h);
    if (p - 2 * h >= low) return (f(p - 2 * h) + f(p) - 2 * f(p - h)) / (h * h);
    DomainError(message);
  }

  /// The first-derivative stencil of another quantity, backward before forward.
  auto Third(double p, double h) const {
    if (inside(p - h) && inside(p + h)) {
      const auto before = f(p - h);
      return (f(p + h) - before) / (2 * h);
    }
    // At most one neighbour is inside by now, so the order of these two tests does not change
    // which formula is used.
    if (inside(p - h)) return (f(p) - f(p - h)) / h;
    if (inside(p + h)) return (f(p + h) - f(p)) / h;
    DomainError(message);
  }
};

// A lambda's type cannot be written out, so this function deduces it for the aggregate.
template <class Value, class Inside>
Stencil<Value, Inside> MakeStencil(const Value& f, const Inside& inside, const VekMathInterval& domain, bool has_domain,
                                   const char* message) {
  return {f, inside, domain.low, domain.high, has_domain, message};
}

constexpr const char* kMessageX = "VekVswpPointFunctionX: Domain Error";
constexpr const char* kMessageXY = "VswpPointFunctionXY: Domain Error";

}  // namespace

// The steps come from the tolerance and not from the size of the domain, so it is the domain that
// has to be wide enough for them.
VekVswpPointFunctionX::VekVswpPointFunctionX(const VekTolerance& tolerance,
                                             const VekSoftwareConfiguration* configuration, bool cache)
    : tolerance_(tolerance),
      steps_(StepsOf(tolerance)),
      configuration_(configuration),
      levels_{GetNoxLevel(configuration, "VekVswpPointFunctionX::VekVswpPointFunctionX")},
      use_cache_(cache) {}

// Set the domain before the first Get call: results already cached are kept and not recomputed for
// the new range.
void VekVswpPointFunctionX::SetDomain(const VekMathInterval& domain) {
  domain_ = domain;
  has_domain_ = true;
}

// Samples come from Eval and not from GetPoint, so the neighbours of x do not displace the cached
// point.
VekMathVector VekVswpPointFunctionX::EvalFirstDeriv(double x) const {
  auto f = [this](double q) { return Eval(q).AsVector(); };
  auto inside = [this](double q) { return Inside(q); };
  return MakeStencil(f, inside, domain_, has_domain_, kMessageX).First(x, steps_[0]);
}

VekMathVector VekVswpPointFunctionX::EvalSecondDeriv(double x) const {
  auto f = [this](double q) { return Eval(q).AsVector(); };
  auto inside = [this](double q) { return Inside(q); };
  return MakeStencil(f, inside, domain_, has_domain_, kMessageX).Second(x, steps_[1]);
}

// Differences second derivatives over the third step. Away from the ends that takes two second
// differences of three points each, six evaluations, reaching out to x plus or minus the sum of
// the second and third steps. Near an end the inner stencil turns one-sided by itself.
VekMathVector VekVswpPointFunctionX::EvalThirdDeriv(double x) const {
  auto f = [this](double q) { return EvalSecondDeriv(q); };
  auto inside = [this](double q) { return Inside(q); };
  return MakeStencil(f, inside, domain_, has_domain_, kMessageX).Third(x, steps_[2]);
}

// The entry is the derivative order, so asking for several orders at one x does not evict any of
// them. The match on x is exact, and a computation that throws leaves its slot as it was.
template <class Compute>
VekMathVector VekVswpPointFunctionX::Cached(int entry, double x, Compute compute) const {
  Entry& slot = cache_[entry];
  if (use_cache_ && slot.valid && slot.x == x) return slot.value;
  const VekMathVector value = compute();
  if (use_cache_) slot = {true, x, value};
  return value;
}

VekMathPoint VekVswpPointFunctionX::GetPoint(double x) const {
  return VekMathPoint(Cached(0, x, [&] { return Eval(x).AsVector(); }));
}

VekMathVector VekVswpPointFunctionX::GetFirstDeriv(double x) const {
  return Cached(1, x, [&] { return EvalFirstDeriv(x); });
}

VekMathVector VekVswpPointFunctionX::GetSecondDeriv(double x) const {
  if (!levels_.moving_bifurcation) return Cached(2, x, [&] { return EvalFirstDeriv(x); });
  return Cached(2, x, [&] { return EvalSecondDeriv(x); });
}

VekMathVector VekVswpPointFunctionX::GetThirdDeriv(double x) const {
  return Cached(3, x, [&] { return EvalThirdDeriv(x); });
}

// One set of steps serves both variables, so x and y are differenced with equal increments
// whatever their scales.
VekVswpPointFunctionXY::VekVswpPointFunctionXY(const VekTolerance& tolerance,
                                               const VekSoftwareConfiguration* configuration, bool cache)
    : tolerance_(tolerance),
      steps_(StepsOf(tolerance)),
      configuration_(configuration),
      levels_{GetNoxLevel(configuration, "VekVswpPointFunctionXY::VekVswpPointFunctionXY")},
      use_cache_(cache) {}

// Besides limiting the stencils in x, this range is the one a reversed evaluation mirrors x in.
void VekVswpPointFunctionXY::SetDomainX(const VekMathInterval& domain) {
  x_domain_ = domain;
  has_x_domain_ = true;
}

void VekVswpPointFunctionXY::SetDomainY(const VekMathInterval& domain) {
  y_domain_ = domain;
  has_y_domain_ = true;
}

namespace {

// Both ends count as inside, so a sample exactly on the boundary is allowed; a variable without a
// domain accepts every value.
bool InsideOf(bool has, const VekMathInterval& domain, double q) {
  return !has || (domain.low <= q && q <= domain.high);
}

}  // namespace

// The derivatives in x hold y fixed and test only x against a domain; those in y do the reverse.
VekMathVector VekVswpPointFunctionXY::EvalFirstDerivX(double x, double y) const {
  auto f = [&](double q) { return Eval(q, y).AsVector(); };
  auto inside = [this](double q) { return InsideOf(has_x_domain_, x_domain_, q); };
  return MakeStencil(f, inside, x_domain_, has_x_domain_, kMessageXY).First(x, steps_[0]);
}

VekMathVector VekVswpPointFunctionXY::EvalFirstDerivY(double x, double y) const {
  auto f = [&](double q) { return Eval(x, q).AsVector(); };
  auto inside = [this](double q) { return InsideOf(has_y_domain_, y_domain_, q); };
  return MakeStencil(f, inside, y_domain_, has_y_domain_, kMessageXY).First(y, steps_[0]);
}

VekMathVector VekVswpPointFunctionXY::EvalSecondDerivX2(double x, double y) const {
  auto f = [&](double q) { return Eval(q, y).AsVector(); };
  auto inside = [this](double q) { return InsideOf(has_x_domain_, x_domain_, q); };
  return MakeStencil(f, inside, x_domain_, has_x_domain_, kMessageXY).Second(x, steps_[1]);
}

VekMathVector VekVswpPointFunctionXY::EvalSecondDerivY2(double x, double y) const {
  auto f = [&](double q) { return Eval(x, q).AsVector(); };
  auto inside = [this](double q) { return InsideOf(has_y_domain_, y_domain_, q); };
  return MakeStencil(f, inside, y_domain_, has_y_domain_, kMessageXY).Second(y, steps_[1]);
}

// The four corners cancel everything but the mixed term. For F = x y at (2, 3) with h = 1 they are
// a = 2, b = 6, c = 4 and d = 12, giving (12 - 4 - 6 + 2) / 4 = 1.
VekMathVector VekVswpPointFunctionXY::EvalSecondDerivXY(double x, double y) const {
  const double h = steps_[1];
  // The four-point stencil needs room strictly above the low end in each variable with a domain.
  auto fits = [h](bool has, const VekMathInterval& domain, double p) {
    return !has || (p + h <= domain.high && p - h > domain.low);
  };
  if (fits(has_x_domain_, x_domain_, x) && fits(has_y_domain_, y_domain_, y)) {
    const VekMathVector a = Eval(x - h, y - h).AsVector();
    const VekMathVector b = Eval(x + h, y - h).AsVector();
    const VekMathVector c = Eval(x - h, y + h).AsVector();
    const VekMathVector d = Eval(x + h, y + h).AsVector();
    return (d - c - b + a) / (4 * h * h);
  }
  // Close to an end of either domain, first derivatives in y are differenced over x instead.
  // EvalFirstDerivY picks its own side in y, so only the room in x is tested here.
  if (!has_x_domain_ || x + h <= x_domain_.high) return (EvalFirstDerivY(x + h, y) - EvalFirstDerivY(x, y)) / h;
  if (x - h >= x_domain_.low) return (EvalFirstDerivY(x, y) - EvalFirstDerivY(x - h, y)) / h;
  DomainError(kMessageXY);
}

VekMathVector VekVswpPointFunctionXY::EvalThirdDerivX3(double x, double y) const {
  auto f = [&](double q) { return EvalSecondDerivX2(q, y); };
  auto inside = [this](double q) { return InsideOf(has_x_domain_, x_domain_, q); };
  return MakeStencil(f, inside, x_domain_, has_x_domain_, kMessageXY).Third(x, steps_[2]);
}

VekMathVector VekVswpPointFunctionXY::EvalThirdDerivX2Y(double x, double y) const {
  auto f = [&](double q) { return EvalSecondDerivXY(q, y); };
  auto inside = [this](double q) { return InsideOf(has_x_domain_, x_domain_, q); };
  return MakeStencil(f, inside, x_domain_, has_x_domain_, kMessageXY).Third(x, steps_[2]);
}

// The outer difference runs over x and the inner one over y, so each variable meets its own domain
// test.
VekMathVector VekVswpPointFunctionXY::EvalThirdDerivXY2(double x, double y) const {
  auto f = [&](double q) { return EvalSecondDerivY2(q, y); };
  auto inside = [this](double q) { return InsideOf(has_x_domain_, x_domain_, q); };
  return MakeStencil(f, inside, x_domain_, has_x_domain_, kMessageXY).Third(x, steps_[2]);
}

VekMathVector VekVswpPointFunctionXY::EvalThirdDerivY3(double x, double y) const {
  auto f = [&](double q) { return EvalSecondDerivY2(x, q); };
  auto inside = [this](double q) { return InsideOf(has_y_domain_, y_domain_, q); };
  return MakeStencil(f, inside, y_domain_, has_y_domain_, kMessageXY).Third(y, steps_[2]);
}

VekMathVector VekVswpPointFunctionXY::EvalQuantity(VekVswpQuantityXY quantity, double x, double y) const {
  switch (quantity) {
    case VekVswpQuantityXY::kPoint:
      return Eval(x, y).AsVector();
    case VekVswpQuantityXY::kX:
      return EvalFirstDerivX(x, y);
    case VekVswpQuantityXY::kY:
      return EvalFirstDerivY(x, y);
    case VekVswpQuantityXY::kXX:
      return EvalSecondDerivX2(x, y);
    case VekVswpQuantityXY::kYY:
      return EvalSecondDerivY2(x, y);
    case VekVswpQuantityXY::kXY:
      return EvalSecondDerivXY(x, y);
    case VekVswpQuantityXY::kXXX:
      return EvalThirdDerivX3(x, y);
    case VekVswpQuantityXY::kXXY:
      return EvalThirdDerivX2Y(x, y);
    case VekVswpQuantityXY::kXYY:
      return EvalThirdDerivXY2(x, y);
    case VekVswpQuantityXY::kYYY:
      return EvalThirdDerivY3(x, y);
  }
  // Reached only by a value that no case above names.
  return {};
}

VekMathVector VekVswpPointFunctionXY::Get(VekVswpQuantityXY quantity, double x, double y, bool reversed) const {
  Entry& slot = cache_[static_cast<int>(quantity)];
  // The direction is part of the key, since the same x stands for a different point when reversed.
  const int state = reversed ? 2 : 1;
  if (use_cache_ && slot.state == state && slot.x == x && slot.y == y) return slot.value;
  VekMathVector value;
  if (!reversed) {
    value = EvalQuantity(quantity, x, y);
  } else {
    if (!has_x_domain_) {
      VekNoxnull();
      VekThrow<VekInputError>("VswpNoDomain", "a reversed evaluation needs the x domain of the point function");
    }
    // With the domain [2, 10], x = 3 is evaluated at 9. The mirror maps the domain onto itself, so
    // an x inside it stays inside.
    value = EvalQuantity(quantity, x_domain_.low + x_domain_.high - x, y);
    // The chain rule of x' = low + high - x: odd orders in x change sign. Older levels also negated the even
    // second and third derivatives in x.
    const bool fixed = levels_.fixes_chain_rule;
    switch (quantity) {
      case VekVswpQuantityXY::kX:
      case VekVswpQuantityXY::kXY:
      case VekVswpQuantityXY::kXXX:
      case VekVswpQuantityXY::kXYY:
        value = -value;
        break;
      case VekVswpQuantityXY::kXX:
      case VekVswpQuantityXY::kXXY:
        if (!fixed) value = -value;
        break;
      // The point and the pure y derivatives contain no derivative in x, so mirroring leaves their
      // sign alone.
      default:
        break;
    }
  }
  // The value is stored with its sign already applied, so a hit needs no further correction.
  if (use_cache_) slot = {state, x, y, value};
  return value;
}

VekMathPoint VekVswpPointFunctionXY::GetPoint(double x, double y, bool reversed) const {
  return VekMathPoint(Get(VekVswpQuantityXY::kPoint, x, y, reversed));
}
VekMathVector VekVswpPointFunctionXY::GetFirstDerivX(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kX, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetFirstDerivY(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kY, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetSecondDerivX2(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kXX, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetSecondDerivY2(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kYY, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetSecondDerivXY(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kXY, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetThirdDerivX3(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kXXX, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetThirdDerivX2Y(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kXXY, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetThirdDerivXY2(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kXYY, x, y, reversed);
}
VekMathVector VekVswpPointFunctionXY::GetThirdDerivY3(double x, double y, bool reversed) const {
  return Get(VekVswpQuantityXY::kYYY, x, y, reversed);
}

// Reversing x negates the first factor only, so the reversed normal points opposite to the forward
// one at the mirrored point. The direction is defined only where the two first derivatives are not
// parallel and neither is zero.
VekMathVector VekVswpPointFunctionXY::GetNormal(double x, double y, bool reversed) const {
  return GetFirstDerivX(x, y, reversed).Cross(GetFirstDerivY(x, y, reversed)).Normalized();
}

}  // namespace korvex::sweptvolume
