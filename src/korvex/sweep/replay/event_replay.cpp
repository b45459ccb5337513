/*
 * Repeats recorded calls on a sweep: RunEventsToExecute hands the loaded events one by one to an
 * EventReplay, which checks the argument count, makes the matching run or query and turns some of
 * the answers into geometry. The lines and points go through the factory and HandOver, while the
 * debug bodies go to the sweep's saves when debugging is active. The replay object lives for the
 * whole loop, so the result of a run outlasts the queries that follow it.
 */
#include "sweep/replay/event_replay.h"

#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/points.h>
#include <vek/modeling/builders/top_wire.h>

#include <algorithm>

#include "sweep/core/run_data.h"
#include "sweep/core/run_driver.h"
#include "sweep/geometry/queries.h"
#include "sweep/report/error_trace.h"

namespace korvex::sweep {
namespace {

// The 0 of the default case means that the count is not checked, not that the event must come
// without values. An event whose branch in Repeat reads values needs its count here, because
// Repeat indexes them without a test of its own.
std::size_t CountArguments(EventId id) {
  switch (id) {
    case EventId::kComputeSweepingRatioFromPoint:
      return 3;
    case EventId::kGetFrame:
    case EventId::kGetAllProfiles:
    case EventId::kComputePointFromSweepingRatio:
    case EventId::kGetProfileParameter:
    case EventId::kGetProfileArea:
    case EventId::kGetSmoothSweepingDir:
      return 1;
    default:
      return 0;
  }
}

class EventReplay {
 public:
  explicit EventReplay(Sweep& sweep) : sweep_(sweep) {}

  VekBody* GetResult() const { return result_; }

  // The event goes to the recorder before its arguments are checked, so one that cannot be
  // repeated has been passed there too. A wrong count short-circuits the condition and keeps
  // Repeat from being called: a kGetFrame with no value would otherwise read values[0] of an empty
  // vector.
  void RunEvent(const Event& event) {
    sweep_.recorder.AddEvent(event);
    const std::size_t arguments = CountArguments(event.id);
    const bool fits = arguments == 0 || arguments == event.values.size();
    if (!fits || !Repeat(event.id, event.values)) VekNoxnull();
  }

 private:
  /// False for an event that cannot be repeated.
  bool Repeat(EventId id, const std::vector<double>& values) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    switch (id) {
      case EventId::kRun:
        // Cleared first, so that a run that throws leaves null here and not the body of an earlier
        // run.
        result_ = nullptr;
        result_ = RunRun(sweep_);
        return true;
      case EventId::kGetFrame:
        ShowAxis(Queries(sweep_).GetFrame(values[0]));
        return true;
      case EventId::kGetAllProfiles:
        ShowProfiles(values[0]);
        return true;
      case EventId::kComputeSweepingRatioFromPoint:
        Queries(sweep_).ComputeSweepingRatioFromPoint({values[0], values[1], values[2]});
        return true;
      case EventId::kComputePointFromSweepingRatio:
        ShowPoint(values[0]);
        return true;
      case EventId::kGetMovingFrame:
        Queries(sweep_).GetMovingFrame();
        return true;
      case EventId::kGetProfileParameter:
        // The clamp comes before the cast because converting a double that does not fit an int is
        // undefined. 2.7 gives 2, -5 gives -1 and 3e9 gives 1000000000.
        Queries(sweep_).GetProfileParameter(static_cast<int>(std::clamp(values[0], -1.0, 1e9)));
        return true;
      case EventId::kGetProfileArea:
        Queries(sweep_).GetProfileArea(values[0]);
        return true;
      case EventId::kGetSmoothSweepingDir: {
        const auto [point, direction] = Queries(sweep_).GetSmoothSweepingDir(values[0]);
        ShowLine(point, direction);
        return true;
      }
      case EventId::kGetTwistedAreas:
        Queries(sweep_).GetTwistedAreas(starts, ends);
        return true;
      case EventId::kGetFilledAreas: {
        VekRawCollint results;
        Queries(sweep_).GetFilledAreas(starts, ends, results);
        return true;
      }
      // Accepted without a query, so that this event does not count as one that cannot be
      // repeated.
      case EventId::kGetAllC0VerticesInExtrusionError:
        return true;
      case EventId::kGetProfilePosition:
        ShowAxis(Queries(sweep_).GetProfilePosition());
        return true;
      // kGetNonCoupledSectionVertices, kGetDeviation and ids outside the enumeration end here, and
      // RunEvent then calls VekNoxnull.
      default:
        return false;
    }
  }

  void ShowLine(const VekMathPoint& origin, const VekMathVector& direction) {
    const double length = 1000 * sweep_.factory.GetResolution();
    sweep_.calls.HandOver(sweep_.factory.CreateLine(origin, origin + length * direction));
  }

  void ShowAxis(const VekMathAxis& axis) {
    ShowLine(axis.GetOrigin(), axis.GetFirstDirection());
    ShowLine(axis.GetOrigin(), axis.GetSecondDirection());
    ShowLine(axis.GetOrigin(), axis.GetThirdDirection());
  }

  // The query is made even when debugging is off; the test inside the loop skips just the wires
  // built to show its curves.
  void ShowProfiles(double ratio) {
    for (VekCurve* curve : Queries(sweep_).GetAllProfiles(ratio)) {
      if (!IsSweepAndLoftDebugActive()) continue;
      sweep_.saves.AddExternalBodyToSave(
          VekCreateWire(sweep_.factory, sweep_.GetRunData().top_data, {VekSpanOf(*curve)}));
    }
  }

  void ShowPoint(double ratio) {
    const std::optional<VekMathPoint> point = Queries(sweep_).ComputePointFromSweepingRatio(ratio);
    if (!point) return;
    sweep_.calls.HandOver(sweep_.factory.CreateCartesianPoint(*point));
    if (!IsSweepAndLoftDebugActive()) return;
    VekBody* body = CreatePointBody(sweep_.factory, *point);
    // Clamped for the name alone: a ratio of 1.3 is computed as 1.3 but named with 1. A ratio of
    // 0.25 passes 25 after the "0." prefix.
    const double shown = std::clamp(ratio, 0.0, 1.0);
    if (shown == 0 || shown == 1) {
      PutObjectName(body, "ComputePointFromRatio_", static_cast<int>(shown));
    } else {
      PutObjectName(body, "ComputePointFromRatio_0.", static_cast<int>(100 * shown));
    }
    sweep_.saves.AddExternalBodyToSave(body);
  }

  Sweep& sweep_;
  VekBody* result_ = nullptr;
};

}  // namespace

VekBody* RunEventsToExecute(Sweep& sweep) {
  EventReplay replay(sweep);
  for (const Event& event : sweep.recorder.events_to_execute) {
    if (event.id == EventId::kNone) continue;
    // The catch is inside the loop, so an error ends one event and leaves the result of an earlier
    // run in place.
    const VekRef<VekError> error = VekCatch([&] { sweep.calls.Call("RunEvent", [&] { replay.RunEvent(event); }); });
    if (error) TraceErrorDiagnoses(*error);
  }
  return replay.GetResult();
}

}  // namespace korvex::sweep
