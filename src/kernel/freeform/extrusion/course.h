#pragma once

#include <vek/freeform/extrusion/extruder.h>

#include <vector>

namespace vek::freeform {

/// One domain of a profile or of a centre as a sweep walks it: a wire, or the borders of a shell.
struct Course {
  /// Where two stretches meet, or one ends.
  struct Station {
    const VekCell* origin = nullptr;  ///< A vertex, or the edge that is cut here.
    double gap = 0;
  };

  struct Stretch : VekExtrudedEdge {
    int start_station = 0;
    int end_station = 0;
    int position = 0;  ///< From 1, among all stretches of the body: how the extruder knows it.
  };

  const VekDomain* domain = nullptr;
  std::vector<Station> stations;
  std::vector<Stretch> stretches;  ///< Chain after chain, in the order of travel.

  bool IsClosed() const { return stations.size() == stretches.size(); }
  /// Whether a chain ends with that stretch.
  bool EndsChain(std::size_t index) const {
    return index + 1 == stretches.size() || stretches[index + 1].start_station != stretches[index].end_station;
  }
};

/// A course for each domain of a body made of wires and open shells.
std::vector<Course> LayOutCourses(const VekBody& body);

/// Gives the stretches their positions, and lists them in that order.
std::vector<VekExtrudedEdge> NumberStretches(std::vector<Course>& courses);

}  // namespace vek::freeform
