/*
 * Builds sections as splines through the guides, in their order. The spline parameters and the
 * senses of the end slopes are settled once from the whole path, and the returned shape then
 * interpolates the guide points at each place, adding end derivatives where a slope is given.
 */
#include <vek/geometry/operators/spline_fitting.h>

#include "freeform/swept/sections/section_inputs.h"

namespace vek::freeform {
namespace {

using enum SectionInputs::Extra;

void Append(std::vector<double>& values, const VekMathVector& vector) {
  values.insert(values.end(), {vector.x, vector.y, vector.z});
}

// All sections share their knots, so each guide gets the mean of its parameters by chord length.
std::vector<double> ComputeParameters(const SectionInputs& in, const std::vector<const SectionGuide*>& guides) {
  std::vector<double> parameters = {0};
  for (std::size_t i = 1; i < guides.size(); ++i) {
    double chord = 0;
    for (const SweepPlace& place : in.stations)
      chord += guides[i - 1]->PointAt(place).DistanceTo(guides[i]->PointAt(place)) / std::ssize(in.stations);
    // This keeps the parameters strictly increasing and their sum above zero. Mean chords of 2 and
    // 6 give 0, 0.25 and 1.
    if (chord < in.path.GetTolerance().Resolution())
      ThrowUndefinedSection(VekText("guides ", i, " and ", i + 1, " coincide"));
    parameters.push_back(parameters.back() + chord);
  }
  const double length = parameters.back();
  for (double& parameter : parameters) parameter /= length;
  return parameters;
}

}  // namespace

SectionFamily MakeInterpolations(const SectionInputs& in) {
  in.AllowOnly("an interpolated section", {kMiddle, kSlopes, kCurvature});
  const std::vector<const SectionGuide*> guides = in.GetGuidesOnSection();
  // This has to come first: with fewer guides the division by the total length and the index of
  // the neighbour below would break down.
  if (guides.size() < 2) ThrowUndefinedSection("an interpolated section needs two guides at least");
  const std::vector<double> parameters = ComputeParameters(in, guides);
  const std::array<std::size_t, 2> ends = {0, guides.size() - 1};
  const std::array<std::size_t, 2> neighbours = {1, guides.size() - 2};
  std::array<double, 2> senses = {};
  for (const int side : {0, 1}) {
    // One sense serves the whole sweep, so a slope cannot flip from one section to the next.
    if (in.slopes[side]) senses[side] = in.FindSense(*in.slopes[side], *guides[ends[side]], *guides[neighbours[side]]);
  }

  // The shape holds a reference to `in`, which must outlive it; the parameters and senses are
  // copied.
  return SectionFamily::Single([=, &in](const SweepPlace& place) {
    std::vector<GuidePoint> at;
    std::vector<double> values;
    for (const SectionGuide* guide : guides) Append(values, at.emplace_back(guide->At(place)).point.AsVector());
    VekSplineInterpolation options = {.parameters = parameters};
    for (const int side : {0, 1}) {
      if (!in.slopes[side]) continue;
      const GuidePoint& end = at[ends[side]];
      // The step is negative at the last guide, where the spline arrives against the leaving direction.
      const double speed =
          end.point.DistanceTo(at[neighbours[side]].point) / (parameters[neighbours[side]] - parameters[ends[side]]);
      const VekMathVector leaving = senses[side] * in.slopes[side]->GetDirection(place, end);
      std::vector<double>& derivatives = side == 0 ? options.start_derivatives : options.end_derivatives;
      Append(derivatives, speed * leaving);
      // A second derivative grows with the square of the speed, so the negative step at the last
      // guide does not change its sign. It must follow the first derivative in the list.
      if (in.slopes[side]->GetContinuity() > 1)
        Append(derivatives, speed * speed * in.slopes[side]->GetCurvature(place, end, leaving));
    }
    return Section{ToCurveData(VekInterpolateSpline(values, 3, options))};
  });
}

}  // namespace vek::freeform
