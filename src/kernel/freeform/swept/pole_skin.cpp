#include "freeform/swept/pole_skin.h"

#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/operators/spline_fitting.h>

#include <algorithm>
#include <limits>

namespace vek::freeform {
namespace {

/// An arc of a profile as a spline on [0, span] in homogeneous coordinates (three, or four with the weight), running
/// the way the arc does; nothing when its curve is not a B-spline.
std::optional<VekSpline> ToSpline(const VekFrFArc& arc, double span, bool rational) {
  const auto* nurbs = arc.curve ? arc.curve->As<VekNurbsCurve>() : nullptr;
  if (!nurbs || nurbs->GetPeriod() || !(arc.limits.Span() > 0)) return std::nullopt;
  const VekNurbsCurveData data = nurbs->GetData();
  const int dimension = rational ? 4 : 3;
  std::vector<double> coefficients;
  coefficients.reserve(data.points.size() * dimension);
  for (std::size_t i = 0; i < data.points.size(); ++i) {
    const double weight = data.weights.empty() ? 1 : data.weights[i];
    const VekMathPoint& pole = data.points[i];
    coefficients.insert(coefficients.end(), {weight * pole.x, weight * pole.y, weight * pole.z});
    if (rational) coefficients.push_back(weight);
  }
  VekSpline spline(data.knots.degree, dimension, data.knots.GetSequence(), std::move(coefficients));
  if (arc.limits.low != spline.GetLow() || arc.limits.high != spline.GetHigh())
    spline = spline.Segment(arc.limits.low, arc.limits.high);
  if (arc.orientation < 0) spline = spline.Reversed();
  return spline.Reparametrised(0, span);
}

/// The inner knots of a spline, each repeated by its multiplicity.
std::vector<double> InnerKnots(const VekSpline& spline) {
  const std::vector<double>& knots = spline.GetKnots();
  const int degree = spline.GetDegree();
  return {knots.begin() + degree + 1, knots.end() - degree - 1};
}

/// Knots of different profiles that stand for one place differ by the rounding of their reparametrisation: they are
/// made one, on the master's value where it has one.
std::vector<double> SnapKnots(std::vector<double> knots, std::span<const double> references, double span) {
  const double close = 64 * std::numeric_limits<double>::epsilon() * span;
  for (double& knot : knots) {
    const auto nearest = std::ranges::min_element(references, {}, [&](double r) { return std::abs(r - knot); });
    if (nearest != references.end() && std::abs(*nearest - knot) <= close) knot = *nearest;
  }
  return knots;
}

/// The inner knots, with their repeats, that all the splines share once each has the knots of the others.
std::vector<double> MergeKnots(std::span<const VekSpline> splines) {
  std::vector<double> merged;
  for (const VekSpline& spline : splines) {
    std::vector<double> own = InnerKnots(spline), extra;
    std::ranges::set_difference(own, merged, std::back_inserter(extra));
    merged.insert(merged.end(), extra.begin(), extra.end());
    std::ranges::sort(merged);
  }
  return merged;
}

}  // namespace

PoleSkin::PoleSkin(std::vector<ArcLayout> arcs, VekSpline across) : arcs_(std::move(arcs)), across_(std::move(across)) {
  const std::vector<double> knots = across_.GetDistinctKnots();
  const std::vector<int> multiplicities = across_.GetMultiplicities();
  for (std::size_t k = 1; k + 1 < knots.size(); ++k)
    breaks_.push_back({knots[k], across_.GetDegree() - multiplicities[k]});
}

std::optional<PoleSkin> PoleSkin::Make(std::span<const VekFrFCompositeCurve* const> profiles,
                                       std::span<const double> ws, const VekFrFCompositeCurve& master) {
  const std::size_t count = profiles.size();
  if (count < 2 || ws.size() != count) return std::nullopt;
  const int arc_count = master.GetNbCurves();
  std::vector<ArcLayout> arcs;
  std::vector<std::vector<double>> values(count);  // By profile: the coordinates of every arc's poles.
  std::size_t dimension = 0;
  for (int a = 0; a < arc_count; ++a) {
    const VekFrFArc& master_arc = master.GetArc(a);
    const double span = master_arc.limits.Span();
    bool rational = false;
    for (const VekFrFCompositeCurve* profile : profiles) {
      const auto* nurbs = profile->GetArc(a).curve->As<VekNurbsCurve>();
      if (!nurbs) return std::nullopt;
      rational = rational || nurbs->IsRational();
    }
    std::vector<VekSpline> splines;
    std::optional<std::size_t> master_index;
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<VekSpline> spline = ToSpline(profiles[i]->GetArc(a), span, rational);
      if (!spline) return std::nullopt;
      if (profiles[i] == &master) master_index = i;
      splines.push_back(std::move(*spline));
    }
    if (!master_index) return std::nullopt;
    // One degree, then one knot vector, on the master's knots where the others have them too.
    const int degree = std::ranges::max(splines, {}, &VekSpline::GetDegree).GetDegree();
    for (VekSpline& spline : splines) spline = spline.WithDegree(degree);
    const std::vector<double> references = InnerKnots(splines[*master_index]);
    for (VekSpline& spline : splines) {
      std::vector<double> knots(degree + 1, spline.GetLow());
      const std::vector<double> inner = SnapKnots(InnerKnots(spline), references, span);
      knots.insert(knots.end(), inner.begin(), inner.end());
      knots.insert(knots.end(), degree + 1, spline.GetHigh());
      spline = VekSpline(degree, spline.GetDimension(), std::move(knots), spline.GetCoefficients());
    }
    const std::vector<double> merged = MergeKnots(splines);
    // Knots of two profiles that all but meet, or that all but meet an end, would leave slivers of spans that no
    // later step can use.
    std::vector<double> places = {0};
    places.insert(places.end(), merged.begin(), merged.end());
    places.push_back(span);
    const auto sliver =
        std::ranges::adjacent_find(places, [&](double a, double b) { return a != b && b - a <= 1e-9 * span; });
    if (sliver != places.end()) return std::nullopt;
    for (VekSpline& spline : splines) {
      std::vector<double> missing;
      std::ranges::set_difference(merged, InnerKnots(spline), std::back_inserter(missing));
      if (!missing.empty()) spline = spline.WithKnots(missing);
      // A knot that would be repeated beyond the degree cannot be inserted: such profiles are not compatible.
      if (InnerKnots(spline) != merged) return std::nullopt;
    }

    ArcLayout& layout = arcs.emplace_back();
    layout.knots = VekKnotVector::FromSequence(degree, splines.front().GetKnots());
    layout.pole_count = splines.front().GetPoleCount();
    layout.is_rational = rational;
    layout.first = dimension;
    layout.master_limits = master_arc.limits;
    layout.master_orientation = master_arc.orientation;
    dimension += splines.front().GetCoefficients().size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::vector<double>& coefficients = splines[i].GetCoefficients();
      values[i].insert(values[i].end(), coefficients.begin(), coefficients.end());
    }
  }
  std::vector<double> flat;
  for (const std::vector<double>& value : values) flat.insert(flat.end(), value.begin(), value.end());
  VekSpline across = VekInterpolateSpline(flat, int(dimension), {.parameters = {ws.begin(), ws.end()}});

  // Weights that stay positive along w: those of the poles of the interpolation, and so every one between them. Past
  // the end profiles the weights would be extrapolated, with no such bound.
  const bool extrapolates = ws.front() > 1e-9 || ws.back() < 1 - 1e-9;
  for (const ArcLayout& layout : arcs) {
    if (!layout.is_rational) continue;
    if (extrapolates) return std::nullopt;
    for (int pole = 0; pole < across.GetPoleCount(); ++pole) {
      const std::span<const double> value = across.GetPole(pole);
      for (int k = 0; k < layout.pole_count; ++k) {
        if (!(value[layout.first + 4 * k + 3] > 0)) return std::nullopt;
      }
    }
  }
  return PoleSkin(std::move(arcs), std::move(across));
}

Section PoleSkin::Eval(double w) const {
  const std::vector<double> value = across_.Eval(w);
  Section section;
  section.reserve(arcs_.size());
  for (const ArcLayout& layout : arcs_) {
    VekNurbsCurveData& arc = section.emplace_back();
    arc.knots = layout.knots;
    arc.points.reserve(layout.pole_count);
    const double* coordinates = &value[layout.first];
    for (int k = 0; k < layout.pole_count; ++k) {
      if (layout.is_rational) {
        const double weight = coordinates[4 * k + 3];
        arc.points.emplace_back(VekMathVector(coordinates[4 * k], coordinates[4 * k + 1], coordinates[4 * k + 2]) /
                                weight);
        arc.weights.push_back(weight);
      } else {
        arc.points.emplace_back(coordinates[3 * k], coordinates[3 * k + 1], coordinates[3 * k + 2]);
      }
    }
  }
  return section;
}

double PoleSkin::ToSectionParam(const VekFrFCCvParam& on_master) const {
  const ArcLayout& layout = arcs_.at(on_master.index);
  return layout.master_orientation > 0 ? on_master.param - layout.master_limits.low
                                       : layout.master_limits.high - on_master.param;
}

}  // namespace vek::freeform
