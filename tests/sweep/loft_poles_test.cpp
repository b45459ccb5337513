// Lofts through B-spline profiles in parallel planes, whose skin goes through the profiles' own poles.

#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/vertex.h>
#include <vek/topology/wire.h>

#include <numbers>

#include "computed_sections_fixture.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"

namespace {

/// An arc of a profile, in the plane z = 0, and whether the wire runs against its parameter.
struct ArcShape {
  VekNurbsCurveData data;
  bool reversed = false;
};

struct ProfileShape {
  std::vector<ArcShape> arcs;
  double z = 0;
};

struct PoleLoftCase {
  const char* name;
  std::vector<ProfileShape> profiles;
  std::size_t spans;  ///< The most that a face has across: those of the profiles' arcs, once made alike.
};

VekNurbsCurveData Scaled(VekNurbsCurveData data, double scale) {
  for (VekMathPoint& pole : data.points) pole = VekMathPoint(scale * pole.AsVector());
  return data;
}

/// The same points, run the other way: the knots mirrored within the limits.
VekNurbsCurveData RunBackwards(VekNurbsCurveData data) {
  const double sum = data.knots.knots.front() + data.knots.knots.back();
  for (double& knot : data.knots.knots) knot = sum - knot;
  std::ranges::reverse(data.knots.knots);
  std::ranges::reverse(data.knots.multiplicities);
  std::ranges::reverse(data.points);
  std::ranges::reverse(data.weights);
  return data;
}

/// Turned about the x axis and raised.
VekNurbsCurveData Tilted(VekNurbsCurveData data, double angle, double z) {
  for (VekMathPoint& pole : data.points)
    pole = {pole.x, pole.y * std::cos(angle), z + pole.z + pole.y * std::sin(angle)};
  return data;
}

/// How a wire runs along an arc whose curve runs the other way.
enum class Backwards { kNo, kEdgeAgainstItsCurve, kEdgeAgainstTheWire };

/// The Bezier of the benchmark: B.
VekNurbsCurveData BezierB() { return {VekKnotVector::Bezier(3), {{0, 0, 0}, {30, 0, 0}, {50, 30, 0}, {80, 30, 0}}}; }

/// A closed outline from (0, 0) to (20, 0) and back.
VekNurbsCurveData LensTop() { return {VekKnotVector::Bezier(3), {{0, 0, 0}, {4, 9, 0}, {16, 9, 0}, {20, 0, 0}}}; }
VekNurbsCurveData LensBottom() { return {VekKnotVector::Bezier(3), {{20, 0, 0}, {14, -6, 0}, {6, -6, 0}, {0, 0, 0}}}; }

std::vector<PoleLoftCase> Cases() {
  const double h = std::numbers::sqrt2 / 2;
  // A quarter of the circle of radius 10 about the z axis, exactly.
  const VekNurbsCurveData quarter{VekKnotVector::Bezier(2), {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {1, h, 1}};
  // Two arcs from (0, 0) through (20, 10) to (40, 0): a cubic, then a quadratic with an inner knot.
  const VekNurbsCurveData cubic{VekKnotVector::Bezier(3), {{0, 0, 0}, {5, 8, 0}, {12, 12, 0}, {20, 10, 0}}};
  const VekNurbsCurveData quadratic{VekKnotVector::FromSequence(2, std::vector{0.0, 0.0, 0.0, 0.4, 1.0, 1.0, 1.0}),
                                    {{20, 10, 0}, {28, 7, 0}, {36, 4, 0}, {40, 0, 0}}};
  const VekNurbsCurveData lens_top = LensTop(), lens_bottom = LensBottom();
  // From (0, 0) to (40, 0) too: a quadratic with two inner knots, run backwards.
  const VekNurbsCurveData backwards{VekKnotVector::FromSequence(2, std::vector{0.0, 0.0, 0.0, 0.3, 0.7, 1.0, 1.0, 1.0}),
                                    {{40, 0, 0}, {36, 9, 0}, {24, 14, 0}, {12, 12, 0}, {0, 0, 0}}};
  return {
      {"three Beziers B, 1.2 B and B", {{{{BezierB()}}, 0}, {{{Scaled(BezierB(), 1.2)}}, 20}, {{{BezierB()}}, 40}}, 1},
      {"four Beziers",
       {{{{BezierB()}}, 0}, {{{Scaled(BezierB(), 1.3)}}, 10}, {{{Scaled(BezierB(), 0.8)}}, 25}, {{{BezierB()}}, 30}},
       1},
      {"a cubic and a quadratic with inner knots, run backwards", {{{{cubic}}, 0}, {{{backwards, true}}, 15}}, 3},
      {"two arcs with an inner knot",
       {{{{cubic}, {quadratic}}, 0}, {{{Scaled(cubic, 0.8)}, {Scaled(quadratic, 0.8)}}, 10}},
       2},
      {"a closed outline of two arcs",
       {{{{lens_top}, {lens_bottom}}, 0}, {{{Scaled(lens_top, 1.5)}, {Scaled(lens_bottom, 1.5)}}, 10}},
       1},
      {"quarter circles", {{{{quarter}}, 0}, {{{Scaled(quarter, 0.5)}}, 12}}, 1},
  };
}

class LoftPolesTest : public ComputedSectionsFixture {
 protected:
  VekBody& Profile(const ProfileShape& shape) {
    Bodies arcs;
    for (const ArcShape& arc : shape.arcs) {
      VekNurbsCurveData data = arc.data;
      for (VekMathPoint& pole : data.points) pole = pole + shape.z * kZ;
      arcs.push_back(Wire(*factory.CreateNurbsCurve(data)));
    }
    return arcs.size() == 1 ? const_cast<VekBody&>(arcs.front().get()) : Chain(arcs);
  }

  /// A wire along arcs, each from where the one before ends; the curve of arc `backwards_arc` runs the other way, and
  /// the wire goes along it as `how` says.
  VekBody& ChainOf(const std::vector<VekNurbsCurveData>& arcs, std::size_t backwards_arc, Backwards how) {
    std::vector<VekVertex*> vertices = {VekVertex::Create(factory, arcs.front().points.front())};
    for (const VekNurbsCurveData& arc : arcs) vertices.push_back(VekVertex::Create(factory, arc.points.back()));
    std::vector<VekOrientedEdge> edges;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      const Backwards runs = i == backwards_arc ? how : Backwards::kNo;
      VekCurve& curve = *factory.CreateNurbsCurve(runs == Backwards::kNo ? arcs[i] : RunBackwards(arcs[i]));
      const VekCrvLimits limits = curve.GetLimits();
      switch (runs) {
        case Backwards::kNo:
          edges.push_back({VekEdge::Create(curve, limits.low, limits.high, vertices[i], vertices[i + 1]), 1});
          break;
        case Backwards::kEdgeAgainstItsCurve:
          edges.push_back({VekEdge::Create(curve, limits.high, limits.low, vertices[i], vertices[i + 1]), 1});
          break;
        case Backwards::kEdgeAgainstTheWire:
          edges.push_back({VekEdge::Create(curve, limits.low, limits.high, vertices[i + 1], vertices[i]), -1});
          break;
      }
    }
    VekBody& wire = *VekBody::Create(*VekWire::Create(factory, edges));
    wire.Freeze();
    return wire;
  }

  /// A point of the arc at a share of its travel, from the caller's data.
  VekMathPoint OnArc(const ProfileShape& shape, std::size_t arc, double share) {
    const ArcShape& given = shape.arcs[arc];
    VekCurve& curve = *factory.CreateNurbsCurve(given.data);
    const VekCrvLimits limits = curve.GetLimits();
    const VekMathPoint point = curve.EvalPoint(limits.At(given.reversed ? 1 - share : share));
    factory.Remove(&curve);
    return point + shape.z * kZ;
  }

  /// What the skin through the poles is at a height and a share of an arc's travel: the polynomial through the
  /// profiles' points at that share, in the height. With one set of weights, that holds for rational arcs too.
  VekMathPoint Skin(const std::vector<ProfileShape>& profiles, std::size_t arc, double share, double z) {
    VekMathVector sum;
    for (std::size_t k = 0; k < profiles.size(); ++k) {
      double weight = 1;
      for (std::size_t j = 0; j < profiles.size(); ++j) {
        if (j != k) weight *= (z - profiles[j].z) / (profiles[k].z - profiles[j].z);
      }
      sum += weight * OnArc(profiles[k], arc, share).AsVector();
    }
    return VekMathPoint(sum);
  }

  static double FaceDistance(const VekFace& face, const VekMathPoint& point) {
    return VekCreateDistanceMin(point, *face.GetSurface()).distance;
  }

  /// Checks the journal of a loft without guides from `first` to `last`, which lie in planes of constant z:
  /// - each face names exactly the first and last profile's edge that lies on it;
  /// - each end edge names exactly the profile edge between the same points that it runs through;
  /// - each side edge from the ends of the profiles names exactly the two end vertices;
  /// - a side edge from the vertices between the arcs is inner, and the report names only faces and border edges.
  /// The profiles lie on the result within `fit`: exactly on the skin through the poles, within the resolution where
  /// the sections are fitted.
  void ExpectNamesOfTheProfileCellsBeside(const VekBody& result, const VekBody& first, const VekBody& last,
                                          double fit = 1e-9) {
    const double low = first.GetVertices().front()->GetPosition().z;
    const double high = last.GetVertices().front()->GetPosition().z;
    const auto edges_beside = [&](const VekBody& profile, const VekFace& face) {
      std::vector<VekEdge*> found;
      for (VekEdge* edge : profile.GetEdges()) {
        if (FaceDistance(face, edge->GetMidPoint()) < fit) found.push_back(edge);
      }
      return found;
    };
    ASSERT_EQ(result.GetFaces().size(), first.GetEdges().size());
    for (VekFace* face : result.GetFaces()) {
      std::vector<VekEdge*> expected = edges_beside(first, *face);
      const std::vector<VekEdge*> at_last = edges_beside(last, *face);
      ASSERT_EQ(expected.size(), 1u);
      ASSERT_EQ(at_last.size(), 1u);
      expected.push_back(at_last.front());
      EXPECT_THAT(journal.FindFirsts<VekEdge>(*face), testing::UnorderedElementsAreArray(expected));
    }
    const auto vertex_at = [](const VekBody& profile, const VekMathPoint& point) -> VekVertex* {
      for (VekVertex* vertex : profile.GetVertices()) {
        if (vertex->GetPosition().DistanceTo(point) < 1e-9) return vertex;
      }
      return nullptr;
    };
    // Whether a vertex ends its profile.
    const auto is_end = [](const VekBody& profile, const VekVertex& vertex) {
      return std::ranges::count_if(profile.GetEdges(), [&](const VekEdge* e) {
               return e->GetStartVertex() == &vertex || e->GetEndVertex() == &vertex;
             }) == 1;
    };
    int inner_side_edges = 0;
    for (VekEdge* edge : result.GetEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      const bool at_first = std::abs(middle.z - low) < 1e-9;
      const bool at_last = std::abs(middle.z - high) < 1e-9;
      if (at_first || at_last) {
        const VekBody& profile = at_first ? first : last;
        // The profile's edge between the same two points, through which the edge runs.
        const auto runs_along = [&](const VekEdge& candidate) {
          const VekMathPoint a = candidate.GetStartPoint(), b = candidate.GetEndPoint();
          const VekMathPoint c = edge->GetStartPoint(), d = edge->GetEndPoint();
          const bool same_ends =
              (a.DistanceTo(c) < 1e-9 && b.DistanceTo(d) < 1e-9) || (a.DistanceTo(d) < 1e-9 && b.DistanceTo(c) < 1e-9);
          return same_ends && VekCreateDistanceMin(candidate.GetMidPoint(), *edge->GetCurve()).distance < fit;
        };
        std::vector<VekEdge*> expected;
        for (VekEdge* candidate : profile.GetEdges()) {
          if (runs_along(*candidate)) expected.push_back(candidate);
        }
        EXPECT_EQ(expected.size(), 1u);
        EXPECT_THAT(journal.FindFirsts<VekCell>(*edge), testing::UnorderedElementsAreArray(expected));
        continue;
      }
      // A side edge joins a vertex of the first profile to one of the last.
      const VekMathPoint start = edge->GetStartPoint(), end = edge->GetEndPoint();
      const bool rises = start.z < end.z;
      VekVertex* bottom = vertex_at(first, rises ? start : end);
      VekVertex* top = vertex_at(last, rises ? end : start);
      ASSERT_NE(bottom, nullptr);
      ASSERT_NE(top, nullptr);
      ASSERT_EQ(is_end(first, *bottom), is_end(last, *top));
      if (is_end(first, *bottom)) {
        EXPECT_THAT(journal.FindFirsts<VekCell>(*edge), testing::UnorderedElementsAre(bottom, top));
      } else {
        ++inner_side_edges;
        EXPECT_FALSE(journal.IsReported(*edge));
      }
    }
    const std::size_t ends =
        std::ranges::count_if(first.GetVertices(), [&](VekVertex* v) { return is_end(first, *v); });
    EXPECT_EQ(inner_side_edges, first.GetVertices().size() - ends);
  }
};

TEST_F(LoftPolesTest, TheSkinInterpolatesTheProfilesPoles) {
  for (const PoleLoftCase& loft_case : Cases()) {
    SCOPED_TRACE(loft_case.name);
    const std::vector<ProfileShape>& shapes = loft_case.profiles;
    VekListPtrVekGeometry profiles;
    for (const ProfileShape& shape : shapes) profiles.Append(&Profile(shape));
    const VekListPtrVekGeometry no_guides;
    const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &no_guides, &profiles));
    journal.Clear();
    ASSERT_TRUE(RunsAndReplays(*loft));
    const VekBody& result = *loft->GetResult();
    EXPECT_THAT(result, IsValidShell());
    const OcctVerdict verdict = CheckWithOcct(result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);

    const double low = shapes.front().z, high = shapes.back().z;
    for (std::size_t arc = 0; arc < shapes.front().arcs.size(); ++arc) {
      for (int step = 0; step <= 16; ++step) {
        const double share = step / 16.0;
        for (const ProfileShape& shape : shapes) EXPECT_LT(Distance(OnArc(shape, arc, share), result), 1e-12);
        for (const double fraction : {0.1, 0.37, 0.5, 0.81}) {
          const double z = std::lerp(low, high, fraction);
          EXPECT_LT(Distance(Skin(shapes, arc, share, z), result), 1e-10) << share << " at " << z;
        }
      }
    }
    // Across, each spline face has the profiles' own few spans, not those of a fit; a face may also be recognised as
    // an elementary surface.
    for (const VekFace* face : result.GetFaces()) {
      if (const auto* surface = face->GetSurface()->As<VekNurbsSurface>()) {
        EXPECT_LE(surface->GetKnotVector(VekSurDirection::kU).knots.size(), loft_case.spans + 1);
      }
    }
    // The profiles, on their own parameters, are iso-parameter lines of the spline faces, and so are the side edges.
    for (const VekFace* face : result.GetFaces()) {
      if (!face->GetSurface()->As<VekNurbsSurface>()) continue;
      for (const VekEdge* edge : face->GetEdges()) {
        const std::optional<VekPCurveSpan> trace = edge->GetPCurveOn(*face);
        ASSERT_TRUE(trace.has_value());
        const auto* line = trace->curve->As<VekPLine>();
        EXPECT_TRUE(line && line->GetConstantDirection()) << trace->curve->GetClassName();
      }
    }
    std::array<double, 5> deviations = {-1, -1, -1, -1, -1};
    std::array<VekGeometry*, 10> points = {};
    loft->GetDeviation(kVekSweepDeviationFromProfiles, 0, kVekSweepDistanceDeviation, deviations.data(), points.data());
    EXPECT_GE(deviations[0], 0);
    EXPECT_LT(deviations[0], 1e-8);
  }
}

TEST_F(LoftPolesTest, EachFaceAndBorderNamesTheProfileCellsItRunsBeside) {
  for (const PoleLoftCase& loft_case : Cases()) {
    SCOPED_TRACE(loft_case.name);
    VekBody& first = Profile(loft_case.profiles.front());
    VekBody& last = Profile(loft_case.profiles.back());
    VekListPtrVekGeometry profiles;
    profiles.Append(&first);
    for (std::size_t k = 1; k + 1 < loft_case.profiles.size(); ++k) profiles.Append(&Profile(loft_case.profiles[k]));
    profiles.Append(&last);
    const VekListPtrVekGeometry no_guides;
    journal.Clear();
    const VekBody& result = Run(SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &no_guides, &profiles)));
    ExpectNamesOfTheProfileCellsBeside(result, first, last);
  }
}

TEST_F(LoftPolesTest, AChainWithAnArcThatRunsBackwardsLoftsAsTheForwardChain) {
  // From (0, 0) through (20, 10) to (40, 0): a cubic, then a quadratic with an inner knot; 10 above, the same scaled by
  // 0.8, its quadratic's curve run the other way. Through the poles in parallel planes; or fitted, through a middle
  // profile tilted about the x axis, along a bent spine.
  const VekNurbsCurveData cubic{VekKnotVector::Bezier(3), {{0, 0, 0}, {5, 8, 0}, {12, 12, 0}, {20, 10, 0}}};
  const VekNurbsCurveData quadratic{VekKnotVector::FromSequence(2, std::vector{0.0, 0.0, 0.0, 0.4, 1.0, 1.0, 1.0}),
                                    {{20, 10, 0}, {28, 7, 0}, {36, 4, 0}, {40, 0, 0}}};
  for (const bool fitted : {false, true}) {
    SCOPED_TRACE(fitted ? "fitted" : "through the poles");
    const auto loft = [&](Backwards how, VekBody*& first, VekBody*& last) -> const VekBody& {
      first = &ChainOf({cubic, quadratic}, 0, Backwards::kNo);
      last = &ChainOf({Tilted(Scaled(cubic, 0.8), 0, 10), Tilted(Scaled(quadratic, 0.8), 0, 10)}, 1, how);
      EXPECT_THAT(*last, IsValidWire());
      VekListPtrVekGeometry profiles;
      profiles.Append(first);
      if (fitted) {
        profiles.Append(&ChainOf({Tilted(Scaled(cubic, 1.1), 0.05, 5), Tilted(Scaled(quadratic, 1.1), 0.05, 5)}, 0,
                                 Backwards::kNo));
      }
      profiles.Append(last);
      const VekListPtrVekGeometry no_guides;
      journal.Clear();
      return Run(SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &no_guides, &profiles)));
    };
    VekBody* first = nullptr;
    VekBody* last = nullptr;
    const VekBody& forward = loft(Backwards::kNo, first, last);
    // The path taken: the profiles' own spans across the faces, or more of a fit.
    std::size_t most_knots = 0;
    for (const VekFace* face : forward.GetFaces()) {
      const auto* surface = face->GetSurface()->As<VekNurbsSurface>();
      ASSERT_NE(surface, nullptr);
      most_knots = std::max(most_knots, surface->GetKnotVector(VekSurDirection::kU).knots.size());
    }
    if (fitted) {
      EXPECT_GT(most_knots, 4u);
    } else {
      EXPECT_EQ(most_knots, 3u);
    }
    for (const Backwards how : {Backwards::kEdgeAgainstItsCurve, Backwards::kEdgeAgainstTheWire}) {
      SCOPED_TRACE(how == Backwards::kEdgeAgainstItsCurve ? "edge against its curve" : "edge against the wire");
      const VekBody& result = loft(how, first, last);
      EXPECT_THAT(result, IsValidShell());
      const OcctVerdict verdict = CheckWithOcct(result);
      EXPECT_TRUE(verdict.valid) << verdict.faults;
      EXPECT_FALSE(verdict.self_crossing);
      EXPECT_LT(MaxDistance(result, forward, 8), 1e-9);
      EXPECT_LT(MaxDistance(forward, result, 8), 1e-9);
      ExpectNamesOfTheProfileCellsBeside(result, *first, *last, fitted ? kResolution : 1e-9);
    }
  }
}

TEST_F(LoftPolesTest, ReportsTheAreaOfItsSections) {
  // The outline and its copy scaled by 1.5 about the origin, 10 above: half way the section is the outline scaled by
  // 1.25, whose area grows as (1 + r / 2)^2 along the share r of the way.
  const ProfileShape low{{{LensTop()}, {LensBottom()}}, 0};
  const ProfileShape high{{{Scaled(LensTop(), 1.5)}, {Scaled(LensBottom(), 1.5)}}, 10};
  double outline = 0;  // By the shoelace formula over a dense polygon.
  constexpr int kSteps = 20000;
  for (std::size_t arc = 0; arc < 2; ++arc) {
    for (int step = 0; step < kSteps; ++step) {
      const VekMathPoint a = OnArc(low, arc, double(step) / kSteps), b = OnArc(low, arc, double(step + 1) / kSteps);
      outline += (a.x * b.y - b.x * a.y) / 2;
    }
  }
  outline = std::abs(outline);
  VekListPtrVekGeometry profiles;
  profiles.Append(&Profile(low));
  profiles.Append(&Profile(high));
  const VekListPtrVekGeometry no_guides;
  const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &no_guides, &profiles));
  Run(loft);
  double area = 0, derivative = 0;
  loft->GetProfileArea(0.5, area, derivative);
  EXPECT_NEAR(area, 1.25 * 1.25 * outline, 1e-6 * outline);
  EXPECT_NEAR(derivative, 1.25 * outline, 1e-5 * outline);
}

TEST_F(LoftPolesTest, ProfilesWhoseKnotsAllButMeetAreSampledInstead) {
  // Merged, the knots at 0.4 and 0.4 + 1e-11 would leave a sliver of a span: the loft fits its sections as it does
  // for other curves, and holds the profiles within the resolution.
  const auto quadratic = [](double knot, double scale, double z) {
    return VekNurbsCurveData{VekKnotVector::FromSequence(2, std::vector{0.0, 0.0, 0.0, knot, 1.0, 1.0, 1.0}),
                             {{0, 0, z}, {10 * scale, 12, z}, {25 * scale, 6, z}, {40 * scale, 0, z}}};
  };
  VekBody& low = Wire(*factory.CreateNurbsCurve(quadratic(0.4, 1, 0)));
  VekBody& high = Wire(*factory.CreateNurbsCurve(quadratic(0.4 + 1e-11, 1.2, 15)));
  VekListPtrVekGeometry profiles;
  profiles.Append(&low);
  profiles.Append(&high);
  const VekListPtrVekGeometry no_guides;
  const VekBody& result = Run(SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &no_guides, &profiles)));
  EXPECT_THAT(result, IsValidShell());
  for (const VekBody* profile : {&low, &high}) EXPECT_LT(MaxDistance(*profile, result, 50), kResolution);
  for (const VekFace* face : result.GetFaces()) {
    const auto* surface = face->GetSurface()->As<VekNurbsSurface>();
    ASSERT_NE(surface, nullptr);
    EXPECT_GT(surface->GetKnotVector(VekSurDirection::kU).knots.size(), 4u);
  }
}

}  // namespace
