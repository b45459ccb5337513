#include <korvex/blend/top_blend.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "blend/blend_trace_capture.h"
#include "blend/facing_bicubics.h"
#include "blend/top_blend_cx2.h"
#include "kit/face_borders.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"
#include "kit/scratch_folder.h"

namespace {

using BlendPtr = std::unique_ptr<VekTopBlend>;

constexpr double kResolution = 1e-3;

/// The wire blend's older run, which builds the shell face by face on the topological blend's surfaces: below the
/// level of the tolerant blend; from it on, in the analytic mode, and in the automatic mode where the analytic surfaces
/// can be had. Its shells are those of the blend sweep.
class WireBlendOlderRunTest : public KernelTest {
 protected:
  struct Case {
    const char* name;
    VekBody& first;
    VekBody& second;
    const VekBody* support1 = nullptr;
    const VekBody* support2 = nullptr;
    double area = 0;  ///< 0 when it is not known in closed form
    int continuity = 0;
    int coupling = 0;
    int orientation = 1;  ///< given to both wires
  };

  /// Two ways to reach the older run below the level of the tolerant blend: the geometric mode, which blends
  /// composite wires, and the automatic mode, which does so where the analytic surfaces cannot be had.
  struct Way {
    const char* name;
    short level;
    int mode;
  };
  static constexpr short kBelowTolerantBlend = VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10;
  static constexpr Way kWays[] = {{"geometric mode", kBelowTolerantBlend, 0},
                                  {"automatic mode", kBelowTolerantBlend, 2}};

  BlendPtr Blend(const Case& c, short level, int mode) {
    configuration_ = VekCreateSoftwareConfiguration();
    ForceNoxLevelInSoftwareConfiguration(configuration_.Get(), level);
    data_ = VekTopData(configuration_.Get()).WithJournal(&journal);
    BlendPtr blend(VekCreateTopBlend(&factory, &data_, &c.first, &c.second, c.support1, c.support2));
    blend->SetModeGeoAnaAuto(mode);
    blend->SetContinuity(1, c.continuity);
    blend->SetContinuity(2, c.continuity);
    blend->SetCouplingMode(c.coupling);
    if (c.orientation < 0) {
      for (const int side : {1, 2}) blend->SetWireOrientation(side, -blend->GetWireOrientation(side));
    }
    return blend;
  }

  /// The angles about the z axis at which the sections of a shell between a wire at z = 0 and one at z = 12 leave the
  /// first and meet the second: the straight lines across its faces that join the two.
  static std::vector<std::pair<double, double>> SectionAngles(const VekBody& shell) {
    std::vector<std::pair<double, double>> found;
    for (const VekFace* face : shell.GetFaces()) {
      const VekSurface& surface = *face->GetSurface();
      const VekSurLimits limits = surface.GetLimits();
      const bool along_u = std::abs(surface.EvalPoint({limits.u.low, limits.v.low}).z -
                                    surface.EvalPoint({limits.u.low, limits.v.high}).z) > 6;
      for (int k = 0; k <= 16; ++k) {
        const auto at = [&](double s, double t) {
          return along_u ? surface.EvalPoint({limits.u.At(s), limits.v.At(t)})
                         : surface.EvalPoint({limits.u.At(t), limits.v.At(s)});
        };
        VekMathPoint low = at(k / 16.0, 0), high = at(k / 16.0, 1);
        if (low.z > high.z) std::swap(low, high);
        const VekMathPoint middle = at(k / 16.0, 0.5);
        const VekMathVector along = (high - low).Normalized();
        EXPECT_LT((middle - low - (middle - low).Dot(along) * along).Norm(), kResolution) << "not straight";
        found.emplace_back(std::atan2(low.y, low.x), std::atan2(high.y, high.x));
      }
    }
    return found;
  }

  /// Each face comes, in the operator's journal, from exactly the edges of the two wires that bound it, and so does
  /// each border.
  void ExpectFacesFromTheirSideWires(const VekBody& shell, const Case& c) const {
    for (const VekFace* face : shell.GetFaces()) {
      std::set<const VekGeometry*> expected;
      for (const VekBody* wire : {&c.first, &c.second}) {
        for (const VekEdge* edge : wire->GetEdges()) {
          const VekMathPoint middle = edge->GetMidPoint();
          if (VekCreateDistanceMin(middle, *face->GetSurface()).point.DistanceTo(middle) < kResolution)
            expected.insert(edge);
        }
      }
      ASSERT_EQ(expected.size(), 2u);
      const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
      EXPECT_EQ(std::set<const VekGeometry*>(firsts.begin(), firsts.end()), expected);
    }
    // A border along a wire from that wire's edge; one across from the wires' vertices at its ends.
    for (const VekEdge* border : shell.GetFreeEdges()) {
      std::set<const VekGeometry*> expected;
      for (const VekBody* wire : {&c.first, &c.second}) {
        for (const VekEdge* edge : wire->GetEdges()) {
          const VekMathPoint middle = border->GetMidPoint();
          if (VekCreateDistanceMin(middle, *edge->GetCurve(), edge->GetLimits()).point.DistanceTo(middle) < kResolution)
            expected.insert(edge);
        }
      }
      if (expected.empty()) {
        for (const VekBody* wire : {&c.first, &c.second}) {
          for (const VekVertex* vertex : wire->GetVertices()) {
            for (const VekVertex* end : border->GetVertices()) {
              if (vertex->GetPosition().DistanceTo(end->GetPosition()) < kResolution) expected.insert(vertex);
            }
          }
        }
      }
      const std::vector<VekGeometry*> firsts = journal.FindFirsts(*border);
      EXPECT_EQ(std::set<const VekGeometry*>(firsts.begin(), firsts.end()), expected);
    }
  }

  VekBody& BorderOf(const VekBody& face, const std::function<bool(const VekMathPoint&)>& on_border) {
    return ::BorderOf(factory, face, on_border);
  }

 private:
  VekRef<VekSoftwareConfiguration> configuration_;
  VekTopData data_;
};

// Both engines report, from the level of local journals, into a journal of the run's own whose items go to the
// caller's once the shell is made; below that level, into the caller's. Each run, the first and one after new
// options, leaves the caller's journal naming each face's two wire edges, and the run's own journal (which the caller
// can ask for, and which checks) holds the same.
TEST_F(WireBlendOlderRunTest, EachRunJournalsItsFacesFromTheirWireEdges) {
  // NURBS, which the analytic mode takes.
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  const Case c{"segments", first, second, nullptr, nullptr, 50};
  const short below_local = VekNoxVersionLevel_TopOperator_UseLocalJournalInMasterJournal - 1;
  const Way ways[] = {{"blend sweep", kVekNewestLevel, 0},
                      {"analytic mode", kVekNewestLevel, 1},
                      {"below local journals", below_local, 0}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    journal.Clear();
    const BlendPtr blend = Blend(c, way.level, way.mode);
    for (const double tension : {1.0, 2.0}) {
      blend->SetTensionLaw(1, factory.CreateConstantLaw(0, 1, tension));
      ASSERT_EQ(blend->Run(), 0);
      VekBody& shell = *blend->GetResult();
      EXPECT_NEAR(Area(shell), 50, 0.05);
      ExpectFacesFromTheirSideWires(shell, c);
      EXPECT_EQ(blend->BasicCheckJournal(), 0);
      VekNoxJournalList other;
      blend->GetResult(&other);
      for (const VekFace* face : shell.GetFaces()) {
        EXPECT_THAT(other.FindFirsts(*face),
                    testing::UnorderedElementsAre(first.GetEdges().front(), second.GetEdges().front()));
      }
    }
  }
}

TEST_F(WireBlendOlderRunTest, GivesTheSweepsShellsWithTheirJournal) {
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  const FacingBicubics faces(*this);
  VekBody &first_face = faces.first, &second_face = faces.second, &border1 = faces.border1, &border2 = faces.border2;
  const Case cases[] = {
      {"segments as NURBS", Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}}), Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}}),
       &ground, &ground, 50},
      {"segments taken backwards", Line(kOrigin, {10, 0, 0}), Line({0, 5, 0}, {10, 5, 0}), &ground, &ground, 50, 0, 0,
       -1},
      {"segments against each other", Line(kOrigin, {10, 0, 0}), Line({10, 5, 0}, {0, 5, 0}), &ground, &ground, 50},
      // Half of a frustum's side: pi (R + r) times the slant height 13.
      {"half circles", Arc(kOrigin, 10, kPi), Arc({0, 0, 12}, 5, kPi), nullptr, nullptr, 97.5 * kPi},
      {"circles", Circle(kOrigin, kZ, 10), Circle({0, 0, 12}, kZ, 5), nullptr, nullptr, 195 * kPi},
      // In the plane z = 0.6 y: two planar faces, 10 sqrt(34) in all.
      {"vertices coupled", Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}}), Polyline({{0, 5, 3}, {6, 5, 3}, {10, 5, 3}}),
       nullptr, nullptr, 10 * std::sqrt(34), 0, 3},
      {"bicubic faces, G1", border1, border2, &first_face, &second_face, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The newest run, on the blend sweep.
    const BlendPtr newest = Blend(c, kVekNewestLevel, 0);
    ASSERT_TRUE(RunsAndReplays(*newest));
    ASSERT_NE(static_cast<VekTopBlendInt&>(*newest).GetSweep(), nullptr);
    const VekBody& swept = *newest->GetResult();
    for (const Way& way : kWays) {
      SCOPED_TRACE(way.name);
      journal.Clear();
      const BlendPtr blend = Blend(c, way.level, way.mode);
      ASSERT_TRUE(RunsAndReplays(*blend));
      EXPECT_EQ(static_cast<VekTopBlendInt&>(*blend).GetSweep(), nullptr);
      const VekBody& shell = *blend->GetResult();
      EXPECT_THAT(shell, IsValidShell());
      const OcctVerdict verdict = CheckWithOcct(shell);
      EXPECT_TRUE(verdict.valid) << verdict.faults;
      EXPECT_EQ(shell.GetShells().size(), 1u);
      if (c.area > 0) {
        EXPECT_NEAR(Area(shell), c.area, 1e-3 * c.area);
      }
      EXPECT_NEAR(Area(shell), Area(swept), 1e-3 * Area(swept));
      EXPECT_LT(MaxDistance(c.first, shell) + MaxDistance(c.second, shell), 2 * kResolution);
      // Ruled where the sweep's shell is ruled; the tangent blend between the faces is the same to within 1 %.
      EXPECT_LT(std::max(MaxDistance(shell, swept), MaxDistance(swept, shell)),
                c.continuity == 0 ? 2 * kResolution : 0.5);
      EXPECT_TRUE(AccountsForBorders(journal, shell, {&c.first, &c.second, c.support1, c.support2}));
      ExpectFacesFromTheirSideWires(shell, c);
      if (c.continuity == 0) continue;
      // Tangent to both faces at 20 points a border.
      ExpectTangentAlong(shell, CurveOf(border1), first_face, kResolution);
      ExpectTangentAlong(shell, CurveOf(border2), second_face, kResolution);
    }
  }
}

TEST_F(WireBlendOlderRunTest, WiresThatMeetAtBothEndsMakeALens) {
  // Two parabolic arcs from (-5, 0) to (5, 0) that bulge 2 either way: one surface whose transverse sides are points,
  // so the profile runs across its middle. Each arc and its chord bound 2/3 x 10 x 2, the lens twice that.
  VekBody& lower = Bezier({{-5, 0, 0}, {0, -4, 0}, {5, 0, 0}});
  VekBody& upper = Bezier({{-5, 0, 0}, {0, 4, 0}, {5, 0, 0}});
  const Case c{"lens", lower, upper, nullptr, nullptr, 80.0 / 3};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    journal.Clear();
    const BlendPtr blend = Blend(c, way.level, way.mode);
    ASSERT_TRUE(RunsAndReplays(*blend));
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    EXPECT_EQ(shell.GetShells().size(), 1u);
    EXPECT_NEAR(Area(shell), c.area, 1e-3 * c.area);
    EXPECT_LT(MaxDistance(lower, shell) + MaxDistance(upper, shell), 2 * kResolution);
    ExpectFacesFromTheirSideWires(shell, c);
  }
}

TEST_F(WireBlendOlderRunTest, MergedEdgesCarryTheWiresCurves) {
  // Below the tolerant blend the edges along the wires are merged with them, as the caller can ask at any level.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  // The second wire is half of a longer curve: its stretch, not the whole curve, faces the blend's border.
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekCurve& longer = CurveOf(Line({0, 5, 0}, {20, 5, 0}));
  VekBody& second = *VekBody::Create(*VekEdge::Create(longer, longer.GetLimits().low, longer.GetLimits().At(0.5)));
  const Case c{"segments", first, second, &ground, &ground, 50};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const BlendPtr blend = Blend(c, way.level, way.mode);
    blend->SetCreateMergedCurve(true);
    ASSERT_TRUE(RunsAndReplays(*blend));
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    EXPECT_NEAR(Area(shell), 50, 50e-3);
    for (const VekBody* wire : {&first, &second}) {
      // A curve other than a p-curve of the blend that runs along the wire, as far as the wire goes.
      const VekEdge& along = *wire->GetEdges().front();
      const bool carried = std::ranges::any_of(shell.GetEdges(), [&](const VekEdge* edge) {
        if (edge->GetGap() > kResolution || edge->GetMidPoint().DistanceTo(along.GetMidPoint()) > kResolution)
          return false;
        for (VekCurve* leaf : VekEdgeCurveIterator(*edge->GetCurve())) {
          if (leaf->As<VekPCurve>()) continue;
          const VekCrvLimits limits = leaf->GetLimits();
          const bool follows = std::ranges::all_of(std::array{0.0, 0.3, 0.7, 1.0}, [&](double f) {
            const VekMathPoint point = leaf->EvalPoint(limits.At(f));
            return VekCreateDistanceMin(point, *along.GetCurve(), along.GetLimits()).point.DistanceTo(point) <
                   kResolution;
          });
          const bool as_far = leaf->EvalPoint(limits.low).DistanceTo(along.GetStartPoint()) +
                                  leaf->EvalPoint(limits.high).DistanceTo(along.GetEndPoint()) <
                              2 * kResolution;
          if (follows && as_far) return true;
        }
        return false;
      });
      EXPECT_TRUE(carried);
    }
  }
}

TEST_F(WireBlendOlderRunTest, CrossingWiresAndATwistedCouplingAreRefused) {
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& crossing = Line({5, -5, 0}, {5, 5, 0});
  const Case crossed{"crossing", first, crossing};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const BlendPtr blend = Blend(crossed, way.level, way.mode);
    EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpInBlendWireAreIntersecting_ERR_7082"));
  }
  // Coupled where the line crosses them but run against each other, the faces fold through themselves.
  VekBody& second = Bezier({{0, 5, 3}, {5, 5, 3}, {10, 5, 3}});
  VekBody& line = Line({3, 0, 0}, {7, 5, 3});
  VekListPtrVekGeometry lines;
  lines.Append(&line);
  const Case twisted{"twisted", first, second};
  const BlendPtr blend = Blend(twisted, VekNoxVersionLevel_Blend_CouplingLine_CheckHomoOrient - 10, 2);
  blend->SetCouplingLines(&lines);
  blend->SetWireOrientation(2, -1);
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpInInvalidGeometry"));
}

TEST_F(WireBlendOlderRunTest, KeepsTheErrorOfItsOrientationsForEachRun) {
  // Below the level at which it orients itself, the wire blend takes its orientations from the topological blend as
  // it is made. A wire whose one edge lies on the two faces of its support at once, with its curve on each, is refused
  // by the topological blend: the wire blend's factory still hands out the operator, and every run throws that error
  // and makes nothing.
  VekBody& sewn = Sew({Face(Rectangle(kOrigin, 5, 10)), Face(Rectangle({5, 0, 0}, 5, 10))});
  VekBody& across = Line({2, 3, 0}, {8, 3, 0});
  VekEdge& edge = *across.GetEdges().front();
  for (VekFace* face : sewn.GetFaces()) {
    edge.AddSupport(*face);
    VekSurface& surface = *face->GetSurface();
    edge.AddPCurve(*factory.CreatePLine(surface, VekCreateDistanceMin(edge.GetStartPoint(), surface).param,
                                        VekCreateDistanceMin(edge.GetEndPoint(), surface).param),
                   1);
  }
  VekBody& other = Line({2, 8, 4}, {8, 8, 4});
  const Case c{"across", across, other, &sewn};
  const short level = VekNoxVersionLevel_Blend_TopoSweepInfra6 - 10;
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(VekText("mode ", mode));
    BlendPtr blend;
    ASSERT_FALSE(VekCatch([&] { blend = Blend(c, level, mode); }));
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(VekText("run ", run));
      EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpIntBadTopology"));
      EXPECT_FALSE(blend->GetResult());
    }
  }
}

TEST_F(WireBlendOlderRunTest, ACouplingLineIsARulingOfTheBlend) {
  // In the plane z = 0.6 y, polylines crossed at x = 7 by a coupling line, which is a ruling of the blend. Inner
  // vertices 1 apart each take the other's place on the other wire; 0.05 apart, within 100 resolutions, they are
  // coupled with each other. Run backwards on both sides, the line turns every orientation over: the same faces.
  // 10 sqrt(34) in all.
  struct Ruled {
    double second_vertex;
    std::vector<std::pair<double, double>> rulings;  ///< x on the first wire and on the second
  };
  const Ruled cases[] = {{5, {{4, 4}, {5, 5}, {7, 7}}}, {4.05, {{4, 4.05}, {7, 7}}}};
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {10, 0, 0}});
  VekBody& line = Line({7, -1, -0.6}, {7, 6, 3.6});
  VekListPtrVekGeometry lines;
  lines.Append(&line);
  for (const Ruled& ruled : cases) {
    VekBody& second = Polyline({{0, 5, 3}, {ruled.second_vertex, 5, 3}, {10, 5, 3}});
    for (const int orientation : {1, -1}) {
      const Case c{"crossed", first, second, nullptr, nullptr, 10 * std::sqrt(34), 0, 0, orientation};
      SCOPED_TRACE(testing::Message() << ruled.second_vertex << " " << orientation);
      journal.Clear();
      const BlendPtr blend = Blend(c, kWays[0].level, kWays[0].mode);
      blend->SetCouplingLines(&lines);
      ASSERT_TRUE(RunsAndReplays(*blend));
      const VekBody& shell = *blend->GetResult();
      EXPECT_THAT(shell, IsValidShell());
      EXPECT_EQ(shell.GetShells().size(), 1u);
      EXPECT_NEAR(Area(shell), c.area, 1e-3 * c.area);
      EXPECT_EQ(shell.GetFaces().size(), ruled.rulings.size() + 1);
      for (const auto& [low_x, high_x] : ruled.rulings) {
        const VekMathPoint low{low_x, 0, 0}, high{high_x, 5, 3};
        const bool found = std::ranges::any_of(shell.GetEdges(), [&](const VekEdge* edge) {
          const VekMathPoint a = edge->GetStartPoint(), b = edge->GetEndPoint();
          return std::min(a.DistanceTo(low) + b.DistanceTo(high), a.DistanceTo(high) + b.DistanceTo(low)) <
                     2 * kResolution &&
                 edge->GetMidPoint().DistanceTo({(low_x + high_x) / 2, 2.5, 1.5}) < kResolution;
        });
        EXPECT_TRUE(found) << low_x << " " << high_x;
      }
      EXPECT_LT(MaxDistance(first, shell) + MaxDistance(second, shell), 2 * kResolution);
      EXPECT_TRUE(AccountsForBorders(journal, shell, {&first, &second}));
      // Each face from exactly the edges of the wires along it.
      for (const VekFace* face : shell.GetFaces()) {
        std::set<const VekGeometry*> expected;
        const std::vector<VekVertex*> corners = VekBody::Create(*const_cast<VekFace*>(face))->GetVertices();
        for (const VekBody* wire : {&first, &second}) {
          const double y = wire == &first ? 0 : 5;
          double low = VekMathInfinite, high = -VekMathInfinite;
          for (const VekVertex* corner : corners) {
            if (std::abs(corner->GetPosition().y - y) > kResolution) continue;
            low = std::min(low, corner->GetPosition().x);
            high = std::max(high, corner->GetPosition().x);
          }
          for (const VekEdge* edge : wire->GetEdges()) {
            const double a = std::min(edge->GetStartPoint().x, edge->GetEndPoint().x);
            const double b = std::max(edge->GetStartPoint().x, edge->GetEndPoint().x);
            if (std::min(b, high) - std::max(a, low) > kResolution) expected.insert(edge);
          }
        }
        EXPECT_EQ(expected.size(), 2u);
        const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
        EXPECT_EQ(std::set<const VekGeometry*>(firsts.begin(), firsts.end()), expected);
      }
    }
  }
}

TEST_F(WireBlendOlderRunTest, WarnsOfJunctionEdgesAndKeepsItsFaceBuilders) {
  // The middle edge of the first wire plugs a gap: one warning, located on it, its neighbours as context.
  VekBody& first = Polyline({kOrigin, {4, 0, 0}, {6, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 3}, {4, 5, 3}, {6, 5, 3}, {10, 5, 3}});
  const std::vector<VekEdge*> edges = first.GetSingleWire()->GetEdges();
  edges[1]->SetJunctionStatus(VekJunctionStatus::kPlugsGap);
  const Case c{"vertices coupled", first, second, nullptr, nullptr, 10 * std::sqrt(34), 0, 3};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const BlendPtr blend = Blend(c, way.level, way.mode);
    blend->SetWarningMode(VekNoxWarning::kOn);
    ASSERT_TRUE(RunsAndReplays(*blend));
    ASSERT_EQ(blend->GetWarnings().size(), 1u);
    const VekNoxDiagnosis& warning = *blend->GetWarnings().front();
    EXPECT_EQ(warning.GetKey(), "TopOpInBlendShellContainsAJunctionEdge_7081");
    ASSERT_EQ(warning.GetLocation().size(), 1u);
    EXPECT_EQ(warning.GetLocation().front()->GetEdges(), std::vector<VekEdge*>{edges[1]});
    ASSERT_EQ(warning.GetContext().size(), 2u);
    EXPECT_EQ(warning.GetContext()[0]->GetEdges(), std::vector<VekEdge*>{edges[0]});
    EXPECT_EQ(warning.GetContext()[1]->GetEdges(), std::vector<VekEdge*>{edges[2]});
    // One face builder for each face of the shell, in the order of the wire.
    const auto& old = static_cast<const VekTopBlendCxOld&>(*blend);
    const std::vector<VekFace*> faces = blend->GetResult()->GetFaces();
    ASSERT_EQ(old.GetNbRectangularSurfReps(), 3);
    for (int k = 0; k < 3; ++k) {
      const VekFace* face = old.GetRectangularSurfRep(k).GetFace();
      EXPECT_NE(std::ranges::find(faces, face), faces.end());
      VekFace* face_cell = const_cast<VekFace*>(face);
      EXPECT_LT(MaxDistance(*VekBody::Create(*edges[k]), *VekBody::Create(*face_cell)), kResolution);
    }
    EXPECT_THAT([&] { old.GetRectangularSurfRep(3); }, ThrowsId(0x20002));
  }
  // Without warnings asked for, none.
  const BlendPtr quiet = Blend(c, kWays[0].level, kWays[0].mode);
  ASSERT_TRUE(RunsAndReplays(*quiet));
  EXPECT_TRUE(quiet->GetWarnings().empty());
  // The topological blend's own warnings are the run's: an edge of 0.05 that faces one of 3 is small.
  VekBody& short_end = Polyline({kOrigin, {10, 0, 0}, {10.05, 0, 0}});
  VekBody& long_end = Polyline({{0, 5, 3}, {7, 5, 3}, {10, 5, 3}});
  const Case small{"a small edge", short_end, long_end, nullptr, nullptr, 0, 0, 3};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const BlendPtr blend = Blend(small, way.level, way.mode);
    blend->SetWarningMode(VekNoxWarning::kOn);
    ASSERT_EQ(blend->Run(), 0);
    ASSERT_EQ(blend->GetWarnings().size(), 1u);
    EXPECT_EQ(blend->GetWarnings().front()->GetKey(), "TopOpInSweepSmallEdge_ERR_7031");
  }
}

TEST_F(WireBlendOlderRunTest, TheDevelopCouplingEndsWhereItsRelimitationSays) {
  // Coaxial arcs of 90 degrees at R 10, z = 0 and of 60 degrees at R 5, z = 12: the developable rulings are the
  // frustum's, each at one angle on both. Wire 2 ends first, at 60 degrees. Stopped there (by both guides, or by guide
  // 2, whose end that is), the blend is a sixth of the frustum's side, pi (R + r) 13 / 6 = 32.5 pi, and leaves the
  // rest of wire 1 out. By default, or by guide 1, a fan from wire 2's end covers the rest of wire 1.
  VekBody& first = Arc(kOrigin, 10, kPi / 2);
  VekBody& second = Arc(VekMathPlane({0, 0, 12}, kX, kY), 5, 0, kPi / 3);
  struct Relimitation {
    const char* name;
    int guide;  ///< the first argument of SetBorderMode in develop coupling
    int mode;   ///< 0 none, 1 by that guide, 2 by both
    bool stops;
  };
  const Relimitation relimitations[] = {
      {"none", 0, 0, false}, {"by both", 0, 2, true}, {"by guide 2", 2, 1, true}, {"by guide 1", 1, 1, false}};
  const Case c{"develop", first, second, nullptr, nullptr, 0, 0, 5};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    for (const Relimitation& r : relimitations) {
      SCOPED_TRACE(r.name);
      const BlendPtr blend = Blend(c, way.level, way.mode);
      blend->SetBorderMode(r.guide, 2, r.mode);
      ASSERT_TRUE(RunsAndReplays(*blend));
      const VekBody& shell = *blend->GetResult();
      EXPECT_THAT(shell, IsValidShell());
      EXPECT_LT(MaxDistance(second, shell), kResolution);
      double widest = 0;
      for (const VekMathPoint& point : SamplePoints(shell)) widest = std::max(widest, std::atan2(point.y, point.x));
      if (r.stops) {
        EXPECT_NEAR(Area(shell), 32.5 * kPi, 1e-3 * 32.5 * kPi);
        EXPECT_LT(widest, kPi / 3 + 1e-4);
      } else {
        EXPECT_GT(Area(shell), 32.5 * kPi + 1);
        EXPECT_NEAR(widest, kPi / 2, 1e-4);
        EXPECT_LT(MaxDistance(first, shell), kResolution);
      }
    }
  }
}

TEST_F(WireBlendOlderRunTest, AClearanceSpreadsTheFanAlongTheWireThatItLeaves) {
  // The coaxial arcs above: the frustum's rulings join equal angles up to 60 degrees, where wire 2 ends, and a cone
  // with its apex at that end covers wire 1 from 60 to 90 degrees. A clearance c spreads the apex over the last c of
  // wire 2, c / 5 radians, by length along both wires, and the frustum's rulings close up by as much: with
  // d = c / (5 pi / 3), the section that leaves wire 1 at t1 meets wire 2 at t1 (1 - d) below 60 degrees and at
  // 60 (1 - d) + 60 d (t1 - 60) / 30 above. The blend sweep spreads its fans in the same way. The cut cone is kept
  // for the stream only.
  VekBody& first = Arc(kOrigin, 10, kPi / 2);
  VekBody& second = Arc(VekMathPlane({0, 0, 12}, kX, kY), 5, 0, kPi / 3);
  const Case c{"develop", first, second, nullptr, nullptr, 0, 0, 5};
  struct Engine {
    const char* name;
    short level;
    int mode;
  };
  for (const Engine& engine :
       {Engine{"older run", kBelowTolerantBlend, 0}, Engine{"blend sweep", kVekNewestLevel, 0}}) {
    SCOPED_TRACE(engine.name);
    for (const double clearance : {0.0, 1.0, 2.5}) {
      SCOPED_TRACE(VekText("clearance ", clearance));
      const BlendPtr blend = Blend(c, engine.level, engine.mode);
      static_cast<VekTopBlendInt&>(*blend).SetDevelopOption(clearance, 1);
      ASSERT_TRUE(RunsAndReplays(*blend));
      EXPECT_EQ(static_cast<VekTopBlendInt&>(*blend).GetSweep() != nullptr, engine.level == kVekNewestLevel);
      const VekBody& shell = *blend->GetResult();
      EXPECT_THAT(shell, IsValidShell());
      EXPECT_LT(MaxDistance(first, shell), kResolution);
      EXPECT_LT(MaxDistance(second, shell), kResolution);
      const double d = clearance / (5 * kPi / 3);
      for (const auto& [t1, t2] : SectionAngles(shell)) {
        const double expected =
            t1 <= kPi / 3 ? t1 * (1 - d) : kPi / 3 * (1 - d) + kPi / 3 * d * (t1 - kPi / 3) / (kPi / 6);
        EXPECT_NEAR(5 * t2, 5 * expected, kResolution) << "at " << t1 * 180 / kPi << " degrees on wire 1";
      }
    }
  }
  // A clearance that leaves wire 2 no room for its other rulings is refused.
  const BlendPtr wide = Blend(c, kBelowTolerantBlend, 0);
  static_cast<VekTopBlendInt&>(*wide).SetDevelopOption(6, 0);
  EXPECT_TRUE(FailsCleanly([&] { wide->Run(); }, "FrFOpeInDevelopClearance"));
}

TEST_F(WireBlendOlderRunTest, TheDevelopCouplingWithoutTwistTakesTheLeastTwistedRulings) {
  // Coaxial arcs of 90 degrees at R 10, z = 0 and R 5, z = 12 have the frustum's rulings, each at one angle on both
  // and untwisted: without twist the blend takes them, a quarter of the frustum's side, pi (R + r) 13 / 4. Two skew
  // segments have no developable rulings: the develop coupling fails there, and the one without twist blends them
  // all the same. A tangent side is refused at these levels, on both engines.
  VekBody& first = Arc(kOrigin, 10, kPi / 2);
  VekBody& second = Arc(VekMathPlane({0, 0, 12}, kX, kY), 5, 0, kPi / 2);
  struct Engine {
    const char* name;
    short level;
  };
  for (const Engine& engine : {Engine{"older run", kBelowTolerantBlend}, Engine{"blend sweep", kVekNewestLevel}}) {
    SCOPED_TRACE(engine.name);
    const Case frustum{"frustum", first, second, nullptr, nullptr, 48.75 * kPi, 0, 6};
    const BlendPtr blend = Blend(frustum, engine.level, 0);
    ASSERT_TRUE(RunsAndReplays(*blend));
    EXPECT_EQ(static_cast<VekTopBlendInt&>(*blend).GetSweep() != nullptr, engine.level == kVekNewestLevel);
    const VekBody& shell = *blend->GetResult();
    EXPECT_THAT(shell, IsValidShell());
    EXPECT_NEAR(Area(shell), frustum.area, 1e-3 * frustum.area);
    for (const auto& [t1, t2] : SectionAngles(shell)) EXPECT_NEAR(5 * t2, 5 * t1, kResolution);

    const VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
    const BlendPtr tangent = Blend({"tangent", first, second, &ground, nullptr, 0, 1, 6}, engine.level, 0);
    EXPECT_TRUE(FailsCleanly([&] { tangent->Run(); }, "TopOpInBlendAvoidTwist_ERR_7088"));
  }
  VekBody& low = Line(kOrigin, {10, 0, 0});
  VekBody& skew = Line({0, 5, 3}, {10, 5, 9});
  const BlendPtr developed = Blend({"skew", low, skew, nullptr, nullptr, 0, 0, 5}, kBelowTolerantBlend, 0);
  EXPECT_TRUE(FailsCleanly([&] { developed->Run(); }, "TopOpIntBadGeometry"));
  const BlendPtr untwisted = Blend({"skew", low, skew, nullptr, nullptr, 0, 0, 6}, kBelowTolerantBlend, 0);
  ASSERT_TRUE(RunsAndReplays(*untwisted));
  const VekBody& shell = *untwisted->GetResult();
  EXPECT_THAT(shell, IsValidShell());
  EXPECT_FALSE(CheckWithOcct(shell).self_crossing);
  EXPECT_LT(MaxDistance(low, shell) + MaxDistance(skew, shell), 2 * kResolution);
}

TEST_F(WireBlendOlderRunTest, SavesTracesAndReportsWhatTheResultIsMadeOf) {
  // Segments on one ground face: the result is a copy of both wires and of the ground, each named once. With the
  // debug switches on, the inputs are saved on entry and, after success, with the result; a run that fails saves
  // its inputs only, and its trace says that it threw.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 0}, {5, 5, 0}, {10, 5, 0}});
  VekBody& crossing = Line({5, -5, 0}, {5, 5, 0});
  const Case c{"segments", first, second, &ground, &ground, 50};
  const Case crossed{"crossing", first, crossing, &ground, &ground};
  const auto saved = [](const ScratchFolder& folder) {
    std::map<std::string, std::size_t> files;  // by switch, the number of bodies in its file
    for (const auto& file : std::filesystem::directory_iterator(folder / "")) {
      VekGeoFactory scratch;
      const std::string name = file.path().filename().string();
      files[name.substr(0, name.find('_'))] = VekLoadModel(scratch, file.path().string()).size();
    }
    return files;
  };
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    const ScratchFolder folder;
    setenv("VekDebugSave", "BlendIn,BlendResult", 1);
    setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
    journal.Clear();
    const BlendPtr blend = Blend(c, way.level, way.mode);
    const BlendTraceCapture capture;
    const int status = blend->Run();
    unsetenv("VekDebugSave");
    unsetenv("VekDebugSaveDir");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(saved(folder), (std::map<std::string, std::size_t>{{"BlendIn", 3}, {"BlendResult", 4}}));
    EXPECT_TRUE(capture.Framed("VekTopBlendCx2::RunOperator"));
    EXPECT_TRUE(capture.Framed("VekTopBlendCxOld::RunBlend"));
    EXPECT_FALSE(capture.Has("VekTopBlendCxOld::RunBlend THROW", 3));
    const VekBody* shell = blend->GetResult();
    std::multiset<const VekGeometry*> copied;
    for (const VekNoxJournalItem* item : journal.GetItems()) {
      if (item->GetType() != VekJournalItemType::kCopy) continue;
      if (item->GetLastObjects() != std::vector<VekGeometry*>{const_cast<VekBody*>(shell)}) continue;
      for (const VekGeometry* origin : item->GetFirstObjects()) copied.insert(origin);
    }
    EXPECT_EQ(copied, (std::multiset<const VekGeometry*>{&first, &second, &ground}));

    const ScratchFolder failed_folder;
    setenv("VekDebugSave", "BlendIn,BlendResult", 1);
    setenv("VekDebugSaveDir", (failed_folder / "").c_str(), 1);
    const BlendTraceCapture failed_capture;
    const BlendPtr failing = Blend(crossed, way.level, way.mode);
    EXPECT_TRUE(FailsCleanly([&] { failing->Run(); }, "TopOpInBlendWireAreIntersecting_ERR_7082"));
    unsetenv("VekDebugSave");
    unsetenv("VekDebugSaveDir");
    EXPECT_EQ(saved(failed_folder), (std::map<std::string, std::size_t>{{"BlendIn", 3}}));
    for (const char* name : {"VekCreateTopBlend", "VekTopBlend::VekTopBlend", "VekTopBlendInt::VekTopBlendInt",
                             "VekTopBlendCx2::VekTopBlendCx2", "VekTopBlendCxOld::VekTopBlendCxOld"}) {
      EXPECT_TRUE(failed_capture.Framed(name)) << name;
    }
    EXPECT_TRUE(failed_capture.Has("VekTopBlendCxOld::RunBlend THROW", 3));
    EXPECT_TRUE(failed_capture.Has("VekTopBlendCx2::RunOperator THROW", 1));
  }
}

TEST_F(WireBlendOlderRunTest, TracesAutomaticOrientationsThatTheSmallestAreaDoesNotGive) {
  // By the smallest area, the blend orients both sides; the wire blend by itself leaves the matter of a side without
  // support open, which the trace notes. Below the level at which it orients itself, it takes the blend's own.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 3}, {5, 5, 3}, {10, 5, 3}});
  const Case c{"one support", first, second, &ground, nullptr};
  const std::string incoherence = " probleme de coherence dans les set topo/miniarea des orientations par defaut ";
  for (const Way& way : {kWays[0], kWays[1], Way{"analytic mode", kVekNewestLevel, 1}}) {
    SCOPED_TRACE(way.name);
    const BlendPtr blend = Blend(c, way.level, way.mode);
    blend->SetAutomaticOrientationMode(2);
    const VekTraceCapture capture;
    ASSERT_EQ(blend->Run(), 0);
    EXPECT_EQ(static_cast<VekTopBlendInt&>(*blend).GetSweep(), nullptr);
    const bool by_itself = way.level >= VekNoxVersionLevel_Blend_TopoSweepInfra6;
    EXPECT_EQ(blend->GetAutomaticMatterOrientation(2) == 0, by_itself);
    EXPECT_EQ(capture.GetText().find(incoherence) != std::string::npos, by_itself);
    EXPECT_NEAR(Area(*blend->GetResult()), 10 * std::sqrt(34), 1e-2);
  }
}

}  // namespace
