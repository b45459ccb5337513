#include <korvex/sweep/top_sweep.h>
#include <vek/topology/replay/replay.h>

#include <optional>
#include <string>

#include "kit/replay.h"
#include "sweep_fixture.h"

namespace {

using Id = VekSweepLimitId;
using Limit = VekSweepLimitType;
using Operation = VekTopBooleanType;

class TopSweepTest : public SweepFixture {
 protected:
  using TopSweepPtr = std::unique_ptr<VekTopSweep>;

  /// The centred 4 x 2 rectangle across the start of Q, and its plane.
  VekBody& across_q = CenteredRectangle({10, 0, 0}, 2 * kX, kZ);
  VekPlane* plane_of_q = factory.CreatePlane({kOrigin, kY});

  TopSweepPtr Make(VekBody& profile, VekGeometry* support, VekBody& guide, VekBody* trim = nullptr) {
    return TopSweepPtr(VekCreateTopSweep(&factory, &top_data, &profile, support, &guide, trim));
  }
  TopSweepPtr AlongQ(VekBody* trim = nullptr) { return Make(across_q, plane_of_q, GuideQ(), trim); }

  static double SolidVolume(const TopSweepPtr& sweep) {
    const VekBody& solid = Run(sweep);
    EXPECT_THAT(solid, IsValidSolid());
    return Volume(solid);
  }
  static testing::AssertionResult RefusesInput(const std::function<void()>& action, const std::string& input) {
    const VekRef<VekError> error = VekCatch(action);
    if (!error) return testing::AssertionFailure() << "no error";
    if (error->GetId() != VekKorvexInputError::kBadInput || error->GetParameters() != std::vector{input})
      return testing::AssertionFailure() << error->GetKey() << ": " << error->GetMessage();
    return testing::AssertionSuccess();
  }
};

TEST_F(TopSweepTest, SweepsTheAreaThatTheProfileBoundsOnItsSupport) {
  // By Pappus: the area 8 times the length of the centre, which passes through the centroid of the rectangle.
  EXPECT_THAT(SolidVolume(AlongQ()), IsAbout(8 * 10 * kPi / 2));
  VekBody& across_b = CenteredRectangle(kOrigin, 2 * kY, kZ);
  EXPECT_THAT(SolidVolume(Make(across_b, factory.CreatePlane({kOrigin, kX}), GuideB())), IsAbout(8 * kLengthOfB));
  // A face is swept as it is, and a face may be the support.
  VekBody& face = Face(across_b);
  EXPECT_THAT(SolidVolume(Make(face, face.GetFaces()[0], GuideB())), IsAbout(8 * kLengthOfB));
  // A ring: the hole stays a hole.
  VekBody& ring = Group({Circle(kOrigin, kX, 2), Circle(kOrigin, kX, 1)});
  EXPECT_THAT(SolidVolume(Make(ring, factory.CreatePlane({kOrigin, kX}), Line(kOrigin, {10, 0, 0}))),
              IsAbout(3 * kPi * 10));
}

TEST_F(TopSweepTest, FillsAWireOnACurvedSupport) {
  // A patch of the cylinder about the y axis, between two rulings and two circles, swept along x: the solid has the
  // volume of the patch's shadow on the yz plane times the length.
  VekBody& tube = Cylinder({0, 0, -10}, 20 * kY, 10);
  const auto on_tube = [](double angle, double y) {
    return VekMathPoint(10 * std::sin(angle), y, 10 * std::cos(angle) - 10);
  };
  VekBody& patch =
      Chain({ArcThrough(on_tube(0.2, 0), on_tube(0.7, 0), on_tube(1.2, 0)), Line(on_tube(1.2, 0), on_tube(1.2, 4)),
             ArcThrough(on_tube(1.2, 4), on_tube(0.7, 4), on_tube(0.2, 4)), Line(on_tube(0.2, 4), on_tube(0.2, 0))});
  VekFace* side = nullptr;
  for (VekFace* face : tube.GetFaces()) {
    if (!face->GetSurface()->As<VekPlane>() && face->GetBoundingBox().GetLow().x > -1e-6) side = face;
  }
  ASSERT_NE(side, nullptr);
  const TopSweepPtr sweep = Make(patch, side, Line(on_tube(0.7, 2), on_tube(0.7, 2) + 30 * kX));
  // Twice, as the face is made again for each run.
  for (int run = 0; run < 2; ++run)
    EXPECT_THAT(SolidVolume(sweep), IsAbout(30 * 4 * 10 * (std::cos(0.2) - std::cos(1.2))));

  // Open, or off the support.
  VekBody& open = ArcThrough(on_tube(0.2, 0), on_tube(0.7, 0), on_tube(1.2, 0));
  EXPECT_EQ(VekCatch([&] {
              Make(open, side, Line(kOrigin, {30, 0, 0}))->Run();
            })->GetId(),
            VekKorvexInputError::kInvalidType);
  EXPECT_TRUE(RefusesInput([&] { Make(Moved(patch, kZ), side, Line(kOrigin, {30, 0, 0}))->Run(); }, "Profile"));
}

TEST_F(TopSweepTest, CombinesWithTheTrimBody) {
  VekBody& block = Box({-20, -20, 0}, {20, 20, 5});
  const double common = 4 * 10 * kPi / 2;  // the upper half of the bent bar
  const TopSweepPtr removed = AlongQ(&block);
  removed->SetOperation(Operation::kRemoval);
  EXPECT_THAT(SolidVolume(removed), IsAbout(8000 - common));
  EXPECT_FALSE(removed->IsResultInvariant());
  EXPECT_EQ(removed->GetBooleanResult(), nullptr);

  const TopSweepPtr both = AlongQ(&block);
  both->SetOperation(Operation::kRemoval);
  both->SetResultMode(1);
  EXPECT_THAT(SolidVolume(both), IsAbout(2 * common));
  EXPECT_THAT(Volume(*both->GetBooleanResult()), IsAbout(8000 - common));
  ASSERT_NE(both->GetBooleanJournal(), nullptr);

  // Away from the block the removal leaves it as it was.
  const TopSweepPtr apart = AlongQ(&Box({-20, -20, 10}, {20, 20, 15}));
  apart->SetOperation(Operation::kRemoval);
  EXPECT_THAT(SolidVolume(apart), IsAbout(8000));
  EXPECT_TRUE(apart->IsResultInvariant());
}

TEST_F(TopSweepTest, EndsOnItsLimits) {
  VekPlane* diagonal = factory.CreatePlane({kOrigin, kX - kY});
  const TopSweepPtr limited = AlongQ();
  limited->SetLimit(1, 1, 0, 0, diagonal);
  EXPECT_THAT(SolidVolume(limited), IsAbout(8 * 10 * kPi / 4));
  EXPECT_FALSE(limited->GetAxisWasAutoInverted());
  // The plane, widened so that it cuts right across the solid.
  VekBody* knife = limited->GetExtrapolatedLimitBody(1);
  ASSERT_NE(knife, nullptr);
  ASSERT_EQ(knife->GetFaces().size(), 1u);
  const VekPlane* sheet = knife->GetFaces()[0]->GetSurface()->As<VekPlane>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_NEAR(std::abs(sheet->GetMathPlane().GetNormal().Dot(VekMathDirection(kX - kY))), 1, 1e-9);
  EXPECT_EQ(limited->GetExtrapolatedLimitBody(0), nullptr);

  // A limit behind the profile is met only the other way.
  VekBody& across_x = CenteredRectangle(kOrigin, 2 * kY, kZ);
  const TopSweepPtr bar = Make(across_x, factory.CreatePlane({kOrigin, kX}), Line({-10, 0, 0}, {40, 0, 0}));
  bar->SetExtrudeLimit(Id::kStart, Limit::kOffset, 0, 0);
  bar->SetExtrudeLimit(Id::kEnd, Limit::kUntil, 0, 0, factory.CreatePlane({{-6, 0, 0}, kX}));
  bar->SetRelimitationMode(0, 1);
  EXPECT_THAT(Center(Run(bar)), IsAt({-3, 0, 0}));
  EXPECT_TRUE(bar->GetAxisWasAutoInverted());
}

TEST_F(TopSweepTest, TheViewingDirectionIsThePullingDirection) {
  // Along a rising curve the rectangle keeps its long side along the axis when it is pulled along it, so that the
  // solid rises from 1 below the start to 1 above the end.
  VekBody& helix = Spline({{10, 0, 0}, {0, 10, 2.5}, {-10, 0, 5}, {0, -10, 7.5}, {10, 0, 10}});
  VekMathVector up = kZ;
  const VekMathPoint start(10, 0, 0);
  const TopSweepPtr pulled = Make(CenteredRectangle(start, kZ, 0.5 * kX), factory.CreatePlane({start, kY}), helix);
  pulled->SetPullingDirection(&up);
  const VekBody& solid = Run(pulled);
  EXPECT_THAT(solid, IsValidSolid());
  const VekMathBox box = solid.GetBoundingBox();
  EXPECT_NEAR(box.GetLow().z, -1, 1e-2);
  EXPECT_NEAR(box.GetHigh().z, 11, 1e-2);
}

TEST_F(TopSweepTest, RefusesWhatMakesNoSolid) {
  VekBody& guide = GuideQ();
  const auto create = [&](VekBody* profile, VekGeometry* support) {
    return [&, profile, support] {
      TopSweepPtr(VekCreateTopSweep(&factory, &top_data, profile, support, &guide, nullptr));
    };
  };
  EXPECT_TRUE(RefusesInput(create(&across_q, nullptr), "Profile support"));
  EXPECT_TRUE(RefusesInput(create(nullptr, plane_of_q), "Profile"));
  EXPECT_TRUE(RefusesInput(
      [&] { TopSweepPtr(VekTopCreateSweep(nullptr, &across_q, plane_of_q, &guide, nullptr, &journal)); }, "Container"));

  // A profile off its support, an open one without closure, a Boolean without trim body: the checks list them, and a
  // run throws the first and leaves no result.
  const TopSweepPtr off = Make(across_q, factory.CreatePlane({{0, 1, 0}, kY}), guide);
  EXPECT_TRUE(RefusesInput([&] { off->Run(); }, "Profile"));
  EXPECT_EQ(off->GetResult(), nullptr);
  const TopSweepPtr open = Make(Line({8, 0, -1}, {12, 0, -1}), plane_of_q, guide);
  EXPECT_TRUE(RefusesInput([&] { open->Run(); }, "Profile"));

  const TopSweepPtr no_trim = AlongQ();
  no_trim->SetOperation(Operation::kUnion);
  int count = -1;
  VekError** errors = nullptr;
  no_trim->CheckOperands(count, errors);
  EXPECT_EQ(count, 0);
  no_trim->HasConsistentOperandes(count, errors);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(errors[0]->GetParameters(), std::vector<std::string>{"Trim body"});
}

TEST_F(TopSweepTest, TheForcingFunctionsReachTheSweep) {
  const TopSweepPtr sweep = AlongQ();
  ForceMultipleViewingDirMode(sweep.get());
  ForceFillTwistMode(sweep.get());
  ForceMultipleViewingDirMode(nullptr);
  ForceFillTwistMode(nullptr);
  EXPECT_THAT(SolidVolume(sweep), IsAbout(8 * 10 * kPi / 2));
}

TEST_F(TopSweepTest, EveryFormOfRecordTakesTheRunAndItReplays) {
  // The sweep that makes the solid is what a recording holds: under the part-design id when that is asked for, else
  // under the id of its kind.
  enum class Form { kOfTheOperator, kOutermost, kById };
  for (const Form form : {Form::kOfTheOperator, Form::kOutermost, Form::kById}) {
    SCOPED_TRACE(static_cast<int>(form));
    const TopSweepPtr sweep = AlongQ();
    std::optional<VekNoxReplayRecord> record;
    if (form == Form::kOfTheOperator) record.emplace(*sweep);
    if (form == Form::kOutermost) record.emplace();
    if (form == Form::kById) record.emplace(std::string("TopSweep"));
    ASSERT_EQ(sweep->Run(), 0);
    ASSERT_TRUE(record->HasRecording());
    const VekReplayReport report = VekReplay(record->GetBytes());
    EXPECT_EQ(report.operator_id, form == Form::kById ? "TopSweep" : "FrFTopologicalSweepUnspec");
    EXPECT_EQ(report.verdict, VekReplayVerdict::kEqual) << report.message;
  }
}

}  // namespace
