// The segments of the topological blend, the turns of their sections at the junctions, and its coupling points.

#include <korvex/blend/topological_blend.h>
#include <vek/base/output.h>
#include <vek/freeform/composite/arc.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>
#include <string>

#include "blend/topological/topological_blend_cx2.h"
#include "kit/errors.h"
#include "kit/face_borders.h"
#include "kit/fixtures.h"
#include "kit/occt_checks.h"

namespace {

using TopologicalBlendPtr = std::unique_ptr<VekTopologicalBlend>;
using korvex::blend::JunctionKind;

constexpr double kResolution = 1e-3;
constexpr double kAngular = 0.5 * VekPI / 180;

/// The angle between the tangent planes of two bodies at a point of both, whichever way their normals point.
double TiltAt(const VekBody& blend, const VekBody& support, const VekMathPoint& on) {
  const VekSurEvalResult blend_at = EvalAt(blend, on);
  const VekSurEvalResult support_at = EvalAt(support, on);
  const double degrees = blend_at.du.Cross(blend_at.dv).AngleTo(support_at.du.Cross(support_at.dv));
  return std::min(degrees, 180 - degrees) * VekPI / 180;
}

class TopologicalBlendJunctionTest : public KernelTest {
 protected:
  static constexpr double kCrease = 30 * VekPI / 180;

  /// Two planar faces that meet along x = 10 at `kCrease`: z = 0 for x below 10, rising beyond.
  VekBody& Creased() {
    const VekMathVector rising(std::cos(kCrease), 0, std::sin(kCrease));
    return Extrude(Polyline({{0, 0, 0}, {10, 0, 0}, VekMathPoint{10, 0, 0} + 10 * rising}), {0, 10, 0});
  }

  /// A quarter circle of radius 5 on the flat face that ends at (10, 5, 0) along y, and a sixth of a circle of the
  /// same radius on the rising face that starts there along y and turns the other way: tangent at the crease, where
  /// the two faces' normals differ by `kCrease`.
  VekBody& AcrossTheCrease(const VekMathVector& offset = {}) {
    const VekMathVector rising(std::cos(kCrease), 0, std::sin(kCrease));
    const VekMathPoint centre = VekMathPoint{10, 5, 0} + 5 * rising;
    const auto on_second = [&](double degrees) {
      const double a = degrees * VekPI / 180;
      return centre - 5 * std::cos(a) * rising + VekMathVector(0, 5 * std::sin(a), 0) + offset;
    };
    const double d = 5 / std::sqrt(2.0);
    return Chain({ArcThrough(VekMathPoint{5, 0, 0} + offset, VekMathPoint{5 + d, 5 - d, 0} + offset,
                             VekMathPoint{10, 5, 0} + offset),
                  ArcThrough(on_second(0), on_second(30), on_second(60))});
  }

  /// The wire with its curves on the support's faces.
  VekBody& LaidDown(const VekBody& wire, const VekBody& support) {
    VekLayDownOperator lay_down(factory, top_data, wire, support);
    return lay_down.RunForResult();
  }

  static void ExpectSoundShell(const VekBody& shell) {
    EXPECT_THAT(shell, IsValidShell());
    const OcctVerdict verdict = CheckWithOcct(shell);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
  }
};

class TopologicalBlendCreaseTest : public TopologicalBlendJunctionTest, public testing::WithParamInterface<int> {};

TEST_P(TopologicalBlendCreaseTest, ExtensionTurnsHalfWayToMeetAcrossACrease) {
  // The wire is cut at its tangent vertex: square to the wire the sections would leave the two faces 30 degrees apart
  // there. The run's law turns each half way about the wire, linearly from the ends, so that the two faces of the
  // extension meet along one section; at tangency and at curvature continuity.
  VekBody& support = Creased();
  VekBody& wire = LaidDown(AcrossTheCrease(), support);
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &wire, &support));
  blend->SetContinuity(1, GetParam());
  blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 2));
  const VekBody& strip = blend->RunForResult();
  ExpectSoundShell(strip);
  EXPECT_EQ(strip.GetShells().size(), 1u);

  const auto& inside = static_cast<const VekTopologicalBlendCx2&>(*blend);
  const double first = 5 * VekPI / 2, second = 5 * VekPI / 3, junction = first / (first + second);
  ASSERT_EQ(inside.GetSegments().GetCount(), 2);
  EXPECT_NEAR(inside.GetSegments().intervals[0].high, junction, 1e-3);
  ASSERT_NE(inside.GetJunctionLaw(0), nullptr);

  // Both sections at the crease end at 2 along the mean of the two square directions.
  const VekMathVector mean(std::cos(kCrease / 2), 0, std::sin(kCrease / 2));
  const VekMathPoint vertex{10, 5, 0};
  EXPECT_LT(std::min(Distance(vertex + 2 * mean, strip), Distance(vertex - 2 * mean, strip)), kResolution);
  const std::vector<VekEdge*> edges = strip.GetEdges();
  const int across = static_cast<int>(std::ranges::count_if(edges, [&](const VekEdge* edge) {
    const VekMathPoint p = edge->GetStartPoint(), q = edge->GetEndPoint();
    return std::min(p.DistanceTo(vertex), q.DistanceTo(vertex)) < kResolution &&
           std::min(p.DistanceTo(vertex + 2 * mean), q.DistanceTo(vertex + 2 * mean)) +
                   std::min(p.DistanceTo(vertex - 2 * mean), q.DistanceTo(vertex - 2 * mean)) >
               0;
  }));
  EXPECT_GE(across, 1);

  // Point by point the tilt to the support follows the law: 0 at the ends, 15 degrees at the crease.
  const std::vector<VekEdge*> arcs = wire.GetEdges();
  ASSERT_EQ(arcs.size(), 2u);
  for (int a = 0; a < 2; ++a) {
    const VekCurve& curve = *arcs[a]->GetCurve();
    const VekCrvLimits limits = VekCrvLimits::Between(arcs[a]->GetLimits().low, arcs[a]->GetLimits().high);
    for (int i = 0; i < 20; ++i) {
      const double f = (i + 0.5) / 20;
      const VekMathPoint on = curve.EvalPoint(limits.At(f));
      const double w = a == 0 ? f * junction : junction + f * (1 - junction);
      const double expected = kCrease / 2 * (w < junction ? w / junction : (1 - w) / (1 - junction));
      EXPECT_NEAR(TiltAt(strip, support, on), expected, kAngular) << "at w = " << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Continuities, TopologicalBlendCreaseTest, testing::Values(1, 2));

TEST_F(TopologicalBlendJunctionTest, ACornerThatTheSurfaceTurnsRoundTakesNoFurtherTurn) {
  // Around a corner of the wire the blend surface turns the sections in the support's plane by itself, so both sides
  // already leave along one line: the junction asks no turn about the wire, and the extension stays in the plane.
  VekBody& face = Face(Rectangle(kOrigin, 10, 10));
  const std::vector<VekOrientedEdge> loop = face.GetFaces().front()->GetOrientedEdges();
  VekBody& corner = *VekBody::Create(*VekWire::Create(factory, std::vector(loop.begin(), loop.begin() + 2)));
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &corner, &face));
  const VekBody& shell = blend->RunForResult();
  ExpectSoundShell(shell);
  const auto& inside = static_cast<const VekTopologicalBlendCx2&>(*blend);
  ASSERT_EQ(inside.GetSegments().GetCount(), 2);
  EXPECT_NEAR(inside.GetSegments().end_angles[0][0], 0, kAngular);
  EXPECT_NEAR(inside.GetSegments().start_angles[0][1], 0, kAngular);
  for (const VekMathPoint& point : SamplePoints(shell)) EXPECT_NEAR(point.z, 0, kResolution);
}

TEST_F(TopologicalBlendJunctionTest, MatchedWiresMeetAcrossACreaseAlongOneSection) {
  // The same wire on the creased faces, tangent to them, and a free copy of it 4 higher and 3 along x: matched
  // curve for curve, the two surfaces share the section between the vertices, and the tilt follows the law.
  VekBody& support = Creased();
  VekBody& wire = LaidDown(AcrossTheCrease(), support);
  VekBody& high = AcrossTheCrease({3, 0, 4});
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &wire, &high, &support, nullptr));
  blend->SetWholeWireMode(0);
  blend->SetContinuity(1, 1);
  const VekBody& shell = blend->RunForResult();
  ExpectSoundShell(shell);
  EXPECT_EQ(shell.GetShells().size(), 1u);
  const auto& inside = static_cast<const VekTopologicalBlendCx2&>(*blend);
  const korvex::blend::BlendSegments& segments = inside.GetSegments();
  ASSERT_EQ(segments.GetCount(), 2);
  EXPECT_EQ(segments.kinds[0][0], JunctionKind::kSmooth);
  EXPECT_EQ(segments.kinds[1][0], JunctionKind::kSmooth);  // a free wire needs no turn
  EXPECT_NEAR(segments.end_angles[0][0] - segments.start_angles[0][1], kCrease, kAngular);
  EXPECT_EQ(segments.end_angles[1][0], 0);

  // One edge joins the two vertices: both surfaces end on the same section there.
  const VekMathPoint low{10, 5, 0}, top{13, 5, 4};
  const auto joins = [&](const VekEdge* edge) {
    const VekMathPoint p = edge->GetStartPoint(), q = edge->GetEndPoint();
    return std::min(p.DistanceTo(low) + q.DistanceTo(top), p.DistanceTo(top) + q.DistanceTo(low)) < 2 * kResolution;
  };
  EXPECT_EQ(std::ranges::count_if(shell.GetEdges(), joins), 1);
  const std::vector<VekEdge*> arcs = wire.GetEdges();
  for (const VekEdge* arc : arcs) {
    const VekCrvLimits limits = VekCrvLimits::Between(arc->GetLimits().low, arc->GetLimits().high);
    const VekMathPoint near_crease = arc->GetCurve()->EvalPoint(limits.At(arc == arcs[0] ? 0.99 : 0.01));
    EXPECT_NEAR(TiltAt(shell, support, near_crease), kCrease / 2, 2 * kAngular);
  }
}

TEST_F(TopologicalBlendJunctionTest, WithoutTopologyTheSegmentsTakeLevelLaws) {
  // The same two wires blended without topology: where the wire is tangent the segments' laws are S-type, level at
  // the junction, and still meet there at 15 degrees from each face.
  VekBody& support = Creased();
  VekBody& wire = LaidDown(AcrossTheCrease(), support);
  VekBody& high = AcrossTheCrease({3, 0, 4});
  std::unique_ptr<VekTopologicalBlendInt> blend(
      VekCreateTopologicalBlendInt(&factory, &top_data, &wire, &high, &support, nullptr, 1));
  blend->SetContinuity(1, 1);
  blend->Run();
  const auto& inside = static_cast<const VekTopologicalBlendCx2&>(*blend);
  ASSERT_EQ(inside.GetSegments().GetCount(), 2);
  EXPECT_TRUE(inside.GetSegments().s_laws);
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint counts, flags;
  blend->GetResultLists(surfaces, counts, curves, flags);
  ASSERT_EQ(surfaces.Size(), 2);
  const std::vector<VekEdge*> arcs = wire.GetEdges();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(VekText("surface ", i));
    const VekBody& face = Skin(*surfaces[i + 1]->As<VekSurface>());
    const VekEdge& arc = *arcs[i];
    const VekCrvLimits limits = VekCrvLimits::Between(arc.GetLimits().low, arc.GetLimits().high);
    EXPECT_NEAR(TiltAt(face, support, arc.GetCurve()->EvalPoint(limits.At(i == 0 ? 0.999 : 0.001))), kCrease / 2,
                2 * kAngular);
    EXPECT_NEAR(TiltAt(face, support, arc.GetCurve()->EvalPoint(limits.At(i == 0 ? 0.001 : 0.999))), 0, kAngular);
  }
}

TEST_F(TopologicalBlendJunctionTest, TangentDirectionModeLeavesAlongTheSupportEdge) {
  // Two faces in z = 0 whose border runs along x and then on an arc tangent to it at (5, 0); the edge between them
  // leaves that vertex towards (7, 6). Extended at curvature continuity, the wire is cut at that vertex: in the
  // default mode the sections leave it square, in another along the edge between the faces.
  const double bend = 30 * VekPI / 180;
  const VekMathPoint arc_end{5 + 10 * std::sin(bend), 10 - 10 * std::cos(bend), 0};
  const VekMathPoint arc_middle{5 + 10 * std::sin(bend / 2), 10 - 10 * std::cos(bend / 2), 0};
  VekBody& left = Face(Polygon({{0, 0, 0}, {5, 0, 0}, {7, 6, 0}, {0, 6, 0}}));
  VekBody& right =
      Face(Chain({ArcThrough({5, 0, 0}, arc_middle, arc_end), Polyline({arc_end, {12, 6, 0}, {7, 6, 0}, {5, 0, 0}})}));
  VekBody& support = Sew({left, right});
  VekBody& wire = LaidDown(Chain({Line({0, 0, 0}, {5, 0, 0}), ArcThrough({5, 0, 0}, arc_middle, arc_end)}), support);
  const VekMathVector edge = VekMathVector(2, 6, 0).Normalized();
  for (const int mode : {2, 0}) {
    SCOPED_TRACE(VekText("mode ", mode));
    const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &wire, &support));
    blend->SetContinuity(1, 2);
    blend->SetTangentDirectionMode(mode);
    blend->SetRadiusLaw(factory.CreateConstantLaw(0, 1, 2));
    const VekBody& strip = blend->RunForResult();
    ExpectSoundShell(strip);
    // In the support's plane, outside the support.
    for (const VekMathPoint& point : SamplePoints(strip)) {
      EXPECT_NEAR(point.z, 0, kResolution);
      EXPECT_LT(point.y, arc_end.y + kResolution);
    }
    const VekSurEvalResult at = EvalAt(strip, {5, 0, 0}, 1);
    const VekMathVector across = at.dv.Normalized();
    const VekMathVector expected = mode == 2 ? VekMathVector(0, 1, 0) : edge;
    EXPECT_LT(std::asin(std::min(1.0, across.Cross(expected).Norm())), kAngular);
  }
}

}  // namespace

namespace {

class TopologicalBlendCouplingTest : public KernelTest {};

TEST_F(TopologicalBlendCouplingTest, ACouplingPointMovesTheRulings) {
  // Two skew segments, blended whole in one surface: by length (t, 0, 0) goes with (t, 5, 3 - 0.6 t). A coupling
  // point that pairs (3, 0, 0) with (7, 5, -1.2) makes that segment a ruling of the blend.
  VekBody& first = Line({0, 0, 0}, {10, 0, 0});
  VekBody& second = Line({0, 5, 3}, {10, 5, -3});
  const VekMathPoint a{3, 0, 0}, b{7, 5, -1.2};
  const auto on_surface = [](const VekSurface& surface, const VekMathPoint& p) {
    return VekCreateDistanceMin(p, surface).point.DistanceTo(p);
  };
  std::unique_ptr<VekTopologicalBlendInt> blend(
      VekCreateTopologicalBlendInt(&factory, &top_data, &first, &second, nullptr, nullptr, 2));
  EXPECT_EQ(blend->GetNbCouplingPoints(), 0);
  EXPECT_EQ(blend->GetCouplingOption(), 0);
  VekFrFCCvParam places[2] = {{0, VekCreateDistanceMin(a, CurveOf(first)).param},
                              {0, VekCreateDistanceMin(b, CurveOf(second)).param}};
  // Indices beyond the points, and a count other than the wires', are refused.
  EXPECT_THAT([&] { blend->SetCouplingPoint(1, 2, places); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { blend->SetCouplingPoint(0, 1, places); }, ThrowsId(0x20003));
  blend->SetCouplingPoint(0, 2, places);
  ASSERT_EQ(blend->GetNbCouplingPoints(), 1);
  VekFrFCCvParam read[2];
  blend->GetCouplingPoint(0, read);
  EXPECT_NEAR(read[1].param, places[1].param, 1e-12);
  EXPECT_THAT([&] { blend->GetCouplingPoint(1, read); }, ThrowsId(0x20003));
  // A point that crosses the first, (7, 0, 0) with (2, 5, 1.8), is refused and leaves it alone.
  VekFrFCCvParam crossing[2] = {{0, VekCreateDistanceMin(VekMathPoint{7, 0, 0}, CurveOf(first)).param},
                                {0, VekCreateDistanceMin(VekMathPoint{2, 5, 1.8}, CurveOf(second)).param}};
  EXPECT_THAT([&] { blend->SetCouplingPoint(1, 2, crossing); }, ThrowsKey("FrFOpeInCouplingLineRefused"));
  EXPECT_EQ(blend->GetNbCouplingPoints(), 1);
  blend->GetCouplingPoint(0, read);
  EXPECT_NEAR(read[0].param, places[0].param, 1e-12);
  // Alone, it may replace the first; and be replaced again.
  blend->SetCouplingPoint(0, 2, crossing);
  blend->GetCouplingPoint(0, read);
  EXPECT_NEAR(read[0].param, crossing[0].param, 1e-12);
  blend->SetCouplingPoint(0, 2, places);
  // With a second point, (8, 0, 0) with (8, 5, -1.8), moving the first beyond it is refused and keeps it.
  VekFrFCCvParam later[2] = {{0, VekCreateDistanceMin(VekMathPoint{8, 0, 0}, CurveOf(first)).param},
                             {0, VekCreateDistanceMin(VekMathPoint{8, 5, -1.8}, CurveOf(second)).param}};
  blend->SetCouplingPoint(1, 2, later);
  VekFrFCCvParam beyond[2] = {{0, VekCreateDistanceMin(VekMathPoint{9, 0, 0}, CurveOf(first)).param},
                              {0, VekCreateDistanceMin(VekMathPoint{2, 5, 1.8}, CurveOf(second)).param}};
  EXPECT_THAT([&] { blend->SetCouplingPoint(0, 2, beyond); }, ThrowsKey("FrFOpeInCouplingLineRefused"));
  ASSERT_EQ(blend->GetNbCouplingPoints(), 2);
  blend->GetCouplingPoint(0, read);
  EXPECT_NEAR(read[0].param, places[0].param, 1e-12);
  EXPECT_NEAR(read[1].param, places[1].param, 1e-12);
  EXPECT_THAT([&] { blend->GetCouplingPoint(-1, read); }, ThrowsId(0x20003));

  blend->Run();
  VekSurface* surface = nullptr;
  blend->GetResultSurface(surface);
  ASSERT_NE(surface, nullptr);
  for (int k = 0; k <= 10; ++k) EXPECT_LT(on_surface(*surface, a + (k / 10.0) * (b - a)), kResolution);
  // Elsewhere the wires still go by length between the point and their ends.
  EXPECT_LT(on_surface(*surface, VekMathPoint{0, 2.5, 1.5}), kResolution);

  // Limits come before the points.
  EXPECT_THAT([&] { blend->SetLimits(blend->GetLimits()); }, ThrowsId(0x20007));
  // Fixed, the coupling takes no further point and no option.
  blend->SetCouplingState(1);
  EXPECT_EQ(blend->GetCouplingState(), 1);
  EXPECT_THAT([&] { blend->SetCouplingPoint(1, 2, places); }, ThrowsId(0x20007));
  EXPECT_THAT([&] { blend->SetCouplingOption(1); }, ThrowsId(0x20007));
  EXPECT_EQ(blend->GetNbCouplingPoints(), 2);
}

TEST_F(TopologicalBlendCouplingTest, ByVerticesCouplesTheVerticesRankByRank) {
  // Wire 1 has a vertex at x = 2, wire 2 at x = 8: by vertices the section from (2, 0, 0) to (8, 5, 0) is a ruling.
  VekBody& first = Chain({Line({0, 0, 0}, {2, 0, 0}), Line({2, 0, 0}, {10, 0, 0})});
  VekBody& second = Chain({Line({0, 5, 2}, {8, 5, 2}), Line({8, 5, 2}, {10, 5, 2})});
  std::unique_ptr<VekTopologicalBlendInt> blend(
      VekCreateTopologicalBlendInt(&factory, &top_data, &first, &second, nullptr, nullptr, 2));
  EXPECT_THAT([&] { blend->SetCouplingOption(2); }, ThrowsId(0x20003));
  blend->SetCouplingOption(1);
  EXPECT_EQ(blend->GetCouplingOption(), 1);
  blend->Run();
  VekSurface* surface = nullptr;
  blend->GetResultSurface(surface);
  ASSERT_NE(surface, nullptr);
  const VekMathPoint a{2, 0, 0}, b{8, 5, 2};
  for (int k = 0; k <= 10; ++k) {
    const VekMathPoint p = a + (k / 10.0) * (b - a);
    EXPECT_LT(VekCreateDistanceMin(p, *surface).point.DistanceTo(p), kResolution);
  }
}

}  // namespace

namespace {

TEST_F(TopologicalBlendJunctionTest, OptimizeLawsKeepsAJunctionWhoseSectionsDoNotBend) {
  // The border of two faces in z = 0, along x and then on an arc tangent to it at (5, 0), where the edge between the
  // faces leaves towards (7, 6); and a free copy of it 4 higher. Matched curve for curve with the sections leaving
  // along the edge at the vertex, the junction is of kind 2.
  const double bend = 30 * VekPI / 180;
  const VekMathPoint arc_end{5 + 10 * std::sin(bend), 10 - 10 * std::cos(bend), 0};
  const VekMathPoint arc_middle{5 + 10 * std::sin(bend / 2), 10 - 10 * std::cos(bend / 2), 0};
  VekBody& left = Face(Polygon({{0, 0, 0}, {5, 0, 0}, {7, 6, 0}, {0, 6, 0}}));
  VekBody& right =
      Face(Chain({ArcThrough({5, 0, 0}, arc_middle, arc_end), Polyline({arc_end, {12, 6, 0}, {7, 6, 0}, {5, 0, 0}})}));
  VekBody& support = Sew({left, right});
  const auto border = [&](const VekMathVector& offset) -> VekBody& {
    return Chain({Line(VekMathPoint{0, 0, 0} + offset, VekMathPoint{5, 0, 0} + offset),
                  ArcThrough(VekMathPoint{5, 0, 0} + offset, arc_middle + offset, arc_end + offset)});
  };
  VekBody& wire = LaidDown(border({}), support);
  VekBody& high = border({0, -3, 4});
  const TopologicalBlendPtr blend(VekCreateTopologicalBlend(&factory, &top_data, &wire, &high, &support, nullptr));
  blend->SetWholeWireMode(0);
  blend->SetContinuity(1, 1);
  blend->SetTangentDirectionMode(0);
  std::string trace;
  const auto previous = VekNoxOutput::SetTraceSink([&](std::string_view piece) { trace += piece; });
  const VekBody& shell = blend->RunForResult();
  VekNoxOutput::SetTraceSink(previous);
  ExpectSoundShell(shell);
  const auto& inside = static_cast<const VekTopologicalBlendCx2&>(*blend);
  ASSERT_EQ(inside.GetSegments().GetCount(), 2);
  // Near wire 1 the sections of both faces follow its plane: across the junction their second rows move within it,
  // so the sections do not bend there and the junction stays of kind 2 after the optimisation ran.
  EXPECT_NE(trace.find("VekTopologicalBlendCx2__OptimizeLaws__VekSplineLawDetected"), std::string::npos);
  EXPECT_EQ(inside.GetSegments().kinds[0][0], JunctionKind::kSupportEdge);
  EXPECT_EQ(inside.GetSegments().kinds[1][0], JunctionKind::kSmooth);
  // The sections leave the vertex along the edge between the faces.
  const VekSurEvalResult at = EvalAt(shell, {5, 0, 0}, 1);
  const VekMathVector across = (at.dv - at.dv.Dot(kZ) * kZ).Normalized();
  EXPECT_LT(std::asin(std::min(1.0, across.Cross(VekMathVector(2, 6, 0).Normalized()).Norm())), kAngular);
}

}  // namespace

namespace {

TEST_F(TopologicalBlendJunctionTest, OptimizeLawsLooksAcrossTheClosingJunctionOfClosedWires) {
  using korvex::blend::AngleLawSide;
  using korvex::blend::BlendAngleLaws;
  using korvex::blend::BlendSegments;
  // Two segments; side 1 goes along a support edge only at the junction that closes the wires, from the end of the
  // second segment back to the start of the first. The sections there: their second row moves along x before the
  // junction and along (2, 0, 1) after it, across the wire's leaving direction y: they bend by 26.6 degrees.
  const auto section = [](double w, VekKnotSide side, std::vector<double>& asked) {
    asked.push_back(w);
    const VekMathPoint on(10 * w, 0, 0);
    const VekMathVector rise(0, 0, side == VekKnotSide::kAfter ? 5 * w : 0);
    return std::vector<VekMathPoint>{on, on + VekMathVector(0, 1, 0) + rise, on + VekMathVector(0, 2, 1),
                                     on + VekMathVector(0, 3, 1)};
  };
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    BlendSegments segments;
    segments.Reset(2, {{0, 0.5}, {0.5, 1}}, {0, 1});
    segments.kinds = {{JunctionKind::kSmooth, JunctionKind::kSupportEdge},
                      {JunctionKind::kSmooth, JunctionKind::kSmooth}};
    const std::vector<AngleLawSide> sides(2, AngleLawSide{.closed = closed, .on_support = true, .continuity = 1});
    BlendAngleLaws laws;
    laws.CreateAngleLaws(factory, segments, sides);
    std::vector<double> asked;
    int recomputed = 0;
    const bool changed = laws.OptimizeLaws(
        segments, sides, [&](double w, VekKnotSide side) { return section(w, side, asked); }, [&] { ++recomputed; },
        10);
    EXPECT_EQ(changed, closed);
    EXPECT_EQ(recomputed, closed ? 1 : 0);
    EXPECT_EQ(segments.kinds[0][1], closed ? JunctionKind::kCorner : JunctionKind::kSupportEdge);
    // Back on the first segment, the sections are looked at 0.01 past its start.
    if (closed) {
      EXPECT_THAT(asked, testing::ElementsAre(testing::DoubleEq(0.999), testing::DoubleEq(1), testing::DoubleEq(0),
                                              testing::DoubleEq(0.01)));
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
}

}  // namespace
