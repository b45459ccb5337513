#include <korvex/parting/parting_line.h>
#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/status.h>
#include <vek/base/stream.h>
#include <vek/base/text.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/validity.h"
#include "parting/parting_test.h"

VEK_LOADER(TopPartingLine);

namespace {

constexpr double kPi = std::numbers::pi;

class PartingBreak : public PartingTest {};

// Pulls through the poles and across them, on one solid and on two in one body, apart or overlapping, and a cylinder
// seen across its axis, whose side grazes the pull along two of its lines: each splits into halves of equal area, the
// volume kept. Solids of one body that overlap are cut by the parting line only, not by each other.
TEST_F(PartingBreak, SplitsThroughPolesAndAcrossAxesIntoEqualHalves) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& pair = Group({Sphere(kOrigin, 10), Sphere({30, 0, 0}, 10)});
  const VekBody& overlapping = Group({Sphere(kOrigin, 10), Sphere({12, 0, 0}, 10)});
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 10}, 4);
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector pull;
    double half, along;
  };
  for (const Case& c :
       {Case{"sphere across its poles", &sphere, kX, 200 * kPi, 0},
        Case{"sphere along its poles", &sphere, kZ, 200 * kPi, 0}, Case{"two spheres", &pair, {1, 1, 1}, 400 * kPi, 0},
        Case{"two overlapping spheres", &overlapping, {1, 1, 1}, 400 * kPi, 0},
        Case{"cylinder across its axis", &cylinder, kY, 40 * kPi, 32 * kPi}}) {
    SCOPED_TRACE(c.name);
    const Operator op = Make(*c.body);
    op->SetViewDirection(VekMathDirection(c.pull));
    const VekBody& result = Run(op);
    EXPECT_THAT(result, IsValidSolid());
    EXPECT_NE(&result, c.body);
    EXPECT_NEAR(Volume(result), Volume(*c.body), 1e-6 * Volume(*c.body));
    const Sides sides = SidesOf(*op);
    EXPECT_NEAR(sides.ahead, c.half, 1e-6 * c.half);
    EXPECT_NEAR(sides.behind, c.half, 1e-6 * c.half);
    EXPECT_NEAR(sides.along, c.along, 1e-9 + 1e-6 * c.along);
  }
}

// From an eye on a sphere, at its centre, inside a box or on the plane of one of its faces, every ray leaves the body
// through the faces it reaches: nothing faces the eye, and the plane through the eye lies along the rays.
TEST_F(PartingBreak, FromAnEyeOnOrInsideTheBodyEveryFaceIsAhead) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathPoint eye;
    double ahead, along;
  };
  for (const Case& c :
       {Case{"on the sphere", &sphere, {0, 0, 10}, 400 * kPi, 0}, Case{"at the centre", &sphere, kOrigin, 400 * kPi, 0},
        Case{"inside the box", &box, {2, 3, 4}, 600, 0}, Case{"on the floor of the box", &box, {5, 5, 0}, 500, 100},
        Case{"at a corner of the box", &box, kOrigin, 300, 300}}) {
    SCOPED_TRACE(c.name);
    const Operator op = Make(*c.body);
    op->SetViewPoint(c.eye);
    const VekBody& result = Run(op);
    EXPECT_THAT(result, IsValidSolid());
    EXPECT_NE(&result, c.body);
    EXPECT_EQ(result.GetFaces().size(), c.body->GetFaces().size());
    const Sides sides = SidesOf(*op);
    EXPECT_NEAR(sides.ahead, c.ahead, 1e-6 * c.ahead);
    EXPECT_NEAR(sides.behind, 0, 1e-9);
    EXPECT_NEAR(sides.along, c.along, 1e-9);
  }
}

// From an eye on a cylinder's side the rays graze it only along the line through the eye, where n.(P - E) touches 0
// without changing sign: all of it lies ahead.
TEST_F(PartingBreak, FromAnEyeOnACylindersSideAllOfItIsAhead) {
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 10}, 4);
  // On the rim, the plane of the top holds the eye and lies along its rays.
  struct Case {
    VekMathPoint eye;
    double along;
  };
  for (const auto& [eye, along] : {Case{{4, 0, 5}, 0}, Case{{0, 4, 10}, 16 * kPi}}) {
    SCOPED_TRACE(eye.z);
    const Operator op = Make(cylinder);
    op->SetViewPoint(eye);
    const VekBody& result = Run(op);
    EXPECT_THAT(result, IsValidSolid());
    EXPECT_NEAR(Volume(result), Volume(cylinder), 1e-6 * Volume(cylinder));
    const Sides sides = SidesOf(*op);
    EXPECT_NEAR(sides.ahead, 112 * kPi - along, 1e-6 * 112 * kPi);
    EXPECT_NEAR(sides.behind, 0, 1e-9);
    EXPECT_NEAR(sides.along, along, 1e-9);
  }
}

// A tool that turns about its own middle moves ahead with one half of each wall and behind with the other: the run
// cuts every wall there. Top and bottom slide in their own planes.
TEST_F(PartingBreak, APureRotationCutsEachWallAtTheAxis) {
  const VekBody& box = Box({-5, -5, 0}, {5, 5, 4});
  const Operator op = Make(box);
  op->SetViewDirection(VekMathDirection(1, 0, 0));
  op->SetVolumetricSweepMode({}, {0, 0, 1});
  const VekBody& result = Run(op);
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_NEAR(Volume(result), 400, 1e-9);
  const Sides sides = SidesOf(*op);
  EXPECT_EQ(sides.faces, 10);
  EXPECT_NEAR(sides.ahead, 80, 1e-9);
  EXPECT_NEAR(sides.behind, 80, 1e-9);
  EXPECT_NEAR(sides.along, 200, 1e-9);
  // A ball orbiting an axis beside it turns where its faces already meet: it keeps them, one side each.
  const VekBody& ball = Sphere({5, 0, 0}, 2);
  const Operator orbit = Make(ball);
  orbit->SetViewDirection(VekMathDirection(0, 1, 0));
  orbit->SetVolumetricSweepMode({}, {0, 0, 1});
  const VekBody& orbited = Run(orbit);
  EXPECT_THAT(orbited, IsValidSolid());
  EXPECT_NEAR(Volume(orbited), Volume(ball), 1e-6 * Volume(ball));
  const Sides halves = SidesOf(*orbit);
  EXPECT_NEAR(halves.ahead, 8 * kPi, 1e-6 * 8 * kPi);
  EXPECT_NEAR(halves.behind, 8 * kPi, 1e-6 * 8 * kPi);
}

// A still motion moves nothing ahead: the body is copied, and the faces are classified as the pull's default would.
// A pull or an eye that is not a number gives no result and leaves the factory as it was, also after a good run.
TEST_F(PartingBreak, AStillMotionCopiesAndAViewThatIsNoNumberFails) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  {
    const Operator op = Make(sphere);
    op->SetViewDirection(VekMathDirection(0, 0, 1));
    op->SetVolumetricSweepMode({}, {});
    const VekBody& result = Run(op);
    EXPECT_THAT(result, IsValidSolid());
    EXPECT_EQ(result.GetFaces().size(), sphere.GetFaces().size());
    EXPECT_EQ(SidesOf(*op).faces, static_cast<int>(sphere.GetFaces().size()));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const bool eye : {false, true}) {
    SCOPED_TRACE(eye ? "eye" : "pull");
    const Operator op = Make(sphere);
    op->SetViewDirection(VekMathDirection(1, 0, 0));
    const VekBody& first = op->RunForResult();
    if (eye) {
      op->SetViewPoint({nan, 0, 0});
    } else {
      op->SetViewDirection(VekMathDirection::FromUnit({nan, nan, nan}));
    }
    EXPECT_TRUE(LeavesNothingBehind([&] {
      int status = 0;
      const VekRef<VekError> error = VekCatch([&] { status = op->Run(); });
      EXPECT_TRUE(error || status != 0);
      EXPECT_EQ(op->GetResult(), nullptr);
      VekListPtrVekFace faces;
      VekRawCollint sides;
      op->GetListOfFacesAndSides(faces, sides);
      EXPECT_TRUE(faces.IsEmpty());
    }));
    EXPECT_THAT(first, IsValidSolid());
  }
}

// A box pulled along a diagonal has no reflect line: the engine says so, the split notes it and the run copies the box.
TEST_F(PartingBreak, NotesABodyWithoutReflectLinesAndCopiesIt) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const Operator op = Make(box);
  op->SetViewDirection(VekMathDirection(1, 1, 1));
  const VekTraceCapture trace;
  const VekBody& result = Run(op);
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("no reflect line (TopOpIntDraftInitialization)\n"));
  EXPECT_NE(&result, &box);
  EXPECT_EQ(result.GetFaces().size(), 6u);
  const Sides sides = SidesOf(*op);
  EXPECT_NEAR(sides.ahead, 1100, 1e-9);
  EXPECT_NEAR(sides.behind, 1100, 1e-9);
}

// A stream of the first version holds the view only: it loads a plain parting line.
TEST_F(PartingBreak, AFirstVersionStreamLoadsThePlainMode) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Make(sphere);
  VekNoxStream common;
  op->VekTopOperator::WriteInput(common);
  VekNoxStream own;
  own.OpenWriteStreamHeader();
  own.WriteShort(1, "iVersion");
  own.WriteShort(1, "ViewMode");
  for (const char* name : {"ViewPointX", "ViewPointY", "ViewPointZ", "ViewDirectionX", "ViewDirectionY"})
    own.WriteDouble(0, name);
  own.WriteDouble(2, "ViewDirectionZ");
  own.CloseWriteStreamHeader();
  VekNoxStream stream(common.GetBytes() + own.GetBytes());
  const std::unique_ptr<VekNoxOperator> loaded(VekLoadTopPartingLine(stream, 1, 1));
  ASSERT_NE(loaded, nullptr);
  auto& parting = dynamic_cast<VekTopPartingLine&>(*loaded);
  EXPECT_EQ(parting.GetViewMode(), 1);
  ASSERT_EQ(parting.Run(), 0);
  const Sides sides = SidesOf(parting);
  EXPECT_NEAR(sides.ahead, 200 * kPi, 1e-6 * 200 * kPi);
  EXPECT_NEAR(sides.behind, 200 * kPi, 1e-6 * 200 * kPi);
}

}  // namespace

namespace {

TEST_F(PartingBreak, DumpsItsInputViewAndMotion) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Make(sphere);
  const auto dump = [&] {
    std::string text;
    VekNoxOutput output(text);
    op->Dump(output);
    return text;
  };
  const std::string body =
      VekText("    * Input body #1 = ", sphere.GetMetaClass().GetName(), "#", sphere.GetPersistentTag(), "\n");
  const std::string level = VekText(GetNoxLevel(top_data.GetSoftwareConfiguration(), "dump"));
  EXPECT_EQ(dump(),
            "# -----------------------------\n#          TopPartingLine      \n"
            "# -----------------------------\n\n#  Contextual SoftwareConfig - NoxLevel = " +
                std::string(6 - level.size(), ' ') + level + "\n\n  Number of input bodies = 1\n" + body +
                "\n  View Mode = UnknownMode\n VolumetricSweepMode = FALSE\n\n");
  op->SetViewDirection(VekMathDirection(0, 0, 1));
  EXPECT_THAT(dump(), testing::HasSubstr("\n  View Mode = CylindricalMode\n  View Direction = (0, 0, 1)\n"
                                         " VolumetricSweepMode = FALSE\n\n"));
  op->SetViewPoint({1, 2, 3});
  op->SetVolumetricSweepMode({1, 0, 0}, {0, 0.5, 0});
  EXPECT_THAT(dump(), testing::HasSubstr("\n  View Mode = ConicalMode\n  View Point = (1, 2, 3)\n"
                                         " VolumetricSweepMode =  TRUE \n Linear Velocity =  (1, 0, 0)\n"
                                         " Angular Velocity = (0, 0.5, 0)\n\n"));
}

}  // namespace

namespace {

// Spheres, cylinders, cones, tori and boxes under random pulls, eyes outside them and motions: each splits into a valid
// solid of the same volume whose faces lie each on one side, away from the parting line, or fails with nothing left.
TEST_F(PartingBreak, RandomViewsOfPrimitivesGiveFacesOfOneSide) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  const std::vector<const VekBody*> bodies = {&Sphere({1, 2, 3}, 5), &Cylinder({0, 1, 0}, {1, 2, 6}, 3),
                                              &Cone({0, 0, 0}, {0, 1, 8}, 4, 1), &Torus({2, 0, 0}, {1, 0, 1}, 6, 2),
                                              &Box({-2, -3, -1}, {4, 2, 5})};
  int splits = 0;
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    std::array<double, 9> draws{};
    for (double& draw : draws) draw = unit(random);
    const VekBody& body = *bodies[trial % bodies.size()];
    const VekMathVector pull(draws[0], draws[1], draws[2]);
    const VekMathPoint eye = Center(body) + 40 * VekMathDirection(VekMathVector(draws[3], draws[4], draws[5]));
    const VekMathVector turn(draws[6], draws[7], draws[8]);
    const int kind = trial / static_cast<int>(bodies.size()) % 3;  // pull, eye, motion
    const Operator op = Make(body);
    if (kind == 1) {
      op->SetViewPoint(eye);
    } else {
      op->SetViewDirection(VekMathDirection(pull));
    }
    if (kind == 2) op->SetVolumetricSweepMode(pull, turn);
    int status = 0;
    const VekRef<VekError> error = VekCatch([&] { status = op->Run(); });
    ASSERT_EQ(error, nullptr) << error->GetMessage();
    if (status != 0) {
      EXPECT_EQ(op->GetResult(), nullptr);
      continue;
    }
    const VekBody& result = *op->GetResult();
    ++splits;
    EXPECT_THAT(result, IsValidSolid());
    EXPECT_NEAR(Volume(result), Volume(body), 1e-5 * Volume(body));
    VekListPtrVekFace faces;
    VekRawCollint sides;
    op->GetListOfFacesAndSides(faces, sides);
    ASSERT_EQ(faces.Size(), static_cast<int>(result.GetFaces().size()));
    for (int i = 1; i <= faces.Size(); ++i) {
      if (sides[i] == 0) continue;
      const int outward = faces[i]->GetOrientationIn(VekTopContext(result));
      for (const FaceSample& sample : SampleFaces(*VekBody::Create(*faces[i]), 6)) {
        const VekMathVector along = kind == 1   ? sample.point - eye
                                    : kind == 2 ? pull + turn.Cross(sample.point.AsVector())
                                                : pull;
        EXPECT_GT(outward * sides[i] * sample.normal.Dot(VekMathDirection(along)), -1e-3) << "face " << i;
      }
    }
  }
  EXPECT_EQ(splits, 30);
}

}  // namespace

namespace {

// Motions whose parting lines cross: a torus turning about an axis that crosses its tube just below the equator, where
// its faces meet, so that the parting circles cross the parting meridians a fifteenth from the faces' border; and a
// free-form ellipsoid turning about its middle axis, whose parting lines x = 0 and z = 0 cross where the axis leaves
// it, at still points of the motion, and run through its poles; the same ellipsoid turning about its other axes, where
// the parting lines run along its seam and the rows of its knots, or all meet at the poles. Every face lies on one
// side of the motion.
TEST_F(PartingBreak, CrossingPartingLinesLeaveEveryFaceOnOneSide) {
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector linear, angular;
    int faces;
  };
  const VekBody& ellipsoid = *VekBody::Create(*VekLump::Create(factory, NurbsEllipsoid(6, 4, 3).GetShells()));
  for (const Case& c :
       {Case{"torus", &Torus(kOrigin, kZ, 30, 10), {0.2, 0, 0}, {0, 1, 0}, 16},
        Case{"ellipsoid", &ellipsoid, {}, {0, 1, 0}, 8}, Case{"ellipsoid about x", &ellipsoid, {}, {1, 0, 0}, 4},
        Case{"ellipsoid about z", &ellipsoid, {}, {0, 0, 1}, 4}}) {
    SCOPED_TRACE(c.name);
    const Operator op = Make(*c.body);
    op->SetViewDirection(VekMathDirection(kX));
    op->SetVolumetricSweepMode(c.linear, c.angular);
    const VekBody& result = Run(op);
    EXPECT_THAT(result, IsValidSolid());
    EXPECT_NEAR(Volume(result), Volume(*c.body), 1e-6 * Volume(*c.body));
    VekListPtrVekFace faces;
    VekRawCollint sides;
    op->GetListOfFacesAndSides(faces, sides);
    ASSERT_EQ(faces.Size(), static_cast<int>(result.GetFaces().size()));
    EXPECT_EQ(faces.Size(), c.faces);
    for (int i = 1; i <= faces.Size(); ++i) {
      const int outward = faces[i]->GetOrientationIn(VekTopContext(result));
      for (const FaceSample& sample : SampleFaces(*VekBody::Create(*faces[i]), 8)) {
        const VekMathVector velocity = c.linear + c.angular.Cross(sample.point.AsVector());
        if (velocity.Norm() < 0.1) continue;  // near a still point the direction of the motion is undetermined
        EXPECT_GT(outward * sides[i] * sample.normal.Dot(VekMathDirection(velocity)), -1e-3)
            << "face " << i << " of area " << Area(*faces[i]);
      }
    }
  }
}

// A solid of revolution of a spline profile, pulled along and across its axis, and a free-form ellipsoid turning about
// an axis through its middle: the cuts either part two faces each and follow them within the resolution, or the run
// fails and leaves the factory as it was.
TEST_F(PartingBreak, ASplitWhoseCutsAreNotSoundIsNoResult) {
  const VekBody& vase = Revolve(
      Face(Chain({Spline({{0, 0, 0}, {3, 0, 1}, {2, 0, 4}, {4, 0, 7}, {0, 0, 9}}), Line({0, 0, 9}, {0, 0, 0})})),
      kOrigin, kZ, 2 * kPi);
  const VekBody& ellipsoid = *VekBody::Create(*VekLump::Create(factory, NurbsEllipsoid(6, 4, 3).GetShells()));
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector pull;
    std::optional<VekMathVector> turn;
  };
  for (const Case& c : {Case{"vase across", &vase, kX, {}}, Case{"vase slanted", &vase, {1, 0, 1}, {}},
                        Case{"ellipsoid about x", &ellipsoid, kX, kX}, Case{"ellipsoid about z", &ellipsoid, kX, kZ}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const Operator op = Make(*c.body);
      op->SetViewDirection(VekMathDirection(c.pull));
      if (c.turn) op->SetVolumetricSweepMode({}, *c.turn);
      int status = 0;
      ASSERT_EQ(VekCatch([&] { status = op->Run(); }), nullptr);
      if (status != 0) {
        EXPECT_EQ(status, kVekFail);
        EXPECT_EQ(op->GetResult(), nullptr);
        return;
      }
      EXPECT_THAT(*op->GetResult(), IsValidSolid(factory.GetResolution()));
      EXPECT_NEAR(Volume(*op->GetResult()), Volume(*c.body), 1e-6 * Volume(*c.body));
      factory.Remove(op->GetResult());
    }));
  }
}

}  // namespace
