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

}  // namespace

void vekfrfblenddebug(std::string_view text, int code) {
  Hook& hook = BlendHook();
  if (hook.listened) {
    const std::lock_guard lock(hook.mutex);
    if (hook.listener) {
      try {
        hook.listener(text, code);
      } catch (...) {  // a trace must not change what it traces
      }
      return;
    }
  }
  static const bool switched_on = VekMathDebug::IsSet("VekFrFBlendDebug");
  if (switched_on) VekNoxOutput::GetOut() << code << ' ' << text << '\n';
}

VekFrFTraceListener VekSetFrFBlendDebugListener(VekFrFTraceListener listener) {
  Hook& hook = BlendHook();
  const std::lock_guard lock(hook.mutex);
  hook.listened = static_cast<bool>(listener);
  return std::exchange(hook.listener, std::move(listener));
}
