#pragma once

#include <vek/base/status.h>
#include <vek/topology/replay/attribute_set.h>

#include <optional>

namespace korvex::support {

/// The nine input attributes of a run. The initial values serve a recording that lacks some of them.
struct RecordedInputs {
  VekMathPoint plane_center;
  VekechBodies part;  ///< One body, or none.
  VekMathVector plane_normal;
  double bottom_limit_angle = 0;
  double top_limit_angle = 0;
  double minimum_area = 0.1;
  VekMathPoint minimum_box_low;
  VekMathPoint minimum_box_high;
  bool computes_surfaces = false;

  static const VekechSchema& GetSchema();
  /// Nothing for a descriptor that is not in the schema.
  std::optional<VekechValue> GetValue(const VekechMeta& meta) const;
  /// Takes the attributes that the source has. One that is unknown is reported on the trace stream and passed over.
  VekStatus ReadInputs(const VekechSet& source);
};

/// Holds, for each domain, its volume and then its top and bottom surfaces if they were asked for.
const VekechMeta& OutputAttribute();

/// Writes one line of a replay to the trace stream.
void ReportReplay(std::string_view message);

}  // namespace korvex::support
