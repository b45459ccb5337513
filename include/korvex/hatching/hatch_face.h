#pragma once

#include <korvex/hatching/hatch_pattern.h>
#include <vek/base/configuration.h>
#include <vek/math/tolerance.h>
#include <vek/topology/fwd.h>

class VekechBehavior;

/// Covers a face with a hatch pattern, in the (u, v) plane of its surface. The face must not be edited meanwhile: its
/// outline is made once for each approximation mode. `Run` returns kVekFail when the outline or the hatching fails.
class KORVEX_API VekHatchFaceOperator final : public VekTarnHatchFaceOperator {
 public:
  VekHatchFaceOperator(VekFace& face, VekSoftwareConfiguration* configuration, const VekTolerance& tolerance);
  VekHatchFaceOperator(const VekHatchFaceOperator&) = delete;
  VekHatchFaceOperator& operator=(const VekHatchFaceOperator&) = delete;
  ~VekHatchFaceOperator() override;

  VekStatus Run(VekTarnHatchPattern& pattern, VekTarnHatchFaceResult*& result, double angle = 0,
                double scale = 1) override;
  void DefineALimitingBorderStrip(double width, unsigned char rounded = 0) override;
  void UnsetLimitingBorderStrip() override;
  void SetApproximationMode(unsigned char on) override { approximates_ = on; }
  /// Hatches the families of a pattern on several threads.
  void SetMultiTasksMode(unsigned char on) { uses_several_tasks_ = on; }

  // Record and playback. A host that has entered the behaviour "HatchFace" is told before and after each recorded run.

  /// With `release` 1 the operator then deletes itself.
  void SetTavrinExtension(VekechBehavior* extension, unsigned char release);
  VekechBehavior* HasTavrinExtension(unsigned char create);

  // What that behaviour reads.

  VekFace& GetFace() const { return *face_; }
  VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  unsigned char GetApproximationMode() const { return approximates_; }
  unsigned char GetMultiTasksMode() const { return uses_several_tasks_; }
  /// Returns whether a strip is defined.
  unsigned char GetWidthFromBoundary(double& width, unsigned char& rounded) const;
  /// Those of the run in progress; outside a run 0, 1 and null.
  VekTarnHatchPattern* GetHatchingParameters(double& angle, double& scale) const;
  VekTarnHatchFaceResult* GetHatchFaceResult() const { return run_.result; }
  const VekPolyPolygon2D* GetFacePolygon2D() const;
  const VekPolyPolygon2D* GetOffsetPolygon2D() const;

 private:
  struct Mode;

  struct Strip {
    double width = 0;
    bool is_defined = false;
    bool is_rounded = false;
  };

  struct RunInProgress {
    VekTarnHatchPattern* pattern = nullptr;
    double angle = 0;
    double scale = 1;
    VekTarnHatchFaceResult* result = nullptr;
  };

  Mode* FindOrBuildMode();
  void ApplyStrip(Mode& mode) const;
  VekStatus ApplyHatchPattern(std::unique_ptr<VekTarnHatchFaceResult>& result);

  VekRef<VekFace> face_;
  VekRef<VekSoftwareConfiguration> configuration_;
  VekTolerance tolerance_;
  VekRef<VekechBehavior> extension_;
  Strip strip_;
  bool approximates_ = false;
  bool uses_several_tasks_ = false;
  RunInProgress run_;
  std::array<std::unique_ptr<Mode>, 2> modes_;  // Exact, then approximate.
};

/// The caller deletes the operator. Null without a face.
extern "C" KORVEX_API VekTarnHatchFaceOperator* VekCreateHatchFaceOperatorBridge(
    VekFace* face, VekSoftwareConfiguration* configuration);
