#include <vek/freeform/extrusion/sweep2.h>

#include "support/errors.h"
#include "sweep_fixture.h"

namespace {

class CallOrder : public SweepFixture {
 protected:
  SweepPtr Tube() { return Sweep(Circle(kOrigin, kX, 2), GuideB()); }
};

// A run that fails leaves the operator as it was: it fails again the same way, and runs once the law is mended.
TEST_F(CallOrder, AFailedRunCanBeRepeatedAndMended) {
  const SweepPtr sweep = Tube();
  Adapter(sweep).SetScalingLaw(Linear(1, -1));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_TRUE(FailsCleanly([&] { sweep->Run(); }, "GeoOpInSweepInvalidLaw"));
  }
  Adapter(sweep).SetScalingLaw(Constant(1));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
}

// Queries before the run, a refused setter and a second run on the same definition all give the same tube.
TEST_F(CallOrder, QueriesAndRefusedSettersAroundRunsChangeNothing) {
  const SweepPtr sweep = Tube();
  VekMathAxis* before = nullptr;
  sweep->GetFrame(0.5, before);
  delete sweep->GetAllProfiles(0.5);
  EXPECT_THAT([&] { sweep->SetProfileOrientation(2, -1); }, ThrowsId(7504));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  EXPECT_THAT([&] { sweep->SetProfileOrientation(0, 1); }, ThrowsId(7504));
  VekMathAxis* after = nullptr;
  sweep->GetFrame(0.5, after);
  ASSERT_TRUE(before && after);
  EXPECT_THAT(after->GetOrigin(), IsAt(before->GetOrigin()));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  delete before;
  delete after;
}

}  // namespace
