#include <korvex/hatching/hatch_face.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "hatching/hatch_test.h"
#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

class HatchFace : public HatchTest {
 protected:
  /// Lines along x through y = 0.5 + k.
  void AddLinesAlongX(const VekRawColldouble& dashes = {}, double shift = 0) {
    const VekMathPoint2D origin = UV({0, 0.5, 0});
    const VekMathVector2D along = UV({1, 0.5, 0}) - origin;
    const double offset[] = {shift, 1};
    pattern_->AddLineFamily(std::atan2(along.y, along.x), origin, offset, dashes);
  }

  static Operator Create(VekFace& face) { return Operator(VekCreateHatchFaceOperatorBridge(&face, nullptr)); }
};

TEST_F(HatchFace, ClipsLinesToTheFaceAndItsHoles) {
  VekFace& face = PlanarFace(Rectangle(kOrigin, 40, 30), {Rectangle({15, 10, 0}, 10, 10)});
  AddLinesAlongX();
  Hatching hatching;
  EXPECT_TRUE(LeavesNothingBehind([&] { hatching = Hatch(Create(face)); }));
  EXPECT_EQ(hatching.dashes, 40);
  EXPECT_NEAR(hatching.length, 1100, 1e-6);
}

// Holes, a face against its surface, poles and faces that end on the seam of their surface, hatched by the lines
// v = 0.5 + k of (u, v): each line's dashes leave out what is not the face.
TEST_F(HatchFace, CountsTheDashesOfFacesWithHolesPolesAndSeams) {
  const auto face_of = [](const VekBody& body, auto is_it) {
    const std::vector<VekFace*> faces = body.GetFaces();
    return *std::ranges::find_if(faces, is_it);
  };
  const auto spans = [](double u, double v) {
    return [=](const VekFace* face) {
      const VekSurLimits box = face->Get2DBoundingBox();
      return std::abs(box.u.low - u) < 1e-6 && std::abs(box.v.low - v) < 1e-6 && !face->GetSurface()->As<VekPlane>();
    };
  };
  VekFace& holes = PlanarFace(Rectangle(kOrigin, 40, 30), {Rectangle({5, 5, 0}, 5, 5), Rectangle({15, 10, 0}, 10, 10),
                                                           Rectangle({30, 20, 0}, 5, 5)});
  // The half ball x > 0: its face that reaches the seam u = 10 pi runs from pole to pole.
  VekFace* half_ball = face_of(Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval,
                                                          Sphere(kOrigin, 5), Box({-10, -10, -10}, {0, 10, 10}))),
                               spans(7.5 * kPi, -2.5 * kPi));
  // A slot through a cylinder across its seam at x = 5 notches its faces at both ends, 5 asin(1/5) deep.
  VekFace* slotted =
      face_of(Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval,
                                         Cylinder(kOrigin, {0, 0, 10}, 5), Box({-10, -1, 2}, {10, 1, 8}))),
              spans(0, 0));
  VekFace* against = Revolve(Line({5, 0, 0}, {5, 0, 10}), kOrigin, kZ, 1.5 * kPi).GetFaces().front();
  ASSERT_EQ(against->GetSense(), -1);
  struct Case {
    const char* name;
    VekFace* face;
    int dashes;
    double length;
  };
  for (const Case& c :
       {Case{"three holes", &holes, 50, 1200 - 25 - 100 - 25}, Case{"half ball", half_ball, 16, 16 * 2.5 * kPi},
        Case{"slotted cylinder", slotted, 10, 10 * 5 * kPi - 12 * 5 * std::asin(0.2)},
        Case{"against its surface", against, 10, 10 * 7.5 * kPi}}) {
    SCOPED_TRACE(c.name);
    pattern_.reset(VekCreateGenericHatchPatternBridge());
    if (c.face == &holes) {
      AddLinesAlongX();
    } else {
      const double offset[] = {0, 1};
      pattern_->AddLineFamily(0, {0, 0.5}, offset);
    }
    Hatching hatching;
    EXPECT_TRUE(LeavesNothingBehind([&] { hatching = Hatch(Create(*c.face)); }));
    EXPECT_EQ(hatching.status, kVekOk);
    EXPECT_EQ(hatching.dashes, c.dashes);
    EXPECT_NEAR(hatching.length, c.length, 1e-6);
  }
}

TEST_F(HatchFace, FollowsACurvedBorderAsCloselyAsTheModeAsks) {
  const Operator op = Create(PlanarFace(Circle(kOrigin, kZ, 10)));
  AddLinesAlongX();
  const Hatching exact = Hatch(op);
  EXPECT_EQ(exact.dashes, 20);
  EXPECT_NEAR(exact.length, 315.24, 0.1);
  op->SetApproximationMode(1);
  EXPECT_THAT(exact.length - Hatch(op).length, testing::AllOf(testing::Gt(0.1), testing::Lt(6)));
}

TEST_F(HatchFace, ScalesThePatternAboutTheOrigin) {
  const Operator op = Create(PlanarFace(Rectangle(kOrigin, 40, 30), {Rectangle({15, 10, 0}, 10, 10)}));
  AddLinesAlongX();
  // Lines v = s (0.5 + k): 3000 lines, of which 1000 cross the hole.
  const Hatching fine = Hatch(op, 0, 0.01);
  EXPECT_EQ(fine.dashes, 4000);
  EXPECT_NEAR(fine.length, 110000, 1e-4);
  const Hatching coarse = Hatch(op, 0, 1e6);
  EXPECT_EQ(coarse.status, kVekOk);
  EXPECT_EQ(coarse.dashes, 0);
  // Turned by a quarter turn: lines u = 0.5 + k.
  const Hatching turned = Hatch(op, kPi / 2, 1);
  EXPECT_EQ(turned.dashes, 50);
  EXPECT_NEAR(turned.length, 1100, 1e-6);
}

TEST_F(HatchFace, RepeatsDashesAndDotsAndShiftsThemFromLineToLine) {
  const Operator op = Create(PlanarFace(Rectangle(kOrigin, 10, 2)));
  AddLinesAlongX({2, -1, 0, -1}, 1.5);
  // Dashes from 0, 4 and 8 with dots at 3 and 7; then from 1.5, 5.5 and 9.5 with dots at 0.5, 4.5 and 8.5.
  const Hatching hatching = Hatch(op);
  EXPECT_EQ(hatching.dashes, 6);
  EXPECT_EQ(hatching.dots, 5);
  EXPECT_NEAR(hatching.length, 10.5, 1e-9);
}

TEST_F(HatchFace, CoversTheParameterAreaOfAnyFaceAtAnyAngleAndScale) {
  const double offset[] = {0, 0.02};
  pattern_->AddLineFamily(0.3, {0, 0}, offset);
  pattern_->AddLineFamily(1.4, {0, 0}, offset);
  // Poles, a face that points against its surface, and a periodic surface; each face is a rectangle of (u, v).
  VekFace& reversed = *Face(Reversed(Rectangle(kOrigin, 8, 5))).GetFaces().front();
  const std::vector<VekFace*> cone_faces = Cone(kOrigin, {0, 0, 10}, 5, 0).GetFaces();
  VekFace* const cone =
      *std::ranges::find_if(cone_faces, [](const VekFace* face) { return face->GetSurface()->As<VekCone>(); });
  for (VekFace* face :
       {Sphere(kOrigin, 5).GetFaces().back(), Torus(kOrigin, kZ, 6, 2).GetFaces().back(), &reversed, cone}) {
    const VekSurLimits box = face->Get2DBoundingBox();
    auto op = std::make_unique<VekHatchFaceOperator>(*face, nullptr, factory.GetTolerance());
    op->SetMultiTasksMode(1);
    const double area = box.u.Span() * box.v.Span();
    EXPECT_NEAR(Hatch(std::move(op), 0.2, 2).length * 0.04 / 2, area, 1e-3 * area);
  }
}

TEST_F(HatchFace, AStripLimitsTheLinesAndIsTheResultOfAnEmptyPattern) {
  const Operator op = Create(PlanarFace(Rectangle(kOrigin, 40, 30)));
  EXPECT_EQ(Hatch(op).status, kVekOk);
  EXPECT_FALSE(Hatch(op).has_result);

  op->DefineALimitingBorderStrip(2);
  const Hatching outline = Hatch(op);
  EXPECT_EQ(outline.status, kVekOk);
  EXPECT_EQ(outline.dashes, 4);
  EXPECT_NEAR(outline.length, 124, 1e-6);
  EXPECT_LT(outline.first_start.DistanceTo(UV({2, 2, 0})), 1e-6);

  AddLinesAlongX();
  EXPECT_NEAR(Hatch(op).length, 1200 - 36 * 26, 1e-6);
  op->DefineALimitingBorderStrip(20);
  EXPECT_NEAR(Hatch(op).length, 1200, 1e-6);
  op->UnsetLimitingBorderStrip();
  EXPECT_EQ(Hatch(op).dashes, 30);
}

TEST_F(HatchFace, ARoundedStripKeepsItsWidthRoundAHole) {
  const Operator op = Create(PlanarFace(Rectangle(kOrigin, 40, 30), {Rectangle({15, 10, 0}, 10, 10)}));
  op->DefineALimitingBorderStrip(2, 0);
  EXPECT_NEAR(Hatch(op).length, 124 + 56, 1e-6);
  op->DefineALimitingBorderStrip(2, 1);
  EXPECT_NEAR(Hatch(op).length, 124 + 40 + 4 * kPi, 0.01);
}

// A hole 1 from the border: the strip of 2 joins round it to the border, and the rest of the face is a U.
TEST_F(HatchFace, AStripThatJoinsAHoleToTheBorderLeavesOneInnerOutline) {
  const Operator op = Create(PlanarFace(Rectangle(kOrigin, 40, 30), {Rectangle({15, 1, 0}, 10, 10)}));
  op->DefineALimitingBorderStrip(2);
  const Hatching outline = Hatch(op);
  EXPECT_EQ(outline.dashes, 8);
  EXPECT_NEAR(outline.length, 2 * (36 + 26) + 2 * 11, 1e-6);
  AddLinesAlongX();
  // By rows of lines: below the hole, beside it, beside its top, above it and along the top border.
  EXPECT_NEAR(Hatch(op).length, 40 + 30 + 9 * 8 + 2 * 18 + 15 * 4 + 2 * 40, 1e-6);
}

TEST_F(HatchFace, ReportsWhatItCannotHatch) {
  EXPECT_EQ(VekCreateHatchFaceOperatorBridge(nullptr, nullptr), nullptr);
  const Operator op = Create(PlanarFace(Rectangle(kOrigin, 40, 30)));
  AddLinesAlongX();
  for (const double scale : {0.0, -1.0, 1e-9, std::nan("")}) EXPECT_EQ(Hatch(op, 0, scale).status, kVekFail) << scale;
  EXPECT_EQ(Hatch(Create(*VekFace::Create(*factory.CreatePlane(VekMathOIJ)))).status, kVekFail);
}

TEST_F(HatchFace, TriesAgainAfterABorderThatCouldNotBeWalked) {
  const VekFace& rectangle = PlanarFace(Rectangle(kOrigin, 40, 30));
  VekFace& face = *VekFace::Create(*rectangle.GetSurface());
  AddLinesAlongX();
  const Operator op = Create(face);
  EXPECT_EQ(Hatch(op).status, kVekFail);

  // A hole whose edges lie on another plane, so that they have no (u, v) on this one: the outer loop alone is no
  // outline of the face.
  face.AddLoop(rectangle.GetOrientedEdges());
  VekLoop& hole = face.AddLoop(Face(Rectangle({15, 10, 0}, 10, 10)).GetFaces().front()->GetOrientedEdges());
  const Hatching failed = Hatch(op);
  EXPECT_EQ(failed.status, kVekFail);
  EXPECT_FALSE(failed.has_result);

  face.RemoveLoop(hole);
  const Hatching hatching = Hatch(op);
  EXPECT_EQ(hatching.status, kVekOk);
  EXPECT_EQ(hatching.dashes, 30);
  EXPECT_NEAR(hatching.length, 1200, 1e-6);
}

}  // namespace
