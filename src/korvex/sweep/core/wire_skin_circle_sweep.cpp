/*
 * Builds an operator that sweeps a circle of variable radius along a wire in relation to a skin.
 * The factory function checks the required arguments, and each run then creates an inner circle
 * sweep, configures it and takes over its result and warnings. Which configuration it gets depends
 * on the measured gap between wire and skin: laid down tangentially on the skin, or limited by it.
 */
#include <korvex/sweep/wire_skin_circle_sweep.h>

#include <korvex/sweep/topological_sweep.h>
#include <vek/freeform/composite/arc.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kOperatorName = "VekTopSweepWireSkinCircle";

/// The least and the largest distance from the wire to the skin, over points along the whole wire.
struct Gap {
  // Starts at the extremes so that the first distance replaces both. If nothing is sampled, least
  // stays infinite and the wire counts as clear of the skin.
  double least = VekMathInfinite;
  double largest = 0;
};

Gap MeasureGap(const VekBody& wire, const VekBody& skin) {
  constexpr int kBetweenSamples = 4;
  const VekDistanceMinPtBody to_skin(skin);
  Gap gap;
  for (const VekEdge* edge : wire.GetEdges()) {
    const VekFrFArc arc = VekFrFArc::Of(*edge);
    const std::vector<VekCrvParam> samples = VekSampleCurve(*arc.curve, arc.limits);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Adds three points between neighbouring samples, while the last sample stands alone.
      // Samples 0, 1 and 3 give 0, 0.25, 0.5, 0.75, 1, 1.5, 2, 2.5 and 3. The test i + 1 < size
      // also keeps samples[i + 1] in range.
      for (int step = 0; step < (i + 1 < samples.size() ? kBetweenSamples : 1); ++step) {
        const double param =
            step == 0 ? samples[i] : samples[i] + (samples[i + 1] - samples[i]) * step / kBetweenSamples;
        const double distance = to_skin.DistanceTo(arc.EvalPoint(param));
        gap.least = std::min(gap.least, distance);
        gap.largest = std::max(gap.largest, distance);
      }
    }
  }
  return gap;
}

class WireSkinCircleSweep final : public VekTopSweepWireSkinCircle {
 public:
  WireSkinCircleSweep(VekGeoFactory& factory, const VekTopData& top_data, VekBody& wire, VekBody& skin, VekBody* spine,
                      VekLaw& radius)
      : VekTopSweepWireSkinCircle(factory, top_data), wire_(&wire), skin_(&skin), spine_(spine), radius_(&radius) {}

  // Only stored here; it reaches the inner sweep when the next run creates it.
  void SetSolutionChoice(int solution) override { solution_ = solution; }

 private:
  int RunOperator() override {
    if (wire_->GetWires().empty() || skin_->GetFaces().empty())
      VekThrowInput(VekKorvexInputError::kInvalidType, {kOperatorName, "a wire and a skin are needed"});
    const std::unique_ptr<VekFrFTopologicalSweep> sweep = CreateCircleSweep();
    SetResult(&sweep->RunForResult());
    // Warnings have to be taken over before the return, since the inner sweep is destroyed there.
    for (VekNoxDiagnosis* warning : sweep->GetWarnings()) AppendWarning(warning);
    return 0;
  }

  std::unique_ptr<VekFrFTopologicalSweep> CreateCircleSweep() const {
    const VekListPtrVekGeometry guides = {wire_.Get()};
    std::unique_ptr<VekFrFTopologicalSweep> sweep(
        VekCreateFrFTopologicalCircleSweep(&Factory(), &GetTopData(), &guides));
    sweep->SetFreezeMode(VekBodyFreezeMode::kOff);
    sweep->SetWarningMode(GetWarningMode());
    // The wire serves both as the guide and as the limit guide.
    sweep->SetLimitGuides(&guides);
    sweep->SetRadiusLaw(radius_.Get());
    sweep->SetSolutionChoice(solution_);
    sweep->SetTwistDetection(1);
    if (spine_) sweep->SetSpine(spine_);
    // A wire that meets the skin and nowhere leaves it by more than a lay-down bridges is on it, and is laid down
    // there; one clear of it all along is swept against it.
    const Gap gap = MeasureGap(*wire_, *skin_);
    const VekTolerance& tolerance = Factory().GetTolerance();
    if (gap.least <= tolerance.Resolution() && gap.largest <= tolerance.CoarseLength()) {
      // Guide 1 is the wire, the only guide in the list.
      sweep->SetGuideContinuityCondition(1, skin_, kVekSweepTangentContinuity);
      sweep->SetLayDownRequest();
    } else {
      // SetLimitingElements expects an array, so a local pointer stands in as an array of one.
      VekGeometry* support = skin_;
      sweep->SetLimitingElements(1, &support);
    }
    return sweep;
  }

  void RequireDefinitionOfInputAndOutputObjects() override {
    for (const VekBody* body : {wire_, skin_, spine_}) AddInputBody(body);
    AddInputObject(radius_);
  }

  VekRef<VekBody> wire_;
  VekRef<VekBody> skin_;
  VekRef<VekBody> spine_;
  VekRef<VekLaw> radius_;
  int solution_ = 0;
};

// Turns a required pointer into a reference, or reports a null input under the given type name.
// The spine does not pass through here because it is optional.
template <class T>
T& Require(T* argument, const char* type) {
  if (!argument) VekThrowInput(VekKorvexInputError::kNullInput, {kOperatorName, type});
  return *argument;
}

}  // namespace

VekTopSweepWireSkinCircle* VekCreateTopSweepWireSkinCircleVariable(VekGeoFactory* factory, const VekTopData* top_data,
                                                                   VekBody* wire, VekBody* skin, VekBody* spine,
                                                                   VekLaw* radius) {
  // Arguments may be evaluated in any order, so with several nulls it is not fixed which one is
  // reported.
  return new WireSkinCircleSweep(Require(factory, "VekGeoFactory"), Require(top_data, "VekTopData"),
                                 Require(wire, "VekBody"), Require(skin, "VekBody"), spine, Require(radius, "VekLaw"));
}
