/*
 * Checks that running one operator twice leaves no trace of the first run in the second. A table
 * gives pairs of setters; each pair is played on an operator run after both setters and on a fresh
 * one run only after the second. The two outcomes are compared with each other and then with known
 * values. The bodies each operator still holds are counted as well, so leftovers show even where
 * the measures agree.
 */
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/plane.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "silhouette/silhouette_test.h"

namespace {

class SilhouetteReruns : public SilhouetteTest {
 protected:
  /// Runs the operator, measures its result and removes it.
  Outcome RunOnce(VekTopSilhouette& op) {
    // VekCatch turns a throw into an error value, so a run that fails still yields an Outcome and
    // the test goes on to the next step.
    return Measure(op, VekCatch([&] { op.Run(); }));
  }

  // Walks the whole factory, so the number includes the test's own inputs; callers subtract a
  // count taken beforehand.
  int CountBodies() const {
    int count = 0;
    for (const VekGeometry* object : factory.GetObjects())
      if (dynamic_cast<const VekBody*>(object)) ++count;
    return count;
  }

  /// The infinite plane through `point` with this normal, as a body.
  VekBody& PlaneBody(const VekMathPoint& point, const VekMathVector& normal) {
    return Skin(*factory.CreatePlane(VekMathPlane(point, normal)));
  }
};

TEST_F(SilhouetteReruns, ASecondRunGivesWhatAFreshOperatorGives) {
  // Each case runs `first`, then `second` on the same operator, against a fresh operator given both and run once:
  // nothing of the first run (its view taken from a screen, its error, its types, its bodies) may reach the second.
  constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();
  const double disc = kPi * 100;  // a sphere of radius 10 seen along any direction
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  const VekBody& mesh = MeshBody(TorusMesh(30, 10, 48, 24));
  const VekBody& floor = ScreenBody(-20);
  // Lies 60 / sqrt(2), about 42.4, from the origin, clear of the sphere. Its normal is square to
  // z, so a view kept from the floor would run along this screen instead of across it.
  const VekBody& slope = PlaneBody({-30, -30, 0}, {1, 1, 0});
  using Setter = std::function<void(VekTopSilhouette&)>;
  struct Case {
    const char* name;
    const VekBody* body;
    // The setters add up: whatever `second` does not touch stays as `first` set it, such as the
    // floor in the cases that change only the view.
    Setter first, second;
    std::string error;  // of the second run
    double length, area;
    std::vector<int> types;  // of its domains, when given
  };
  const Case cases[] = {
      {"an outline, then another view and a screen",
       &sphere,
       [](VekTopSilhouette& op) {
         op.SetViewDirection({1, 2, 3});
       },
       [&](VekTopSilhouette& op) {
         op.SetViewDirection({0, 0, -1});
         op.SetShadowScreen(&floor, 2, 0);
       },
       "",
       2 * kPi * 10,
       disc,
       {}},
      {"a screen that gives the view, then a tilted one",
       &sphere,
       [&](VekTopSilhouette& op) { op.SetShadowScreen(&floor, 2, 1); },
       [&](VekTopSilhouette& op) { op.SetShadowScreen(&slope, 2, 1); },
       "",
       2 * kPi * 10,
       disc,
       {}},
      {"an eye inside the body, then a view",
       &sphere,
       [](VekTopSilhouette& op) { op.SetViewPoint(kOrigin); },
       [](VekTopSilhouette& op) {
         op.SetViewDirection({1, 2, 3});
       },
       "",
       2 * kPi * 10,
       0,
       {}},
      {"a view along the screen, then across it",
       &sphere,
       [&](VekTopSilhouette& op) {
         // This view runs within the floor's plane, so it can cast no shadow there; the second
         // setter changes only the view and keeps the floor.
         op.SetViewDirection({1, 0, 0});
         op.SetShadowScreen(&floor, 2, 0);
       },
       [](VekTopSilhouette& op) {
         op.SetViewDirection({0, 0, -1});
       },
       "",
       2 * kPi * 10,
       disc,
       {}},
      {"a view, then one along the screen",
       &sphere,
       [&](VekTopSilhouette& op) {
         op.SetViewDirection({0, 0, -1});
         op.SetShadowScreen(&floor, 2, 0);
       },
       [](VekTopSilhouette& op) {
         op.SetViewDirection({0, 1, 0});
       },
       "TopOpInSilhouetteOperator_ERR_8305",
       0,
       0,
       {}},
      {"stored types, then none",
       &torus,
       [&](VekTopSilhouette& op) {
         op.SetShadowScreen(&floor, 1, 1);
         op.SetSilhouetteSelectionMode(3, 1);
       },
       [](VekTopSilhouette& op) { op.SetSilhouetteSelectionMode(0, 0); },
       "",
       2 * kPi * 60,
       0,
       {8, 8}},
      {"stored types of a mesh, then none",
       &mesh,
       [](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(VekMathPlane({0, 0, -20}, kZ), 0, 0);
         op.EnableWireMode();
         op.SetSilhouetteSelectionMode(3, 1);
       },
       [](VekTopSilhouette& op) {
         // Given again because a run uses the screen plane up; without it the second run would
         // have no screen. Wire mode is not repeated and carries over from the first setter.
         op.SetProjectionScreenForShadows(VekMathPlane({0, 0, -20}, kZ), 0, 0);
         op.SetSilhouetteSelectionMode(0, 0);
       },
       "",
       kUnchecked,
       0,
       {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken after the inputs are made, so the differences below count only what the operators add.
    const int bodies = CountBodies();
    EXPECT_TRUE(LeavesNothingBehind([&] {
      Outcome again;
      int kept_again = 0;
      {
        const Operator op = Silhouette({c.body});
        c.first(*op);
        // The outcome is dropped on purpose: some first runs are meant to fail, and only their
        // effect on the next run matters.
        RunOnce(*op);
        c.second(*op);
        again = RunOnce(*op);
        // Counted while the operator is alive, since its end releases what it holds. The block
        // then closes before the fresh operator is made, so the two counts do not mix.
        kept_again = CountBodies() - bodies;
      }
      Outcome fresh;
      int kept_fresh = 0;
      {
        const Operator op = Silhouette({c.body});
        c.first(*op);
        c.second(*op);
        fresh = RunOnce(*op);
        kept_fresh = CountBodies() - bodies;
      }
      EXPECT_EQ(again.error, c.error);
      EXPECT_EQ(fresh.error, c.error);
      // The added 1 keeps the tolerance above zero when the expected length is 0, as in the
      // failing case.
      EXPECT_NEAR(again.length, fresh.length, 1e-9 * (1 + fresh.length));
      EXPECT_NEAR(again.area, fresh.area, 1e-9 * (1 + fresh.area));
      EXPECT_EQ(again.types, fresh.types);
      if (!std::isnan(c.length)) {
        EXPECT_NEAR(again.length, c.length, 1e-6 * (1 + c.length));
      }
      EXPECT_NEAR(again.area, c.area, 1e-6 * (1 + c.area));
      // An empty list means the case states no types; the comparison with the fresh operator above
      // still covers them.
      if (!c.types.empty()) {
        EXPECT_EQ(again.types, c.types);
      }
      // What the operator keeps until its next run, and no more: the hidden-line bodies of the exact run.
      EXPECT_EQ(kept_again, kept_fresh);
    }));
  }
}

}  // namespace
