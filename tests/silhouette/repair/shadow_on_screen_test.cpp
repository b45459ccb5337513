#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <functional>

#include "kit/fixtures.h"
#include "silhouette/repair/shadow_simplification.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"
#include "silhouette/silhouette_test.h"

namespace {

using namespace korvex::silhouette;

/// Which face of the cut screen is the outer one, and how the faces' sense and the observer's side meet the edges'
/// sides.
class ShadowOuterFace : public ScreenCellsTest {
 protected:
  /// The wires laid on the screen, each edge given its side.
  VekBody& Laid(const VekBody& screen, const VekBody& wires, const std::function<int(const VekEdge&)>& side) {
    VekBody& laid = Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), wires, screen));
    for (VekEdge* edge : laid.GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, side(*edge), nullptr);
    return laid;
  }
  VekBody& Laid(const VekBody& screen, const VekBody& wires, int side) {
    return Laid(screen, wires, [side](const VekEdge&) { return side; });
  }
  VekSilhShadowSettings Settings(const std::vector<const VekBody*>& bodies, int selection, int observer_side = 1) {
    return {selection,
            observer_side,
            {ViewSetup::Along({0, 0, -1}), bodies, top_data.GetSoftwareConfiguration(), &factory},
            1000};
  }
  /// The area of the shadow, or -1 when there is none. Nothing else is left in the factory.
  double Shadow(const VekBody& screen, const VekBody& wires, const VekSilhShadowSettings& settings) {
    const std::size_t objects = factory.GetObjectCount();
    VekBody* shadow = nullptr;
    const VekStatus status = SimplifyShadowOnScreen(&screen, &wires, settings, &shadow, nullptr);
    if (status != kVekOk || !shadow) {
      EXPECT_EQ(factory.GetObjectCount(), objects);
      return -1;
    }
    const double area = Area(*shadow);
    factory.Remove(shadow);
    EXPECT_EQ(factory.GetObjectCount(), objects);
    return area;
  }
};

TEST_F(ShadowOuterFace, SeenFromAnEyeTheScreensBorderAloneTellsTheOuterFace) {
  // A band across the screen leaves it two lit faces. Seen from an eye only the one at the screen's first edge is the
  // outer face: the band's edge beside it is external, the far one borders one shadow face and is internal. (Along a
  // direction both lit faces lie outside the outline on the plane, and both band edges are external.)
  const VekBody& screen = Skin(ScreenPlane());
  const VekBody& plane = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
  const VekBody& band = Box({-110, 0, 5}, {110, 10, 6});
  const VekBody& wires = Laid(plane, Rectangle({-110, 0, 0}, 220, 10), 1);
  VekSilhShadowSettings settings = Settings({&band}, 3);
  settings.view.view = ViewSetup::FromEye({5, 5, 500});
  EXPECT_NEAR(Shadow(screen, wires, settings), 2000, 1e-6);
  const double first_edge_y = screen.GetEdges().front()->GetMidPoint().y;
  ASSERT_NE(first_edge_y, 5.0);
  for (const VekEdge* edge : wires.GetEdges()) {
    const VekMathPoint middle = edge->GetMidPoint();
    if (middle.y != 0 && middle.y != 10) continue;
    const bool beside_first = (middle.y < 5) == (first_edge_y < 5);
    EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(*edge, nullptr)->types,
              beside_first ? VekExternalSilhType : VekInternalSilhType)
        << middle.y;
  }
  // Sides that put the matter round a square rather than in it do not move the outer face either.
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  const VekBody& square = Laid(screen, Rectangle({0, 0, 0}, 10, 10), -1);
  for (const int selection : {3, 5, int(VekExternalSilhType)}) {
    settings = Settings({&box}, selection);
    settings.view.view = ViewSetup::FromEye({5, 5, 500});
    EXPECT_NEAR(Shadow(screen, square, settings), 100, 1e-6) << selection;
  }
}

TEST_F(ShadowOuterFace, AScreenFaceReversedOnItsSurfaceCastsTheSameShadow) {
  // The sides are told about the screen surface's normal and the observer's side of it; a face whose normal runs
  // against its surface's sees its edges the other way round, and its sense turns them back. With no bodies to ask,
  // only the sides can find the shadow, and the ring round the square is lit.
  const VekBody& plane = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
  const VekBody& wires = Laid(plane, Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({-110, 50, 0}, 220, 10)}), 1);
  for (const bool bounded : {false, true}) {
    VekBody& screen = Skin(bounded ? ScreenPlane() : *factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
    for (const int sense : {1, -1}) {
      if (sense < 0) {
        screen.Unfreeze();
        screen.GetFaces().front()->Reverse();
        screen.Freeze();
      }
      ASSERT_EQ(screen.GetFaces().front()->GetSense(), sense);
      for (const int selection : {3, int(VekExternalSilhType | VekInnerSilhType), int(VekExternalSilhType)}) {
        SCOPED_TRACE(testing::Message() << (bounded ? "bounded" : "endless") << ", sense " << sense << ", selection "
                                        << selection);
        EXPECT_NEAR(Shadow(screen, wires, Settings({}, selection)), bounded ? 2100 : 100 + 2200, 1e-6);
      }
    }
  }
}

TEST_F(ShadowOuterFace, ABoundedScreenIsAWindowOnTheWholeOutline) {
  // Outlines that run beyond the screen, whole on its plane. A band across the screen leaves two lit faces on its
  // border, both outside; a ring whose hole reaches over the border leaves a lit face there that is no outside, and
  // the outer outline alone fills it. Shadows over the border stop at it. Every selection that keeps faces.
  const VekBody& screen = Skin(ScreenPlane());
  const VekBody& plane = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
  const auto ring_sides = [](const VekEdge& edge) {
    const VekMathPoint middle = edge.GetMidPoint();
    return middle.x > 89 && middle.x < 131 && middle.y > -21 && middle.y < 21 ? -1 : 1;
  };
  struct Case {
    const char* name;
    const VekBody* bodies;
    const VekBody* wires;
    double filled;  // external only
    double shadow;  // with the holes
  };
  const Case cases[] = {
      {"band", &Box({-110, 0, 5}, {110, 10, 6}), &Laid(plane, Rectangle({-110, 0, 0}, 220, 10), 1), 2000, 2000},
      {"ring over the border",
       &Group({Box({80, -30, 5}, {140, -20, 6}), Box({80, 20, 5}, {140, 30, 6}), Box({80, -20, 5}, {90, 20, 6}),
               Box({130, -20, 5}, {140, 20, 6})}),
       &Laid(plane, Group({Rectangle({80, -30, 0}, 60, 60), Rectangle({90, -20, 0}, 40, 40)}), ring_sides), 1200, 800},
      {"over a corner", &Box({-110, -110, 5}, {-90, -90, 6}), &Laid(plane, Rectangle({-110, -110, 0}, 20, 20), 1), 100,
       100},
      {"over half", &Box({-110, -110, 5}, {110, 0, 6}), &Laid(plane, Rectangle({-110, -110, 0}, 220, 110), 1), 20000,
       20000},
  };
  for (const Case& c : cases) {
    for (const int selection : {int(VekExternalSilhType), 3, 5, int(VekInnerSilhType)}) {
      SCOPED_TRACE(testing::Message() << c.name << ", selection " << selection);
      const double area = selection == VekExternalSilhType ? c.filled : c.shadow;
      EXPECT_NEAR(Shadow(screen, *c.wires, Settings({c.bodies}, selection)), area, 1e-6 * area);
    }
  }
}

TEST_F(ShadowOuterFace, TheJournalLeadsTheMergedShadowFaceBackToTheScreen) {
  // Two squares side by side merge into one face: the journal names that face, not only the two it was merged from,
  // and leads it back to the screen face.
  const VekBody& screen = Skin(ScreenPlane());
  const VekBody& box = Box({0, 0, 5}, {20, 10, 6});
  const VekBody& wires = Laid(screen, Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({10, 0, 0}, 10, 10)}), 1);
  VekNoxJournalList journal;
  VekBody* shadow = nullptr;
  ASSERT_EQ(SimplifyShadowOnScreen(&screen, &wires, Settings({&box}, 3), &shadow, &journal), kVekOk);
  ASSERT_NE(shadow, nullptr);
  ASSERT_EQ(shadow->GetFaces().size(), 1u);
  const VekFace& face = *shadow->GetFaces().front();
  EXPECT_EQ(journal.FindFirsts<VekFace>(face), std::vector<VekFace*>{screen.GetFaces().front()});
  EXPECT_FALSE(ReportsOf(journal, face).empty());
}

/// A screen body whose face is turned against its surface.
class ReversedScreens : public SilhouetteTest {
 protected:
  static void Reverse(VekBody& screen) {
    screen.Unfreeze();
    screen.GetFaces().front()->Reverse();
    screen.Freeze();
  }
  /// The area that the wires enclose, counter-clockwise about z positive.
  static double SignedArea(const VekBody& wires) {
    double twice = 0;
    for (const VekWire* wire : wires.GetWires()) {
      for (const VekOrientedEdge& oriented : wire->GetOrientedEdges()) {
        const VekEdge& edge = *oriented.cell;
        constexpr int kSteps = 64;
        for (int k = 0; k < kSteps; ++k) {
          const double span = edge.GetEndParam() - edge.GetStartParam();
          const VekMathPoint p = edge.GetPoint(edge.GetStartParam() + span * k / kSteps);
          const VekMathPoint q = edge.GetPoint(edge.GetStartParam() + span * (k + 1) / kSteps);
          twice += oriented.orientation * (p.x * q.y - q.x * p.y);
        }
      }
    }
    return twice / 2;
  }
};

TEST_F(ReversedScreens, WithoutAViewTheObserverIsOnTheSideOfTheFacesOwnNormal) {
  // The view comes from the screen's plane, the observer on the given side of the face's normal: a face turned
  // against its surface turns the view, and with it the shadow's wires, which run with the shadow on their left as the
  // observer sees them.
  const VekBody& box = Box({-10, -10, 5}, {10, 10, 6});
  for (const int sense : {1, -1}) {
    for (const int side : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "sense " << sense << ", side " << side);
      VekBody& screen = ScreenBody(0);
      if (sense < 0) Reverse(screen);
      const Operator op = Silhouette({&box});
      op->SetShadowScreen(&screen, 1, side);
      EXPECT_NEAR(SignedArea(Run(op)), 400 * sense * side, 1e-6 * 400);
    }
  }
}

TEST_F(ReversedScreens, ABoundedReversedScreenTakesTheSameShadowAtAnOldLevel) {
  // Below the second silhouette level the caller's bounded screen is cut by the outline itself.
  const VekRef<VekSoftwareConfiguration> configuration =
      GetNoxSoftwareConfiguration(short(VekNoxVersionLevel_Silhouette_Level2 - 1));
  top_data.SetSoftwareConfiguration(configuration.Get());
  const VekBody& box = Box({-10, -10, 5}, {10, 10, 6});
  for (const int sense : {1, -1}) {
    for (const int side : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "sense " << sense << ", side " << side);
      VekBody& screen = Face(Polygon({{0, -30, 0}, {30, -30, 0}, {30, 30, 0}, {0, 30, 0}}));
      if (sense < 0) Reverse(screen);
      const Operator op = Silhouette({&box});
      op->SetShadowScreen(&screen, 2, side);
      EXPECT_NEAR(Area(Run(op)), 200, 1e-6 * 200);
    }
  }
  top_data.SetSoftwareConfiguration(nullptr);
}

/// Shadows on bounded screens below the second silhouette level, against the newest level.
class EarlyShadows : public SilhouetteTest {
 protected:
  VekBody& Minus(const VekBody& a, const VekBody& b) {
    return Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval, a, b));
  }
  const VekBody& Square(double x0, double y0, double x1, double y1) {
    return Face(Polygon({{x0, y0, -50}, {x1, y0, -50}, {x1, y1, -50}, {x0, y1, -50}}));
  }
  /// The shadow's area at the configuration's level; the factory keeps nothing of the run.
  double ShadowArea(const VekBody& body, const VekBody& screen, const VekSoftwareConfiguration* configuration) {
    top_data.SetSoftwareConfiguration(const_cast<VekSoftwareConfiguration*>(configuration));
    const std::size_t objects = factory.GetObjectCount();
    double area = -1;
    {
      const Operator op = Silhouette({&body});
      op->SetShadowScreen(&screen, 2, 1);
      VekBody& shadow = Run(op);
      area = Area(shadow);
      factory.Remove(&shadow);
    }
    EXPECT_EQ(factory.GetObjectCount(), objects);
    top_data.SetSoftwareConfiguration(nullptr);
    return area;
  }
};

TEST_F(EarlyShadows, ABoundedScreenTakesTheShadowOfTheNewestLevel) {
  // Screens partly covered, sharing a border with the shadow, across its hole, as a band over several shadow faces,
  // and round it all: the outline, cut on the screen, leaves the same shadow as the newest level's.
  const auto box = [&] { return &Box({-10, -10, 0}, {10, 10, 10}); };
  const VekBody* bodies[] = {box(), &Minus(*box(), Cylinder({0, 0, -1}, {0, 0, 12}, 3)),
                             &Group({Box({-10, -10, 0}, {-2, 10, 10}), Box({2, -10, 0}, {10, 10, 10})}),
                             &Minus(*box(), Box({-5, -5, -1}, {5, 5, 11}))};
  const VekBody* screens[] = {&Square(0, -5, 30, 5),   &Square(2, 1, 10, 9),    &Square(0, -10, 10, 10),
                              &Square(-4, -20, 4, 20), &Square(-30, -1, 30, 1), &Square(-100, -100, 100, 100)};
  const VekRef<VekSoftwareConfiguration> early =
      GetNoxSoftwareConfiguration(short(VekNoxVersionLevel_Silhouette_Level2 - 1));
  for (std::size_t b = 0; b < std::size(bodies); ++b) {
    for (std::size_t s = 0; s < std::size(screens); ++s) {
      SCOPED_TRACE(testing::Message() << "body " << b << ", screen " << s);
      const double newest = ShadowArea(*bodies[b], *screens[s], nullptr);
      EXPECT_NEAR(ShadowArea(*bodies[b], *screens[s], early.Get()), newest, 1e-6 * newest);
    }
  }
}

}  // namespace
