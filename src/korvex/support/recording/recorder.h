#pragma once

#include "support/recording/recorded_inputs.h"
#include "support/support_generator_impl.h"

namespace korvex::support {

/// Observes a generator, keeps its settings and its result, and publishes each run that ends.
class VekAdMfgVolSupportGeneratorRecorder final : public VekAdMfgVolSupportGeneratorObserver {
 public:
  /// Becomes the generator's observer. The extension owns the recorder.
  VekAdMfgVolSupportGeneratorRecorder(VekAdMfgVolSupportGeneratorImpl& generator, VekechExt& extension);

  const RecordedInputs& GetInputs() const { return inputs_; }
  VekStatus WriteOutputs(VekechSet& set) const;

  void OnInputMesh(VekIPolyMesh* mesh) override;
  void OnInputBody(VekPolyBody* body) override;
  void OnPlane(const VekMathPlane* plane) override;
  void OnComputeTopBottomSurfaces(const bool& compute) override { inputs_.computes_surfaces = compute; }
  void OnMinimumArea(double area) override { inputs_.minimum_area = area; }
  void OnMinimumBox(const VekMathBox2D& box) override;
  void OnRun(double bottom_limit_angle, double top_limit_angle) override;
  void OnResult(VekListPtrVekAdMfgVolSupportDomain& domains) override;
  void OnCreated() override {}
  void OnRunBegin() override;
  void OnRunEnd() override;
  void OnDestroyed() override {}

 private:
  VekAdMfgVolSupportGeneratorImpl& generator_;
  VekechExt& extension_;
  RecordedInputs inputs_;
  VekechBodies outputs_;
};

}  // namespace korvex::support
