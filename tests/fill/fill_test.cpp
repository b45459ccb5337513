#include <korvex/fill/top_fill.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fill/top_fill_cx2.h"
#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"

namespace {

using FillPtr = std::unique_ptr<VekTopologicalFill>;

/// A bicubic shell over about [0, 10]^2 with the hole [3, 7]^2 of parameters, and the hole's four borders as NURBS
/// wires of their own, counter-clockwise.
class FillTest : public KernelTest {
 protected:
  /// The shell's surface; `bend` scales its cubic terms, and `lift` (x - 5)^2 is added to it.
  void MakeSurface(double bend, double lift = 0) {
    VekSurfaceGrid grid{.points = {},
                        .v_count = 4,
                        .u_parameters = {0, 10 / 3.0, 20 / 3.0, 10},
                        .v_parameters = {0, 10 / 3.0, 20 / 3.0, 10}};
    for (double x : grid.u_parameters) {
      for (double y : grid.v_parameters)
        grid.points.emplace_back(
            x, y, (0.04 + lift) * (x - 5) * (x - 5) - 0.03 * x * y + bend * (0.004 * x * x * y - 0.003 * x * y * y));
    }
    surface = VekInterpolateSurface(factory, grid);
  }

  /// Each border is cut into `pieces` wires of one curve; `bend` scales the surface's cubic terms.
  void MakeHoledShell(int pieces = 1, double bend = 1) {
    MakeSurface(bend);
    const VekSurLimits box = surface->GetLimits();
    auto at = [&](double fu, double fv) {
      return VekSurParam{box.u.low + fu * (box.u.high - box.u.low), box.v.low + fv * (box.v.high - box.v.low)};
    };
    auto loop = [&](double lo, double hi) {
      const std::vector<VekSurParam> corners{at(lo, lo), at(hi, lo), at(hi, hi), at(lo, hi)};
      std::vector<VekPCurveSpan> spans;
      spans.reserve(4);
      for (int k = 0; k < 4; ++k)
        spans.push_back(VekSpanOf<VekPCurve>(*factory.CreatePLine(*surface, corners[k], corners[(k + 1) % 4])));
      return spans;
    };
    std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, VekTopData(), *surface, loop(0, 1));
    std::vector<VekPCurveSpan> hole = loop(0.3, 0.7);
    std::reverse(hole.begin(), hole.end());
    for (VekPCurveSpan& span : hole) span = span.Oriented(-1);
    skin->AddLoop(hole);
    shell = &skin->RunForResult();
    // The borders: the surface's iso-curves as NURBS curves in space, between the hole's corners.
    const double u0 = at(0.3, 0).u, u1 = at(0.7, 0).u, v0 = at(0, 0.3).v, v1 = at(0, 0.7).v;
    auto iso = [&](VekSurDirection constant, double value, double low, double high, bool reversed) {
      VekNurbsCurve& curve = *factory.CreateNurbsCurve(surface->GetIsoData(constant, value));
      curve.SetLimits({low, high});
      VekBody& wire = Wire(curve);
      VekBody& laid = Run(VekCreateTopLayDown(factory, VekTopData(), reversed ? Reversed(wire) : wire, *shell));
      return &laid;
    };
    // Counter-clockwise round the hole: along u at v0, along v at u1, back along u at v1, back along v at u0.
    auto side = [&](VekSurDirection constant, double value, double low, double high, bool reversed) {
      std::vector<VekBody*> wires;
      for (int k = 0; k < pieces; ++k) {
        const double a = low + (high - low) * k / pieces, b = low + (high - low) * (k + 1) / pieces;
        wires.push_back(iso(constant, value, a, b, reversed));
      }
      if (reversed) std::reverse(wires.begin(), wires.end());
      borders.insert(borders.end(), wires.begin(), wires.end());
    };
    side(VekSurDirection::kV, v0, u0, u1, false);
    side(VekSurDirection::kU, u1, v0, v1, false);
    side(VekSurDirection::kV, v1, u0, u1, true);
    side(VekSurDirection::kU, u0, v0, v1, true);
  }

  /// The same shell with a polygonal hole: its corners in shares of the parameter box, counter-clockwise, and each
  /// side cut into `pieces[k]` border wires, straight in the parameters; `bend` scales the surface's cubic terms.
  void MakePolygonalHole(const std::vector<VekSurParam>& corners, const std::vector<int>& pieces, double bend = 1) {
    MakeSurface(bend);
    const VekSurLimits box = surface->GetLimits();
    auto at = [&](const VekSurParam& share) {
      return VekSurParam{box.u.low + share.u * (box.u.high - box.u.low),
                         box.v.low + share.v * (box.v.high - box.v.low)};
    };
    auto between = [&](const VekSurParam& a, const VekSurParam& b, double t) {
      return at({a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)});
    };
    const std::vector<VekSurParam> outer{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<VekPCurveSpan> spans;
    for (std::size_t k = 0; k < outer.size(); ++k)
      spans.push_back(VekSpanOf<VekPCurve>(*factory.CreatePLine(*surface, at(outer[k]), at(outer[(k + 1) % 4]))));
    std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, VekTopData(), *surface, spans);
    std::vector<VekPCurveSpan> hole;
    for (std::size_t k = corners.size(); k-- > 0;) {
      const VekSurParam& a = corners[(k + 1) % corners.size()];
      hole.push_back(VekSpanOf<VekPCurve>(*factory.CreatePLine(*surface, at(a), at(corners[k]))));
    }
    skin->AddLoop(hole);
    shell = &skin->RunForResult();
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const VekSurParam& a = corners[k];
      const VekSurParam& b = corners[(k + 1) % corners.size()];
      for (int i = 0; i < pieces[k]; ++i) {
        VekPLine& line = *factory.CreatePLine(*surface, between(a, b, static_cast<double>(i) / pieces[k]),
                                              between(a, b, static_cast<double>(i + 1) / pieces[k]));
        borders.push_back(&Run(VekCreateTopLayDown(factory, VekTopData(), Wire(line), *shell)));
      }
    }
  }

  FillPtr Fill(std::vector<VekBody*> wires, std::vector<VekBody*> supports = {}) {
    return FillPtr(VekCreateTopologicalFill(&factory, &top_data, static_cast<int>(wires.size()), wires.data(),
                                            supports.empty() ? nullptr : supports.data()));
  }

  /// The largest angle in degrees between the support's normal and the fill's along the fill's border, and the
  /// largest distance from that border to the support, by sampling the result's own face.
  std::pair<double, double> MeasureBorder(const VekBody& fill) const {
    const VekFace& face = *fill.GetFaces().front();
    const VekSurface& own = *face.GetSurface();
    const VekSurLimits box = own.GetLimits();
    const VekDistanceMinPtSur support(*surface);
    double angle = 0, gap = 0;
    for (int side = 0; side < 4; ++side) {
      for (int i = 0; i <= 40; ++i) {
        const double f = i / 40.0;
        const double u =
            side == 0 || side == 2 ? box.u.low + f * (box.u.high - box.u.low) : (side == 1 ? box.u.high : box.u.low);
        const double v =
            side == 1 || side == 3 ? box.v.low + f * (box.v.high - box.v.low) : (side == 2 ? box.v.high : box.v.low);
        const VekMathPoint point = own.EvalPoint({u, v});
        const VekSurfaceFoot foot = support.Nearest(point);
        gap = std::max(gap, foot.distance);
        const VekMathVector a = own.EvalNormal({u, v}), b = surface->EvalNormal(foot.param);
        angle = std::max(angle, VekRadiansToDegrees(std::asin(std::min(1.0, a.Cross(b).Norm()))));
      }
    }
    return {angle, gap};
  }

  /// The normal curvature of `of` at `at` in the direction of the tangent part of `direction`, along `normal`.
  static double NormalCurvature(const VekSurface& of, const VekSurParam& at, const VekMathVector& direction,
                                const VekMathVector& normal) {
    const VekSurEvalResult jet = of.Eval(at, 2);
    const double e = jet.du.SquareNorm(), f = jet.du.Dot(jet.dv), g = jet.dv.SquareNorm();
    const double p = direction.Dot(jet.du), q = direction.Dot(jet.dv);
    const double alpha = (g * p - f * q) / (e * g - f * f), beta = (e * q - f * p) / (e * g - f * f);
    const VekMathVector second = alpha * alpha * jet.duu + 2 * alpha * beta * jet.duv + beta * beta * jet.dvv;
    return normal.Dot(second) / (alpha * jet.du + beta * jet.dv).SquareNorm();
  }

  /// The largest difference between the fill's normal curvature square to its border and the shell's surface's in
  /// the same direction, along the fill's border, by sampling.
  double MeasureCurvatureAcross(const VekBody& fill) const {
    const VekSurface& own = *fill.GetFaces().front()->GetSurface();
    const VekSurLimits box = own.GetLimits();
    const VekDistanceMinPtSur support(*surface);
    double worst = 0;
    for (int side = 0; side < 4; ++side) {
      for (int i = 1; i < 40; ++i) {
        const double f = i / 40.0;
        const bool along_u = side == 0 || side == 2;
        const VekSurParam at{along_u ? box.u.low + f * (box.u.high - box.u.low) : (side == 1 ? box.u.high : box.u.low),
                             along_u ? (side == 2 ? box.v.high : box.v.low) : box.v.low + f * (box.v.high - box.v.low)};
        const VekSurEvalResult jet = own.Eval(at, 1);
        const VekMathVector normal = jet.du.Cross(jet.dv).Normalized();
        const VekMathVector across = normal.Cross(along_u ? jet.du : jet.dv);
        const VekSurfaceFoot foot = support.Nearest(jet.point);
        worst = std::max(worst, std::abs(NormalCurvature(own, at, across, normal) -
                                         NormalCurvature(*surface, foot.param, across, normal)));
      }
    }
    return worst;
  }

  /// Along every border wire, by sampling it: the largest distance to the fill's surface, and the largest angle in
  /// degrees between the fill's normal at the foot and the shell's at the wire. For a face trimmed from a larger
  /// surface, whose parameter box is not its border.
  std::pair<double, double> MeasureAlongWires(const VekBody& fill) const {
    const VekSurface& own = *fill.GetFaces().front()->GetSurface();
    const VekDistanceMinPtSur on_fill(own), on_shell(*surface);
    double angle = 0, gap = 0;
    for (const VekBody* border : borders) {
      for (const VekMathPoint& point : SampleEdges(*border, 40)) {
        const VekSurfaceFoot foot = on_fill.Nearest(point);
        gap = std::max(gap, foot.distance);
        const VekMathVector a = own.EvalNormal(foot.param), b = surface->EvalNormal(on_shell.Nearest(point).param);
        angle = std::max(angle, VekRadiansToDegrees(std::asin(std::min(1.0, a.Cross(b).Norm()))));
      }
    }
    return {angle, gap};
  }

  /// Along every border wire, by sampling it: the largest difference between the fill's normal curvature square to
  /// the wire and the shell's in the same direction, each at the sample's foot on it. For a face trimmed from a larger
  /// surface.
  double MeasureCurvatureAlongWires(const VekBody& fill) const {
    const VekSurface& own = *fill.GetFaces().front()->GetSurface();
    const VekDistanceMinPtSur on_fill(own), on_shell(*surface);
    double worst = 0;
    for (const VekBody* border : borders) {
      const std::vector<VekMathPoint> points = SampleEdges(*border, 40);
      for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const VekSurfaceFoot foot = on_fill.Nearest(points[i]);
        const VekMathVector normal = own.EvalNormal(foot.param);
        const VekMathVector across = normal.Cross(points[i + 1] - points[i - 1]);
        worst = std::max(worst, std::abs(NormalCurvature(own, foot.param, across, normal) -
                                         NormalCurvature(*surface, on_shell.Nearest(points[i]).param, across, normal)));
      }
    }
    return worst;
  }

  /// The share of a 200 x 200 grid of the fill's parameters where its map onto z = 0 turns the other way than in its
  /// middle: the shell lies over z = 0, so a fill that does not fold over itself turns one way throughout.
  static double FoldedShare(const VekBody& fill) {
    const VekSurface& own = *fill.GetFaces().front()->GetSurface();
    const VekSurLimits box = own.GetLimits();
    const auto turn = [&](double fu, double fv) {
      const VekSurEvalResult jet =
          own.Eval({box.u.low + fu * (box.u.high - box.u.low), box.v.low + fv * (box.v.high - box.v.low)}, 1);
      return jet.du.x * jet.dv.y - jet.du.y * jet.dv.x;
    };
    const bool positive = turn(0.5, 0.5) > 0;
    int folded = 0;
    for (int i = 0; i < 200; ++i) {
      for (int j = 0; j < 200; ++j) folded += (turn((i + 0.5) / 200, (j + 0.5) / 200) > 0) != positive;
    }
    return folded / 40000.0;
  }

  /// The patch meets every border within 1e-3, tangent to the shell within half a degree, folds nowhere and is valid
  /// to Open CASCADE; `label` names the case.
  void ExpectTangentPatch(const VekBody& patch, int label) const {
    for (const VekBody* border : borders) EXPECT_LT(MaxDistance(*border, patch, 16), 1e-3) << label;
    const auto [angle, gap] = MeasureBorder(patch);
    EXPECT_LT(gap, 1e-3) << label;
    EXPECT_LT(angle, 0.5) << label;
    EXPECT_EQ(FoldedShare(patch), 0) << label;
    const OcctVerdict verdict = CheckWithOcct(patch);
    EXPECT_TRUE(verdict.valid) << label << verdict.faults;
  }

  VekNurbsSurface* surface = nullptr;
  VekBody* shell = nullptr;
  std::vector<VekBody*> borders;
};

TEST_F(FillTest, RectangleGivesAPlanarFaceOfItsArea) {
  std::vector<VekBody*> sides{&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 6, 0}),
                              &Line({0, 6, 0}, {10, 6, 0}),  // against the loop's sense
                              &Line({0, 6, 0}, {0, 0, 0})};
  const FillPtr fill = Fill(sides);
  const VekBody& face = Run(*fill);
  EXPECT_NEAR(VekDynCreateMassProperties3D(face).area, 60, 0.06);
  EXPECT_NEAR(Length(face), 32, 1e-3);
  ASSERT_EQ(face.GetFaces().size(), 1u);
  EXPECT_TRUE(face.GetFaces().front()->GetSurface()->As<VekPlane>() != nullptr);
  for (const FaceSample& sample : SampleFaces(face)) EXPECT_NEAR(sample.point.z, 0, 1e-9);
  const OcctVerdict verdict = CheckWithOcct(face);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

TEST_F(FillTest, WiresInAnyOrderAndSense) {
  std::vector<VekBody*> sides{&Line({0, 6, 0}, {10, 6, 0}), &Line({0, 0, 0}, {10, 0, 0}), &Line({0, 0, 0}, {0, 6, 0}),
                              &Line({10, 6, 0}, {10, 0, 0})};
  const FillPtr fill = Fill(sides);
  EXPECT_NEAR(VekDynCreateMassProperties3D(Run(*fill)).area, 60, 0.06);
  std::vector<VekBody*> apart{sides[0], sides[1], &Line({20, 0, 0}, {20, 6, 0})};
  EXPECT_THAT([&] { Fill(apart)->Run(); }, ThrowsKey("TopOpInFillOpenLoop"));
}

TEST_F(FillTest, TangentFillOfAHoleInABicubicShell) {
  MakeHoledShell();
  const FillPtr fill = Fill(borders, {shell, shell, shell, shell});
  for (int i = 1; i <= 4; ++i) fill->SetTransitionContinuity(i, 1);
  const VekBody& patch = Run(*fill);
  const auto [angle, gap] = MeasureBorder(patch);
  EXPECT_LT(gap, 1e-3);
  EXPECT_LT(angle, 0.5);
  // The hole is closed by a face of about the area that the shell lost.
  EXPECT_NEAR(Area(patch) + Area(*shell), VekDynCreateMassProperties3D(Skin(*surface)).area, 0.001 * Area(patch));
  const OcctVerdict verdict = CheckWithOcct(patch);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

TEST_F(FillTest, TangentFillOfEightBorderCurves) {
  MakeHoledShell(2);
  ASSERT_EQ(borders.size(), 8u);
  const FillPtr fill = Fill(borders, std::vector<VekBody*>(8, shell));
  for (int i = 1; i <= 8; ++i) fill->SetTransitionContinuity(i, 1);
  const auto [angle, gap] = MeasureBorder(Run(*fill));
  EXPECT_LT(gap, 1e-3);
  EXPECT_LT(angle, 0.5);
}

TEST_F(FillTest, TangentFillOfHolesOfThreeToSixteenBorders) {
  // Borders that run on along a straight side have neighbours that say nothing of where the hole lies, and at the
  // L's reflex corner they point away from it. A reflex corner taken as a corner of the patch would fold it.
  const std::vector<VekSurParam> square{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
  std::vector<VekSurParam> pentagon;
  for (int k = 0; k < 5; ++k) {
    const double a = kPi / 2 + 2 * kPi * k / 5;
    pentagon.push_back({0.5 + 0.2 * std::cos(a), 0.5 + 0.2 * std::sin(a)});
  }
  const struct {
    std::vector<VekSurParam> corners;
    std::vector<int> pieces;
  } holes[] = {{{{0.3, 0.3}, {0.7, 0.3}, {0.5, 0.7}}, {1, 1, 1}},
               {pentagon, {1, 1, 1, 1, 1}},

               {{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.5}, {0.63, 0.5}, {0.63, 0.7}, {0.3, 0.7}}, {1, 1, 1, 1, 1, 1}},
               {square, {3, 3, 3, 3}},
               {square, {4, 4, 4, 4}}};
  for (const auto& hole : holes) {
    borders.clear();
    MakePolygonalHole(hole.corners, hole.pieces);
    const int count = static_cast<int>(borders.size());
    const FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
    for (int i = 1; i <= count; ++i) fill->SetTransitionContinuity(i, 1);
    const VekBody& patch = Run(*fill);
    ExpectTangentPatch(patch, count);
    EXPECT_NEAR(Area(patch) + Area(*shell), VekDynCreateMassProperties3D(Skin(*surface)).area, 0.001 * Area(patch))
        << count;
  }
}

TEST_F(FillTest, TangentFillOfRegularPolygonalHoles) {
  // Several corners of the loop inside each side, at places computed from the side's share of the loop: a rounding of
  // such a place must not take the curve on the wrong side of its corner.
  for (int corners : {9, 10, 11, 12}) {
    std::vector<VekSurParam> polygon;
    for (int k = 0; k < corners; ++k) {
      const double a = 0.3 + 2 * kPi * k / corners;
      polygon.push_back({0.5 + 0.2 * std::cos(a), 0.5 + 0.2 * std::sin(a)});
    }
    borders.clear();
    MakePolygonalHole(polygon, std::vector<int>(corners, 1));
    const FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
    for (int i = 1; i <= corners; ++i) fill->SetTransitionContinuity(i, 1);
    ExpectTangentPatch(Run(*fill), corners);
  }
}

/// A star of `points` long points round the middle of the parameter box, in shares of it.
std::vector<VekSurParam> Star(int points) {
  std::vector<VekSurParam> star;
  for (int k = 0; k < 2 * points; ++k) {
    const double a = kPi / 2 + kPi * k / points, r = k % 2 ? 0.09 : 0.2;
    star.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
  }
  return star;
}

TEST_F(FillTest, LoopsThatAFourSidedPatchWouldFoldAreFilledByATrimmedFace) {
  // A deep notch, a narrow one (width 1/50 of its length), and stars of 5, 8 and 12 long points, of position only and
  // tangent: the four-sided blend of each lies back over itself near the reflex corners, as it does in a sliver at a
  // corner where the loop turns by a degree. The face is trimmed from
  // one surface over the whole loop, so its parameter box is not its border: it is measured along the wires.
  const std::vector<std::vector<VekSurParam>> holes{
      {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.5}, {0.55, 0.5}, {0.55, 0.7}, {0.3, 0.7}},
      {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.5025, 0.7}, {0.5025, 0.45}, {0.4975, 0.45}, {0.4975, 0.7}, {0.3, 0.7}},
      Star(5),
      Star(8),
      Star(12),
      // A corner where the loop turns by about a degree: the blend folds in a sliver at that corner of its patch.
      {{0.3, 0.3}, {0.5, 0.302}, {0.7, 0.3}, {0.5, 0.7}}};
  for (const std::vector<VekSurParam>& hole : holes) {
    borders.clear();
    MakePolygonalHole(hole, std::vector<int>(hole.size(), 1));
    double loop_length = 0;
    for (const VekBody* border : borders) loop_length += Length(*border);
    for (int continuity : {0, 1}) {
      const int label = 10 * static_cast<int>(hole.size()) + continuity;
      const FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
      for (int i = 1; i <= static_cast<int>(borders.size()); ++i) fill->SetTransitionContinuity(i, continuity);
      const VekBody& patch = Run(*fill);
      ASSERT_EQ(patch.GetFaces().size(), 1u) << label;
      // Bounded by the loop and by nothing else.
      for (const VekBody* border : borders) EXPECT_LT(MaxDistance(*border, patch, 16), 1e-3) << label;
      EXPECT_NEAR(Length(patch), loop_length, 1e-3) << label;
      const auto [angle, gap] = MeasureAlongWires(patch);
      EXPECT_LT(gap, 1e-3) << label;
      if (continuity == 1) {
        EXPECT_LT(angle, 0.5) << label;
        // Tangent to one smooth shell all round, it closes the hole with about the area the shell lost.
        EXPECT_NEAR(Area(patch) + Area(*shell), VekDynCreateMassProperties3D(Skin(*surface)).area, 0.001 * Area(patch))
            << label;
      }
      EXPECT_EQ(FoldedShare(patch), 0) << label;
      const OcctVerdict verdict = CheckWithOcct(patch);
      EXPECT_TRUE(verdict.valid) << label << verdict.faults;
      EXPECT_FALSE(verdict.self_crossing) << label << verdict.faults;
    }
  }
}

TEST_F(FillTest, TrimmedFillLeadsEachWireToItsEdgePassesThroughItsCentreAndReplays) {
  MakePolygonalHole(Star(5), std::vector<int>(10, 1));
  const FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
  for (int i = 1; i <= 10; ++i) fill->SetTransitionContinuity(i, 1);
  const VekBody& patch = Run(*fill);
  for (const VekBody* border : borders) {
    const VekEdge& edge = *border->GetEdges().front();
    const std::vector<VekEdge*> made = journal.FindLasts<VekEdge>(edge);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_LT(made.front()->GetMidPoint().DistanceTo(edge.GetMidPoint()), 1e-3);
    EXPECT_EQ(journal.FindLasts<VekFace>(edge), patch.GetFaces());
  }
  // A centre point half a unit above the shell in the middle of the star: the face passes through it and keeps its
  // tangency to the shell.
  const VekSurLimits box = surface->GetLimits();
  const VekMathPoint centre = surface->EvalPoint(box.Middle()) + VekMathVector(0, 0, 0.5);
  const FillPtr raised = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
  for (int i = 1; i <= 10; ++i) raised->SetTransitionContinuity(i, 1);
  raised->SetCenterPoint(&Point(centre));
  EXPECT_TRUE(RunsAndReplays(*raised));
  const FillPtr again = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
  for (int i = 1; i <= 10; ++i) again->SetTransitionContinuity(i, 1);
  again->SetCenterPoint(&Point(centre));
  const VekBody& dome = Run(*again);
  EXPECT_LT(VekCreateDistanceMin(centre, *dome.GetFaces().front()->GetSurface()).distance, 1e-3);
  const auto [angle, gap] = MeasureAlongWires(dome);
  EXPECT_LT(gap, 1e-3);
  EXPECT_LT(angle, 0.5);
  EXPECT_EQ(FoldedShare(dome), 0);
  const OcctVerdict verdict = CheckWithOcct(dome);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
}

TEST_F(FillTest, StarOfLinesOffAnyPlaneIsFilledByATrimmedFace) {
  // Ten straight wires with no neighbours, their corners on z = lift sin 2a: the loop lies in no plane and its
  // four-sided blend folds. Each straight wire's samples run on along one line, which is not a crossing of the
  // loop's shadow.
  for (double lift : {0.5, 2.0}) {
    std::vector<VekMathPoint> corners;
    for (int k = 0; k < 10; ++k) {
      const double a = kPi / 2 + kPi * k / 5, r = k % 2 ? 2 : 5;
      corners.emplace_back(r * std::cos(a), r * std::sin(a), lift * std::sin(2 * a));
    }
    std::vector<VekBody*> loop;
    double length = 0;
    for (int k = 0; k < 10; ++k) {
      loop.push_back(&Line(corners[k], corners[(k + 1) % 10]));
      length += corners[k].DistanceTo(corners[(k + 1) % 10]);
    }
    const FillPtr fill = Fill(loop);
    const VekBody& face = Run(*fill);
    for (const VekBody* wire : loop) EXPECT_LT(MaxDistance(*wire, face, 16), 1e-3) << lift;
    EXPECT_NEAR(Length(face), length, 1e-3) << lift;
    EXPECT_EQ(FoldedShare(face), 0) << lift;
    const OcctVerdict verdict = CheckWithOcct(face);
    EXPECT_TRUE(verdict.valid) << lift << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << lift << verdict.faults;
  }
}

TEST_F(FillTest, TrimmedFillRefusesATension) {
  // A tension has no part in the surface over the whole loop: such a star is refused, and nothing is left behind.
  MakePolygonalHole(Star(5), std::vector<int>(10, 1));
  for (int continuity : {1, 2}) {
    const FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
    for (int i = 1; i <= 10; ++i) fill->SetTransitionContinuity(i, continuity);
    fill->SetTangencyParameter(3, 1.5);
    const VekRef<VekError> error = VekCatch([&] { fill->Run(); });
    ASSERT_TRUE(error) << continuity;
    EXPECT_EQ(error->GetKey(), "TopOpIntFillOutOfTolerance") << continuity;
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("fold over itself")) << continuity;
    EXPECT_EQ(fill->GetResult(), nullptr);
  }
}

TEST_F(FillTest, CurvatureContinuousTrimmedFills) {
  // Stars, whose four-sided patch would fold, and a triangle, whose patch has a corner where the loop runs on
  // straight and no tangent plane there: their faces are trimmed from a surface over the whole loop, which also takes
  // on the shell's normal curvature across every wire, measured here on the result against the shell's own.
  const struct {
    std::vector<VekSurParam> corners;
    double bend;
  } holes[] = {{Star(5), 1}, {Star(8), 1}, {Star(5), 5}, {{{0.3, 0.3}, {0.7, 0.3}, {0.5, 0.7}}, 1}};
  for (const auto& [hole, bend] : holes) {
    borders.clear();
    MakePolygonalHole(hole, std::vector<int>(hole.size(), 1), bend);
    const int count = static_cast<int>(borders.size());
    const int label = 10 * count + static_cast<int>(bend);
    const auto fill_with = [&](int continuity) {
      FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
      for (int i = 1; i <= count; ++i) fill->SetTransitionContinuity(i, continuity);
      return fill;
    };
    const FillPtr tangent = fill_with(1);
    const double tangent_curvature = MeasureCurvatureAlongWires(Run(*tangent));
    const FillPtr fill = fill_with(2);
    const VekBody& patch = Run(*fill);
    ASSERT_EQ(patch.GetFaces().size(), 1u) << label;
    for (const VekBody* border : borders) EXPECT_LT(MaxDistance(*border, patch, 16), 1e-3) << label;
    const auto [angle, gap] = MeasureAlongWires(patch);
    EXPECT_LT(gap, 1e-3) << label;
    EXPECT_LT(angle, 0.5) << label;
    const double curvature = MeasureCurvatureAlongWires(patch);
    EXPECT_LT(curvature, 1e-3) << label;
    EXPECT_GT(tangent_curvature, 10 * curvature) << label;
    EXPECT_EQ(FoldedShare(patch), 0) << label;
    const OcctVerdict verdict = CheckWithOcct(patch);
    EXPECT_TRUE(verdict.valid) << label << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << label << verdict.faults;
  }
}

TEST_F(FillTest, CurvatureContinuousFillOfPolygonalHoles) {
  // A pentagon's fifth corner, and an L's reflex corner, lie inside a side of the patch: the curvature across must be
  // met on both sides of them, where the tangent and the tooth turn at once. The regular 6- to 16-gons have obtuse
  // corners at the corners of the patch, where the two sides' cross data must give one set of twists; they are
  // filled in the shell and in one bent five times as much.
  const auto regular = [](int corners, double turn) {
    std::vector<VekSurParam> polygon;
    for (int k = 0; k < corners; ++k) {
      const double a = turn + 2 * kPi * k / corners;
      polygon.push_back({0.5 + 0.2 * std::cos(a), 0.5 + 0.2 * std::sin(a)});
    }
    return polygon;
  };
  const struct {
    std::vector<VekSurParam> corners;
    double bend;
  } holes[] = {
      {regular(5, kPi / 2), 1}, {{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.5}, {0.63, 0.5}, {0.63, 0.7}, {0.3, 0.7}}, 1},
      {regular(6, 0.3), 1},     {regular(7, 0.3), 1},
      {regular(8, 0.3), 1},     {regular(12, 0), 1},
      {regular(6, 0), 5},       {regular(8, 0.1), 5},
      {regular(16, 0.3), 5}};
  for (const auto& [hole, bend] : holes) {
    borders.clear();
    MakePolygonalHole(hole, std::vector<int>(hole.size(), 1), bend);
    const int count = static_cast<int>(borders.size());
    const int label = 10 * count + static_cast<int>(bend);  // the corners, then the bend
    const auto fill_with = [&](int continuity) {
      FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
      for (int i = 1; i <= count; ++i) fill->SetTransitionContinuity(i, continuity);
      return fill;
    };
    const FillPtr tangent = fill_with(1);
    const double tangent_curvature = MeasureCurvatureAcross(Run(*tangent));
    const FillPtr fill = fill_with(2);
    const VekBody& patch = Run(*fill);
    ExpectTangentPatch(patch, label);
    const double curvature = MeasureCurvatureAcross(patch);
    EXPECT_LT(curvature, 1e-3) << label;
    EXPECT_GT(tangent_curvature, 10 * curvature) << label;
  }
}

TEST_F(FillTest, TangentFillOfWiresOfSeveralCurves) {
  // Each side of the hole is one wire of two (and then three) tangent curves on the shell: their combs come from the
  // extension of the shell beyond them.
  for (int pieces : {2, 3}) {
    borders.clear();
    MakeHoledShell(pieces);
    std::vector<VekBody*> sides;
    for (std::size_t k = 0; k < borders.size(); k += pieces) {
      Bodies chain;
      for (int i = 0; i < pieces; ++i) chain.push_back(*borders[k + i]);
      sides.push_back(&Run(VekCreateTopLayDown(factory, VekTopData(), Chain(chain), *shell)));
    }
    const FillPtr fill = Fill(sides, std::vector<VekBody*>(4, shell));
    for (int i = 1; i <= 4; ++i) fill->SetTransitionContinuity(i, 1);
    const VekBody& patch = Run(*fill);
    const auto [angle, gap] = MeasureBorder(patch);
    EXPECT_LT(gap, 1e-3) << pieces;
    EXPECT_LT(angle, 0.5) << pieces;
    const OcctVerdict verdict = CheckWithOcct(patch);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
  }
}

TEST_F(FillTest, CurvatureContinuousFillOfAHoleInABicubicShell) {
  // The hole's borders cut into 1 and 2 wires each: 4 and 8 borders. The neighbour is one smooth surface, so
  // the fill must take on its normal curvature across every border, which a tangent fill does not.
  for (int pieces : {1, 2}) {
    borders.clear();
    MakeHoledShell(pieces, 5);
    const int count = static_cast<int>(borders.size());
    const FillPtr tangent = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
    for (int i = 1; i <= count; ++i) tangent->SetTransitionContinuity(i, 1);
    const double tangent_curvature = MeasureCurvatureAcross(Run(*tangent));
    const FillPtr fill = Fill(borders, std::vector<VekBody*>(borders.size(), shell));
    for (int i = 1; i <= count; ++i) fill->SetTransitionContinuity(i, 2);
    const VekBody& patch = Run(*fill);
    const auto [angle, gap] = MeasureBorder(patch);
    EXPECT_LT(gap, 1e-3) << count;
    EXPECT_LT(angle, 0.5) << count;
    const double curvature = MeasureCurvatureAcross(patch);
    EXPECT_LT(curvature, 1e-3) << count;
    EXPECT_GT(tangent_curvature, 10 * curvature) << count;
    EXPECT_NEAR(Area(patch) + Area(*shell), VekDynCreateMassProperties3D(Skin(*surface)).area, 0.001 * Area(patch));
    const OcctVerdict verdict = CheckWithOcct(patch);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
  }
}

TEST_F(FillTest, CurvatureContinuousFillAcrossSupportsOfTwoCurvatures) {
  // A pentagon round x = 5, its corners (5, 3) and (5, 7) on that line: the wires on its right lie on the shell's
  // surface lifted by lift (x - 5)^2, those on its left on the shell's own. The two meet with tangency along x = 5.
  // Lifted by 0 they are one surface, and the fill takes on its curvature across every wire; lifted by 0.02 they
  // curve across x = 5 by 0.04 apart, and no surface that is curvature-continuous at those corners takes on both:
  // the run is refused, with nothing left behind.
  const std::vector<VekSurParam> corners{{0.5, 0.3}, {0.7, 0.4}, {0.7, 0.6}, {0.5, 0.7}, {0.3, 0.5}};
  for (double lift : {0.0, 0.02}) {
    MakeSurface(1, lift);
    VekBody& right = Skin(*surface);
    MakeSurface(1);
    VekBody& left = Skin(*surface);
    borders.clear();
    std::vector<VekBody*> supports;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      VekBody& support = k < 3 ? right : left;
      VekSurface& on = *support.GetFaces().front()->GetSurface();
      const VekSurLimits box = on.GetLimits();
      const auto at = [&](const VekSurParam& share) { return box.At(share.u, share.v); };
      VekPLine& line = *factory.CreatePLine(on, at(corners[k]), at(corners[(k + 1) % corners.size()]));
      borders.push_back(&Run(VekCreateTopLayDown(factory, VekTopData(), Wire(line), support)));
      supports.push_back(&support);
    }
    const FillPtr fill = Fill(borders, supports);
    for (int i = 1; i <= 5; ++i) fill->SetTransitionContinuity(i, 2);
    if (lift > 0) {
      EXPECT_THAT([&] { fill->Run(); }, ThrowsKey("TopOpIntFillOutOfTolerance"));
      EXPECT_EQ(fill->GetResult(), nullptr);
      continue;
    }
    const VekBody& patch = Run(*fill);
    EXPECT_LT(MeasureBorder(patch).first, 0.5);
    EXPECT_LT(MeasureCurvatureAcross(patch), 1e-3);
  }
}

TEST_F(FillTest, TangentFillOfTheHolesEdgesOnTheirFace) {
  MakeHoledShell();
  VekFace& face = *shell->GetFaces().front();
  ASSERT_EQ(face.GetNbLoops(), 2);
  VekListPtrVekEdge edges;
  VekListPtrVekFace faces;
  for (VekEdge* edge : face.GetLoop(2)->GetEdges()) {
    edges.Append(edge);
    faces.Append(&face);
  }
  const FillPtr fill(VekCreateTopologicalFill(&factory, &top_data, &edges, &faces, shell));
  for (int i = 1; i <= edges.Size(); ++i) fill->SetTransitionContinuity(i, 1);
  const auto [angle, gap] = MeasureBorder(Run(*fill));
  EXPECT_LT(gap, 1e-3);
  EXPECT_LT(angle, 0.5);
  VekListPtrVekEdge twice{edges[1], edges[1]};
  EXPECT_THAT([&] { VekCreateTopologicalFill(&factory, &top_data, &twice, nullptr, shell); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { VekCreateTopologicalFill(&factory, &top_data, nullptr, nullptr, shell); }, ThrowsId(0x20002));
}

TEST_F(FillTest, PointFillLeavesTheSupportWhereTangentFillFollowsIt) {
  MakeHoledShell();
  const FillPtr fill = Fill(borders, {shell, shell, shell, shell});
  const VekBody& patch = Run(*fill);
  const auto [angle, gap] = MeasureBorder(patch);
  EXPECT_LT(gap, 1e-3);
  EXPECT_GT(angle, 0.5);  // a saddle's hole is not closed by a tangent face from its corner vectors alone
}

TEST_F(FillTest, JournalLeadsFromEachWireEdgeToTheBorderEdgeAlongIt) {
  std::vector<VekBody*> sides{&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 6, 0}), &Line({0, 6, 0}, {10, 6, 0}),
                              &Line({0, 6, 0}, {0, 0, 0})};
  const FillPtr fill = Fill(sides);
  const VekBody& face = Run(*fill);
  for (const VekBody* side : sides) {
    const VekEdge& edge = *side->GetEdges().front();
    const std::vector<VekEdge*> made = journal.FindLasts<VekEdge>(edge);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_LT(made.front()->GetMidPoint().DistanceTo(edge.GetMidPoint()), 1e-9);
  }
  const std::vector<VekFace*> faces = journal.FindLasts<VekFace>(*sides.front()->GetEdges().front());
  EXPECT_EQ(faces, face.GetFaces());
  std::vector<const VekGeometry*> inputs(sides.begin(), sides.end());
  EXPECT_TRUE(AccountsForBorders(journal, face, inputs));
}

TEST_F(FillTest, FactoryChecksItsWires) {
  VekBody& line = Line({0, 0, 0}, {1, 0, 0});
  std::vector<VekBody*> twice{&line, &Line({1, 0, 0}, {0, 1, 0}), &line};
  EXPECT_THAT([&] { Fill(twice); }, ThrowsId(0x20003));
  const VekRef<VekError> error = VekCatch([&] { Fill(twice); });
  ASSERT_TRUE(error);
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("wire's pointer"));
  std::vector<VekBody*> with_null{&line, nullptr, &line};
  EXPECT_THAT([&] { Fill(with_null); }, ThrowsId(0x20002));  // before the repeated wire at the same position
  EXPECT_THAT([&] { VekCreateTopologicalFill(nullptr, nullptr, 1, twice.data()); }, ThrowsId(0x20002));
}

TEST_F(FillTest, OlderFactoryRunsAtOnceWithSkillZero) {
  std::vector<VekBody*> sides{&Line({0, 0, 0}, {4, 0, 0}), &Line({4, 0, 0}, {4, 3, 0}), &Line({4, 3, 0}, {0, 0, 0})};
  const FillPtr run(CreateTopologicalFill(&factory, 3, sides.data(), 0, &journal));
  VekBody* face = run->GetResult();
  ASSERT_TRUE(face);
  EXPECT_NEAR(VekDynCreateMassProperties3D(*face).area, 6, 0.006);
  factory.Remove(face);
  const FillPtr unrun(CreateTopologicalFill(&factory, 3, sides.data(), 1, &journal));
  EXPECT_EQ(unrun->GetResult(), nullptr);
}

TEST_F(FillTest, RunErrors) {
  std::vector<VekBody*> open{&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 6, 0}), &Line({10, 6, 0}, {0, 5, 0})};
  EXPECT_THAT([&] { Fill(open)->Run(); }, ThrowsKey("TopOpInFillOpenLoop"));
  // A tangent circle without a support: its corner vectors, back along itself and on along itself, run along it.
  const FillPtr fill = Fill({&Circle({0, 0, 0}, {0, 0, 1}, 5)});
  fill->SetTransitionContinuity(1, 1);
  EXPECT_THAT([&] { fill->Run(); }, ThrowsKey("TopOpInFillTangencyWithoutSupport"));
  EXPECT_EQ(fill->GetResult(), nullptr);
  EXPECT_THAT([&] { fill->SetTransitionContinuity(2, 1); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { fill->SetTransitionContinuity(1, 3); }, ThrowsId(0x20001));
  // A circle of radius 1e7 would need some 340000 pieces straight within the resolution to be checked for crossing
  // itself: refused at once rather than checked without bound. One of radius 1000 needs a few thousand and is filled.
  const FillPtr huge = Fill({&Circle({0, 0, 0}, {0, 0, 1}, 1e7)});
  EXPECT_THAT([&] { huge->Run(); }, ThrowsKey("TopOpIntAlgorithmFailed"));
  EXPECT_EQ(huge->GetResult(), nullptr);
  EXPECT_NEAR(Area(Run(*Fill({&Circle({0, 0, 0}, {0, 0, 1}, 1000)}))), kPi * 1e6, 1e3);
}

TEST_F(FillTest, LoopThatCrossesOrTouchesItselfIsRefused) {
  const auto lines = [&](const std::vector<VekMathPoint>& corners) {
    std::vector<VekBody*> sides;
    for (std::size_t k = 0; k < corners.size(); ++k)
      sides.push_back(&Line(corners[k], corners[(k + 1) % corners.size()]));
    return sides;
  };
  std::vector<VekMathPoint> pentagram;
  for (int k = 0; k < 5; ++k) {
    const double t = kPi / 2 + 4 * kPi * k / 5;
    pentagram.emplace_back(10 * std::cos(t), 10 * std::sin(t), 0);
  }
  const double between = 11.5 * kPi / 24;
  const VekMathPoint dip(0.9995 * std::cos(between), 0.9995 * std::sin(between), 0);
  // The x axis from the origin to (10, 0) as a wire of 1000 edges.
  std::vector<VekMathPoint> axis;
  for (int k = 0; k <= 1000; ++k) axis.emplace_back(k / 100.0, 0, 0);
  // Along the axis, up to (10, 5), left to (-2, 5) and down to the last side, an arc of radius 0.3 that hooks round
  // clockwise into the origin through (d, 0): it crosses the axis d from the corner and dips below it by
  // 0.3 - sqrt(0.09 - d^2 / 4) on the way. With `within` the arc and the axis are one wire, the corner inside it.
  const auto hook = [&](double d, bool within = false) -> std::vector<VekBody*> {
    const VekMathPoint centre(d / 2, std::sqrt(0.09 - d * d / 4), 0);
    const auto at = [&](double t) { return centre + 0.3 * VekMathVector(std::cos(t), std::sin(t), 0); };
    VekBody& arc = ArcThrough(at(-2.954), at(0.829), {0, 0, 0});
    VekBody& axis_line = Line({0, 0, 0}, {10, 0, 0});
    const std::vector<VekBody*> rest{&Line({10, 0, 0}, {10, 5, 0}), &Line({10, 5, 0}, {-2, 5, 0}),
                                     &Line({-2, 5, 0}, at(-2.954))};
    std::vector<VekBody*> sides{within ? &Chain({arc, axis_line}) : &axis_line};
    sides.insert(sides.end(), rest.begin(), rest.end());
    if (!within) sides.push_back(&arc);
    return sides;
  };
  // Along the axis as one line or as 1000 edges, up to (10, 5), and a quadratic back that runs into the origin from
  // just below the axis, which it crosses d from the corner.
  const auto undercut = [&](double d, bool many) -> std::vector<VekBody*> {
    return {many ? &Polyline(axis) : &Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 5, 0}),
            &Bezier({{10, 5, 0}, {5, -d / 20 / (0.2 - d / 50), 0}, {0, 0, 0}})};
  };
  // Along the axis, up to (10, 5), left to (-2, 5) and back by a cubic whose last knot span, 1e-5 of its parameter,
  // hooks about d below the axis, which it crosses about 2 d from the corner, and comes up into the origin. Both the
  // axis, a line of degree 1 that covers its first 6 d within 1e-5 of its parameter, and the cubic run fast into
  // the corner.
  const double e = 1e-5;
  const std::vector<double> straight_knots{0, 0, e, 1, 1}, cubic_knots{0, 0, 0, 0, 1 - e, 1 - e, 1 - e, 1, 1, 1, 1};
  const auto fast_axis = [&](double d) -> VekBody& {
    return Wire(*factory.CreateNurbsCurve(
        {VekKnotVector::FromSequence(1, straight_knots), {{0, 0, 0}, {6 * d, 0, 0}, {10, 0, 0}}}));
  };
  const auto fast_hook = [&](double d) -> std::vector<VekBody*> {
    const VekMathPoint p3(3 * d, d, 0), p4(d, -2 * d, 0), p5(-d, -d, 0);
    VekNurbsCurve& back =
        *factory.CreateNurbsCurve({VekKnotVector::FromSequence(3, cubic_knots),
                                   {{-2, 5, 0}, {-1, 3, 0}, p3 + 0.1 * (p3 - p4), p3, p4, p5, {0, 0, 0}}});
    return {&fast_axis(d), &Line({10, 0, 0}, {10, 5, 0}), &Line({10, 5, 0}, {-2, 5, 0}), &Wire(back)};
  };
  // The same hook 0.001 deep, crossing 0.002 from the corner, at the end of a cubic of about 0.01, back to a line of
  // 0.01 of degree 1 that covers its first 0.006 within 1e-5 of its parameter: the even samples of both lie closer
  // than half the resolution, but the pieces beside the corner run over the hook and over the crossing.
  const auto short_fast_hook = [&]() -> std::vector<VekBody*> {
    const double d = 0.001;
    const VekMathPoint p3(3 * d, d, 0), p4(d, -2 * d, 0), p5(-d, -d, 0);
    VekNurbsCurve& axis_start = *factory.CreateNurbsCurve(
        {VekKnotVector::FromSequence(1, straight_knots), {{0, 0, 0}, {0.006, 0, 0}, {0.01, 0, 0}}});
    VekNurbsCurve& back = *factory.CreateNurbsCurve(
        {VekKnotVector::FromSequence(3, cubic_knots),
         {{0.006, 0.004, 0}, {0.005, 0.003, 0}, p3 + 0.1 * (p3 - p4), p3, p4, p5, {0, 0, 0}}});
    return {&Wire(axis_start), &Line({0.01, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 5, 0}),
            &Line({10, 5, 0}, {0.006, 0.004, 0}), &Wire(back)};
  };
  // Along the axis, up to (10, 1) and back to (0.3, y(0.3)) by a quartic y = 10 x^2 (x - a)^2 into the origin:
  // it runs within the resolution of the axis into the cusp and touches it at x = a.
  const auto touch = [&](double a) -> std::vector<VekBody*> {
    const double c = 10, x = 0.3;
    const double p2 = c * x * x * a * a, p3 = -2 * a * c * x * x * x, p4 = c * x * x * x * x;
    const VekMathPoint end(x, p2 + p3 + p4, 0);
    return {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 1, 0}), &Line({10, 1, 0}, end),
            &Bezier({end, {0.75 * x, p2 / 2 + p3 / 4, 0}, {0.5 * x, p2 / 6, 0}, {0.25 * x, 0, 0}, {0, 0, 0}})};
  };
  const auto nurbs = [&](int degree, const std::vector<double>& knots,
                         const std::vector<VekMathPoint>& poles) -> VekBody& {
    return Wire(*factory.CreateNurbsCurve({VekKnotVector::FromSequence(degree, knots), poles}));
  };
  // Along the axis, up to (10, 5), left to (-2, 5) and straight down by a cubic into (0, h), whose last knot span,
  // 1e-5 of its parameter, dips below the axis, crosses it 0.86 h from the corner and comes up into the origin.
  const auto slow_then_lobe = [&](double h) -> std::vector<VekBody*> {
    return {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 5, 0}), &Line({10, 5, 0}, {-2, 5, 0}),
            &nurbs(3, cubic_knots,
                   {{-2, 5, 0}, {0, 3, 0}, {0, h + 1, 0}, {0, h, 0}, {3 * h, -2 * h, 0}, {-h, -h, 0}, {0, 0, 0}})};
  };
  // The 10 x 6 rectangle whose bottom curls round through a loop of size c that crosses itself at (5, 0): along to
  // (5 + c, 0), up, back to (5, c) and down to (5, -c) before it goes on.
  const auto rectangle_over = [&](VekBody& bottom, const VekMathPoint& end) -> std::vector<VekBody*> {
    return {&bottom, &Line(end, {10, 6, 0}), &Line({10, 6, 0}, {0, 6, 0}), &Line({0, 6, 0}, {0, 0, 0})};
  };
  // The curl as a short edge of uniform knots within the bottom wire, between lines to it and on from it.
  const auto curled_edge = [&](double c) {
    VekBody& curl = nurbs(1, {0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1},
                          {{5 - c, 0, 0}, {5 + c, 0, 0}, {5 + c, c, 0}, {5, c, 0}, {5, -c, 0}, {5 + 2 * c, -c, 0}});
    return rectangle_over(Chain({Line({0, 0, 0}, {5 - c, 0, 0}), curl, Line({5 + 2 * c, -c, 0}, {10, 0, 0})}),
                          {10, 0, 0});
  };
  // The curl as four spans of a bottom of degree 1 in `spans` uniform spans.
  const auto uniform_curl = [&](int spans, double c) {
    std::vector<VekMathPoint> poles;
    poles.reserve(spans + 4);
    for (int k = 0; k < spans / 2; ++k) poles.emplace_back(10.0 * k / spans, 0, 0);
    poles.insert(poles.end(), {{5 + c, 0, 0}, {5 + c, c, 0}, {5, c, 0}, {5, -c, 0}});
    for (int k = 1; k <= spans / 2; ++k) poles.emplace_back(5 + 10.0 * k / spans, 0, 0);
    std::vector<double> knots{0};
    for (std::size_t k = 0; k < poles.size(); ++k) knots.push_back(static_cast<double>(k) / (poles.size() - 1));
    knots.push_back(1);
    return rectangle_over(nurbs(1, knots, poles), {10, 0, 0});
  };
  // The 10 x 5 rectangle over a bottom from the origin to (10, 0) that runs as one curve or wire.
  const auto rectangle_on = [&](VekBody& bottom) -> std::vector<VekBody*> {
    return {&bottom, &Line({10, 0, 0}, {10, 5, 0}), &Line({10, 5, 0}, {0, 5, 0}), &Line({0, 5, 0}, {0, 0, 0})};
  };
  // A tent up to about (5, h), a rational quadratic whose heavy middle weight leaves almost all of its parameter to
  // the two straight legs: an even sampling of its speed misses the peak.
  const auto tent = [&](double h, double w, double scale = 1) {
    VekNurbsCurve& curve = *factory.CreateNurbsCurve(
        {VekKnotVector::Bezier(2), {{0, 0, 0}, {5 * scale, h * scale, 0}, {10 * scale, 0, 0}}, {1, w, 1}});
    return std::vector<VekBody*>{&Wire(curve), &Line({10 * scale, 0, 0}, {10 * scale, 5 * scale, 0}),
                                 &Line({10 * scale, 5 * scale, 0}, {0, 5 * scale, 0}),
                                 &Line({0, 5 * scale, 0}, {0, 0, 0})};
  };
  // A cubic whose weights rise to 1e9 at its third pole, (7, 6), which it runs out to and back from.
  VekNurbsCurve& steep_cubic = *factory.CreateNurbsCurve(
      {VekKnotVector::Bezier(3), {{0, 0, 0}, {3, 6, 0}, {7, 6, 0}, {10, 0, 0}}, {1, 1e3, 1e9, 1}});
  // One periodic quadratic round the rectangle whose heavy pole (5, -2) draws a spike down from its top across its
  // bottom.
  VekKnotVector periodic{2, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 1, 1}, true};
  VekNurbsCurve& spiked =
      *factory.CreateNurbsCurve({periodic,
                                 {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {6, 5, 0}, {5, -2, 0}, {4, 5, 0}, {0, 5, 0}},
                                 {1, 1, 1, 1, 1e8, 1, 1}});
  // The same tent up to (5, 6) as a p-curve on the plane z = 0.
  VekPlane& ground = *factory.CreatePlane(VekMathPlane({0, 0, 0}, {0, 0, 1}));
  VekPNurbs& tent_on_plane =
      *factory.CreatePNurbs(ground, {VekKnotVector::Bezier(2), {{0, 0}, {5, 6}, {10, 0}}, {1, 1e8, 1}});
  // Half an ellipse from the origin up through (5, 6) to (10, 0): its top crosses the rectangle's.
  VekEllipse& arch = *factory.CreateEllipse(VekMathPlane({5, 0, 0}, {1, 0, 0}, {0, -1, 0}), 5, 6);
  arch.SetLimits({kPi * 5.5, 2 * kPi * 5.5});
  // A quarter of the cylinder x^2 + y^2 = 25 as a rational surface, quadratic round it and linear up it, and its
  // arc at z = 0 from (5, 0, 0) to (0, 5, 0) as a p-line on it.
  const double half = std::sqrt(0.5);
  VekNurbsSurface& quarter =
      *factory.CreateNurbsSurface({VekKnotVector::Bezier(2),
                                   VekKnotVector::Bezier(1),
                                   {{5, 0, 0}, {5, 0, 4}, {5, 5, 0}, {5, 5, 4}, {0, 5, 0}, {0, 5, 4}},
                                   {1, 1, half, half, 1, 1}});
  VekBody& quarter_arc = Wire(*factory.CreatePLine(quarter, {0, 0}, {1, 0}));
  // The same square corner with a middle weight of 1e-3, which draws the surface almost onto its control polygon,
  // and the rectangle [0.1, 0.9]^2 of its parameters by p-lines; its area is 4 x 0.8 times the length of the
  // quadratic's arc over [0.1, 0.9], here by 20000 chords.
  const double light = 1e-3;
  VekNurbsSurface& light_corner =
      *factory.CreateNurbsSurface({VekKnotVector::Bezier(2),
                                   VekKnotVector::Bezier(1),
                                   {{5, 0, 0}, {5, 0, 4}, {5, 5, 0}, {5, 5, 4}, {0, 5, 0}, {0, 5, 4}},
                                   {1, 1, light, light, 1, 1}});
  std::vector<VekBody*> light_rectangle;
  const std::array<VekSurParam, 4> light_corners{{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}};
  for (std::size_t k = 0; k < 4; ++k)
    light_rectangle.push_back(&Wire(*factory.CreatePLine(light_corner, light_corners[k], light_corners[(k + 1) % 4])));
  const auto light_point = [&](double u) {
    const double a = (1 - u) * (1 - u), b = 2 * u * (1 - u) * light, c = u * u;
    return VekMathPoint(5 * (a + b) / (a + b + c), 5 * (b + c) / (a + b + c), 0);
  };
  double light_length = 0;
  for (int k = 0; k < 20000; ++k)
    light_length += light_point(0.1 + 0.8 * k / 20000).DistanceTo(light_point(0.1 + 0.8 * (k + 1) / 20000));
  // A flat rational surface whose edge v = 0 is a tent of weight 10 up to (5, 6 x 10 / 11), above y = 5, as a
  // p-line.
  VekNurbsSurface& tented =
      *factory.CreateNurbsSurface({VekKnotVector::Bezier(2),
                                   VekKnotVector::Bezier(1),
                                   {{0, 0, 0}, {0, -1, 0}, {5, 6, 0}, {5, 5, 0}, {10, 0, 0}, {10, -1, 0}},
                                   {1, 1, 10, 10, 1, 1}});
  // Periodic p-curves of degree 1 on the plane z = 0, round a bow tie and round a rectangle 10 x 6.
  const VekKnotVector periodic_lines{1, {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}, true};
  VekBody& periodic_bow_tie =
      Wire(*factory.CreatePNurbs(ground, {periodic_lines, {{0, 0}, {10, 10}, {10, 0}, {0, 4}}}));
  VekBody& periodic_rectangle =
      Wire(*factory.CreatePNurbs(ground, {periodic_lines, {{0, 0}, {10, 0}, {10, 6}, {0, 6}}}));
  // The spike of the periodic quadratic above as a p-curve on the plane.
  VekPNurbs& periodic_spike = *factory.CreatePNurbs(
      ground, {periodic, {{0, 0}, {10, 0}, {10, 5}, {6, 5}, {5, -2}, {4, 5}, {0, 5}}, {1, 1, 1, 1, 1e8, 1, 1}});
  // The parabola y = x^2 / 4 from (-2, 1) to (2, 1), and the branch x = 2 cosh t, y = sinh t for t in [-1, 1].
  VekParabola& parabola = *factory.CreateParabola(VekMathPlane({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), 1, {-2, 2});
  VekHyperbola& hyperbola = *factory.CreateHyperbola(VekMathPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2, 1, {-1, 1});
  // A conic closed by its chord, or by a line from its end across it to `across` and one back to its start.
  const auto closed_by = [&](VekCurve& conic, const std::optional<VekMathPoint>& across) -> std::vector<VekBody*> {
    const VekMathPoint start = conic.GetStartPoint(), end = conic.GetEndPoint();
    if (!across) return {&Wire(conic), &Line(end, start)};
    return {&Wire(conic), &Line(end, *across), &Line(*across, start)};
  };
  // The quadratic from the origin up to (5, 2.5) and down to (10, 0), swept up z, with its profile as a p-line.
  VekNurbsCurve& bump = *factory.CreateNurbsCurve({VekKnotVector::Bezier(2), {{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}});
  VekTabulatedCylinder& swept = *factory.CreateTabulatedCylinder(bump, {0, 0, 1}, {0, 4});
  VekBody& swept_bump = Wire(*factory.CreatePLine(swept, {0, 0}, {1, 0}));
  // The side from (1, 0, 0) to (6, 0, 0) turned about z, a flat ring, and on it the spiral whose radius grows in
  // step with the angle, from 1 at 0 to 6 at a right angle.
  VekLine& spoke = *factory.CreateLine(VekMathPoint(1, 0, 0), VekMathPoint(6, 0, 0));
  VekRevolutionSurface& ring = *factory.CreateRevolutionSurface(spoke, {0, 0, 0}, {0, 0, 1}, {0, 2 * kPi});
  VekBody& spiral = Wire(
      *factory.CreatePLine(ring, {spoke.GetLimits().low, 0}, {spoke.GetLimits().high, ring.GetParamOfAngle(kPi / 2)}));
  // The cylinder of radius 4 about z offset by 1, and on it a helix from (5, 0, 0) a quarter turn up to (0, 5, 4).
  VekCylinder& core = *factory.CreateCylinder(VekMathAxis({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 4, {0, 4});
  VekOffsetSurface& sleeve = *factory.CreateOffsetSurface(core, 1);
  VekBody& helix = Wire(*factory.CreatePLine(sleeve, {0, 0}, {core.GetScale(VekSurDirection::kU) * kPi / 2, 4}));
  // The line from the helix's end through its middle, at a height of 2 and an eighth of a turn.
  const VekMathPoint helix_middle(5 * half, 5 * half, 2),
      beyond = helix_middle + (helix_middle - VekMathPoint(0, 5, 4));
  // The plane z = -1 offset up by 1, and the sides of a rectangle 10 x 6 as a p-curve of degree 1 on it.
  VekOffsetSurface& lifted = *factory.CreateOffsetSurface(*factory.CreatePlane(VekMathPlane({0, 0, -1}, {0, 0, 1})), 1);
  VekBody& lifted_sides =
      Wire(*factory.CreatePNurbs(lifted, {VekKnotVector::FromSequence(1, std::vector<double>{0, 0, 1, 2, 3, 3}),
                                          {{0, 0}, {10, 0}, {10, 6}, {0, 6}}}));
  // The loop moved far from the origin, where its coordinates round coarsely for its size.
  const auto moved = [&](const std::vector<VekBody*>& sides) {
    std::vector<VekBody*> far;
    far.reserve(sides.size());
    for (const VekBody* side : sides) far.push_back(&Moved(*side, VekMathVector(1e5, -3e5, 0)));
    return far;
  };
  const struct {
    const char* label;
    std::vector<VekBody*> sides;
  } cases[] = {
      {"bow tie", lines({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 4, 0}})},
      {"pentagram", lines(pentagram)},
      {"figure eight touching at (5, 5)",
       lines({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}, {10, 10, 0}, {5, 5, 0}, {0, 10, 0}})},
      {"corner on another side", lines({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 0, 0}, {0, 10, 0}})},
      // Off any plane: the first and third sides cross at (5, 5, 0).
      {"crossing in space", lines({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 5}})},
      // A corner that dips 0.0005 into a half circle of radius 1, between chords of the arc that run inside it.
      {"corner dipping into an arc",
       {&ArcThrough({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}), &Line({-1, 0, 0}, {-2, 50, 0}), &Line({-2, 50, 0}, dip),
        &Line(dip, {2, 50, 0}), &Line({2, 50, 0}, {1, 0, 0})}},
      // Into a cusp below the resolution, y = x^2 / 2 out and y = x^2 / 10 back, but the side before the last ends
      // 0.00036 below the first, which it crosses 0.03 from the cusp: the sliver runs round the wrong way.
      {"crossing into a cusp below the resolution",
       {&Bezier({{0, 0, 0}, {0.5, 0, 0}, {1, 0.5, 0}}), &Line({1, 0.5, 0}, {1, 0.6, 0}),
        &Line({1, 0.6, 0}, {0.03, 0.00009, 0}), &Bezier({{0.03, 0.00009, 0}, {0.015, 0, 0}, {0, 0, 0}})}},
      // A side that crosses a wire of many edges 0.0017 from the corner of a sliver below the resolution.
      {"crossing beside a needle corner on a wire of many edges",
       {&Polyline(axis), &Line({10, 0, 0}, {10, 5, 0}), &Line({10, 5, 0}, {0.0015, -0.0001, 0}),
        &Line({0.0015, -0.0001, 0}, {0, 0, 0})}},
      // Crossings within the two pieces of boundary beside a corner, a lobe deeper than the resolution and one below.
      {"hook crossing 0.06 from the corner", hook(0.06)},
      {"hook crossing 0.03 from the corner", hook(0.03)},
      {"hook crossing 0.06 from a corner within a wire", hook(0.06, true)},
      {"hook crossing 0.03 from a corner within a wire", hook(0.03, true)},
      {"undercut crossing 0.002 from the corner", undercut(0.002, false)},
      {"undercut crossing 0.005 from the corner", undercut(0.005, false)},
      {"undercut crossing 0.02 from the corner", undercut(0.02, false)},
      {"undercut crossing 0.002 from the corner of a wire of many edges", undercut(0.002, true)},
      {"undercut crossing 0.005 from the corner of a wire of many edges", undercut(0.005, true)},
      {"undercut crossing 0.02 from the corner of a wire of many edges", undercut(0.02, true)},
      {"hook crossing 0.006 from the corner on curves fast into it", fast_hook(0.003)},
      {"hook crossing 0.02 from the corner on curves fast into it", fast_hook(0.01)},
      {"hook crossing 0.12 from the corner on curves fast into it", fast_hook(0.06)},
      {"hook crossing 0.002 from the corner between short curves fast into it", short_fast_hook()},
      // The first branch and a piece of it run back along it into the corner.
      {"branch back along the first into the corner",
       {&Bezier({{0, 0, 0}, {5, 0, 0}, {10, 5, 0}}), &Line({10, 5, 0}, {10, 6, 0}), &Line({10, 6, 0}, {2, 0.2, 0}),
        &Bezier({{2, 0.2, 0}, {1, 0, 0}, {0, 0, 0}})}},
      {"undercut crossing 0.002 from the corner far from the origin", moved(undercut(0.002, false))},
      {"touch 0.05 from a cusp", touch(0.05)},
      {"touch 0.01 from a cusp", touch(0.01)},
      {"touch 0.003 from a cusp", touch(0.003)},
      {"lobe crossing 0.043 from the corner beyond a slow stretch into it", slow_then_lobe(0.05)},
      {"bow tie as one curve whose three last sides run within 2e-6 of its parameter",
       {&nurbs(1, {0, 0, 0.3, 0.3 + 1e-6, 0.3 + 2e-6, 1, 1},
               {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 4, 0}, {0, 0, 0}})}},
      {"curl 0.01 across itself in a short edge within a wire", curled_edge(0.01)},
      {"curl 0.1 across itself in four of 1000 uniform spans", uniform_curl(1000, 0.1)},
      // Two straight spans of one curve that fold back onto each other: a spike of no width up from the bottom.
      // Curves whose length an adaptive sampling of their speed takes for their chord's.
      {"rational tent up to (5, 6) across the top", tent(6, 1e8)},
      {"rational tent up to (5, 5.5) across the top", tent(5.5, 1e8)},
      {"rational tent up to (5, 8) across the top, ten times the size", tent(8, 1e8, 10)},
      {"rational tent up to (5, 6) across the top, a tenth the size", tent(6, 1e9, 0.1)},
      {"cubic of weights up to 1e9 across the top", rectangle_on(Wire(steep_cubic))},
      {"periodic curve with a spike across itself", {&Wire(spiked)}},
      {"p-curve tent across the top", rectangle_on(Wire(tent_on_plane))},
      {"half ellipse across the top", rectangle_on(Wire(arch))},
      {"arc on a rational surface crossed by a diagonal",
       {&quarter_arc, &Line({0, 5, 0}, {5, 5, 0}), &Line({5, 5, 0}, {0, 0, 0}), &Line({0, 0, 0}, {5, 0, 0})}},
      {"tent on a rational surface across the top", rectangle_on(Wire(*factory.CreatePLine(tented, {0, 0}, {1, 0})))},
      {"periodic p-curve round a bow tie", {&periodic_bow_tie}},
      {"profile of a tabulated cylinder crossed through its top",
       {&swept_bump, &Line({10, 0, 0}, {0, 5, 0}), &Line({0, 5, 0}, {0, 0, 0})}},
      {"spiral on a surface of revolution crossed by a side",
       {&spiral, &Line({0, 6, 0}, {2, 0, 0}), &Line({2, 0, 0}, {1, 0, 0})}},
      {"helix on an offset cylinder through which a side runs",
       {&helix, &Line({0, 5, 4}, beyond), &Line(beyond, {5, 0, 0})}},
      {"periodic p-curve with a spike across itself", {&Wire(periodic_spike)}},
      {"parabola crossed by a side", closed_by(parabola, VekMathPoint(-1, -1, 0))},
      {"hyperbola crossed by a side", closed_by(hyperbola, VekMathPoint(1.5, -1.2, 0))},
      {"spike of no width within one curve",
       rectangle_over(nurbs(1, {0, 0, 0.25, 0.5, 0.75, 1, 1}, {{0, 0, 0}, {5, 0, 0}, {5, 3, 0}, {5, 0, 0}, {10, 0, 0}}),
                      {10, 0, 0})},
  };
  for (const auto& c : cases) {
    const FillPtr fill = Fill(c.sides);
    EXPECT_THAT([&] { fill->Run(); }, ThrowsKey("TopOpInFillOpenLoop")) << c.label;
    EXPECT_EQ(fill->GetResult(), nullptr) << c.label;
  }
  // A refusal names the wires as the caller gave them, however the loop chains them: the tent over (5, 6), given
  // second after the top, crosses the top.
  {
    const std::vector<VekBody*> chained = tent(6, 1e8);
    const std::vector<VekBody*> shuffled{chained[2], chained[0], chained[3], chained[1]};
    const VekRef<VekError> error = VekCatch([&] { Fill(shuffled)->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInFillOpenLoop");
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr("boundaries 1 and 2 cross or touch"));
  }
  // A cusp or a needle corner is no touch, however differently its two branches are sampled. Each loop runs out along
  // the x axis to (10, 0), up and back to the origin; each area is the triangle or polygon less what the last curve
  // cuts off, two thirds of its control triangle for a quadratic.
  const double needle = VekDegreesToRadians(0.5);
  const VekMathPoint tip(0.5 * std::cos(needle), 0.5 * std::sin(needle), 0);
  // The point at an angle t along the circle of radius r that touches the x axis at the origin from above.
  const auto on_circle = [](double r, double t) { return VekMathPoint(r * std::sin(t), r - r * std::cos(t), 0); };
  const auto polygon_area = [](const std::vector<VekMathPoint>& corners) {
    double twice = 0;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const VekMathPoint &a = corners[k], &b = corners[(k + 1) % corners.size()];
      twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
  };
  std::vector<VekMathPoint> chords;
  for (int k = 0; k <= 30; ++k) {
    const double x = 0.15 * (30 - k) / 30;
    chords.emplace_back(x, x * x / 20, 0);
  }
  // Along the axis, up to (10, h), back to (x, 3e-4) and to the origin; the area of that quadrilateral.
  const auto needle_sliver = [&](double x, double h) -> std::vector<VekBody*> {
    return {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, h, 0}), &Line({10, h, 0}, {x, 3e-4, 0}),
            &Line({x, 3e-4, 0}, {0, 0, 0})};
  };
  const auto sliver_area = [](double x, double h) { return (10 * h + 10 * 3e-4 - x * h) / 2; };
  std::vector<VekMathPoint> chord_polygon{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}};
  chord_polygon.insert(chord_polygon.end(), chords.begin(), chords.end() - 1);
  const struct {
    const char* label;
    std::vector<VekBody*> sides;
    double area;
  } filled[] = {
      // The parabola y = x^2 / 20 back along the line it left by.
      {"cusp",
       {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 5, 0}), &Bezier({{10, 5, 0}, {5, 0, 0}, {0, 0, 0}})},
       50 / 3.0},
      // The same a thousand times the size: beside the vertex the branches are as near as rounding.
      {"cusp a thousand times the size",
       {&Line({0, 0, 0}, {1e4, 0, 0}), &Line({1e4, 0, 0}, {1e4, 5e3, 0}),
        &Bezier({{1e4, 5e3, 0}, {5e3, 0, 0}, {0, 0, 0}})},
       50e6 / 3},
      // The same parabola over its last 0.3 only: its samples lie five times closer than the axis's.
      {"cusp on a short branch",
       {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 5, 0}), &Line({10, 5, 0}, {0.3, 0.0045, 0}),
        &Bezier({{0.3, 0.0045, 0}, {0.15, 0, 0}, {0, 0, 0}})},
       (50 + 10 * 0.0045 - 0.3 * 5) / 2 - 0.3 * 0.0045 / 6},
      // A quadratic whose speed falls from 21.5 to 1 as it runs into the cusp.
      {"cusp on a slowing branch",
       {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 5, 0}), &Bezier({{10, 5, 0}, {0.5, 0, 0}, {0, 0, 0}})},
       25 - 2.0 / 3 * 1.25},
      // A corner of 0.5 degree between the axis and a side of 0.5.
      {"needle corner",
       {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 1, 0}), &Line({10, 1, 0}, tip), &Line(tip, {0, 0, 0})},
       (10 + 10 * tip.y - tip.x) / 2},
      // Two parabolas curved the same way into the cusp, y = x^2 / 20 out and y = x^2 / 10 back, the second sampled
      // four times as finely: near the cusp its chords cross those of the first, the curves do not. The area is the
      // polygon's, plus two thirds of the first control triangle, less two thirds of the last.
      {"horn",
       {&Bezier({{0, 0, 0}, {5, 0, 0}, {10, 5, 0}}), &Line({10, 5, 0}, {10, 6, 0}), &Line({10, 6, 0}, {0.3, 0.009, 0}),
        &Bezier({{0.3, 0.009, 0}, {0.15, 0, 0}, {0, 0, 0}})},
       (10 * 6 - 10 * 5 + 10 * 0.009 - 0.3 * 6) / 2 + 25 / 3.0 - 0.3 * 0.009 / 6},
      // The horn a tenth the size: the sliver into the cusp is narrower than the resolution from the last corner on.
      {"horn below the resolution",
       {&Bezier({{0, 0, 0}, {0.5, 0, 0}, {1, 0.5, 0}}), &Line({1, 0.5, 0}, {1, 0.6, 0}),
        &Line({1, 0.6, 0}, {0.03, 0.0009, 0}), &Bezier({{0.03, 0.0009, 0}, {0.015, 0, 0}, {0, 0, 0}})},
       (0.6 - 0.5 + 0.0009 - 0.03 * 0.6) / 2 + 0.25 / 3 - 0.03 * 0.0009 / 6},
      // The same with two circles tangent at the origin, of radius 10 out (over 0.5 radian) and 8 back (over 0.04): the
      // polygon, plus the first circular segment, less the last, R^2 (t - sin t) / 2 each.
      {"crescent",
       {&ArcThrough({0, 0, 0}, on_circle(10, 0.25), on_circle(10, 0.5)),
        &Line(on_circle(10, 0.5), on_circle(10, 0.5) + VekMathVector(0, 1, 0)),
        &Line(on_circle(10, 0.5) + VekMathVector(0, 1, 0), on_circle(8, 0.04)),
        &ArcThrough(on_circle(8, 0.04), on_circle(8, 0.02), {0, 0, 0})},
       polygon_area({{0, 0, 0}, on_circle(10, 0.5), on_circle(10, 0.5) + VekMathVector(0, 1, 0), on_circle(8, 0.04)}) +
           50 * (0.5 - std::sin(0.5)) - 32 * (0.04 - std::sin(0.04))},
      // A cusp whose branch is a wire of 30 chords of y = x^2 / 20 that runs within the resolution of the axis over
      // most of its length: the stretch through the cusp holds more than half of the samples, not of the length.
      {"cusp on a wire of many edges",
       {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 5, 0}), &Line({10, 5, 0}, chords.front()),
        &Polyline(chords)},
       polygon_area(chord_polygon)},
      // The cusp of the first row with its straight branch a wire of 1000 edges: near the cusp the pieces of the two
      // branches come nearer than rounding could tell from a crossing, but only within the resolution of the cusp.
      {"cusp beside a wire of many edges",
       {&Polyline(axis), &Line({10, 0, 0}, {10, 5, 0}), &Bezier({{10, 5, 0}, {5, 0, 0}, {0, 0, 0}})},
       50 / 3.0},
      // The cusp a thousand times the size with its straight branch in 1000 edges.
      {"cusp a thousand times the size beside a wire of many edges",
       {&Cut(Line({0, 0, 0}, {1e4, 0, 0}), 1000), &Line({1e4, 0, 0}, {1e4, 5e3, 0}),
        &Bezier({{1e4, 5e3, 0}, {5e3, 0, 0}, {0, 0, 0}})},
       50e6 / 3},
      {"crescent a thousand times the size, its first arc in 500 edges",
       {&Cut(ArcThrough({0, 0, 0}, on_circle(1e4, 0.25), on_circle(1e4, 0.5)), 500),
        &Line(on_circle(1e4, 0.5), on_circle(1e4, 0.5) + VekMathVector(0, 1e3, 0)),
        &Line(on_circle(1e4, 0.5) + VekMathVector(0, 1e3, 0), on_circle(8e3, 0.04)),
        &ArcThrough(on_circle(8e3, 0.04), on_circle(8e3, 0.02), {0, 0, 0})},
       1e6 * (polygon_area(
                  {{0, 0, 0}, on_circle(10, 0.5), on_circle(10, 0.5) + VekMathVector(0, 1, 0), on_circle(8, 0.04)}) +
              50 * (0.5 - std::sin(0.5)) - 32 * (0.04 - std::sin(0.04)))},
      // Tents that stay below the top: straight legs up to (5, 4) and down.
      {"rational tent of weight 1e4", tent(4, 1e4), 30},
      {"rational tent of weight 1e8", tent(4, 1e8), 30},
      // A quarter disc of radius 5 whose arc lies on the rational quarter cylinder.
      {"quarter disc by an arc on a rational surface",
       {&quarter_arc, &Line({0, 5, 0}, {0, 0, 0}), &Line({0, 0, 0}, {5, 0, 0})},
       25 * kPi / 4},
      // Its bound is taken over the spans the pieces meet, the patch first cut into finer spans: over the whole
      // patch the least weight of its poles would ask for more pieces than the check allows.
      {"rectangle of p-lines on a rational surface of a light weight", light_rectangle, 4 * 0.8 * light_length},
      {"rectangle as a periodic p-curve", {&periodic_rectangle}, 60},
      // Its edge runs at parameters of a million and more, where a saved range could end past the edge's curve.
      {"circle of radius 3e5", {&Circle({0, 0, 0}, {0, 0, 1}, 3e5)}, kPi * 9e10},
      // Two thirds of the bump's control triangle.
      {"profile of a tabulated cylinder closed by its chord", {&swept_bump, &Line({10, 0, 0}, {0, 0, 0})}, 50 / 3.0},
      // The spiral's sector: the integral of r^2 / 2 over the angle, r from 1 to 6 in step with it.
      {"sector by a spiral on a surface of revolution",
       {&spiral, &Line({0, 6, 0}, {0, 0, 0}), &Line({0, 0, 0}, {1, 0, 0})},
       kPi / 2 / 6 * (1 + 6 + 36)},
      {"rectangle by a p-curve on an offset plane", {&lifted_sides, &Line({0, 6, 0}, {0, 0, 0})}, 60},
      // Two thirds of the box of the parabola's segment; the hyperbola's segment is the triangle from its centre
      // less its sector, a b (cosh 1 sinh 1 - 1).
      {"parabola closed by its chord", closed_by(parabola, std::nullopt), 2 / 3.0 * 4},
      {"hyperbola closed by its chord", closed_by(hyperbola, std::nullopt), 2 * (std::cosh(1.0) * std::sinh(1.0) - 1)},
      // The cusp of the first row along an axis fast into the corner.
      {"cusp beside a branch fast into it",
       {&fast_axis(0.01), &Line({10, 0, 0}, {10, 5, 0}), &Bezier({{10, 5, 0}, {5, 0, 0}, {0, 0, 0}})},
       50 / 3.0},
      // Slivers narrower than the resolution into a needle corner or a cusp, beside a bottom of one piece much longer
      // than the short side up: the branches meet the way the sliver runs, not the way that is shorter by length.
      {"needle sliver beside a short side", needle_sliver(0.5, 0.3), sliver_area(0.5, 0.3)},
      {"long needle sliver beside a short side", needle_sliver(2, 1), sliver_area(2, 1)},
      {"cusp sliver beside a short side",
       {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 0.3, 0}), &Line({10, 0.3, 0}, {1, 9e-4, 0}),
        &Bezier({{1, 9e-4, 0}, {0.5, 0, 0}, {0, 0, 0}})},
       (10 * 0.3 + 10 * 9e-4 - 0.3) / 2 - 9e-4 / 6},
  };
  for (const auto& c : filled) {
    const VekBody& face = Run(*Fill(c.sides));
    EXPECT_NEAR(Area(face), c.area, 1e-3 * c.area) << c.label;
    const OcctVerdict verdict = CheckWithOcct(face);
    EXPECT_TRUE(verdict.valid) << c.label << ": " << verdict.faults;
  }
}

TEST_F(FillTest, TangentWiresWithoutASupportFollowTheirNeighbours) {
  // Without a support the teeth of a tangent wire run from the direction back along the previous wire at its start
  // to the direction on along the next one at its end. In a plane that is the plane: a triangle of area 30.
  std::vector<VekBody*> triangle{&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {0, 6, 0}),
                                 &Line({0, 6, 0}, {0, 0, 0})};
  const FillPtr flat = Fill(triangle);
  flat->SetTransitionContinuity(2, 1);
  const VekBody& face = Run(*flat);
  EXPECT_NEAR(VekDynCreateMassProperties3D(face).area, 30, 0.03);
  for (const FaceSample& sample : SampleFaces(face)) EXPECT_NEAR(sample.point.z, 0, 1e-9);
  // A skew quadrilateral of sides 10, 5, 10.4 and 4: along each side the face is tangent to the plane of the side
  // and of (1 - w) a + w b, w the share of its length, a and b the unit directions along the neighbours.
  const std::vector<VekMathPoint> corners{{0, 0, 0}, {10, 0, 0}, {10, 4, 3}, {0, 4, 0}};
  std::vector<VekBody*> sides;
  sides.reserve(4);
  for (int k = 0; k < 4; ++k) sides.push_back(&Line(corners[k], corners[(k + 1) % 4]));
  const auto worst_angle = [&](int continuity) {
    const FillPtr fill = Fill(sides);
    for (int i = 1; i <= 4; ++i) fill->SetTransitionContinuity(i, continuity);
    const VekSurface& own = *Run(*fill).GetFaces().front()->GetSurface();
    const VekDistanceMinPtSur on_fill(own);
    double angle = 0;
    for (int k = 0; k < 4; ++k) {
      const VekMathPoint &start = corners[k], &end = corners[(k + 1) % 4];
      const VekMathVector a = (corners[(k + 3) % 4] - start).Normalized();
      const VekMathVector b = (corners[(k + 2) % 4] - end).Normalized();
      for (int i = 1; i < 40; ++i) {
        const double w = i / 40.0;
        const VekMathVector normal = own.EvalNormal(on_fill.Nearest(start + w * (end - start)).param);
        const VekMathVector plane = (end - start).Cross((1 - w) * a + w * b).Normalized();
        angle = std::max(angle, VekRadiansToDegrees(std::asin(std::min(1.0, normal.Cross(plane).Norm()))));
      }
    }
    return angle;
  };
  const double tangent = worst_angle(1);
  EXPECT_LT(tangent, 0.5);
  EXPECT_GT(worst_angle(0), 2 * tangent + 0.5);
  // The directions give no curvature across.
  const FillPtr curved = Fill(sides);
  curved->SetTransitionContinuity(3, 2);
  EXPECT_THAT([&] { curved->Run(); }, ThrowsKey("TopOpInFillTangencyWithoutSupport"));
  EXPECT_EQ(curved->GetResult(), nullptr);
}

TEST_F(FillTest, NonPlanarLoopOfOneCurveIsCutIntoFourSides) {
  // A saddle-shaped closed curve: z = sin(2 t) on the unit circle, in two edges.
  std::vector<VekMathPoint> points;
  for (int i = 0; i < 16; ++i) {
    const double t = 2 * kPi * i / 16;
    points.emplace_back(5 * std::cos(t), 5 * std::sin(t), std::sin(2 * t));
  }
  std::vector<VekBody*> loop{&ClosedSpline(points)};
  const FillPtr fill = Fill(loop);
  const VekBody& face = Run(*fill);
  EXPECT_LT(MaxDistance(*loop.front(), face, 16), 1e-3);
  EXPECT_GT(Area(face), 0.9 * kPi * 25);
  const OcctVerdict verdict = CheckWithOcct(face);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

TEST_F(FillTest, LoopWhoseCurveTurnsInAShortHookAtItsEndIsMetAlongItsBoundaries) {
  // A cubic arching up from (0, 0, 0) to (5, 0, 0) whose last knot span, about 1e-5 long, speeds the curve up and
  // turns its end tangent by some degrees away from where the rest of it heads: the corner's tangent and the curve's
  // chord near the corner disagree, as on curves fitted to a march. Closed by three lines into a four-sided loop off
  // any plane.
  for (double hook : {0.0, 15.0, 40.0}) {
    SCOPED_TRACE(hook);
    const double a = VekDegreesToRadians(hook), e = 1e-6;
    const VekMathPoint end(5, 0, 0);
    const VekMathVector heading(1, 0, -0.9);
    const VekMathVector turned = std::cos(a) * heading.Normalized() + std::sin(a) * VekMathVector(0, 1, 0);
    const std::vector<double> knots{0, 0, 0, 0, 0.5, 1 - e, 1, 1, 1, 1};
    VekNurbsCurve& arch = *factory.CreateNurbsCurve(
        {VekKnotVector::FromSequence(3, knots),
         {{0, 0, 0}, {1.5, 0, 1.5}, {3, 0, 2}, end - 1.2 * heading, end - 6e-6 * turned, end}});
    std::vector<VekBody*> loop{&Wire(arch), &Line(end, {5, 4, 1}), &Line({5, 4, 1}, {0, 4, 0}),
                               &Line({0, 4, 0}, {0, 0, 0})};
    const FillPtr fill = Fill(loop);
    const VekBody& face = Run(*fill);
    for (const VekBody* wire : loop) EXPECT_LT(MaxDistance(*wire, face, 64), 1e-3);
    const OcctVerdict verdict = CheckWithOcct(face);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  }
}

TEST_F(FillTest, ThreeSidedLoopOfAnOctant) {
  // The octant of the sphere of radius 5: three quarter circles, x-y, y-z and z-x, meeting at right angles.
  std::vector<VekBody*> loop{&Arc(VekMathPlane(kOrigin, kX, kY), 5, 0, kPi / 2),
                             &Arc(VekMathPlane(kOrigin, kY, kZ), 5, 0, kPi / 2),
                             &Arc(VekMathPlane(kOrigin, kZ, kX), 5, 0, kPi / 2)};
  const FillPtr fill = Fill(loop);
  const VekBody& face = Run(*fill);
  for (const VekBody* wire : loop) EXPECT_LT(MaxDistance(*wire, face, 16), 1e-3);
  const OcctVerdict verdict = CheckWithOcct(face);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  // Between the flat triangle of its corners and the octant's own area.
  EXPECT_GT(Area(face), 0.5 * std::sqrt(3.0) * 50 / 2);
  EXPECT_LT(Area(face), 4 * kPi * 25 / 8);
}

TEST_F(FillTest, TensionSwellsTheFaceAndKeepsItTangent) {
  MakeHoledShell();
  const FillPtr plain = Fill(borders, {shell, shell, shell, shell});
  const FillPtr swollen = Fill(borders, {shell, shell, shell, shell});
  for (int i = 1; i <= 4; ++i) {
    plain->SetTransitionContinuity(i, 1);
    swollen->SetTransitionContinuity(i, 1);
    swollen->SetTangencyParameter(i, 2.0);
  }
  const VekBody& a = Run(*plain);
  const VekBody& b = Run(*swollen);
  const auto [angle, gap] = MeasureBorder(b);
  EXPECT_LT(gap, 1e-3);
  EXPECT_LT(angle, 0.5);
  EXPECT_GT(ShapeDistance(a, b), 0.01);
  EXPECT_THAT([&] { swollen->SetTangencyParameter(1, 0); }, ThrowsId(0x20001));
}

TEST_F(FillTest, CentrePointIsOnTheFaceAndTheBordersKeepTheirTangency) {
  // A rectangle with a centre point 2 above its middle: no longer the plane, the face rises to the point and nowhere
  // above it, and keeps its border.
  std::vector<VekBody*> sides{&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 6, 0}), &Line({10, 6, 0}, {0, 6, 0}),
                              &Line({0, 6, 0}, {0, 0, 0})};
  const FillPtr raised = Fill(sides);
  raised->SetCenterPoint(&Point({5, 3, 2}));
  const VekBody& dome = Run(*raised);
  const VekSurface& top = *dome.GetFaces().front()->GetSurface();
  EXPECT_TRUE(top.As<VekPlane>() == nullptr);
  EXPECT_LT(VekCreateDistanceMin({5, 3, 2}, top).distance, 1e-3);
  for (const FaceSample& sample : SampleFaces(dome)) {
    EXPECT_GT(sample.point.z, -1e-6);
    EXPECT_LT(sample.point.z, 2 + 1e-3);
  }
  EXPECT_NEAR(Length(dome), 32, 1e-3);
  EXPECT_GT(VekDynCreateMassProperties3D(dome).area, 60.5);
  EXPECT_THAT([&] { raised->SetCenterPoint(sides[0]); }, ThrowsId(0x20003));

  // The G1 hole with a centre point off the plain fill's: the face passes through it, tangent to the shell still.
  MakeHoledShell();
  const FillPtr plain = Fill(borders, {shell, shell, shell, shell});
  for (int i = 1; i <= 4; ++i) plain->SetTransitionContinuity(i, 1);
  const VekSurface& plain_surface = *Run(*plain).GetFaces().front()->GetSurface();
  const VekSurLimits box = plain_surface.GetLimits();
  const VekMathPoint centre = plain_surface.EvalPoint(box.Middle()) + VekMathVector(0.3, -0.2, 0.5);
  const FillPtr fill = Fill(borders, {shell, shell, shell, shell});
  for (int i = 1; i <= 4; ++i) fill->SetTransitionContinuity(i, 1);
  fill->SetCenterPoint(&Point(centre));
  EXPECT_TRUE(RunsAndReplays(*fill));
  const FillPtr again = Fill(borders, {shell, shell, shell, shell});
  for (int i = 1; i <= 4; ++i) again->SetTransitionContinuity(i, 1);
  again->SetCenterPoint(&Point(centre));
  const VekBody& patch = Run(*again);
  EXPECT_LT(VekCreateDistanceMin(centre, *patch.GetFaces().front()->GetSurface()).distance, 1e-3);
  const auto [angle, gap] = MeasureBorder(patch);
  EXPECT_LT(gap, 1e-3);
  EXPECT_LT(angle, 0.5);
  const OcctVerdict verdict = CheckWithOcct(patch);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

TEST_F(FillTest, ReplaysInANewFactory) {
  MakeHoledShell();
  const FillPtr fill = Fill(borders, {shell, shell, shell, shell});
  for (int i = 1; i <= 4; ++i) fill->SetTransitionContinuity(i, 1);
  fill->SetTangencyParameter(2, 1.5);
  EXPECT_TRUE(RunsAndReplays(*fill));
  ExpectLoadsOnlyWhole(*fill, VekLoadTopFill, 1, 1);
}

TEST_F(FillTest, EdgeModeFillIsRecordedAsEdgesAndReplays) {
  // The hole's edges on their face, tangent, and the same edges without faces: each records its edges, faces and
  // holding body, and replays in a new factory to the same face.
  MakeHoledShell();
  VekFace& face = *shell->GetFaces().front();
  VekListPtrVekEdge edges;
  VekListPtrVekFace faces;
  for (VekEdge* edge : face.GetLoop(2)->GetEdges()) {
    edges.Append(edge);
    faces.Append(&face);
  }
  for (const bool with_faces : {true, false}) {
    SCOPED_TRACE(with_faces);
    const FillPtr fill(VekCreateTopologicalFill(&factory, &top_data, &edges, with_faces ? &faces : nullptr, shell));
    for (int i = 1; i <= edges.Size() && with_faces; ++i) fill->SetTransitionContinuity(i, 1);
    EXPECT_TRUE(RunsAndReplays(*fill));
    ExpectLoadsOnlyWhole(*fill, VekLoadTopFill, 1, 1);
  }
}

/// The fill's replay block as written from the fields given, after the common part of `fill`.
struct FillBlock {
  std::int32_t version = 4;
  std::int32_t wires = 0;
  std::array<std::int32_t, 7> options{};  ///< simplify mode and option, canonical detection, surface parameters
  std::array<std::int32_t, 3> modes{};    ///< input validation, flat face, orientation by the first edge
  std::array<std::int32_t, 5> objects{};  ///< centre, body, shell, edge count, only wire
  std::int32_t null_faces = 0;
  std::vector<short> has_support, continuity;
  short pure_light = 0;

  std::unique_ptr<VekTopologicalFill> Load(VekTopologicalFill& fill) const {
    VekNoxStream stream;
    fill.VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader();
    stream.WriteLong(version);
    stream.WriteLong(wires);
    for (const std::int32_t value : options) stream.WriteLong(value);
    stream.WriteDouble(1e-3);
    for (const std::int32_t value : modes) stream.WriteLong(value);
    for (const std::int32_t value : objects) stream.WriteLong(value);
    stream.WriteLong(null_faces);
    for (const short value : has_support) stream.WriteShort(value);
    for (const short value : continuity) stream.WriteShort(value);
    for (std::size_t i = 0; i < has_support.size(); ++i) stream.WriteDouble(1);
    stream.WriteShort(pure_light);
    stream.CloseWriteStreamHeader();
    VekNoxStream written(stream.GetBytes());
    return std::unique_ptr<VekTopologicalFill>(dynamic_cast<VekTopologicalFill*>(VekLoadTopFill(written, 1, 1)));
  }
};

TEST_F(FillTest, LoaderTakesNoSupportsForOnlyWiresAndRefusesOptionsItDoesNotOffer) {
  MakeHoledShell();
  const FillPtr recorded = Fill(borders, {shell, shell, shell, shell});
  FillBlock block;
  block.wires = 4;
  block.has_support = {1, 1, 1, 1};
  block.continuity = {1, 1, 1, 1};
  // With its supports the loaded fill is tangent to the shell; with "OnlyWire" it has none, although the inputs
  // hold them, and the saddle's hole is not closed tangentially from the corner vectors alone.
  for (const bool only_wire : {false, true}) {
    SCOPED_TRACE(only_wire);
    FillBlock wires_only = block;
    wires_only.objects[4] = only_wire ? 1 : 0;
    const std::unique_ptr<VekTopologicalFill> loaded = wires_only.Load(*recorded);
    ASSERT_TRUE(loaded);
    const auto [angle, gap] = MeasureBorder(Run(*loaded));
    EXPECT_LT(gap, 1e-3);
    if (only_wire) {
      EXPECT_GT(angle, 0.5);
    } else {
      EXPECT_LT(angle, 0.5);
    }
  }
  // Orientation by the first edge is what the fill always does.
  FillBlock by_first_edge = block;
  by_first_edge.modes[2] = 1;
  EXPECT_TRUE(by_first_edge.Load(*recorded));
  // Options whose meaning this engine does not have: simplification, canonical detection, each surface parameter,
  // input validation, a shell, the light engine alone.
  std::vector<FillBlock> refused;
  for (const int option : {1, 2, 3, 4, 5, 6}) {
    refused.push_back(block);
    refused.back().options[option] = 3;
  }
  refused.push_back(block);
  refused.back().modes[0] = 1;
  refused.push_back(block);
  refused.back().objects[2] = 1;
  refused.push_back(block);
  refused.back().pure_light = 1;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THAT([&] { refused[i].Load(*recorded); }, ThrowsKey("TopOpInFillOptionNotAvailable"));
  }
}

TEST_F(FillTest, FlatFaceModeTakesTheLoopsPlaneOrRefuses) {
  std::vector<VekBody*> sides{&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 6, 0}), &Line({10, 6, 0}, {0, 6, 0}),
                              &Line({0, 6, 0}, {0, 0, 0})};
  // A centre point on the plane leaves the face planar; off it the flat face cannot pass through it.
  for (const double height : {0.0, 1.0}) {
    SCOPED_TRACE(height);
    const FillPtr fill = Fill(sides);
    fill->SetFlatFaceMode(1);
    EXPECT_EQ(fill->GetFlatFaceMode(), 1);
    fill->SetCenterPoint(&Point({4, 3, height}));
    if (height == 0) {
      const VekBody& face = Run(*fill);
      EXPECT_TRUE(face.GetFaces().front()->GetSurface()->As<VekPlane>() != nullptr);
      EXPECT_NEAR(VekDynCreateMassProperties3D(face).area, 60, 0.06);
    } else {
      EXPECT_TRUE(FailsCleanly([&] { fill->Run(); }, "TopOpInFillNotPlanar"));
    }
  }
  // The hole in the curved shell lies in no plane: refused, where the default mode fills it with a curved face.
  MakeHoledShell();
  const FillPtr curved = Fill(borders, {shell, shell, shell, shell});
  curved->SetFlatFaceMode(1);
  EXPECT_TRUE(FailsCleanly([&] { curved->Run(); }, "TopOpInFillNotPlanar"));
  curved->SetFlatFaceMode(0);
  EXPECT_EQ(curved->Run(), 0);
  // The mode is dumped, recorded and replayed.
  const FillPtr flat = Fill(sides);
  flat->SetFlatFaceMode(1);
  std::string dump;
  VekNoxOutput output(dump);
  flat->Dump(output);
  EXPECT_THAT(dump, testing::HasSubstr("Flat face mode = 1\n"));
  EXPECT_TRUE(RunsAndReplays(*flat));
}

TEST_F(FillTest, FaceRunsAlongTheFirstWireInItsOwnSense) {
  // The same rectangle given counter-clockwise about z and clockwise: the face's normal is +z and -z.
  for (const bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise);
    std::vector<VekMathPoint> corners{{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {0, 6, 0}};
    if (clockwise) std::reverse(corners.begin(), corners.end());
    std::vector<VekBody*> sides;
    sides.reserve(4);
    for (int i = 0; i < 4; ++i) sides.push_back(&Line(corners[i], corners[(i + 1) % 4]));
    const FillPtr fill = Fill(sides);
    for (const FaceSample& sample : SampleFaces(Run(*fill))) EXPECT_NEAR(sample.normal.z, clockwise ? -1 : 1, 1e-9);
  }
  // The tangent patch in the shell's hole, with its first wire in either sense: the loop turns counter-clockwise
  // about the face's normal, seen from the first wire's tangent and the direction from it to the hole's middle. The
  // tangent is that of the wire's edge, which the reversed wire runs against.
  MakeHoledShell();
  std::vector<double> turns;
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    std::vector<VekBody*> wires = borders;
    if (reversed) wires.front() = &Reversed(*wires.front());
    const FillPtr fill = Fill(wires, {shell, shell, shell, shell});
    for (int i = 1; i <= 4; ++i) fill->SetTransitionContinuity(i, 1);
    const VekBody& patch = Run(*fill);
    VekMathVector normal;
    VekMathVector middle;
    for (const FaceSample& sample : SampleFaces(patch)) {
      normal += sample.normal;
      middle += sample.point.AsVector();
    }
    const std::vector<VekMathPoint> along = SampleEdges(*wires.front());
    const VekMathVector tangent = along.back() - along.front();
    const VekMathPoint mid = along[along.size() / 2];
    turns.push_back(
        tangent.Cross(VekMathPoint(middle / static_cast<double>(SampleFaces(patch).size())) - mid).Dot(normal));
  }
  EXPECT_GT(turns[0], 0);
  EXPECT_LT(turns[1], 0);
}

TEST_F(FillTest, GapToleranceThatIsNotANonNegativeNumberIsRefused) {
  // The last wire stops 1 short of the first: an open loop at the default tolerance.
  std::vector<VekBody*> open{&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 0, 0}, {10, 6, 0}), &Line({10, 6, 0}, {0, 6, 0}),
                             &Line({0, 6, 0}, {0, 1, 0})};
  const FillPtr fill = Fill(open);
  for (const double tolerance : {std::nan(""), -1.0, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(tolerance);
    EXPECT_THAT([&] { fill->SetGapTolerance(tolerance); }, ThrowsId(0x20001));
  }
  // Before, a tolerance that is not a number let the gap pass and the open loop was filled.
  EXPECT_THAT([&] { fill->Run(); }, ThrowsKey("TopOpInFillOpenLoop"));
  EXPECT_EQ(fill->GetResult(), nullptr);
}

TEST_F(FillTest, TangentFillsOfHolesInCylindersSpheresAndTori) {
  // Holes given by corners in (angle, height or latitude), straight in the parameters; a star of ten points is more
  // than a four-sided patch can take and is filled by a trimmed face.
  const std::vector<VekSurParam> square{{0.8, 0.4}, {1.6, 0.4}, {1.6, 1.2}, {0.8, 1.2}};
  std::vector<VekSurParam> hexagon, star;
  for (int k = 0; k < 6; ++k) hexagon.push_back({1.2 + 0.4 * std::cos(k * kPi / 3), 0.8 + 0.4 * std::sin(k * kPi / 3)});
  for (int k = 0; k < 10; ++k) {
    const double r = k % 2 ? 0.15 : 0.4;
    star.push_back({1.2 + r * std::cos(k * kPi / 5), 0.8 + r * std::sin(k * kPi / 5)});
  }
  const VekMathAxis frame(kOrigin, kX, kY, kZ);
  const struct {
    VekSurface* support;
    double height;  // the parameter across the angle per unit of the corners' second share
    const std::vector<VekSurParam>* corners;
  } cases[] = {{factory.CreateCylinder(frame, 5, {-10, 10}), 5, &hexagon},
               {factory.CreateSphere(frame, 5), 0.9, &square},
               {factory.CreateSphere(frame, 5000), 0.9, &hexagon},
               {factory.CreateTorus(frame, 10, 5), 1, &star}};
  for (const auto& c : cases) {
    const auto at = [&](const VekSurParam& share) { return VekSurParam{share.u, (share.v - 0.8) * c.height}; };
    const auto lines = [&](const std::vector<VekSurParam>& corners) {
      std::vector<VekPCurveSpan> spans;
      for (std::size_t k = 0; k < corners.size(); ++k) {
        spans.push_back(VekSpanOf<VekPCurve>(
            *factory.CreatePLine(*c.support, at(corners[k]), at(corners[(k + 1) % corners.size()]))));
      }
      return spans;
    };
    std::unique_ptr<VekTopSkin> skin =
        VekCreateTopSkin(factory, VekTopData(), *c.support, lines({{0.2, 0}, {2.2, 0}, {2.2, 1.6}, {0.2, 1.6}}));
    std::vector<VekSurParam> reversed(c.corners->rbegin(), c.corners->rend());
    skin->AddLoop(lines(reversed));
    const VekBody& holed = skin->RunForResult();
    std::vector<VekBody*> wires;
    double loop_length = 0;
    for (const VekPCurveSpan& span : lines(*c.corners)) {
      wires.push_back(&Run(VekCreateTopLayDown(factory, VekTopData(), Wire(*span.curve), holed)));
      loop_length += Length(*wires.back());
    }
    const FillPtr fill = Fill(wires, std::vector<VekBody*>(wires.size(), const_cast<VekBody*>(&holed)));
    for (int i = 1; i <= static_cast<int>(wires.size()); ++i) fill->SetTransitionContinuity(i, 1);
    const VekBody& patch = Run(*fill);
    const VekSurface& own = *patch.GetFaces().front()->GetSurface();
    const VekDistanceMinPtSur on_fill(own), on_support(*c.support);
    for (const VekBody* wire : wires) {
      for (const VekMathPoint& point : SampleEdges(*wire, 40)) {
        const VekSurfaceFoot foot = on_fill.Nearest(point);
        EXPECT_LT(foot.distance, 1e-3);
        const VekMathVector a = own.EvalNormal(foot.param), b = c.support->EvalNormal(on_support.Nearest(point).param);
        EXPECT_LT(VekRadiansToDegrees(std::asin(std::min(1.0, a.Cross(b).Norm()))), 0.5);
      }
    }
    EXPECT_NEAR(Length(patch), loop_length, 1e-3);
    const OcctVerdict verdict = CheckWithOcct(patch);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
  }
}

}  // namespace
