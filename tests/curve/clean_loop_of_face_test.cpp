/*
 * Tests the cleaner for the loops of a single face. Faces with a known defect, and many sound ones
 * from solids and models, are passed through the operator. The result must bound the same part of
 * the surface, face the same way and stay within the maximum deformation. CleanLoop only creates
 * the operator, so options are set between that and the run, and the output measures are available
 * only after it. Refusals come back as return codes, and must leave neither a result nor stray
 * objects.
 */
#include <korvex/curve/clean_loop_of_face.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/tools/sharpness.h>

#include "kit/fixtures.h"
#include "kit/replay.h"

namespace {

class CleanLoopTest : public KernelTest {
 protected:
  std::unique_ptr<VekTopCleanLoopOfFaceOperator> CleanLoop(VekBody& shell) {
    return std::unique_ptr<VekTopCleanLoopOfFaceOperator>(
        VekCreateTopCleanLoopOfFaceOperator(&factory, &top_data, &shell));
  }

  std::vector<VekPCurveSpan> PLines(VekSurface& surface, const std::vector<VekSurParam>& corners) {
    std::vector<VekPCurveSpan> loop;
    // The modulo closes the loop: with five corners the fifth line runs from corner 4 back to
    // corner 0.
    for (std::size_t i = 0; i < corners.size(); ++i) {
      loop.push_back(
          VekSpanOf<VekPCurve>(*factory.CreatePLine(surface, corners[i], corners[(i + 1) % corners.size()])));
    }
    return loop;
  }

  /// A face on X with a round hole and a kink of 0.2 degrees in its lower side.
  VekBody& KinkedFaceOnX() {
    VekSurface& surface = *SkinX().GetFaces()[0]->GetSurface();
    // From (50, 5) to (90, 5 + 40 tan 0.2°) the side rises by about 0.14 over 40, so the kink sits
    // at (50, 5) in the parameters of the surface.
    const auto skin =
        VekCreateTopSkin(factory, top_data, surface,
                         PLines(surface, {{10, 5}, {50, 5}, {90, 5 + 40 * std::tan(0.2_deg)}, {90, 35}, {10, 35}}));
    skin->AddLoop({VekSpanOf<VekPCurve>(*factory.CreatePCircle(surface, {50, 20}, 6))});
    return Run(skin);
  }

  /// A NURBS fan whose side at low u is `spread` long: a side that collapses to a point, or nearly.
  VekBody& NearPoleFace(double spread) {
    std::vector<Points> rows;
    for (int i = 0; i < 5; ++i) {
      Points& row = rows.emplace_back();
      for (int j = 0; j < 5; ++j) {
        // Five points leave four intervals, so row 0 is 4 * spread / 4 = spread long, while row 4
        // is 4 * 2 = 8 wide.
        const double width = i == 0 ? spread / 4 : 0.5 * i;
        row.push_back({2.0 * i, (j - 2) * width, 0.3 * i * std::sin(i + 0.5 * j)});
      }
    }
    return NurbsFace(rows);
  }

  VekBody& ModelFace(const std::string& model, int rank) {
    return *VekBody::Create(*Model(model).GetFaces()[rank - 1]);
  }

  /// The result bounds the same part of the surface as the input, within `distance`, and faces the same way.
  static void ExpectSameFace(const VekBody& result, const VekBody& input, double distance) {
    EXPECT_THAT(result, IsValidShell());
    EXPECT_LE(MaxDistance(result, input), distance);
    EXPECT_LE(MaxDistance(input, result), distance);
    // Moving the outline by the distance changes the area by about a strip of that width along its
    // whole length.
    EXPECT_NEAR(Area(result), Area(input), distance * Length(input));
    const std::vector<FaceSample> given = SampleFaces(input, 12);
    for (const FaceSample& sample : SampleFaces(result)) {
      const FaceSample& nearest = *std::ranges::min_element(
          given, {}, [&](const FaceSample& other) { return other.point.DistanceTo(sample.point); });
      // Only the sense of the normal matters: 0.5 allows up to 60 degrees between neighbouring
      // samples, while a reversed face would give a value near -1.
      EXPECT_GT(sample.normal.Dot(nearest.normal), 0.5);
    }
  }

  /// The vertices at which the outline turns, but by less than a degree.
  static int CountKinks(const VekBody& body) {
    // Reads the first two edges at each vertex, so the body must have at least two at every one,
    // as a face with closed loops of several edges does. The limits leave out smooth joints below
    // 0.01 degrees as well as true corners.
    return std::ranges::count_if(body.GetVertices(), [&](const VekVertex* vertex) {
      const std::vector<VekEdge*> edges = vertex->GetEdges(body);
      const double angle = VekGetTurningAngle(*vertex, *edges[0], *edges[1]);
      return angle > 0.01_deg && angle < 1_deg;
    });
  }
};

TEST_F(CleanLoopTest, ASplitSideBecomesOneEdgeWhereverTheLoopStartsAndHoweverItTurns) {
  Points corners{{0, 0, 0}, {4, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  // The changes to the corners add up. Round 1 makes the loop start at the split point (4, 0),
  // round 2 reverses that order, and round 3 keeps the reversed corners and also reverses the
  // face.
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    if (variant == 1) std::ranges::rotate(corners, corners.begin() + 1);
    if (variant == 2) std::ranges::reverse(corners);
    VekBody& face = variant == 3 ? Reversed(Face(Polygon(corners))) : Face(Polygon(corners));
    const auto clean = CleanLoop(face);
    ASSERT_TRUE(RunsAndReplays(*clean));
    const VekBody& result = *clean->GetResult();
    EXPECT_THAT(result, IsValidShell(1e-6));
    EXPECT_EQ(result.GetEdges().size(), 4);
    EXPECT_NEAR(Area(result), 100, 1e-6);
    EXPECT_NEAR(SampleFaces(result)[0].normal.Dot(SampleFaces(face)[0].normal), 1, 1e-9);
  }
}

TEST_F(CleanLoopTest, AKinkOnACurvedFaceGoesAndTheHoleStays) {
  VekBody& face = KinkedFaceOnX();
  ASSERT_EQ(CountKinks(face), 1);
  // Runs at the current level and at the last one before
  // VekNoxVersionLevel_TopCleanLoop_CleanVers, so that both sides of the version switch meet the
  // same expectations.
  for (const short level : {GetHDXNoxLevel(), static_cast<short>(VekNoxVersionLevel_TopCleanLoop_CleanVers - 1)}) {
    SCOPED_TRACE(level);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    const auto clean = CleanLoop(face);
    ASSERT_TRUE(RunsAndReplays(*clean));
    const VekBody& result = *clean->GetResult();
    EXPECT_THAT(result, IsValidShell(1e-4));
    EXPECT_EQ(CountKinks(result), 0);
    const VekFace& cleaned = *result.GetFaces()[0];
    EXPECT_EQ(cleaned.GetSurface(), face.GetFaces()[0]->GetSurface());
    ASSERT_EQ(cleaned.GetNbLoops(), 2);
    EXPECT_EQ(cleaned.GetOuterLoop()->GetNbEdges(), 4);
    EXPECT_NEAR(cleaned.GetLoop(2)->GetLength(), face.GetFaces()[0]->GetLoop(2)->GetLength(), 1e-4);
    EXPECT_NEAR(Area(result), Area(face), 0.01);

    const VekMathPoint kink = cleaned.GetPoint({50, 5});
    // Distance from the old kink to the new outline: it can be no larger than the reported
    // maximum.
    const double moved = Distance(kink, *VekBody::Create(*VekWire::Create(factory, cleaned.GetOrientedEdges())));
    EXPECT_LE(moved, clean->GetMaxReachedDeformation() + 1e-7);
    EXPECT_LE(clean->GetMaxReachedDeformation(), 0.001);
    std::vector<VekMathPoint> before, after;
    ASSERT_EQ(clean->GetMaxDeformationPoints(before, after), 0);
    EXPECT_THAT(before.at(0), IsAt(kink, 2));
    EXPECT_NEAR(before.at(0).DistanceTo(after.at(0)), clean->GetMaxReachedDeformation(), 1e-6);
  }
}

TEST_F(CleanLoopTest, OptionsDecideWhatIsRepairedAndAreReplayed) {
  using Operator = VekTopCleanLoopOfFaceOperator;
  struct Case {
    std::function<void(Operator&)> set;
    int kinks;
    int outer_edges;
  };
  VekBody& face = KinkedFaceOnX();
  // The kink has 0.2 degrees. An upper threshold of 0.1, a lower one of 0.3 or continuity level 0
  // each leave it alone, with all five outer edges. Without edge reduction it is smoothed, but its
  // vertex stays, so there are five edges and no kink.
  for (const auto& [set, kinks, outer_edges] : {
           Case{[](Operator& op) { op.SetMaxG1Threshold(0.1); }, 1, 5},
           Case{[](Operator& op) { op.SetMinG1Threshold(0.3); }, 1, 5},
           Case{[](Operator& op) { op.SetContinuityLevel(0); }, 1, 5},
           Case{[](Operator& op) { op.SetEdgeReduction(false); }, 0, 5},
       }) {
    const auto clean = CleanLoop(face);
    set(*clean);
    ASSERT_TRUE(RunsAndReplays(*clean));
    EXPECT_EQ(CountKinks(*clean->GetResult()), kinks);
    EXPECT_EQ(clean->GetResult()->GetFaces()[0]->GetOuterLoop()->GetNbEdges(), outer_edges);
  }

  const auto clean = CleanLoop(face);
  EXPECT_EQ(clean->SetMaxDeformationThreshold(0.0002), 0);
  // The larger value is refused with 1, and the dump shows that the earlier 0.0002 stays in force.
  EXPECT_EQ(clean->SetMaxDeformationThreshold(0.002), 1);
  std::string dump;
  VekNoxOutput output(dump);
  clean->Dump(output);
  EXPECT_THAT(dump, testing::HasSubstr("iMaxDeformationThreshold 0.0002\n"));
  EXPECT_EQ(CountKinks(Run(clean)), 0);
  EXPECT_LE(clean->GetMaxReachedDeformation(), 0.0002);
}

TEST_F(CleanLoopTest, ClosesAGapDropsATinyEdgeAndMeasuresBoth) {
  VekPlane& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY));
  std::vector<VekPCurveSpan> loop = PLines(plane, {{0, 0}, {10, 0}, {10, 9.9995}, {9.9995, 10}, {0, 10}});
  loop.front().start += 0.0008;
  const auto clean = CleanLoop(Run(VekCreateTopSkin(factory, top_data, plane, loop)));
  double gap = 0, angle = 0, ratio = 0;
  ASSERT_EQ(clean->GetInputContinuity(gap, angle, ratio), 0);
  EXPECT_NEAR(gap, 0.0008, 1e-9);
  EXPECT_NEAR(angle, 90, 1e-6);
  // Before a run the input can be measured but the output cannot: the query returns 1, and the
  // deformation reads -1.
  EXPECT_EQ(clean->GetOutputContinuity(gap, angle, ratio), 1);
  EXPECT_EQ(clean->GetMaxReachedDeformation(), -1);

  const VekBody& result = Run(clean);
  EXPECT_EQ(result.GetEdges().size(), 4);
  EXPECT_LT(result.GetMaxGap(), 1e-6);
  ASSERT_EQ(clean->GetOutputContinuity(gap, angle, ratio), 0);
  EXPECT_LT(gap, 1e-6);
  // An operator runs only once; a second call returns 100.
  EXPECT_EQ(clean->Run(), 100);
}

TEST_F(CleanLoopTest, KeepsFacesOfClosedSurfacesWithPolesAndOfRealParts) {
  // The half balls of Ball.brep bound half of a closed surface, which either loop direction could mean.
  for (const VekBody* solid : {&Sphere(kOrigin, 10), &Torus(kOrigin, kZ, 10, 3), &Cone(kOrigin, kZ * 10, 5, 0),
                               &Model("Ball.brep"), &Model("Pump_Nut.brep"), &Model("screw.step")}) {
    for (VekFace* face : solid->GetFaces()) {
      // Each face gets a body of its own, because the operator refuses a body with more than one.
      VekBody& input = *VekBody::Create(*face);
      const auto clean = CleanLoop(input);
      ASSERT_EQ(clean->Run(), 0) << face->GetSurface()->GetClassName();
      EXPECT_LE(clean->GetMaxReachedDeformation(), 0.001);
      ExpectSameFace(*clean->GetResult(), input, 0.001);
    }
  }
}

TEST_F(CleanLoopTest, StaysWithinTheMaximumDeformationAtPolesAndSmallEdges) {
  struct Case {
    const char* model;
    int face;
    double spread = 0;  ///< of the side at a near pole of `NearPoleFace`, without a model
  };
  // Sides that collapse to within about 1e-6 of a point, and slivers whose ends are small edges.
  for (const auto& [model, face, spread] :
       {Case{"Bottom.brep", 256}, Case{"Bottom.brep", 32}, Case{"shell1.brep", 36}, Case{"Pump_Nut.brep", 4},
        Case{"Pump_Nut.brep", 6}, Case{"Pump_Nut.brep", 19}, Case{"Pump_Nut.brep", 20}, Case{nullptr, 0, 3e-6},
        Case{nullptr, 0, 1e-5}}) {
    SCOPED_TRACE(testing::Message() << (model ? model : "fan") << " " << face << " " << spread);
    // A case without a model builds the fan, for which only the spread counts; the face rank is
    // used for models alone.
    VekBody& input = model ? ModelFace(model, face) : NearPoleFace(spread);
    const auto clean = CleanLoop(input);
    ASSERT_EQ(clean->Run(), 0);
    EXPECT_LE(clean->GetMaxReachedDeformation(), 0.001);
    ExpectSameFace(*clean->GetResult(), input, 0.001);
  }
}

TEST_F(CleanLoopTest, RefusesWhatIsNotOneFaceAndLeavesNothingBehind) {
  // Two extruded faces and a wire without a face both give 9.
  EXPECT_EQ(CleanLoop(Extrude(Polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}), kZ))->Run(), 9);
  EXPECT_EQ(CleanLoop(SplineS())->Run(), 9);
  EXPECT_EQ(VekCreateTopCleanLoopOfFaceOperator(&factory, &top_data, nullptr), nullptr);

  VekBody& face = KinkedFaceOnX();
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_TopCleanLoop_CleanVers));
  EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(CleanLoop(face)->Run(), 0); }));
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const auto clean = CleanLoop(face);
    // No deformation can stay below -1, so the cleaning is refused even for a face that succeeds
    // with the default, as the run just above shows.
    clean->SetMaxDeformationThreshold(-1);
    EXPECT_EQ(clean->Run(), 903);
    ASSERT_NE(clean->GetRefusal(), nullptr);
    EXPECT_EQ(clean->GetRefusal()->GetKey(), "TopOpIntCleanLoopImprovement");
    EXPECT_EQ(clean->GetResult(), nullptr);
  }));

  // Closing a gap of 0.0008 moves its ends by 0.0004 at least.
  VekPlane& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY));
  std::vector<VekPCurveSpan> loop = PLines(plane, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  loop.front().start += 0.0008;
  VekBody& gapped = Run(VekCreateTopSkin(factory, top_data, plane, loop));
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const auto clean = CleanLoop(gapped);
    clean->SetMaxDeformationThreshold(0.0002);
    // The limit of 0.0002 is half of the 0.0004 needed, so the operator refuses instead of
    // returning a partly repaired face, and the deformation keeps its value from before the run.
    EXPECT_EQ(clean->Run(), VekTopCleanLoopOfFaceOperator::kNotImproved);
    ASSERT_NE(clean->GetRefusal(), nullptr);
    EXPECT_THAT(clean->GetRefusal()->GetMessage(), testing::HasSubstr("more than the maximum of 0.0002"));
    EXPECT_EQ(clean->GetResult(), nullptr);
    EXPECT_EQ(clean->GetMaxReachedDeformation(), -1);
  }));
}

}  // namespace
