// The sides that the exact run gives its outlines and shadows, checked against the geometry itself: the matter must lie
// on the left of every oriented outline edge as the observer sees it (across the outward normal of the surface), the
// wires on a screen must enclose the shadow's area on their left, and every area must be the one that mathematics or a
// fine mesh of the same bodies gives.

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/geometry/factory.h>
#include <vek/math/plane.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "kit/validity.h"
#include "silhouette/silhouette_test.h"

namespace {

/// The outward normal of a body at a point of its surface.
using OutwardNormal = std::function<VekMathVector(const VekMathPoint&)>;

VekMathVector Unit(const VekMathVector& vector) { return (1 / vector.Norm()) * vector; }

/// A convex body: outward from a point inside it, which serves for the side of the outline, not for n.v.
OutwardNormal AwayFrom(const VekMathPoint& center) {
  return [center](const VekMathPoint& point) { return Unit(point - center); };
}

OutwardNormal TorusNormal(const VekMathPoint& center, const VekMathVector& axis, double major) {
  return [=](const VekMathPoint& point) {
    const VekMathVector a = Unit(axis);
    const VekMathVector radial = (point - center) - ((point - center).Dot(a)) * a;
    const VekMathPoint core = center + (major / radial.Norm()) * radial;
    return Unit(point - core);
  };
}

class OutlineSides : public SilhouetteTest {
 protected:
  /// Each edge of the wires walked as its wire runs it, `steps` pieces an edge.
  template <class Visit>
  static void Walk(const VekBody& wires, int steps, Visit visit) {
    for (const VekWire* wire : wires.GetWires()) {
      for (const VekOrientedEdge& oriented : wire->GetOrientedEdges()) {
        const VekEdge& edge = *oriented.cell;
        const double start = edge.GetStartParam(oriented.orientation), end = edge.GetEndParam(oriented.orientation);
        for (int k = 0; k < steps; ++k)
          visit(edge, oriented.orientation, start + (end - start) * k / steps, start + (end - start) * (k + 1) / steps);
      }
    }
  }

  /// The area that the wires keep on their left, seen by an observer who looks along `view`: that of inscribed
  /// polygons of two fineness, whose error falls as the square of the step, extrapolated.
  static double SignedArea(const VekBody& wires, const VekMathVector& view) {
    const VekMathPlane plane(kOrigin, -1 * Unit(view));
    const auto polygon = [&](int steps) {
      double area = 0;
      Walk(wires, steps, [&](const VekEdge& edge, int, double a, double b) {
        const VekMathPoint2D p = plane.GetCoordinates(edge.GetPoint(a));
        const VekMathPoint2D q = plane.GetCoordinates(edge.GetPoint(b));
        area += (p.x * q.y - q.x * p.y) / 2;
      });
      return area;
    };
    return (4 * polygon(400) - polygon(200)) / 3;
  }

  struct SideCheck {
    int samples = 0;
    int wrong = 0;        // the outward normal on the left of the edge
    double worst_nv = 0;  // |n.v| at the samples, on smooth outlines
  };

  /// Walks the oriented outline: at each sample, the left of the edge as the observer sees it must point into the
  /// matter, across the outward normal. `eye` is the view point of a conical view, else the view runs along `view`.
  static SideCheck CheckSides(const VekBody& wires, const OutwardNormal& normal, const VekMathVector& view,
                              const VekMathPoint* eye = nullptr) {
    SideCheck check;
    Walk(wires, 8, [&](const VekEdge& edge, int orientation, double a, double) {
      const VekMathPoint point = edge.GetPoint(a);
      const VekMathVector tangent = edge.GetTangent(a, orientation);
      const VekMathVector sight = Unit(eye ? point - *eye : view);
      const VekMathVector left = (-1 * sight).Cross(tangent);
      // Where the edge runs along the line of sight its image turns back (a cusp) and has no side there.
      if (left.Norm() < 1e-6) return;
      const VekMathVector n = normal(point);
      // Across the image only: the normal's part along the sight does not tell a side.
      const VekMathVector across = n - n.Dot(sight) * sight;
      ++check.samples;
      if (left.Dot(across) >= 0) ++check.wrong;
      check.worst_nv = std::max(check.worst_nv, std::abs(n.Dot(sight)));
    });
    return check;
  }

  /// The shadow on the plane through the origin, seen along `view` from the plane's side: as faces, or as the wires
  /// that bound them (the external and internal outlines, without the inner ones that lie inside the shadow).
  Operator OnScreen(const std::vector<const VekBody*>& bodies, const VekMathVector& view, bool wires) {
    Operator op = Silhouette(bodies);
    if (wires) {
      op->EnableWireMode();
      op->SetSilhouetteSelectionMode(kBoundingTypes, 0);
    }
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, -1 * view), 0, 0);
    return op;
  }
  static constexpr int kBoundingTypes = 3;

  /// Runs the operator, hands its result to `look` and removes everything: nothing of the run may stay behind.
  void RunAndClean(std::unique_ptr<VekTopSilhouette> op, const std::function<void(VekBody&)>& look) {
    EXPECT_TRUE(LeavesNothingBehind([&] {
      VekBody& result = Run(op);
      look(result);
      op.reset();
      factory.Remove(&result);
    }));
  }

  /// The shadow of fine meshes of the bodies on the plane through the origin normal to the view.
  double MeshShadowArea(const std::vector<const VekBody*>& bodies, const VekMathVector& view) {
    const ScratchFolder folder;
    std::vector<const VekBody*> meshes;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      const std::string path = folder / ("body" + std::to_string(k) + ".stl");
      VekSaveModel(path, *bodies[k], 1e-3);
      meshes.push_back(VekLoadBody(factory, path));
    }
    return Area(Run(OnScreen(meshes, view, false)));
  }
};

TEST_F(OutlineSides, ShadowsOfBodiesThatTouchOrCrossOnTheScreenAreTheirUnion) {
  struct Case {
    const char* name;
    std::vector<const VekBody*> bodies;
    VekMathVector view;
    double area;  // 0: that of their fine meshes
  };
  const Case cases[] = {
      {"two boxes that share a face", {&Box(kOrigin, {10, 10, 10}), &Box({10, 0, 0}, {20, 10, 10})}, kZ, 200},
      {"two boxes that share a face, aslant",
       {&Box(kOrigin, {10, 10, 10}), &Box({10, 0, 0}, {20, 10, 10})},
       {1, 2, 3},
       0},
      {"two boxes that share an edge", {&Box(kOrigin, {10, 10, 10}), &Box({10, 10, 0}, {20, 20, 10})}, kZ, 200},
      {"two boxes that share a face, along it", {&Box(kOrigin, {10, 10, 10}), &Box({10, 0, 0}, {20, 10, 10})}, kY, 200},
      {"two stacked cylinders, across",
       {&Cylinder(kOrigin, {0, 0, 10}, 5), &Cylinder({0, 0, 10}, {0, 0, 6}, 3)},
       kX,
       136},
      {"a ball resting on a box, from the side",
       {&Box({-10, -10, -4}, {10, 10, 0}), &Sphere({0, 0, 5}, 5)},
       kY,
       80 + 25 * kPi},
      {"two spheres that touch on the screen", {&Sphere({-5, 0, 0}, 5), &Sphere({5, 0, 20}, 5)}, kZ, 50 * kPi},
      {"a sphere wholly behind a box", {&Box({-10, -10, 10}, {10, 10, 12}), &Sphere(kOrigin, 5)}, kZ, 400},
      {"a sphere half behind a box", {&Box({0, -10, 10}, {20, 10, 12}), &Sphere(kOrigin, 5)}, kZ, 400 + 12.5 * kPi},
      {"three crossing bars",
       {&Cylinder({-20, 0, 0}, {40, 0, 0}, 2), &Cylinder({0, -20, 3}, {0, 40, 0}, 2),
        &Cylinder({-14, -14, 6}, {28, 28, 0}, 2)},
       {0.2, 0.1, 1},
       0},
      {"a sphere through a cylinder", {&Cylinder({0, 0, -10}, {0, 0, 20}, 3), &Sphere({2, 0, 0}, 4)}, {1, 0.5, 0.3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double expected = c.area > 0 ? c.area : MeshShadowArea(c.bodies, c.view);
    const double tolerance = (c.area > 0 ? 1e-6 : 1e-3) * expected;
    RunAndClean(OnScreen(c.bodies, c.view, false), [&](VekBody& shadow) {
      EXPECT_THAT(shadow, IsValidBody());
      EXPECT_NEAR(Area(shadow), expected, tolerance);
    });
    // As wires, the shadow lies on their left: they enclose its area with their sense.
    RunAndClean(OnScreen(c.bodies, c.view, true),
                [&](VekBody& outline) { EXPECT_NEAR(SignedArea(outline, c.view), expected, tolerance); });
  }
}

TEST_F(OutlineSides, FacesSeenEdgeOnCastTheBandThatTheirBodyCovers) {
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector view;
    double area;
  };
  const Case cases[] = {
      {"a box along an edge", &Box(kOrigin, {10, 20, 30}), kX, 600},
      {"a box along an edge, reversed", &Box(kOrigin, {10, 20, 30}), -1 * kY, 300},
      {"a thin plate along its plane", &Box(kOrigin, {10, 10, 0.1}), kX, 1},
      {"a cylinder across its axis", &Cylinder(kOrigin, {0, 0, 20}, 5), kY, 200},
      {"a cylinder along its axis", &Cylinder(kOrigin, {0, 0, 20}, 5), kZ, 25 * kPi},
      {"a cone across its axis", &Cone(kOrigin, {0, 0, 10}, 5, 0), kX, 50},
      {"a frustum across its axis", &Cone(kOrigin, {0, 0, 10}, 5, 2), -1 * kY, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunAndClean(OnScreen({c.body}, c.view, false),
                [&](VekBody& shadow) { EXPECT_NEAR(Area(shadow), c.area, 1e-6 * c.area); });
    RunAndClean(OnScreen({c.body}, c.view, true),
                [&](VekBody& outline) { EXPECT_NEAR(SignedArea(outline, c.view), c.area, 1e-6 * c.area); });
  }
}

TEST_F(OutlineSides, AnEyeCloseToABodySeesTheRimOfItsTangentCone) {
  // From an eye at distance d from the centre of a ball of radius R, the outline is the circle of radius
  // R sqrt(1 - R^2 / d^2) where the tangent cone touches it. The view line is taken from the samples of the split
  // ball: from an eye so close that the rim spreads over nearly a half-space, samples off to one side may lie behind
  // the eye across that line, and the run then refuses the eye rather than guess.
  const double R = 10;
  const VekMathPoint center(1, 2, 3);
  const VekBody& ball = Sphere(center, R);
  int seen = 0;
  for (const double d : {10.01, 10.5, 12.0, 40.0}) {
    for (const VekMathVector& toward : {VekMathVector(0, 0, 1), VekMathVector(1, -2, 0.5), VekMathVector(-3, 1, -2)}) {
      SCOPED_TRACE("eye at " + std::to_string(d) + " toward " + std::to_string(toward.x) + ", " +
                   std::to_string(toward.y) + ", " + std::to_string(toward.z));
      const VekMathPoint eye = center + d * Unit(toward);
      Operator op = Silhouette({&ball});
      op->SetViewPoint(eye);
      VekBody* outline = nullptr;
      const bool clean = LeavesNothingBehind([&] {
        const VekRef<VekError> error = VekCatch([&] { outline = &Run(op); });
        if (error) {
          EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8304");
          EXPECT_LT(d, 12);
          return;
        }
        ++seen;
        EXPECT_NEAR(Length(*outline), 2 * kPi * R * std::sqrt(1 - R * R / (d * d)), 1e-6 * R);
        const SideCheck sides = CheckSides(*outline, AwayFrom(center), {}, &eye);
        EXPECT_GT(sides.samples, 0);
        EXPECT_EQ(sides.wrong, 0);
        EXPECT_LT(sides.worst_nv, 1e-6);
        op.reset();
        factory.Remove(outline);
      });
      EXPECT_TRUE(clean);
    }
  }
  EXPECT_GE(seen, 8);
  // Just above the middle of a box's top, the top hides every other face: the outline is the top's border.
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  const VekMathPoint eye(5, 5, 10.5);
  Operator op = Silhouette({&box});
  op->SetViewPoint(eye);
  RunAndClean(std::move(op), [&](VekBody& outline) {
    EXPECT_NEAR(Length(outline), 40, 1e-9);
    EXPECT_EQ(CheckSides(outline, AwayFrom({5, 5, 5}), {}, &eye).wrong, 0);
  });
}

TEST_F(OutlineSides, OutlinesKeepTheMatterOnTheirLeftAlongAnyDirection) {
  struct Case {
    const char* name;
    std::vector<const VekBody*> bodies;
    OutwardNormal normal;
    bool smooth;  // n.v vanishes on the outline
  };
  const VekMathVector tilted = Unit({0, std::sin(60 * kPi / 180), std::cos(60 * kPi / 180)});
  // Of two balls of radius 10, the one whose surface the point lies on.
  const auto of_two_balls = [](const VekMathPoint& a, const VekMathPoint& b) -> OutwardNormal {
    return [=](const VekMathPoint& point) {
      return std::abs(point.DistanceTo(a) - 10) < std::abs(point.DistanceTo(b) - 10) ? Unit(point - a)
                                                                                     : Unit(point - b);
    };
  };
  const Case cases[] = {
      {"a ball", {&Sphere({3, -1, 2}, 10)}, AwayFrom({3, -1, 2}), true},
      {"a tilted torus", {&Torus(kOrigin, tilted, 30, 10)}, TorusNormal(kOrigin, tilted, 30), true},
      {"a box", {&Box({-5, -10, -15}, {5, 10, 15})}, AwayFrom(kOrigin), false},
      {"a leaning cylinder", {&Cylinder({0, 0, -10}, {3, 4, 20}, 5)}, AwayFrom({1.5, 2, 0}), false},
      {"two balls apart",
       {&Sphere({-15, 0, 0}, 10), &Sphere({15, 3, 4}, 10)},
       of_two_balls({-15, 0, 0}, {15, 3, 4}),
       true},
  };
  std::mt19937 random(20261229);
  std::normal_distribution<double> normal;
  for (const Case& c : cases) {
    for (int trial = 0; trial < 4; ++trial) {
      const VekMathVector view(normal(random), normal(random), normal(random));
      SCOPED_TRACE(std::string(c.name) + " along " + std::to_string(view.x) + ", " + std::to_string(view.y) + ", " +
                   std::to_string(view.z));
      Operator op = Silhouette(c.bodies);
      op->SetViewDirection(view);
      RunAndClean(std::move(op), [&](VekBody& outline) {
        const SideCheck sides = CheckSides(outline, c.normal, view);
        EXPECT_GT(sides.samples, 0);
        EXPECT_EQ(sides.wrong, 0);
        if (c.smooth) {
          EXPECT_LT(sides.worst_nv, 1e-6);
        }
      });
      // The same sides on the screen: the wires enclose the shadow's area.
      double area = 0;
      RunAndClean(OnScreen(c.bodies, view, false), [&](VekBody& shadow) { area = Area(shadow); });
      RunAndClean(OnScreen(c.bodies, view, true),
                  [&](VekBody& outline) { EXPECT_NEAR(SignedArea(outline, view), area, 1e-6 * area); });
    }
  }
}

/// Directions along which the outline of the nut, as the newest level finds it, has two short gaps where it crosses a
/// corner of a conical face; the stitching of the projected outline closes them.
const VekMathVector kNutDirections[] = {
    {-0.69381153701988829, -0.5788984515545722, -0.74807668657183979},
    {1.3344201855327722, -0.67419791985013056, -0.46201394198769935},
    {-0.80565891271629042, -0.18265598097520741, 0.84511732967709285},
    {-1.2789874330190421, -0.6979912364396561, 0.5379257365836202},
    {1.4483451072775115, -0.79668585279305759, 0.73211563763101206},
    {1, 2, 3},
    {0, 0, 1},
};

/// The silhouette level is forced by a switch read once a process: each level is tried in a process of its own, which
/// leaves with the number of faults it found. A level older than the newest may refuse a direction (8301) where the
/// newest succeeds, but what it gives must be the shadow.
TEST_F(OutlineSides, AtAForcedOlderLevelTheNutsShadowIsRightOrRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* level : {"1", "4", "5"}) {
    SCOPED_TRACE(std::string("silhouette level ") + level);
    const auto child = [&] {
      setenv("SilhLevel", level, 1);
      const VekBody& nut = Model("Pump_Nut.brep");
      const ScratchFolder folder;
      const std::string path = folder / "nut.stl";
      VekSaveModel(path, nut, 3e-3);
      const VekBody& mesh = *VekLoadBody(factory, path);
      int faults = 0;
      for (const VekMathVector& view : kNutDirections) {
        const double faceted = Area(Run(OnScreen({&mesh}, view, false)));
        const VekRef<VekError> error = VekCatch([&] {
          if (std::abs(Area(Run(OnScreen({&nut}, view, false))) - faceted) > 1e-3 * faceted) ++faults;
        });
        if (error && error->GetKey() != "TopOpInSilhouetteOperator_ERR_8301") ++faults;
      }
      // The fixture's factory is still alive: leave without the exit handlers, which would take it for a leak.
      std::_Exit(faults);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
  }
}

/// Below the second release step the shadow comes from the cut screen itself. Where it cannot be found there, the run
/// is refused and takes back all that it made on the way: the marks on the cut screen's edges held the screen's cells.
TEST_F(OutlineSides, BelowTheSecondReleaseStepTheNutsShadowIsRightOrRefusedCleanly) {
  const VekBody& nut = Model("Pump_Nut.brep");
  const VekRef<VekSoftwareConfiguration> configuration =
      GetNoxSoftwareConfiguration(short(VekNoxVersionLevel_Silhouette_Level2 - 1));
  const VekTopData early(configuration.Get(), nullptr);
  const ScratchFolder folder;
  const std::string path = folder / "nut.stl";
  VekSaveModel(path, nut, 3e-3);
  const VekBody& mesh = *VekLoadBody(factory, path);
  int refused = 0;
  for (const VekMathVector& view : kNutDirections) {
    SCOPED_TRACE(std::to_string(view.x) + ", " + std::to_string(view.y) + ", " + std::to_string(view.z));
    const double faceted = Area(Run(OnScreen({&mesh}, view, false)));
    EXPECT_TRUE(LeavesNothingBehind([&] {
      Operator op(VekCreateTopSilhouette(&factory, &early, {&nut}));
      op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, -1 * view), 0, 0);
      VekBody* shadow = nullptr;
      const VekRef<VekError> error = VekCatch([&] { shadow = &Run(op); });
      op.reset();
      if (error) {
        EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
        ++refused;
        return;
      }
      EXPECT_NEAR(Area(*shadow), faceted, 1e-3 * faceted);
      factory.Remove(shadow);
    }));
  }
  EXPECT_LT(refused, 7);
}

/// Where the n.v = 0 ruling of a cone cuts off a corner of a conical face over less than about a fiftieth of the
/// ruling, that stretch must stay in the split body; the outline of the nut stopped short on both sides of it (gaps of
/// 0.07 to 0.33 along these directions).
TEST_F(OutlineSides, TheOutlineOfTheNutRunsOnAcrossTheCornersOfItsConicalFaces) {
  const VekBody& nut = Model("Pump_Nut.brep");
  for (const VekMathVector& view : kNutDirections) {
    SCOPED_TRACE(std::to_string(view.x) + ", " + std::to_string(view.y) + ", " + std::to_string(view.z));
    Operator op = Silhouette({&nut});
    op->SetViewDirection(view);
    RunAndClean(std::move(op), [&](VekBody& outline) {
      // A visible stretch ends where it passes behind matter, far from any other end; two ends close together are a
      // stretch of the outline left out between them.
      std::map<const VekVertex*, int> degree;
      for (const VekEdge* edge : outline.GetEdges()) {
        ++degree[edge->GetStartVertex()];
        ++degree[edge->GetEndVertex()];
      }
      std::vector<VekMathPoint> ends;
      for (const auto& [vertex, count] : degree) {
        if (count == 1) ends.push_back(vertex->GetPosition());
      }
      for (std::size_t i = 0; i < ends.size(); ++i) {
        for (std::size_t j = i + 1; j < ends.size(); ++j) EXPECT_GT(ends[i].DistanceTo(ends[j]), 1);
      }
    });
  }
}

}  // namespace
