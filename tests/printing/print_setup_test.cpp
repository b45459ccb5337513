/*
 * Checks the print setup operator from end to end: parts go in, Run orients or nests them, and the
 * results are compared with geometry worked out in the tests. Settings come before Run; afterwards
 * ReadPlaced fetches a transformation and a status for each instance. The nesting tests pass these
 * through PlacedBoxes to AreApartInside, so the operator's own counts are checked from outside.
 * Run answers 0 for success and 1 for a refused body, while too many instances make it throw. The
 * last test leaves the operator aside and checks how a debug switch is read from the environment.
 */
#include <korvex/printing/print_setup.h>
#include <korvex/printing/print_setup_debug.h>
#include <vek/base/environment.h>
#include <vek/base/output.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "kit/replay.h"
#include "printing/jobs/job_latch.h"
#include "printing/placements.h"

namespace {

class PrintSetupTest : public KernelTest {
 protected:
  // Each test holds its operator in a local pointer, so the operator is destroyed before the
  // factory it was created with.
  std::unique_ptr<VekPrintSetup> Make() {
    return std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
  }

  // The boxes of the placed instances of box parts, from the test's own geometry.
  static std::vector<VekMathBox> PlacedBoxes(const Placed& placed, const std::vector<VekMathBox>& instance_boxes) {
    // Statuses, transformations and instance_boxes share one instance order, so instance_boxes
    // needs an entry for each status. Status 1 marks a placed instance; the others are dropped, so
    // an index into the result is not an instance number.
    std::vector<VekMathBox> boxes;
    for (std::size_t i = 0; i < placed.status.size(); ++i) {
      if (placed.status[i] == 1) boxes.push_back(placed.transformations[i].ApplyToBox(instance_boxes[i]));
    }
    return boxes;
  }

  // Checks each box against the tray and each pair once, with j below i. Touching faces pass
  // because they share no volume, and the 1e-9 allowances take up rounding in the moved corners.
  // An empty list passes too, so callers also check the number of boxes.
  static testing::AssertionResult AreApartInside(const std::vector<VekMathBox>& boxes, const VekMathBox& tray) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!tray.IsContaining(boxes[i], 1e-9)) return testing::AssertionFailure() << "box " << i << " leaves the tray";
      for (std::size_t j = 0; j < i; ++j) {
        if (boxes[i].Intersection(boxes[j]).Volume() > 1e-9) {
          return testing::AssertionFailure() << "boxes " << i << " and " << j << " overlap";
        }
      }
    }
    return testing::AssertionSuccess();
  }
};

TEST_F(PrintSetupTest, PartsCountOnlyWhatTheyCanHold) {
  const auto op = Make();
  EXPECT_EQ(op->GetSag(), 1.0);
  EXPECT_EQ(op->GetNestingCriterion(), 1);
  // A negative count still adds the part but leaves it with 0 instances, so the part count below
  // is 1 although three parts were offered.
  op->AddPart(VekMathBox(0, 1, 0, 1, 0, 1), -3, nullptr, nullptr);
  op->AddPart(VekRef<VekIPolyMesh>(), 4, nullptr, nullptr);  // Null geometry adds no part.
  op->AddPart(VekListPtrVekBody{nullptr}, 4, nullptr, nullptr);
  ASSERT_EQ(op->GetNbParts(), 1);
  EXPECT_EQ(op->GetNbInstances(0), 0);
  // A new count replaces the old one: 3 and then 5 gives 5, not 8.
  op->SetNbInstances(0, 3);
  op->SetNbInstances(0, 5);
  EXPECT_EQ(op->GetNbInstances(0), 5);
  EXPECT_EQ(op->GetOrientationTarget(0), nullptr);
  // Part indices start at 0, so with one part both 1 and -1 are out of range.
  EXPECT_THROW(op->SetNbInstances(1, 2), VekException);
  EXPECT_THROW(op->GetNbInstances(-1), VekException);
  // The sag is held between the factory's resolution and 1.0: 2.0 and plus infinity become 1.0,
  // 1e-9 and minus infinity become the resolution. NaN cannot be ordered against these limits; it
  // throws, and the value set before it stays.
  op->SetSag(2.0);
  EXPECT_EQ(op->GetSag(), 1.0);
  op->SetSag(1e-9);
  EXPECT_EQ(op->GetSag(), factory.GetResolution());
  op->SetSag(std::numeric_limits<double>::infinity());
  EXPECT_EQ(op->GetSag(), 1.0);
  op->SetSag(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(op->GetSag(), factory.GetResolution());
  EXPECT_THAT([&] { op->SetSag(std::nan("")); }, ThrowsKey("TopOpInInvalidValue"));
  EXPECT_EQ(op->GetSag(), factory.GetResolution());
}

TEST_F(PrintSetupTest, NineCubesFillATrayOfEight) {
  const auto op = Make();
  op->AddPart(VekMathBox(0, 20, 0, 20, 0, 20), 9, nullptr, nullptr);
  // Two cubes of 20 fit along each side of 40, so 2 x 2 x 2 = 8 fill the tray and the ninth has no
  // room. Eight volumes of 8000 over 64000 give the density of 1 below.
  const VekMathBox tray(0, 40, 0, 40, 0, 40);
  op->SetTrayDimensions(tray);
  op->SetNestingOptimizationTarget(4);
  op->SetNesting3DMethod(2);
  ASSERT_EQ(op->Run(), 0);
  const Placed placed = ReadPlaced(*op);
  // An unplaced instance keeps its entry, so nine statuses come back for eight placed cubes.
  ASSERT_EQ(placed.status.size(), 9u);
  const std::vector<VekMathBox> boxes = PlacedBoxes(placed, std::vector(9, VekMathBox(0, 20, 0, 20, 0, 20)));
  EXPECT_EQ(boxes.size(), 8u);
  EXPECT_EQ(op->GetNbPlacedParts(), 8);
  for (const VekMathTransformation& t : placed.transformations) EXPECT_TRUE(t.IsIsometry());
  EXPECT_TRUE(AreApartInside(boxes, tray));
  // Not every instance fits: the density is over the tray's volume.
  EXPECT_NEAR(op->GetDensity(), 1.0, 1e-12);
}

TEST_F(PrintSetupTest, OrientationLaysABlockOnItsSmallestSide) {
  const auto op = Make();
  VekPrintSetupOrientationTarget target;
  target.SetMinimizeSupportArea();
  VekPrintSetupOrientationConstraint constraint;
  constraint.SetMinTrayDistance(3);
  VekBody& block = Box({0, 0, 0}, {40, 20, 10});
  op->AddPart(VekListPtrVekBody{&block}, 1, &target, &constraint);
  ASSERT_EQ(op->Run(), 0);
  VekRawColldouble values;
  op->GetOptimizedValues(values);
  ASSERT_EQ(values.Size(), 1);
  // The block's sides measure 800, 400 and 200, and the smallest goes down. This list counts from
  // 1, unlike the vectors from ReadPlaced.
  EXPECT_NEAR(values[1], 200, 1e-6);
  const Placed placed = ReadPlaced(*op);
  const VekMathBox moved = placed.transformations[0].ApplyToBox(VekMathBox(0, 40, 0, 20, 0, 10));
  EXPECT_TRUE(placed.transformations[0].IsIsometry());
  // Standing on its 20 x 10 side the block is 40 high, so the tray distance of 3 puts it between z
  // = 3 and z = 43.
  EXPECT_NEAR(moved.GetLow().z, 3, 1e-6);
  EXPECT_NEAR(moved.GetHigh().z, 43, 1e-6);
}

// Orientation only, without a target: each instance still gets its transformation, which keeps its shape, sets it on
// the tray and, for a box part, leaves it where it is. Too many instances are refused before any is made.
TEST_F(PrintSetupTest, OrientationOnlyGivesEveryInstanceATransformation) {
  const auto op = Make();
  op->SetNestingOptimizationTarget(0);
  const VekMathBox brick(0, 4, 0, 3, 0, 2);
  op->AddPart(brick, 2, nullptr, nullptr);
  VekBody& block = Box({5, 5, 5}, {40, 20, 10});
  op->AddPart(VekListPtrVekBody{&block}, 3, nullptr, nullptr);
  // The second run must replace the results of the first: five transformations again, not ten.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(op->Run(), 0);
    const Placed placed = ReadPlaced(*op);
    ASSERT_EQ(placed.transformations.size(), 5u);
    // Instances follow the order of their parts: 0 and 1 are bricks, 2 to 4 are blocks.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(placed.transformations[i].ApplyToBox(brick), brick);
    for (int i = 2; i < 5; ++i) {
      EXPECT_TRUE(placed.transformations[i].IsIsometry());
      const VekMathBox moved = placed.transformations[i].ApplyToBox(VekMathBox(5, 45, 5, 25, 5, 15));
      // The block starts at z = 5 and must come down to 0. Its bounding box keeps the volume 40 x
      // 20 x 10 = 8000 if its sides stay along the axes; a tilt would enlarge it.
      EXPECT_NEAR(moved.GetLow().z, 0, 1e-6);
      EXPECT_NEAR(moved.GetSize().x * moved.GetSize().y * moved.GetSize().z, 8000, 1e-6);
    }
  }
  op->SetNbInstances(0, 1000000000);
  EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingInstanceCount"));
}

TEST_F(PrintSetupTest, AnOpenShellWithATargetIsRefused) {
  const auto op = Make();
  VekPrintSetupOrientationTarget target;
  target.SetMinimizeSupportArea();
  VekBody& skin = Face(Rectangle({0, 0, 0}, 10, 10));
  op->AddPart(VekListPtrVekBody{&skin}, 1, &target, nullptr);
  // The capture has to exist before Run, whose messages it collects. The refusal shows in the
  // return value and the trace, not in an exception.
  VekTraceCapture trace;
  EXPECT_EQ(op->Run(), 1);
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("Check input part KO : input body is non-manifold or not closed"));
  EXPECT_THAT(trace.GetText(), testing::HasSubstr(" CheckInput KO : Shell is not Closed "));
}

TEST_F(PrintSetupTest, BoxesAreNestedOnTheTray) {
  const auto op = Make();
  op->AddPart(VekMathBox(0, 50, 0, 30, 0, 10), 30, nullptr, nullptr);
  // The tray is just as high as a box lying flat, so this is a problem in the plane: 220 x 160 =
  // 35200 over 50 x 30 = 1500 is about 23.5, and 23 is the most the area allows.
  const VekMathBox tray(0, 220, 0, 160, 0, 10);
  op->SetTrayDimensions(tray);
  op->SetNestingOptimizationTarget(1);
  ASSERT_EQ(op->Run(), 0);
  const Placed placed = ReadPlaced(*op);
  const std::vector<VekMathBox> boxes = PlacedBoxes(placed, std::vector(30, VekMathBox(0, 50, 0, 30, 0, 10)));
  EXPECT_EQ(boxes.size(), 23u);
  EXPECT_EQ(op->GetNbPlacedParts(), 23);
  for (const VekMathTransformation& t : placed.transformations) EXPECT_TRUE(t.IsIsometry());
  EXPECT_TRUE(AreApartInside(boxes, tray));
}

TEST_F(PrintSetupTest, BlocksAreNestedLayerByLayer) {
  const auto op = Make();
  op->AddPart(VekMathBox(0, 20, 0, 20, 0, 10), 20, nullptr, nullptr);
  // A layer takes 2 x 2 blocks on 41 x 41, and the height of 35 takes three layers of 10, so 12 of
  // the 20 fit.
  const VekMathBox tray(0, 41, 0, 41, 0, 35);
  op->SetTrayDimensions(tray);
  op->SetNestingOptimizationTarget(4);
  op->SetNesting3DMethod(1);
  ASSERT_EQ(op->Run(), 0);
  const Placed placed = ReadPlaced(*op);
  const std::vector<VekMathBox> boxes = PlacedBoxes(placed, std::vector(20, VekMathBox(0, 20, 0, 20, 0, 10)));
  ASSERT_EQ(boxes.size(), 12u);
  EXPECT_TRUE(AreApartInside(boxes, tray));
  std::set<double> levels;
  for (const VekMathBox& box : boxes) levels.insert(box.GetLow().z);
  // Compared without a tolerance: blocks of one layer must lie at exactly the same height, or the
  // set would hold more than three levels.
  EXPECT_EQ(levels, (std::set<double>{0, 10, 20}));
}

}  // namespace

namespace {

TEST_F(PrintSetupTest, ACapOnAStemIsTurnedOverToNeedNoSupport) {
  // A T across the x z plane, 10 deep: the cap overhangs the stem on both sides.
  VekBody& profile = Face(
      Polygon({{-2, 0, 0}, {2, 0, 0}, {2, 0, 10}, {10, 0, 10}, {10, 0, 13}, {-10, 0, 13}, {-10, 0, 10}, {-2, 0, 10}}));
  // Upright, the two undersides of the cap are each 8 wide and 10 deep at height 10, with 2 x 8 x
  // 10 x 10 = 1600 of empty space beneath. Turned over, a height z becomes 13 - z and nothing
  // overhangs, so the optimum is 0.
  VekBody& tee = Extrude(profile, {0, 10, 0});
  VekPrintSetupOrientationTarget target;
  target.SetMinimizeSupportVolume(kPi / 4, 0);
  const auto op = Make();
  op->AddPart(VekListPtrVekBody{&tee}, 1, &target, nullptr);
  ASSERT_EQ(op->Run(), 0);
  VekRawColldouble values;
  op->GetOptimizedValues(values);
  ASSERT_EQ(values.Size(), 1);
  EXPECT_NEAR(values[1], 0, 1e-9);
  const Placed placed = ReadPlaced(*op);
  const VekMathTransformation& t = placed.transformations[0];
  EXPECT_TRUE(t.IsIsometry());
  EXPECT_NEAR((t * VekMathPoint(0, 5, 13)).z, 0, 1e-6);  // The cap's top lies on the tray.
  EXPECT_NEAR((t * VekMathPoint(0, 5, 0)).z, 13, 1e-6);  // The stem's foot points up.
}

TEST_F(PrintSetupTest, BoxesKeepTheirDistance) {
  const auto op = Make();
  op->AddPart(VekMathBox(0, 10, 0, 8, 0, 6), 12, nullptr, nullptr);
  const VekMathBox tray(0, 40, 0, 30, 0, 20);
  op->SetTrayDimensions(tray);
  op->SetDistanceBetweenParts(2);
  op->SetNestingOptimizationTarget(4);
  op->SetNesting3DMethod(2);
  ASSERT_EQ(op->Run(), 0);
  const Placed placed = ReadPlaced(*op);
  const std::vector<VekMathBox> boxes = PlacedBoxes(placed, std::vector(12, VekMathBox(0, 10, 0, 8, 0, 6)));
  // With gaps of 2, a grid of 3 x 3 x 2 boxes needs 34 x 28 x 14 of the tray, so 12 would fit; 8
  // is a lower bound that leaves the nesting some freedom.
  EXPECT_GE(boxes.size(), 8u);
  EXPECT_EQ(static_cast<int>(boxes.size()), op->GetNbPlacedParts());
  EXPECT_TRUE(AreApartInside(boxes, tray));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) EXPECT_GE(boxes[i].DistanceTo(boxes[j]), 2 - 1e-9) << i << " " << j;
  }
}

}  // namespace

namespace {

TEST_F(PrintSetupTest, DumpsTellTheInputsAndTheResults) {
  const auto op = Make();
  op->AddPart(VekMathBox(0, 20, 0, 20, 0, 20), 9, nullptr, nullptr);
  {
    // This scope ends the first capture before the run. Neither tray nor nesting target has been
    // set yet, hence NoOptimization, and a box part counts no bodies.
    VekTraceCapture trace;
    op->Dump(VekNoxOutput::GetOut());
    EXPECT_THAT(trace.GetText(),
                testing::HasSubstr(" Part_1 : \n -- Nb Instance = 9\n -- Nb Body = 0\n -- Body List Dump : \n"
                                   "VekMathBox\n -- No Orientation Target : \n"));
    EXPECT_THAT(trace.GetText(),
                testing::EndsWith(" VekNestingOptimizationTarget = NoOptimization\n  --Nesting with BoxUV\n"));
  }
  op->SetTrayDimensions({0, 40, 0, 40, 0, 40});
  op->SetNestingOptimizationTarget(4);
  op->SetNesting3DMethod(2);
  ASSERT_EQ(op->Run(), 0);
  VekTraceCapture trace;
  op->DumpOutput(VekNoxOutput::GetOut());
  EXPECT_EQ(op->CheckOutput(VekNoxOutput::GetOut()), VekNoxOperator::VekCheckDiagnostic::kPassed);
  // The cube that found no room counts as not requested, not as failed: 8 + 0 + 1 = 9.
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("      NbInstance = 9\n      NbNestingSucceeded  = 8\n"
                                                  "      NbNestingFailed = 0\n      NbNestingNotRequested = 1\n"));
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("  --Filled box : [ 0 , 40 , 0 , 40 , 0 , 40 ]"));
}

}  // namespace

namespace {

// Letter case does not matter for true, and the whole value has to match: 11 begins with 1 and is
// still off.
TEST(PrintSetupDebugTest, SwitchesAreOnForTrueAndOne) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"true", true}, {"TrUe", true}, {"1", true}, {"0", false}, {"", false}, {"yes", false}, {"11", false}};
  for (const Case& c : cases) {
    // The last argument lets setenv overwrite the value left by the previous case.
    setenv("KorvexPrintSetupTestSwitch", c.value, 1);
    EXPECT_EQ(VekPrintSetupDebug::IsEnvVariable("KorvexPrintSetupTestSwitch"), c.on) << c.value;
  }
  // The variable belongs to the whole process, so it is removed after the loop, which also sets up
  // the check of an unset switch.
  unsetenv("KorvexPrintSetupTestSwitch");
  EXPECT_FALSE(VekPrintSetupDebug::IsEnvVariable("KorvexPrintSetupTestSwitch"));
}

}  // namespace
