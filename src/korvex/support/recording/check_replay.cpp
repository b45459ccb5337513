/*
 * Runs the support generator again on recorded inputs and decides whether the replay still holds.
 * Each domain that the run yields has its meshes and bodies checked, and its bodies are gathered
 * in a fixed order, since the comparison with the recorded reference goes by position alone. A
 * failed check is remembered and does not stop the replay, so one run can report several findings;
 * an error thrown by the run ends it before the comparison.
 */
#include "support/recording/check_replay.h"

#include <korvex/support/support_generator.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/mesh/checker.h>

#include <memory>

#include "support/holds.h"

namespace korvex::support {
namespace {

constexpr double kSameVertex = 1e-6;

bool IsSound(const VekPolyBody& body) {
  return VekSucceeded(VekPolyBodyGeoChecker::FullCheck(body)) && VekSucceeded(VekPolyBodyChecker::FullCheck(body));
}

// Checks the domains of a run and collects their bodies in the order of the reference.
class OutputChecker {
 public:
  // The order volume, top, bottom must match the reference: with surfaces, two complete domains
  // give six bodies, and index 3 is the second domain's volume. The surfaces are open sheets, so
  // holes are accepted in them but not in the volume.
  void Check(VekAdMfgVolSupportDomain& domain, int position, bool has_surfaces) {
    CheckShape(domain.GetVolumeMesh(), domain.GetVolume(), position, &VekPolyMeshFaults::IsSound);
    if (!has_surfaces) return;
    CheckShape(domain.GetTopSurfaceMesh(), domain.GetTopSurface(), position, &VekPolyMeshFaults::IsSoundButForHoles);
    CheckShape(domain.GetBottomSurfaceMesh(), domain.GetBottomSurface(), position,
               &VekPolyMeshFaults::IsSoundButForHoles);
  }

  bool HasPassed() const { return has_passed_; }
  const VekechBodies& GetBodies() const { return bodies_; }

 private:
  void CheckShape(VekIPolyMesh* given_mesh, VekPolyBody* given_body, int position,
                  bool (VekPolyMeshFaults::*accepts)() const) {
    // Both references are taken over before the null test, so that neither leaks when the other is
    // missing.
    const VekRef<VekIPolyMesh> mesh = TakeOver(given_mesh);
    const VekRef<VekPolyBody> body = TakeOver(given_body);
    if (!mesh || !body) {
      has_passed_ = false;
      return;
    }
    Require((VekPolyMeshChecker::Check(*mesh).*accepts)(), VekText("Output mesh check failed:", position));
    Require(IsSound(*body), "Output polybody check failed");
    // A body that failed its check is still collected; leaving it out would shift all later ones
    // against the reference.
    bodies_.push_back(body);
  }

  void Require(bool holds, std::string_view complaint) {
    if (!holds) ReportReplay(complaint);
    has_passed_ = has_passed_ && holds;
  }

  VekechBodies bodies_;
  bool has_passed_ = true;
};

VekStatus RunGenerator(const RecordedInputs& inputs, OutputChecker& checker) {
  const std::unique_ptr<VekAdMfgVolSupportGenerator> generator(VekCreateSupportGenerator());
  if (!generator) return kVekFail;
  const VekMathPlane plane(inputs.plane_center, inputs.plane_normal);
  if (!inputs.part.empty()) generator->SetInput(inputs.part.front().Get());
  generator->SetPlane(&plane);
  generator->SetComputeTopBottomSurfaces(inputs.computes_surfaces);
  generator->SetMinimumArea(inputs.minimum_area);
  generator->SetMinimumBox({VekMathPoint2D(inputs.minimum_box_low.x, inputs.minimum_box_low.y),
                            VekMathPoint2D(inputs.minimum_box_high.x, inputs.minimum_box_high.y)});
  VekListPtrVekAdMfgVolSupportDomain domains;
  const VekStatus status = generator->Run(inputs.bottom_limit_angle, inputs.top_limit_angle, domains);
  for (int position = 1; position <= domains.Size(); ++position) {
    // The list counts from 1 and its domains are owned here: each is deleted after its check,
    // while the collected bodies live on through their own references.
    const std::unique_ptr<VekAdMfgVolSupportDomain> domain(domains[position]);
    checker.Check(*domain, position, inputs.computes_surfaces);
  }
  return status;
}

bool MatchesReference(const VekechBodies& outputs, const VekechSet& set) {
  // A missing reference counts as zero outputs, so it matches only a run without bodies, and the
  // loop below then never dereferences the null pointer.
  const VekechBodies* reference = std::get_if<VekechBodies>(set.Find(OutputAttribute()));
  if ((reference ? reference->size() : 0) != outputs.size()) {
    ReportReplay("Comparison with reference failed: Mismatch in number of outputs");
    return false;
  }
  bool all_match = true;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const bool matches =
        VekSucceeded(VekPolyCompareUtil::ComparePolyBodies(*(*reference)[i], *outputs[i], kSameVertex));
    ReportReplay(matches ? "Comparison with reference successful" : "Comparison with reference failed");
    all_match = all_match && matches;
  }
  return all_match;
}

}  // namespace

VekStatus CheckReplay(const RecordedInputs& inputs, const VekechSet& set) {
  // Read once per process; a later change of the variable has no effect.
  static const bool kSkipsReference = VekMathDebug::GetInt("SUPPVOLGENERATOR_DEACTIVATE_CHECK_REFERENCE") != 0;
  const bool input_is_sound = inputs.part.empty() || IsSound(*inputs.part.front());
  if (!input_is_sound) ReportReplay("Input check failed");
  OutputChecker checker;
  VekStatus status = kVekFail;
  // A run whose supports fail their own check throws; a replay reports it as its finding.
  if (const VekRef<VekError> error = VekCatch([&] { status = RunGenerator(inputs, checker); })) {
    ReportReplay(VekText("Run failed: ", error->GetKey(), ": ", error->GetMessage()));
    return kVekFail;
  }
  const bool matches = kSkipsReference || MatchesReference(checker.GetBodies(), set);
  // Even when all checks hold, the generator's own status is returned, so a failed run stays
  // failed.
  return input_is_sound && checker.HasPassed() && matches ? status : kVekFail;
}

}  // namespace korvex::support
