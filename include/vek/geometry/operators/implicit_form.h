#pragma once

// The implicit equation F(p) = 0 of an elementary surface: negative inside a sphere, cylinder, cone or torus and on
// the side of a plane opposite its normal.

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/math/point.h>

#include <array>
#include <memory>

struct VekImplicitValue {
  double value = 0;
  VekMathVector gradient;                          ///< order 1 and above
  std::array<std::array<double, 3>, 3> hessian{};  ///< order 2
};

class VEK_API VekImplicitForm {
 public:
  virtual ~VekImplicitForm();
  /// The value, with the gradient from order 1 and the Hessian from order 2.
  virtual VekImplicitValue Eval(const VekMathPoint& point, int order) const = 0;
};

/// The implicit form of a plane, cylinder, cone, sphere or torus; none for other surfaces. It does not keep the
/// surface.
VEK_API std::unique_ptr<VekImplicitForm> VekCreateImplicitForm(const VekSurface& surface);
