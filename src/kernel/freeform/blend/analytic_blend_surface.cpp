#include <vek/freeform/blend/analytic_blend_surface.h>

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/spline.h>
#include <vek/geometry/operators/spline_fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "freeform/blend/canonic_blend.h"

namespace {

struct BlendFailure {
  std::string why;
};

/// Coordinates of a pole of a border row: the point, the support's cross derivative and its second cross derivative.
constexpr int kRowDimension = 9;

/// A border with its cross row; the second cross derivative is left at zero.
VekSpline Pack(const VekSpline& border, const std::function<VekMathVector(int)>& cross) {
  std::vector<double> coefficients;
  for (int i = 0; i < border.GetPoleCount(); ++i) {
    const std::span<const double> p = border.GetPole(i);
    const VekMathVector r = cross(i);
    coefficients.insert(coefficients.end(), {p[0], p[1], p[2], r.x, r.y, r.z, 0, 0, 0});
  }
  return VekSpline(border.GetDegree(), kRowDimension, border.GetKnots(), std::move(coefficients));
}

VekMathPoint PointOf(std::span<const double> pole) { return {pole[0], pole[1], pole[2]}; }
VekMathVector CrossOf(std::span<const double> pole) { return {pole[3], pole[4], pole[5]}; }
VekMathVector SecondOf(std::span<const double> pole) { return {pole[6], pole[7], pole[8]}; }

/// How far, per unit of length, the curvature across a wire of continuity 2 may be from the support's.
constexpr double kCurvatureTolerance = 1e-3;

/// The normal curvature of `at` in the tangent direction nearest `across`.
double CurvatureAcross(const VekSurEvalResult& at, const VekMathVector& across, const VekMathVector& normal) {
  const double e = at.du.Dot(at.du), f = at.du.Dot(at.dv), g = at.dv.Dot(at.dv);
  const double p = across.Dot(at.du), q = across.Dot(at.dv);
  const double a = (p * g - q * f) / (e * g - f * f), b = (q * e - p * f) / (e * g - f * f);
  return (a * a * at.duu + 2 * a * b * at.duv + b * b * at.dvv).Dot(normal) / (a * at.du + b * at.dv).SquareNorm();
}

/// The knots of `to` that `from` lacks, with their repeats.
std::vector<double> MissingKnots(const VekSpline& from, const VekSpline& to) {
  const auto count = [](const VekSpline& s) {
    std::map<double, int> counts;
    const std::vector<double> distinct = s.GetDistinctKnots();
    const std::vector<int> multiplicities = s.GetMultiplicities();
    for (std::size_t k = 0; k < distinct.size(); ++k) counts[distinct[k]] = multiplicities[k];
    return counts;
  };
  const std::map<double, int> have = count(from);
  std::vector<double> missing;
  for (const auto& [knot, multiplicity] : count(to)) {
    int present = 0;
    for (const auto& [other, m] : have) {
      if (std::abs(other - knot) < 1e-12) present = m;
    }
    for (int k = present; k < multiplicity; ++k) missing.push_back(knot);
  }
  return missing;
}

/// The iso-curve of its support that an arc follows: which parameter stays fixed, and at what value.
struct IsoTrace {
  bool u_fixed = true;
  double value = 0;
};

/// The iso-curve that the arc follows within `tolerance` at 17 points, at the mean of the parameter that stays; none
/// when it follows neither kind, or has no trace on a support.
std::optional<IsoTrace> FindIsoTrace(const VekFrFArc& arc, double tolerance) {
  const VekPCurve* trace = arc.GetSupportCurve();
  if (!trace) return std::nullopt;
  const VekSurface& support = trace->GetSurface();
  std::vector<std::pair<VekMathPoint, VekSurParam>> samples;
  for (int k = 0; k <= 16; ++k) {
    const double t = std::lerp(arc.GetStart(), arc.GetEnd(), k / 16.0);
    samples.emplace_back(arc.EvalPoint(t), trace->EvalUV(arc.ToSupportCurve(t)));
  }
  for (const bool u_fixed : {true, false}) {
    double mean = 0;
    for (const auto& [point, uv] : samples) mean += (u_fixed ? uv.u : uv.v) / static_cast<double>(samples.size());
    const bool follows = std::ranges::all_of(samples, [&](const auto& sample) {
      const VekSurParam& uv = sample.second;
      const VekSurParam on = u_fixed ? VekSurParam{mean, uv.v} : VekSurParam{uv.u, mean};
      return support.EvalPoint(on).DistanceTo(sample.first) <= tolerance;
    });
    if (follows) return IsoTrace{u_fixed, mean};
  }
  return std::nullopt;
}

/// A straight arc on a plane leaves it along one direction, whichever way it runs.
bool IsStraightOnPlane(const VekFrFArc& arc) {
  const VekPCurve* trace = arc.GetSupportCurve();
  return trace && trace->GetSurface().As<VekPlane>() && arc.curve->As<VekLine>();
}

}  // namespace

bool VekAnalyticBlendSurface::TakesWireOnSupport(const VekFrFCompositeCurve& wire, double tolerance) {
  if (wire.GetNbCurves() != 1) return false;
  const VekFrFArc& arc = wire.GetArc(0);
  return IsStraightOnPlane(arc) || FindIsoTrace(arc, tolerance).has_value();
}

VekAnalyticBlendSurface::VekAnalyticBlendSurface(VekGeoFactory& factory, VekSoftwareConfiguration* configuration,
                                                 std::array<VekFrFCompositeCurveRef, 2> wires)
    : factory_(&factory), configuration_(configuration), tolerance_(factory.GetResolution() / 2) {
  for (int s = 0; s < 2; ++s) {
    if (!wires[s] || wires[s]->GetNbCurves() != 1) {
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"VekAnalyticBlendSurface", "single curve"});
    }
    sides_[s].wire = wires[s];
  }
}

VekAnalyticBlendSurface::~VekAnalyticBlendSurface() = default;

VekGeometricBlendSurface::Orientations VekAnalyticBlendSurface::AnalyseOrientations() const {
  VekGeometricBlendSurface::Orientations found;
  std::array<VekMathVector, 2> ways, middles_tangent;
  std::array<VekMathPoint, 2> middles;
  for (int s = 0; s < 2; ++s) {
    const VekFrFArc& arc = sides_[s].wire->GetArc(0);
    const VekMathVector chord = arc.GetEndPoint() - arc.GetStartPoint();
    ways[s] = chord.Norm() > factory_->GetResolution() ? chord : arc.EvalTangent(arc.GetStart());
    const double middle = (arc.GetStart() + arc.GetEnd()) / 2;
    middles[s] = arc.EvalPoint(middle);
    middles_tangent[s] = arc.EvalTangent(middle);
  }
  found.wire[1] = ways[0].Dot(ways[1]) < 0 ? -1 : 1;
  for (int s = 0; s < 2; ++s) {
    const VekFrFArc& arc = sides_[s].wire->GetArc(0);
    const std::optional<VekMathVector> normal = arc.EvalSupportNormal((arc.GetStart() + arc.GetEnd()) / 2);
    if (!normal) {
      found.flags |= 1 << s;
      continue;
    }
    const VekMathVector leaving = middles_tangent[s].Cross(*normal);
    found.directions[s] = leaving;
    found.matter[s] = leaving.Dot(middles[1 - s] - middles[s]) < 0 ? -1 : 1;
  }
  return found;
}

void VekAnalyticBlendSurface::SetContinuity(int side, int continuity) {
  if (side < 1 || side > 2 || continuity < 0 || continuity > 2) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"Continuity"});
  }
  sides_[side - 1].continuity = continuity;
}

void VekAnalyticBlendSurface::SetWireOrientation(int side, VekOrientation orientation) {
  if (side < 1 || side > 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side"});
  sides_[side - 1].wire_orientation = orientation < 0 ? -1 : 1;
}

void VekAnalyticBlendSurface::SetMatterOrientation(int side, VekOrientation orientation) {
  if (side < 1 || side > 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side"});
  sides_[side - 1].matter = orientation < 0 ? -1 : 1;
}

void VekAnalyticBlendSurface::SetTension(int side, double tension) {
  if (side < 1 || side > 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side"});
  if (!(tension > 0) || !std::isfinite(tension)) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Tension"});
  sides_[side - 1].tension = tension;
}

void VekAnalyticBlendSurface::SetCurvatureTension(int side, double tension) {
  if (side < 1 || side > 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side"});
  if (!std::isfinite(tension)) VekThrowInput(VekKorvexInputError::kWrongTopology, {"CurvatureTension"});
  sides_[side - 1].curvature_tension = tension;
}

void VekAnalyticBlendSurface::SetTolerance(double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Tolerance"});
  tolerance_ = tolerance;
}

void VekAnalyticBlendSurface::Fail(const std::string& why) { throw BlendFailure{why}; }

int VekAnalyticBlendSurface::Compute() {
  failure_.clear();
  result_ = nullptr;
  try {
    // Wire 1 runs along u in its orientation, and wire 2 with it.
    const VekOrientation senses[2] = {
        sides_[0].wire_orientation,
        static_cast<VekOrientation>(sides_[0].wire_orientation * sides_[1].wire_orientation)};
    std::array<VekSpline, 2> rows = {
        VekSpline(1, kRowDimension, {0, 0, 1, 1}, std::vector<double>(2 * kRowDimension, 0)),
        VekSpline(1, kRowDimension, {0, 0, 1, 1}, std::vector<double>(2 * kRowDimension, 0))};
    for (int s = 0; s < 2; ++s) {
      const Side& side = sides_[s];
      const VekFrFArc& arc = side.wire->GetArc(0);
      const VekCrvLimits limits = VekCrvLimits::Between(arc.GetStart(), arc.GetEnd());
      const VekFittedSpline border = VekSplineOfCurve(*arc.curve, limits, tolerance_ / 10);
      if (border.deviation > tolerance_) Fail("the wire is no polynomial spline");
      const VekMathVector tangent = arc.EvalTangent((arc.GetStart() + arc.GetEnd()) / 2);
      const std::optional<VekMathVector> normal = arc.EvalSupportNormal((arc.GetStart() + arc.GetEnd()) / 2);
      // The direction in which the side leaves its wire, in the arc's own sense.
      const VekMathVector leaving = normal ? side.matter * tangent.Cross(*normal).Normalized() : VekMathVector();
      std::function<VekMathVector(int)> cross = [](int) { return VekMathVector(); };
      // The support's own derivatives across the wire, fitted along it.
      const auto exact_row = [&] {
        VekSpline row = CrossDerivativeRow(s, leaving).Reparametrised(0, 1);
        if (arc.orientation < 0) row = row.Reversed();
        return senses[s] < 0 ? row.Reversed() : row;
      };
      if (side.continuity >= 1) {
        VekPCurve* trace = arc.GetSupportCurve();
        if (!trace || !normal) Fail("tangency needs a wire on its support");
        const VekSurface& support = trace->GetSurface();
        const auto* polynomial = support.As<VekNurbsSurface>();
        if (polynomial && polynomial->IsRational()) polynomial = nullptr;
        if (side.continuity == 2 || (!polynomial && !(support.As<VekPlane>() && arc.curve->As<VekLine>()))) {
          // Any other support, and curvature continuity.
          rows[s] = exact_row();
          continue;
        }
        if (support.As<VekPlane>() && arc.curve->As<VekLine>()) {
          cross = [leaving](int) { return leaving; };
        } else if (const VekNurbsSurface* nurbs = polynomial) {
          // An iso border at an end of the surface: the last two pole rows give its cross derivative.
          const VekSurParam a = trace->EvalUV(arc.ToSupportCurve(arc.GetStart()));
          const VekSurParam b = trace->EvalUV(arc.ToSupportCurve(arc.GetEnd()));
          const VekNurbsSurfaceData data = nurbs->GetData();
          const int nu = data.u_knots.GetControlPointCount(), nv = data.v_knots.GetControlPointCount();
          const double eps = 1e-9 * (1 + std::abs(a.u) + std::abs(a.v));
          const auto pole = [&](int i, int j) { return data.points[i * nv + j]; };
          std::function<VekMathVector(int)> rows_of;
          int count = 0;
          bool along_u = true;
          if (std::abs(a.v - b.v) < eps && std::abs(a.v - data.v_knots.GetLimits().high) < eps) {
            rows_of = [&, nv](int i) { return pole(i, nv - 1) - pole(i, nv - 2); }, count = nu;
          } else if (std::abs(a.v - b.v) < eps && std::abs(a.v - data.v_knots.GetLimits().low) < eps) {
            rows_of = [&](int i) { return pole(i, 0) - pole(i, 1); }, count = nu;
          } else if (std::abs(a.u - b.u) < eps && std::abs(a.u - data.u_knots.GetLimits().high) < eps) {
            rows_of = [&, nu](int j) { return pole(nu - 1, j) - pole(nu - 2, j); }, count = nv, along_u = false;
          } else if (std::abs(a.u - b.u) < eps && std::abs(a.u - data.u_knots.GetLimits().low) < eps) {
            rows_of = [&](int j) { return pole(0, j) - pole(1, j); }, count = nv, along_u = false;
          } else {
            // An iso-curve inside the surface has no pole row of its own beside it.
            rows[s] = exact_row();
            continue;
          }
          const VekKnotVector& basis = along_u ? data.u_knots : data.v_knots;
          const VekCrvLimits range = basis.GetLimits();
          // Outward as the side leaves; the surface's border runs from a to b in its own parameter.
          std::vector<double> coefficients;
          std::vector<VekMathVector> crosses;
          for (int i = 0; i < count; ++i) {
            const VekMathPoint p = along_u ? pole(i, a.v > data.v_knots.GetLimits().Middle() ? nv - 1 : 0)
                                           : pole(a.u > data.u_knots.GetLimits().Middle() ? nu - 1 : 0, i);
            const VekMathVector r = rows_of(i);
            coefficients.insert(coefficients.end(), {p.x, p.y, p.z, r.x, r.y, r.z, 0, 0, 0});
          }
          VekSpline packed(basis.degree, kRowDimension, basis.GetSequence(), std::move(coefficients));
          const double from = along_u ? a.u : a.v, to = along_u ? b.u : b.v;
          const double low = std::max(std::min(from, to), range.low), high = std::min(std::max(from, to), range.high);
          const double close = 1e-9 * std::max(1.0, range.Span());
          if (low > range.low + close || high < range.high - close) packed = packed.Segment(low, high);
          if (from > to) packed = packed.Reversed();
          const VekMathVector middle_cross = CrossOf(packed.Eval(packed.GetLow() / 2 + packed.GetHigh() / 2));
          if (middle_cross.Dot(leaving) < 0) {
            std::vector<double> flipped = packed.GetCoefficients();
            for (std::size_t k = 0; k < flipped.size(); k += kRowDimension) {
              for (int c = 3; c < 6; ++c) flipped[k + c] = -flipped[k + c];
            }
            packed = VekSpline(packed.GetDegree(), kRowDimension, packed.GetKnots(), std::move(flipped));
          }
          rows[s] = packed.Reparametrised(0, 1);
          if (senses[s] < 0) rows[s] = rows[s].Reversed();
          continue;
        }
      }
      rows[s] = Pack(border.spline, cross).Reparametrised(0, 1);
      // The border spline runs as the arc's curve does; the arc may run against it.
      if (arc.orientation < 0) rows[s] = rows[s].Reversed();
      if (senses[s] < 0) rows[s] = rows[s].Reversed();
    }
    // One basis along u for both sides.
    const int degree = std::max(rows[0].GetDegree(), rows[1].GetDegree());
    for (VekSpline& row : rows) row = row.WithDegree(degree);
    const std::vector<double> to_first = MissingKnots(rows[0], rows[1]);
    const std::vector<double> to_second = MissingKnots(rows[1], rows[0]);
    rows[0] = rows[0].WithKnots(to_first);
    rows[1] = rows[1].WithKnots(to_second);
    const int count = rows[0].GetPoleCount();
    if (rows[1].GetPoleCount() != count) Fail("the wires have no common basis");

    // Each cross row is scaled once, so that it stays a spline of the support's cross direction.
    double chord = 0;
    std::array<double, 2> cross_length = {0, 0};
    for (int i = 0; i < count; ++i) {
      chord += PointOf(rows[0].GetPole(i)).DistanceTo(PointOf(rows[1].GetPole(i))) / count;
      for (int s = 0; s < 2; ++s) cross_length[s] += CrossOf(rows[s].GetPole(i)).Norm() / count;
    }
    for (int s = 0; s < 2; ++s) {
      // A curvature tension of more chords than the chord holds resolutions sends the poles beyond any fit.
      const double reach = chord / factory_->GetResolution();
      if (sides_[s].continuity == 2 && std::abs(sides_[s].curvature_tension) > reach) {
        Fail(VekText("side ", s + 1, ": the curvature tension ", sides_[s].curvature_tension, " is not within ", reach,
                     " chords"));
      }
    }
    const bool ruled = sides_[0].continuity == 0 && sides_[1].continuity == 0;
    if (ruled) {
      if (VekRef<VekSurface> plane = MakePlaneIfRectangle(rows)) {
        Check(*plane);
        result_ = plane;
        return kSuccess;
      }
    }
    // Curvature continuity needs three poles beside a border: quintic across.
    const bool curved = sides_[0].continuity == 2 || sides_[1].continuity == 2;
    const int v_degree = ruled ? 1 : curved ? 5 : 3;
    VekNurbsSurfaceData data;
    data.u_knots = VekKnotVector::FromSequence(degree, rows[0].GetKnots());
    data.v_knots = VekKnotVector::Bezier(v_degree, {0, std::max(chord, factory_->GetResolution())});
    for (int i = 0; i < count; ++i) {
      const VekMathPoint p0 = PointOf(rows[0].GetPole(i)), p3 = PointOf(rows[1].GetPole(i));
      data.points.push_back(p0);
      if (!ruled) {
        // The poles beside each border, from the border inwards. With the cross parameter w of the support and v
        // of the blend over [0, chord], the blend has dP/dv = k Sw and, at continuity 2, d2P/dv2 = k^2 Sww: so
        // it has the support's normal curvature across the wire.
        std::array<std::array<VekMathPoint, 2>, 2> inner;
        for (int s = 0; s < 2; ++s) {
          const VekMathPoint& own = s == 0 ? p0 : p3;
          const VekMathPoint& other = s == 0 ? p3 : p0;
          if (sides_[s].continuity == 0) {
            inner[s] = {own + (other - own) * (1.0 / v_degree), own + (other - own) * (2.0 / v_degree)};
            continue;
          }
          const double scale = sides_[s].tension * chord / (v_degree * cross_length[s]);
          const VekMathPoint first = own + scale * CrossOf(rows[s].GetPole(i));
          VekMathPoint second = first + (first - own);
          if (sides_[s].continuity == 2) {
            second = second + (v_degree / (v_degree - 1.0)) * scale * scale * SecondOf(rows[s].GetPole(i));
            // Over the section's parameter s in [0, 1], d2P/ds2 = n (n - 1) (P2 - 2 P1 + P0) gains the curvature
            // tension times the chord along the unit leaving direction, as the cross row gives it on average.
            const double along = sides_[s].curvature_tension * chord / (v_degree * (v_degree - 1.0) * cross_length[s]);
            second = second + along * CrossOf(rows[s].GetPole(i));
          }
          inner[s] = {first, second};
        }
        data.points.push_back(inner[0][0]);
        if (curved) data.points.push_back(inner[0][1]);
        if (curved) data.points.push_back(inner[1][1]);
        data.points.push_back(inner[1][0]);
      }
      data.points.push_back(p3);
    }
    VekNurbsSurface* surface = factory_->CreateNurbsSurface(VekWithLengthLikeKnots(std::move(data)));
    const VekRef<VekSurface> held = surface;
    factory_->Remove(surface);
    Check(*held);
    result_ = held;
    // Where the blend is exactly a plane, a cylinder, a cone or a ruled surface, it is given as that surface.
    if (VekRef<VekSurface> canonic =
            vek::freeform::FindCanonicBlendSurface(*factory_, *held, factory_->GetResolution())) {
      Check(*canonic);
      result_ = canonic;
    }
    return kSuccess;
  } catch (const BlendFailure& failure) {
    failure_ = failure.why;
    return kFailure;
  }
}

VekSpline VekAnalyticBlendSurface::CrossDerivativeRow(int s, const VekMathVector& leaving) const {
  const VekFrFArc& arc = sides_[s].wire->GetArc(0);
  const VekPCurve& trace = *arc.GetSupportCurve();
  const VekSurface& support = trace.GetSurface();
  const VekCrvLimits limits = VekCrvLimits::Between(arc.GetStart(), arc.GetEnd());
  // The cross parameter is the one that stays constant along the wire: the derivatives are those of the iso-curve
  // that the wire follows within the tolerance.
  const std::optional<IsoTrace> iso = FindIsoTrace(arc, tolerance_);
  if (!iso) Fail("the wire is no iso-curve of its support");
  const bool u_fixed = iso->u_fixed;
  const auto uv = [&](double t) {
    const VekSurParam on = trace.EvalUV(arc.ToSupportCurve(t));
    return u_fixed ? VekSurParam{iso->value, on.v} : VekSurParam{on.u, iso->value};
  };
  // Exact derivatives of the support (the quotient rule of a rational one), scaled once so that the cross
  // derivative is of unit length in the middle; the second scales with its square.
  // Only the normal part of the second derivative is kept: the rest is how the support's parameter speeds up, which
  // would make the blend depend on how the support is parametrised, not on its shape.
  const auto derivatives = [&](double t) {
    const VekSurEvalResult at = support.Eval(uv(t), 2);
    const VekMathVector normal = at.du.Cross(at.dv).Normalized();
    return std::pair{u_fixed ? at.du : at.dv, (u_fixed ? at.duu : at.dvv).Dot(normal) * normal};
  };
  const auto [middle, middle_second] = derivatives(limits.Middle());
  const double length = middle.Norm();
  if (!(length > VekMathEpsilon)) Fail("the support has no cross derivative along this wire");
  const double sign = middle.Dot(leaving) < 0 ? -1.0 : 1.0;
  const VekVectorFunction jet = [&](double t, std::span<double> value) {
    const VekMathPoint p = arc.curve->EvalPoint(t);
    const auto [cross, second] = derivatives(t);
    const VekMathVector r = (sign / length) * cross, q = (1 / (length * length)) * second;
    const double all[kRowDimension] = {p.x, p.y, p.z, r.x, r.y, r.z, q.x, q.y, q.z};
    std::copy(std::begin(all), std::end(all), value.begin());
  };
  VekSplineApproximation options;
  options.tolerance = tolerance_ / 10;
  options.point_dimension = 3;
  const VekFittedSpline fitted = VekApproximateSpline(jet, kRowDimension, limits.low, limits.high, options);
  if (fitted.deviation > tolerance_) Fail("the support's derivatives along this wire fit no spline");
  return fitted.spline;
}

VekRef<VekSurface> VekAnalyticBlendSurface::MakePlaneIfRectangle(const std::array<VekSpline, 2>& rows) const {
  // Two straight borders of one length, side by side: the ruled blend is a rectangle of a plane.
  const double resolution = factory_->GetResolution();
  const auto end = [](const VekSpline& row, bool at_end) {
    return PointOf(row.GetPole(at_end ? row.GetPoleCount() - 1 : 0));
  };
  for (const Side& side : sides_) {
    if (!side.wire->IsStraight()) return nullptr;
  }
  const VekMathPoint a0 = end(rows[0], false), a1 = end(rows[0], true);
  const VekMathPoint b0 = end(rows[1], false), b1 = end(rows[1], true);
  const VekMathVector along = a1 - a0, across = b0 - a0;
  const double length = along.Norm(), width = across.Norm();
  if (length < resolution || width < resolution) return nullptr;
  if ((b1 - b0 - along).Norm() > resolution) return nullptr;              // not parallel and as long
  if (std::abs(across.Dot(along)) / length > resolution) return nullptr;  // a parallelogram
  // The borders must also run evenly: a straight spline may speed up along its line.
  for (int s = 0; s < 2; ++s) {
    const VekMathPoint start = s == 0 ? a0 : b0;
    for (int k = 1; k < 8; ++k) {
      const std::vector<double> value = rows[s].Eval(std::lerp(rows[s].GetLow(), rows[s].GetHigh(), k / 8.0));
      if (VekMathPoint(value[0], value[1], value[2]).DistanceTo(start + (k / 8.0) * along) > resolution) return nullptr;
    }
  }
  VekMathPlane frame;
  if (!frame.Set(a0, along, across)) return nullptr;
  VekPlane* plane = factory_->CreatePlane(frame, {{0, length}, {0, width}});
  VekRef<VekSurface> held = plane;
  factory_->Remove(plane);
  return held;
}

void VekAnalyticBlendSurface::Check(const VekSurface& surface) const {
  const double resolution = factory_->GetResolution();
  const double angular = factory_->GetTolerance().AngularResolution();
  for (int s = 0; s < 2; ++s) {
    const VekFrFArc& arc = sides_[s].wire->GetArc(0);
    for (int k = 0; k <= 16; ++k) {
      const double param = std::lerp(arc.GetStart(), arc.GetEnd(), k / 16.0);
      const VekMathPoint point = arc.EvalPoint(param);
      const VekSurEvalResult at = surface.Eval(VekCreateDistanceMin(point, surface).param, 2);
      if (at.point.DistanceTo(point) > resolution)
        Fail(VekText("the blend passes ", at.point.DistanceTo(point), " from wire ", s + 1));
      const std::optional<VekMathVector> normal = arc.EvalSupportNormal(param);
      if (sides_[s].continuity < 1 || !normal) continue;
      const VekMathVector own = at.du.Cross(at.dv);
      const double tilt = std::atan2(own.Cross(*normal).Norm(), std::abs(own.Dot(*normal)));
      if (tilt > angular) Fail(VekText("the blend leaves support ", s + 1, " ", tilt, " rad off tangency"));
      if (sides_[s].continuity < 2) continue;
      // The normal curvature across the wire, square to it in the tangent plane, is the support's.
      const VekPCurve* trace = arc.GetSupportCurve();
      const VekSurEvalResult on = trace->GetSurface().Eval(trace->EvalUV(arc.ToSupportCurve(param)), 2);
      const VekMathVector up = normal->Normalized();
      const VekMathVector across = up.Cross(arc.EvalTangent(param)).Normalized();
      const double own_curvature = CurvatureAcross(at, across, up);
      const double support_curvature = CurvatureAcross(on, across, up);
      if (std::abs(own_curvature - support_curvature) > kCurvatureTolerance) {
        Fail(VekText("the blend's curvature across wire ", s + 1, " is ", own_curvature, " in place of ",
                     support_curvature));
      }
    }
  }
}

VekSurface* VekAnalyticBlendSurface::GetResult() { return result_ ? factory_->Claim(result_.Get()) : nullptr; }
