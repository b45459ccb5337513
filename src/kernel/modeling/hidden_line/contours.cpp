#include "modeling/hidden_line/contours.h"
#include "modeling/hidden_line/zero_set_tracer.h"

#include "occt/elementary_parameters.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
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

bool LiesOnItsBorderImage(const TopoDS_Face& face, const View& view, const std::vector<gp_Pnt>& inside,
                          double resolution) {
  if (view.kind != VekReflectView::Kind::kDirection || inside.empty()) return false;
  if (!(view.direction.Magnitude() > 0)) return false;
  const gp_Dir along(view.direction);
  const gp_Dir across = std::abs(along.X()) < 0.9 ? along.Crossed(gp::DX()) : along.Crossed(gp::DY());
  const gp_Dir up = along.Crossed(across);
  const auto image = [&](const gp_Pnt& point) {
    return gp_XY(gp_Vec(point.XYZ()).Dot(gp_Vec(across)), gp_Vec(point.XYZ()).Dot(gp_Vec(up)));
  };
  constexpr int kBorderSteps = 128;
  std::vector<std::vector<gp_XY>> border;
  for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next()) {
    if (BRep_Tool::Degenerated(TopoDS::Edge(edge.Current()))) continue;
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge.Current()), first, last);
    if (curve.IsNull()) return false;
    std::vector<gp_XY>& polyline = border.emplace_back();
    for (int k = 0; k <= kBorderSteps; ++k)
      polyline.push_back(image(curve->Value(first + (last - first) * k / kBorderSteps)));
  }
  const auto to_border = [&](const gp_XY& point) {
    double nearest = kInfinity;
    for (const std::vector<gp_XY>& polyline : border) {
      for (size_t k = 1; k < polyline.size(); ++k) {
        const gp_XY a = polyline[k - 1], ab = polyline[k] - a;
        const double span = ab.SquareModulus();
        const double t = span > 0 ? std::clamp((point - a).Dot(ab) / span, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, (point - (a + t * ab)).Modulus());
      }
    }
    return nearest;
  };
  return std::all_of(inside.begin(), inside.end(), [&](const gp_Pnt& p) { return to_border(image(p)) <= resolution; });
}

bool IsSeenEdgeOn(const TopoDS_Face& face, const View& view, double resolution) {
  if (view.kind != VekReflectView::Kind::kDirection || !(view.direction.Magnitude() > 0)) return false;
  constexpr int kSamples = 7;
  constexpr double kLean = 1e-2;  // above this cosine the face is not looked at further
  const BRepAdaptor_Surface surface(face);
  const gp_Dir along(view.direction);
  // A plane's normal is the same everywhere: most faces are ruled out before their border is classified against.
  if (surface.GetType() == GeomAbs_Plane && std::abs(surface.Plane().Axis().Direction().Dot(along)) > kLean)
    return false;
  const Bounds bounds = BoundsOf(face);
  const BRepTopAdaptor_FClass2d classifier(face, 1e-9 * std::max(1.0, bounds.u1 - bounds.u0 + bounds.v1 - bounds.v0));
  std::vector<gp_Pnt> inside;
  double lean = 0;  // the largest cosine between the normal and the view
  for (int i = 1; i <= kSamples; ++i) {
    for (int j = 1; j <= kSamples; ++j) {
      const double u = bounds.u0 + (bounds.u1 - bounds.u0) * i / (kSamples + 1);
      const double v = bounds.v0 + (bounds.v1 - bounds.v0) * j / (kSamples + 1);
      if (classifier.Perform(gp_Pnt2d(u, v)) != TopAbs_IN) continue;
      gp_Pnt point;
      gp_Vec du, dv;
      surface.D1(u, v, point, du, dv);
      inside.push_back(point);
      const gp_Vec normal = du.Crossed(dv);
      if (normal.Magnitude() <= gp::Resolution()) continue;  // a pole
      lean = std::max(lean, std::abs(normal.Normalized().Dot(gp_Vec(along))));
      if (lean > kLean) return false;
    }
  }
  if (inside.empty()) return false;
  // The image of a face whose normal leans by at most `lean` is no wider than its size times that.
  Bnd_Box box;
  BRepBndLib::Add(face, box, false);
  if (box.IsVoid() || lean * std::sqrt(box.SquareExtent()) > 10 * resolution) return false;
  return LiesOnItsBorderImage(face, view, inside, resolution);
}

std::vector<CurvePiece> FaceContours(const TopoDS_Face& face, const View& view) {
  const BRepAdaptor_Surface surface(face);
  const Bounds bounds = BoundsOf(face);
  std::optional<std::vector<CurvePiece>> curves = QuadricContours(surface, bounds, view);
  if (!curves) curves = TraceZeroSet(surface, bounds, view);
  std::vector<CurvePiece> pieces;
  for (const CurvePiece& curve : *curves) {
    for (const CurvePiece& piece : ClipToFace(curve, face)) pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace vek::hidden_line
