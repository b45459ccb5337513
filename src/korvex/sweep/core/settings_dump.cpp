/*
 * Prints one sweep as text: first the record that MakeRecord builds, then a few settings and
 * counters, then the events, the replay information and the log of calls. The settings need the
 * run data, so a dump makes it when there is none yet. A section whose source is empty leaves out
 * its title too, so a sweep that was never replayed or recorded gives a short dump.
 */
#include "sweep/core/settings_dump.h"

#include <vek/base/output.h>

#include "sweep/core/run_data.h"
#include "sweep/replay/record_stream.h"

namespace korvex::sweep {
namespace {

void DumpEvents(const char* title, const std::vector<Event>& events, VekNoxOutput& output) {
  constexpr std::size_t kNameWidth = 32;
  if (!events.empty()) output << title << '\n';
  for (const Event& event : events) {
    std::string name = GetEventName(event.id);
    // The resize pads a short name and cuts one longer than 32 characters, so the values of all
    // events start in the same column.
    name.resize(kNameWidth, ' ');
    output << name;
    for (const double value : event.values) output << ' ' << value;
    output << '\n';
  }
}

void DumpReplayInfo(const VekFrFSweepReplayInfo& info, VekNoxOutput& output) {
  output << " Recorded at level " << info.level_at_record << " and scale " << info.scale_at_record << '\n';
  if (info.necessary_versions.empty()) return;
  output << " --- Information on downward compatibility (data not readable, hence lost, if replay loaded in previous "
            "versions)\n"
         << " Current software version    =" << kRecordVersion
         << "\n Current replay   version    =" << info.replay_version << '\n';
  for (const auto& [version, name] : info.necessary_versions) {
    // Versions below ten get a leading zero to line up with the others: 7 prints as 07 and 12
    // stays 12.
    output << " Necessary replay software version  =" << (version < 10 ? "0" : "") << version << " for " << name
           << '\n';
  }
}

}  // namespace

void DumpInternal(Sweep& sweep, VekNoxOutput& output) {
  // The frame type indexes this table directly and unchecked, so it must lie between 0 and 3, and
  // a new type needs its name here first. Type 2, for example, prints "(Ortho)".
  constexpr const char* kFrameNames[] = {"", "(Parallel to plane)", "(Ortho)", "(Pseudo ortho)"};
  Record record = MakeRecord(sweep);
  record.events.clear();  // They are listed by name below.
  DumpRecord(output, std::move(record));
  const Reporting& reporting = sweep.GetRunData().reporting;
  output << "moving frame : " << kFrameNames[sweep.options.frame.type]
         << "\nreporter version : " << reporting.ComputeReporterVersion() << " / " << ReportLevel::kNewest
         << "\nold journal mode : " << reporting.GetOldJournalModeToApply()
         << "\njournals written : " << sweep.report_run_count
         << "\ngeneric naming pour les nuls : " << sweep.options.report.generic_naming << '\n';
  DumpEvents(" --- Recorded events", sweep.recorder.GetRecordedEvents(), output);
  DumpEvents(" --- Events to execute", sweep.recorder.events_to_execute, output);
  if (sweep.recorder.replay_info) DumpReplayInfo(*sweep.recorder.replay_info, output);
  // The dump ends here when no call was logged, so a section that does not depend on the log
  // belongs above this line.
  if (sweep.calls.GetCallLog().empty()) return;
  output << " --- Information on level1 calls performed at replay load\n";
  for (const std::string& call : sweep.calls.GetCallLog()) output << call << '\n';
}

}  // namespace korvex::sweep
