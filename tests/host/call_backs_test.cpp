/*
 * Puts one call-back object through its duties: counting references, queueing warnings, turning a
 * wire into a curve and back, showing an error's geometry and merging curves. SetUp obtains the
 * object and TearDown hands the same pointer back to the same function, so a test starts with an
 * object whose warning queue it has not used.
 */
#include <korvex/host/call_backs.h>

#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/curves.h>

#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

using testing::ElementsAre;

/// Its call-back object comes from the hook that loading the library installed.
class CallBacksTest : public KernelTest {
 protected:
  void SetUp() override {
    // The pointer is null at this call, which has to fill it; the filled pointer makes the call in
    // TearDown the removing one.
    CreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(call_backs);
    ASSERT_NE(call_backs, nullptr);
  }
  void TearDown() override { CreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(call_backs); }

  VekFrFTopologyCallBacks* call_backs = nullptr;
};

TEST_F(CallBacksTest, CountsReferencesAndHandsWarningsOutOnce) {
  EXPECT_EQ(call_backs->AddRef(), 1);
  EXPECT_EQ(call_backs->Release(), 1);
  // Two different keys make the order visible: the warning added first comes out first, and a
  // third request gives an empty reference.
  for (const char* key : {"First", "Second"}) call_backs->AddWarning(VekMakeRef<VekNoxDiagnosis>(key));
  EXPECT_EQ(call_backs->GetWarning()->GetKey(), "First");
  EXPECT_EQ(call_backs->GetWarning()->GetKey(), "Second");
  EXPECT_FALSE(call_backs->GetWarning());
}

TEST_F(CallBacksTest, WireComesBackFromItsCompositeCurve) {
  const VekBody& wire = Rectangle(kOrigin, 10, 20);
  const auto curve =
      call_backs->CreateKVXCompositeCurve(&factory, &top_data, &wire, nullptr, false, false, false, nullptr, false);
  VekBody* body = nullptr;
  call_backs->ConstructsBodyFromCCV(&factory, nullptr, curve, body);
  EXPECT_EQ(call_backs->DifferentBodies(nullptr, &wire, body, 0), 0);
  // A shift of 0.01 shows that the last argument is a tolerance: the bodies differ at 0 and count
  // as equal at 0.1.
  const VekBody& moved = Moved(wire, 0.01 * kZ);
  EXPECT_EQ(call_backs->DifferentBodies(nullptr, &moved, body, 0), 1);
  EXPECT_EQ(call_backs->DifferentBodies(nullptr, &moved, body, 0.1), 0);
  call_backs->NameBody(body, "Guide", 3, true);
  // The name joins the text, the number and the body's tag, so a tag of 57 would give
  // "Guide3_tag=57".
  EXPECT_EQ(VekBodyGetName(body), VekText("Guide3_tag=", body->GetPersistentTag()));
}

TEST_F(CallBacksTest, ErrorShowsItsGeometryWhileItLives) {
  // Made before the action, so that it counts among the older objects, which must survive. Its
  // length is 5, from the sides 3 and 4.
  const VekListPtrVekGeometry location = {factory.CreateLine(kOrigin, VekMathPoint(3, 4, 0))};
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const auto error = call_backs->CreateTopOpInError("TopOpInNull", &factory, nullptr, &location, nullptr);
    EXPECT_NEAR(Length(*error->GetDiagnoses()[0]->GetLocation()[0]), 5, 1e-9);
  }));
}

TEST_F(CallBacksTest, ReductionMergesTangentCurvesWhicheverWayTheyRun) {
  const VekBody& spline = SplineS();
  VekCurve* curve = &CurveOf(spline);
  // Both halves lie on one curve and meet at parameter 50, while the leg gets no limits of its
  // own.
  VekCrvLimits halves[] = {{curve->GetLimits().low, 50}, {50, curve->GetLimits().high}};
  VekCurve* leg = factory.CreateLine({100, 0, 30}, VekMathPoint(100, 0, 0));
  VekRawCollint indices;
  VekListPtrVekCurve reduced;
  call_backs->CurvesReduction(&factory, nullptr, {curve, curve, leg}, {&halves[0], &halves[1]}, indices, 0.01, 0.5_deg,
                              reduced);
  // Ranks count from 1: both halves go into the first reduced curve and the leg becomes the
  // second.
  ASSERT_THAT(indices.Items(), ElementsAre(1, 1, 2));
  EXPECT_LE(ShapeDistance(Wire(*reduced[1]), spline), 0.01);
  // This is the point where the leg started, so the reduction has turned it round.
  EXPECT_THAT(reduced[2]->GetEndPoint(), IsAt({100, 0, 30}));
}

}  // namespace
