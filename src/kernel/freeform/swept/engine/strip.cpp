/*
 * Fits one spline along a stretch of the guide whose value at a parameter is a whole section,
 * stored as a row of controls with four homogeneous numbers each. A section that is merely carried
 * needs four controls, a centre and three tips of a moving frame, while a section with its own
 * shape uses its own poles. The constructor lays out the controls, blends kinks, adds straight
 * extensions and fits, and each step reads what the earlier ones stored. A probe then holds fixed
 * weights for one place on the profile, so that a surface point or derivative is a weighted sum
 * over a row, divided by its weight.
 */
#include "freeform/swept/engine/strip.h"

#include <vek/base/error.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>

#include <algorithm>

#include "freeform/swept/engine/section_fit.h"
#include "geometry/operators/fitting/spline_basis.h"

namespace vek::freeform {
namespace {

// The vector is already multiplied by the weight, so sums of such values stay linear and the
// division comes once, at the end.
struct Homogeneous {
  VekMathVector vector;
  double weight = 0;
};

// The row of weights is chosen by `order`, the derivative along the section. The array must hold
// at least `first + count` controls, since no length is checked here.
Homogeneous Combine(const Probe& probe, int order, const double* controls) {
  Homogeneous sum;
  controls += 4 * probe.first;
  for (int i = 0; i < probe.count; ++i, controls += 4) {
    const double share = probe.weights[order][i];
    sum.vector += share * VekMathVector(controls[0], controls[1], controls[2]);
    sum.weight += share * controls[3];
  }
  return sum;
}

// Undoes `WriteControl`, so the stored weight must not be zero.
VekMathPoint ReadControl(std::span<const double> controls, std::size_t index) {
  const double* control = &controls[4 * index];
  return VekMathPoint(VekMathVector(control[0], control[1], control[2]) / control[3]);
}

// Coordinates are stored times the weight: the point (1, 2, 3) with weight 2 becomes 2, 4, 6, 2.
void WriteControl(std::span<double> controls, std::size_t index, const VekMathPoint& point, double weight = 1) {
  std::ranges::copy(std::array{weight * point.x, weight * point.y, weight * point.z, weight}, &controls[4 * index]);
}

/// `nodes` with each step divided equally.
std::vector<double> Subdivide(std::span<const double> nodes, int least, int per_span) {
  // The longest step that still gives `least` samples over the whole range. Nodes 0, 1, 4 with
  // `least` 5 and `per_span` 1 give a longest step of 1, hence 1 and 3 steps and the samples 0, 1,
  // 2, 3, 4.
  const double longest = (nodes.back() - nodes.front()) / (least - 1);
  std::vector<double> params{nodes.front()};
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const VekCrvLimits span{nodes[i - 1], nodes[i]};
    // The small subtraction keeps rounding from adding a step when the ratio lies a hair above a
    // whole number.
    const int count = std::max(per_span, static_cast<int>(std::ceil(span.Span() / longest - 1e-9)));
    // Counting starts at 1 because the start of the span is already in the list as the end of the
    // one before. The last step lands on the node, so nodes are kept among the samples.
    for (int k = 1; k <= count; ++k) params.push_back(span.At(double(k) / count));
  }
  return params;
}

/// A probe holds the weights of the derivatives along the section up to its order only.
void RequireOrders(const Probe& probe, int orders) {
  if (probe.orders < orders) {
    VekThrow<VekGeoOpIntError>("GeoOpIntSweepProbeOrder",
                               "a probe of a section is asked for a derivative along it that it was not made for");
  }
}

// Control number i must mean the same pole at each parameter, or the fit would blend unrelated
// poles. A differing count of curves, poles or weights therefore ends here.
[[noreturn]] void ThrowIncompatibleSections() {
  VekThrow<VekGeoOpIntError>("GeoOpIntSweepIncompatibleSections", "the sections of a sweep differ in their structure");
}

}  // namespace

// Uses the order 0 weights alone, so it also serves the probes of single poles.
VekMathPoint Probe::EvalPoint(std::span<const double> controls) const {
  const Homogeneous sum = Combine(*this, 0, controls.data());
  return VekMathPoint(sum.vector / sum.weight);
}

namespace {

/// The point of a probe, with the inverse of its weight, for the derivatives that follow from it.
struct Projected {
  VekMathVector point;
  double inverse;
};

Projected Project(const Probe& probe, const double* controls) {
  const Homogeneous value = Combine(probe, 0, controls);
  const double inverse = 1 / value.weight;
  return {value.vector * inverse, inverse};
}

// The quotient rule for P = V / w, written as P' = (V' - w' P) / w. With V = 6, w = 2, V' = 4 and
// w' = 1, P is 3 and P' is (4 - 3) / 2 = 0.5.
VekMathVector FirstDerivative(const Projected& at, const Homogeneous& first) {
  return (first.vector - first.weight * at.point) * at.inverse;
}

}  // namespace

// `jets` is three blocks of equal size: the controls, then their first and their second
// derivatives along the guide. The u direction runs along the section and comes from the probe's
// weights of order 1 and 2; v runs along the guide and comes from the later blocks.
VekSurEvalResult Probe::Eval(std::span<const double> jets) const {
  RequireOrders(*this, 2);
  const std::size_t dimension = jets.size() / 3;
  const Projected at = Project(*this, jets.data());
  const auto divide = [&](const Homogeneous& first, const Homogeneous& second, VekMathVector& d1, VekMathVector& d2) {
    d1 = FirstDerivative(at, first);
    // The second derivative of the quotient needs the first, so `d1` has to be set before this
    // line.
    d2 = (second.vector - 2 * first.weight * d1 - second.weight * at.point) * at.inverse;
  };
  VekSurEvalResult result;
  result.point = VekMathPoint(at.point);
  divide(Combine(*this, 1, jets.data()), Combine(*this, 2, jets.data()), result.du, result.duu);
  // Moving along the guide leaves the place on the section fixed, so the order 0 weights are
  // applied to the derivative blocks.
  divide(Combine(*this, 0, &jets[dimension]), Combine(*this, 0, &jets[2 * dimension]), result.dv, result.dvv);
  return result;
}

namespace {

/// Adds a control, four homogeneous coordinates, with its share to a sum, as `Combine` does.
void Add(Homogeneous& sum, double share, const double* control) {
  sum.vector += share * VekMathVector(control[0], control[1], control[2]);
  sum.weight += share * control[3];
}

/// The point of a probe from its controls, and the combination of the same order 0 weights with their rates: the
/// sums of `Combine`, in one pass.
std::array<Homogeneous, 2> CombineWithRates(const Probe& probe, const double* controls, const double* rates) {
  std::array<Homogeneous, 2> sums;
  const std::size_t offset = 4 * static_cast<std::size_t>(probe.first);
  // Both arrays share one layout, so they advance together and a control always meets its own
  // rate.
  controls += offset, rates += offset;
  for (int i = 0; i < probe.count; ++i, controls += 4, rates += 4) {
    Add(sums[0], probe.weights[0][i], controls);
    Add(sums[1], probe.weights[0][i], rates);
  }
  return sums;
}

Projected Project(const Homogeneous& value) {
  const double inverse = 1 / value.weight;
  return {value.vector * inverse, inverse};
}

}  // namespace

// Takes the controls and their rates as separate arrays and fills only the point and the two first
// derivatives, which is why a probe of order 1 is enough.
VekSurEvalResult Probe::EvalFirst(std::span<const double> controls, std::span<const double> rates) const {
  RequireOrders(*this, 1);
  const std::array<Homogeneous, 2> sums = CombineWithRates(*this, controls.data(), rates.data());
  const Projected at = Project(sums[0]);
  VekSurEvalResult result;
  result.point = VekMathPoint(at.point);
  result.du = FirstDerivative(at, Combine(*this, 1, controls.data()));
  result.dv = FirstDerivative(at, sums[1]);
  return result;
}

// No order is required here, because the derivative along the guide uses the order 0 weights that
// a pole probe has too.
VekMathVector Probe::EvalAlong(std::span<const double> controls, std::span<const double> rates) const {
  const std::array<Homogeneous, 2> sums = CombineWithRates(*this, controls.data(), rates.data());
  return FirstDerivative(Project(sums[0]), sums[1]);
}

Strip::Strip(const SweepContext& context, GuideStretch stretch)
    : context_(context),
      stretch_(std::move(stretch)),
      carried_(dynamic_cast<const CarriedSection*>(&context.sections)) {
  // A section that is not carried has no fixed splines, so the one at the middle of the inside
  // part becomes the model of structure for the others. It is kept as a member because `layout_`
  // points to it.
  if (!carried_) own_layout_ = context.sections.Eval(GetPlace(stretch_.inside.Middle()));
  Lay(carried_ ? carried_->GetSplines() : own_layout_);
  BlendKinks();
  // This must come after the blending, since the extensions start from blended sections, and
  // before the fit, which samples beyond the inside part as well.
  if (stretch_.inside != GetLimits()) Extend();
  Fit();
}

// Numbers the poles of the arcs in one run. Arcs of 4 and 6 poles start at controls 0 and 4 and
// give a dimension of 40, whereas a carried section takes 16 whatever its count of poles.
void Strip::Lay(const Section& section) {
  if (std::ssize(section) != context_.profile.GetNbCurves()) ThrowIncompatibleSections();
  layout_ = &section;
  VekMathBox box;
  int count = 0;
  for (const VekNurbsCurveData& arc : section) {
    first_controls_.push_back(count);
    knot_sequences_.push_back(arc.knots.GetSequence());
    count += static_cast<int>(arc.points.size());
    for (const VekMathPoint& pole : arc.points) box.AddInside(pole);
  }
  dimension_ = 4 * (carried_ ? 4 : count);
  center_ = box.GetCenter();
  // The floor keeps the radius above zero for a section shrunk to a point, as offsets are later
  // divided by it.
  radius_ = std::max(box.Diagonal() / 2, context_.path.GetTolerance().Resolution());
}

// A parameter in an extension is clamped, so it gets the place at the nearer end of the inside
// part.
SweepPlace Strip::GetPlace(VekCrvParam t) const {
  return context_.path.AtGuide(stretch_.ToSource(stretch_.inside.Clamp(t)));
}

void Strip::BlendKinks() {
  const SweepPath& path = context_.path;
  if (!path.FollowsSpine()) return;
  // An angle below the angular resolution could not be told from noise, so the setting is raised
  // to it.
  const double max_angle = std::max(context_.settings.smooth_angle, path.GetTolerance().AngularResolution());
  // Samples the unblended section on purpose: `EvalGiven` would apply `kinks_`, which is only
  // being built here.
  const auto section = [&](double param, std::span<double> controls) {
    EvalUnblended({stretch_.source, param}, controls);
  };
  kinks_ = KinkBlend(path.GetGuide().GetArc(stretch_.source), max_angle, section, dimension_);
}

void Strip::EvalGiven(const VekFrFCCvParam& on_guide, std::span<double> controls) const {
  EvalUnblended(on_guide, controls);
  kinks_.Apply(on_guide.param, controls);
}

// Writes a full row of controls for one place on the guide, before any blending. The caller
// provides room for `dimension_` numbers.
void Strip::EvalUnblended(const VekFrFCCvParam& on_guide, std::span<double> controls) const {
  const SweepPlace place = context_.path.AtGuide(on_guide);
  if (carried_) {
    const VekMathTransformation motion = carried_->GetMotion(place);
    const VekMathPoint center = motion * center_;
    WriteControl(controls, 0, center);
    // The tips lie `radius_` away from the centre along the images of the axes, so a scale in the
    // motion is carried by their distance. `SetCarriedWeights` relies on this order: centre, then
    // x, y, z.
    for (int k = 0; k < 3; ++k) WriteControl(controls, k + 1, center + radius_ * motion.GetMatrix().GetColumn(k));
    return;
  }
  const Section section = context_.sections.Eval(place);
  if (section.size() != layout_->size()) ThrowIncompatibleSections();
  for (std::size_t arc = 0; arc < section.size(); ++arc) {
    const auto& [knots, points, weights] = section[arc];
    const VekNurbsCurveData& model = (*layout_)[arc];
    if (points.size() != model.points.size() || weights.size() != model.weights.size()) ThrowIncompatibleSections();
    for (std::size_t i = 0; i < points.size(); ++i) {
      // A section without weights is written with weight 1, so that both kinds share one
      // homogeneous layout.
      WriteControl(controls, first_controls_[arc] + i, points[i], weights.empty() ? 1 : weights[i]);
    }
  }
}

// Without an extension frame the whole range is given by the guide. Otherwise the comparison picks
// the extension, 0 below the inside part and 1 above it.
void Strip::Eval(VekCrvParam t, std::span<double> controls) const {
  if (!extension_frame_ || stretch_.inside.Contains(t)) return EvalGiven(stretch_.ToSource(t), controls);
  const auto& [start, points, rates, weights] = extensions_[t > stretch_.inside.high];
  const VekMathAxis axis = extension_frame_->GetAxis({0, t});
  // Each pole moves in a straight line as seen from the moving frame, starting at the end section,
  // and its weight stays as it was there.
  for (std::size_t i = 0; i < points.size(); ++i) {
    WriteControl(controls, i, axis.ToGlobal(points[i] + (t - start) * rates[i]), weights[i]);
  }
}

std::vector<double> Strip::EvalControls(VekCrvParam t) const {
  std::vector<double> controls(dimension_);
  Eval(t, controls);
  return controls;
}

void Strip::Extend() {
  VekMovingFrameStruct description = context_.path.GetFrame().GetDescription();
  description.smooth_angle = 0;
  // The directions are read at the middle of the inside part and fixed in the description, so both
  // extensions use the same ones.
  if (description.type != VekMovingFrameType::kOrtho) {
    const VekMathAxis axis = context_.path.GetAxis(GetPlace(stretch_.inside.Middle()));
    description.plane_normal = axis.GetThirdDirection();
    description.viewing_direction = axis.GetSecondDirection();
  }
  // The frame must exist before the extensions are made, because they express their poles in it.
  // It is built on a single arc, hence the index 0 wherever its axis is asked for.
  extension_frame_ = CreateMovingFrame(*CreateCompositeCurve(std::vector{stretch_.arc}), description);
  extensions_ = {MakeExtension(stretch_.inside.low, -1), MakeExtension(stretch_.inside.high, 1)};
}

/// The rates are one-sided differences of the second order.
Strip::Extension Strip::MakeExtension(VekCrvParam start, int outwards) const {
  // These weights give the derivative from three equally spaced samples. For t² at 1 with step 0.1
  // they give (1.5 · 1 - 2 · 0.81 + 0.5 · 0.64) / 0.1 = 2.
  constexpr std::array kDifference{1.5, -2.0, 0.5};
  const VekCurve& curve = *stretch_.arc.curve;
  const VekCrvLimits& source = context_.path.GetGuide().GetArc(stretch_.source).limits;
  // The sign points outwards, so `start - k * step` goes inwards at either end and samples only
  // sections that the guide really gives.
  const double step = outwards * 1e-4 * (stretch_.projector ? GetLimits().Span() : source.Span());
  const std::size_t count = dimension_ / 4;
  Extension extension{start, {}, std::vector<VekMathVector>(count), {}};
  // Where the speed vanishes the rates would stand for the direction of the guide, which its frame gives already.
  const bool moves = curve.Eval(start).d1.SquareNorm() > 0;
  std::vector<double> controls(dimension_);
  for (int k = 0; k < (moves ? 3 : 1); ++k) {
    EvalGiven(stretch_.ToSource(start - k * step), controls);
    const VekMathAxis axis = extension_frame_->GetAxis({0, start - k * step});
    for (std::size_t i = 0; i < count; ++i) {
      const VekMathPoint local = axis.ToLocal(ReadControl(controls, i));
      if (k == 0) extension.points.push_back(local), extension.weights.push_back(controls[4 * i + 3]);
      // Subtracting the first sample does not change the sum, as the three weights add up to zero,
      // but it keeps the terms small. With a single sample the rate stays zero.
      extension.rates[i] += kDifference[k] / step * (local - extension.points[i]);
    }
  }
  return extension;
}

// Collects the places where the fit may need a knot, with the continuity to expect there. The list
// is neither sorted nor cleared of duplicates here.
std::vector<VekKnot> Strip::ListBreaks() const {
  constexpr int kSmooth = 4;
  const SweepPath& path = context_.path;
  std::vector<VekKnot> given = path.GetBreaks(stretch_.source);
  context_.sections.AddBreaks(stretch_.source, given);
  for (double w : context_.settings.imposed_parameters) {
    // Only a knot of full multiplicity is always met exactly.
    if (const auto param = path.FindParam(stretch_.source, w)) given.push_back({*param, 0});
  }
  // The ends of the inside part are listed because the section passes there from the guide's own
  // to a straight extension.
  std::vector<VekKnot> breaks{{stretch_.inside.low, 1}, {stretch_.inside.high, 1}};
  for (const VekKnot& knot : given) {
    // The breaks are given in the parameter of the source arc and must be converted before they
    // are compared with the inside part; those outside are dropped.
    const VekCrvParam t = stretch_.FromSource(path.GetGuide().GetArc(stretch_.source), knot.param);
    if (stretch_.inside.Contains(t)) breaks.push_back({t, std::min(knot.continuity, kSmooth)});
  }
  if (extension_frame_ || stretch_.projector) {
    for (const VekKnot& knot : stretch_.arc.curve->GetInnerKnots(GetLimits())) {
      // A direction taken from a curve is one derivative less smooth than the curve itself, so the
      // continuity is lowered by one.
      breaks.push_back({knot.param, knot.continuity - 1});
    }
  }
  return breaks;
}

/// The length of the section's polygon.
double Strip::MeasureSection(std::span<const double> controls) const {
  double length = 0;
  for (std::size_t arc = 0; arc < layout_->size(); ++arc) {
    // Each arc starts its own polygon, so a gap between two arcs adds nothing to the length.
    VekMathPoint last = MakePoleProbe(arc, 0).EvalPoint(controls);
    for (std::size_t pole = 1; pole < (*layout_)[arc].points.size(); ++pole) {
      const VekMathPoint point = MakePoleProbe(arc, pole).EvalPoint(controls);
      length += std::exchange(last, point).DistanceTo(point);
    }
  }
  return length;
}

void Strip::Fit() {
  const VekTolerance& tolerance = context_.path.GetTolerance();
  arc_length_ = stretch_.arc.GetLength();
  // The floor keeps the next division finite for a stretch of no length.
  const double length = std::max(arc_length_, tolerance.Resolution());
  // Turns lengths into parameter steps for the fit: a span of 2 over a length of 200 gives 0.01,
  // so a resolution of 0.001 asks for a parameter resolution of 0.00002.
  const double param_per_length = GetLimits().Span() / length;
  const double size = MeasureSection(EvalControls(stretch_.inside.At(0.45)));
  const double allowed = context_.settings.approximation_tolerance.value_or(tolerance.Resolution() / 2);
  // Half of what is allowed leaves room for the peaks between the samples, and for the conversion of the profile.
  // Unless the caller has traded accuracy for lightness, a small section is held closer, so that it keeps its shape.
  const double for_shape = std::max(kShapeTolerance * size, tolerance.Resolution() / 200);
  // With no tolerance set, `allowed` is half the resolution and the fit aims at a quarter of it or
  // less, though not below a 200th. With four times the resolution set, it aims at twice the
  // resolution and the size of the section plays no part.
  const double wanted = allowed > tolerance.Resolution() ? allowed / 2 : std::min(allowed / 2, for_shape);
  fit_ = FitSections({.function = [this](double t, std::span<double> controls) { Eval(t, controls); },
                      .dimension = dimension_,
                      .limits = GetLimits(),
                      .breaks = ListBreaks(),
                      .param_resolution = 2 * tolerance.Resolution() * param_per_length,
                      .size = size / 4,
                      .tolerance = wanted,
                      .short_span = std::min(tolerance.CoarseLength(), length / 256) * param_per_length,
                      .loose_tolerance = allowed});
}

// Writes an offset from the centre as shares of the four frame controls. With radius 4 the offset
// (2, 0, 0) gives 0.5, 0.5, 0, 0, which is the centre plus 2 along x. The shares add up to 1 for a
// point and to 0 for a derivative, where the centre drops out.
void Strip::SetCarriedWeights(Probe& probe, int order, const VekMathVector& offset) const {
  const VekMathVector shares = offset / radius_;
  std::ranges::copy(std::array{(order == 0) - shares.x - shares.y - shares.z, shares.x, shares.y, shares.z},
                    probe.weights[order].begin());
  probe.count = 4;
}

/// Only its point has a meaning.
Probe Strip::MakePoleProbe(int profile_arc, int pole) const {
  Probe probe;
  probe.orders = 0;
  if (carried_) {
    SetCarriedWeights(probe, 0, (*layout_)[profile_arc].points[pole] - center_);
  } else {
    // A single control with share 1 is enough, as its weight cancels in the division.
    probe.first = first_controls_[profile_arc] + pole;
    probe.count = 1;
    probe.weights[0][0] = 1;
  }
  return probe;
}

Probe Strip::MakeProbe(const VekFrFCCvParam& on_profile, int orders) const {
  // The arrays of weights are filled for the orders 0 to 2 only, so a higher order is refused
  // before anything is written.
  if (orders < 0 || orders > 2) {
    VekThrow<VekGeoOpIntError>("GeoOpIntSweepProbeOrder", "a probe of a section gives derivatives up to the second");
  }
  Probe probe;
  probe.orders = orders;
  if (carried_) {
    const VekCrvEvalResult jet = context_.profile.Eval(on_profile, 2);
    // The centre is taken off the point alone; derivatives are already free of it.
    SetCarriedWeights(probe, 0, jet.point - center_);
    if (orders >= 1) SetCarriedWeights(probe, 1, jet.d1);
    if (orders >= 2) SetCarriedWeights(probe, 2, jet.d2);
    return probe;
  }
  const VekKnotVector& basis = (*layout_)[on_profile.index].knots;
  const std::vector<double>& knots = knot_sequences_[on_profile.index];
  std::array<geometry::BasisRow, 3> rows;
  geometry::EvalBasisRows(knots, basis.degree, ToSectionParam(on_profile), std::span(rows).first(orders + 1));
  // At most degree + 1 basis functions differ from zero at a parameter, so the probe covers just
  // that window, shifted to where the arc's controls begin.
  probe.first = first_controls_[on_profile.index] + rows[0].first;
  probe.count = basis.degree + 1;
  for (int order = 0; order <= orders; ++order) {
    std::copy_n(rows[order].values.begin(), probe.count, probe.weights[order].begin());
  }
  return probe;
}

// A mapping known to the sections comes first. Failing that, the fraction along the arc is carried
// over to the knots, reversed for a negative orientation: 2 in an arc from 0 to 10 becomes 0.2 or
// 0.8 on knots from 0 to 1.
double Strip::ToSectionParam(const VekFrFCCvParam& on_profile) const {
  if (context_.sections.GetProfile()) {
    if (const auto own = context_.sections.ToSectionParam(on_profile)) return *own;
  }
  const VekFrFArc& arc = context_.profile.GetArc(on_profile.index);
  const double fraction = arc.limits.FractionOf(on_profile.param);
  return (*layout_)[on_profile.index].knots.GetLimits().At(arc.orientation > 0 ? fraction : 1 - fraction);
}

std::vector<VekCrvParam> Strip::SampleProfile(int profile_arc, int least, int per_span) const {
  const VekFrFArc& arc = context_.profile.GetArc(profile_arc);
  const int spans = static_cast<int>((*layout_)[profile_arc].knots.knots.size()) - 1;
  // The nodes come from the profile's curve, but the count also follows the spans of the section's
  // spline: 4 distinct knots and `per_span` 2 ask for at least 7 samples.
  return Subdivide(arc.curve->GetKnots(arc.limits), std::max(least, spans * per_span + 1), per_span);
}

std::vector<VekCrvParam> Strip::SampleGuide(const VekCrvLimits& part, int least, int per_span) const {
  // Reads the knots of the fit, so it can be called only once `Fit` has run.
  return Subdivide(geometry::Subdivision(part.low, part.high, fit_->GetDistinctKnots()), least, per_span);
}

// A pole of the fit is itself a row of controls, so applying a pole probe to each of them gives
// the poles of the surface. All rows of one section pole are stored before the next pole, and a
// model without weights gives a surface without weights.
VekNurbsSurfaceData Strip::MakeSurfaceData(int profile_arc, const VekSpline& fit) const {
  const VekNurbsCurveData& model = (*layout_)[profile_arc];
  VekNurbsSurfaceData data{model.knots, VekKnotVector::FromSequence(fit.GetDegree(), fit.GetKnots()), {}};
  const int rows = fit.GetPoleCount();
  data.points.reserve(model.points.size() * rows);
  for (std::size_t pole = 0; pole < model.points.size(); ++pole) {
    const Probe probe = MakePoleProbe(profile_arc, pole);
    for (int row = 0; row < rows; ++row) {
      const Homogeneous sum = Combine(probe, 0, fit.GetPole(row).data());
      data.points.emplace_back(sum.vector / sum.weight);
      if (!model.weights.empty()) data.weights.push_back(sum.weight);
    }
  }
  return data;
}

VekCurve* Strip::CreateSectionCurve(int profile_arc, VekCrvParam t) const {
  const std::vector<double> controls = EvalControls(t);
  if (carried_) {
    const VekMathPoint center = ReadControl(controls, 0);
    const auto column = [&](int k) { return (ReadControl(controls, k + 1) - center).Normalized(); };
    // The first tip was written `radius_` from the centre before any scale, so a distance of 10
    // with radius 5 means a scale of 2.
    const double scale = center.DistanceTo(ReadControl(controls, 1)) / radius_;
    const VekMathAxis image = VekMathAxis::FromThird(center, column(2), column(0));
    // The scaling acts first, about the original centre, and the axes are matched after it. A
    // scale that differs from 1 by mere rounding is set to exactly 1, so that the motion stays
    // rigid.
    const auto motion =
        VekMathTransformation::AxisToAxis(VekMathAxis(center_), image) *
        VekMathTransformation::Scaling(center_, std::abs(scale - 1) < VekMathLooseEpsilon / 1e3 ? 1 : scale);
    return CreateMovedCurve(context_.factory, context_.profile.GetArc(profile_arc), motion);
  }
  // The copy keeps the knots and degree of the model; only poles and weights are replaced.
  VekNurbsCurveData data = (*layout_)[profile_arc];
  for (std::size_t i = 0; i < data.points.size(); ++i) {
    const std::size_t index = first_controls_[profile_arc] + i;
    data.points[i] = ReadControl(controls, index);
    if (!data.weights.empty()) data.weights[i] = controls[4 * index + 3];
  }
  return context_.factory.CreateNurbsCurve(data);
}

VekCurve* CreateMovedCurve(VekGeoFactory& factory, const VekFrFArc& arc, const VekMathTransformation& motion) {
  // A curve without a period cannot be trimmed to limits beyond its own range, so the moved points
  // of the arc are approximated instead, to a hundredth of the factory's resolution.
  if (!arc.curve->GetPeriod() && !arc.curve->GetMaxLimits().Contains(arc.limits)) {
    const auto moved = [&](double param) { return motion * arc.EvalPoint(param); };
    return VekApproximateCurve(factory, moved, arc.limits, {.tolerance = factory.GetResolution() / 100}).geometry;
  }
  VekCurve* curve = VekTransfoManager(motion, factory).ComputeImage(arc.curve.Get());
  // The image is made from the underlying curve, so the limits of the arc have to be set on it
  // afterwards.
  curve->SetLimits(arc.limits);
  return curve;
}

}  // namespace vek::freeform
