/*
 * Checks that a tube sweep depends only on its definition, not on the calls made around its runs.
 * The tests start from the same tube, disturb the operator with a failing law, queries, refused
 * setters or null arguments, and then run it. They all compare with one area, 1088.206, so a trace
 * left by an earlier call shows as a different figure.
 */
#include <vek/freeform/extrusion/sweep2.h>

#include <functional>

#include "kit/errors.h"
#include "sweep_fixture.h"

namespace {

class CallOrder : public SweepFixture {
 protected:
  // The girth 2 * pi * 2 times a guide length of 86.5967 gives the 1088.206 expected throughout.
  // Each call builds a new operator, so no state passes from one test or case to another.
  SweepPtr Tube() { return Sweep(Circle(kOrigin, kX, 2), GuideB()); }
};

// A run that fails leaves the operator as it was: it fails again the same way, and runs once the law is mended.
TEST_F(CallOrder, AFailedRunCanBeRepeatedAndMended) {
  const SweepPtr sweep = Tube();
  // The scale falls from 1 to -1 and so passes through zero halfway, where the section would
  // shrink to a point.
  Adapter(sweep).SetScalingLaw(Linear(1, -1));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_TRUE(FailsCleanly([&] { sweep->Run(); }, "GeoOpInSweepInvalidLaw"));
  }
  // Replaces the bad law on the same operator. A constant 1 leaves the circle at its own size,
  // hence the area of the unscaled tube.
  Adapter(sweep).SetScalingLaw(Constant(1));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
}

// Queries before the run, a refused setter and a second run on the same definition all give the same tube.
TEST_F(CallOrder, QueriesAndRefusedSettersAroundRunsChangeNothing) {
  const SweepPtr sweep = Tube();
  VekMathAxis* before = nullptr;
  sweep->GetFrame(0.5, before);
  // The caller owns the returned profiles, as it does the axes from `GetFrame` deleted at the end.
  delete sweep->GetAllProfiles(0.5);
  EXPECT_THAT([&] { sweep->SetProfileOrientation(2, -1); }, ThrowsId(7504));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  EXPECT_THAT([&] { sweep->SetProfileOrientation(0, 1); }, ThrowsId(7504));
  VekMathAxis* after = nullptr;
  sweep->GetFrame(0.5, after);
  // Both pointers are dereferenced next, so the test must stop here if a query gave no axis.
  ASSERT_TRUE(before && after);
  EXPECT_THAT(after->GetOrigin(), IsAt(before->GetOrigin()));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  delete before;
  delete after;
}

// A null where the interface allows one means "none", and the tube is swept as without the call.
TEST_F(CallOrder, NullArgumentsMeanNone) {
  using Call = std::function<void(VekFrFTopologicalSweep&)>;
  // The law entries pass a null array together with a count of 2 or 3, so the null has to win over
  // the count.
  const std::pair<const char*, Call> cases[] = {
      {"functional guides", [](VekFrFTopologicalSweep& sweep) { sweep.SetFunctionalGuides(nullptr); }},
      {"coupling guides", [](VekFrFTopologicalSweep& sweep) { sweep.SetCouplingGuides(nullptr); }},
      {"angular laws", [](VekFrFTopologicalSweep& sweep) { sweep.SetAngularLaws(static_cast<VekLaw**>(nullptr), 2); }},
      {"length laws", [](VekFrFTopologicalSweep& sweep) { sweep.SetLengthLaws(static_cast<VekLaw**>(nullptr), 3); }},
      {"limiting elements", [](VekFrFTopologicalSweep& sweep) { sweep.SetLimitingElements(2, nullptr); }},
      {"profile position", [](VekFrFTopologicalSweep& sweep) { sweep.SetProfilePosition(nullptr); }},
      {"reference element", [](VekFrFTopologicalSweep& sweep) { sweep.SetReferenceElement(nullptr); }},
      {"solver engine", [](VekFrFTopologicalSweep& sweep) { sweep.SetSectionSolverEngine(nullptr); }},
      {"origin guide", [](VekFrFTopologicalSweep& sweep) { sweep.ChooseOriginGuide(nullptr, nullptr); }},
      {"moving frame",
       [](VekFrFTopologicalSweep& sweep) { sweep.SetMovingFrameParms(kVekSweepFrameDefault, nullptr, nullptr); }},
      {"spine", [](VekFrFTopologicalSweep& sweep) { sweep.SetSpine(nullptr); }},
      {"clean tolerances", [](VekFrFTopologicalSweep& sweep) { sweep.SetCleanProfilesOption(0, nullptr, nullptr); }},
      {"no vertex lists",
       [](VekFrFTopologicalSweep& sweep) {
         // A query rather than a setter: all its outputs are declined at once, before any run.
         sweep.GetNonCoupledSectionVertices(nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"no step call-back", [](VekFrFTopologicalSweep& sweep) { sweep.SetStepByStepReCall(nullptr, nullptr); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    // A fresh tube for each case, so that one call cannot hide or cause the effect of another.
    const SweepPtr sweep = Tube();
    call(*sweep);
    const VekBody& result = Run(sweep);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_THAT(Area(result), IsAbout(1088.206));
  }
}

}  // namespace
