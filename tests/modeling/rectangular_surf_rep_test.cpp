#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/domains.h>

#include <vek/modeling/builders/rectangular_surf_rep.h>
#include <vek/topology/topology.h>

#include <functional>
#include <memory>
#include <set>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"

namespace {

using Rep = std::unique_ptr<VekRectangularSurfRep>;

class RectangularSurfRepTest : public KernelTest {
 protected:
  /// The plane z = 0 over x in `x` and y in [0, 3], with u along x and v along y.
  VekPlane& Strip(VekCrvLimits x) { return *factory.CreatePlane({}, {x, {0, 3}}); }

  VekEdge& Segment(const VekMathPoint& start, const VekMathPoint& end) {
    VekLine& line = *factory.CreateLine(start, end);
    return *VekEdge::Create(line, line.GetLimits().low, line.GetLimits().high);
  }

  static VekBody& ShellOf(const std::vector<VekCell*>& faces, VekGeoFactory& factory) {
    VekBody& body = *VekBody::Create(factory);
    VekCreateTopCreateDomains(body, faces);
    return body;
  }
};

TEST_F(RectangularSurfRepTest, NeighboursShareTheirCommonSideAndJournalAsASweep) {
  // Two strips side by side, x in [0, 5] and [5, 10]. Their common side is one edge, given without p-curves; the
  // other sides are the planes' borders, made by the builder. The cells stand for a guide and a profile.
  VekBody& guide = Polyline({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& profile = Line(kOrigin, {0, 3, 0});
  const std::vector<VekEdge*> guide_edges = guide.GetEdges();
  VekEdge* profile_edge = profile.GetEdges().front();
  VekVertex* low = profile_edge->GetStartVertex();
  VekVertex* high = profile_edge->GetEndVertex();
  VekEdge& common = Segment({5, 0, 0}, {5, 3, 0});
  const VekTopData data = top_data;
  std::vector<Rep> reps;
  for (int k = 0; k < 2; ++k) {
    auto& rep = *reps.emplace_back(std::make_unique<VekRectangularSurfRep>(Strip({5.0 * k, 5.0 * k + 5}), data));
    rep.SetExtruderMode();
    rep.ActivInfoFromSide(0);
    rep.ActivInfoFromSide(3);
    rep.AddSideData(0, {nullptr, 1, {guide_edges[k], low}});
    rep.AddSideData(2, {nullptr, 1, {guide_edges[k], high}});
    if (k == 0) {
      rep.AddSideData(1, {nullptr, 1, {guide.GetVertices().front(), profile_edge}});
      rep.AddSideData(3, {&common, 1, {profile_edge}});
    } else {
      rep.AddSideData(1, {&common, -1, {profile_edge}});
      rep.AddSideData(3, {nullptr, 1, {profile_edge, guide.GetVertices().back()}});
    }
    rep.Check();
  }
  journal.Clear();
  for (const Rep& rep : reps) rep->RunForEdges();
  std::vector<VekCell*> faces;
  for (const Rep& rep : reps) {
    faces.push_back(&rep->RunForFace());
    rep->FillInJournalForEdges();
  }
  const VekBody& shell = ShellOf(faces, factory);
  EXPECT_THAT(shell, IsValidShell());
  const OcctVerdict verdict = CheckWithOcct(shell);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  ASSERT_EQ(shell.GetShells().size(), 1u);
  EXPECT_EQ(shell.GetCellCounts(), (std::array<int, 4>{6, 7, 2, 0}));
  EXPECT_NEAR(Area(shell), 30, 1e-9);
  EXPECT_EQ(faces[0]->As<VekFace>()->GetCommonEdges(*faces[1]->As<VekFace>()), std::vector<VekEdge*>{&common});
  // Each face from its guide edge and the profile edge; each edge from its side's cells, once.
  for (int k = 0; k < 2; ++k) {
    const std::vector<VekGeometry*> firsts = journal.FindFirsts(*faces[k]);
    EXPECT_EQ(std::set<VekGeometry*>(firsts.begin(), firsts.end()),
              (std::set<VekGeometry*>{guide_edges[k], profile_edge}));
  }
  EXPECT_EQ(journal.SearchReportsAbout(common).size(), 1u);
  EXPECT_EQ(journal.FindFirsts(common), std::vector<VekGeometry*>{profile_edge});
  for (const VekEdge* edge : shell.GetEdges()) EXPECT_FALSE(journal.FindFirsts(*edge).empty());
}

TEST_F(RectangularSurfRepTest, ASideThatIsAPointHasNoEdge) {
  // A sector of a cone's side from its apex, slant 4 at a half angle of 30 degrees: 8 pi for the whole turn, so 4 per
  // radian that it turns through, bounded by three edges.
  VekCone& cone = *factory.CreateCone({}, 0, 30_deg, {0, 4});
  cone.SetLimits({{0, kPi}, {0, 4}});
  VekRectangularSurfRep rep(cone, top_data);
  for (const int side : {0, 1, 2, 3}) rep.AddSideData(side, {});
  rep.RunForEdges();
  EXPECT_TRUE(rep.GetSideData(0).empty());
  const VekBody& shell = ShellOf({&rep.RunForFace()}, factory);
  EXPECT_THAT(shell, IsValidShell());
  const OcctVerdict verdict = CheckWithOcct(shell);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_EQ(shell.GetCellCounts(), (std::array<int, 4>{3, 3, 1, 0}));
  const VekMathPoint start = cone.EvalPoint({0, 4}), end = cone.EvalPoint({kPi, 4});
  const double turn = std::atan2(start.x * end.y - start.y * end.x, start.x * end.x + start.y * end.y);
  ASSERT_GT(turn, 0.1);
  EXPECT_NEAR(Area(shell), 4 * turn, 4e-3 * turn);
}

TEST_F(RectangularSurfRepTest, TwoSidesThatArePointsMakeALensJournalledFromTheirCells) {
  // Ruled between the parabolic arcs from (-5, 0) to (5, 0) through (0, -2) and (0, 2): its sides at low and high u
  // are the arcs' common ends. Each arc and its chord bound 2/3 x 10 x 2. The pieces of the point sides still name
  // the profile edge that the face comes from.
  // Quadratic along u, the arcs at low and high v.
  const VekNurbsSurfaceData data{VekKnotVector::Bezier(2),
                                 VekKnotVector::Bezier(1),
                                 {{-5, 0, 0}, {-5, 0, 0}, {0, -4, 0}, {0, 4, 0}, {5, 0, 0}, {5, 0, 0}}};
  VekNurbsSurface& lens = *factory.CreateNurbsSurface(data);
  VekBody& guide = Line({-5, 0, 0}, {5, 0, 0});
  VekBody& profile = Line({0, -2, 0}, {0, 2, 0});
  VekEdge* guide_edge = guide.GetEdges().front();
  VekEdge* profile_edge = profile.GetEdges().front();
  VekRectangularSurfRep rep(lens, top_data);
  rep.SetExtruderMode();
  rep.ActivInfoFromSide(0);
  rep.ActivInfoFromSide(3);
  rep.AddSideData(0, {nullptr, 1, {guide_edge, profile_edge->GetStartVertex()}});
  rep.AddSideData(2, {nullptr, 1, {guide_edge, profile_edge->GetEndVertex()}});
  rep.AddSideData(3, {nullptr, 1, {profile_edge}});
  rep.Check();
  journal.Clear();
  rep.RunForEdges();
  EXPECT_TRUE(rep.GetSideData(3).empty());
  VekFace& face = rep.RunForFace();
  const VekBody& shell = ShellOf({&face}, factory);
  EXPECT_THAT(shell, IsValidShell());
  const OcctVerdict verdict = CheckWithOcct(shell);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_EQ(shell.GetCellCounts(), (std::array<int, 4>{2, 2, 1, 0}));
  EXPECT_NEAR(Area(shell), 80.0 / 3, 1e-3);
  const std::vector<VekGeometry*> firsts = journal.FindFirsts(face);
  EXPECT_EQ(std::set<VekGeometry*>(firsts.begin(), firsts.end()), (std::set<VekGeometry*>{guide_edge, profile_edge}));
}

TEST_F(RectangularSurfRepTest, AClosedSurfaceSplitsIntoTwoFaces) {
  // Closed in u: a periodic cylinder, and a tabulated cylinder on a closed curve, which is not periodic. Sides 1 and 3
  // are the one edge along the seam; the two faces share it and a new edge across the middle.
  VekCurve& teardrop = CurveOf(Bezier({{0, 0, 0}, {30, 20, 0}, {-30, 20, 0}, {0, 0, 0}}));
  const struct {
    VekSurface* surface;
    double area;
  } cases[] = {
      {factory.CreateCylinder({}, 2, {0, 5}), 20 * kPi},
      {factory.CreateTabulatedCylinder(teardrop, kZ, {0, 2}), 2 * Length(Wire(teardrop))},
  };
  for (const auto& [surface, area] : cases) {
    SCOPED_TRACE(surface->GetClassName());
    const VekSurLimits& limits = surface->GetLimits();
    VekPLine& along = *factory.CreatePLine(*surface, {limits.u.low, 0}, {0, 1}, limits.v);
    VekEdge& seam = *VekEdge::Create(along, limits.v.low, limits.v.high);
    VekRectangularSurfRep rep(*surface, top_data);
    rep.ActivInfoFromSide(3);
    rep.AddSideData(0, {});
    rep.AddSideData(2, {});
    rep.AddSideData(1, {&seam, -1, {}});
    rep.AddSideData(3, {&seam, 1, {&seam}});
    rep.RunForEdges();
    journal.Clear();
    const std::unique_ptr<VekRectangularSurfRep> high = rep.SplitInTwo();
    std::vector<VekCell*> faces = {&rep.RunForFace(), &high->RunForFace()};
    rep.FillInJournalForEdges();
    high->FillInJournalForEdges();
    const VekBody& shell = ShellOf(faces, factory);
    EXPECT_THAT(shell, IsValidShell());
    const OcctVerdict verdict = CheckWithOcct(shell);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_EQ(shell.GetCellCounts(), (std::array<int, 4>{4, 6, 2, 0}));
    EXPECT_NEAR(Area(shell), area, 1e-3 * area);
    const std::vector<VekEdge*> common = faces[0]->As<VekFace>()->GetCommonEdges(*faces[1]->As<VekFace>());
    ASSERT_EQ(common.size(), 2u);
    for (const VekEdge* edge : common) {
      // The seam, and the new edge across the middle, which takes the seam's cells.
      EXPECT_EQ(journal.FindFirsts(*edge), std::vector<VekGeometry*>{&seam});
    }
    EXPECT_TRUE(FailsCleanly([&] { rep.SplitInTwo(); }, "TopOpInInvalidInput"));
  }
}

TEST_F(RectangularSurfRepTest, RefusesSidesThatDoNotBoundTheSurface) {
  struct Case {
    const char* name;
    std::function<void(VekRectangularSurfRep&)> give;
    const char* key;
  };
  const Case cases[] = {
      {"no side 4", [](VekRectangularSurfRep& rep) { rep.AddSideData(4, {}); }, "TopOpInInvalidInput"},
      {"no opposite sides",
       [](VekRectangularSurfRep& rep) {
         rep.AddSideData(0, {});
         rep.AddSideData(3, {});
       },
       "TopOpInInvalidInput"},
      {"an orientation of 0",
       [](VekRectangularSurfRep& rep) {
         rep.AddSideData(0, {});
         rep.AddSideData(2, {});
         rep.AddSideData(3, {nullptr, 0, {}});
       },
       "TopOpInInvalidInput"},
      {"an edge above the plane",
       [&](VekRectangularSurfRep& rep) {
         for (const int side : {0, 1, 2}) rep.AddSideData(side, {});
         rep.AddSideData(3, {&Segment({5, 0, 1}, {5, 3, 1}), 1, {}});
       },
       "TopOpInInvalidGeometry"},
      {"an edge short of the corner",
       [&](VekRectangularSurfRep& rep) {
         for (const int side : {0, 1, 2}) rep.AddSideData(side, {});
         rep.AddSideData(3, {&Segment({5, 0, 0}, {5, 2, 0}), 1, {}});
       },
       "TopOpInInvalidGeometry"},
      {"a side run the wrong way",
       [&](VekRectangularSurfRep& rep) {
         for (const int side : {0, 1, 2}) rep.AddSideData(side, {});
         rep.AddSideData(3, {&Segment({5, 3, 0}, {5, 0, 0}), 1, {}});
       },
       "TopOpInInvalidGeometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekPlane& plane = Strip({0, 5});  // x in [0, 5]
    EXPECT_TRUE(FailsCleanly(
        [&] {
          const VekFactoryScope scope(factory);
          VekRectangularSurfRep rep(plane, top_data);
          c.give(rep);
          rep.RunForEdges();
          rep.RunForFace();
        },
        c.key));
  }
}

}  // namespace
