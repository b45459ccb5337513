/*
 * Names the events for output and tells whether a list of them calls for the replay of events.
 */
#include "sweep/replay/events.h"

#include <iterator>

namespace korvex::sweep {

const char* GetEventName(EventId id) {
  // Indexed by the value of the EventId, so the order must follow the enumeration: 7 gives
  // "GetNonCoupledSectionVertices".
  constexpr const char* kNames[] = {"None",
                                    "Run",
                                    "GetFrame",
                                    "GetAllProfiles",
                                    "ComputeSweepingRatioFromPoint",
                                    "ComputePointFromSweepingRatio",
                                    "GetMovingFrame",
                                    "GetNonCoupledSectionVertices",
                                    "GetProfileParameter",
                                    "GetProfileArea",
                                    "GetSmoothSweepingDir",
                                    "GetDeviation",
                                    "GetTwistedAreas",
                                    "GetFilledAreas",
                                    "GetAllC0VerticesInExtrusionError",
                                    "GetProfilePosition"};
  // A negative id turns into a huge index and fails the same bound test as one that is too large.
  const auto index = static_cast<std::size_t>(id);
  return index < std::size(kNames) ? kNames[index] : "?????????????????????????????";
}

// An empty list and a single kRun give false; a single kGetFrame or two kRun give true.
bool NeedsEventsReplay(std::span<const Event> events) {
  return events.size() > 1 || (events.size() == 1 && events[0].id != EventId::kRun);
}

}  // namespace korvex::sweep
