#include <vek/geometry/attribute.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "kit/fixtures.h"
#include "silhouette/screen/screens.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

class ScreenSplit : public ScreenCellsTest {
 protected:
  /// Seen along -z onto the screen z = 0, whose normal points to the observer.
  SilhouetteScreenContext Context(const VekBody& screen) {
    SilhouetteScreenContext context;
    context.factory = &factory;
    context.view = ViewSetup::Along({0, 0, -1});
    context.screen_body = &screen;
    return context;
  }
  /// The square [0, size]^2 of z = 0.
  VekBody& Square(double size) { return Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{0, size}, {0, size}})); }
  /// The wires laid on the screen, as a projection leaves them.
  VekBody& On(const VekBody& screen, const VekBody& wires) {
    return Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), wires, screen));
  }
  /// Each wire edge typed as given, with the shadow on its left.
  static void Type(const VekBody& wires, int types) {
    for (VekEdge* edge : wires.GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, 1, nullptr).types = types;
  }
  static bool Lies(const VekEdge& edge, const VekEdge& on) {
    for (double fraction : {0.0, 0.5, 1.0}) {
      const VekMathPoint point = edge.GetPoint(edge.GetLimits().At(fraction));
      const VekMathPoint start = on.GetStartPoint(), end = on.GetEndPoint();
      const VekMathVector along = end - start;
      const double t = (point - start).Dot(along) / along.SquareNorm();
      if (t < -1e-9 || t > 1 + 1e-9 || (start + t * along).DistanceTo(point) > 1e-6) return false;
    }
    return true;
  }

  VekNoxJournalList result_journal;
};

TEST_F(ScreenSplit, AnnulusOfShadowOnABoundedScreenKeepsOneFaceWithOneHole) {
  VekBody& screen = Square(100);
  VekBody& wires = On(screen, Group({Circle({50, 50, 0}, kZ, 20), Reversed(Circle({50, 50, 0}, kZ, 10))}));
  Type(wires, VekExternalSilhType);
  SilhouetteScreens screens(Context(screen));
  VekBody* faces = nullptr;
  ASSERT_EQ(screens.SplitScreenBySilhBody(&wires, &result_journal, faces), kVekOk);
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(VekBodyGetName(faces), "SplitScreenBySilhBody");
  const std::vector<VekFace*> result = faces->GetFaces();
  ASSERT_EQ(result.size(), 1u);
  EXPECT_NEAR(Area(*faces), kPi * (20 * 20 - 10 * 10), 1e-6);
  EXPECT_EQ(result[0]->GetNbLoops(), 2);
  // The face comes from the screen face; the screen's border, dropped with the light, is not kept.
  const std::vector<const VekNoxJournalItem*> face = ReportsOf(result_journal, *result[0]);
  ASSERT_EQ(face.size(), 1u);
  EXPECT_EQ(face[0]->GetFirstObjects(), std::vector<VekGeometry*>{screen.GetFaces()[0]});
  for (const VekEdge* edge : screen.GetEdges()) EXPECT_TRUE(ReportsOf(result_journal, *edge).empty());
  factory.Remove(faces);
}

TEST_F(ScreenSplit, ObserverBehindTheScreenKeepsTheRightOfTheWires) {
  // The same wires seen from below: the shadow lies on their right as the screen's normal sees it.
  VekBody& screen = Square(100);
  VekBody& wires = On(screen, Group({Circle({50, 50, 0}, kZ, 20), Reversed(Circle({50, 50, 0}, kZ, 10))}));
  Type(wires, VekExternalSilhType);
  SilhouetteScreenContext context = Context(screen);
  context.view.direction = {0, 0, 1};
  context.screen_from_plane = true;
  VekBody* faces = nullptr;
  ASSERT_EQ(SilhouetteScreens(context).SplitScreenBySilhBody(&wires, &result_journal, faces), kVekOk);
  // The square less the ring: the disc inside and the frame outside.
  EXPECT_NEAR(Area(*faces), 100 * 100 - kPi * (20 * 20 - 10 * 10), 1e-6);
  ASSERT_EQ(faces->GetFaces().size(), 2u);
  // A screen made from a plane is nobody's: its pieces come from nothing, and its edges are kept.
  for (const VekFace* face : faces->GetFaces()) {
    const std::vector<const VekNoxJournalItem*> reports = ReportsOf(result_journal, *face);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0]->GetFirstObjects().empty());
  }
  for (const VekEdge* edge : screen.GetEdges()) {
    const std::vector<const VekNoxJournalItem*> reports = ReportsOf(result_journal, *edge);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->GetType(), VekJournalItemType::kKeeping);
  }
  factory.Remove(faces);
}

TEST_F(ScreenSplit, ShadowAcrossABoundedScreenCutsItsEdges) {
  // A band of shadow over x < 4 of the square [0, 10]^2: the wire runs up at x = 4 with the shadow on its left.
  VekBody& screen = Square(10);
  VekBody& wires = On(screen, Line({4, 0, 0}, {4, 10, 0}));
  Type(wires, VekInternalSilhType);
  SilhouetteScreenContext context = Context(screen);
  context.store_output_types = true;
  context.type_key = VekGiveUniqueAttributeKey();
  VekBody* faces = nullptr;
  ASSERT_EQ(SilhouetteScreens(context).SplitScreenBySilhBody(&wires, &result_journal, faces), kVekOk);
  EXPECT_NEAR(Area(*faces), 40, 1e-9);
  const VekEdge& wire_edge = *wires.GetEdges()[0];
  int cut = 0, kept = 0, from_wire = 0;
  for (VekEdge* edge : faces->GetEdges()) {
    const std::vector<const VekNoxJournalItem*> reports = ReportsOf(result_journal, *edge);
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<VekGeometry*> origins = reports[0]->GetFirstObjects();
    switch (reports[0]->GetType()) {
      case VekJournalItemType::kCreation:  // a piece of a screen edge
        ASSERT_EQ(origins.size(), 1u);
        EXPECT_TRUE(Lies(*edge, static_cast<const VekEdge&>(*origins[0])));
        EXPECT_TRUE(screen.Contains(static_cast<const VekCell&>(*origins[0])));
        ++cut;
        break;
      case VekJournalItemType::kModification:  // a piece of the wire
        EXPECT_EQ(origins, std::vector<VekGeometry*>{const_cast<VekEdge*>(&wire_edge)});
        ++from_wire;
        break;
      case VekJournalItemType::kKeeping:  // the left side of the square, untouched
        EXPECT_TRUE(screen.Contains(*edge));
        EXPECT_NEAR(edge->GetMidPoint().x, 0, 1e-12);
        ++kept;
        break;
      default:
        ADD_FAILURE() << "unexpected report";
    }
  }
  EXPECT_EQ(cut, 2);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(from_wire, 1);
  // The outline carries an internal edge and no external one; the types stay on the shell only.
  EXPECT_EQ(faces->GetDomain(1)->GetValue<int>(context.type_key), VekInternalSilhType);
  for (const VekEdge* edge : faces->GetEdges()) EXPECT_EQ(edge->GetValue<int>(context.type_key), std::nullopt);
  factory.Remove(faces);
}

TEST_F(ScreenSplit, ScreenWithinAShadowOutlineIsKeptWhole) {
  // No wire touches the square, and the outline round it, on its plane, puts the whole square in the shadow.
  VekBody& screen = Square(10);
  VekBody& around = Circle({5, 5, 0}, kZ, 40);
  Type(around, VekExternalSilhType);
  VekBody* faces = nullptr;
  ASSERT_EQ(SilhouetteScreens(Context(screen)).SplitScreenBySilhBody(&around, &result_journal, faces), kVekOk);
  EXPECT_NEAR(Area(*faces), 100, 1e-9);
  const VekFace& face = *faces->GetFaces().at(0);
  EXPECT_EQ(ReportsOf(result_journal, face).at(0)->GetType(), VekJournalItemType::kKeeping);
  EXPECT_EQ(&face, screen.GetFaces()[0]);
  for (const VekEdge* edge : screen.GetEdges())
    EXPECT_EQ(ReportsOf(result_journal, *edge).at(0)->GetType(), VekJournalItemType::kKeeping);
  factory.Remove(faces);
}

TEST_F(ScreenSplit, InfiniteScreenTakesTheFaceMakerFromLevelTwoAndTheSplitBelow) {
  VekBody& screen = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
  VekBody& outline = On(screen, Circle({0, 0, 0}, kZ, 20));
  VekBody& hole = On(screen, Reversed(Circle({0, 0, 0}, kZ, 10)));
  Type(outline, VekExternalSilhType);
  Type(hole, VekInternalSilhType);
  VekBody& wires = Group({outline, hole});
  for (int level : {2, 1}) {
    SilhouetteScreenContext context = Context(screen);
    context.level = level;
    VekBody* faces = nullptr;
    ASSERT_EQ(SilhouetteScreens(context).SplitScreenBySilhBody(&wires, &result_journal, faces), kVekOk) << level;
    EXPECT_EQ(VekBodyGetName(faces), level >= 2 ? "ShadowFaceResult" : "SplitScreenBySilhBody");
    EXPECT_NEAR(Area(*faces), kPi * (20 * 20 - 10 * 10), 1e-6) << level;
    for (const VekFace* face : faces->GetFaces())
      EXPECT_EQ(ReportsOf(result_journal, *face).at(0)->GetFirstObjects(),
                std::vector<VekGeometry*>{screen.GetFaces()[0]});
    factory.Remove(faces);
  }
}

TEST_F(ScreenSplit, ShadowCastOnATiltedBoundedScreen) {
  // The screen rises by 30 degrees along y; discs of radius 5 seen from above cast ellipses 1 / cos 30 as large.
  const VekMathPlane tilted =
      VekMathPlane::FromOrthonormal(kOrigin, VekMathI, VekMathDirection(0, std::cos(30_deg), std::sin(30_deg)));
  VekBody& screen = Skin(*factory.CreatePlane(tilted, {{-20, 20}, {-20, 20}}));
  struct Case {
    VekMathPoint center;
    double share;  // of the ellipse on the screen
  };
  // Wholly on it, and across its upper border, which the centre's image lies on.
  for (const Case& c : {Case{{0, 0, 30}, 1}, Case{{0, 20 * std::cos(30_deg), 30}, 0.5}}) {
    const VekBody& outline = Circle(c.center, kZ, 5);
    Type(outline, VekExternalSilhType);
    SilhouetteScreenContext context = Context(screen);
    SilhouetteScreens screens(context);
    VekBody* cast = nullptr;
    ASSERT_EQ(screens.ProjectWiresOnScreen(&outline, nullptr, cast), kVekOk);
    VekBody* faces = nullptr;
    ASSERT_EQ(screens.SplitScreenBySilhBody(cast, &result_journal, faces), kVekOk) << c.share;
    EXPECT_NEAR(Area(*faces), c.share * kPi * 25 / std::cos(30_deg), 1e-4) << c.share;
    factory.Remove(faces);
    factory.Remove(cast);
  }
}

TEST_F(ScreenSplit, OutlineInThePlaneOfABoundedScreenIsClippedToIt) {
  // A disc of radius 5 about a corner of the square: a quarter of it falls on the square.
  VekBody& screen = Square(10);
  const VekBody& outline = Circle(kOrigin, kZ, 5);
  Type(outline, VekExternalSilhType);
  SilhouetteScreens screens(Context(screen));
  VekBody* cast = nullptr;
  ASSERT_EQ(screens.ProjectWiresOnScreen(&outline, nullptr, cast), kVekOk);
  EXPECT_NEAR(Length(*cast), 2 * kPi * 5 / 4, 1e-6);
  VekBody* faces = nullptr;
  ASSERT_EQ(screens.SplitScreenBySilhBody(cast, nullptr, faces), kVekOk);
  EXPECT_NEAR(Area(*faces), kPi * 25 / 4, 1e-6);
  factory.Remove(faces);
  factory.Remove(cast);
}

TEST_F(ScreenSplit, RefusesWhatItCannotCut) {
  VekBody& wires = Circle({5, 5, 0}, kZ, 2);
  Type(wires, VekExternalSilhType);
  VekBody* faces = nullptr;
  // No screen; a screen of two faces; a screen that is no plane.
  SilhouetteScreenContext context = Context(Square(10));
  context.screen_body = nullptr;
  EXPECT_EQ(SilhouetteScreens(context).SplitScreenBySilhBody(&wires, nullptr, faces), kVekFail);
  const VekBody& two = Group({Square(10), Skin(*factory.CreatePlane(VekMathPlane({0, 0, 1}, kZ), {{0, 1}, {0, 1}}))});
  EXPECT_EQ(SilhouetteScreens(Context(two)).SplitScreenBySilhBody(&wires, nullptr, faces), kVekFail);
  const VekBody& cylinder = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 5, {0, 10}));
  EXPECT_EQ(SilhouetteScreens(Context(cylinder)).SplitScreenBySilhBody(&wires, nullptr, faces), kVekFail);
  // Wires that bound no shadow on the screen keep nothing.
  VekBody& far = Circle({50, 50, 0}, kZ, 2);
  Type(far, VekExternalSilhType);
  const SilhouetteScreenContext square = Context(Square(10));
  EXPECT_TRUE(LeavesNothingBehind(
      [&] { EXPECT_EQ(SilhouetteScreens(square).SplitScreenBySilhBody(&far, nullptr, faces), kVekFail); }));
  EXPECT_EQ(faces, nullptr);
  EXPECT_TRUE(result_journal.IsEmpty());
}

}  // namespace
