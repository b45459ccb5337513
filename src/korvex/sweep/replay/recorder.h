#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sweep/core/inputs.h"
#include "sweep/replay/events.h"

namespace korvex::sweep {

struct Sweep;

/// What a sweep that was loaded knows of its recording.
struct VekFrFSweepReplayInfo {
  /// A datum that a loader older than that version would have lost.
  struct NecessaryVersion {
    int version;
    std::string name;
  };

  int replay_version = 0;
  int level_at_record = 0;
  double scale_at_record = 0;
  std::vector<NecessaryVersion> necessary_versions;
};

/// Keeps what only a recording needs: the caller's calls, and the forms in which some inputs are written.
class Recorder {
 public:
  explicit Recorder(Sweep& sweep) : sweep_(sweep) {}

  /// Declares the inputs to the operator.
  void RequireDefinitionOfInputAndOutputObjects();
  /// A recording has no unit for angles, so a law in degrees is recorded as one in radians.
  VekLaw* GetStreamableLaw(const LawInput& input);
  /// Of a body with several domains, the one that serves as support.
  VekGeometry* GetStreamableSupportBody(VekGeometry* support);

  /// Notes a call, if it is one that the caller made.
  void StoreEvent(EventId id, std::initializer_list<double> values = {});
  void AddEvent(Event event);
  const std::vector<Event>& GetRecordedEvents() const { return recorded_events_; }
  /// Whether a run is to repeat the loaded events.
  bool ReplaysEvents() const;

  std::vector<Event> events_to_execute;
  std::optional<VekFrFSweepReplayInfo> replay_info;

 private:
  struct Form {
    VekRef<const VekGeometry> given;
    VekRef<VekGeometry> streamable;
  };

  template <class Make>
  VekGeometry* FindOrMakeForm(const VekGeometry& given, Make make);

  Sweep& sweep_;
  std::vector<Event> recorded_events_;
  std::vector<Form> forms_;
};

/// Whether this thread records the operators with that id.
bool KeepsRecordingOf(std::string_view id);

}  // namespace korvex::sweep
