/*
 * Brackets the calls made on a sweep with traces, a log and dummy runs that bring the calls into a
 * recording. A Level object marks one call from its constructor to its destructor; nested levels
 * only count depth and trace, while the outermost one also runs the enter and leave steps. Those
 * steps share the call's origin and whether it was shunted.
 */
#include "sweep/core/call_frame.h"

#include <vek/base/output.h>
#include <vek/base/scope_exit.h>

#include "sweep/core/sweep.h"

namespace korvex::sweep {
namespace {

bool IsInternal(const CallOrigin& origin) { return origin.undocumented || origin.path != CallOrigin::Path::kDirect; }

// Meant for internal origins: a direct, documented call would fall through to the loader's name.
// Being undocumented wins over the path here, whereas the log suffix puts the path first.
const char* Through(const CallOrigin& origin) {
  if (origin.undocumented) return "no doc method";
  return origin.path == CallOrigin::Path::kAdapter ? "SweepAdapter" : "VekLoadFrFTopologicalSweep";
}

std::string LogSuffix(const CallOrigin& origin) {
  if (origin.path == CallOrigin::Path::kAdapter) return " (InternalCallThroughSweepAdapter)";
  if (origin.path == CallOrigin::Path::kReplayLoader) return " (InternalCallByReplayLoader)";
  return origin.undocumented ? " (@nodoc)" : "";
}

}  // namespace

CallFrame::Level::Level(CallFrame& calls, const char* name, Kind kind) : calls_(calls), name_(name) {
  // The depth is raised before the enter step, so a level opened during its dummy run is already
  // nested and cannot start another.
  if (++calls.depth_ == 1) calls.EnterLevel1Call(name, kind);
  if (calls.sweep_.env.method_traces) VekNoxOutput::GetOut() << "debut " << name << '\n';
}

CallFrame::Level::~Level() {
  if (calls_.sweep_.env.method_traces) VekNoxOutput::GetOut() << "fin   " << name_ << '\n';
  // The depth drops only after the leave step, which may start dummy runs as well.
  if (calls_.depth_ == 1) calls_.LeaveLevel1Call(name_);
  --calls_.depth_;
}

void CallFrame::EnterLevel1Call(const char* name, Kind kind) {
  // The origin serves one outermost call; taking it resets it to the default for the next.
  const CallOrigin origin = std::exchange(origin_, {});
  // Still holds the previous call's verdict, and the new one is reached only after the hook.
  shunted_ = false;
  // A construction has nothing to record before it ends.
  if (kind != Kind::kConstruction) Level1CallHook();
  // A recording of the public operator must hold nothing that a caller of the documented interface could not set.
  shunted_ = kind == Kind::kFilterable && IsInternal(origin) && KeepsRecordingOf("FrFTopologicalSweepPublic");
  if (shunted_) {
    VekNoxOutput::GetOut() << "Call to VekFrFTopologicalSweepCx2(" << name << ") through " << Through(origin)
                           << " shunted because of current NoxReplay recording filter\n";
  }
  LogCall(name, origin);
  if (sweep_.env.level1_traces && !sweep_.env.method_traces) VekNoxOutput::GetOut() << "-->" << name << '\n';
  if (!shunted_ && kind != Kind::kConstruction) scope_.emplace(sweep_.factory);
}

// A refused call did nothing, so it leaves nothing to record either.
void CallFrame::LeaveLevel1Call(const char* name) {
  if (shunted_) return;
  // Closed before the hook, so that the dummy run works outside this call's scope. After a
  // construction there is no scope to close, but the hook still runs.
  scope_.reset();
  Level1CallHook();
  // A recording is written when a run starts, so only one more run brings the calls made since into it.
  if (KeepsRecordingOf("FrFTopologicalSweepEvents") && NeedsEventsReplay(sweep_.recorder.GetRecordedEvents()))
    DummyRun();
  if (sweep_.env.level1_traces && !sweep_.env.method_traces) VekNoxOutput::GetOut() << "<--" << name << '\n';
}

void CallFrame::Level1CallHook() {
  if (sweep_.env.level1_dummy_run || KeepsRecordingOf("FrFTopologicalSweepLevel1Call") ||
      KeepsRecordingOf("Level1Call"))
    DummyRun();
}

void CallFrame::StoreEvent(EventId id, std::initializer_list<double> arguments) {
  sweep_.recorder.StoreEvent(id, arguments);
}

void CallFrame::DummyRun() {
  dummy_run_in_progress_ = true;
  const VekScopeExit done([this] { dummy_run_in_progress_ = false; });
  // The qualified name calls the base operator's run directly, bypassing any override in the
  // owner.
  VekCatch([this] { sweep_.owner.VekTopOperator::Run(); });  // Whatever it meets must not change the call beside it.
}

void CallFrame::LogCall(const char* name, const CallOrigin& origin) {
  if (context != CallingContext::kReplayLoad && context != CallingContext::kEventsReplay) return;
  std::string suffix = LogSuffix(origin);
  if (shunted_) {
    constexpr std::size_t kSuffixWidth = 34;
    // The longest suffix, the adapter's, has exactly 34 characters, so resizing pads the others
    // and cuts none: " (@nodoc)" gains 25 blanks. A longer suffix would lose its end.
    suffix.resize(kSuffixWidth, ' ');
    suffix += " (SHUNTED BECAUSE OF RECORDING FILTER)";
  }
  log_.push_back(name + suffix);
}

void CallFrame::FilterAndRethrowError(const char* name, VekError& error) {
  if (sweep_.env.method_traces) VekNoxOutput::GetOut() << ">rethrow " << name << '\n';
  const VekFactoryScope scratch(sweep_.factory);
  const VekRef<VekError> filtered = sweep_.diagnostics.FilterError(error);
  // The caller receives the filtered error, not the one passed in.
  filtered->Throw();
}

void CallFrame::TraceAnalysis(std::string_view text) const {
  if (!sweep_.env.analysis_traces) return;
  std::string line = "Sweep Analysis ";
  for (int i = 0; i < analysis_depth_; ++i) line += " - ";
  VekNoxOutput::GetOut() << line << text << '\n';
}

CallFrame::AnalysisBlock::AnalysisBlock(CallFrame& calls, std::string text) : calls_(calls), text_(std::move(text)) {
  // Traced before the depth rises, and the closing brace after it falls, so both stand at the same
  // indent and what lies between is one " - " deeper.
  calls_.TraceAnalysis("{" + text_);
  ++calls_.analysis_depth_;
}

CallFrame::AnalysisBlock::~AnalysisBlock() {
  --calls_.analysis_depth_;
  calls_.TraceAnalysis("}" + text_);
}

}  // namespace korvex::sweep
