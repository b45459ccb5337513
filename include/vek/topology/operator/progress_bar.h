#pragma once

#include <vek/base/export.h>

#include <functional>

/// Tells a caller how far a run has come, and lets it ask for the run to stop.
class VEK_API VekNoxProgressBar {
 public:
  /// Takes the progress and its maximum, 100. Answers false to stop the run.
  using Function = std::function<bool(int progress, int maximum)>;

  explicit VekNoxProgressBar(Function function) : function_(std::move(function)) {}
  /// A bar whose whole course is the stretch from `start` to `end`, in percent, of `parent`, which must outlive it.
  VekNoxProgressBar(VekNoxProgressBar& parent, double start, double end) : parent_(&parent), start_(start), end_(end) {}

  /// Reports `value` out of `maximum`; the bar never moves back. False when the run must stop.
  bool SetProgress(double value, double maximum = 100);
  /// Whether the caller has asked to stop.
  bool IsInterrupted() const { return interrupted_; }
  /// Back to the start, for another run.
  void Reset();

 private:
  Function function_;
  VekNoxProgressBar* parent_ = nullptr;
  double start_ = 0;
  double end_ = 100;
  double fraction_ = 0;
  bool interrupted_ = false;
};
