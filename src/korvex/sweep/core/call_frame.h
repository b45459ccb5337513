#pragma once

#include <vek/base/error.h>
#include <vek/geometry/factory.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sweep/replay/events.h"

namespace korvex::sweep {

struct Sweep;

enum class CallingContext : short { kOrdinary = 0, kPartDesign = 1, kReplayLoad = 2, kEventsReplay = 3, kSubSweep = 4 };

/// How a call came in, when not through the documented interface.
struct CallOrigin {
  enum class Path : short { kDirect = 0, kReplayLoader = 2, kAdapter = 5 };

  Path path = Path::kDirect;
  bool undocumented = false;
};

/// What surrounds every method of the sweep: depth, traces and the error filter, and for the outermost call, the one
/// that the caller made, a factory scope, the recording filter and the call log.
class CallFrame {
 public:
  explicit CallFrame(Sweep& sweep) : sweep_(sweep) {}

  /// Runs `body` as the method `name`. A call that the recording filter refuses does nothing and returns `T()`.
  template <class Body>
  std::invoke_result_t<Body> Call(const char* name, Body&& body) {
    return Call(name, Kind::kFilterable, std::forward<Body>(body));
  }
  /// The same for a method that a recording must see run however it was called.
  template <class Body>
  std::invoke_result_t<Body> Unfiltered(const char* name, Body&& body) {
    return Call(name, Kind::kUnfiltered, std::forward<Body>(body));
  }
  /// Ends the construction of the operator as an outermost call of its own.
  void Constructed(const char* name) {
    Call(name, Kind::kConstruction, [] {});
  }

  /// The same for a query that a recording can repeat.
  template <class Body>
  std::invoke_result_t<Body> Query(EventId id, std::initializer_list<double> arguments, Body&& body) {
    return Call(GetEventName(id), [&] {
      StoreEvent(id, arguments);
      return body();
    });
  }

  /// Says how the next outermost call comes in.
  void SetCallOrigin(CallOrigin::Path path) { origin_.path = path; }
  void MarkUndocumented() { origin_.undocumented = true; }
  /// Whether the recording filter refused the last outermost call.
  bool WasShunted() const { return shunted_; }
  int GetDepth() const { return depth_; }

  /// Claims an object for the caller, beyond the end of the outermost call.
  template <class T>
  T* HandOver(T* object) {
    return scope_->Keep(object);
  }

  /// Runs the operator without doing anything, so that a recording of its present inputs is made.
  void DummyRun();
  bool IsDummyRunInProgress() const { return dummy_run_in_progress_; }
  /// Whether the operator supports VoB: not during a dummy run, and otherwise only when a VoB tool exists and says
  /// so. The kernel offers no VoB tool, so the answer is always no.
  bool IsVoBSupported() const { return false; }

  /// The outermost calls made while the sweep was loaded or replayed.
  const std::vector<std::string>& GetCallLog() const { return log_; }

  /// A line of the analysis trace.
  void TraceAnalysis(std::string_view text) const;
  /// How deep the lines of the analysis trace are indented. A sweep run inside another starts at its caller's depth,
  /// so that its lines nest under those of the caller.
  int GetAnalysisDepth() const { return analysis_depth_; }
  void AddAnalysisDepth(int levels) { analysis_depth_ += levels; }

  /// A block of the analysis trace, which indents the lines written while it lives.
  class AnalysisBlock {
   public:
    AnalysisBlock(CallFrame& calls, std::string text);
    AnalysisBlock(const AnalysisBlock&) = delete;
    AnalysisBlock& operator=(const AnalysisBlock&) = delete;
    ~AnalysisBlock();
    /// Added to the line that closes the block.
    void AppendToClosing(std::string_view suffix) { text_.append(suffix); }

   private:
    CallFrame& calls_;
    std::string text_;
  };

  CallingContext context = CallingContext::kOrdinary;

 private:
  /// Whether the recording filter may refuse a call; a construction is never refused and runs nothing at its start.
  enum class Kind { kFilterable, kUnfiltered, kConstruction };

  template <class Body>
  std::invoke_result_t<Body> Call(const char* name, Kind kind, Body&& body) {
    try {
      const Level level(*this, name, kind);
      if (level.IsShunted()) return std::invoke_result_t<Body>();
      return body();
    } catch (const VekException& caught) {
      FilterAndRethrowError(name, caught.Error());
    }
  }

  class Level {
   public:
    Level(CallFrame& calls, const char* name, Kind kind);
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    ~Level();

    bool IsShunted() const { return calls_.depth_ == 1 && calls_.shunted_; }

   private:
    CallFrame& calls_;
    const char* name_;
  };

  void EnterLevel1Call(const char* name, Kind kind);
  void LeaveLevel1Call(const char* name);
  void Level1CallHook();
  void StoreEvent(EventId id, std::initializer_list<double> arguments);
  void LogCall(const char* name, const CallOrigin& origin);
  [[noreturn]] void FilterAndRethrowError(const char* name, VekError& error);

  Sweep& sweep_;
  int depth_ = 0;
  int analysis_depth_ = 0;
  CallOrigin origin_;
  bool shunted_ = false;
  bool dummy_run_in_progress_ = false;
  std::optional<VekFactoryScope> scope_;
  std::vector<std::string> log_;
};

}  // namespace korvex::sweep
