#include <korvex/turning/turning_profile.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/math/transformation.h>
#include <vek/math/week_versioning.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/replay.h"
#include "kit/validity.h"

VEK_LOADER(VekTurningProfile);

namespace {

constexpr const char* kInvalidData = "TopOpInInvalidInternalData";

class TurningProfile : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTurningProfileOpe>;

  /// An outline in y = 0, turned about z, with its vertices that many radians off x.
  VekBody& Turned(const VekBody& outline, double angle = 30_deg) {
    return Moved(Revolve(Face(outline)), VekMathTransformation::Rotation({kOrigin, kZ}, angle));
  }
  VekBody& Shaft(double angle = 30_deg) {
    return Turned(Polygon({kOrigin, {10, 0, 0}, {10, 0, 20}, {6, 0, 20}, {6, 0, 50}, {0, 0, 50}}), angle);
  }
  VekBody& ShaftProfile() { return Polyline({kOrigin, {10, 0, 0}, {10, 0, 20}, {6, 0, 20}, {6, 0, 50}, {0, 0, 50}}); }

  Operator Profile(VekBody& body) { return Operator(VekCreateTurningProfileOpe(&factory, &top_data, &body)); }
  Operator Profile(VekBody& body, const VekMathAxis& axis) {
    return Operator(VekCreateTurningProfileOpe(&factory, &top_data, &body, axis));
  }
};

TEST_F(TurningProfile, OfAShaftIsOpenAndJournalled) {
  VekBody& shaft = Shaft();
  const Operator op = Profile(shaft);
  VekBody& profile = Run(op);
  ASSERT_THAT(profile, IsValidWire());
  EXPECT_FALSE(profile.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(profile), 70, 1e-6);
  EXPECT_LT(ShapeDistance(profile, ShaftProfile()), 1e-6);
  EXPECT_EQ(op->BasicCheckJournal(), 0);
  for (VekEdge* edge : profile.GetEdges()) {
    const std::vector<VekCell*> origins = journal.FindFirsts<VekCell>(*edge);
    EXPECT_TRUE(std::ranges::all_of(origins, [&](VekCell* origin) { return shaft.Contains(*origin); }));
  }
  EXPECT_TRUE(LeavesNothingBehind([&] { factory.Remove(&Run(Profile(shaft))); }));
}

TEST_F(TurningProfile, KeepsItsCutPlaneFromRunToRunUntilTheAxisChanges) {
  const auto named = [&](const std::string& name) {
    std::vector<const VekGeometry*> found;
    for (const VekGeometry* object : factory.GetObjects(VekGeometricType::kBody))
      if (object->GetName() == name) found.push_back(object);
    return found;
  };
  VekBody& shaft = Shaft();
  {
    Operator op = Profile(shaft);
    EXPECT_NEAR(Length(Run(op)), 70, 1e-6);
    const std::vector<const VekGeometry*> first = named("CutPlaneBody");
    ASSERT_EQ(first.size(), 1u);
    const std::size_t steps = named("IntersectBody").size();
    EXPECT_EQ(steps, 1u);
    // A second run cuts with the same plane, and its steps replace those of the first.
    EXPECT_NEAR(Length(Run(op)), 70, 1e-6);
    EXPECT_EQ(named("CutPlaneBody"), first);
    EXPECT_EQ(named("IntersectBody").size(), steps);
    // A new axis, here the same line turned half a turn, needs a new plane.
    op->SetProfileAxis(VekMathAxis(kOrigin, kY, kX, -kZ));
    EXPECT_NEAR(Length(Run(op)), 70, 1e-6);
    ASSERT_EQ(named("CutPlaneBody").size(), 1u);
    EXPECT_NE(named("CutPlaneBody"), first);
  }
  // The operator takes its bodies with it.
  EXPECT_TRUE(named("CutPlaneBody").empty());
  EXPECT_TRUE(named("IntersectBody").empty());
}

TEST_F(TurningProfile, TurnsTheSectionOntoXFromAnySide) {
  // 1 degree off x needs a turn of exactly -1 degree.
  for (const double angle : {1_deg, -1_deg, 90_deg, -90_deg, 179_deg, -179_deg, 180_deg, -180_deg}) {
    const VekBody& profile = Run(Profile(Shaft(angle), VekMathAxis()));
    EXPECT_NEAR(Length(profile), 70, 1e-6) << angle;
    EXPECT_LT(ShapeDistance(profile, ShaftProfile()), 1e-6) << angle;
  }
}

TEST_F(TurningProfile, OfAPointedShaftKeepsItsTip) {
  // The tip on the axis is the vertex farthest along it; the plane goes through a vertex off the axis instead.
  const VekBody& profile = Run(Profile(Turned(Polygon({kOrigin, {10, 0, 0}, {10, 0, 20}, {0, 0, 30}}))));
  EXPECT_FALSE(profile.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(profile), 30 + std::sqrt(200.0), 1e-6);
  EXPECT_LT(ShapeDistance(profile, Polyline({kOrigin, {10, 0, 0}, {10, 0, 20}, {0, 0, 30}})), 1e-6);
}

TEST_F(TurningProfile, DumpsItsAxisAndTheKindsOfItsEdges) {
  const Operator op = Profile(Shaft(), VekMathAxis({0, 0, 5}, kX, kY, kZ));
  std::string input;
  VekNoxOutput input_output(input);
  op->Dump(input_output);
  EXPECT_THAT(input, testing::HasSubstr("#          Turning Profile       \n"));
  EXPECT_THAT(input, testing::HasSubstr(" \x95 Input Profile Axis \n(0, 0, 5) (1, 0, 0) (0, 1, 0) (0, 0, 1)\n"));
  Run(op);
  std::string output;
  VekNoxOutput output_output(output);
  op->DumpOutput(output_output);
  // Five straight stretches: the bottom, two steps of the side and the top.
  EXPECT_THAT(output, testing::HasSubstr("# Number of edges: 5\n# Number of canonics: 5 (100%)\n"
                                         "          \x95 Lines: 5\n          \x95 Circles: 0\n"
                                         "          \x95 Splines: 0\n"));

  // A run without profile counts no edge.
  const Operator shell = Profile(SkinOf(Shaft()), VekMathAxis());
  EXPECT_EQ(shell->Run(), 1);
  std::string none;
  VekNoxOutput none_output(none);
  shell->DumpOutput(none_output);
  EXPECT_THAT(none, testing::HasSubstr("# Number of edges: 0\n# Number of canonics: 0 (0%)\n"
                                       "          \x95 Lines: 0\n"));
}

TEST_F(TurningProfile, OfATubeIsClosedAndACavityIsLeftOut) {
  VekBody& tube = Run(Profile(Turned(Polygon({{6, 0, 0}, {10, 0, 0}, {10, 0, 20}, {6, 0, 20}}))));
  EXPECT_TRUE(tube.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(tube), 48, 1e-6);

  VekBody& hollow =
      Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval, Shaft(), Sphere({0, 0, 10}, 3)));
  EXPECT_NEAR(Length(Run(Profile(hollow))), 70, 1e-6);
}

TEST_F(TurningProfile, FollowsAFreeFormMeridianAndReplaysWithItsAxis) {
  VekBody& meridian = Bezier({{8, 0, 0}, {16, 0, 10}, {2, 0, 20}, {9, 0, 30}});
  VekBody& vase = Turned(Chain({Line(kOrigin, {8, 0, 0}), meridian, Polyline({{9, 0, 30}, {0, 0, 30}, kOrigin})}));
  const Operator op = Profile(vase, VekMathAxis());
  const VekNoxReplayRecord record(*op);
  VekBody& profile = Run(op);
  EXPECT_LT(MaxDistance(meridian, profile), 0.002);
  EXPECT_NEAR(Length(profile), 17 + Length(meridian), 0.01);
  KeepAsSeed(*op, record.GetBytes());
  EXPECT_EQ(VekReplay(record.GetBytes()).verdict, VekReplayVerdict::kEqual);
}

TEST_F(TurningProfile, ReplaysWithTheRecordedAxisAtAnyScale) {
  // A box has no cylinder to take an axis from: only the recorded one can be used.
  const VekMathAxis axis({5, -7, 3}, kX, kY, kZ);
  VekBody& box = Box({0, -10, 0}, {10, -4, 20});
  const Operator op = Profile(box, axis);
  const VekNoxReplayRecord record(*op);
  EXPECT_NEAR(Length(Run(op)), 20 + 2 * std::hypot(5, 3), 1e-6);
  EXPECT_EQ(VekReplay(record.GetBytes()).verdict, VekReplayVerdict::kEqual);

  const std::unique_ptr<VekNoxOperator> enlarged = VekLoadRecording(record.GetBytes(), 10);
  auto& loaded = dynamic_cast<VekTurningProfileOpe&>(*enlarged);
  ASSERT_EQ(loaded.Run(), 0);
  EXPECT_NEAR(Length(*loaded.GetResult()), 10 * Length(*op->GetResult()), 1e-4);
}

TEST_F(TurningProfile, RefusesAStreamOfAnotherVersionOrCutShort) {
  const Operator op = Profile(Shaft());
  VekNoxStream common;
  op->VekTopOperator::WriteInput(common);
  const auto own = [&](std::optional<short> version) {
    VekNoxStream stream;
    stream.OpenWriteStreamHeader();
    if (version) stream.WriteShort(*version, "iVersion");
    stream.CloseWriteStreamHeader();
    return VekNoxStream(common.GetBytes() + stream.GetBytes());
  };
  for (const short version : {0, 2, -1}) {
    EXPECT_TRUE(FailsCleanly(
        [&] {
          VekNoxStream stream = own(version);
          VekLoadVekTurningProfile(stream, 1, 2);
        },
        kInvalidData))
        << version;
  }
  VekNoxStream empty = own(std::nullopt);
  EXPECT_EQ(VekLoadVekTurningProfile(empty, 1, 2), nullptr);
  VekNoxStream whole;
  op->WriteInput(whole);
  VekNoxStream cut(whole.GetBytes().substr(0, whole.GetBytes().size() - 10));
  EXPECT_EQ(VekLoadVekTurningProfile(cut, 1, 2), nullptr);
}

TEST_F(TurningProfile, EndsOnTheSideOfXWhateverTheAxis) {
  for (const VekMathVector& direction : {-kZ, kY, VekMathVector(1, 2, -2) / 3, kX}) {
    const VekMathPoint origin(5, -7, 3);
    const VekMathVector side = direction == kX ? kZ : kX.Rejection(direction).Normalized();
    const VekMathAxis axis(origin, side, direction.Cross(side), direction);
    const VekMathTransformation placement = VekMathTransformation::Placement(axis);
    VekBody& profile = Run(Profile(Moved(Shaft(), placement), axis));
    EXPECT_LT(ShapeDistance(profile, Moved(ShaftProfile(), placement)), 1e-6)
        << direction.x << direction.y << direction.z;
  }
}

TEST_F(TurningProfile, OfARealPartIsAValidWire) {
  for (const char* name : {"screw.step", "Pump_Nut.brep"}) {
    VekBody& part = Model(name);
    const Operator op = Profile(part);
    EXPECT_THAT(Run(op), IsValidWire()) << name;
    EXPECT_EQ(op->BasicCheckJournal(), 0) << name;
  }
}

TEST_F(TurningProfile, RefusesWhatHasNoAxisOrNoVolume) {
  VekBody& box = Box(kOrigin, {1, 2, 3});
  VekBody& ball = Sphere(kOrigin, 5);
  EXPECT_TRUE(FailsCleanly([&] { Profile(box); }, kInvalidData));
  EXPECT_TRUE(FailsCleanly([&] { VekCreateTurningProfileOpe(&factory, &top_data, nullptr); }, kInvalidData));
  EXPECT_TRUE(FailsCleanly([&] { Profile(ball, VekMathAxis())->Run(); }, kInvalidData));
  // A body that is no solid is refused with a status, and RunForResult says why.
  const Operator skin = Profile(SkinOf(Shaft()));
  EXPECT_EQ(skin->Run(), 1);
  ASSERT_NE(skin->GetRefusal(), nullptr);
  EXPECT_EQ(skin->GetRefusal()->GetKey(), "TopOpInTurningProfileBody");
  try {
    skin->RunForResult();
    ADD_FAILURE() << "a skin gave a turning profile";
  } catch (const VekException& failure) {
    EXPECT_EQ(failure.Error().GetKey(), "TopOpIntEmptyResult");
    EXPECT_THAT(failure.Error().GetMessage(), testing::HasSubstr("(status 1): TopOpInTurningProfileBody: the body is "
                                                                 "not an exact solid"));
    ASSERT_EQ(failure.Error().GetDiagnoses().size(), 1u);
  }
}

TEST_F(TurningProfile, FollowsTheReleaseWeekOfEachStep) {
  // Before week 7 there is no section: the run succeeds without a result. Before week 10 the profile stays in its cut
  // plane, which fails the run. Before week 12 the output dump counts no edges.
  const VekScopeExit restore([previous = VekSetWeekVersioningLimit(-1)] { VekSetWeekVersioningLimit(previous); });
  VekBody& shaft = Shaft();
  struct Case {
    int last_week;
    int status;
    bool has_profile;
    bool counts_edges;
  };
  for (const Case& sample : {Case{6, 0, false, false}, Case{9, 1, false, false}, Case{11, 0, true, false},
                             Case{12, 0, true, true}, Case{-1, 0, true, true}}) {
    VekSetWeekVersioningLimit(sample.last_week);
    const Operator op = Profile(shaft);
    EXPECT_EQ(op->Run(), sample.status) << sample.last_week;
    // A failed run keeps its reason; a run that succeeds, even without a result, has none.
    EXPECT_EQ(op->GetRefusal() != nullptr, sample.status != 0) << sample.last_week;
    if (op->GetRefusal()) {
      EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpIntTurningProfileSection");
      EXPECT_THAT(op->GetRefusal()->GetMessage(), testing::HasSubstr("leaves the profile in its cutting plane"));
    }
    const VekBody* profile = op->GetResult();
    ASSERT_EQ(profile != nullptr, sample.has_profile) << sample.last_week;
    if (profile) {
      EXPECT_NEAR(Length(*profile), 70, 1e-6);
    }
    std::string output;
    VekNoxOutput dump(output);
    op->DumpOutput(dump);
    EXPECT_EQ(output.find("# Number of edges: 5\n") != std::string::npos, sample.counts_edges) << sample.last_week;
  }
}

}  // namespace

namespace {

/// The wire body of one edge on the line of an axis: the one body named "AxisBody" in the factory, if any.
class TurningAxisBody : public TurningProfile {
 protected:
  std::vector<const VekBody*> AxisBodies() {
    std::vector<const VekBody*> found;
    for (VekGeometry* object : factory.GetObjects(VekGeometricType::kBody))
      if (object->GetName() == "AxisBody") found.push_back(static_cast<const VekBody*>(object));
    return found;
  }
  /// The axis body lies on the line through `origin` along `direction`, runs that way, and crosses the whole body.
  void ExpectAxisBodyOn(const VekMathPoint& origin, const VekMathVector& direction) {
    const std::vector<const VekBody*> bodies = AxisBodies();
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_EQ(bodies.front()->GetEdges().size(), 1u);
    const VekEdge& edge = *bodies.front()->GetEdges().front();
    const VekMathPoint start = edge.GetStartVertex()->GetPosition();
    const VekMathPoint end = edge.GetEndVertex()->GetPosition();
    const VekMathLine line(origin, VekMathDirection(direction));
    for (const double fraction : {0.0, 0.25, 0.5, 1.0})
      EXPECT_LT(line.DistanceTo(edge.GetPoint(edge.GetLimits().At(fraction))), 1e-9);
    EXPECT_GT((end - start).Dot(direction), 200);
    EXPECT_LT((start - origin).Dot(direction), -100);
  }
};

TEST_F(TurningAxisBody, IsBuiltAtOnceForTheDefaultAxisAndByTheRunForAGivenOne) {
  VekBody& shaft = Shaft();
  {
    const Operator found = Profile(shaft);
    ExpectAxisBodyOn(kOrigin, kZ);
  }
  EXPECT_TRUE(AxisBodies().empty());
  const Operator given = Profile(shaft, VekMathAxis(kOrigin, kY, kX, -kZ));
  EXPECT_TRUE(AxisBodies().empty());
  EXPECT_NEAR(Length(Run(given)), 70, 1e-6);
  ExpectAxisBodyOn(kOrigin, -kZ);
}

// A new axis discards the axis body of the old one, and the run splits along the line of the new one: here the same
// line the other way, then a parallel line off the shaft, beyond which the whole section lies.
TEST_F(TurningAxisBody, FollowsTheAxisInForce) {
  VekBody& shaft = Shaft(0);
  const Operator op = Profile(shaft);
  const VekBody* first = AxisBodies().front();
  op->SetProfileAxis(VekMathAxis(kOrigin, kY, kX, -kZ));
  EXPECT_TRUE(AxisBodies().empty());
  EXPECT_NEAR(Length(Run(op)), 70, 1e-6);
  ExpectAxisBodyOn(kOrigin, -kZ);
  EXPECT_NE(AxisBodies().front(), first);

  const VekMathPoint off = {-20, 0, 0};
  op->SetProfileAxis(VekMathAxis(off, kY, kX, kZ));
  const VekBody& outline = Run(op);
  ExpectAxisBodyOn(off, kZ);
  // The section's whole outline, across the old axis too, and nothing along the new one.
  EXPECT_TRUE(outline.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(outline), 20 + 2 * (20 + 4 + 30) + 12, 1e-6);
}

}  // namespace
