/*
 * Turns the domains of a profile or centre body into courses: stretches of edge strung between
 * numbered stations. LayOutCourses makes one course per domain, has AppendChain string a connected
 * wire or the free borders of a shell into it, then has MeasureGaps note how far the curves miss
 * one another at the stations. NumberStretches works on finished courses, as it writes positions
 * into them. A domain that yields no stretch makes the whole body fail with an exception.
 */
#include "freeform/extrusion/course.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/topology/topology.h>

#include "modeling/builders/input_errors.h"

namespace vek::freeform {
namespace {

void AppendStretch(Course& course, const VekExtrudedEdge& part, const VekCell& start) {
  const int station = static_cast<int>(course.stations.size());
  course.stations.push_back({&start});
  course.stretches.push_back({part, station, station + 1});
}

void AppendChain(Course& course, const std::vector<VekOrientedEdge>& chain) {
  const auto vertex_at = [](const VekOrientedEdge& edge) { return edge->GetStartVertex(edge.orientation); };
  const int first_station = static_cast<int>(course.stations.size());
  for (const VekOrientedEdge& edge : chain) {
    const auto span = edge->GetSpan(edge.orientation);
    const auto part = [&](double from, double to) {
      return VekExtrudedEdge{edge.cell, VekCrvLimits::Between(span.At(from), span.At(to)), span.orientation};
    };
    AppendStretch(course, part(0, edge->IsClosed() ? 0.5 : 1), *vertex_at(edge));
    // A closed edge is cut in half so that no stretch starts and ends at one station: a full
    // circle gives the stretches 0 to 1 and 1 to 0, and the station in the middle has the edge
    // itself as origin.
    if (edge->IsClosed()) AppendStretch(course, part(0.5, 1), *edge.cell);
  }
  const VekVertex* last = vertex_at(chain.back().Reversed());
  if (last == vertex_at(chain.front())) {
    course.stretches.back().end_station = first_station;
  } else {
    course.stations.push_back({last});
  }
}

void MeasureGaps(Course& course) {
  for (const Course::Stretch& arriving : course.stretches) {
    // No stretch leaves the last station of an open wire, so its gap stays 0.
    if (arriving.end_station >= std::ssize(course.stretches)) continue;
    const Course::Stretch& leaving = course.stretches[arriving.end_station];
    course.stations[arriving.end_station].gap =
        arriving.edge->GetPoint(arriving.GetEnd()).DistanceTo(leaving.edge->GetPoint(leaving.GetStart())) +
        arriving.edge->GetCurve()->GetGap() + leaving.edge->GetCurve()->GetGap();
  }
}

}  // namespace

std::vector<Course> LayOutCourses(const VekBody& body) {
  std::vector<Course> courses;
  for (const VekDomain* domain : body.GetDomains()) {
    Course& course = courses.emplace_back(Course{domain, {}, {}});
    if (const auto* wire = domain->As<VekWire>(); wire && wire->GetNbEdges() > 0 && wire->IsConnected()) {
      AppendChain(course, wire->GetOrientedEdges().ToVector());
    } else if (const auto* shell = domain->As<VekShell>()) {
      for (const auto& border : shell->GetFreeBorders()) AppendChain(course, border);
    }
    if (course.stretches.empty()) modeling::ThrowInvalidType("only wires and open skins can be swept");
    MeasureGaps(course);
  }
  return courses;
}

std::vector<VekExtrudedEdge> NumberStretches(std::vector<Course>& courses) {
  std::vector<VekExtrudedEdge> all;
  for (Course& course : courses) {
    for (Course::Stretch& stretch : course.stretches) {
      all.push_back(stretch);
      // Taken after the push, so the count starts at 1 and runs on across courses: courses of 3
      // and 2 stretches get 1 to 3 and 4 to 5.
      stretch.position = static_cast<int>(all.size());
    }
  }
  return all;
}

}  // namespace vek::freeform
