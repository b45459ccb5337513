/*
 * Sends trace text to a sink. An output built on a string appends to that string, while the shared
 * one from GetOut passes text to the sink set by SetTraceSink and drops it when there is none.
 * VekTraceCapture puts its own sink in place for its lifetime, then restores the one it replaced.
 */
#include <vek/base/output.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

struct Trace {
  std::recursive_mutex mutex;  // A sink may call back into code that traces.
  VekNoxOutput::Sink sink;
  // Lets IsActive answer without taking the mutex.
  std::atomic<bool> active = false;
};

// Never destroyed: objects with static lifetime may trace as they go.
Trace& TheTrace() {
  static Trace& trace = *new Trace;
  return trace;
}

}  // namespace

// The sink holds a reference to the string, which must therefore outlive the output.
VekNoxOutput::VekNoxOutput(std::string& text) : sink_([&text](std::string_view more) { text += more; }) {}

VekNoxOutput& VekNoxOutput::GetOut() {
  static VekNoxOutput& out = *new VekNoxOutput;
  return out;
}

VekNoxOutput::Sink VekNoxOutput::SetTraceSink(Sink sink) {
  Trace& trace = TheTrace();
  const std::lock_guard lock(trace.mutex);
  trace.active = static_cast<bool>(sink);
  return std::exchange(trace.sink, std::move(sink));
}

bool VekNoxOutput::IsActive() const { return sink_ || (this == &GetOut() && TheTrace().active); }

void VekNoxOutput::Write(std::string_view text) {
  if (sink_) return sink_(text);
  if (!IsActive()) return;
  Trace& trace = TheTrace();
  const std::lock_guard lock(trace.mutex);
  // Tested again under the lock, since another thread may have removed the sink after IsActive.
  if (trace.sink) trace.sink(text);
}

VekTraceCapture::VekTraceCapture()
    : replaced_(VekNoxOutput::SetTraceSink([this](std::string_view more) { text_ += more; })) {}

VekTraceCapture::~VekTraceCapture() { VekNoxOutput::SetTraceSink(std::move(replaced_)); }

std::string VekTraceCapture::GetText() const {
  // The capturing sink appends to text_ under this same mutex, so the copy is never taken halfway
  // through.
  const std::lock_guard lock(TheTrace().mutex);
  return text_;
}
