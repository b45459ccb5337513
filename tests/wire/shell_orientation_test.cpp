/*
 * Runs the operator that rebuilds a shell so that its faces have sense 1 and orientation 1 while
 * they keep looking the way they did. Orient makes the operator, Run executes it, and
 * ExpectOriented compares the result with the input face by face. The journal ties input faces to
 * their images, so it is cleared before a run whose entries are checked. The remaining cases cover
 * reuse of faces that already agree, the behaviour at older software levels, the simple inversion
 * mode and the ways to fail.
 */
#include <korvex/wire/shell_orientation.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/face_classifier.h>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/replay.h"
#include "kit/validity.h"

namespace {

class ShellOrientationTest : public KernelTest {
 protected:
  // Hands over an operator that has not run yet, so that a caller can still change its
  // specification or watch Run fail.
  std::unique_ptr<VekTopShellOrientation> Orient(VekBody& body) {
    return std::unique_ptr<VekTopShellOrientation>(VekCreateTopShellOrientation(&factory, &top_data, &body));
  }

  /// Every face is +1 twice over, and looks the way that its original did.
  static void ExpectOriented(const VekBody& result, const VekBody& input) {
    EXPECT_THAT(result, IsValidShell(input.GetMaxGap() + 0.002));
    EXPECT_NEAR(Area(result), Area(input), 1e-4 * Area(input));
    const std::vector<VekFace*> faces = result.GetFaces();
    const std::vector<VekFace*> originals = input.GetFaces();
    // Faces are paired by index below, which relies on the result keeping the order of the input.
    // A failed assertion leaves this function only, and the calling test goes on.
    ASSERT_EQ(faces.size(), originals.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
      EXPECT_EQ(faces[i]->GetSense(), 1);
      EXPECT_EQ(faces[i]->GetOrientationIn(result), 1);
      const VekSurParam uv = VekFaceClassifier(*faces[i]).FindInnerPoint();
      // An inverted surface need not share the parameters of the original, so uv cannot be used on
      // both. The point is projected onto the original surface instead, and the foot gives the
      // parameters for its normal.
      const VekSurfaceFoot foot = VekCreateDistanceMin(faces[i]->GetPoint(uv), *originals[i]->GetSurface());
      EXPECT_LT(foot.distance, 1e-3);
      // A dot product of 0.9999 allows about 0.8 degrees between the two normals.
      EXPECT_GT(faces[i]->GetNormal(uv).Dot(originals[i]->GetOutwardNormal(foot.param, input)), 0.9999);
    }
  }

  /// A copy that has the other sense in each face, and so faces inwards.
  static VekBody& WithFacesReversed(const VekBody& body) {
    // The duplicate takes the reversal, so the caller's body keeps its senses and can still be
    // used as the other half of the comparison.
    VekBody& copy = *VekSmartBodyDuplicator::Duplicate(body);
    for (VekFace* face : copy.GetFaces()) face->Reverse();
    return copy;
  }
};

TEST_F(ShellOrientationTest, EveryKindOfSurfaceIsInvertedInKind) {
  VekSurface& bump = *HeightField(10, [](double x, double y) { return x * y / 30; }).GetFaces()[0]->GetSurface();
  for (VekBody* shape :
       {&Box(kOrigin, {10, 20, 30}), &SkinX(), &Cylinder(kOrigin, {0, 3, 4}, 2), &Cone(kOrigin, kZ, 2, 0),
        &Sphere(kOrigin, 3), &Torus(kOrigin, kZ, 5, 1), &Revolve(Spline({{5, 0, 0}, {7, 0, 4}, {4, 0, 9}})),
        &Skin(bump), &Skin(*factory.CreateOffsetSurface(bump, 1)), &Model("screw.step"), &Model("bottle.brep")}) {
    // Reversing flips the sense of each face, so whichever sense a fixture starts with, one of the
    // two bodies has the sense that must be inverted.
    for (VekBody* input : {shape, &WithFacesReversed(*shape)}) {
      SCOPED_TRACE(VekText("body ", input->GetPersistentTag()));
      journal.Clear();
      const VekBody& result = Run(Orient(*input));
      ExpectOriented(result, *input);
      EXPECT_EQ(CountFreeEdges(result), CountFreeEdges(*input));
      EXPECT_TRUE(AccountsFor(journal, result, {input}));
      for (const VekFace* face : input->GetFaces()) {
        // Comparing the types shows that a plane stays a plane and a torus a torus, rather than
        // both turning into a general surface.
        EXPECT_EQ(journal.FindLasts<VekFace>(*face).at(0)->GetSurface()->GetType(), face->GetSurface()->GetType());
      }
    }
  }
}

TEST_F(ShellOrientationTest, OnlyWhatDisagreesIsCopied) {
  VekBody& sound = Run(Orient(Box(kOrigin, {10, 10, 10})));
  // The body already has the wanted senses and orientations, so the same face pointers come back.
  EXPECT_EQ(Run(Orient(sound)).GetFaces(), sound.GetFaces());

  VekBody& input = *VekSmartBodyDuplicator::Duplicate(sound);
  // Reversing a face and also setting its orientation to -1 cancel out: the face looks the same
  // way, but neither value is 1 any more. Ranks count from 1, so these are faces 0 and 1 of
  // GetFaces.
  for (const int rank : {1, 2}) {
    input.GetSingleShell()->GetFace(rank)->Reverse();
    input.GetSingleShell()->SetOrientation(rank, -1);
  }
  const VekBody& result = Run(Orient(input));
  ExpectOriented(result, input);
  // Since the two signs cancel, the first face needs a new face but no inverted surface, and it
  // shares the old one. The third face was not touched and is reused whole.
  EXPECT_EQ(result.GetFaces()[0]->GetSurface(), input.GetFaces()[0]->GetSurface());
  EXPECT_EQ(result.GetFaces()[2], input.GetFaces()[2]);
  EXPECT_EQ(input.GetFaces()[0]->GetSense(), -1);
}

TEST_F(ShellOrientationTest, OldLevelsFitANurbsAndReportItWhereTheyReportAnything) {
  VekBody& input = Reversed(Revolve(Line({5, 0, 0}, {5, 0, 8})));
  VekBody& other_way = Reversed(input);
  // When sense and orientation differ, the surface normal points against the side the face shows,
  // and the surface itself has to be inverted. Reversing the body gives the opposite case, so one
  // of the two always fits.
  const bool is_inward = input.GetFaces()[0]->GetSense() != input.GetSingleShell()->GetOrientation(1);
  VekBody& inward = is_inward ? input : other_way;
  constexpr int kJournal = VekNoxVersionLevel_TopShellOrientation_Journal;
  for (const int level : {VekNoxVersionLevel_TopShellOrientation_Canonic - 1, kJournal, kJournal - 1}) {
    SCOPED_TRACE(level);
    top_data.GetSoftwareConfiguration()->SetLevel(static_cast<short>(level));
    journal.Clear();
    const VekBody& result = Run(Orient(inward));
    ExpectOriented(result, inward);
    EXPECT_TRUE(result.GetFaces()[0]->GetSurface()->As<VekNurbsSurface>());
    // At the journal level the face must be traced to its image; one level below it, the same
    // geometry comes out with an empty journal.
    if (level < kJournal) {
      EXPECT_TRUE(journal.IsEmpty());
    } else {
      EXPECT_TRUE(AccountsFor(journal, result, {&inward}));
      EXPECT_THAT(journal.FindLasts<VekFace>(*inward.GetFaces()[0]), testing::ElementsAre(result.GetFaces()[0]));
    }
  }
}

TEST_F(ShellOrientationTest, SimpleInversionTurnsSkinsOnlyAndBothModesReplay) {
  VekBody& skin = SkinX();
  const auto inverter = Orient(skin);
  inverter->ChangeSpecificationToSimpleSkinInversionWithoutAnySurfaceConsideration();
  ASSERT_TRUE(RunsAndReplays(*inverter));
  // In this mode the face itself is kept and just its orientation in the shell is turned, so no
  // surface is inverted.
  EXPECT_EQ(inverter->GetResult()->GetSingleShell()->GetOrientedFaces()[0],
            skin.GetSingleShell()->GetOrientedFaces()[0].Reversed());
  EXPECT_TRUE(RunsAndReplays(*Orient(WithFacesReversed(skin))));

  VekBody& solid = Box(kOrigin, {1, 1, 1});
  const auto passer = Orient(solid);
  passer->ChangeSpecificationToSimpleSkinInversionWithoutAnySurfaceConsideration();
  // A solid is not a skin, so this mode returns the input body itself.
  EXPECT_EQ(&Run(passer), &solid);
}

TEST_F(ShellOrientationTest, BadInputFailsCleanly) {
  VekBody& wire = Line(kOrigin, {1, 0, 0});
  VekBody& torn = *VekSmartBodyDuplicator::Duplicate(Revolve(Line({5, 0, 0}, {5, 0, 8})));
  // Reversing one face alone sets it against its neighbours, unlike WithFacesReversed, and no
  // single choice of side fits the shell.
  torn.GetFaces()[0]->Reverse();
  // The capture has to exist before the failing runs, because the message is looked for in its
  // text afterwards.
  const VekTraceCapture trace;
  EXPECT_TRUE(FailsCleanly([&] { VekCreateTopShellOrientation(&factory, &top_data, nullptr); }, "TopOpInNull"));
  EXPECT_TRUE(FailsCleanly([&] { Orient(wire)->Run(); }, "TopOpInNull"));
  EXPECT_TRUE(FailsCleanly([&] { Orient(torn)->Run(); }, "TopOpInInvalidOperator"));
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("KO : On ne pourra pas"));
}

}  // namespace
