#include <vek/base/levels.h>
#include <vek/base/scope_exit.h>

#include "computed_sections_fixture.h"
#include "kit/errors.h"
#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"

namespace {

class SweepDiagnostics : public ComputedSectionsFixture {
 protected:
  static korvex::sweep::Sweep& Of(const SweepPtr& sweep) {
    return static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep();
  }
  SweepPtr Tube() { return Sweep(Circle(kOrigin, kX, 2), GuideB()); }

  static bool HasWarning(const VekFrFTopologicalSweep& sweep, std::string_view key) {
    return std::ranges::any_of(sweep.GetWarnings(), [&](const auto& warning) { return warning->GetKey() == key; });
  }
};

// A twist of a draft is told as such.
TEST_F(SweepDiagnostics, ATwistIsADraftTwistUnderTheConeOption) {
  for (const bool cone : {false, true}) {
    const SweepPtr sweep = Tube();
    Of(sweep).options.cone = cone;
    const VekRef<VekError> twist = VekMakeRef<VekTopOpInError>(korvex::sweep::kTwistKey);
    EXPECT_EQ(Of(sweep).diagnostics.FilterError(*twist)->GetKey(),
              cone ? "TopOpInDraftInternalTwist_ERR_6153" : korvex::sweep::kTwistKey);
  }
}

// A computation that failed beneath the sweep leaves it as the sweep's internal error, with the message of what failed;
// errors of the input that the layers beneath name keep their keys.
TEST_F(SweepDiagnostics, FailuresBeneathTheSweepAreItsInternalError) {
  const struct {
    VekRef<VekError> error;
    const char* key;
  } cases[] = {
      {VekMakeRef<VekGeoOpIntError>("GeoOpIntNotComputed", "The function cannot be approximated within the tolerance."),
       korvex::sweep::kInternalErrorKey},
      {VekMakeRef<VekInternalError>("GeoObIntNoMoreTags", "No tag is left."), korvex::sweep::kInternalErrorKey},
      {VekMakeRef<VekFrFOpeInternalError>("FrFOpeIntFailed", "A frame failed."), korvex::sweep::kInternalErrorKey},
      {VekMakeRef<VekGeoOpInError>("GeoOpInSweepNoIntersectionWithGuides_ERR_3002", "No section meets the guides."),
       "GeoOpInSweepNoIntersectionWithGuides_ERR_3002"},
  };
  for (const auto& [error, key] : cases) {
    SCOPED_TRACE(error->GetKey());
    const SweepPtr sweep = Tube();
    const VekRef<VekError> filtered = Of(sweep).diagnostics.FilterError(*error);
    EXPECT_EQ(filtered->GetKey(), key);
    EXPECT_EQ(filtered->GetMessage(), error->GetMessage());
  }
}

// A guide that its law could not be extrapolated along is told so, with the kernel's warning as diagnosis.
TEST_F(SweepDiagnostics, AFailedLawExtrapolationExplainsAGuideThatIsNotOnItsSupport) {
  const SweepPtr sweep = Tube();
  korvex::sweep::RunData& run = Of(sweep).GetRunData();
  const VekRef<VekError> not_lying =
      VekMakeRef<VekFrFOpeInputError>("NotLyingOn", "", VekKorvexInputError::kNotLyingOn);
  const VekRef<VekError> other = VekMakeRef<VekFrFOpeInputError>("Other");
  for (VekError* error : {not_lying.Get(), other.Get()}) {
    run.call_backs.AddWarning(new VekNoxDiagnosis("GeoOpInSweepImpossibleLawExtrapolation_ERR_3045"));
    const VekRef<VekError> filtered = run.diagnostics.ErrorFilterWithWarningFromCallBacks(*error);
    if (error == other.Get()) {
      EXPECT_NE(filtered->GetKey(), "TopOpInSweepImpossibleLawExtrapolation_ERR_7069");
      continue;
    }
    EXPECT_EQ(filtered->GetKey(), "TopOpInSweepImpossibleLawExtrapolation_ERR_7069");
    ASSERT_EQ(filtered->GetDiagnoses().size(), 1u);
    EXPECT_EQ(filtered->GetDiagnoses().front()->GetKey(), "GeoOpInSweepImpossibleLawExtrapolation_ERR_3045");
  }
}

// An edge of the result shorter than a hundred resolutions is warned of.
TEST_F(SweepDiagnostics, ASmallEdgeOfTheResultIsWarnedOf) {
  for (const double side : {0.05, 1.0}) {
    SCOPED_TRACE(side);
    const SweepPtr sweep = Sweep(CenteredRectangle(kOrigin, 0.5 * side * kY, 2 * kZ), Line(kOrigin, {30, 0, 0}));
    sweep->SetWarningMode(VekNoxWarning::kOn);
    Run(sweep);
    EXPECT_EQ(HasWarning(*sweep, "TopOpInSweepSmallEdge_ERR_7031"), side < 0.1);
  }
}

// Curvature continuity of a loft needs a kernel level that has it; below, the loft is tangent and says so.
TEST_F(SweepDiagnostics, CurvatureContinuityBelowItsLevelIsTangencyWithAWarning) {
  const short newest = top_data.GetLevel();
  for (const short level : {short(VekNoxVersionLevel_Sweep_SmoothV2 - 1), newest}) {
    SCOPED_TRACE(level);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    VekBody& low = Line({0, 0, 0}, {0, 20, 0});
    VekBody& high = Line({30, 0, 15}, {30, 20, 15});
    const VekListPtrVekGeometry profiles{&low, &high};
    const VekListPtrVekGeometry guides;
    const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
    loft->SetSpine(&Line({0, 10, 0}, {30, 10, 0}));
    loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
    loft->SetProfileContinuityCondition(1, Plane(kOrigin, kZ), kVekSweepCurvatureContinuity);
    loft->SetWarningMode(VekNoxWarning::kOn);
    EXPECT_THAT(Run(loft), IsValidShell());
    EXPECT_EQ(HasWarning(*loft, korvex::sweep::kLevelTooLowKey), level != newest);
  }
}

// The report level comes from the environment before the caller's, and one out of range is the newest.
TEST_F(SweepDiagnostics, TheEnvironmentsReportLevelComesFirst) {
  auto& env = korvex::sweep::GetFrFTopologicalSweepEnvSettings();
  const std::optional<int> was = env.default_report_level;
  const VekScopeExit restore([&] { env.default_report_level = was; });
  constexpr int kNewest = static_cast<int>(korvex::sweep::ReportLevel::kNewest);
  const struct {
    std::optional<int> environment;
    std::optional<int> forced;
    int version;
  } cases[] = {{std::nullopt, 5, 5}, {9, 5, 9}, {40, std::nullopt, kNewest}, {-3, 5, kNewest}, {0, std::nullopt, 1}};
  for (const auto& [environment, forced, version] : cases) {
    SCOPED_TRACE(testing::Message() << environment.value_or(-100) << " " << forced.value_or(-100));
    env.default_report_level = environment;
    const SweepPtr sweep = Tube();
    if (forced) sweep->ForceReportLevel(*forced);
    EXPECT_EQ(Of(sweep).GetRunData().reporting.ComputeReporterVersion(), version);
    EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  }
}

// Profiles of a loft that are not homogenised must have as many edges.
TEST_F(SweepDiagnostics, UnhomogenisedProfilesMustHaveAsManyEdges) {
  for (const bool homogenised : {true, false}) {
    SCOPED_TRACE(homogenised);
    VekBody& ring = Circle(kOrigin, kZ, 5);
    VekBody& square = CenteredRectangle({0, 0, 10}, 3 * kX, 3 * kY);
    const VekListPtrVekGeometry profiles{&ring, &square};
    const VekListPtrVekGeometry guides;
    const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
    if (!homogenised) loft->SetBehaviourMode(kVekSweepProfilesHomogenizationOff);
    if (homogenised) {
      EXPECT_THAT(Run(loft), IsValidShell());
    } else {
      EXPECT_THAT([&] { loft->Run(); }, ThrowsId(7062));
    }
  }
}

// Imposed cuts at the ends of the spine cut nothing.
TEST_F(SweepDiagnostics, ImposedCutsAtTheEndsCutNothing) {
  const auto faces = [&](std::vector<double> ratios) {
    const SweepPtr sweep = Tube();
    GetTopologicalSweepR12Adapter(sweep.get())->AddSimuNonC2Parameters(std::ssize(ratios), ratios.data());
    const VekBody& result = Run(sweep);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_THAT(Area(result), IsAbout(1088.206));
    return result.GetFaces().size();
  };
  EXPECT_EQ(faces({0, 0.5, 1}), faces({0.5}));
  EXPECT_GT(faces({0.5}), faces({}));
}

}  // namespace

namespace {

// A centre out of plane is what a failed run reports, but the error that stopped it stays with it as a diagnosis, so
// that the caller still learns the cause: here a leg far shorter than the tube is wide, whose ends cannot meet.
TEST_F(SweepDiagnostics, AFailureAlongACentreOutOfPlaneKeepsItsCause) {
  for (const double radius : {1.0, 2.5}) {
    SCOPED_TRACE(radius);
    VekBody& guide = Polyline({kOrigin, {4, 0, 0}, {4, 0.8, 0}, {4, 0.8, 4}, {8, 0.8, 4}});
    const SweepPtr sweep = Sweep(Circle(kOrigin, kX, radius), guide);
    const VekRef<VekError> error = VekCatch([&] { Run(sweep); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSweepInvalidCenterCurve_ERR_7003");
    const auto& diagnoses = error->GetDiagnoses();
    const auto cause = std::ranges::find_if(
        diagnoses, [&](const VekNoxDiagnosis* diagnosis) { return diagnosis->GetKey() != error->GetKey(); });
    ASSERT_NE(cause, diagnoses.end());
    EXPECT_EQ((*cause)->GetKey(), "TopOpInSweepC0Point_ERR_7053");
    EXPECT_THAT((*cause)->GetMessage(), testing::HasSubstr("do not meet at a vertex"));
  }
}

}  // namespace
