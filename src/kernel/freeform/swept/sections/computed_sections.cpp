/*
 * Evaluates the cross-section of a sweep at a place on its path. The constructor builds the family
 * of candidate shapes for the given kind of section, and Choose takes the requested one, or the
 * first that Adopt can evaluate at the stations. BridgeJunction then reads the adopted shape on
 * both sides of a junction of guide arcs and stores half of a small gap for each arc, so it has to
 * run after Choose. Eval adds these shifts to the shape and stretches the knots to the sizes that
 * Adopt measured.
 */
#include "freeform/swept/sections/computed_sections.h"

#include <vek/base/error.h>

#include <algorithm>

namespace vek::freeform {
namespace {

SectionFamily MakeFamily(const SectionInputs& inputs) {
  switch (inputs.given.kind) {
    case VekCanonicProfileKind::kSegment:
      return MakeSegments(inputs);
    case VekCanonicProfileKind::kCircle:
      return MakeCircles(inputs);
    case VekCanonicProfileKind::kConic:
      return MakeConics(inputs);
    case VekCanonicProfileKind::kInterpolation:
      return MakeInterpolations(inputs);
    case VekCanonicProfileKind::kBlend:
      return MakeBlends(inputs);
  }
  ThrowUndefinedSection("the kind of section is unknown");
}

// Between the chord and the control polygon.
double EstimateLength(const std::vector<VekMathPoint>& poles) {
  // Needs at least one pole. The poles (0, 0), (1, 1), (2, 0) have a polygon of 2.83 and a chord
  // of 2, which gives 2.55; two poles give their exact distance.
  double polygon = 0;
  for (std::size_t i = 1; i < poles.size(); ++i) polygon += poles[i - 1].DistanceTo(poles[i]);
  return (2 * polygon + poles.front().DistanceTo(poles.back())) / 3;
}

}  // namespace

ComputedSections::ComputedSections(const SweepPath& path, const VekCanonicProfileSweepInput& input, int solution,
                                   double smooth_angle)
    : inputs_(path, input), shifts_(path.GetGuide().GetNbCurves()) {
  Choose(MakeFamily(inputs_), solution);
  if (input.no_comb_deformation_on_c0_vertex) return;
  const VekFrFCompositeCurve& guide = path.GetGuide();
  const int count = guide.GetNbCurves();
  // A closed guide also joins its last arc to its first: three arcs give the pairs (2, 0), (0, 1)
  // and (1, 2), an open guide only the last two.
  for (int arc = guide.IsClosed() ? 0 : 1; arc < count; ++arc) {
    BridgeJunction((arc + count - 1) % count, arc, std::max(smooth_angle, path.GetTolerance().AngularResolution()));
  }
}

void ComputedSections::Choose(const SectionFamily& family, int solution) {
  if (solution < 0 || solution > family.solution_count) {
    VekThrow<VekGeoOpInError>("GeoOpInSweepNoSolution", VekText("there is no solution ", solution,
                                                                ": these inputs have ", family.solution_count));
  }
  if (solution > 0) return Adopt(family.solve(solution - 1));
  VekRef<VekError> first_error;
  for (int candidate = 0; candidate < family.solution_count; ++candidate) {
    // A candidate fails if solving it or evaluating it at one of the stations throws. The next is
    // then tried, and if none succeeds the error of the first is the one reported.
    const VekRef<VekError> error = VekCatch([&] { Adopt(family.solve(candidate)); });
    if (!error) return;
    if (!first_error) first_error = error;
  }
  first_error->Throw();
}

void ComputedSections::Adopt(SectionShape shape) {
  std::vector<double> sizes;
  for (const SweepPlace& place : inputs_.stations) {
    const Section section = shape(place);
    sizes.resize(section.size());
    for (std::size_t i = 0; i < section.size(); ++i) sizes[i] = std::max(sizes[i], EstimateLength(section[i].points));
  }
  // The members are set only after this test on the smallest piece, so a rejected candidate leaves
  // them unchanged and no piece gets an empty parameter range.
  if (std::ranges::min(sizes) < inputs_.path.GetTolerance().Resolution())
    ThrowUndefinedSection("every section is a point");
  shape_ = std::move(shape);
  sizes_ = std::move(sizes);
}

// A slight kink of a guide or a support opens a gap between the sections on its two sides. Each goes half the way.
void ComputedSections::BridgeJunction(int before, int after, double largest_angle) {
  const SweepPath& path = inputs_.path;
  const std::array places = {path.AtGuide(path.GetGuide().GetArcEnd(before)),
                             path.AtGuide(path.GetGuide().GetArcStart(after))};
  const double resolution = path.GetTolerance().Resolution();
  if (path.GetGuide().EvalPoint(places[0].on_guide).DistanceTo(path.GetGuide().EvalPoint(places[1].on_guide)) >
      resolution)
    return;
  if (inputs_.LawJumps(places[0], places[1])) return;
  const Section arriving = shape_(places[0]);
  const Section leaving = shape_(places[1]);
  Shift forwards(arriving.size());
  Shift backwards(arriving.size());
  double gap = 0;
  double size = 0;
  for (std::size_t piece = 0; piece < arriving.size(); ++piece) {
    size += EstimateLength(arriving[piece].points);
    for (std::size_t i = 0; i < arriving[piece].points.size(); ++i) {
      // Poles are matched by index, so the sections on both sides must have the same pieces and
      // pole counts.
      const VekMathVector difference = leaving[piece].points[i] - arriving[piece].points[i];
      gap = std::max(gap, difference.Norm());
      forwards[piece].push_back(difference / 2);
      backwards[piece].push_back(-difference / 2);
    }
  }
  // A gap under half the resolution needs no bridge, and one above the limit stays as a corner:
  // with an angle of 0.01 and a size of 100, poles may part by 1 at most.
  if (gap < resolution / 2 || gap > largest_angle * size) return;
  shifts_[before][1] = std::move(forwards);
  shifts_[after][0] = std::move(backwards);
}

Section ComputedSections::Eval(const SweepPlace& place) const {
  Section section = shape_(place);
  const VekFrFArc& arc = inputs_.path.GetGuide().GetArc(place.on_guide.index);
  const double progress = SmoothStep((place.on_guide.param - arc.GetStart()) / (arc.GetEnd() - arc.GetStart()));
  for (const int end : {0, 1}) {
    const Shift& shift = shifts_[place.on_guide.index][end];
    for (std::size_t piece = 0; piece < shift.size(); ++piece) {
      for (std::size_t i = 0; i < shift[piece].size(); ++i)
        section[piece].points[i] += (end == 1 ? progress : 1 - progress) * shift[piece][i];
    }
  }
  // Each piece keeps one parameter range along the whole path, however its own length varies
  // there.
  for (std::size_t piece = 0; piece < section.size(); ++piece)
    section[piece].knots = section[piece].knots.Rescaled({0, sizes_[piece]});
  return section;
}

HeldCurves ComputedSections::GetHeldCurves() const {
  HeldCurves held;
  for (const SectionGuide& guide : inputs_.limits) held.guides.push_back({guide.GetCurve()});
  // The normals are attached before the middle guide is inserted, since that can change which
  // entry is first or last. They refer to inputs_, so the result must not be used after these
  // sections are gone.
  for (const int side : {0, 1}) {
    const std::optional<SectionSlope>& slope = inputs_.slopes[side];
    if (!slope || !slope->IsTangent()) continue;
    (side == 0 ? held.guides.front() : held.guides.back()).normal = [&slope](const VekFrFCCvParam& place) {
      return slope->FindNormal(place);
    };
  }
  const bool is_centre = inputs_.given.kind == VekCanonicProfileKind::kCircle && inputs_.limits.size() < 2;
  if (inputs_.middle) {
    const auto position =
        inputs_.given.middle_guide->curve == inputs_.given.master_guide ? held.guides.begin() : held.guides.end();
    held.guides.insert(position, {is_centre ? nullptr : inputs_.middle->GetCurve()});
  }
  return held;
}

}  // namespace vek::freeform
