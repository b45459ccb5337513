#pragma once

#include <vek/base/list.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/replay/loader.h>

#include <optional>
#include <span>
#include <utility>
#include <vector>

/// The options of a thickening, and its run.
class VekThickenOpImpl final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekThickenOpImpl, VekTopOperator);

  VekThickenOpImpl(VekGeoFactory* factory, VekBody* body, double offset1, double offset2, const VekTopData* top_data);

  const VekString* GetOperatorId() const override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

  void Append(const VekListPtrVekFace& faces, double offset1, double offset2);
  void ComputeOnlyOnDomains(const VekListPtrVekDomain& domains);
  void SetBooleanOperation(VekDynBooleanType type, VekBody* operand, VekNoxJournalList* journal);
  void SetCleverRibbonComputation(short mode);
  void SetNoSimplify() { simplify_ = 0; }
  void SetSharpBorderMode(short mode) { sharp_border_mode_ = mode; }
  void SetApproxOffsetMode(short mode, short post_process);
  void SetToleranceForApproxC1(double tolerance) { tolerance_c1_ = tolerance; }
  void SetToleranceForApproxC2(double tolerance) { tolerance_c2_ = tolerance; }
  VekBody* GetBooleanResult();

  double GetOffset1() const { return offset1_; }
  double GetOffset2() const { return offset2_; }
  short GetSharpBorderMode() const { return sharp_border_mode_; }
  short GetSimplify() const { return simplify_; }
  short GetOneStepVolume() const { return one_step_volume_; }
  bool IsUniform() const { return uniform_; }

  /// Rebuilds an operator from a replay stream; null for a stream it cannot read.
  static VekThickenOpImpl* Load(VekNoxStream& stream);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  struct FaceOffsets {
    VekRef<VekFace> face;  ///< may be null, as the caller gave it
    double offset1;
    double offset2;
  };

  /// The resolution less the tolerance's small length: offsets below it count as 0.
  double ZeroBelow() const;
  /// Two offsets must differ by more than the resolution plus the small length.
  double ThinBelow() const;
  bool ChecksThinness() const;
  void RequireThickEnough(double offset1, double offset2) const;
  /// The continuity and tolerance of the approximating offset asked for, none when it is off.
  std::optional<std::pair<int, double>> Approximation() const;
  std::vector<VekDomain*> ShellsToThicken() const;
  /// Whether a face of the shells has a knot across which its curvature may jump.
  static bool HasCurvatureBreak(std::span<VekDomain* const> shells);
  /// Reports the progress, in percent; throws the interruption when the caller asks to stop.
  void MarkProgress(double percent) const;
  /// Saves the body under the debug switch `name`, when it is on.
  static void SaveForDebugging(const char* name, const VekBody& body);
  VekBody& Thicken(std::span<VekDomain* const> shells, double offset1, double offset2, bool merges_walls,
                   const std::optional<std::pair<int, double>>& approximation);
  void RunBoolean(VekBody& solid);

  /// The share of the run that the shells take; the Boolean and the journal take the rest.
  static constexpr double kShellsDone = 90;

  VekRef<VekBody> body_;
  double offset1_;
  double offset2_;
  bool uniform_ = true;
  std::vector<FaceOffsets> face_offsets_;
  std::vector<VekRef<VekDomain>> restriction_;
  bool restricted_ = false;
  short sharp_border_mode_ = 0;
  short one_step_volume_ = 0;
  short simplify_ = 1;
  short approx_mode_ = 0;
  short approx_post_process_ = 0;
  std::optional<double> tolerance_c1_;
  std::optional<double> tolerance_c2_;
  int boolean_type_ = 0;
  VekRef<VekBody> operand_;
  VekNoxJournalList* boolean_journal_ = nullptr;
  VekRef<VekBody> boolean_result_;
};

/// Rebuilds the implementation from its replay stream.
VEK_LOADER(VekThickenOpImpl);
