#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/topology/operator/top_operator.h>

#include <vector>

/// Makes the composite curve of a wire body: on the curves of its edges, or on their traces on a support.
///
/// The ways to build it, one of which the options choose or the caller forces, are those of `RunNumber`. Limits
/// together with a support choose none, and `Run` then returns 1. For the errors see `CreateKVXListOfEdges`; a wire
/// that is not on its support throws "TopOpInNotLyingOn_ERR_7040".
class KORVEX_API VekAdvancedCompositeCurveCreator : public VekTopOperator {
 public:
  VEK_META_CLASS(VekAdvancedCompositeCurveCreator, VekTopOperator);

  enum RunNumber : int {
    kChosenByOptions = 0,
    kFromEdges = 1,  ///< From the edges within the limits. A shell stands for its boundary.
    kFromEdgesWithEdges = 2,
    kOnSupport = 3,  ///< From the whole wire, on the support if there is one.
    kOnSupportWithEdges = 4,
  };

  enum RunMode : int { kOrdinary = 0, kReplayed = 1, kRecorded = 2 };

  VekAdvancedCompositeCurveCreator(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire);
  ~VekAdvancedCompositeCurveCreator() override;

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// A body of shells or solids, or a face.
  void SetSupport(const VekGeometry* support) { options_.support = support; }
  /// Accepts several wires; each is then a part of the curve.
  void SetNonConnexWireSupport(bool accept) { options_.accept_non_connex = accept; }
  void SetIgnoreOutsideEdgeParts(bool ignore) { options_.ignore_outside = ignore; }
  /// On a support, keeps the curves in space and adds their p-curves, where plain mode takes the p-curves alone.
  void SetHybrid3D2DMode(bool hybrid) { options_.hybrid = hybrid; }
  /// Also warns about parts on a smooth inner edge of the support, and not only about those on a sharp one.
  void SetWarningNotOnShellBoundary(bool warn) { options_.warn_not_on_boundary = warn; }
  /// The operator that gets those warnings, if its warning mode is on.
  void SetTopOperator(VekTopOperator* caller) { caller_ = caller; }
  /// The 0-based positions of the first and the last edge taken from each wire; both -1 for all.
  void SetLimits(int start, int end);
  void ForceComputeEdges() { options_.compute_edges = true; }
  void PrivateForceRunNumber(int run_number) { options_.forced_run_number = run_number; }
  /// Has no effect once the mode is another than `kOrdinary`.
  void SetUnderReplay(int run_mode);

  VekFrFCompositeCurveRef GetCompositeCurve() const { return curve_; }
  /// After a run with edges: entry i is the edge that carries arc i.
  const std::vector<VekEdge*>& PrivateGetEdges() const { return edges_; }

  /// Null, unless the operator is recorded or replayed: then the curve as a wire body, by which a replay compares.
  VekBody* GetResult() override;
  VekBody* GetResult(VekNoxJournalList*) override { return GetResult(); }

  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  /// Rebuilds the operator from the fields that `WriteInput` wrote after the common part.
  static std::unique_ptr<VekAdvancedCompositeCurveCreator> Load(VekNoxStream& stream, const VekLoadedInput& input);
  void Dump(VekNoxOutput& output) override;
  void DumpOutput(VekNoxOutput& output) override;

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  struct Options {
    VekRef<const VekBody> wire;
    VekRef<const VekGeometry> support;
    bool has_limits = false;
    int start = -1;
    int end = -1;
    int forced_run_number = kChosenByOptions;
    bool compute_edges = false;
    bool accept_non_connex = false;
    bool ignore_outside = false;
    bool hybrid = false;
    bool warn_not_on_boundary = false;
  };

  int ChooseRunNumber() const;
  void BuildFromEdges(int start, int end);
  void BuildOnSupport();
  void RebuildWire();

  Options options_;
  bool has_top_data_;
  VekTopOperator* caller_ = nullptr;
  int run_mode_ = kOrdinary;
  VekFrFCompositeCurveRef curve_;
  std::vector<VekEdge*> edges_;
};

// The creator in one call. `edges` gets the edge of each arc, and is written only when the run completes.

/// The curve of a wire, or of its edges from `start` to `end`. The factory is the wire's.
KORVEX_API VekFrFCompositeCurveRef CreateKVXCompositeCurve(const VekTopData* top_data, const VekBody* wire,
                                                           bool accept_non_connex = false, int start = -1, int end = -1,
                                                           VekTopOperator* caller = nullptr);
KORVEX_API VekFrFCompositeCurveRef CreateKVXCompositeCurve(const VekTopData* top_data, const VekBody* wire,
                                                           std::vector<VekEdge*>& edges, bool accept_non_connex = false,
                                                           int start = -1, int end = -1,
                                                           VekTopOperator* caller = nullptr);

/// The curve of a wire on a support, which may be null.
KORVEX_API VekFrFCompositeCurveRef CreateKVXCompositeCurve(VekGeoFactory* factory, const VekTopData* top_data,
                                                           const VekBody* wire, const VekGeometry* support,
                                                           bool accept_non_connex = false, bool ignore_outside = false,
                                                           bool hybrid = false, VekTopOperator* caller = nullptr,
                                                           bool warn_not_on_boundary = false);
KORVEX_API VekFrFCompositeCurveRef CreateKVXCompositeCurve(VekGeoFactory* factory, const VekTopData* top_data,
                                                           const VekBody* wire, const VekGeometry* support,
                                                           std::vector<VekEdge*>& edges, bool accept_non_connex = false,
                                                           bool ignore_outside = false, bool hybrid = false,
                                                           VekTopOperator* caller = nullptr,
                                                           bool warn_not_on_boundary = false);
