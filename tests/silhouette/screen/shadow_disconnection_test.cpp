/*
 * Lays flat wire outlines on a screen surface and checks how the disconnector sorts them into
 * external and internal shadow borders against boxes hovering at z 5 to 6. Data runs one way:
 * wires are projected with a side per loop, DisconnectWires records its findings as typed
 * attributes on the edges of those same wires, and the tests read them back from there. Where
 * faces are wanted, the face maker is then run on the same body, so it has to follow a successful
 * disconnection. Point queries go straight to the disconnector and need no wires.
 */
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "silhouette/screen/shadow_disconnection.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

class ShadowDisconnection : public ScreenCellsTest {
 protected:
  VekSurface& screen = ScreenPlane();
  // Initialised from screen, so it must stay declared after it.
  const VekBody& screen_skin = Skin(screen);

  /// Laid on the screen, each edge with the shadow on the given side.
  VekBody& Projected(const VekBody& wires, const std::vector<int>& sides) {
    // The callers pass one side per wire, in the order the wires were grouped, not one per edge: a
    // rectangle takes a single entry.
    return LaidOnScreen(wires, screen_skin, sides);
  }
  /// Seen from above, along -z, onto the screen.
  std::unique_ptr<VekSilhShadowDisconnector> Disconnector(const std::vector<const VekBody*>& bodies, int debug = 0) {
    auto disconnector = std::make_unique<VekSilhShadowDisconnector>(
        VekSilhShadowView{ViewSetup::Along({0, 0, -1}), bodies, top_data.GetSoftwareConfiguration(), &factory, debug},
        factory.GetTolerance());
    // The boxes in these tests lie 5 to 6 above the points asked about, well within this length.
    disconnector->SetViewLineHalfLength(1000);
    return disconnector;
  }
  // Passing nullptr to Next yields the newest typed attribute. The result is dereferenced
  // unchecked, so call this only once a disconnection has typed the wire; hence the ASSERT on
  // DisconnectWires before it.
  static const VekSilhTypedEdgeAttrib& Typed(const VekWire& wire) {
    return *VekSilhTypedEdgeAttrib::Next(*wire.GetEdge(1), nullptr);
  }
};

TEST_F(ShadowDisconnection, TypesTheOutlineOfOneShadowExternal) {
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  const VekBody& outline = Projected(Rectangle({0, 0, 0}, 10, 10), {1});
  const auto disconnector = Disconnector({&box});
  ASSERT_EQ(disconnector->DisconnectWires(outline, false, screen, 1, kKnownSilhTypes), kVekOk);
  const VekSilhTypedEdgeAttrib& typed = Typed(*outline.GetSingleWire());
  EXPECT_EQ(typed.types, VekExternalSilhType);
  EXPECT_EQ(typed.count, 1);
  // One face for the shadow.
  VekSilhShadowFaceMaker maker(outline, screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  ASSERT_EQ(maker.MakeShadowFaces(), kVekOk);
  VekBody* faces = maker.TakeResult();
  ASSERT_NE(faces, nullptr);
  EXPECT_NEAR(Area(*faces), 100, 1e-9);
}

TEST_F(ShadowDisconnection, TypesTheHoleOfARingInternal) {
  // A frame of four bars over the ring between two squares: the hole sees no matter.
  const VekBody& frame = Group({Box({0, 0, 5}, {20, 5, 6}), Box({0, 15, 5}, {20, 20, 6}), Box({0, 5, 5}, {5, 15, 6}),
                                Box({15, 5, 5}, {20, 15, 6})});
  // The inner square spans 5 to 15, exactly the opening the bars leave. Its side is -1 because the
  // shadow lies outside that loop, while it lies inside the outer one.
  const VekBody& wires = Projected(Group({Rectangle({0, 0, 0}, 20, 20), Rectangle({5, 5, 0}, 10, 10)}), {1, -1});
  const auto disconnector = Disconnector({&frame});
  // Starts as true so that the check below passes only if the query really writes false.
  bool hole_shadowed = true;
  ASSERT_EQ(disconnector->IsPointShadowed({10, 10, 0}, hole_shadowed), kVekOk);
  EXPECT_FALSE(hole_shadowed);
  ASSERT_EQ(disconnector->DisconnectWires(wires, false, screen, 1, kKnownSilhTypes), kVekOk);
  EXPECT_EQ(Typed(*wires.GetWires()[0]).types, VekExternalSilhType);
  EXPECT_EQ(Typed(*wires.GetWires()[1]).types, VekInternalSilhType);
  EXPECT_EQ(Typed(*wires.GetWires()[1]).count, 1);
}

TEST_F(ShadowDisconnection, AsksTheBodiesAlongTheSightLine) {
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  const auto disconnector = Disconnector({&box});
  bool shadowed = false;
  ASSERT_EQ(disconnector->IsPointShadowed({5, 5, 0}, shadowed), kVekOk);
  EXPECT_TRUE(shadowed);
  // The box ends at x = 10, so x = 15 is clear of it. The flag still holds true from the query
  // before, so this one must overwrite it.
  ASSERT_EQ(disconnector->IsPointShadowed({15, 5, 0}, shadowed), kVekOk);
  EXPECT_FALSE(shadowed);
  // Has a default view setup, a null configuration and no half length set. The point asked about
  // is the one found shadowed above, yet the query must report failure.
  const VekSilhShadowDisconnector blind({ViewSetup{}, {&box}, nullptr, &factory}, factory.GetTolerance());
  EXPECT_EQ(blind.IsPointShadowed({5, 5, 0}, shadowed), kVekFail);
}

TEST_F(ShadowDisconnection, FailsWhenTheSidesContradictTheOutside) {
  // The shadow said to lie outside the only loop: the walk fails, which is what starts a rescue.
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  // Same square and box as in the external outline test, where side 1 succeeds; only the sign
  // differs.
  const VekBody& outline = Projected(Rectangle({0, 0, 0}, 10, 10), {-1});
  const auto disconnector = Disconnector({&box});
  EXPECT_EQ(disconnector->DisconnectWires(outline, false, screen, 1, kKnownSilhTypes), kVekFail);
}

TEST_F(ShadowDisconnection, LeavesItsDomainsAndFreeEndsForInspectionWhenDebugging) {
  // A square under a box, and a stroke that ends in the open: from debug level 1 a failed disconnection, from 2 every
  // one, leaves a body of the domains as faces and one of the free wire ends.
  const VekBody& box = Box({0, 0, 5}, {10, 10, 6});
  const auto bodies_named = [&](const std::string& name) {
    std::vector<const VekBody*> found;
    for (VekGeometry* object : factory.GetObjects(VekGeometricType::kBody))
      if (object->GetName() == name) found.push_back(dynamic_cast<const VekBody*>(object));
    return found;
  };
  struct Case {
    int debug;
    int side;  // -1 contradicts the outside
    bool kept;
  };
  for (const Case& c : {Case{0, -1, false}, Case{1, 1, false}, Case{1, -1, true}, Case{2, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "debug " << c.debug << ", side " << c.side);
    // Bodies left by earlier cases stay in the factory, so the check compares against a count
    // taken beforehand: the fourth case starts with the third's body and expects one more.
    const std::size_t before = bodies_named("DisconnectShadowBody").size();
    const VekBody& wires = Projected(Group({Rectangle({0, 0, 0}, 10, 10), Line({20, 0, 0}, {25, 0, 0})}), {c.side, 1});
    const auto disconnector = Disconnector({&box}, c.debug);
    // The status is not checked, since the cases with side -1 are meant to fail; what counts here
    // is which bodies remain.
    disconnector->DisconnectWires(wires, false, screen, 1, kKnownSilhTypes);
    const std::vector<const VekBody*> faces = bodies_named("DisconnectShadowBody");
    ASSERT_EQ(faces.size(), before + (c.kept ? 1 : 0));
    // Without a new body, back() below would have nothing to return, or a body from an earlier
    // case.
    if (!c.kept) continue;
    EXPECT_NEAR(Area(*faces.back()), 100, 1e-9);
    // The two ends of the stroke, at x = 20 and x = 25; the closed square has no free end.
    EXPECT_EQ(bodies_named("FreeWireVtxBody").back()->GetVertices().size(), 2u);
  }
}

TEST_F(ShadowDisconnection, ShadowsThatTouchAtACornerStayTwoFaces) {
  const VekBody& boxes = Group({Box({0, 0, 5}, {10, 10, 6}), Box({10, 10, 5}, {20, 20, 6})});
  // The squares share only the point (10, 10), and both must come out external, with a joint area
  // of 100 + 100 = 200.
  const VekBody& outlines = Projected(Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({10, 10, 0}, 10, 10)}), {1, 1});
  const auto disconnector = Disconnector({&boxes});
  ASSERT_EQ(disconnector->DisconnectWires(outlines, false, screen, 1, kKnownSilhTypes), kVekOk);
  for (const VekWire* wire : outlines.GetWires()) EXPECT_EQ(Typed(*wire).types, VekExternalSilhType);
  VekSilhShadowFaceMaker maker(outlines, screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  ASSERT_EQ(maker.MakeShadowFaces(), kVekOk);
  VekBody* faces = maker.TakeResult();
  ASSERT_NE(faces, nullptr);
  EXPECT_NEAR(Area(*faces), 200, 1e-9);
}

}  // namespace
