#pragma once

#include <vek/freeform/trace_hooks.h>

#include <exception>
#include <string>

namespace korvex::blend {

/// Reports a method of the blends to the free-form layer's blend trace hook for as long as it lives: its name with
/// code 2 as it starts and 3 as it ends and, when an error leaves it, the name followed by " THROW" with
/// `throw_code`; a `throw_code` of 0 reports no throw.
class BlendTrace {
 public:
  explicit BlendTrace(const char* name, int throw_code = kVekFrFTraceThrow)
      : name_(name), throw_code_(throw_code), uncaught_(std::uncaught_exceptions()) {
    vekfrfblenddebug(name_, kVekFrFTraceEntry);
  }
  BlendTrace(const BlendTrace&) = delete;
  BlendTrace& operator=(const BlendTrace&) = delete;
  ~BlendTrace() {
    try {
      vekfrfblenddebug(name_, kVekFrFTraceExit);
      if (throw_code_ != 0 && std::uncaught_exceptions() > uncaught_) {
        vekfrfblenddebug(std::string(name_) + " THROW", throw_code_);
      }
    } catch (...) {  // a trace must not change what it traces
    }
  }

  /// A method that does nothing worth a frame of its own: its entry and exit at once.
  static void Mark(const char* name) {
    vekfrfblenddebug(name, kVekFrFTraceEntry);
    vekfrfblenddebug(name, kVekFrFTraceExit);
  }

 private:
  const char* name_;
  int throw_code_;
  int uncaught_;
};

}  // namespace korvex::blend
