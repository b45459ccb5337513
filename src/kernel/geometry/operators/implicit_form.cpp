/*
 * Builds functions of space that vanish on a plane, sphere, cylinder, cone or torus. The shared
 * base expresses a point in the surface's frame, lets the derived class compute value, gradient
 * and Hessian there, and turns the derivatives back into world coordinates. The values serve as
 * implicit equations and are in general not distances.
 */
#include <vek/geometry/operators/implicit_form.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include <cmath>

VekImplicitForm::~VekImplicitForm() = default;

namespace {

using Hessian = std::array<std::array<double, 3>, 3>;

/// A form written in the surface's frame: F of the local coordinates, its gradient and Hessian there.
class LocalForm : public VekImplicitForm {
 public:
  explicit LocalForm(const VekMathAxis& frame) : frame_(frame) {}

  // The order decides only which derivatives are turned back into world coordinates; the local
  // ones are computed in any case. Those not asked for keep the initial state of the result.
  VekImplicitValue Eval(const VekMathPoint& point, int order) const final {
    const VekMathVector d = point.AsVector() - frame_.GetOrigin().AsVector();
    const VekMathVector axes[3] = {frame_.GetFirstDirection(), frame_.GetSecondDirection(), frame_.GetThirdDirection()};
    const double q[3] = {d.Dot(axes[0]), d.Dot(axes[1]), d.Dot(axes[2])};
    // Both start at zero because the derived classes write only the entries that can differ from
    // it.
    double gradient[3] = {};
    Hessian hessian{};
    VekImplicitValue result;
    result.value = Local(q, gradient, hessian);
    if (order >= 1) {
      // Since q[i] is the dot product of d and axes[i], the chain rule gives the world gradient as
      // the sum of the axes weighted by the local derivatives.
      for (int i = 0; i < 3; ++i) result.gradient = result.gradient + gradient[i] * axes[i];
    }
    if (order >= 2) {
      // H = A H_local A^T, the columns of A being the frame's directions.
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) sum += axes[i][r] * hessian[i][j] * axes[j][c];
          }
          result.hessian[r][c] = sum;
        }
      }
    }
    return result;
  }

 protected:
  // Receives gradient and Hessian filled with zeros and must set every other entry, including both
  // halves of the symmetric Hessian.
  virtual double Local(const double q[3], double gradient[3], Hessian& hessian) const = 0;

 private:
  VekMathAxis frame_;
};

class PlaneForm final : public LocalForm {
 public:
  using LocalForm::LocalForm;

 private:
  // The value is the signed height along the third direction, so the gradient is constant and the
  // Hessian stays zero.
  double Local(const double q[3], double gradient[3], Hessian&) const override {
    gradient[2] = 1;
    return q[2];
  }
};

/// |q|^2 - r^2.
class SphereForm final : public LocalForm {
 public:
  SphereForm(const VekMathAxis& frame, double radius) : LocalForm(frame), radius_(radius) {}

 private:
  // The value grows with the square of the distance from the centre: for radius 2 and q = (3, 0,
  // 0) it is 9 - 4 = 5, though the point lies 1 off the sphere.
  double Local(const double q[3], double gradient[3], Hessian& hessian) const override {
    for (int i = 0; i < 3; ++i) {
      gradient[i] = 2 * q[i];
      hessian[i][i] = 2;
    }
    return q[0] * q[0] + q[1] * q[1] + q[2] * q[2] - radius_ * radius_;
  }
  double radius_;
};

/// x^2 + y^2 - (a + z tan alpha)^2: the cylinder when alpha is 0.
class ConeForm final : public LocalForm {
 public:
  ConeForm(const VekMathAxis& frame, double radius, double half_angle)
      : LocalForm(frame), radius_(radius), slope_(std::tan(half_angle)) {}

 private:
  double Local(const double q[3], double gradient[3], Hessian& hessian) const override {
    // The radius of the cone at this height. Beyond the apex it turns negative, but squaring it
    // makes the form vanish on the opposite half of the cone too. With radius 1, slope 0.5 and z =
    // 2 it is 2, and the z derivative is -2.
    const double rim = radius_ + q[2] * slope_;
    gradient[0] = 2 * q[0];
    gradient[1] = 2 * q[1];
    gradient[2] = -2 * rim * slope_;
    hessian[0][0] = hessian[1][1] = 2;
    hessian[2][2] = -2 * slope_ * slope_;
    return q[0] * q[0] + q[1] * q[1] - rim * rim;
  }
  double radius_;
  double slope_;
};

/// (|q|^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + y^2): smooth everywhere, negative inside the tube.
class TorusForm final : public LocalForm {
 public:
  TorusForm(const VekMathAxis& frame, double major, double minor) : LocalForm(frame), major_(major), minor_(minor) {}

 private:
  double Local(const double q[3], double gradient[3], Hessian& hessian) const override {
    const double r2 = major_ * major_;
    const double s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + r2 - minor_ * minor_;
    const double ring[3] = {-4 * r2, -4 * r2, 0};  // the second term's factors by coordinate, halved
    for (int i = 0; i < 3; ++i) {
      // With R = 3, r = 1 and q = (4, 0, 0), s is 24, the value 576 - 576 = 0 and the first
      // derivative 384 - 288 = 96, pointing out of the tube.
      gradient[i] = 4 * s * q[i] + 2 * ring[i] * q[i];
      for (int j = 0; j < 3; ++j) hessian[i][j] = 8 * q[i] * q[j] + (i == j ? 4 * s + 2 * ring[i] : 0);
    }
    return s * s - 4 * r2 * (q[0] * q[0] + q[1] * q[1]);
  }
  double major_;
  double minor_;
};

}  // namespace

// The caller owns the form, which copies the frame and sizes and keeps no reference to the
// surface. Any other kind of surface gives null, so the result must be tested before use.
std::unique_ptr<VekImplicitForm> VekCreateImplicitForm(const VekSurface& surface) {
  if (const auto* plane = VekCast<VekPlane>(&surface)) return std::make_unique<PlaneForm>(plane->GetAxis());
  if (const auto* sphere = VekCast<VekSphere>(&surface)) {
    return std::make_unique<SphereForm>(sphere->GetAxis(), sphere->GetRadius());
  }
  if (const auto* cylinder = VekCast<VekCylinder>(&surface)) {
    return std::make_unique<ConeForm>(cylinder->GetAxis(), cylinder->GetRadius(), 0);
  }
  if (const auto* cone = VekCast<VekCone>(&surface)) {
    return std::make_unique<ConeForm>(cone->GetAxis(), cone->GetRadius(), cone->GetHalfAngle());
  }
  if (const auto* torus = VekCast<VekTorus>(&surface)) {
    return std::make_unique<TorusForm>(torus->GetAxis(), torus->GetMajorRadius(), torus->GetMinorRadius());
  }
  return nullptr;
}
