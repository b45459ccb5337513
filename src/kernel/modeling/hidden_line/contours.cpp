#include "modeling/hidden_line/contours.h"

#include "occt/elementary_parameters.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>

namespace vek::hidden_line {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kParallel = 1e-12;  // below this sine, a view vector counts as along an axis
constexpr double kInfinity = std::numeric_limits<double>::infinity();

gp_Vec ToVec(const VekMathVector& vector) { return {vector.x, vector.y, vector.z}; }

// The angles u with a cos u + b sin u = c.
std::vector<double> SolveTrigonometric(double a, double b, double c) {
  const double rho = std::hypot(a, b);
  if (rho < kParallel || std::abs(c) > rho) return {};
  const double phi = std::atan2(b, a), delta = std::acos(std::clamp(c / rho, -1.0, 1.0));
  if (delta < kParallel) return {phi};
  return {phi - delta, phi + delta};
}

struct Bounds {
  double u0, u1, v0, v1;
};

Bounds BoundsOf(const TopoDS_Face& face) {
  Bounds bounds{};
  BRepTools::UVBounds(face, bounds.u0, bounds.u1, bounds.v0, bounds.v1);
  return bounds;
}

// Rulings of a cylinder or cone at the given angles, long enough to cross the face.
void AddRulings(const BRepAdaptor_Surface& surface, const Bounds& bounds, const std::vector<double>& angles,
                std::vector<CurvePiece>& lines) {
  const double margin = 1 + 0.1 * (bounds.v1 - bounds.v0);
  for (double u : angles) {
    gp_Pnt origin;
    gp_Vec du, dv;
    surface.D1(u, 0, origin, du, dv);
    if (dv.Magnitude() < kParallel) continue;
    lines.push_back({new Geom_Line(origin, gp_Dir(dv)), (bounds.v0 - margin) * dv.Magnitude(),
                     (bounds.v1 + margin) * dv.Magnitude()});
  }
}

void AddCircle(const gp_Ax2& frame, double radius, std::vector<CurvePiece>& circles) {
  if (radius > kParallel) circles.push_back({new Geom_Circle(frame, radius), 0, 2 * kPi});
}

// The reflect lines of a cylinder or a cone in a velocity field L + W x P, in closed form. Both surfaces are
// P = O + E(u) + s D(u) with a normal constant along each ruling u, so that n.(L + W x P) = num(u) + s den(u), where
// num(u) = p0 + n(u).Pv and den(u) = n(u).Qv with Qv = W x axis. The line is s(u) = -num(u) / den(u): with
// u = phi + sigma, sigma in (-pi/2, pi/2) and t = tan(sigma / 2) it is rational of degree 4 in t, built as a rational
// B-spline over the stretches of s that cross the face; the asymptotes at den = 0 are never crossed. Where den
// vanishes identically the lines are rulings, and where num and den share their roots, rulings and a parallel. Where
// they share one root only (on a cone), that ruling is a line, and the curve runs through it with a single asymptote:
// with sigma = pi/2 - 2 beta and T = tan(beta), s is linear in T and the curve rational of degree 3 over 1 + T^2.
class TurningRuledContours {
 public:
  // For a cylinder: O the centre of the frame, E = R n(u), D the axis. For a cone: O the apex, E = 0,
  // D = sin(a) n(u) + cos(a) axis.
  TurningRuledContours(const BRepAdaptor_Surface& surface, const Bounds& bounds, const View& view)
      : surface_(surface), bounds_(bounds) {
    const bool cone = surface.GetType() == GeomAbs_Cone;
    const gp_Ax3 frame = cone ? surface.Cone().Position() : surface.Cylinder().Position();
    x_ = gp_Vec(frame.XDirection());
    y_ = gp_Vec(frame.YDirection());
    axis_ = gp_Vec(frame.Direction());
    if (cone) {
      const gp_Cone shape = surface.Cone();
      sine_ = std::sin(shape.SemiAngle());
      cosine_ = std::cos(shape.SemiAngle());
      origin_ = shape.Apex();
      radius_ = 0;
      offset_ = shape.RefRadius() / sine_;  // s = v + offset
    } else {
      origin_ = frame.Location();
      radius_ = surface.Cylinder().Radius();
    }
    const gp_Vec velocity = view.linear + view.angular.Crossed(gp_Vec(origin_.XYZ()));
    // The normal is cos(a) n(u) - sin(a) axis (a = 0 on the cylinder).
    const double c = cone ? cosine_ : 1, sn = cone ? sine_ : 0;
    p0_ = -sn * velocity.Dot(axis_);
    pv_ = c * (velocity - velocity.Dot(axis_) * axis_);
    qv_ = view.angular.Crossed(axis_);
    scale_ = std::max({view.linear.Magnitude(),
                       view.angular.Magnitude() * (gp_Vec(origin_.XYZ()).Magnitude() + std::abs(radius_) + 1)});
  }

  std::optional<std::vector<CurvePiece>> Build() const {
    std::vector<CurvePiece> curves;
    const double q = qv_.Magnitude(), pv = pv_.Magnitude();
    constexpr double kSame = 1e-12;
    if (q <= kSame * std::max(scale_, 1e-300)) {
      // The axis turns into itself: num = 0 on rulings only.
      if (pv <= kSame * scale_ && std::abs(p0_) <= kSame * scale_) return curves;  // grazed everywhere
      AddRulings(surface_, bounds_, SolveTrigonometric(pv_.Dot(x_), pv_.Dot(y_), -p0_), curves);
      return curves;
    }
    // The frame of the first branch: n(phi) along Qv, so that den = q cos(sigma).
    const gp_Vec along = qv_ / q, across = axis_.Crossed(along);
    const double u_phi = std::atan2(along.Dot(y_), along.Dot(x_));  // the surface's own angle of n(phi)
    const double px = pv_.Dot(along), py = pv_.Dot(across);
    const bool root_plus = std::abs(p0_ + py) <= kSame * scale_, root_minus = std::abs(p0_ - py) <= kSame * scale_;
    if (root_plus && root_minus) {
      // num = px cos(sigma) = (px / q) den: the rulings at den = 0 and the parallel s = -px / q.
      AddRulings(surface_, bounds_, {u_phi + kPi / 2, u_phi - kPi / 2}, curves);
      const double s = -px / q;
      const double radius = radius_ + s * sine_;
      if (std::abs(radius) > kParallel * (1 + std::abs(radius_)))
        AddCircle(gp_Ax2(origin_.Translated(s * (IsCone() ? cosine_ : 1) * axis_), gp_Dir(axis_), gp_Dir(x_)),
                  std::abs(radius), curves);
      return curves;
    }
    if (root_plus || root_minus) {
      // Reflected so that the shared root lies at sigma = pi/2, where n = y.
      const gp_Vec y = root_plus ? across : -across;
      AddRulings(surface_, bounds_, {std::atan2(y.Dot(y_), y.Dot(x_))}, curves);
      const double margin = 1 + 0.1 * (bounds_.v1 - bounds_.v0);
      const double low = bounds_.v0 - margin + offset_, high = bounds_.v1 + margin + offset_;
      // s = -(px + p0 T) / q, p0 != 0 here.
      double t0 = -(q * low + px) / p0_, t1 = -(q * high + px) / p0_;
      if (t0 > t1) std::swap(t0, t1);
      std::optional<Handle(Geom_Curve)> curve = Curve(ThroughSharedRoot(along, y, px, q), t0, t1);
      if (!curve) return std::nullopt;
      curves.push_back({*curve, t0, t1});
      return curves;
    }
    // The stretches of s over the face, with a margin, as in the rulings.
    const double margin = 1 + 0.1 * (bounds_.v1 - bounds_.v0);
    const double low = bounds_.v0 - margin + offset_, high = bounds_.v1 + margin + offset_;
    for (int branch = 0; branch < 2; ++branch) {
      const double sign = branch == 0 ? 1 : -1;  // the second branch: n and den change sign, sigma + pi
      const Branch b{sign * along, sign * across, p0_, sign * px, sign * py, sign * q};
      for (const auto& [first, last] : Stretches(b, low, high)) {
        std::optional<Handle(Geom_Curve)> curve = Curve(Homogeneous(b), std::tan(first / 2), std::tan(last / 2));
        if (!curve) return std::nullopt;
        curves.push_back({*curve, std::tan(first / 2), std::tan(last / 2)});
      }
    }
    return curves;
  }

 private:
  struct Branch {
    gp_Vec x, y;  // n(sigma) = cos(sigma) x + sin(sigma) y
    double p0, px, py, q;
    // s = -(p0 + px cos + py sin) / (q cos)
    double S(double sigma) const { return -(p0 + px * std::cos(sigma) + py * std::sin(sigma)) / (q * std::cos(sigma)); }
  };

  bool IsCone() const { return surface_.GetType() == GeomAbs_Cone; }

  // The intervals of sigma in (-pi/2, pi/2) where s lies in [low, high].
  static std::vector<std::pair<double, double>> Stretches(const Branch& b, double low, double high) {
    std::vector<double> cuts = {-kPi / 2, kPi / 2};
    auto add = [&](double sigma) {
      sigma = std::remainder(sigma, 2 * kPi);
      if (sigma > -kPi / 2 && sigma < kPi / 2) cuts.push_back(sigma);
    };
    for (double level : {low, high}) {
      // p0 + (px + level q) cos + py sin = 0
      for (double sigma : SolveTrigonometric(b.px + level * b.q, b.py, -b.p0)) add(sigma);
    }
    // Where ds/dsigma = 0: p0 sin + py = 0.
    if (std::abs(b.p0) > std::abs(b.py)) add(std::asin(-b.py / b.p0));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::pair<double, double>> stretches;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      if (!(cuts[k + 1] > cuts[k])) continue;
      const double s = b.S((cuts[k] + cuts[k + 1]) / 2);
      if (!(s >= low && s <= high)) continue;
      if (!stretches.empty() && stretches.back().second == cuts[k]) {
        stretches.back().second = cuts[k + 1];
      } else {
        stretches.emplace_back(cuts[k], cuts[k + 1]);
      }
    }
    // A stretch that reaches an asymptote has s unbounded there and so cannot lie in [low, high].
    std::erase_if(stretches,
                  [](const auto& stretch) { return stretch.first <= -kPi / 2 || stretch.second >= kPi / 2; });
    return stretches;
  }

  // Homogeneous coefficients (x w, y w, z w, w) of the point in powers of t, t = tan(sigma / 2).
  using Polynomial = std::array<std::array<double, 4>, 5>;

  Polynomial Homogeneous(const Branch& b) const {
    // w = (1 - t^2)(1 + t^2) = 1 - t^4; cos = (1 - t^2)/(1 + t^2), sin = 2t/(1 + t^2).
    // s (1 - t^2) = S(t) = -(p0 (1 + t^2) + px (1 - t^2) + 2 py t) / q.
    const std::array<double, 3> s_num = {-(b.p0 + b.px) / b.q, -2 * b.py / b.q, -(b.p0 - b.px) / b.q};
    std::array<gp_XYZ, 5> point{};
    std::array<double, 5> weight = {1, 0, 0, 0, -1};
    const gp_XYZ o = origin_.XYZ();
    point[0] += o;
    point[4] -= o;
    // The point of the ruling times (1 + t^2): n (1 + t^2) = (1 - t^2) x + 2t y.
    const std::array<gp_XYZ, 3> n_num = {b.x.XYZ(), 2 * b.y.XYZ(), (-b.x).XYZ()};
    if (IsCone()) {
      // s D(u) w = S(t) (sin(a) n (1 + t^2) + cos(a) axis (1 + t^2)).
      const std::array<gp_XYZ, 3> d_num = {sine_ * n_num[0] + cosine_ * axis_.XYZ(), sine_ * n_num[1],
                                           sine_ * n_num[2] + cosine_ * axis_.XYZ()};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) point[i + j] += s_num[i] * d_num[j];
    } else {
      // R n w = R n (1 + t^2) (1 - t^2); s axis w = S(t) axis (1 + t^2).
      const std::array<double, 3> minus = {1, 0, -1}, plus = {1, 0, 1};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          point[i + j] += radius_ * minus[j] * n_num[i];
          point[i + j] += s_num[i] * plus[j] * axis_.XYZ();
        }
      }
    }
    Polynomial polynomial{};
    for (int k = 0; k < 5; ++k) polynomial[k] = {point[k].X(), point[k].Y(), point[k].Z(), weight[k]};
    return polynomial;
  }

  // The curve through a shared root, in powers of T: w = 1 + T^2, n w = 2T x + (1 - T^2) y, s = -(px + p0 T) / q.
  Polynomial ThroughSharedRoot(const gp_Vec& x, const gp_Vec& y, double px, double q) const {
    const std::array<double, 2> s_line = {-px / q, -p0_ / q};
    const std::array<gp_XYZ, 3> n_num = {y.XYZ(), 2 * x.XYZ(), (-y).XYZ()};
    std::array<gp_XYZ, 3> d_num{};  // D w
    if (IsCone()) {
      d_num = {sine_ * n_num[0] + cosine_ * axis_.XYZ(), sine_ * n_num[1], sine_ * n_num[2] + cosine_ * axis_.XYZ()};
    } else {
      d_num = {axis_.XYZ(), gp_XYZ(), axis_.XYZ()};
    }
    std::array<gp_XYZ, 5> point{};
    point[0] += origin_.XYZ();
    point[2] += origin_.XYZ();
    for (int j = 0; j < 3; ++j) {
      point[j] += radius_ * n_num[j];
      for (int i = 0; i < 2; ++i) point[i + j] += s_line[i] * d_num[j];
    }
    const std::array<double, 5> weight = {1, 0, 1, 0, 0};
    Polynomial polynomial{};
    for (int k = 0; k < 5; ++k) polynomial[k] = {point[k].X(), point[k].Y(), point[k].Z(), weight[k]};
    return polynomial;
  }

  // The Bernstein coefficients of the polynomial over [t0, t1].
  static Polynomial Bernstein(const Polynomial& power, double t0, double t1) {
    static constexpr double kChoose[5][5] = {
        {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
    const double h = t1 - t0;
    Polynomial shifted{};  // in powers of x, t = t0 + h x
    for (int j = 0; j < 5; ++j) {
      for (int k = 0; k <= j; ++k) {
        const double factor = kChoose[j][k] * std::pow(t0, j - k) * std::pow(h, k);
        for (int c = 0; c < 4; ++c) shifted[k][c] += factor * power[j][c];
      }
    }
    Polynomial bernstein{};
    for (int i = 0; i < 5; ++i) {
      for (int k = 0; k <= i; ++k) {
        const double factor = kChoose[i][k] / kChoose[4][k];
        for (int c = 0; c < 4; ++c) bernstein[i][c] += factor * shifted[k][c];
      }
    }
    return bernstein;
  }

  // One rational B-spline over [t0, t1], in Bézier pieces fine enough for every weight to be positive.
  std::optional<Handle(Geom_Curve)> Curve(const Polynomial& power, double t0, double t1) const {
    std::vector<double> knots = {t0, t1};
    std::vector<Polynomial> pieces;
    for (int round = 0; round <= 10; ++round) {
      pieces.clear();
      bool positive = true;
      for (std::size_t k = 0; k + 1 < knots.size() && positive; ++k) {
        pieces.push_back(Bernstein(power, knots[k], knots[k + 1]));
        for (const auto& pole : pieces.back()) positive = positive && pole[3] > 1e-9 * pieces.back()[0][3];
      }
      if (positive) break;
      if (round == 10) return std::nullopt;
      std::vector<double> finer;
      for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        finer.push_back(knots[k]);
        finer.push_back((knots[k] + knots[k + 1]) / 2);
      }
      finer.push_back(knots.back());
      knots = std::move(finer);
    }
    const int count = static_cast<int>(knots.size());
    TColgp_Array1OfPnt poles(1, 4 * (count - 1) + 1);
    TColStd_Array1OfReal weights(1, 4 * (count - 1) + 1), knot_values(1, count);
    TColStd_Array1OfInteger multiplicities(1, count);
    for (int k = 0; k < count; ++k) {
      knot_values(k + 1) = knots[k];
      multiplicities(k + 1) = k == 0 || k == count - 1 ? 5 : 4;
    }
    for (int k = 0; k + 1 < count; ++k) {
      for (int i = 0; i < 5; ++i) {
        if (k > 0 && i == 0) continue;  // shared with the piece before
        const auto& pole = pieces[k][i];
        poles(4 * k + i + 1) = gp_Pnt(pole[0] / pole[3], pole[1] / pole[3], pole[2] / pole[3]);
        weights(4 * k + i + 1) = pole[3];
      }
    }
    Handle(Geom_Curve) curve = new Geom_BSplineCurve(poles, weights, knot_values, multiplicities, 4);
    return curve;
  }

  const BRepAdaptor_Surface& surface_;
  Bounds bounds_;
  gp_Vec x_, y_, axis_;
  gp_Pnt origin_;
  double radius_ = 0, sine_ = 0, cosine_ = 1, offset_ = 0;
  double p0_ = 0, scale_ = 0;
  gp_Vec pv_, qv_;
};

// Closed forms; nothing when the face has none and must be traced.
std::optional<std::vector<CurvePiece>> QuadricContours(const BRepAdaptor_Surface& surface, const Bounds& bounds,
                                                       const View& view) {
  using Kind = VekReflectView::Kind;
  std::vector<CurvePiece> curves;
  switch (surface.GetType()) {
    case GeomAbs_Plane:
      return curves;  // grazed everywhere or nowhere
    case GeomAbs_Cylinder: {
      if (view.kind == Kind::kVelocityField) return TurningRuledContours(surface, bounds, view).Build();
      const gp_Cylinder cylinder = surface.Cylinder();
      const gp_Ax3& frame = cylinder.Position();
      if (view.kind == Kind::kDirection) {
        const gp_Vec& d = view.direction;
        AddRulings(surface, bounds,
                   SolveTrigonometric(d.Dot(gp_Vec(frame.XDirection())), d.Dot(gp_Vec(frame.YDirection())), 0), curves);
      } else {
        const gp_Vec e(frame.Location(), view.eye);
        AddRulings(
            surface, bounds,
            SolveTrigonometric(e.Dot(gp_Vec(frame.XDirection())), e.Dot(gp_Vec(frame.YDirection())), cylinder.Radius()),
            curves);
      }
      return curves;
    }
    case GeomAbs_Cone: {
      if (view.kind == Kind::kVelocityField) return TurningRuledContours(surface, bounds, view).Build();
      const gp_Cone cone = surface.Cone();
      const gp_Ax3& frame = cone.Position();
      // The normal is (cos a cos u, cos a sin u, -sin a); from an eye, the ruling through the apex lies in the tangent
      // plane, so the apex stands for every point.
      const gp_Vec w = view.kind == Kind::kDirection ? view.direction : gp_Vec(view.eye, cone.Apex());
      const double a = cone.SemiAngle();
      AddRulings(surface, bounds,
                 SolveTrigonometric(std::cos(a) * w.Dot(gp_Vec(frame.XDirection())),
                                    std::cos(a) * w.Dot(gp_Vec(frame.YDirection())),
                                    std::sin(a) * w.Dot(gp_Vec(frame.Direction()))),
                 curves);
      return curves;
    }
    case GeomAbs_Sphere: {
      const gp_Sphere sphere = surface.Sphere();
      const gp_Pnt centre = sphere.Location();
      const double radius = sphere.Radius();
      if (view.kind == Kind::kDirection) {
        AddCircle(gp_Ax2(centre, gp_Dir(view.direction)), radius, curves);
      } else if (view.kind == Kind::kEyePoint) {
        const gp_Vec to_eye(centre, view.eye);
        const double distance = to_eye.Magnitude();
        if (distance <= radius) return curves;  // seen from inside: no outline
        const double ratio = radius / distance;
        AddCircle(gp_Ax2(centre.Translated(ratio * ratio * to_eye), gp_Dir(to_eye)),
                  radius * std::sqrt(1 - ratio * ratio), curves);
      } else {
        return std::nullopt;
      }
      return curves;
    }
    case GeomAbs_Torus: {
      const gp_Torus torus = surface.Torus();
      const gp_Ax3& frame = torus.Position();
      const gp_Vec axis(frame.Direction());
      const double major = torus.MajorRadius(), minor = torus.MinorRadius();
      std::vector<double> angles;  // of the circles v = const, with R cos v - h sin v = -r
      if (view.kind == Kind::kDirection) {
        if (view.direction.Crossed(axis).Magnitude() > kParallel * view.direction.Magnitude()) return std::nullopt;
        angles = {0, kPi};
      } else if (view.kind == Kind::kEyePoint) {
        const gp_Vec e(frame.Location(), view.eye);
        if (e.Crossed(axis).Magnitude() > kParallel * std::max(1.0, e.Magnitude())) return std::nullopt;
        angles = SolveTrigonometric(major, -e.Dot(axis), -minor);
      } else {
        return std::nullopt;
      }
      for (double v : angles) {
        gp_Ax2 plane(frame.Location().Translated(minor * std::sin(v) * axis), frame.Direction(), frame.XDirection());
        AddCircle(plane, major + minor * std::cos(v), curves);
      }
      return curves;
    }
    default:
      return std::nullopt;
  }
}

// The zero set of n.w over the face's parameter box: marching squares, roots on the cell sides, then halving.
class ZeroSetTracer {
 public:
  ZeroSetTracer(const BRepAdaptor_Surface& surface, const Bounds& bounds, const View& view)
      : surface_(surface), bounds_(bounds), view_(view), reach_(Reach()) {}

  std::vector<CurvePiece> Trace() {
    Sample();
    std::vector<CurvePiece> curves;
    for (std::vector<gp_Pnt2d>& chain : Chains()) {
      for (int round = 0; round < 2; ++round) chain = Densified(chain);
      std::vector<std::vector<gp_Pnt2d>> pieces = SplitAtCriticalPoints(chain);
      const bool whole = pieces.size() == 1 && pieces.front().size() == chain.size();
      for (const std::vector<gp_Pnt2d>& piece : pieces) {
        if (std::optional<CurvePiece> curve = Fit(piece, whole)) curves.push_back(*curve);
      }
    }
    return curves;
  }

 private:
  static constexpr int kCells = 64;
  static constexpr double kRounding = 1e-14;  // of the cosine between n and w

  // The function in the unit square of the face's parameter box.
  double UnitValue(const gp_XY& x) const {
    return Value(bounds_.u0 + (bounds_.u1 - bounds_.u0) * x.X(), bounds_.v0 + (bounds_.v1 - bounds_.v0) * x.Y());
  }
  gp_XY ToUnit(const gp_Pnt2d& uv) const {
    return {(uv.X() - bounds_.u0) / (bounds_.u1 - bounds_.u0), (uv.Y() - bounds_.v0) / (bounds_.v1 - bounds_.v0)};
  }
  gp_Pnt2d FromUnit(const gp_XY& x) const {
    return {bounds_.u0 + (bounds_.u1 - bounds_.u0) * x.X(), bounds_.v0 + (bounds_.v1 - bounds_.v0) * x.Y()};
  }
  gp_XY UnitGradient(const gp_XY& x) const {
    constexpr double h = 1e-6;
    return {(UnitValue(x + gp_XY(h, 0)) - UnitValue(x - gp_XY(h, 0))) / (2 * h),
            (UnitValue(x + gp_XY(0, h)) - UnitValue(x - gp_XY(0, h))) / (2 * h)};
  }

  // A point of the zero set where the gradient vanishes too, found by Newton's method on the gradient from a point of
  // the chain within two cells of it; nothing when there is none.
  std::optional<gp_XY> CriticalPointNear(const gp_XY& start, double gradient_scale) const {
    constexpr double H = 1e-4, reach = 2.0 / kCells;
    gp_XY x = start;
    for (int iteration = 0; iteration < 30; ++iteration) {
      const gp_XY gradient = UnitGradient(x);
      if (gradient.Modulus() <= 1e-9 * gradient_scale) break;
      const double f = UnitValue(x);
      const double fuu = (UnitValue(x + gp_XY(H, 0)) - 2 * f + UnitValue(x - gp_XY(H, 0))) / (H * H);
      const double fvv = (UnitValue(x + gp_XY(0, H)) - 2 * f + UnitValue(x - gp_XY(0, H))) / (H * H);
      const double fuv = (UnitValue(x + gp_XY(H, H)) - UnitValue(x + gp_XY(H, -H)) - UnitValue(x + gp_XY(-H, H)) +
                          UnitValue(x + gp_XY(-H, -H))) /
                         (4 * H * H);
      const double determinant = fuu * fvv - fuv * fuv;
      if (!(std::abs(determinant) > 1e-9 * (fuu * fuu + fvv * fvv + fuv * fuv))) return std::nullopt;
      const gp_XY step(-(fvv * gradient.X() - fuv * gradient.Y()) / determinant,
                       -(fuu * gradient.Y() - fuv * gradient.X()) / determinant);
      x += step;
      x.SetX(std::clamp(x.X(), 0.0, 1.0));
      x.SetY(std::clamp(x.Y(), 0.0, 1.0));
      if ((x - start).Modulus() > reach) return std::nullopt;
      if (step.Modulus() <= 1e-13) break;
    }
    if (UnitGradient(x).Modulus() > 1e-6 * gradient_scale || std::abs(UnitValue(x)) > 1e-9) return std::nullopt;
    return x;
  }

  // Where two branches of the zero set cross, or one ends, the gradient of n.w vanishes, and a chain that runs into
  // such a point cuts the corner or stops short of it. The chain is cut there into pieces that end on the point
  // itself; the points of the chain close to it give way to it.
  std::vector<std::vector<gp_Pnt2d>> SplitAtCriticalPoints(const std::vector<gp_Pnt2d>& chain) const {
    const int n = static_cast<int>(chain.size());
    if (n < 2) return {chain};
    std::vector<gp_XY> unit(n);
    std::vector<double> slope(n);
    double scale = 0;
    for (int k = 0; k < n; ++k) {
      unit[k] = ToUnit(chain[k]);
      slope[k] = UnitGradient(unit[k]).Modulus();
      scale = std::max(scale, slope[k]);
    }
    if (!(scale > 0)) return {chain};
    // Candidates: the ends, sharp turns, and the chain's lowest slopes.
    std::vector<gp_XY> critical;
    for (int k = 0; k < n; ++k) {
      bool candidate = k == 0 || k == n - 1;
      if (!candidate) {
        const gp_XY in = unit[k] - unit[k - 1], out = unit[k + 1] - unit[k];
        const double lengths = in.Modulus() * out.Modulus();
        candidate = lengths > 0 && in.Dot(out) < std::cos(kPi / 6) * lengths;
        candidate = candidate || (slope[k] < 0.25 * scale && slope[k] <= slope[k - 1] && slope[k] <= slope[k + 1]);
      }
      if (!candidate) continue;
      const std::optional<gp_XY> point = CriticalPointNear(unit[k], scale);
      if (!point) continue;
      const bool known = std::any_of(critical.begin(), critical.end(),
                                     [&](const gp_XY& other) { return (other - *point).Modulus() <= 1e-6; });
      if (!known) critical.push_back(*point);
    }
    if (critical.empty()) return {chain};
    // The points within a cell of a critical point give way to it.
    constexpr double radius = 1.0 / kCells;
    std::vector<int> near(n, -1);
    for (int k = 0; k < n; ++k) {
      for (int c = 0; c < static_cast<int>(critical.size()) && near[k] < 0; ++c) {
        if ((unit[k] - critical[c]).Modulus() <= radius) near[k] = c;
      }
    }
    std::vector<std::vector<gp_Pnt2d>> pieces;
    std::vector<gp_Pnt2d> current;
    int last = -1;
    for (int k = 0; k < n; ++k) {
      if (near[k] < 0) {
        if (current.empty() && last >= 0) current.push_back(FromUnit(critical[last]));
        current.push_back(chain[k]);
        continue;
      }
      if (!current.empty()) {
        current.push_back(FromUnit(critical[near[k]]));
        pieces.push_back(std::move(current));
        current.clear();
      }
      last = near[k];
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    // A closed chain whose start lies away from every critical point runs on from its last piece into its first.
    const bool closed = chain.front().Distance(chain.back()) < 1e-12 * (1 + std::abs(bounds_.u1 - bounds_.u0));
    // An end on the border of the box that gave way to a critical point still bounds the stretch of the zero set
    // between the two: without it a face that the border and the zero set cut off there would keep both signs.
    const auto on_border = [](const gp_XY& x) {
      constexpr double kNear = 1e-9;
      return x.X() <= kNear || x.X() >= 1 - kNear || x.Y() <= kNear || x.Y() >= 1 - kNear;
    };
    for (const int end : {0, n - 1}) {
      if (closed || near[end] < 0 || !on_border(unit[end])) continue;
      const gp_XY& point = critical[near[end]];
      if ((unit[end] - point).Modulus() <= 1e-9) continue;
      std::vector<gp_Pnt2d> stretch = {FromUnit(point), chain[end]};
      if (end == 0) std::swap(stretch.front(), stretch.back());
      for (int round = 0; round < 3; ++round) stretch = Densified(stretch);
      pieces.push_back(std::move(stretch));
    }
    if (closed && pieces.size() > 1 && near.front() < 0 && near.back() < 0) {
      std::vector<gp_Pnt2d>& tail = pieces.back();
      tail.insert(tail.end(), pieces.front().begin() + 1, pieces.front().end());
      pieces.erase(pieces.begin());
    }
    std::erase_if(pieces, [](const std::vector<gp_Pnt2d>& piece) { return piece.size() < 2; });
    return pieces;
  }

  double Value(double u, double v) const {
    gp_Pnt point;
    gp_Vec du, dv;
    surface_.D1(u, v, point, du, dv);
    gp_Vec normal = du.Crossed(dv);
    const double speed = std::max(du.Magnitude(), dv.Magnitude());
    if (normal.Magnitude() <= 1e-9 * speed * speed) {
      // At a pole: the normal is the limit from inside the box, the same from every side. The view vector is taken
      // at the same point inside: an eye's ray or a motion's velocity changes across the pole's neighbourhood, and
      // n.w must keep the sign that it has next to the pole on the side of the box.
      // Only across the row of the pole: along it the point would leave a line of the zero set that runs through
      // the pole.
      const bool still_in_u = du.Magnitude() <= 1e-6 * speed, still_in_v = dv.Magnitude() <= 1e-6 * speed;
      const double nudge_u = still_in_u && !still_in_v ? 0 : 1e-6 * (bounds_.u1 - bounds_.u0);
      const double nudge_v = still_in_v && !still_in_u ? 0 : 1e-6 * (bounds_.v1 - bounds_.v0);
      gp_Pnt near;
      surface_.D1(u < (bounds_.u0 + bounds_.u1) / 2 ? u + nudge_u : u - nudge_u,
                  v < (bounds_.v0 + bounds_.v1) / 2 ? v + nudge_v : v - nudge_v, near, du, dv);
      normal = du.Crossed(dv);
      point = near;
    }
    // The view vector is measured against one length for the whole box, not made unit at each point: where it
    // vanishes, at a still point of a motion, n.w stays smooth, and lines of its zero set that cross there are found.
    const gp_Vec w = view_.At(point);
    const double scale = normal.Magnitude() * reach_;
    // n.w within rounding of zero, against the lengths of n and w at the point, is zero: where the zero set runs
    // along a row of nodes, as along a line of a surface's symmetry, rounding would give those nodes either sign at
    // random, and the chains would zigzag about the line in pieces, some of them twice.
    const double dot = normal.Dot(w);
    if (std::abs(dot) <= kRounding * normal.Magnitude() * w.Magnitude()) return 0;
    return scale > 0 ? dot / scale : 0;
  }

  // The longest view vector at the corners and the middles of the box's sides and at its centre.
  double Reach() const {
    double reach = 0;
    for (const double fu : {0.0, 0.5, 1.0}) {
      for (const double fv : {0.0, 0.5, 1.0}) {
        const gp_Pnt point =
            surface_.Value(bounds_.u0 + (bounds_.u1 - bounds_.u0) * fu, bounds_.v0 + (bounds_.v1 - bounds_.v0) * fv);
        reach = std::max(reach, view_.At(point).Magnitude());
      }
    }
    return reach;
  }

  gp_Pnt2d Node(int i, int j) const {
    return {bounds_.u0 + (bounds_.u1 - bounds_.u0) * i / kCells, bounds_.v0 + (bounds_.v1 - bounds_.v0) * j / kCells};
  }

  void Sample() {
    values_.assign((kCells + 1) * (kCells + 1), 0);
    for (int i = 0; i <= kCells; ++i) {
      for (int j = 0; j <= kCells; ++j) values_[i * (kCells + 1) + j] = Value(Node(i, j).X(), Node(i, j).Y());
    }
  }
  bool Positive(int i, int j) const { return values_[i * (kCells + 1) + j] >= 0; }

  gp_Pnt2d Root(gp_Pnt2d a, gp_Pnt2d b) const {
    double fa = Value(a.X(), a.Y());
    for (int k = 0; k < 50; ++k) {
      const gp_Pnt2d m((a.XY() + b.XY()) / 2);
      const double fm = Value(m.X(), m.Y());
      if ((fm >= 0) == (fa >= 0)) {
        a = m;
        fa = fm;
      } else {
        b = m;
      }
    }
    return gp_Pnt2d((a.XY() + b.XY()) / 2);
  }

  // Sides are numbered: horizontal (i,j)-(i+1,j) as 2 * index, vertical (i,j)-(i,j+1) as 2 * index + 1.
  int Side(int i, int j, bool vertical) const { return 2 * (i * (kCells + 1) + j) + (vertical ? 1 : 0); }
  gp_Pnt2d SideRoot(int side) {
    auto found = roots_.find(side);
    if (found != roots_.end()) return found->second;
    const int index = side / 2, i = index / (kCells + 1), j = index % (kCells + 1);
    const gp_Pnt2d root = side % 2 ? Root(Node(i, j), Node(i, j + 1)) : Root(Node(i, j), Node(i + 1, j));
    return roots_.emplace(side, root).first->second;
  }

  std::vector<std::vector<gp_Pnt2d>> Chains() {
    std::vector<std::array<int, 2>> segments;
    for (int i = 0; i < kCells; ++i) {
      for (int j = 0; j < kCells; ++j) {
        const bool s00 = Positive(i, j), s10 = Positive(i + 1, j), s11 = Positive(i + 1, j + 1),
                   s01 = Positive(i, j + 1);
        const int bottom = Side(i, j, false), right = Side(i + 1, j, true), top = Side(i, j + 1, false),
                  left = Side(i, j, true);
        std::vector<int> crossed;
        if (s00 != s10) crossed.push_back(bottom);
        if (s10 != s11) crossed.push_back(right);
        if (s11 != s01) crossed.push_back(top);
        if (s01 != s00) crossed.push_back(left);
        if (crossed.size() == 2) {
          segments.push_back({crossed[0], crossed[1]});
        } else if (crossed.size() == 4) {
          const gp_Pnt2d centre((Node(i, j).XY() + Node(i + 1, j + 1).XY()) / 2);
          if ((Value(centre.X(), centre.Y()) >= 0) == s00) {
            segments.push_back({bottom, right});
            segments.push_back({top, left});
          } else {
            segments.push_back({left, bottom});
            segments.push_back({right, top});
          }
        }
      }
    }
    std::map<int, std::vector<int>> at_side;
    for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
      for (int end : segments[s]) at_side[end].push_back(s);
    }
    std::vector<bool> used(segments.size(), false);
    std::vector<std::vector<gp_Pnt2d>> chains;
    auto walk = [&](int segment, int from_side, std::vector<int>& sides) {
      while (segment >= 0 && !used[segment]) {
        used[segment] = true;
        const int next_side = segments[segment][0] == from_side ? segments[segment][1] : segments[segment][0];
        sides.push_back(next_side);
        int next = -1;
        for (int other : at_side[next_side]) {
          if (!used[other]) next = other;
        }
        segment = next;
        from_side = next_side;
      }
    };
    // Open chains start at a side with one segment; what is left is closed.
    for (int pass = 0; pass < 2; ++pass) {
      for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
        if (used[s]) continue;
        const int start = segments[s][0];
        if (pass == 0 && at_side[start].size() != 1 && at_side[segments[s][1]].size() != 1) continue;
        const int from = pass == 0 && at_side[start].size() != 1 ? segments[s][1] : start;
        std::vector<int> sides = {from};
        walk(s, from, sides);
        std::vector<gp_Pnt2d> chain;
        for (int side : sides) chain.push_back(SideRoot(side));
        chains.push_back(std::move(chain));
      }
    }
    return chains;
  }

  // Halves each step, and pulls the new point onto the zero set along the gradient.
  std::vector<gp_Pnt2d> Densified(const std::vector<gp_Pnt2d>& chain) const {
    std::vector<gp_Pnt2d> dense;
    const double hu = 1e-7 * (bounds_.u1 - bounds_.u0), hv = 1e-7 * (bounds_.v1 - bounds_.v0);
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
      dense.push_back(chain[k]);
      gp_XY m = (chain[k].XY() + chain[k + 1].XY()) / 2;
      for (int step = 0; step < 4; ++step) {
        const double f = Value(m.X(), m.Y());
        const gp_XY gradient((Value(m.X() + hu, m.Y()) - Value(m.X() - hu, m.Y())) / (2 * hu),
                             (Value(m.X(), m.Y() + hv) - Value(m.X(), m.Y() - hv)) / (2 * hv));
        const double square = gradient.SquareModulus();
        if (!(square > 0)) break;
        m -= (f / square) * gradient;
      }
      m.SetX(std::clamp(m.X(), bounds_.u0, bounds_.u1));
      m.SetY(std::clamp(m.Y(), bounds_.v0, bounds_.v1));
      dense.emplace_back(m);
    }
    if (!chain.empty()) dense.push_back(chain.back());
    return dense;
  }

  // Interpolates the points in space and in the surface's parameters alike, by chord length.
  // A chain whose ends meet is closed, unless it is a piece cut at a critical point (`may_close` false).
  std::optional<CurvePiece> Fit(const std::vector<gp_Pnt2d>& chain, bool may_close) const {
    std::vector<gp_Pnt> points;
    std::vector<gp_Pnt2d> uvs;
    for (const gp_Pnt2d& uv : chain) {
      const gp_Pnt point = surface_.Value(uv.X(), uv.Y());
      if (!points.empty() && point.Distance(points.back()) <= 1e-9) continue;
      points.push_back(point);
      uvs.push_back(uv);
    }
    const bool closed = may_close && points.size() > 3 && points.front().Distance(points.back()) < 1e-7;
    if (closed) {
      points.pop_back();
      uvs.pop_back();
    }
    if (points.size() < 2) return std::nullopt;
    const int count = static_cast<int>(points.size());
    Handle(TColgp_HArray1OfPnt) array = new TColgp_HArray1OfPnt(1, count);
    Handle(TColgp_HArray1OfPnt2d) array2d = new TColgp_HArray1OfPnt2d(1, count);
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, count + (closed ? 1 : 0));
    double length = 0;
    for (int k = 0; k < count; ++k) {
      if (k > 0) length += points[k].Distance(points[k - 1]);
      array->SetValue(k + 1, points[k]);
      array2d->SetValue(k + 1, uvs[k]);
      parameters->SetValue(k + 1, length);
    }
    if (closed) parameters->SetValue(count + 1, length + points.back().Distance(points.front()));
    GeomAPI_Interpolate interpolation(array, parameters, closed, 1e-10);
    interpolation.Perform();
    Geom2dAPI_Interpolate interpolation2d(array2d, parameters, closed, 1e-12);
    interpolation2d.Perform();
    if (!interpolation.IsDone() || !interpolation2d.IsDone()) return std::nullopt;
    Handle(Geom_Curve) curve = interpolation.Curve().get();  // through the pointer: the header left it incomplete
    Handle(Geom2d_Curve) on_surface = interpolation2d.Curve().get();
    return CurvePiece{curve, curve->FirstParameter(), curve->LastParameter(), on_surface};
  }

  const BRepAdaptor_Surface& surface_;
  Bounds bounds_;
  const View& view_;
  double reach_;
  std::vector<double> values_;
  std::map<int, gp_Pnt2d> roots_;
};

}  // namespace

View::View(const VekReflectView& view)
    : kind(view.kind),
      direction(ToVec(view.direction)),
      eye(view.eye.x, view.eye.y, view.eye.z),
      linear(ToVec(view.linear)),
      angular(ToVec(view.angular)) {}

gp_Vec View::At(const gp_Pnt& point) const {
  switch (kind) {
    case VekReflectView::Kind::kDirection:
      return direction;
    case VekReflectView::Kind::kEyePoint:
      return gp_Vec(eye, point);
    case VekReflectView::Kind::kVelocityField:
      return linear + angular.Crossed(gp_Vec(point.XYZ()));
  }
  return direction;
}

namespace {

// The face's border in its (u, v), as chords of its p-curves.
std::vector<std::array<gp_Pnt2d, 2>> BorderChords(const TopoDS_Face& face) {
  constexpr int kChords = 32;  // an edge
  std::vector<std::array<gp_Pnt2d, 2>> chords;
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    double first, last;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(TopoDS::Edge(edges.Current()), face, first, last);
    if (pcurve.IsNull()) continue;
    gp_Pnt2d previous = pcurve->Value(first);
    for (int k = 1; k <= kChords; ++k) {
      const gp_Pnt2d next = pcurve->Value(k == kChords ? last : first + (last - first) * k / kChords);
      chords.push_back({previous, next});
      previous = next;
    }
  }
  return chords;
}

// Where the segment ab crosses the segment cd, as a fraction of ab.
std::optional<double> Crossing(const gp_Pnt2d& a, const gp_Pnt2d& b, const gp_Pnt2d& c, const gp_Pnt2d& d) {
  const gp_XY r = b.XY() - a.XY(), q = d.XY() - c.XY(), w = c.XY() - a.XY();
  const double denominator = r.Crossed(q);
  if (!(std::abs(denominator) > 0)) return std::nullopt;
  const double s = w.Crossed(q) / denominator, t = w.Crossed(r) / denominator;
  if (s < 0 || s > 1 || t < 0 || t > 1) return std::nullopt;
  return s;
}

}  // namespace

std::vector<CurvePiece> ClipToFace(const CurvePiece& piece, const TopoDS_Face& face) {
  constexpr int kSamples = 48;
  const BRepAdaptor_Surface surface(face);
  const Bounds bounds = BoundsOf(face);
  const BRepTopAdaptor_FClass2d classifier(face, 1e-9 * std::max(1.0, bounds.u1 - bounds.u0 + bounds.v1 - bounds.v0));
  auto parameters = [&](double t) {
    if (!piece.on_surface.IsNull()) return piece.on_surface->Value(t);
    const gp_Pnt point = piece.curve->Value(t);
    double u = 0, v = 0;
    if (const std::optional<gp_Pnt2d> uv = vek::occt::ElementaryParameters(surface, point)) {
      u = uv->X();
      v = uv->Y();
    } else {
      GeomAPI_ProjectPointOnSurf foot(point, BRep_Tool::Surface(face));
      if (foot.NbPoints() > 0) foot.LowerDistanceParameters(u, v);
    }
    // Into the face's own period.
    const auto recentre = [](double value, double low, bool periodic, double period) {
      if (!periodic) return value;
      const double slack = 1e-9 * period;
      while (value < low - slack) value += period;
      while (value >= low - slack + period) value -= period;
      return value;
    };
    return gp_Pnt2d(recentre(u, bounds.u0, surface.IsUPeriodic(), surface.IsUPeriodic() ? surface.UPeriod() : 0),
                    recentre(v, bounds.v0, surface.IsVPeriodic(), surface.IsVPeriodic() ? surface.VPeriod() : 0));
  };
  auto inside = [&](double t) {
    const TopAbs_State state = classifier.Perform(parameters(t));
    return state == TopAbs_IN || state == TopAbs_ON;
  };
  auto boundary = [&](double in, double out) {
    for (int k = 0; k < 50; ++k) {
      const double middle = (in + out) / 2;
      (inside(middle) ? in : out) = middle;
    }
    return (in + out) / 2;
  };
  const double first = piece.first, last = piece.last;
  std::vector<double> samples;
  for (int k = 0; k <= kSamples; ++k) samples.push_back(first + (last - first) * k / kSamples);
  // A stretch inside the face shorter than a step between samples, such as a line across a corner of the face, lies
  // between two crossings of the curve's track with the face's border in (u, v): the middle of each two crossings is
  // looked at too.
  {
    const std::vector<std::array<gp_Pnt2d, 2>> border = BorderChords(face);
    const double u_jump = surface.IsUPeriodic() ? surface.UPeriod() / 2 : kInfinity;
    const double v_jump = surface.IsVPeriodic() ? surface.VPeriod() / 2 : kInfinity;
    std::vector<double> crossings;
    gp_Pnt2d previous = parameters(samples.front());
    for (int k = 1; k <= kSamples; ++k) {
      const gp_Pnt2d next = parameters(samples[k]);
      // A track that wraps round a period is no chord.
      if (std::abs(next.X() - previous.X()) < u_jump && std::abs(next.Y() - previous.Y()) < v_jump) {
        for (const std::array<gp_Pnt2d, 2>& chord : border) {
          if (const std::optional<double> s = Crossing(previous, next, chord[0], chord[1]))
            crossings.push_back(samples[k - 1] + *s * (samples[k] - samples[k - 1]));
        }
      }
      previous = next;
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 1; k < crossings.size(); ++k) samples.push_back((crossings[k - 1] + crossings[k]) / 2);
    std::sort(samples.begin(), samples.end());
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
  }
  std::vector<CurvePiece> pieces;
  double previous = first, start = first;
  bool was_inside = inside(first);
  for (std::size_t k = 1; k < samples.size(); ++k) {
    const double t = samples[k];
    const bool now_inside = inside(t);
    if (now_inside != was_inside) {
      const double cut = was_inside ? boundary(previous, t) : boundary(t, previous);
      if (was_inside) pieces.push_back({piece.curve, start, cut, piece.on_surface});
      start = cut;
      was_inside = now_inside;
    }
    previous = t;
  }
  if (was_inside) pieces.push_back({piece.curve, start, last, piece.on_surface});
  std::erase_if(pieces, [](const CurvePiece& piece) { return !(piece.last > piece.first); });
  return pieces;
}

std::vector<CurvePiece> FaceContours(const TopoDS_Face& face, const View& view) {
  const BRepAdaptor_Surface surface(face);
  const Bounds bounds = BoundsOf(face);
  std::optional<std::vector<CurvePiece>> curves = QuadricContours(surface, bounds, view);
  if (!curves) curves = ZeroSetTracer(surface, bounds, view).Trace();
  std::vector<CurvePiece> pieces;
  for (const CurvePiece& curve : *curves) {
    for (const CurvePiece& piece : ClipToFace(curve, face)) pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace vek::hidden_line
