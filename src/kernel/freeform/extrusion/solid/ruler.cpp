/*
 * Joins the edge stretches of a course into one composite curve and translates between lengths
 * along it and places on its edges. The mapping works in fractions of the whole curve, so lengths
 * are divided by the total on the way in and multiplied by it on the way out. Cutting uses the
 * same mapping to shorten the outer stretches and gives an open course, which another ruler can
 * measure from zero.
 */
#include "freeform/extrusion/solid/ruler.h"

#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/topology/topology.h>

#include "modeling/builders/input_errors.h"

namespace vek::freeform {
namespace {

VekFrFCompositeCurveRef MakeCurve(const Course& course) {
  std::vector<VekFrFArc> arcs;
  for (const Course::Stretch& stretch : course.stretches) {
    arcs.push_back({&stretch.edge->GetCurve()->GetLeafCurve(), stretch.limits, stretch.travel});
  }
  return CreateCompositeCurve(std::move(arcs), course.IsClosed());
}

}  // namespace

// The curve is built from the member, as the parameter has been moved from by then. This needs
// course_ to stay declared before mapping_.
Ruler::Ruler(Course course) : course_(std::move(course)), mapping_(*MakeCurve(course_)) {}

double Ruler::Locate(const VekMathPoint& point) const {
  return GetLength() * mapping_.ToW(ComputeDistanceMinPtCcv(point, GetCurve()).param);
}

const VekEdge& Ruler::EdgeAt(double length) const {
  return *course_.stretches[mapping_.ToParam(length / GetLength()).index].edge;
}

Course Ruler::Cut(double from, double to) const {
  const double length = GetLength();
  const double resolution = GetCurve().GetTolerance().Resolution();
  const bool fits =
      course_.IsClosed() ? to - from < length - resolution : from > -resolution && to < length + resolution;
  if (!fits) modeling::ThrowBadGeometry("a limit of the sweep lies beyond the end of its wire");

  Course cut{course_.domain, {}, {}};
  Course::Station last;
  // Each pass lays the stretches out one turn further on, so that an interval can run over the
  // seam: with length 10, 8 to 13 takes 8 to 10 at turn 0 and 10 to 13 at turn 10.
  for (double turn = length * std::floor(from / length); turn < to; turn += length) {
    for (int index = 0; index < std::ssize(course_.stretches); ++index) {
      const VekMathInterval w = mapping_.GetArcInterval(index);
      const double low = turn + length * w.low;
      const double high = turn + length * w.high;
      if (high <= from + resolution || low >= to - resolution) continue;
      const Course::Stretch& whole = course_.stretches[index];
      // A limit within the resolution of a stretch's own end keeps that end and its station, so no
      // sliver of an edge is left over.
      const bool cuts_start = from > low + resolution;
      const bool cuts_end = to < high - resolution;
      const auto param_at = [&](double place) { return mapping_.ToParam((place - turn) / length, index).param; };
      const VekCrvLimits limits = VekCrvLimits::Between(cuts_start ? param_at(from) : whole.GetStart(),
                                                        cuts_end ? param_at(to) : whole.GetEnd());
      const int station = static_cast<int>(cut.stations.size());
      cut.stretches.push_back({{whole.edge, limits, whole.travel}, station, station + 1});
      cut.stations.push_back(cuts_start ? Course::Station{whole.edge} : course_.stations[whole.start_station]);
      last = cuts_end ? Course::Station{whole.edge} : course_.stations[whole.end_station];
    }
  }
  if (to - from <= resolution || cut.stretches.empty()) modeling::ThrowBadGeometry("the limits leave nothing to sweep");
  cut.stations.push_back(last);
  return cut;
}

}  // namespace vek::freeform
