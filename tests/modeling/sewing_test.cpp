/*
 * Checks how separate bodies are sewn into shells or wires, and how open skins are closed into
 * solids. Sewing is tried on exploded solids, on gaps, on edges that match only in part and on
 * edges shorter than the tolerance; closing is tried on tubes, cavities and separate lumps.
 * Several tests run one operator again after changing a setting, so the two results differ by that
 * setting alone. Volumes, areas and counts of free edges show whether the pieces really joined.
 */
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/sewing/close_operator.h>
#include <vek/topology/tools/body_duplicator.h>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

class SewingTest : public KernelTest {
 protected:
  /// Each face as a body that shares no cell with the others.
  std::vector<const VekBody*> Explode(const VekBody& body) {
    std::vector<const VekBody*> faces;
    for (VekFace* face : body.GetFaces()) {
      // Only the first face keeps its orientation in the body. The others get 1 whichever way they
      // faced, so the sewing has to turn them to agree with the first, and the volume shows
      // whether it did.
      faces.push_back(
          &Moved(*VekBody::Create(*face, faces.empty() ? face->GetOrientationIn(body) : 1), VekMathVector()));
    }
    return faces;
  }
};

TEST_F(SewingTest, LooseFacesBecomeTheShellThatTheyCameFrom) {
  for (const VekBody* solid : {&Box(kOrigin, {1, 2, 3}), &Cylinder(kOrigin, kZ, 2), &Sphere(kOrigin, 2),
                               &Torus(kOrigin, kZ, 5, 1), &Model("Pump_Nut.brep")}) {
    // Made outside the block that must leave nothing behind, so the inputs do not count as
    // leftovers.
    const std::vector<const VekBody*> faces = Explode(*solid);
    journal.Clear();
    EXPECT_TRUE(LeavesNothingBehind([&] {
      VekBody& shell = Run(VekCreateNewTopAssemble(factory, top_data, faces));
      EXPECT_THAT(shell, IsValidShell());
      EXPECT_EQ(shell.GetEdges().size(), solid->GetEdges().size());
      EXPECT_EQ(shell.GetVertices().size(), solid->GetVertices().size());
      EXPECT_NEAR(Volume(shell) / Volume(*solid), 1, 1e-6);
      EXPECT_TRUE(AccountsFor(journal, shell, {faces.begin(), faces.end()}));
      for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::vector<VekEdge*> before = faces[i]->GetFaces().front()->GetEdges();
        const std::vector<VekEdge*> after = shell.GetFaces()[i]->GetEdges();
        // Relies on the result keeping the order of the given faces and of the edges in each face.
        // An input edge must lead to exactly one edge, the one at its own place, even where two
        // inputs were merged.
        for (std::size_t k = 0; k < before.size(); ++k) {
          EXPECT_THAT(journal.FindLasts<VekEdge>(*before[k]), testing::ElementsAre(after.at(k)));
        }
      }
      // The result belongs to the factory, so it has to go before the check for leftovers.
      factory.Remove(&shell);
    }));
  }
}

TEST_F(SewingTest, BridgesGapsWithinTheToleranceAndKeepsThem) {
  const VekBody& left = Face(Rectangle(kOrigin, 10, 10));
  // Starts 0.02 past the left face and is turned over, so joining has both a gap to bridge and an
  // orientation to correct.
  const VekBody& right = Face(Reversed(Rectangle({10.02, 0, 0}, 10, 10)));
  const VekBody& apart = Face(Rectangle({50, 0, 0}, 10, 10));
  const auto assemble = VekCreateNewTopAssemble(factory, top_data, {&left, &apart, &right});
  EXPECT_EQ(Run(assemble).GetNbDomains(), 3);

  assemble->SetTolerance(0.05);
  const VekBody& joined = Run(assemble);
  // The gap is recorded, not closed: a tolerance of 0.03 accepts it, and the largest gap still
  // reads 0.02.
  EXPECT_THAT(joined, IsValidShell(0.03));
  EXPECT_EQ(joined.GetNbDomains(), 2);
  EXPECT_NEAR(joined.GetMaxGap(), 0.02, 1e-6);
  EXPECT_TRUE(joined.Contains(*apart.GetFaces().front()));
  for (const FaceSample& sample : SampleFaces(joined)) EXPECT_THAT(sample.normal, IsAt({0, 0, 1}));
}

TEST_F(SewingTest, SplitsEdgesOnlyOnRequest) {
  const VekBody& tube = Extrude(Circle(kOrigin, kZ, 2), kZ);
  // Three arcs, which cannot match the two halves of the tube's rim one to one. Unless edges may
  // be split, the bodies stay two domains.
  const VekBody& disc = Face(Cut(Arc({kOrigin, kX + kY, kY}, 2, 0, 2 * kPi), 3));
  const auto assemble = VekCreateNewTopAssemble(factory, top_data, {&tube, &disc});
  EXPECT_EQ(Run(assemble).GetNbDomains(), 2);

  journal.Clear();
  assemble->SetEdgeSplitting(true);
  const VekBody& cup = Run(assemble);
  EXPECT_THAT(cup, IsValidShell());
  // The two halves of the far rim; the near one is joined to the disc.
  EXPECT_EQ(CountFreeEdges(cup), 2);
  EXPECT_TRUE(AccountsFor(journal, cup, {&tube, &disc}));
}

TEST_F(SewingTest, DropsOrKeepsAnEdgeThatTheMergesCollapse) {
  // The corner is cut by an edge about 0.0057 long. Its ends are both 0.004 from the walls'
  // corner, so at a tolerance of 0.01 they merge into one vertex.
  const VekBody& chamfered = Face(Polygon({{0.004, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0.004, 0}}));
  const VekBody& walls = Extrude(Polyline({{0, 5, 0}, {0, 0, 0}, {5, 0, 0}}), kZ);
  const auto assemble = VekCreateNewTopAssemble(factory, top_data, {&walls, &chamfered});
  assemble->SetTolerance(0.01);
  const VekBody& dropped = Run(assemble);
  EXPECT_THAT(dropped, IsValidShell());
  EXPECT_EQ(dropped.GetFaces().back()->GetEdges().size(), 3u);

  assemble->SetKeepSmallEdges(true);
  const VekBody& kept = Run(assemble);
  EXPECT_THAT(kept, IsValidShell());
  EXPECT_EQ(kept.GetFaces().back()->GetEdges().size(), 4u);
}

TEST_F(SewingTest, JoinsTheHalvesOfAClosedSurfaceThatIsNotPeriodic) {
  const VekBody& teardrop = Bezier({{0, 0, 0}, {30, 20, 0}, {-30, 20, 0}, {0, 0, 0}});
  VekSurface& surface = *factory.CreateTabulatedCylinder(CurveOf(teardrop), kZ, {0, 2});
  const VekCrvLimits u = surface.GetLimits().u;
  // The parts meet twice: at 0.3 of the range, and where the low and high ends of u close the
  // curve.
  const VekBody& tube = Sew({Run(VekCreateTopSkin(factory, {}, surface, VekSurLimits{{u.low, u.At(0.3)}, {0, 2}})),
                             Run(VekCreateTopSkin(factory, {}, surface, VekSurLimits{{u.At(0.3), u.high}, {0, 2}}))});
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_EQ(CountFreeEdges(tube), 4);
  EXPECT_NEAR(Area(tube), 2 * Length(teardrop), 1e-6);
}

TEST_F(SewingTest, JoinsWiresButNotWiresWithShells) {
  const VekBody& side = Line({0, 0, 0}, {3, 0, 0});
  // The second line has to be run backwards to make a loop. The start tangent shows that the first
  // line sets the direction.
  const VekBody& triangle = Sew({side, Line({0, 0, 0}, {0, 4, 0}), Line({3, 0, 0}, {0, 4, 0})});
  EXPECT_THAT(triangle, IsValidWire());
  EXPECT_TRUE(triangle.GetSingleWire()->IsClosed());
  EXPECT_THAT(triangle.GetSingleWire()->GetStartTangent(), IsAt({1, 0, 0}));
  const VekBody& face = Face(triangle);
  EXPECT_TRUE(FailsCleanly([&] { Sew({side, face}); }, "TopOpInInvalidType"));
}

TEST_F(SewingTest, ClosingCapsPlanarOpenings) {
  const VekBody& tube = Extrude(Circle(kOrigin, kZ, 3), 2 * kZ);
  const VekBody& bore = Extrude(Rectangle({-1, -1, 0}, 2, 2), 2 * kZ);
  const VekBody& hook = SkinOf(Torus(kOrigin, kZ, 5, 2));
  // Reversed skins must give the same positive volume. A skin inside another is a cavity: the bore
  // takes away 2 x 2 x 2, the small ball pi / 6. The half ring is a disc of area pi carried along
  // 5 pi. The unit ball sits in the hole of the torus, not in its matter, so it is a second lump.
  const struct {
    const VekBody* skins;
    int lumps;
    double volume;
  } cases[] = {
      {&tube, 1, 18 * kPi},
      {&Reversed(tube), 1, 18 * kPi},
      {&Group({bore, tube}), 1, 18 * kPi - 8},
      {&Revolve(Circle({5, 0, 0}, kY, 1), kOrigin, kZ, kPi), 1, 5 * kPi * kPi},
      {&Group({SkinOf(Sphere({0, 0, 1}, 0.5)), tube}), 1, 18 * kPi - kPi / 6},
      {&Group({hook, SkinOf(Sphere(kOrigin, 1))}), 2, 40 * kPi * kPi + 4 * kPi / 3},
  };
  for (const auto& [skins, lumps, volume] : cases) {
    // Before C++20 a lambda cannot capture structured bindings, so they are copied under their own
    // names.
    EXPECT_TRUE(LeavesNothingBehind([&, skins = skins, lumps = lumps, volume = volume] {
      journal.Clear();
      VekBody& solid = Run(VekCreateCloseOperator(factory, top_data, *skins));
      EXPECT_THAT(solid, IsValidSolid());
      EXPECT_EQ(solid.GetNbDomains(), lumps);
      EXPECT_NEAR(Volume(solid), volume, 1e-6);
      EXPECT_TRUE(AccountsFor(journal, solid, {skins}));
      factory.Remove(&solid);
    }));
  }
  // A cap on the flat square would lie on the square itself and enclose nothing.
  for (const VekBody* skin : {&SkinX(), &Face(Rectangle(kOrigin, 1, 1))}) {
    EXPECT_TRUE(FailsCleanly([&] { Run(VekCreateCloseOperator(factory, top_data, *skin)); }));
  }
}

TEST_F(SewingTest, ClosingCanUniteWithAnotherBody) {
  const auto close = VekCreateCloseOperator(factory, top_data, Extrude(Circle(kOrigin, kZ, 1), 3 * kZ));
  close->SetBooleanOperation(VekDynBooleanType::kUnion, Box({-2, -2, -1}, {2, 2, 1}));
  // The run still returns the closed cylinder. The union is fetched apart: the box's 32 plus the 2
  // of height that stand above it.
  EXPECT_NEAR(Volume(Run(close)), 3 * kPi, 1e-6);
  EXPECT_NEAR(Volume(*close->GetBooleanResult()), 32 + 2 * kPi, 1e-6);
}

}  // namespace
