#pragma once

#include <span>
#include <vector>

namespace korvex::sweep {

/// The calls that a recording can repeat. The values are stored in recordings.
enum class EventId : short {
  kNone = 0,
  kRun = 1,
  kGetFrame = 2,
  kGetAllProfiles = 3,
  kComputeSweepingRatioFromPoint = 4,
  kComputePointFromSweepingRatio = 5,
  kGetMovingFrame = 6,
  kGetNonCoupledSectionVertices = 7,
  kGetProfileParameter = 8,
  kGetProfileArea = 9,
  kGetSmoothSweepingDir = 10,
  kGetDeviation = 11,
  kGetTwistedAreas = 12,
  kGetFilledAreas = 13,
  kGetAllC0VerticesInExtrusionError = 14,
  kGetProfilePosition = 15,
};

/// A run or a query that the caller made, with its arguments.
struct Event {
  EventId id = EventId::kNone;
  std::vector<double> values;
};

const char* GetEventName(EventId id);
/// Whether the events are more than a plain run.
bool NeedsEventsReplay(std::span<const Event> events);

}  // namespace korvex::sweep
