/*
 * Holds the settings of a curve clean on a wire, optionally against a shell, and the outcome of
 * its last run. Most setters only write one field of the shared options, so a caller makes its
 * settings first, then runs, then queries. Queries such as the reached deformation read the stored
 * outcome and start no computation. The inline setters go through three small static helpers,
 * which decide whether a value is stored as it is, must be finite, or must lie in a range.
 */
#pragma once

#include "curve/clean/run.h"

/// Keeps the options and the outcome of the last run; the work is `RunPhases`'.
class VekTopCleanCrvOperatorCx6 final : public VekTopCleanCrvOperator {
 public:
  VEK_META_CLASS(VekTopCleanCrvOperatorCx6, VekTopCleanCrvOperator);

  VekTopCleanCrvOperatorCx6(VekGeoFactory& factory, const VekTopData* top_data, VekBody& wire);

  int Run() override;
  /// Does not claim the result.
  VekBody* GetResult(VekNoxJournalList* journal) override;
  using VekTopOperator::GetResult;

  const VekString* GetOperatorId() const override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

  // The threshold setters share one check. It sees only the option it is given, so a minimum and
  // its maximum can be set in either order and are not compared here.
  int SetConnexityGap(double gap) override { return SetFinite(options_.max_gap, gap, "SetConnexityGap"); }
  int SetTangencyAngle(double degrees) override { return SetFinite(options_.max_angle, degrees, "SetTangencyAngle"); }
  int SetCurvatureRatio(double ratio) override {
    return SetFinite(options_.min_curvature_ratio, ratio, "SetCurvatureRatio");
  }
  int SetConnexityMinGap(double gap) override { return SetFinite(options_.min_gap, gap, "SetConnexityMinGap"); }
  int SetTangencyMinAngle(double degrees) override {
    return SetFinite(options_.min_angle, degrees, "SetTangencyMinAngle");
  }
  int SetPriorityMode(int mode) override { return Set(options_.priority, mode); }
  int SetMaxDeformation(double distance) override;
  // A level outside kPoint to kCurvature leaves the earlier level in place. The levels for the
  // start and the end of the wire have the same range but their own fields, so setting this one
  // does not change them.
  int SetContinuityLevel(int level) override { return SetWithin(options_.continuity, level, kPoint, kCurvature); }
  int GetContinuityLevel() override { return options_.continuity; }
  // Takes no argument because it only switches the option on; no other setter declared here puts
  // it back to 0.
  int SetSmartClosure() override { return Set(options_.smart_closure, 1); }
  int SetC1ToC2Management(int management) override { return Set(options_.c1_to_c2, management); }
  int SetForceSmoothOneEdge(bool smooth) override { return Set(options_.smooth_one_edge, smooth); }
  int SetMinimumEdgeLength(double length, bool is_absolute) override;
  int SetFixedElements(const VekList<VekCell*>& cells) override;
  int SetShell(VekBody* shell, bool recover_link) override;
  int SetShell(VekBody* shell) override { return SetShell(shell, false); }
  int SetCellReduction(bool reduce) override { return Set(options_.cell_reduction, reduce); }
  bool GetCellReduction() override { return options_.cell_reduction; }
  int SetC3Mode(bool cut) override { return Set(options_.c3_mode, cut); }
  bool GetC3Mode() override { return options_.c3_mode; }
  int SetDebugOutputs(const char* label, const char* sub_label) override;
  int SetLocalOptimization(int local) override { return Set(options_.local_optimization, local); }
  int SetMapInitialVertices(int keep) override { return Set(options_.map_initial_vertices, keep); }
  // The shell is tested at the moment of the call, so it must be set first. Without one the value
  // is dropped, and the status is still 0.
  int SetLayDown(int lay_down) override { return shell_ ? Set(options_.lay_down, lay_down) : 0; }
  int SetForceFillEdgeTreatment(int treatment) override;
  int SetFixLevelLines(int level) override { return SetWithin(options_.fix_lines, level, 0, 2); }
  int SetFixLevelCanonics(int level) override { return SetWithin(options_.fix_canonics, level, 0, 2); }
  int SetHybridMode2D3D(int mode) override {
    return SetWithin(options_.hybrid_mode, mode, kLayDownOnly, kLayDownAndClean);
  }
  int SetLayDownToleranceFHM2D3D(double tolerance) override;
  int SetStartContinuityLevel(int level) override {
    return SetWithin(options_.start_continuity, level, kPoint, kCurvature);
  }
  int SetEndContinuityLevel(int level) override {
    return SetWithin(options_.end_continuity, level, kPoint, kCurvature);
  }
  int SetForceLocalOpti3Level(int level) override { return Set(options_.force_local_optimization, level); }
  int SetGlobalOptimization(int global) override { return Set(options_.global_optimization, global); }

  double GetMaxReachedDeformation() override { return outcome_.deformation.distance; }
  int GetImprovementPoints(std::vector<VekMathPoint>& on_input, std::vector<VekMathPoint>& on_result) override;
  int GetEdgeDescendance(const VekEdge* edge, int& kind, VekEdge*& result) override;
  int GetVertexDescendance(const VekVertex* vertex, int& kind, VekVertex*& result) override;
  // Hands back a null body with status 0. The template argument is spelled out because nullptr
  // would otherwise be deduced as a type of its own and clash with that of the body.
  int GetExtraResult(VekBody*& body) override { return Set<VekBody*>(body, nullptr); }

 private:
  // Option and value must have exactly the same type, since both take part in the deduction; an
  // int passed for a bool option does not compile.
  template <class T>
  static int Set(T& option, T value) {
    option = value;
    return 0;
  }
  /// Refuses a value that is not a number or infinite, which no threshold can be.
  static int SetFinite(double& option, double value, const char* setter);
  // An out-of-range value is ignored rather than reported: with a range of 0 to 2, a 3 leaves the
  // option as it was and still returns 0. The bounds are kept out of the deduction, so enumerators
  // can serve as limits for an int option.
  template <class T>
  static int SetWithin(T& option, T value, std::type_identity_t<T> lowest, std::type_identity_t<T> highest) {
    return value >= lowest && value <= highest ? Set(option, value) : 0;
  }

  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  int RequestLinkRecovery();
  int SetUpMode();
  /// Keeps the reason for a failed run's status for `GetRefusal`, and returns the status.
  int RefuseWith(int status);
  void TraceInput();
  void SaveBodiesInListNNox() const;

  VekRef<VekBody> wire_;
  // Null until a shell is set; SetLayDown depends on this.
  VekRef<VekBody> shell_;
  korvex::clean::Options options_;
  korvex::clean::Tracer trace_;
  korvex::clean::Outcome outcome_;
  VekNoxJournalList history_;  ///< of the last run, if it succeeded
};
