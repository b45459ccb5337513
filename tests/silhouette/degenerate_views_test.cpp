#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/validity.h"
#include "silhouette/silhouette_test.h"

namespace {

class DegenerateViews : public SilhouetteTest {};

TEST_F(DegenerateViews, ATorusSeenEdgeOnCastsAStadium) {
  // The outline meets the edge-on top and bottom circles where n.v has critical points: seen along the face split
  // there, and across the faces.
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  for (const double angle : {0.0, 0.5236}) {
    const VekMathVector normal(std::cos(angle), std::sin(angle), 0);
    for (const unsigned char external_only : {0, 1}) {
      SCOPED_TRACE(testing::Message() << angle << " " << int(external_only));
      const Operator op = Silhouette({&torus});
      op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint() - 50 * normal, normal), 0, external_only);
      VekBody& shadow = Run(op);
      EXPECT_THAT(shadow, IsValidBody());
      EXPECT_NEAR(Area(shadow), 60 * 20 + kPi * 100, 1e-6 * 1514);
    }
  }
}

TEST_F(DegenerateViews, AScreenThroughTheBodyTakesItsWholeShadow) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box({-5, -10, -15}, {5, 10, 15});
  struct Case {
    const VekBody* body;
    double area;
  };
  for (const Case& c : {Case{&sphere, kPi * 100}, Case{&box, 200}}) {
    const Operator op = Silhouette({c.body});
    op->SetProjectionScreenForShadows(VekMathPlane({0, 0, 1}, kZ), 0, 0);
    VekBody& shadow = Run(op);
    EXPECT_THAT(shadow, IsValidBody());
    EXPECT_NEAR(Area(shadow), c.area, 1e-6 * c.area);
  }
}

TEST_F(DegenerateViews, ABodyWithoutFacesCastsNothing) {
  const VekBody& empty = *VekBody::Create(factory);
  const VekBody& sphere = Sphere(kOrigin, 10);
  {
    // A run that finds no silhouette fails as the silhouette operator.
    const Operator op = Silhouette({&empty});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    EXPECT_TRUE(
        LeavesNothingBehind([&] { EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301")); }));
  }
  // Beside a body that has faces, before or after it, it adds nothing.
  for (const std::vector<const VekBody*>& bodies :
       {std::vector<const VekBody*>{&empty, &sphere}, std::vector<const VekBody*>{&sphere, &empty}}) {
    const Operator op = Silhouette(bodies);
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    EXPECT_NEAR(Area(Run(op)), kPi * 100, 1e-6 * kPi * 100);
  }
}

TEST_F(DegenerateViews, AnEyeAlmostOnAScreenPlaneGivesWayToItsNormal) {
  // A sphere beyond the screen plane, with an eye set just above or just below the plane: the plane's normal is the
  // view, so the sphere casts its great circle whatever the eye.
  const VekBody& sphere = Sphere({0, 0, -20}, 10);
  for (const double height : {1.0, 1e-2, 1e-4, 1e-9, -1e-9}) {
    SCOPED_TRACE(height);
    const Operator op = Silhouette({&sphere});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    op->SetViewPoint({0, 0, height});
    EXPECT_NEAR(Area(Run(op)), kPi * 100, 1e-6 * kPi * 100);
  }
}

}  // namespace
