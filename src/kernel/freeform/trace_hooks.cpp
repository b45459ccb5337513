/*
 * Sends blend and comb trace messages to a listener or, failing that, to the trace stream. Each
 * kind has one static Hook shared by all threads; the setters swap its listener under the mutex
 * and return the previous one.
 */
#include <vek/base/environment.h>
#include <vek/base/output.h>
#include <vek/freeform/trace_hooks.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

struct Hook {
  std::mutex mutex;
  VekFrFTraceListener listener;
  std::atomic<bool> listened = false;
};

Hook& BlendHook() {
  static Hook hook;
  return hook;
}

Hook& CombHook() {
  static Hook hook;
  return hook;
}

/// To the hook's listener, or else to the trace stream when the switch is on.
void Call(Hook& hook, bool switched_on, std::string_view text, int code) {
  // The atomic flag spares the lock when nobody listens.
  if (hook.listened) {
    const std::lock_guard lock(hook.mutex);
    // The listener may have been removed between reading the flag and taking the lock.
    if (hook.listener) {
      try {
        // Runs with the mutex held, so a listener must not trace to or replace its own hook.
        hook.listener(text, code);
      } catch (...) {  // a trace must not change what it traces
      }
      return;
    }
  }
  if (switched_on) VekNoxOutput::GetOut() << code << ' ' << text << '\n';
}

VekFrFTraceListener Listen(Hook& hook, VekFrFTraceListener listener) {
  const std::lock_guard lock(hook.mutex);
  hook.listened = static_cast<bool>(listener);
  return std::exchange(hook.listener, std::move(listener));
}

}  // namespace

void vekfrfblenddebug(std::string_view text, int code) {
  // Read once, at the first call; later changes go unnoticed.
  static const bool switched_on = VekMathDebug::IsSet("VekFrFBlendDebug");
  Call(BlendHook(), switched_on, text, code);
}

VekFrFTraceListener VekSetFrFBlendDebugListener(VekFrFTraceListener listener) {
  return Listen(BlendHook(), std::move(listener));
}

void vekfrfcombdebug(std::string_view text, int value) {
  static const bool switched_on = VekMathDebug::IsSet("VekFrFCombDebug");
  Call(CombHook(), switched_on, text, value);
}

VekFrFTraceListener VekSetFrFCombDebugListener(VekFrFTraceListener listener) {
  return Listen(CombHook(), std::move(listener));
}
