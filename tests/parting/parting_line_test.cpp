#include <korvex/parting/parting_line.h>
#include <vek/base/status.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/transformation.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "kit/replay.h"
#include "parting/parting_test.h"

VEK_LOADER(TopPartingLine);

namespace {

class PartingLine : public PartingTest {
 protected:
  Operator Pulled(const VekBody& body, const VekMathVector& pull) {
    Operator op = Make(body);
    op->SetViewDirection(VekMathDirection(pull));
    return op;
  }

  struct Sides {
    VekListPtrVekFace faces;
    VekRawCollint sides;
    double Area(int side) const {
      double area = 0;
      for (int i = 1; i <= faces.Size(); ++i)
        if (sides[i] == side) area += ::Area(*faces[i]);
      return area;
    }
  };
  static Sides SidesOf(VekTopPartingLine& op) {
    Sides sides;
    op.GetListOfFacesAndSides(sides.faces, sides.sides);
    return sides;
  }
};

TEST_F(PartingLine, SplitsASphereIntoTwoHalvesAlongThePull) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Pulled(sphere, {1, 1, 1});
  const VekBody& result = Run(op);
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_NE(&result, &sphere);
  EXPECT_NEAR(Volume(result), 4.0 / 3 * kPi * 1000, 1e-6 * 4189);
  const Sides sides = SidesOf(*op);
  ASSERT_EQ(sides.faces.Size(), sides.sides.Size());
  EXPECT_NEAR(sides.Area(+1), 200 * kPi, 1e-6 * 628);
  EXPECT_NEAR(sides.Area(-1), 200 * kPi, 1e-6 * 628);
  EXPECT_EQ(sides.Area(0), 0);
  // The faces on the side of the pull are those whose points lie on that side.
  for (int i = 1; i <= sides.faces.Size(); ++i) {
    for (const FaceSample& sample : SampleFaces(*VekBody::Create(*sides.faces[i]))) {
      EXPECT_GT(sides.sides[i] * sample.point.AsVector().Dot({1, 1, 1}), -1e-6);
    }
  }
  // Asked again, the same lists.
  const Sides again = SidesOf(*op);
  EXPECT_EQ(again.faces, sides.faces);
  EXPECT_EQ(again.sides, sides.sides);
}

TEST_F(PartingLine, LeavesTheVoidOfASolidWhole) {
  const VekBody& hollow = Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval,
                                                     Sphere(kOrigin, 10), Sphere({1, 0, 0}, 4)));
  const Operator op = Pulled(hollow, {1, 1, 1});
  const VekBody& result = Run(op);
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_NEAR(Volume(result), 4.0 / 3 * kPi * (1000 - 64), 1e-6 * 3921);
  // The void's faces come through as they were; only the outer sphere is cut along the great circle.
  const auto void_faces = [](const VekBody& body) {
    std::vector<double> areas;
    for (const VekFace* face : body.GetFaces()) {
      const VekMathPoint point = SampleFaces(*VekBody::Create(*const_cast<VekFace*>(face))).front().point;
      if (point.DistanceTo({1, 0, 0}) < 5) areas.push_back(Area(*face));
    }
    std::sort(areas.begin(), areas.end());
    return areas;
  };
  EXPECT_THAT(void_faces(result), testing::Pointwise(testing::DoubleNear(1e-9), void_faces(hollow)));
  EXPECT_GT(result.GetFaces().size(), hollow.GetFaces().size());
  const Sides sides = SidesOf(*op);
  EXPECT_NEAR(sides.Area(+1) + sides.Area(-1), 200 * kPi * 2 + 64 * kPi, 1e-6 * 1457);
}

TEST_F(PartingLine, LiesInTheDiametralPlaneOfAnEllipsoid) {
  // Where the normal (x/a^2, y/b^2, z/c^2) is at right angles to (1, 1, 1).
  const double a = 30, b = 20, c = 10;
  const VekBody& ellipsoid = NurbsEllipsoid(a, b, c);
  const Operator op = Pulled(ellipsoid, {1, 1, 1});
  const VekBody& result = Run(op);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_NEAR(Area(result), Area(ellipsoid), 1e-4 * Area(ellipsoid));
  const VekMathVector normal = VekMathVector(1 / (a * a), 1 / (b * b), 1 / (c * c)).Normalized();
  double parting_length = 0;
  for (const VekEdge* edge : result.GetEdges()) {
    const VekBody& piece = *VekBody::Create(*const_cast<VekEdge*>(edge));
    const std::vector<VekMathPoint> points = SampleEdges(piece, 32);
    if (std::abs(points[16].AsVector().Dot(normal)) > 0.5) continue;  // a border edge of the skin
    for (const VekMathPoint& point : points) EXPECT_LT(std::abs(point.AsVector().Dot(normal)), 0.002);
    parting_length += Length(*edge);
  }
  // The section of the ellipsoid by that plane, measured by its chords.
  const VekMathVector first = normal.Orthogonal().Normalized();
  const VekMathVector second = normal.Cross(first);
  double perimeter = 0;
  VekMathPoint previous;
  for (int i = 0; i <= 20000; ++i) {
    const double angle = 2 * kPi * i / 20000;
    const VekMathVector d = std::cos(angle) * first + std::sin(angle) * second;
    const double r = 1 / std::sqrt(d.x * d.x / (a * a) + d.y * d.y / (b * b) + d.z * d.z / (c * c));
    const VekMathPoint point = kOrigin + r * d;
    if (i > 0) perimeter += point.DistanceTo(previous);
    previous = point;
  }
  EXPECT_NEAR(parting_length, perimeter, 1e-4 * perimeter);
}

TEST_F(PartingLine, GivesABoxTopAheadBottomBehindAndWallsAlong) {
  const VekBody& box = Box({0, 0, 0}, {10, 20, 30});
  for (const bool sweep : {false, true}) {
    const Operator op = Pulled(box, kZ);
    if (sweep) op->SetVolumetricSweepMode(kZ, {});
    const VekBody& result = Run(op);
    EXPECT_EQ(result.GetFaces().size(), 6u);
    const Sides sides = SidesOf(*op);
    ASSERT_EQ(sides.faces.Size(), 6);
    for (int i = 1; i <= 6; ++i) {
      const double height = Center(*VekBody::Create(*sides.faces[i])).z;
      EXPECT_EQ(sides.sides[i], height > 29 ? 1 : height < 1 ? -1 : 0) << "at height " << height;
    }
  }
}

TEST_F(PartingLine, ListsOnlyTheLastRunsFaces) {
  // A sphere moving along z, then along x: the second run's lists hold its own faces, split across x.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Pulled(sphere, kZ);
  op->SetVolumetricSweepMode(kZ, {});
  ASSERT_EQ(op->Run(), 0);
  op->SetVolumetricSweepMode(kX, {});
  ASSERT_EQ(op->Run(), 0);
  const VekBody& result = *op->GetResult();
  const Sides sides = SidesOf(*op);
  ASSERT_EQ(sides.faces.Size(), static_cast<int>(result.GetFaces().size()));
  for (int i = 1; i <= sides.faces.Size(); ++i) {
    EXPECT_TRUE(result.Contains(*sides.faces[i]));
    EXPECT_EQ(sides.sides[i], Center(*VekBody::Create(*sides.faces[i])).x > 0 ? 1 : -1);
  }
}

TEST_F(PartingLine, UnderARotationEveryFaceKeepsOneSign) {
  // A cylinder turning about an axis beside it, while moving: n.v changes sign on its side and on its caps.
  const VekMathVector linear(0.3, 0, 0.2), angular(0, 0, 1);
  for (const VekBody* body_pointer : {&Cylinder({5, 0, -4}, {0, 0, 8}, 3), &Sphere({4, 1, 0}, 5)}) {
    const VekBody& body = *body_pointer;
    const Operator op = Pulled(body, linear);
    op->SetVolumetricSweepMode(linear, angular);
    const VekBody& result = Run(op);
    EXPECT_THAT(result, IsValidSolid());
    EXPECT_NEAR(Volume(result), Volume(body), 1e-6 * Volume(body));
    const Sides sides = SidesOf(*op);
    ASSERT_EQ(sides.faces.Size(), static_cast<int>(result.GetFaces().size()));
    EXPECT_GT(sides.faces.Size(), static_cast<int>(body.GetFaces().size()));
    for (int i = 1; i <= sides.faces.Size(); ++i) {
      ASSERT_NE(sides.sides[i], 0);
      // A face alone has the normal of its surface and sense; in the solid it also has its sign in the shell.
      const int outward = sides.faces[i]->GetOrientationIn(VekTopContext(result));
      for (const FaceSample& sample : SampleFaces(*VekBody::Create(*sides.faces[i]), 8)) {
        const VekMathVector velocity = linear + angular.Cross(sample.point.AsVector());
        // Near the parting line the product vanishes; a wrong side shows well away from it.
        EXPECT_GT(outward * sides.sides[i] * sample.normal.Dot(velocity.Normalized()), -1e-3)
            << "face " << i << " of " << sides.faces.Size() << " on "
            << sides.faces[i]->GetSurface()->GetMetaClass().GetName();
      }
    }
  }
}

TEST_F(PartingLine, SplitsAFreeFormShellInATurningMotionButGivesItNoSides) {
  // Each face of the split has one sign of n.v, away from the parting line; a shell bounds no solid, so it has no
  // side to tell.
  const VekMathVector linear(0.3, 0, 0.2), angular(0.2, 0, 1);
  const VekBody& ellipsoid = NurbsEllipsoid(6, 4, 3);
  const Operator op = Pulled(ellipsoid, linear);
  op->SetVolumetricSweepMode(linear, angular);
  const VekBody& result = Run(op);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_NEAR(Area(result), Area(ellipsoid), 1e-4 * Area(ellipsoid));
  EXPECT_GT(result.GetFaces().size(), ellipsoid.GetFaces().size());
  for (const VekFace* face : result.GetFaces()) {
    int positive = 0, negative = 0;
    for (const FaceSample& sample : SampleFaces(*VekBody::Create(*const_cast<VekFace*>(face)), 8)) {
      const double along = sample.normal.Dot(VekMathDirection(linear + angular.Cross(sample.point.AsVector())));
      positive += along > 1e-3;
      negative += along < -1e-3;
    }
    EXPECT_TRUE(positive == 0 || negative == 0) << positive << " " << negative;
  }
  EXPECT_EQ(SidesOf(*op).faces.Size(), 0);
}

TEST_F(PartingLine, JournalsTheSplitOrTheCopy) {
  // Every face of the result comes from a face of the input: by the split, or cell by cell from the copy.
  for (const VekMathVector& pull : {VekMathVector(1, 1, 1), kZ}) {
    const VekBody& body = pull == kZ ? Box({0, 0, 0}, {10, 20, 30}) : Sphere(kOrigin, 10);
    journal.Clear();
    const Operator op = Pulled(body, pull);
    const VekBody& result = Run(op);
    for (const VekFace* face : result.GetFaces()) {
      const std::vector<VekFace*> origins = journal.FindFirsts<VekFace>(*face);
      ASSERT_EQ(origins.size(), 1u);
      EXPECT_TRUE(body.Contains(*origins.front()));
    }
    // The result is declared a new state of the input, not a body built from it.
    const std::vector<VekJournalInput> inputs = op->GetInputObjects();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs.front().object.Get(), &body);
    EXPECT_EQ(inputs.front().type, VekTopCheckJournalType::kCarried);
    EXPECT_EQ(op->BasicCheckJournal(), 0);
  }
}

TEST_F(PartingLine, SplitsRealModelsIntoFacesOfOneSide) {
  const VekMathVector pull = VekMathVector(1, 2, 3).Normalized();
  for (const char* name : {"Pump_Nut.brep", "screw.step"}) {
    const VekBody& body = Model(name);
    const Operator op = Pulled(body, pull);
    const VekBody& result = Run(op);
    EXPECT_THAT(result, IsValidBody()) << name;
    EXPECT_EQ(result.GetNbDomains(), body.GetNbDomains()) << name;
    EXPECT_GT(result.GetFaces().size(), body.GetFaces().size()) << name;
    EXPECT_NEAR(Volume(result), Volume(body), 1e-6 * Volume(body)) << name;
    const Sides sides = SidesOf(*op);
    ASSERT_EQ(sides.faces.Size(), static_cast<int>(result.GetFaces().size())) << name;
    for (int i = 1; i <= sides.faces.Size(); ++i) {
      const int outward = sides.faces[i]->GetOrientationIn(VekTopContext(result));
      if (sides.sides[i] == 0) continue;
      for (const FaceSample& sample : SampleFaces(*VekBody::Create(*sides.faces[i]), 6))
        EXPECT_GT(outward * sides.sides[i] * sample.normal.Dot(pull), -1e-3) << name;
    }
  }
}

TEST_F(PartingLine, FailsWithoutAView) {
  // Also in the volumetric-sweep mode, whose motion only replaces the pull once one is set.
  const VekBody& sphere = Sphere(kOrigin, 10);
  for (const bool sweep : {false, true}) {
    const Operator op = Make(sphere);
    if (sweep) op->SetVolumetricSweepMode(kZ, {});
    EXPECT_EQ(op->Run(), kVekFail) << sweep;
    EXPECT_EQ(op->GetResult(), nullptr);
    ASSERT_NE(op->GetRefusal(), nullptr);
    EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpInPartingLineView");
  }
  EXPECT_EQ(VekCreateTopPartingLine(&factory, &top_data, nullptr), nullptr);
}

TEST_F(PartingLine, RunForResultSaysWhyTheRunWasRefused) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator blind = Make(sphere);
  try {
    blind->RunForResult();
    ADD_FAILURE() << "a run without a view gave a result";
  } catch (const VekException& failure) {
    EXPECT_EQ(failure.Error().GetKey(), "TopOpIntEmptyResult");
    EXPECT_THAT(failure.Error().GetMessage(), testing::HasSubstr("status -2147467259"));
    EXPECT_THAT(failure.Error().GetMessage(), testing::HasSubstr("no view direction or eye point was set"));
    ASSERT_EQ(failure.Error().GetDiagnoses().size(), 1u);
    EXPECT_EQ(failure.Error().GetDiagnoses().front()->GetKey(), "TopOpInPartingLineView");
  }
  Operator nan = Pulled(sphere, {1, 0, 0});
  nan->SetViewDirection(VekMathDirection::FromUnit({std::nan(""), 0, 0}));
  EXPECT_EQ(nan->Run(), kVekFail);
  EXPECT_THAT(nan->GetRefusal()->GetMessage(), testing::HasSubstr("not a finite number"));
  // A null vector is no pull either, though the direction type reads it as +x.
  nan->SetViewDirection(VekMathVector(0, 0, 0));
  EXPECT_EQ(nan->Run(), kVekFail);
  EXPECT_EQ(nan->GetRefusal()->GetKey(), "TopOpInPartingLineView");
  EXPECT_THAT(nan->GetRefusal()->GetMessage(), testing::HasSubstr("null vector"));
  nan->SetViewDirection(VekMathVector(1, 0, 0));
  EXPECT_EQ(nan->Run(), 0);
  // A run that succeeds forgets the last refusal.
  nan->SetViewDirection(VekMathDirection(VekMathVector(0, 0, 1)));
  EXPECT_EQ(nan->Run(), 0);
  EXPECT_EQ(nan->GetRefusal(), nullptr);
}

// The motor's solids touch along faces, where one reflect line cuts both: its edge bounds two faces of each solid.
TEST_F(PartingLine, CutsSolidsThatTouchAlongAFace) {
  const VekBody& motor = Model("Motor-c.brep");
  const Operator op = Pulled(motor, kZ);
  const VekBody& result = Run(op);
  const Sides sides = SidesOf(*op);
  // A split adds edges and faces, and neither loses nor gains any area.
  EXPECT_NEAR(Area(result), Area(motor), 1e-6 * Area(motor));
  // A lone face's normal is its surface's; in the solid it may be turned the other way.
  const VekTopContext in_result(result);
  for (int i = 1; i <= sides.faces.Size(); ++i) {
    const VekOrientation turned = sides.faces[i]->GetOrientationIn(in_result);
    for (const FaceSample& sample : SampleFaces(*VekBody::Create(*sides.faces[i]))) {
      const double facing = turned * sample.normal.Dot(kZ);
      if (std::abs(facing) > 1e-3) {
        EXPECT_EQ(sides.sides[i], facing > 0 ? 1 : -1);
      }
    }
  }
  EXPECT_GT(result.GetFaces().size(), motor.GetFaces().size());
}

TEST_F(PartingLine, CopiesABodyThatNeedsNoSplit) {
  // A cylinder pulled along its axis: its side grazes the pull all over.
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 10}, 4);
  const Operator op = Pulled(cylinder, kZ);
  const VekBody& result = Run(op);
  EXPECT_NE(&result, &cylinder);
  EXPECT_EQ(result.GetFaces().size(), cylinder.GetFaces().size());
  const Sides sides = SidesOf(*op);
  for (int i = 1; i <= sides.faces.Size(); ++i) {
    if (sides.faces[i]->GetSurface()->As<VekCylinder>()) {
      EXPECT_EQ(sides.sides[i], 0);
    }
  }
}

TEST_F(PartingLine, SeenFromAnEyeSplitsAtTheTangentCircle) {
  // From 26 away the tangent cone touches a sphere of radius 10 along a circle 100/26 from its centre.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Make(sphere);
  op->SetViewPoint({0, 0, 26});
  const VekBody& result = Run(op);
  EXPECT_NEAR(Volume(result), Volume(sphere), 1e-6 * Volume(sphere));
  double cap = 0;
  for (const VekFace* face : result.GetFaces())
    if (Center(*VekBody::Create(*const_cast<VekFace*>(face))).z > 100.0 / 26) cap += Area(*face);
  EXPECT_NEAR(cap, 2 * kPi * 10 * (10 - 100.0 / 26), 1e-6 * 400);
}

TEST_F(PartingLine, ReplaysToTheSameResult) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  {
    const Operator op = Pulled(sphere, {1, 1, 1});
    EXPECT_TRUE(RunsAndReplays(*op));
  }
  {
    const Operator op = Pulled(sphere, {1, 0, 0});
    op->SetVolumetricSweepMode({1, 0, 0}, {0, 0.5, 0});
    EXPECT_TRUE(RunsAndReplays(*op));
  }
}

TEST_F(PartingLine, RefusesAStreamOfAnUnknownVersion) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Pulled(sphere, kZ);
  VekNoxStream stream;
  op->WriteInput(stream);
  const std::string bytes = stream.GetBytes();
  // The operator's own block, of a version to come, after the common part.
  VekNoxStream common;
  op->VekTopOperator::WriteInput(common);
  VekNoxStream own;
  own.OpenWriteStreamHeader();
  own.WriteShort(9, "iVersion");
  own.CloseWriteStreamHeader();
  VekNoxStream bad(common.GetBytes() + own.GetBytes());
  EXPECT_EQ(VekLoadTopPartingLine(bad, 1, 1), nullptr);
  VekNoxStream good(bytes);
  const std::unique_ptr<VekNoxOperator> loaded(VekLoadTopPartingLine(good, 1, 1));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(dynamic_cast<VekTopPartingLine&>(*loaded).GetViewMode(), 1);
}

}  // namespace

namespace {

// Along (1, 2, 3), the bearing's split gives a face without an outer boundary, which comes from its face 75: the
// refusal keeps that face of the input, and a run that succeeds forgets it.
TEST_F(PartingLine, RefusedSplitKeepsTheFaceOfTheInput) {
  const VekBody& bearing = Model("bearing.iges");
  const Operator op = Pulled(bearing, {1, 2, 3});
  EXPECT_EQ(op->Run(), kVekFail);
  ASSERT_NE(op->GetRefusal(), nullptr);
  EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpIntPartingLineSplit");
  EXPECT_EQ(op->GetRefusal()->GetMessage(),
            "the faces could not be split along their reflect lines: a face has no outer boundary");
  EXPECT_EQ(op->GetRefusedFace(), bearing.GetFaces()[74]);
  op->SetViewDirection(VekMathDirection(VekMathVector(1, 0, 0)));
  EXPECT_EQ(op->Run(), 0);
  EXPECT_EQ(op->GetRefusedFace(), nullptr);
  if (op->GetResult()) factory.Remove(op->GetResult());
}

}  // namespace
