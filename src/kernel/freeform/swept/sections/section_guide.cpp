/*
 * Turns one guide of the sections into a point for a place on the sweep path, and holds the
 * sampling, stepping and conversion helpers that the section kinds share. The constructor settles
 * on one of three sources: a fixed point, a track of the curve, or a pairing with the master
 * guide. At and AddBreaks then ask the variant which one it holds. The geometry of a guide is read
 * only when it has no curve.
 */
#include "freeform/swept/sections/section_guide.h"

#include <vek/base/error.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/points.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace vek::freeform {

void ThrowUndefinedSection(std::string_view reason) {
  VekThrow<VekGeoOpInError>("GeoOpInSweepUndefinedSection", VekText("the inputs define no section: ", reason));
}

void ThrowNoSection(const SweepPath& path, const SweepPlace& place, std::string_view reason) {
  VekThrow<VekGeoOpInError>("GeoOpInSweepNoSolution",
                            VekText("there is no section at ratio ", path.ToW(place), ": ", reason));
}

// The step count of an arc is the largest of its share of 32, the size of its curve sampling, and
// 4. An arc of interval length 0.25 with few samples gets 8 steps and so 9 stations; one of length
// 0.05 is raised from 1 to 4. A vertex between two arcs appears twice, once on each.
std::vector<SweepPlace> SampleStations(const SweepPath& path) {
  constexpr int kFewestOnGuide = 32;
  constexpr int kFewestOnArc = 4;
  std::vector<SweepPlace> stations;
  for (int index = 0; const VekFrFArc& arc : path.GetGuide().GetArcs()) {
    const int by_length = static_cast<int>(kFewestOnGuide * path.GetInterval(index).Length());
    const int by_turning = static_cast<int>(VekSampleCurve(*arc.curve, arc.limits).size());
    const int steps = std::max({kFewestOnArc, by_length, by_turning});
    for (int i = 0; i <= steps; ++i) {
      stations.push_back(path.AtGuide({index, std::lerp(arc.GetStart(), arc.GetEnd(), 1.0 * i / steps)}));
    }
    ++index;
  }
  return stations;
}

// The step is 1e-5 of the parameter range, towards the farther limit so that it cannot leave the
// arc: on limits 0 to 2, param 2 becomes 1.99998.
SweepPlace StepInside(const SweepPath& path, const SweepPlace& place) {
  constexpr double kStep = 1e-5;
  const auto [index, param] = place.on_guide;
  const VekCrvLimits& limits = path.GetGuide().GetArc(index).limits;
  const double step = kStep * (limits.high - limits.low);
  return path.AtGuide({index, param - limits.low < limits.high - param ? param + step : param - step});
}

VekNurbsCurveData ToCurveData(const VekSpline& spline) {
  VekNurbsCurveData data = {VekKnotVector::FromSequence(spline.GetDegree(), spline.GetKnots()), {}};
  data.points.reserve(spline.GetPoleCount());
  for (int i = 0; i < spline.GetPoleCount(); ++i) {
    const std::span<const double> pole = spline.GetPole(i);
    data.points.emplace_back(pole[0], pole[1], pole[2]);
  }
  return data;
}

std::optional<VekMathPoint> AsPoint(const VekGeometry& geometry) {
  if (const auto* point = geometry.As<VekPoint>()) return point->GetMathPoint();
  if (const auto* vertex = geometry.As<VekVertex>()) return vertex->GetPosition();
  const auto* body = geometry.As<VekBody>();
  if (!body) return std::nullopt;
  const std::vector<VekVertex*> vertices = body->GetVertices();
  // A closed wire can have a single vertex too, so the body must also have no edges.
  if (vertices.size() != 1 || !body->GetEdges().empty()) return std::nullopt;
  return vertices.front()->GetPosition();
}

SectionGuide::SectionGuide(const SweepPath& path, const VekSectionGuide& guide,
                           const VekCanonicProfileSweepInput& input)
    : curve_(guide.curve) {
  if (!curve_) {
    const std::optional<VekMathPoint> point = guide.geometry ? AsPoint(*guide.geometry) : std::nullopt;
    if (!point) ThrowUndefinedSection("a guide is neither a wire nor a point");
    source_ = *point;
  } else if (input.no_spine && guide.curve != input.master_guide) {
    // Without a spine there are no section planes to cut the curve.
    source_.emplace<GuidePairing>(path, guide.curve, input);
  } else {
    source_.emplace<GuideTrack>(path, *curve_);
  }
}

GuidePoint SectionGuide::At(const SweepPlace& place) const {
  if (const auto* track = std::get_if<GuideTrack>(&source_)) return track->At(place);
  if (const auto* pairing = std::get_if<GuidePairing>(&source_)) return pairing->At(place);
  // The param stays at its default, so a caller that needs it must first make sure that the guide
  // is a curve.
  return {{}, std::get<VekMathPoint>(source_), {}};
}

// A fixed point adds no breaks, being the same in all sections.
void SectionGuide::AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const {
  if (const auto* track = std::get_if<GuideTrack>(&source_)) track->AddBreaks(arc, breaks, order);
  if (const auto* pairing = std::get_if<GuidePairing>(&source_)) pairing->AddBreaks(arc, breaks, order);
}

}  // namespace vek::freeform
