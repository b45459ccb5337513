#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "silhouette/repair/shadow_simplification.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

class ShadowSimplification : public ScreenCellsTest {
 protected:
  const VekBody& screen = Skin(ScreenPlane());

  VekBody& Projected(const VekBody& wires, const std::vector<int>& sides) { return LaidOnScreen(wires, screen, sides); }
  VekSilhShadowSettings Settings(const std::vector<const VekBody*>& bodies, int selection = kKnownSilhTypes) {
    return {selection, 1, {ViewSetup::Along({0, 0, -1}), bodies, top_data.GetSoftwareConfiguration(), &factory}, 1000};
  }
};

TEST_F(ShadowSimplification, CutsTheScreenAndKeepsTheShadowedFaces) {
  // Two squares side by side share an edge: their shadow is one face of 200 once simplified. External and internal
  // silhouettes are asked for; with inner ones too, no face would be kept.
  const VekBody& box = Box({0, 0, 5}, {20, 10, 6});
  const VekBody& wires = Projected(Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({10, 0, 0}, 10, 10)}), {1, 1});
  VekBody* shadow = nullptr;
  ASSERT_EQ(SimplifyShadowOnScreen(&screen, &wires, Settings({&box}, 3), &shadow, nullptr), kVekOk);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetName(), "SimplifShadowBody");
  EXPECT_NEAR(Area(*shadow), 200, 1e-6);
  EXPECT_EQ(shadow->GetFaces().size(), 1u);
}

TEST_F(ShadowSimplification, AsksTheBodiesWhereTheSidesSayNothing) {
  // Sides that point away from the square, on an endless screen whose endless face is the outer one: only the bodies
  // can tell about the square, and there is no matter above it.
  const VekBody& endless = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
  VekBody& wires = Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), Rectangle({0, 0, 0}, 10, 10), endless));
  for (VekEdge* edge : wires.GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, -1, nullptr);
  VekBody* shadow = nullptr;
  ASSERT_EQ(SimplifyShadowOnScreen(&endless, &wires, Settings({}, 3), &shadow, nullptr), kVekOk);
  ASSERT_NE(shadow, nullptr);
  EXPECT_TRUE(shadow->GetFaces().empty());
  // With the outer silhouette only, every face but the outer one is kept as it is.
  ASSERT_EQ(SimplifyShadowOnScreen(&endless, &wires, Settings({}, VekExternalSilhType), &shadow, nullptr), kVekOk);
  EXPECT_NEAR(Area(*shadow), 100, 1e-6);
}

TEST_F(ShadowSimplification, KeepsItsStepsForInspectionWhenDebugging) {
  const auto named = [&](const std::string& name) {
    std::size_t count = 0;
    for (const VekGeometry* object : factory.GetObjects(VekGeometricType::kBody)) count += object->GetName() == name;
    return count;
  };
  const auto points = [&] { return factory.GetObjects(VekGeometricType::kPointOnSurface).size(); };
  // Two squares under a box, which their sides tell about; one square whose sides say nothing, so that the bodies
  // are asked, and a point marks where.
  const VekBody& box = Box({0, 0, 5}, {20, 10, 6});
  const VekBody& squares = Projected(Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({10, 0, 0}, 10, 10)}), {1, 1});
  const VekBody& square = Projected(Rectangle({30, 0, 0}, 10, 10), {-1});
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    VekSilhShadowSettings settings = Settings({&box}, 3);
    settings.debug = debug;
    VekBody* shadow = nullptr;
    ASSERT_EQ(SimplifyShadowOnScreen(&screen, &squares, settings, &shadow, nullptr), kVekOk);
    EXPECT_EQ(named("CompatibleShellBody"), debug ? 1u : 0u);
    EXPECT_EQ(named("NoSimplifShadowBody"), debug ? 1u : 0u);
    const std::size_t before = points();
    ASSERT_EQ(SimplifyShadowOnScreen(&screen, &square, settings, &shadow, nullptr), kVekOk);
    EXPECT_EQ(points(), before + (debug ? 1 : 0));
  }
}

TEST_F(ShadowSimplification, AShadowThatRunsOverTheScreenBorderIsKeptUpToIt) {
  // Rectangles partly off the screen, on each of its sides, at a corner and over half of it: the shadow stops at the
  // border, and the face round it is the outer one whichever face the cut lists first.
  struct Case {
    VekMathPoint corner;
    VekMathVector size;
    double area;
  };
  const Case cases[] = {{{90, 0, 0}, {20, 10, 0}, 100},      {{-110, 0, 0}, {20, 10, 0}, 100},
                        {{0, 90, 0}, {10, 20, 0}, 100},      {{0, -110, 0}, {10, 20, 0}, 100},
                        {{-110, -110, 0}, {20, 20, 0}, 100}, {{-110, -110, 0}, {220, 110, 0}, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.corner.x << " " << c.corner.y << " " << c.size.x);
    const VekBody& box = Box(c.corner + VekMathVector(0, 0, 5), c.corner + c.size + VekMathVector(0, 0, 6));
    const VekBody& wires = Projected(Rectangle(c.corner, c.size.x, c.size.y), {1});
    VekBody* shadow = nullptr;
    ASSERT_EQ(SimplifyShadowOnScreen(&screen, &wires, Settings({&box}, 3), &shadow, nullptr), kVekOk);
    ASSERT_NE(shadow, nullptr);
    EXPECT_NEAR(Area(*shadow), c.area, 1e-6 * c.area);
    // Clipped to the screen, the outline no longer tells what it holds beyond the border: the faces inside the
    // outer outline alone cannot be told, and nothing is left behind.
    const std::size_t objects = factory.GetObjectCount();
    EXPECT_EQ(SimplifyShadowOnScreen(&screen, &wires, Settings({&box}, VekExternalSilhType), &shadow, nullptr),
              kVekFail);
    EXPECT_EQ(shadow, nullptr);
    EXPECT_EQ(factory.GetObjectCount(), objects);
  }
}

TEST_F(ShadowSimplification, OnAnEndlessScreenTheOuterFaceIsTheEndlessOne) {
  const VekBody& endless = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  VekBody& laid = Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), Rectangle({0, 0, 0}, 10, 10), endless));
  for (VekEdge* edge : laid.GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, 1, nullptr);
  for (const int selection : {3, int(VekExternalSilhType)}) {
    VekBody* shadow = nullptr;
    ASSERT_EQ(SimplifyShadowOnScreen(&endless, &laid, Settings({&box}, selection), &shadow, nullptr), kVekOk);
    ASSERT_NE(shadow, nullptr);
    EXPECT_NEAR(Area(*shadow), 100, 1e-6) << selection;
  }
}

TEST_F(ShadowSimplification, SeenFromAnEyeTheOuterFaceIsTheOneAtTheScreensFirstEdge) {
  // The square's shadow from an eye above it, on the bounded screen: the face that the screen's own border bounds is
  // the outer one, and only the square is kept.
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  const VekBody& wires = Projected(Rectangle({0, 0, 0}, 10, 10), {1});
  for (const int selection : {3, int(VekExternalSilhType)}) {
    VekSilhShadowSettings settings = Settings({&box}, selection);
    settings.view.view = ViewSetup::FromEye({5, 5, 500});
    VekBody* shadow = nullptr;
    ASSERT_EQ(SimplifyShadowOnScreen(&screen, &wires, settings, &shadow, nullptr), kVekOk);
    ASSERT_NE(shadow, nullptr);
    EXPECT_NEAR(Area(*shadow), 100, 1e-6) << selection;
  }
}

TEST_F(ShadowSimplification, ShadowsThatTouchAtACornerAreBothKept) {
  const VekBody& boxes = Group({Box({0, 0, 5}, {10, 10, 6}), Box({10, 10, 5}, {20, 20, 6})});
  const VekBody& wires = Projected(Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({10, 10, 0}, 10, 10)}), {1, 1});
  for (const int selection : {3, int(VekExternalSilhType)}) {
    VekBody* shadow = nullptr;
    ASSERT_EQ(SimplifyShadowOnScreen(&screen, &wires, Settings({&boxes}, selection), &shadow, nullptr), kVekOk);
    ASSERT_NE(shadow, nullptr);
    EXPECT_NEAR(Area(*shadow), 200, 1e-6) << selection;
  }
}

}  // namespace
