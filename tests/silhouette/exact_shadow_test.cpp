#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <random>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "kit/validity.h"
#include "silhouette/silhouette_test.h"

namespace {

class ExactShadow : public SilhouetteTest {
 protected:
  /// The shadow on the plane through the origin with this normal, seen along it.
  Operator OnPlane(const std::vector<const VekBody*>& bodies, const VekMathVector& normal, bool external_only = false) {
    Operator op = Silhouette(bodies);
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, normal), 0, external_only);
    return op;
  }
};

TEST_F(ExactShadow, OfASphereIsAGreatDisc) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  const Operator op = OnPlane({&sphere}, {1, 2, 3});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  EXPECT_NEAR(Area(shadow), kPi * 100, 1e-6 * kPi * 100);
}

TEST_F(ExactShadow, OfABoxIsHalfItsProjectedFaces) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const Operator op = OnPlane({&box}, {1, 1, 1});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  EXPECT_NEAR(Area(shadow), 1100 / std::sqrt(3.0), 1e-6 * 635);
}

}  // namespace

namespace {

TEST_F(ExactShadow, OfATorusAlongItsAxisHasOneHole) {
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  {
    const Operator op = OnPlane({&torus}, kZ);
    VekBody& shadow = Run(op);
    ASSERT_THAT(shadow, IsValidBody());
    ASSERT_EQ(shadow.GetFaces().size(), 1u);
    EXPECT_EQ(shadow.GetFaces().front()->GetLoops().size(), 2u);
    EXPECT_NEAR(Area(shadow), kPi * (40 * 40 - 20 * 20), 1e-6 * 3769.911);
  }
  {
    const Operator op = OnPlane({&torus}, kZ, true);
    EXPECT_NEAR(Area(Run(op)), kPi * 40 * 40, 1e-6 * 5026.548);
  }
}

TEST_F(ExactShadow, OfTwoOverlappingSpheresIsTheUnionOfTheirDiscs) {
  const VekBody& left = Sphere({-6, 0, 0}, 10);
  const VekBody& right = Sphere({6, 0, 0}, 10);
  const Operator op = OnPlane({&left, &right}, kZ);
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  // Two discs less the lens between them, whose half-angle is acos(6 / 10).
  const double lens = 2 * 100 * std::acos(0.6) - 6 * 16;
  EXPECT_NEAR(Area(shadow), 2 * kPi * 100 - lens, 1e-6 * 538.8595);
}

}  // namespace

namespace {

TEST_F(ExactShadow, OfSampleModels) {
  struct Case {
    const char* name;
    VekMathVector normal;
    double area;
  };
  for (const Case& c : {Case{"screw.step", kZ, 301.595}, Case{"screw.step", {1, 2, 3}, 434.578},
                        Case{"Pump_Nut.brep", kZ, 795.02}, Case{"Pump_Nut.brep", {1, 2, 3}, 1864.41}}) {
    SCOPED_TRACE(std::string(c.name) + " along " + std::to_string(c.normal.x));
    const Operator op = OnPlane({&Model(c.name)}, c.normal);
    try {
      VekBody& shadow = Run(op);
      EXPECT_THAT(shadow, IsValidBody());
      EXPECT_NEAR(Area(shadow), c.area, 1e-3 * c.area);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

}  // namespace

namespace {

// Half of the ellipsoid with semi-axes 30, 20, 10 on the side y >= 0 or y <= 0, as an exact rational surface: the
// product of two circle arcs, stretched.
VekSurface& HalfEllipsoid(VekGeoFactory& factory, double side) {
  const double w = std::sqrt(0.5);
  const double around[5][3] = {{1, 0, 1}, {1, side, w}, {0, side, 1}, {-1, side, w}, {-1, 0, 1}};  // x, y, weight
  const double meridian[5][3] = {{0, -1, 1}, {1, -1, w}, {1, 0, 1}, {1, 1, w}, {0, 1, 1}};         // r, z, weight
  VekNurbsSurfaceData data{
      VekKnotVector::Clamped(2, {0, 0.5, 1}, 2), VekKnotVector::Clamped(2, {0, 0.5, 1}, 2), {}, {}};
  for (const auto& u : around) {
    for (const auto& v : meridian) {
      data.points.push_back({30 * u[0] * v[0], 20 * u[1] * v[0], 10 * v[1]});
      data.weights.push_back(u[2] * v[2]);
    }
  }
  return *factory.CreateNurbsSurface(data);
}

TEST_F(ExactShadow, OfANurbsEllipsoidIsItsProjectedEllipse) {
  const VekBody& ellipsoid = Sew({Skin(HalfEllipsoid(factory, 1)), Skin(HalfEllipsoid(factory, -1))});
  const Operator op = OnPlane({&ellipsoid}, {1, 1, 1});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_EQ(shadow.GetFaces().size(), 1u);
  // The projected area of an ellipsoid is pi a b c |n / (a, b, c)| for a unit normal n.
  const double expected = kPi * 6000 * std::sqrt((1.0 / 900 + 1.0 / 400 + 1.0 / 100) / 3);
  EXPECT_NEAR(Area(shadow), expected, 1e-4 * expected);
}

}  // namespace

namespace {}  // namespace

namespace {

TEST_F(ExactShadow, OfPumpNutAlongOneTwoThreeOnAScreenFaceKeepsItsSeeThroughHole) {
  // Seen along (1, 2, 3) the nut's bore shows a narrow lens of light; on a screen face across the view the shadow is
  // that of the plane normal to the view, stretched by 1 / cos of the angle between them.
  const Operator op = Silhouette({&Model("Pump_Nut.brep")});
  const VekBody& screen = Face(Rectangle({-1000, -1000, -400}, 2000, 2000));
  op->SetShadowScreen(&screen, 2, 1);
  op->SetViewDirection({-1, -2, -3});
  VekBody& shadow = Run(op);
  ASSERT_THAT(shadow, IsValidBody());
  ASSERT_EQ(shadow.GetFaces().size(), 1u);
  EXPECT_EQ(shadow.GetFaces().front()->GetLoops().size(), 2u);
  const double expected = 1864.41 * std::sqrt(14.0) / 3;
  EXPECT_NEAR(Area(shadow), expected, 1e-3 * expected);
}

TEST_F(ExactShadow, OfAScrewOnAScreenFaceHidesNoVisibleOutlineWhereItsFacesMeet) {
  // Along this view the lines of sight from the screw's outline pass close by the borders of faces next to it; only
  // the faces they truly cross hide the outline. The shadow on a screen face across the view is that of the fine
  // mesh on the plane normal to the view, stretched by 1 / cos of the angle between them.
  const ScratchFolder folder;
  const VekBody& screw = Model("screw.step");
  VekSaveModel(folder / "screw.stl", screw, 3e-3);
  const VekMathVector along(1.110401, -0.079564, 1.106777);
  const double faceted = Area(Run(OnPlane({VekLoadBody(factory, folder / "screw.stl")}, along)));
  const Operator op = Silhouette({&screw});
  const VekBody& screen = Face(Rectangle({-2000, -2000, -200}, 4000, 4000));
  op->SetShadowScreen(&screen, 2, 1);
  op->SetViewDirection(-1 * along);
  const double expected = faceted * along.Norm() / along.z;
  EXPECT_NEAR(Area(Run(op)), expected, 1e-3 * expected);
}

TEST_F(ExactShadow, OfAScrewOnAScreenFaceStitchesTheGapsOfItsProjectedOutline) {
  // Seen almost along its head, the screw's projected outline stops a few thousandths short of itself at three
  // places; the stitching closes those gaps in the projection. The screw is turned so that the view runs along -z
  // onto a screen face below it; the fine mesh gives the shadow on the plane normal to the view.
  const ScratchFolder folder;
  const VekBody& screw = Model("screw.step");
  VekSaveModel(folder / "screw.stl", screw, 3e-3);
  const VekMathVector along(0.491348, -0.649659, -0.050797);
  const double faceted = Area(Run(OnPlane({VekLoadBody(factory, folder / "screw.stl")}, along)));
  const VekMathVector unit = along / along.Norm();
  const VekMathVector axis = unit.Cross(kZ);
  const VekBody& turned =
      Moved(screw, VekMathTransformation::Rotation(VekMathLine(kOrigin, axis), std::acos(unit.Dot(kZ))));
  const Operator op = Silhouette({&turned});
  const VekBody& screen = Face(Rectangle({-2000, -2000, -400}, 4000, 4000));
  op->SetShadowScreen(&screen, 2, 1);
  op->SetViewDirection({0, 0, -1});
  EXPECT_NEAR(Area(Run(op)), faceted, 1e-3 * faceted);
}

TEST_F(ExactShadow, OnAScreenPlaneIsCastAlongItsNormalWhateverEyeWasSet) {
  // A screen plane sets the view along its normal, from the observer's side, in place of a view point set before; a
  // screen body is not seen from an eye at all.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box({-5, -5, 10}, {5, 5, 20});
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathPoint eye;
    double area;
  };
  for (const Case& c : {Case{"sphere", &sphere, {0, 0, 26}, kPi * 100}, Case{"box", &box, {1, 2, 40}, 100}}) {
    SCOPED_TRACE(c.name);
    Operator op = Silhouette({c.body});
    op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -10}, kZ), 0, 0);
    op->SetViewPoint(c.eye);
    VekBody& shadow = Run(op);
    ASSERT_THAT(shadow, IsValidBody());
    EXPECT_NEAR(Area(shadow), c.area, 1e-6 * c.area);
  }
  const VekBody& screen = Face(Rectangle({-50, -50, -10}, 100, 100));
  Operator op = Silhouette({&sphere});
  op->SetShadowScreen(&screen, 2, 1);
  op->SetViewPoint({0, 0, 26});
  EXPECT_TRUE(
      LeavesNothingBehind([&] { EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301")); }));
}

TEST_F(ExactShadow, RefusesAViewItCannotCast) {
  const VekBody& box = Box(kOrigin, {1, 2, 3});
  EXPECT_THAT([&] { Silhouette({&box})->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
  // On a screen plane neither a view along it nor an eye inside the box counts: the plane's normal is the view.
  for (const bool from_eye : {false, true}) {
    Operator op = OnPlane({&box}, kZ);
    if (from_eye) {
      op->SetViewPoint({0.5, 1, 1.5});
    } else {
      op->SetViewDirection({0, 1, 0});
    }
    EXPECT_NEAR(Area(Run(op)), 2, 1e-6 * 2);
  }
  {
    const VekBody& screen = Face(Rectangle({-50, -50, -10}, 100, 100));
    Operator op = Silhouette({&box});
    op->SetShadowScreen(&screen, 2, 1);
    op->SetViewDirection({0, 1, 0});
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8305"));
  }
  {
    Operator op = Silhouette({&box});
    op->SetViewPoint({0.5, 1, 1.5});
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8304"));
  }
}

}  // namespace

namespace {

class ExactOutline : public ExactShadow {};

TEST_F(ExactOutline, OfASphereIsOneGreatCircle) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  Operator op = Silhouette({&sphere});
  op->SetViewDirection({1, 2, 3});
  VekBody& outline = Run(op);
  EXPECT_NEAR(Length(outline), 20 * kPi, 1e-6 * 20 * kPi);
  for (const VekEdge* edge : outline.GetEdges()) {
    const VekMathPoint middle = edge->GetCurve()->EvalPoint(edge->GetLimits().Middle());
    EXPECT_NEAR((middle - VekMathPoint(1, 2, 3)).Norm(), 10, 1e-6);
    EXPECT_NEAR((middle - VekMathPoint(1, 2, 3)).Dot(VekMathDirection(1, 2, 3)), 0, 1e-6);
  }
}

TEST_F(ExactOutline, FromAnEyeIsTheCircleOfTangency) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  Operator op = Silhouette({&sphere});
  op->SetViewPoint({0, 0, 26});
  EXPECT_NEAR(Length(Run(op)), 2 * kPi * 240 / 26, 1e-6 * 58);
}

TEST_F(ExactOutline, OfATiltedTorusIsWhatIndependentRaysSee) {
  // The torus R30 r10 about (0, 1, 1), seen along -z: every point of its visible outline lies on the torus where the
  // view grazes it, and the way to the observer stays outside it.
  const VekMathDirection axis(0, 1, 1);
  const VekBody& torus = Torus(kOrigin, axis, 30, 10);
  Operator op = Silhouette({&torus});
  op->SetViewDirection({0, 0, -1});
  VekBody& outline = Run(op);
  const auto inside = [&](const VekMathPoint& p) {  // negative inside the torus
    const double along = p.AsVector().Dot(axis);
    const double across = (p.AsVector() - along * axis).Norm();
    return (across - 30) * (across - 30) + along * along - 100;
  };
  int samples = 0;
  for (const VekEdge* edge : outline.GetEdges()) {
    for (double fraction : {0.2, 0.5, 0.8}) {
      const VekMathPoint p = edge->GetCurve()->EvalPoint(edge->GetLimits().At(fraction));
      EXPECT_NEAR(inside(p), 0, 1e-3);
      // The gradient of the implicit form is the normal: it must be normal to the view.
      const double h = 1e-5;
      const double dz = (inside(p + VekMathVector(0, 0, h)) - inside(p - VekMathVector(0, 0, h))) / (2 * h);
      const double dx = (inside(p + VekMathVector(h, 0, 0)) - inside(p - VekMathVector(h, 0, 0))) / (2 * h);
      const double dy = (inside(p + VekMathVector(0, h, 0)) - inside(p - VekMathVector(0, h, 0))) / (2 * h);
      EXPECT_NEAR(dz / std::sqrt(dx * dx + dy * dy + dz * dz), 0, 1e-4);
      for (double s = 0.05; s < 120; s += 0.05) EXPECT_GT(inside(p + VekMathVector(0, 0, s)), 0) << s;
      ++samples;
    }
  }
  EXPECT_GT(samples, 0);
  // Seen from above, the outer rim is visible all round: the outline is at least that long.
  EXPECT_GT(Length(outline), 2 * kPi * 40 * std::sqrt(0.5));
}

}  // namespace

namespace {

// The exact shadow against that of a fine mesh of the same model, which the mesh run casts triangle by triangle.
TEST_F(ExactShadow, AgreesWithTheShadowOfAFineMeshAlongRandomDirections) {
  const ScratchFolder folder;
  std::mt19937 random(20261228);
  std::normal_distribution<double> normal;
  for (const char* name : {"screw.step", "Pump_Nut.brep"}) {
    const VekBody& model = Model(name);
    const std::string path = folder / (std::string(name) + ".stl");
    VekSaveModel(path, model, 3e-3);
    const VekBody& mesh = *VekLoadBody(factory, path);
    for (int trial = 0; trial < 50; ++trial) {
      const VekMathVector direction(normal(random), normal(random), normal(random));
      SCOPED_TRACE(std::string(name) + " along " + std::to_string(direction.x) + ", " + std::to_string(direction.y) +
                   ", " + std::to_string(direction.z));
      try {
        const double exact = Area(Run(OnPlane({&model}, direction)));
        const double faceted = Area(Run(OnPlane({&mesh}, direction)));
        EXPECT_NEAR(exact, faceted, 1e-3 * faceted);
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(ExactShadow, KeepsTheShortStretchesBetweenOutlinesThatNearlyMeet) {
  // Seen almost in the plane of its head, the screw's rim is a flat ellipse: the rulings of the shank end on it a
  // little more than a gap apart, and the stretch of the rim between them must stay, or the outline has a hole.
  const VekBody& model = Model("screw.step");
  const VekMathVector direction(-0.90298140886945699, 0.35651132500968535, 0.038885128213964476);
  const ScratchFolder folder;
  const std::string path = folder / "screw.stl";
  VekSaveModel(path, model, 3e-3);
  const double faceted = Area(Run(OnPlane({VekLoadBody(factory, path)}, direction)));
  VekBody& shadow = Run(OnPlane({&model}, direction));
  ASSERT_THAT(shadow, IsValidBody());
  EXPECT_NEAR(Area(shadow), faceted, 1e-3 * faceted);
}

TEST_F(ExactShadow, OfARevolvedCircleIsThatOfItsTorus) {
  // The same torus as a circle swept about z: its faces are surfaces of revolution, whose outline is traced.
  const VekBody& torus = Revolve(Circle({30, 0, 0}, kY, 10));
  Operator op = Silhouette({&torus});
  op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -20}, kZ), 0, 0);
  EXPECT_NEAR(Area(Run(op)), kPi * (40 * 40 - 20 * 20), 1e-4 * 3769.911);
}

}  // namespace

namespace {

class ReflectLines : public KernelTest {};

TEST_F(ReflectLines, OfARotatingSphereFollowTheVelocityField) {
  // Moving with L + W x P, L = (0, 0, 1) and W = (0, 0, 1), a sphere about the origin has P parallel to its normal, so
  // n.v = n.L: the equator, which the tracer must find since no closed form covers a velocity field.
  const VekBody& sphere = Sphere(kOrigin, 10);
  VekBody& lines = *VekCreateTopReflectLine(factory, sphere, VekReflectView::Moving({0, 0, 1}, {0, 0, 1}));
  EXPECT_NEAR(Length(lines), 20 * kPi, 1e-5 * 20 * kPi);
  for (const VekEdge* edge : lines.GetEdges())
    EXPECT_NEAR(edge->GetCurve()->EvalPoint(edge->GetLimits().Middle()).z, 0, 1e-6);
}

TEST_F(ReflectLines, OfACylinderAreTwoRulingsAndOfAPlaneNone) {
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 30}, 5);
  // Seen along x: the rulings at y = +5 and y = -5, each 30 long; the end discs are planes and add nothing.
  EXPECT_NEAR(Length(*VekCreateTopReflectLine(factory, cylinder, VekReflectView::Along({1, 0, 0}))), 60, 1e-6 * 60);
  const VekBody& box = Box(kOrigin, {1, 1, 1});
  EXPECT_THAT(
      [&] {
        VekCreateTopReflectLine(factory, box, VekReflectView::Along({1, 2, 3}));
      },
      ThrowsKey("TopOpIntDraftInitialization"));
}

// A fillet whose border touches a wall seen edge-on: a quarter of a torus tube, u in [-pi/4, pi/4] about its axis and
// v in [0, pi/2] round the tube, seen along z with its axis (1, 0, 1.5e-7) a little off the screen, as a model file
// writes it. Its outline is the meridian u = 0, 10 * pi / 2 long in the plane of the axis and y, up to the border
// circle v = pi/2, where the normal is the axis. Beside that border n.z is 1.5e-7 at most, and the zero set bends
// round within 1e-6 of it on one side of the meridian: that stretch is the border itself, not a second reflect line.
TEST_F(ReflectLines, OfAFilletLeaningOffTheViewEndWhereItsBorderTouchesTheWall) {
  const VekMathAxis frame = VekMathAxis::FromThird(kOrigin, VekMathDirection(1, 0, 1.5e-7), kY);
  VekTorus& torus = *factory.CreateTorus(frame, 30, 10);
  const double su = torus.GetScale(VekSurDirection::kU), sv = torus.GetScale(VekSurDirection::kV);
  const VekSurLimits quarter = VekSurLimits::Between({-su * kPi / 4, 0}, {su * kPi / 4, sv * kPi / 2});
  const VekBody& fillet = Result(VekCreateTopSkin(factory, {}, torus, quarter));
  VekBody& lines = *VekCreateTopReflectLine(factory, fillet, VekReflectView::Along({0, 0, 1}));
  EXPECT_NEAR(Length(lines), 10 * kPi / 2, factory.GetResolution());
  const VekMathVector across = frame.GetSecondDirection();  // the normal of the meridian's plane
  for (const VekEdge* edge : lines.GetEdges()) {
    for (const double at : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const VekMathPoint point = edge->GetCurve()->EvalPoint(edge->GetLimits().At(at));
      EXPECT_NEAR((point - kOrigin).Dot(across), 0, factory.GetResolution());
    }
  }
}

}  // namespace

namespace {

TEST_F(ReflectLines, OfANurbsEllipsoidAreOneClosedWireInItsDiametralPlane) {
  // Pulled along (1, 1, 1), the ellipsoid x^2/900 + y^2/400 + z^2/100 = 1 turns where its normal, which is along
  // (x/900, y/400, z/100), is normal to the pull: on the plane x/900 + y/400 + z/100 = 0.
  // One rational surface closed round z, with its poles, which the kernel cuts into faces.
  const double w = std::sqrt(0.5);
  const double around[9][3] = {{1, 0, 1},   {1, 1, w},  {0, 1, 1},  {-1, 1, w}, {-1, 0, 1},
                               {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
  const double meridian[5][3] = {{0, -1, 1}, {1, -1, w}, {1, 0, 1}, {1, 1, w}, {0, 1, 1}};
  VekNurbsSurfaceData data{
      VekKnotVector::Clamped(2, {0, 1, 2, 3, 4}, 2), VekKnotVector::Clamped(2, {0, 1, 2}, 2), {}, {}};
  for (const auto& u : around) {
    for (const auto& v : meridian) {
      data.points.push_back({30 * u[0] * v[0], 20 * u[1] * v[0], 10 * v[1]});
      data.weights.push_back(u[2] * v[2]);
    }
  }
  const VekBody& ellipsoid = Skin(*factory.CreateNurbsSurface(data));
  VekBody& lines = *VekCreateTopReflectLine(factory, ellipsoid, VekReflectView::Along({1, 1, 1}));
  const VekMathVector normal =
      VekMathVector(1.0 / 900, 1.0 / 400, 1.0 / 100) / VekMathVector(1.0 / 900, 1.0 / 400, 1.0 / 100).Norm();
  for (const VekEdge* edge : lines.GetEdges()) {
    for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0})
      EXPECT_NEAR(edge->GetCurve()->EvalPoint(edge->GetLimits().At(fraction)).AsVector().Dot(normal), 0, 0.002);
  }
  // Closed: every vertex joins two pieces.
  for (const VekVertex* vertex : lines.GetVertices()) {
    int ends = 0;
    for (const VekEdge* edge : lines.GetEdges()) {
      for (const VekVertex* end : edge->GetVertices()) ends += end == vertex;
    }
    EXPECT_EQ(ends, 2);
  }
  EXPECT_EQ(lines.GetDomains().size(), 1u);
}

}  // namespace
