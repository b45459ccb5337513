#include "modeling/hidden_line/turning_ruled_contours.h"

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

#include "modeling/hidden_line/closed_form_lines.h"

namespace vek::hidden_line {

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

TurningRuledContours::TurningRuledContours(const BRepAdaptor_Surface& surface, const Bounds& bounds, const View& view)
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

std::optional<std::vector<CurvePiece>> TurningRuledContours::Build() const {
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

std::vector<std::pair<double, double>> TurningRuledContours::Stretches(const Branch& b, double low, double high) {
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
  std::erase_if(stretches, [](const auto& stretch) { return stretch.first <= -kPi / 2 || stretch.second >= kPi / 2; });
  return stretches;
}

TurningRuledContours::Polynomial TurningRuledContours::Homogeneous(const Branch& b) const {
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

TurningRuledContours::Polynomial TurningRuledContours::ThroughSharedRoot(const gp_Vec& x, const gp_Vec& y, double px,
                                                                         double q) const {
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

TurningRuledContours::Polynomial TurningRuledContours::Bernstein(const Polynomial& power, double t0, double t1) {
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

std::optional<Handle(Geom_Curve)> TurningRuledContours::Curve(const Polynomial& power, double t0, double t1) const {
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

}  // namespace vek::hidden_line
