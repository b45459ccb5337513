#pragma once

// Point-valued functions of one and two variables: the curves and patches of the envelope. A concrete function gives
// its point and, where it knows them, its derivatives; the bases give finite differences that stay inside an optional
// domain, and a small cache of the last result of each quantity keyed by the exact parameters.

#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/tolerance.h>
#include <vek/math/vector.h>

#include <array>

#include "sweptvolume/level_flags.h"

class VekSoftwareConfiguration;

namespace korvex::sweptvolume {

/// A point function x -> P(x). Derivatives that a concrete function does not give are finite differences with the
/// steps h1, h2, h3 (resolution times VekMathh1..3), one-sided near the ends of the domain when one is set. A domain
/// narrower than the stencil writes "VekVswpPointFunctionX: Domain Error" to the trace output and throws a
/// VekInternalError keyed "VswpDomainError".
class VekVswpPointFunctionX {
 public:
  VekVswpPointFunctionX(const VekTolerance& tolerance, const VekSoftwareConfiguration* configuration, bool cache);
  VekVswpPointFunctionX(const VekVswpPointFunctionX&) = delete;
  VekVswpPointFunctionX& operator=(const VekVswpPointFunctionX&) = delete;

  virtual const char* IsA() const = 0;
  virtual VekMathPoint Eval(double x) const = 0;
  virtual VekMathVector EvalFirstDeriv(double x) const;
  virtual VekMathVector EvalSecondDeriv(double x) const;
  virtual VekMathVector EvalThirdDeriv(double x) const;

  void SetDomain(const VekMathInterval& domain);
  bool HasDomain() const { return has_domain_; }
  VekMathInterval GetDomain() const { return domain_; }

  /// Cached: a repeated query at exactly the same x is answered without evaluating.
  VekMathPoint GetPoint(double x) const;
  VekMathVector GetFirstDeriv(double x) const;
  /// Below VekNoxVersionLevel_Vswp_MovingBifurcation this answers the first derivative, as it always did.
  VekMathVector GetSecondDeriv(double x) const;
  VekMathVector GetThirdDeriv(double x) const;

  const VekTolerance& GetTolerance() const { return tolerance_; }
  const VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  short GetLevel() const { return levels_.level; }
  const korvex::sweptvolume::LevelFlags& GetLevels() const { return levels_; }
  double GetStep(int order) const { return steps_.at(order - 1); }

 protected:
  ~VekVswpPointFunctionX() = default;

 private:
  struct Entry {
    bool valid = false;
    double x = 0;
    VekMathVector value;
  };
  template <class Compute>
  VekMathVector Cached(int entry, double x, Compute compute) const;
  bool Inside(double q) const { return !has_domain_ || (domain_.low <= q && q <= domain_.high); }

  VekMathInterval domain_{0, 0};
  bool has_domain_ = false;
  VekTolerance tolerance_;  // a small value: kept by copy
  std::array<double, 3> steps_;
  const VekSoftwareConfiguration* configuration_;
  korvex::sweptvolume::LevelFlags levels_;
  mutable std::array<Entry, 4> cache_;
  bool use_cache_;
};

/// The ten quantities of a two-variable point function, in the order of its cache.
enum class VekVswpQuantityXY { kPoint, kX, kY, kXX, kYY, kXY, kXXX, kXXY, kXYY, kYYY };

/// A point function (x, y) -> P(x, y), with the same finite differences in each variable. With `reversed`, a cached
/// accessor evaluates at x' = x_low + x_high - x and turns the result into a derivative in x (the x domain must be
/// set). A domain narrower than a stencil writes "VswpPointFunctionXY: Domain Error" and throws "VswpDomainError".
class VekVswpPointFunctionXY {
 public:
  VekVswpPointFunctionXY(const VekTolerance& tolerance, const VekSoftwareConfiguration* configuration, bool cache);
  VekVswpPointFunctionXY(const VekVswpPointFunctionXY&) = delete;
  VekVswpPointFunctionXY& operator=(const VekVswpPointFunctionXY&) = delete;

  virtual const char* IsA() const = 0;
  virtual void SetDomainX(const VekMathInterval& domain);
  virtual void SetDomainY(const VekMathInterval& domain);
  virtual VekMathPoint Eval(double x, double y) const = 0;
  virtual VekMathVector EvalFirstDerivX(double x, double y) const;
  virtual VekMathVector EvalFirstDerivY(double x, double y) const;
  virtual VekMathVector EvalSecondDerivX2(double x, double y) const;
  virtual VekMathVector EvalSecondDerivY2(double x, double y) const;
  virtual VekMathVector EvalSecondDerivXY(double x, double y) const;
  virtual VekMathVector EvalThirdDerivX3(double x, double y) const;
  virtual VekMathVector EvalThirdDerivX2Y(double x, double y) const;
  virtual VekMathVector EvalThirdDerivXY2(double x, double y) const;
  virtual VekMathVector EvalThirdDerivY3(double x, double y) const;

  bool HasDomainX() const { return has_x_domain_; }
  bool HasDomainY() const { return has_y_domain_; }
  VekMathInterval GetDomainX() const { return x_domain_; }
  VekMathInterval GetDomainY() const { return y_domain_; }

  VekMathPoint GetPoint(double x, double y, bool reversed = false) const;
  VekMathVector GetFirstDerivX(double x, double y, bool reversed = false) const;
  VekMathVector GetFirstDerivY(double x, double y, bool reversed = false) const;
  VekMathVector GetSecondDerivX2(double x, double y, bool reversed = false) const;
  VekMathVector GetSecondDerivY2(double x, double y, bool reversed = false) const;
  VekMathVector GetSecondDerivXY(double x, double y, bool reversed = false) const;
  VekMathVector GetThirdDerivX3(double x, double y, bool reversed = false) const;
  VekMathVector GetThirdDerivX2Y(double x, double y, bool reversed = false) const;
  VekMathVector GetThirdDerivXY2(double x, double y, bool reversed = false) const;
  VekMathVector GetThirdDerivY3(double x, double y, bool reversed = false) const;
  /// Any quantity through its cache entry.
  VekMathVector Get(VekVswpQuantityXY quantity, double x, double y, bool reversed = false) const;
  /// (dP/dx x dP/dy), normalised.
  VekMathVector GetNormal(double x, double y, bool reversed = false) const;

  const VekTolerance& GetTolerance() const { return tolerance_; }
  const VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  short GetLevel() const { return levels_.level; }
  const korvex::sweptvolume::LevelFlags& GetLevels() const { return levels_; }
  double GetStep(int order) const { return steps_.at(order - 1); }

 protected:
  ~VekVswpPointFunctionXY() = default;

 private:
  struct Entry {
    int state = 0;  // 0 empty, 1 computed directly, 2 computed reversed
    double x = 0;
    double y = 0;
    VekMathVector value;
  };
  VekMathVector EvalQuantity(VekVswpQuantityXY quantity, double x, double y) const;

  VekMathInterval x_domain_{0, 0};
  VekMathInterval y_domain_{0, 0};
  bool has_x_domain_ = false;
  bool has_y_domain_ = false;
  VekTolerance tolerance_;  // a small value: kept by copy
  std::array<double, 3> steps_;
  const VekSoftwareConfiguration* configuration_;
  korvex::sweptvolume::LevelFlags levels_;
  mutable std::array<Entry, 10> cache_;
  bool use_cache_;
};

}  // namespace korvex::sweptvolume
