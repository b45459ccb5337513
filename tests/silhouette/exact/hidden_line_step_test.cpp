/*
 * Drives the hidden-line step by itself, on run inputs filled by hand, and checks the outline it
 * finds, in several tests against lengths known in closed form. A test builds a run, constructs
 * the step on it, calls ComputeSilhouetteInputBodies for the working bodies and then
 * ComputeHLRSilhouettes for the outline, whose edges carry their side, occlusion and origin cells
 * in an attribute. The step works on the caller's run, not on a copy: it sees later changes of the
 * input list and writes the view back, so the run must outlive it.
 */
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/operator/progress_bar.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "kit/fixtures.h"
#include "silhouette/exact/hidden_line_step.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;
using korvex::silhouette::exact::HLRRunInput;
using korvex::silhouette::exact::VekSilhHLRStep;

constexpr double kPi = std::numbers::pi;

class HLRStep : public ScreenCellsTest {
 protected:
  // The run borrows the fixture's factory, journal and configuration by pointer. The split along
  // reflect lines stays enabled unless a test sets reflect_line_disabled.
  HLRRunInput Along(std::vector<VekBody*> bodies, const VekMathVector& direction) {
    HLRRunInput run;
    run.input_bodies = std::move(bodies);
    run.view = ViewSetup::Along(VekMathDirection(direction));
    run.configuration = top_data.GetSoftwareConfiguration();
    run.factory = &factory;
    run.journal = &journal;
    return run;
  }
  /// A run of the bodies seen from the eye at this point along this direction, without reflect lines.
  HLRRunInput FromEye(std::vector<VekBody*> bodies, const VekMathVector& direction, const VekMathPoint& eye) {
    HLRRunInput run = Along(std::move(bodies), direction);
    run.view.mode = ViewMode::kConical;
    run.view.eye = eye;
    run.reflect_line_disabled = true;
    return run;
  }
  // The fixtures hand out const bodies while the run takes pointers to non-const ones.
  static VekBody* Mutable(const VekBody& body) { return const_cast<VekBody*>(&body); }
  /// Splits the run's bodies and finds their hidden lines; both must succeed.
  static void Compute(VekSilhHLRStep& step) {
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop before they use a missing result.
    ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
    ASSERT_EQ(step.ComputeHLRSilhouettes(), kVekOk);
  }

  static double Length(const VekBody& body) {
    double length = 0;
    for (const VekEdge* edge : body.GetEdges()) length += edge->GetLength();
    return length;
  }
};

TEST_F(HLRStep, SplitsASphereAndKeepsItsGreatCircleWithTheInputFacesAsOrigins) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  HLRRunInput run = Along({Mutable(sphere)}, {1, 2, 3});
  VekSilhHLRStep step(run);
  ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
  ASSERT_EQ(step.GetSilhouetteInputBodies().size(), 1u);
  // The split makes a new body and leaves the input sphere as it was.
  EXPECT_NE(step.GetSilhouetteInputBodies().front(), &sphere);
  ASSERT_EQ(step.ComputeHLRSilhouettes(), kVekOk);
  const VekBody& hlr = *step.GetHLR3DBody();
  // Whatever the view direction, the outline of a sphere is a great circle: 2 pi x 10 = 62.83.
  EXPECT_NEAR(Length(hlr), 2 * kPi * 10, 1e-6 * 62.83185);
  const std::vector<VekFace*> input_faces = sphere.GetFaces();
  for (const VekEdge* edge : hlr.GetEdges()) {
    const VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*edge);
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->occlusion, 0);
    EXPECT_NE(attribute->GetSide(), 0);
    Cells origins;
    attribute->GetOriginCells(origins);
    ASSERT_FALSE(origins.empty());
    // The outline comes from the split body, yet its origins must be faces of the input sphere,
    // which are the ones a caller knows.
    for (VekCell* origin : origins)
      EXPECT_NE(std::find(input_faces.begin(), input_faces.end(), origin), input_faces.end());
  }
  ASSERT_TRUE(step.GetHLRScreenPlane());
  // The normal of the screen points back at the viewer, against the view direction.
  EXPECT_NEAR(step.GetHLRScreenPlane()->GetNormal().Dot(-VekMathVector(1, 2, 3).Normalized()), 1, 1e-12);
  EXPECT_EQ(step.GetAttachedError(), nullptr);
}

TEST_F(HLRStep, BeforeThePartingLineSplitsAlongEdgeCurvesBelowSilhouetteLevel4Only) {
  // Seen along y, the reflect lines of a half cylinder are its own straight edges: from silhouette level 4 they are
  // left out, nothing is split and the input is its own working body.
  const VekRef<VekSoftwareConfiguration> older =
      VekMakeRef<VekSoftwareConfiguration>(short(VekNoxVersionLevel_Silhouette_UsePartingLine - 1));
  // The half circle runs from (5, 0) to (-5, 0). At both ends the wall's normal lies along x, so a
  // view along y grazes the wall just there, on its straight edges.
  VekBody& shell = Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, 0, kPi)), {0, 0, 10});
  for (const int level : {3, 4}) {
    HLRRunInput run = Along({&shell}, {0, 1, 0});
    // Only a raw pointer is stored, so the reference above must live as long as the steps that use
    // it.
    run.configuration = older.Get();
    run.silhouette_level = level;
    VekSilhHLRStep step(run);
    ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk) << level;
    ASSERT_EQ(step.GetSilhouetteInputBodies().size(), 1u);
    // Level 3 gives a new body; level 4 gives the shell itself.
    EXPECT_EQ(step.GetSilhouetteInputBodies().front() == &shell, level >= 4) << level;
    // The name is found in both cases, so at level 4 it is the input body that bears it.
    EXPECT_EQ(VekBodyGetName(step.GetSilhouetteInputBodies().front()), "HLRComputerInputBody") << level;
  }
}

TEST_F(HLRStep, AlongADirectionPutsTheViewPointAtTheCentroidAndTheReferenceBeyondTheScene) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  HLRRunInput run = Along({Mutable(box)}, {1, 1, 1});
  // Without the split the working body is the box itself, so the edges and origins below are the
  // box's own.
  run.reflect_line_disabled = true;
  VekSilhHLRStep step(run);
  ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
  EXPECT_EQ(step.GetSilhouetteInputBodies(), std::vector<VekBody*>{Mutable(box)});
  ASSERT_EQ(step.ComputeHLRSilhouettes(), kVekOk);
  // Vertices and edge samples are symmetric about the box's centre.
  EXPECT_THAT(run.view.eye, IsAt({5, 10, 15}, 1e-9));
  // The view point was written into the run by the call above. A positive product with the
  // direction puts the reference point farther from the viewer than the centroid.
  const VekMathVector depth = step.GetReferencePoint() - run.view.eye;
  EXPECT_GT(depth.Dot(VekMathVector(1, 1, 1)), 0);
  // The hexagon of the outline, each edge with the box on its side.
  const VekBody& hlr = *step.GetHLR3DBody();
  // Of the box's twelve edges, six part a face turned to the viewer from one turned away. Each of
  // the three lengths occurs twice among them: 2 x (10 + 20 + 30) = 120.
  EXPECT_EQ(hlr.GetEdges().size(), 6u);
  EXPECT_NEAR(Length(hlr), 120, 1e-9);
  const VekMathVector toward = -VekMathVector(1, 1, 1).Normalized();
  for (const VekEdge* edge : hlr.GetEdges()) {
    const VekSilh2DEdgeAttrib& attribute = *VekSilh2DEdgeAttrib::Get(*edge);
    // Positive when the box's centre lies to the left of the edge for the viewer. For an edge from
    // (10, 0, 0) to (10, 20, 0) the cross product is (300, 0, 100); its product with the vector
    // toward the viewer is negative, so the side is -1.
    const double left = (edge->GetEndPoint() - edge->GetStartPoint())
                            .Cross(VekMathPoint(5, 10, 15) - edge->GetStartPoint())
                            .Dot(toward);
    EXPECT_EQ(attribute.GetSide(), left > 0 ? 1 : -1);
    Cells origins;
    attribute.GetOriginCells(origins);
    EXPECT_EQ(origins.size(), 2u);  // the two faces of the input box
  }
}

TEST_F(HLRStep, TracesTheEdgesOfACopiedBodyBackToTheInputFaces) {
  // Nothing of a box grazes the view along (1, 1, 1): its working body is a copy, known through the journal.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  HLRRunInput run = Along({Mutable(box)}, {1, 1, 1});
  VekSilhHLRStep step(run);
  ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
  // The working body must differ from the box here, or the origins would be input faces without
  // any tracing.
  ASSERT_NE(step.GetSilhouetteInputBodies().front(), &box);
  ASSERT_EQ(step.ComputeHLRSilhouettes(), kVekOk);
  const std::vector<VekFace*> input_faces = box.GetFaces();
  EXPECT_EQ(step.GetHLR3DBody()->GetEdges().size(), 6u);
  for (const VekEdge* edge : step.GetHLR3DBody()->GetEdges()) {
    Cells origins;
    VekSilh2DEdgeAttrib::Get(*edge)->GetOriginCells(origins);
    EXPECT_EQ(origins.size(), 2u);
    for (VekCell* origin : origins)
      EXPECT_NE(std::find(input_faces.begin(), input_faces.end(), origin), input_faces.end());
  }
}

TEST_F(HLRStep, KeepsHiddenStretchesOnlyBelowTheNewerLevels) {
  // A tilted torus hides stretches of its own outline behind its tube.
  const VekBody& torus = Torus(kOrigin, {0, 1, 0.3}, 30, 10);
  // Returns the length of the whole outline at a silhouette level and puts the length of its
  // hidden part into the second argument.
  const auto outline = [&](int level, double& hidden) {
    HLRRunInput run = Along({Mutable(torus)}, {0, 0, -1});
    run.silhouette_level = level;
    VekSilhHLRStep step(run);
    // An ASSERT cannot stand in a lambda that returns a value, so a failure is only recorded here.
    EXPECT_NO_FATAL_FAILURE(Compute(step));
    double length = 0;
    hidden = 0;
    for (const VekEdge* edge : step.GetHLR3DBody()->GetEdges()) {
      const VekSilh2DEdgeAttrib& attribute = *VekSilh2DEdgeAttrib::Get(*edge);
      length += edge->GetLength();
      // Occlusion 3 marks a hidden stretch; an edge in plain view has 0, as on the sphere above.
      if (attribute.occlusion == 3) {
        hidden += edge->GetLength();
        EXPECT_NE(attribute.GetSide(), 0);
      }
    }
    return length;
  };
  double hidden_new = 0, hidden_old = 0;
  const double newer = outline(8, hidden_new), older = outline(5, hidden_old);
  EXPECT_EQ(hidden_new, 0);
  EXPECT_GT(hidden_old, 0);
  // The older level adds the hidden stretches and leaves the visible ones alone, so the two
  // lengths differ by just the hidden length.
  EXPECT_NEAR(older, newer + hidden_old, 1e-6 * older);
}

TEST_F(HLRStep, LeavesNothingInTheFactoryWhenItGoes) {
  // The split working body, or the pieces of the rims that an unsplit cylinder has cut, and the hidden-line body all
  // go with the step.
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 10}, 5);
  for (const bool split : {true, false}) {
    EXPECT_TRUE(LeavesNothingBehind([&] {
      HLRRunInput run = Along({Mutable(cylinder)}, {1, 0, -1});
      // Both ways of making working bodies are tried, since each leaves different objects to be
      // removed.
      run.reflect_line_disabled = !split;
      VekSilhHLRStep step(run);
      ASSERT_NO_FATAL_FAILURE(Compute(step));
      std::vector<VekCell*> cells;
      for (VekGeometry* object : factory.GetObjects())
        if (auto* cell = dynamic_cast<VekCell*>(object)) cells.push_back(cell);
      // The cylinder stays in the factory when the step goes, so the attributes are taken off the
      // cells by hand, while the step is still alive.
      CleanSilhouetteAttributes(cells);
    })) << split;
  }
}

TEST_F(HLRStep, GivesAnEdgeThatTwoBodiesShareOnce) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  // The same body given twice stands for two bodies with all their edges in common; the outline
  // must have 6 edges, not 12.
  HLRRunInput run = Along({Mutable(box), Mutable(box)}, {1, 1, 1});
  run.reflect_line_disabled = true;
  VekSilhHLRStep step(run);
  ASSERT_NO_FATAL_FAILURE(Compute(step));
  EXPECT_EQ(step.GetHLR3DBody()->GetEdges().size(), 6u);
}

TEST_F(HLRStep, CutsAnUnsplitEdgeWhereItLeavesTheOutline) {
  // The rim circles of a cylinder seen obliquely are outline only where the lateral face turns away.
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 10}, 5);
  // The view falls at 45 degrees. The top cap faces the viewer, so its rim is outline where the
  // wall turns away, at x > 0; the bottom cap faces away, so its rim is outline where the wall is
  // seen, at x < 0.
  HLRRunInput run = Along({Mutable(cylinder)}, {1, 0, -1});
  run.reflect_line_disabled = true;
  VekSilhHLRStep step(run);
  ASSERT_NO_FATAL_FAILURE(Compute(step));
  // Two half circles of length 5 pi each; the rulings of the outline are no edges of the unsplit cylinder.
  double rims = 0;
  for (const VekEdge* edge : step.GetHLR3DBody()->GetEdges()) {
    const VekMathPoint middle = edge->GetMidPoint();
    // The middle of a rim piece lies at height 0 or 10, whereas that of a full ruling would lie at
    // 5, so the sum takes in the rims alone.
    if (std::abs(middle.z) < 1e-9 || std::abs(middle.z - 10) < 1e-9) rims += edge->GetLength();
  }
  EXPECT_NEAR(rims, 2 * kPi * 5, 1e-6 * 10 * kPi);
}

TEST_F(HLRStep, AnEyeInsideTheBodiesAttachesTheEyeErrorWithASkinThroughIt) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  // The eye is at the very centre of the box.
  HLRRunInput run = FromEye({Mutable(box)}, {0, 0, 1}, {5, 10, 15});
  VekSilhHLRStep step(run);
  ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
  // The returned code is left unchecked: what counts here is the error attached to the step.
  step.ComputeHLRSilhouettes();
  const VekError* error = step.GetAttachedError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8304");
  ASSERT_EQ(error->GetDiagnoses().size(), 1u);
  const VekNoxDiagnosis& diagnosis = *error->GetDiagnoses().front();
  ASSERT_EQ(diagnosis.GetLocation().size(), 1u);
  const VekBody& skin = *diagnosis.GetLocation().front();
  ASSERT_EQ(skin.GetFaces().size(), 1u);
  const VekFace& face = *skin.GetFaces().front();
  // The skin is a plane through the eye, normal to the view direction.
  EXPECT_NEAR((face.GetPoint({0, 0}) - run.view.eye).Dot(run.view.direction), 0, 1e-9);
}

TEST_F(HLRStep, AnEyeInFrontOfTheBodiesLooksAtThem) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  // The eye lies 70 above the top face and the given direction points away from the box.
  HLRRunInput run = FromEye({Mutable(box)}, {0, 0, 1}, {5, 10, 100});
  VekSilhHLRStep step(run);
  ASSERT_NO_FATAL_FAILURE(Compute(step));
  EXPECT_EQ(step.GetAttachedError(), nullptr);
  // The step has turned the direction round, from +z to -z, to face the box. Adding it to the
  // origin makes it a point that IsAt can compare.
  EXPECT_THAT(VekMathPoint() + run.view.direction, IsAt({0, 0, -1}, 1e-9));
  // From above the middle of the top, the outline is the top rectangle.
  EXPECT_NEAR(Length(*step.GetHLR3DBody()), 60, 1e-9);
}

TEST_F(HLRStep, ANullBodyStopsTheSplitAfterTheBodiesBeforeIt) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  // The null stands in the middle to show that the sphere before it is kept and the box after it
  // is not reached.
  HLRRunInput run = Along({Mutable(sphere), nullptr, Mutable(box)}, {1, 2, 3});
  VekSilhHLRStep step(run);
  EXPECT_EQ(step.ComputeSilhouetteInputBodies(), kVekFail);
  EXPECT_EQ(step.GetSilhouetteInputBodies().size(), 1u);
  // A second run starts afresh.
  run.input_bodies = {Mutable(box)};
  // The step reads the changed list through the run. If the sphere's body were kept from the
  // failed call, the count below would be 2.
  EXPECT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
  EXPECT_EQ(step.GetSilhouetteInputBodies().size(), 1u);
}

TEST_F(HLRStep, GivesEachSplitItsShareOfTheFirstSixtyPercent) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& other = Sphere({30, 0, 0}, 5);
  std::vector<int> reported;
  // The bar reports through this function, which notes the first number and ignores the second.
  VekNoxProgressBar bar([&](int progress, int) {
    reported.push_back(progress);
    return true;
  });
  HLRRunInput run = Along({Mutable(sphere), Mutable(box), Mutable(other)}, {1, 2, 3});
  run.progress_bar = &bar;
  VekSilhHLRStep step(run);
  ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 15);
  for (int progress : reported) {
    EXPECT_GE(progress, 15);
    EXPECT_LE(progress, 60);
  }
  // With three bodies, steps of 15 fit these checks: 15, 30, 45, 60. The value 45 shows that
  // progress is also reported between the first value and the limit.
  EXPECT_NE(std::find(reported.begin(), reported.end(), 45), reported.end());
}

// The leading space belongs to the traced text.
constexpr const char* kSplitTrace = " VekTopSilhouetteImpl::ComputeSilhouetteInputBodies CPUTime = ";

TEST_F(HLRStep, TimesTheSplitAloneAndTracesItInSeconds) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box({30, 0, 0}, {10, 20, 30});
  for (const bool disabled : {false, true}) {
    HLRRunInput run = Along({Mutable(sphere), Mutable(box)}, {1, 2, 3});
    run.reflect_line_disabled = disabled;
    // Both passes share the fixture's journal: without this, the entries of the first pass would
    // still be there when the second expects none.
    journal.Clear();
    VekSilhHLRStep step(run);
    // The capture is set up before the call, so that it takes in what the split writes.
    const VekTraceCapture capture;
    ASSERT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk) << disabled;
    const std::string text = capture.GetText();
    const size_t at = text.find(kSplitTrace);
    EXPECT_EQ(at != std::string::npos, !disabled) << disabled;
    if (at != std::string::npos) {
      // Two bodies are split, but the time is traced once for the whole call.
      EXPECT_EQ(text.find(kSplitTrace, at + 1), std::string::npos) << "one trace line";
      EXPECT_NE(text.find(" s, ElapsedTime = ", at), std::string::npos);
    }
    EXPECT_EQ(journal.IsEmpty(), disabled) << disabled;
    // Equal lists of pointers mean that the input bodies themselves serve as working bodies, in
    // the same order.
    const bool own = step.GetSilhouetteInputBodies() == run.input_bodies;
    EXPECT_EQ(own, disabled) << disabled;
  }
}

/// The debug switch that skips the split is read once a process: it is tried in a process of its own, which leaves
/// with the number of faults it found.
TEST_F(HLRStep, TheSkippingSwitchMakesTheInputBodiesTheWorkingBodiesWithoutTimer) {
  // This style runs the test program anew for the child, so a switch value already read in this
  // process is not inherited, as it would be after a mere fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box({30, 0, 0}, {10, 20, 30});
  const auto child = [&] {
    // The variable has to be set before the step first reads the switch.
    setenv("SilhouetteSkippingPartingLine", "1", 1);
    HLRRunInput run = Along({Mutable(sphere), Mutable(box)}, {1, 2, 3});
    VekSilhHLRStep step(run);
    const VekTraceCapture capture;
    // The exit code is what the parent checks, so faults are counted instead of being reported by
    // EXPECT in the child.
    int faults = 0;
    if (step.ComputeSilhouetteInputBodies() != kVekOk) ++faults;
    if (step.GetSilhouetteInputBodies() != run.input_bodies) ++faults;
    if (!journal.IsEmpty()) ++faults;
    if (capture.GetText().find(kSplitTrace) != std::string::npos) ++faults;
    // The outline must still be found from bodies that were not split.
    if (step.ComputeHLRSilhouettes() != kVekOk || !step.GetHLR3DBody()) ++faults;
    // The fixture's factory is still alive: leave without the exit handlers, which would take it for a leak.
    std::_Exit(faults);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST_F(HLRStep, WithoutBodiesNothingIsSplitAndNoSilhouetteIsFound) {
  HLRRunInput run = Along({}, {1, 0, 0});
  VekSilhHLRStep step(run);
  // An empty list is no failure for the split; only the search for an outline fails, and it leaves
  // no body behind.
  EXPECT_EQ(step.ComputeSilhouetteInputBodies(), kVekOk);
  EXPECT_TRUE(step.GetSilhouetteInputBodies().empty());
  EXPECT_EQ(step.ComputeHLRSilhouettes(), kVekFail);
  EXPECT_EQ(step.GetHLR3DBody(), nullptr);
}

}  // namespace
