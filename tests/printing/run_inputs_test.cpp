/*
 * Checks how a print setup's Run deals with its inputs: bad ones are refused with a message key, a
 * failed run clears what an earlier one placed, and good runs keep spacing, tray limits and
 * density. The tests get a setup from the fixture's Make, add parts, call Run and read the outcome
 * through ReadPlaced and the getters. Setters are called outside the throwing checks, because a
 * bad value is expected to surface in Run. Target 1 is exercised as 2-D nesting, 2 and 3 as
 * patterns, and 4 as 3-D nesting with its methods.
 */
#include <korvex/printing/print_setup.h>
#include <vek/math/constants.h>
#include <vek/topology/body.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "printing/clipper_checks.h"
#include "printing/placements.h"

namespace {

// Every ordered comparison with NaN is false, so a range test written as "refuse if low >= high"
// lets it through; the cases using it need a check that catches this.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class RunInputsTest : public KernelTest {
 protected:
  // Returns a setup with a valid tray of 100 x 100 x 50, so that a test changes only what it is
  // about. The unique_ptr takes over the raw pointer from the factory function.
  std::unique_ptr<VekPrintSetup> Make(int target, int method = 0) {
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->SetTrayDimensions({0, 100, 0, 100, 0, 50});
    op->SetNestingOptimizationTarget(target);
    op->SetNesting3DMethod(method);
    return op;
  }
  // One corner lies at the origin, so a placement's transformation can be applied directly to a
  // box or outline starting at 0, as the geometric checks below do.
  VekListPtrVekBody Block(double x, double y, double z) { return {&Box({0, 0, 0}, {x, y, z})}; }
};

// Each case starts with a run that succeeds, since only then is there a result that the refused
// second run could wrongly leave behind.
TEST_F(RunInputsTest, WhatARunCannotUseIsRefusedByKeyAndLeavesNoEarlierResult) {
  using Setup = std::function<void(VekPrintSetup&)>;
  struct Case {
    const char* name;
    Setup setup;
    const char* key;
  };
  const Case cases[] = {
      {"an empty tray", [](VekPrintSetup& op) { op.SetTrayDimensions(VekMathBox()); }, "TopOpInNestingTray"},
      {"an inverted tray",
       [](VekPrintSetup& op) {
         // Only x is inverted, from 100 down to 0; y and z stay valid, so a check of a single axis
         // other than x would miss it.
         op.SetTrayDimensions({100, 0, 0, 100, 0, 50});
       },
       "TopOpInNestingTray"},
      {"a tray with a NaN limit",
       [](VekPrintSetup& op) {
         op.SetTrayDimensions({0, 100, 0, kNaN, 0, 50});
       },
       "TopOpInNestingTray"},
      {"a NaN spacing", [](VekPrintSetup& op) { op.SetDistanceBetweenParts(kNaN); }, "TopOpInNestingDistance"},
      {"a negative spacing", [](VekPrintSetup& op) { op.SetDistanceBetweenParts(-3); }, "TopOpInNestingDistance"},
      {"a wire part",
       [this](VekPrintSetup& op) {
         op.AddPart(VekListPtrVekBody{&Line({0, 0, 0}, {10, 0, 0})}, 1, nullptr, nullptr);
       },
       "TopOpInNestingPartGeometry"},
      {"an empty body part",
       [this](VekPrintSetup& op) { op.AddPart(VekListPtrVekBody{VekBody::Create(factory)}, 1, nullptr, nullptr); },
       "TopOpInNestingPartGeometry"},
      {"a box part with NaN limits",
       [](VekPrintSetup& op) { op.AddPart(VekMathBox(0, kNaN, 0, 10, 0, 10), 1, nullptr, nullptr); },
       "TopOpInNestingPartGeometry"},
      {"a mesh part with a NaN vertex",
       [](VekPrintSetup& op) {
         TestMesh mesh = BoxMesh(0, 10, 0, 10, 0, 10);
         // The other vertices stay finite, so the refusal depends on looking at each vertex. The
         // mesh is built inside the lambda because the setup runs once per target and method.
         mesh->SetPosition(1, {kNaN, 0, 0});
         op.AddPart(mesh, 1, nullptr, nullptr);
       },
       "TopOpInNestingPartGeometry"},
      {"a list of 100,000 turns",
       [](VekPrintSetup& op) {
         std::vector<double> turns(100000);
         // The turns rise evenly from 2 pi / 100001 to 100000 * 2 pi / 100001, so none repeats, is
         // zero or is a full turn. Dropping duplicates cannot shorten the list: its length alone
         // must cause the refusal.
         for (std::size_t i = 0; i < turns.size(); ++i) turns[i] = (i + 1) * Vek2PI / (turns.size() + 1);
         VekPrintSetupOrientationConstraint constraint;
         constraint.SetRotationList(VekMath3x3Matrix(), &turns, false);
         op.SetOrientationConstraint(0, constraint);
       },
       "TopOpInNestingRotationList"},
      {"a NaN turn",
       [](VekPrintSetup& op) {
         // The first turn is valid, so checking only the head of the list is not enough.
         const std::vector<double> turns{VekPI, kNaN};
         VekPrintSetupOrientationConstraint constraint;
         constraint.SetRotationList(VekMath3x3Matrix(), &turns, false);
         op.SetOrientationConstraint(0, constraint);
       },
       "TopOpInNestingRotationList"},
      {"a billion instances", [](VekPrintSetup& op) { op.SetNbInstances(0, 1000000000); },
       "TopOpInNestingInstanceCount"},
      {"counts whose sum overflows",
       [](VekPrintSetup& op) {
         // Each count fits an int, but their sum does not: added in 32 bits, twice 2147483647
         // would wrap to -2 and pass a plain upper limit.
         op.SetNbInstances(0, std::numeric_limits<int>::max());
         op.AddPart(VekMathBox(0, 5, 0, 5, 0, 5), std::numeric_limits<int>::max(), nullptr, nullptr);
       },
       "TopOpInNestingInstanceCount"},
  };
  // Refusal has to be the same for 2-D nesting and each 3-D method, so the whole table is run
  // against the four pairs.
  for (const auto& [target, method] : {std::pair{1, 0}, {4, 1}, {4, 2}, {4, 3}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", target " << target << " method " << method);
      const auto op = Make(target, method);
      // This part gets index 0, the one that the cases changing instance counts or orientation
      // constraints refer to.
      op->AddPart(Block(10, 10, 10), 2, nullptr, nullptr);
      ASSERT_EQ(op->Run(), 0);
      ASSERT_EQ(op->GetNbPlacedParts(), 2);
      c.setup(*op);
      EXPECT_THAT([&] { op->Run(); }, ThrowsKey(c.key));
      EXPECT_EQ(op->GetNbPlacedParts(), 0);
      EXPECT_TRUE(ReadPlaced(*op).status.empty());
      EXPECT_EQ(op->GetFilledVolume(), 0);
    }
  }
  // Make accepts the unknown method 99; the error is expected from Run only.
  const auto op = Make(4, 99);
  op->AddPart(Block(10, 10, 10), 2, nullptr, nullptr);
  EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingMethod"));
}

TEST_F(RunInputsTest, PatternNestingRefusesWhatItCannotUse) {
  // A fresh setup for each refusal keeps one bad value from hiding behind another.
  const auto plain = [&](int target) {
    auto op = Make(target);
    op->AddPart(Block(20, 10, 5), 1, nullptr, nullptr);
    return op;
  };
  for (const int target : {2, 3}) {
    SCOPED_TRACE(target);
    auto op = plain(target);
    op->SetTrayDimensions(VekMathBox());
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingTray"));
    op = plain(target);
    op->SetDistanceBetweenParts(-3);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingDistance"));
    op = Make(target);
    op->AddPart(VekMathBox(0, 20, 0, 10, 0, 5), 1, nullptr, nullptr);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingPartGeometry"));  // copies need exact bodies
    op = Make(target);
    op->AddPart(VekListPtrVekBody{&Line({0, 0, 0}, {10, 0, 0})}, 1, nullptr, nullptr);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingPartGeometry"));
  }
}

TEST_F(RunInputsTest, PatternWorkIsBoundedBeforeItStarts) {
  // About 1e16 copies of a 0.01 block on a 1e6 tray, and a pattern of INT_MAX copies: both refused at once.
  for (const int target : {2, 3}) {
    auto op = Make(target);
    op->SetTrayDimensions({0, 1e6, 0, 1e6, 0, 10});
    // One instance is asked for, so the refusal must come from the number of copies the tray would
    // hold: 1e6 / 0.01 = 1e8 along each side.
    op->AddPart(Block(0.01, 0.01, 0.01), 1, nullptr, nullptr);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingInstanceCount"));
    op = Make(target);
    op->AddPart(Block(20, 10, 5), 1, nullptr, nullptr);
    // The usual tray has room for about 5 x 10 = 50 of these blocks, so here it is the requested
    // pattern count that must be bounded.
    op->SetNbPartInPattern(std::numeric_limits<int>::max());
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNestingInstanceCount"));
  }
}

TEST_F(RunInputsTest, TwoDimensionalRunsKeepTheSpacingToEachOtherAndToTheBorder) {
  // Boxes and contours of blocks and of an L, spaced 3 on a tray 60 x 50: none touches another or the border.
  const std::vector<VekMathPoint> l{{0, 0, 0}, {24, 0, 0}, {24, 8, 0}, {8, 8, 0}, {8, 16, 0}, {0, 16, 0}};
  VekBody& l_prism = Extrude(Face(Polygon(l)), {0, 0, 5});
  const VekMathBox tray(0, 60, 0, 50, 0, 30);
  for (const bool by_contour : {false, true}) {
    for (const double spacing : {0.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << "contours " << by_contour << " spacing " << spacing);
      const auto op = Make(1);
      op->SetTrayDimensions(tray);
      op->SetContourNesting(by_contour);
      op->SetDistanceBetweenParts(spacing);
      op->SetSag(0.01);
      op->AddPart(VekMathBox(0, 12, 0, 7, 0, 4), 5, nullptr, nullptr);
      op->AddPart(VekListPtrVekBody{&l_prism}, 4, nullptr, nullptr);
      ASSERT_EQ(op->Run(), 0);
      const Placed placed = ReadPlaced(*op);
      std::vector<ClipperLib::Path> outlines;
      // Results follow the order in which parts were added: 0 to 4 are the boxes, 5 to 8 the L's.
      // Adding parts in another order or number would pair outlines with the wrong
      // transformations.
      for (std::size_t i = 0; i < placed.status.size(); ++i) {
        if (!placed.status[i]) continue;
        const std::vector<VekMathPoint> block{{0, 0, 0}, {12, 0, 0}, {12, 7, 0}, {0, 7, 0}};
        // The L is nested by its box unless by contour.
        const std::vector<VekMathPoint> box_of_l{{0, 0, 0}, {24, 0, 0}, {24, 16, 0}, {0, 16, 0}};
        outlines.push_back(clipper_check::Placed(i < 5 ? block : by_contour ? l : box_of_l, placed.transformations[i]));
      }
      // Without a minimum count, a run placing nothing would pass the overlap check; 7 of the 9
      // instances must be there.
      EXPECT_GE(outlines.size(), 7u);
      EXPECT_EQ(clipper_check::CountOverlaps(outlines, tray, spacing, 0.02), 0);
    }
  }
}

TEST_F(RunInputsTest, DensityIsThatOfThePartsWithoutTheSpacing) {
  // 2-D: the footprints' area over the tray's; 3-D: the parts' own volume over the filled height times the tray's area.
  {
    const auto op = Make(1);
    op->AddPart(VekMathBox(0, 20, 0, 10, 0, 4), 6, nullptr, nullptr);
    op->SetDistanceBetweenParts(2);
    ASSERT_EQ(op->Run(), 0);
    ASSERT_EQ(op->GetNbPlacedParts(), 6);
    // 6 * 200 / 10000 = 0.12. Counting the spacing into the footprints, as 22 x 12 each, would
    // give about 0.158.
    EXPECT_NEAR(op->GetDensity(), 6 * 200.0 / 10000, 1e-12);
  }
  for (const int method : {1, 2, 3}) {
    SCOPED_TRACE(method);
    const auto op = Make(4, method);
    // Two parts per axis fit and a third would need 62, so the eight must form a 2 x 2 x 2 block.
    op->SetTrayDimensions({0, 44, 0, 44, 0, 44});  // 2 + 18 + 2 + 18 + 2 = 42 across
    op->AddPart(VekMathBox(0, 18, 0, 18, 0, 18), 8, nullptr, nullptr);
    op->SetDistanceBetweenParts(2);
    ASSERT_EQ(op->Run(), 0);
    ASSERT_EQ(op->GetNbPlacedParts(), 8);
    EXPECT_NEAR(op->GetFilledVolume(), 8 * 18.0 * 18 * 18, 1e-6);
    EXPECT_NEAR(op->GetDensity(), op->GetFilledVolume() / (op->GetFilledHeight() * 44 * 44), 1e-12);
    EXPECT_LE(op->GetDensity(), 1);
  }
  // Not every instance placed: over the tray's volume, and 0 rather than a quotient of zeros.
  const auto op = Make(1);
  // At 200 long the box exceeds even the tray's diagonal of about 141, so no turn makes it fit.
  // Run still returns 0: an unplaced part is not an error.
  op->AddPart(VekMathBox(0, 200, 0, 10, 0, 4), 1, nullptr, nullptr);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_EQ(op->GetNbPlacedParts(), 0);
  EXPECT_EQ(op->GetDensity(), 0);
}

TEST_F(RunInputsTest, ARunThatFailsOnTheWayLeavesNoResult) {
  // Failures that only the run itself meets: a part beyond the model space (it cannot be tessellated), a spacing too
  // large for the nesting grid. Neither the earlier run's placements nor the orientations found before the
  // failure may stay behind.
  using Setup = std::function<void(VekPrintSetup&)>;
  struct Case {
    int target, method;
    bool by_contour;
    Setup setup;
  };
  const Case cases[] = {
      {1, 0, true,
       [this](VekPrintSetup& op) {
         // Near 2e12 doubles are about 0.0002 apart, so the block keeps its size of 10 and only
         // its position is out of reach.
         op.AddPart({&Box({2e12, 0, 0}, {2e12 + 10, 10, 10})}, 1, nullptr, nullptr);
       }},
      {4, 0, true,
       [this](VekPrintSetup& op) {
         op.AddPart({&Box({2e12, 0, 0}, {2e12 + 10, 10, 10})}, 1, nullptr, nullptr);
       }},
      {4, 2, false, [](VekPrintSetup& op) { op.SetDistanceBetweenParts(1e300); }},
  };
  int index = 0;
  for (const auto& [target, method, by_contour, setup] : cases) {
    SCOPED_TRACE(index++);
    const auto op = Make(target, method);
    op->SetContourNesting(by_contour);
    op->AddPart(Block(10, 10, 10), 2, nullptr, nullptr);
    ASSERT_EQ(op->Run(), 0);
    ASSERT_EQ(op->GetNbPlacedParts(), 2);
    setup(*op);
    // Only the exception type is checked, as these failures arise at different stages of the run.
    EXPECT_THROW(op->Run(), VekException);
    const Placed placed = ReadPlaced(*op);
    EXPECT_TRUE(placed.transformations.empty());
    EXPECT_TRUE(placed.status.empty());
    EXPECT_EQ(op->GetNbPlacedParts(), 0);
  }
}

TEST_F(RunInputsTest, MeshesKeepAnyHugeSpacing) {
  // Two cubes of 10 on a tray whose diagonal is 150: with a spacing beyond it only one can be placed, however large the
  // spacing. Spacings of 1e12 and 1e300 placed both, overlapping or at NaN places.
  for (const double spacing : {50.0, 200.0, 1e12, 1e300}) {
    SCOPED_TRACE(spacing);
    const auto op = Make(4, 3);
    op->SetDistanceBetweenParts(spacing);
    op->AddPart(Block(10, 10, 10), 2, nullptr, nullptr);
    ASSERT_EQ(op->Run(), 0);
    const Placed placed = ReadPlaced(*op);
    ASSERT_EQ(placed.status.size(), 2u);
    // At 50 two cubes fit along one side, 10 + 50 + 10 = 70. The spacing is not demanded towards
    // the border here, where 50 more on both sides would exceed 100.
    EXPECT_EQ(op->GetNbPlacedParts(), spacing < 150 ? 2 : 1);
    std::vector<VekMathBox> boxes;
    for (std::size_t i = 0; i < 2; ++i) {
      if (!placed.status[i]) continue;
      const VekMathBox box = placed.transformations[i].ApplyToBox(VekMathBox(0, 10, 0, 10, 0, 10));
      EXPECT_TRUE(VekMathBox(0, 100, 0, 100, 0, 50).IsContaining(box, 1e-6));
      boxes.push_back(box);
    }
    if (boxes.size() == 2) {
      // Per axis, the larger of the two signed differences is the gap, whichever box comes first,
      // and is negative if they overlap. For 0..10 and 60..70 it is max(60 - 10, 0 - 70) = 50.
      const VekMathVector gap = VekMathVector(
          std::max(boxes[1].GetLow().x - boxes[0].GetHigh().x, boxes[0].GetLow().x - boxes[1].GetHigh().x),
          std::max(boxes[1].GetLow().y - boxes[0].GetHigh().y, boxes[0].GetLow().y - boxes[1].GetHigh().y),
          std::max(boxes[1].GetLow().z - boxes[0].GetHigh().z, boxes[0].GetLow().z - boxes[1].GetHigh().z));
      // One axis must carry the full spacing, which is stricter than distance: gaps of 40 and 40
      // are some 56 apart but would fail for 50.
      EXPECT_GE(std::max({gap.x, gap.y, gap.z}), spacing - 1e-3);
    }
  }
}

TEST_F(RunInputsTest, AWideTrayLaysOutOnlyTheInstancesAskedFor) {
  // A tray of 2e9 a side holds 4e16 cells of a 10-block that may not turn: every cell was stored, until memory ran out.
  const VekMathBox tray(-1e9, 1e9, -1e9, 1e9, 0, 50);
  const auto op = Make(1);
  op->SetTrayDimensions(tray);
  op->AddPart(Block(10, 10, 10), 3, nullptr, nullptr);
  ASSERT_EQ(op->Run(), 0);
  const Placed placed = ReadPlaced(*op);
  // Comparing the whole list proves both that there is one entry per requested instance, not per
  // cell, and that each was placed, so the loop below needs no status check.
  ASSERT_EQ(placed.status, std::vector<int>(3, 1));
  std::vector<ClipperLib::Path> outlines;
  outlines.reserve(placed.transformations.size());
  for (const VekMathTransformation& t : placed.transformations)
    outlines.push_back(clipper_check::Placed({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, t));
  EXPECT_EQ(clipper_check::CountOverlaps(outlines, tray), 0);
}

}  // namespace
