/*
 * Evaluates a function of a world point that is zero on a plane, cylinder, cone, sphere or torus
 * turning about the tool axis, with its derivatives up to the fifth order. The world-side getters
 * take the point into a local frame whose x runs along the axis, call the local Eval functions
 * there, and turn the result back with the forward transformation and the orientation sign. Orders
 * above two come as a 3x3 matrix: the Hessian differentiated along one to three further axes. The
 * constructor fixes the shape and its constants, which the local functions then only read. A
 * separate evaluation object keeps the results at one point, and needs its point set before it
 * evaluates.
 */
#include "sweptvolume/charcurve/base/implicit_surface.h"

#include <vek/base/error.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include <array>
#include <cassert>
#include <cmath>
#include <vector>

namespace korvex::sweptvolume {

NoxVswpImplicit::~NoxVswpImplicit() = default;

// The inverse is taken as given and not checked, so the caller must pass a matching pair: points
// go in by the inverse and derivatives come back by the forward one.
void NoxVswpImplicit::SetTransformations(const VekMathTransformation& forward, const VekMathTransformation& inverse) {
  forward_ = forward;
  inverse_ = inverse;
}

// Turning a gradient by the forward linear part is right only while that part is a rotation; a
// scale would call for the inverse transpose.
VekMathVector NoxVswpImplicit::ToWorld(const VekMathVector& local) const {
  return forward_ * (orientation_ ? local : -local);
}

VekMath3x3Matrix NoxVswpImplicit::ToWorld(const NoxVswpHessianRows& rows) const {
  // A second derivative turns with both of its indices: L H L^T, L the forward linear part.
  const VekMath3x3Matrix& l = forward_.GetMatrix();
  const VekMath3x3Matrix local = VekMath3x3Matrix::FromRows(rows[0], rows[1], rows[2]);
  // The sign matches the one the gradient gets, so a reversed surface flips all its derivatives
  // together.
  return (l * local * l.Transposed()) * (orientation_ ? 1.0 : -1.0);
}

VekMathVector NoxVswpImplicit::GetGradient(const VekMathPoint& world) const {
  return ToWorld(EvalGradient(ToLocal(world)));
}

VekMath3x3Matrix NoxVswpImplicit::GetHessian(const VekMathPoint& world) const {
  return ToWorld(EvalHessian(ToLocal(world)));
}

// A derivative along world axis w is sum_i L_wi d/dx_i over the local axes i.
VekMath3x3Matrix NoxVswpImplicit::GetThirdDerivative(const VekMathPoint& world, int w) const {
  const VekMathPoint p = ToLocal(world);
  const VekMath3x3Matrix& l = forward_.GetMatrix();
  // The factor 0.0 starts the sum at zero even if a default matrix is an identity.
  VekMath3x3Matrix sum = VekMath3x3Matrix() * 0.0;
  for (int i = 0; i < 3; ++i) {
    // ToWorld turns the two matrix indices and the factor l(w, i) turns the third. The zero tests
    // only save work: with an unturned frame and w = 1, just i = 1 is left.
    if (l(w, i) != 0 && !IsThirdDerivativeZero(i)) sum = sum + ToWorld(EvalThirdDerivative(p, i)) * l(w, i);
  }
  return sum;
}

VekMath3x3Matrix NoxVswpImplicit::GetFourthDerivative(const VekMathPoint& world, int w1, int w2) const {
  const VekMathPoint p = ToLocal(world);
  const VekMath3x3Matrix& l = forward_.GetMatrix();
  VekMath3x3Matrix sum = VekMath3x3Matrix() * 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The weight turns the two extra indices at once. For a torus at most four of the nine pairs
      // remain, those without a local x.
      const double weight = l(w1, i) * l(w2, j);
      if (weight != 0 && !IsFourthDerivativeZero(i, j)) sum = sum + ToWorld(EvalFourthDerivative(p, i, j)) * weight;
    }
  }
  return sum;
}

VekMath3x3Matrix NoxVswpImplicit::GetFifthDerivative(const VekMathPoint& world, int w1, int w2, int w3) const {
  const VekMathPoint p = ToLocal(world);
  const VekMath3x3Matrix& l = forward_.GetMatrix();
  VekMath3x3Matrix sum = VekMath3x3Matrix() * 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        const double weight = l(w1, i) * l(w2, j) * l(w3, k);
        if (weight != 0 && !IsFifthDerivativeZero(i, j, k)) {
          sum = sum + ToWorld(EvalFifthDerivative(p, i, j, k)) * weight;
        }
      }
    }
  }
  return sum;
}

// Gives the local x axis in world space. The orientation sign is left out, so a reversed plane
// reports the same axis.
VekMathVector NoxVswpImplicit::GetAxisDirection() const {
  const VekMathVector axis = forward_ * VekMathVector(1, 0, 0);
  const double length = axis.Norm();
  return length > 0 ? axis / length : VekMathVector(1, 0, 0);
}

// ---------------------------------------------------------------------------------------------------------------------

namespace {

// The frame of a tool face: origin and normal (a plane) or revolve axis (the others), mapped by the placement.
struct FaceFrame {
  VekMathPoint origin;
  VekMathVector normal;
};

FaceFrame FrameOf(const VekSurface& surface, const VekMathTransformation& placement) {
  if (const auto* plane = dynamic_cast<const VekPlane*>(&surface)) {
    const VekMathPlane math = plane->GetMathPlane();
    return {placement * math.GetOrigin(), (placement * VekMathVector(math.GetNormal())).Normalized()};
  }
  // This cast relies on the constructor having turned away surfaces that are not elementary before
  // it asks for the frame.
  const auto& elementary = static_cast<const VekElementarySurface&>(surface);
  const VekMathAxis& axis = elementary.GetAxis();
  return {placement * axis.GetOrigin(), (placement * VekMathVector(axis.GetThirdDirection())).Normalized()};
}

}  // namespace

// The shape constants are filled in along the way but kind_ is assigned last, so each early
// return, after its null report, leaves kind_ at its initial value.
NoxVswpImplicitSurface::NoxVswpImplicitSurface(const VswpAxisOfRotation& axis, const VekSurface& surface,
                                               const VekMathTransformation& placement, double epsilon)
    : axis_(axis) {
  const VekMathTransformation& forward = axis.GetTransformation();
  const std::optional<VekMathTransformation> inverse = forward.ComputeInverse();
  if (!inverse) {
    VekNoxnull();
    return;
  }
  SetTransformations(forward, *inverse);
  if (!dynamic_cast<const VekElementarySurface*>(&surface)) {
    VekNoxnull();  // not a surface of revolution about the tool axis
    return;
  }
  const FaceFrame frame = FrameOf(surface, placement);
  const VekMathVector a = axis.GetAxisDirection();
  const VekMathPoint& c = axis.GetOrigin();
  const double on_axis = axis.GetTolerance();
  // The face must turn about the tool axis (a plane must lie across it); evaluating one that does not would give the
  // function of another surface.
  if (!(std::abs(frame.normal.Dot(a)) > 1 - epsilon)) {
    // The absolute value lets the face's axis run either way along the tool axis, and the negated
    // comparison also turns away a NaN. With epsilon 1e-6 the tilt may reach about 0.0014 radians.
    VekNoxnull();
    return;
  }
  Kind kind = Kind::kNotSet;
  VekMathPoint reference = frame.origin;
  if (dynamic_cast<const VekPlane*>(&surface)) {
    // A plane's origin may lie anywhere on it, so it is dropped onto the axis first; otherwise the
    // off-axis test below would refuse a good plane. With c at zero and a along x, the origin (5,
    // 3, 0) becomes (5, 0, 0).
    reference = c + (frame.origin - c).Dot(a) * a;
    // The local gradient of a plane is fixed at +x, so a normal running against the axis needs the
    // reversed sign.
    SetOrientation(frame.normal.Dot(a) > 0);
    kind = Kind::kPlane;
  } else if (const auto* cylinder = dynamic_cast<const VekCylinder*>(&surface)) {
    radius_ = cylinder->GetRadius();
    kind = Kind::kCylinder;
  } else if (const auto* cone = dynamic_cast<const VekCone*>(&surface)) {
    const double alpha = cone->GetHalfAngle();
    cos2_ = std::cos(alpha) * std::cos(alpha);
    sin2_ = std::sin(alpha) * std::sin(alpha);
    // The cone's function measures x from the apex, so the apex and not the origin of its axis is
    // the reference.
    reference = placement * cone->GetApex();
    kind = Kind::kCone;
  } else if (const auto* sphere = dynamic_cast<const VekSphere*>(&surface)) {
    radius_ = sphere->GetRadius();
    kind = Kind::kSphere;
  } else if (const auto* torus = dynamic_cast<const VekTorus*>(&surface)) {
    radius_ = torus->GetMinorRadius();
    major_ = torus->GetMajorRadius();
    kind = Kind::kTorus;
  } else {
    VekNoxnull();
    return;
  }
  const VekMathPoint2D profile = axis.ToProfile(reference);
  if (profile.y > on_axis) {
    VekNoxnull();  // the face's centre is off the tool axis
    return;
  }
  x0_ = profile.x;
  // A cylinder keeps its radius here; for the other shapes this is the small distance left between
  // reference and axis, within the tolerance.
  radial_ = kind == Kind::kCylinder ? radius_ : profile.y;
  kind_ = kind;
}

// The other shapes are at most quadratic, so their Hessian is constant. In a torus x enters only
// as dx squared, so an x index kills anything above the second order.
bool NoxVswpImplicitSurface::IsThirdDerivativeZero(int i) const { return !(kind_ == Kind::kTorus && i != 0); }

bool NoxVswpImplicitSurface::IsFourthDerivativeZero(int i, int j) const {
  return !(kind_ == Kind::kTorus && i != 0 && j != 0);
}

bool NoxVswpImplicitSurface::IsFifthDerivativeZero(int i, int j, int k) const {
  return !(kind_ == Kind::kTorus && i != 0 && j != 0 && k != 0);
}

std::unique_ptr<NoxVswpImplicit> NoxVswpImplicitSurface::Clone() const {
  return std::make_unique<NoxVswpImplicitSurface>(*this);
}

// Only the plane gives a distance. The others are differences of squares: a cylinder of radius 2
// gives 9 - 4 = 5 at distance 3 from the axis.
double NoxVswpImplicitSurface::EvalValue(const VekMathPoint& p) const {
  const double dx = p.x - x0_;
  const double rho2 = p.y * p.y + p.z * p.z;
  switch (kind_) {
    case Kind::kPlane:
      return dx;
    case Kind::kCylinder:
      return rho2 - radius_ * radius_;
    case Kind::kSphere:
      return dx * dx + rho2 - radius_ * radius_;
    case Kind::kCone:
      // Zero where rho = tan(alpha) |dx|, so both halves of the double cone count as surface. At
      // 45 degrees with dx = 2, rho = 2 gives 0 and rho = 3 gives 4.5 - 2 = 2.5.
      return cos2_ * rho2 - sin2_ * dx * dx;
    case Kind::kTorus: {
      const double tube = std::sqrt(rho2) - major_;
      return tube * tube + dx * dx - radius_ * radius_;
    }
    case Kind::kNotSet:
      break;
  }
  return 0;
}

VekMathVector NoxVswpImplicitSurface::EvalGradient(const VekMathPoint& p) const {
  const double dx = p.x - x0_;
  switch (kind_) {
    case Kind::kPlane:
      return {1, 0, 0};
    case Kind::kCylinder:
      return {0, 2 * p.y, 2 * p.z};
    case Kind::kSphere:
      return {2 * dx, 2 * p.y, 2 * p.z};
    case Kind::kCone:
      return {-2 * sin2_ * dx, 2 * cos2_ * p.y, 2 * cos2_ * p.z};
    case Kind::kTorus: {
      // Not defined on the axis, where rho = 0: the across-axis part is then left out.
      const double rho = std::hypot(p.y, p.z);
      // This is 2 (rho - major) / rho. With major 5 it is 4/7 at rho = 7, and -0.5 at rho = 4,
      // where the gradient points towards the axis.
      const double k = rho > 0 ? 2 - 2 * major_ / rho : 2;
      return {2 * dx, k * p.y, k * p.z};
    }
    case Kind::kNotSet:
      break;
  }
  return {};
}

NoxVswpHessianRows NoxVswpImplicitSurface::EvalHessian(const VekMathPoint& p) const {
  switch (kind_) {
    case Kind::kPlane:
      return {};
    case Kind::kCylinder:
      return {VekMathVector(0, 0, 0), VekMathVector(0, 2, 0), VekMathVector(0, 0, 2)};
    case Kind::kSphere:
      return {VekMathVector(2, 0, 0), VekMathVector(0, 2, 0), VekMathVector(0, 0, 2)};
    case Kind::kCone:
      return {VekMathVector(-2 * sin2_, 0, 0), VekMathVector(0, 2 * cos2_, 0), VekMathVector(0, 0, 2 * cos2_)};
    case Kind::kTorus: {
      // Expanded, the torus function is rho^2 - 2 major rho + dx^2 plus constants: the squares
      // give the 2 and the middle term gives the rest. On the axis the derivatives of rho are
      // taken as 0 and the 2 alone remains.
      const double yy = 2 - 2 * major_ * TorusDerivative(p, 2, 0);
      const double yz = -2 * major_ * TorusDerivative(p, 1, 1);
      const double zz = 2 - 2 * major_ * TorusDerivative(p, 0, 2);
      return {VekMathVector(2, 0, 0), VekMathVector(0, yy, yz), VekMathVector(0, yz, zz)};
    }
    case Kind::kNotSet:
      break;
  }
  // An unset kind is reported here, whereas the value and the gradient fall through without a
  // report.
  VekNoxnull();
  return {};
}

namespace {

// A term c y^i z^j rho^k of a derivative of rho = sqrt(y^2 + z^2).
struct RhoTerm {
  double c;
  int i;
  int j;
  int k;
};

// Like terms are not merged, so a list can at most double with each step. Starting from rho, one
// step in y gives y rho^-1, and a second gives rho^-1 - y^2 rho^-3.
std::vector<RhoTerm> Differentiate(const std::vector<RhoTerm>& terms, bool along_y) {
  std::vector<RhoTerm> out;
  for (const RhoTerm& t : terms) {
    const int power = along_y ? t.i : t.j;
    // d/dy (y^i z^j rho^k) = i y^(i-1) z^j rho^k + k y^(i+1) z^j rho^(k-2), and likewise in z.
    if (power > 0) out.push_back({t.c * power, t.i - (along_y ? 1 : 0), t.j - (along_y ? 0 : 1), t.k});
    if (t.k != 0) out.push_back({t.c * t.k, t.i + (along_y ? 1 : 0), t.j + (along_y ? 0 : 1), t.k - 2});
  }
  return out;
}

/// The highest total order of a derivative of rho that the tool surface asks for: two for the Hessian, three more
/// for its fifth derivative.
constexpr int kMaxRhoOrder = 5;

/// The terms of every derivative of rho up to that order, built once: [count_y][count_z].
using RhoTable = std::array<std::array<std::vector<RhoTerm>, kMaxRhoOrder + 1>, kMaxRhoOrder + 1>;

const RhoTable& RhoDerivatives() {
  static const RhoTable table = [] {
    RhoTable t;
    t[0][0] = {{1, 0, 0, 1}};
    // The y derivatives are taken first, then the z ones, so each entry finds its predecessor
    // filled. Entries whose total order exceeds the limit stay empty.
    for (int y = 0; y <= kMaxRhoOrder; ++y) {
      if (y > 0) t[y][0] = Differentiate(t[y - 1][0], true);
      for (int z = 1; y + z <= kMaxRhoOrder; ++z) t[y][z] = Differentiate(t[y][z - 1], false);
    }
    return t;
  }();
  return table;
}

}  // namespace

double NoxVswpImplicitSurface::TorusDerivative(const VekMathPoint& p, int count_y, int count_z) const {
  const double rho = std::hypot(p.y, p.z);
  if (!(rho > 0)) return 0;  // not defined on the axis
  assert(count_y >= 0 && count_z >= 0 && count_y + count_z <= kMaxRhoOrder);
  // Powers of y and z up to the order, and rho^k for the odd k from 1 down to 1 - 2 order.
  std::array<double, kMaxRhoOrder + 1> py{};
  std::array<double, kMaxRhoOrder + 1> pz{};
  std::array<double, kMaxRhoOrder + 1> pr{};
  py[0] = pz[0] = 1;
  pr[0] = rho;
  const double inverse_square = 1 / (rho * rho);
  for (int n = 1; n <= kMaxRhoOrder; ++n) {
    py[n] = py[n - 1] * p.y;
    pz[n] = pz[n - 1] * p.z;
    pr[n] = pr[n - 1] * inverse_square;
  }
  double sum = 0;
  // k starts at 1 and falls by 2, so it stays odd and the division is exact: 1, -1 and -3 read
  // pr[0], pr[1] and pr[2]. At order five the lowest k is -9, which reads the last slot.
  for (const RhoTerm& t : RhoDerivatives()[count_y][count_z]) sum += t.c * py[t.i] * pz[t.j] * pr[(1 - t.k) / 2];
  return sum;
}

// Past the second order only the term -2 major rho survives, so the constant 2 of the Hessian is
// missing here. The counts must therefore hold at least one differentiation.
NoxVswpHessianRows NoxVswpImplicitSurface::TorusRows(const VekMathPoint& p, const std::array<int, 3>& counts) const {
  // counts: how many times each local axis has been differentiated already. Any x in an order above two is zero.
  NoxVswpHessianRows rows{};
  if (counts[0] > 0) return rows;
  for (int r = 1; r < 3; ++r) {
    for (int c = 1; c < 3; ++c) {
      // Row and column add one differentiation each. With one y already counted, row 1 and column
      // 2 ask for two in y and one in z.
      const int y = counts[1] + (r == 1) + (c == 1);
      const int z = counts[2] + (r == 2) + (c == 2);
      rows[r][c] = -2 * major_ * TorusDerivative(p, y, z);
    }
  }
  return rows;
}

NoxVswpHessianRows NoxVswpImplicitSurface::EvalThirdDerivative(const VekMathPoint& p, int i) const {
  assert(i >= 0 && i < 3 && kind_ != Kind::kNotSet);
  if (IsThirdDerivativeZero(i)) return {};
  std::array<int, 3> counts{};
  ++counts[i];
  return TorusRows(p, counts);
}

NoxVswpHessianRows NoxVswpImplicitSurface::EvalFourthDerivative(const VekMathPoint& p, int i, int j) const {
  assert(i >= 0 && i < 3 && j >= 0 && j < 3 && kind_ != Kind::kNotSet);
  // Past this test neither index is x, so counts[0] stays 0 and TorusRows fills its rows.
  if (IsFourthDerivativeZero(i, j)) return {};
  std::array<int, 3> counts{};
  ++counts[i];
  ++counts[j];
  return TorusRows(p, counts);
}

// Three indices plus row and column reach kMaxRhoOrder exactly, so a further order would need a
// larger table.
NoxVswpHessianRows NoxVswpImplicitSurface::EvalFifthDerivative(const VekMathPoint& p, int i, int j, int k) const {
  assert(i >= 0 && i < 3 && j >= 0 && j < 3 && k >= 0 && k < 3 && kind_ != Kind::kNotSet);
  if (IsFifthDerivativeZero(i, j, k)) return {};
  std::array<int, 3> counts{};
  ++counts[i];
  ++counts[j];
  ++counts[k];
  return TorusRows(p, counts);
}

// ---------------------------------------------------------------------------------------------------------------------

void NoxVswpImplicitEvaluation::SetPoint(const VekMathPoint& world) {
  point_ = world;
  not_positioned_ = false;
  // Marks the stored results as belonging to no point until the next Evaluate.
  level_ = -1;
}

// Returns the highest order now stored, 0 for the value alone up to 3, or -1 when no point has
// been set. Results above that order may still belong to an earlier point, so callers must go by
// the returned level. function_ must be set beforehand.
int NoxVswpImplicitEvaluation::Evaluate(int k) {
  if (not_positioned_) return -1;
  value_ = function_->GetValue(point_);
  if (k >= 1) gradient_ = function_->GetGradient(point_);
  if (k >= 2) hessian_ = function_->GetHessian(point_);
  if (k >= 3) {
    for (int i = 0; i < 3; ++i) third_[i] = function_->GetThirdDerivative(point_, i);
  }
  // Requests above three are capped: k = 5 stores up to the third derivatives and returns 3. A
  // later call with a smaller k lowers the level again.
  level_ = std::min(k, 3);
  return level_;
}

}  // namespace korvex::sweptvolume
