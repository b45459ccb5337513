/*
 * Builds surfaces that join two wires, or extend one, and checks them by evaluating the geometry:
 * corners on the wires, normals and curvatures against the supporting surfaces, areas and the
 * class of surface returned. A wire is either a free curve or an iso-line lying on a support, and
 * contact of order 1 or 2 needs the support. The usual path is to create the blend, set
 * continuity, matter orientation and shape parameters on it, compute, and then walk through the
 * results. Wire 1 sets u and lies at low v; wire 2 lies at high v.
 */
#include <vek/freeform/blend/blend_curve.h>
#include <vek/freeform/blend/geometric_blend_surface.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/coupling/imposed_points_coupling.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>

#include <cmath>

#include "chain_fixture.h"

namespace {

/// The normal curvature of a surface along the v-iso at (u, v), with the normal turned towards `up`.
double CrossCurvature(const VekSurface& surface, const VekSurParam& at, const VekMathVector& up) {
  // The part of dvv within the tangent plane drops out of the dot product, and dividing by the
  // square of dv removes the speed, so the v parametrisation has no influence. For z = c y^2 at y
  // = 0 with v = y, dv = (0, 1, 0) and dvv = (0, 0, 2c) give 2c.
  const VekSurEvalResult d = surface.Eval(at, 2);
  VekMathVector normal = d.du.Cross(d.dv).Normalized();
  if (normal.Dot(up) < 0) normal = -normal;
  return d.dvv.Dot(normal) / d.dv.SquareNorm();
}

/// The normal curvature of a surface at (u, v) along a direction of its tangent plane, the normal turned towards `up`.
double NormalCurvature(const VekSurface& surface, const VekSurParam& at, const VekMathVector& direction,
                       const VekMathVector& up) {
  const VekSurEvalResult d = surface.Eval(at, 2);
  VekMathVector normal = d.du.Cross(d.dv).Normalized();
  if (normal.Dot(up) < 0) normal = -normal;
  // Writes the direction as a du + b dv. Crossing it with dv leaves a (du x dv), and crossing du
  // with it leaves b (du x dv), so dividing by the area gives a and b. A part of the direction
  // along the normal adds nothing to either, and turning the normal changes both signs of each
  // quotient.
  const double area = d.du.Cross(d.dv).Dot(normal);
  const double a = direction.Cross(d.dv).Dot(normal) / area;
  const double b = d.du.Cross(direction).Dot(normal) / area;
  // The second derivative along a du + b dv, measured on the normal and divided by the squared
  // speed. The length of the direction passed in therefore cancels out.
  return (a * a * d.duu + 2 * a * b * d.duv + b * b * d.dvv).Dot(normal) / (a * d.du + b * d.dv).SquareNorm();
}

class BlendSurfaceTest : public ChainTest {
 protected:
  /// A composite curve that lies on `surface`, along its iso-line of `direction` fixed at `value`.
  VekFrFCompositeCurveRef OnSupport(VekSurface& surface, VekSurDirection constant, double value) {
    VekFrFArc arc = VekFrFArc::Of(*factory.CreateIsoPLine(surface, constant, value));
    arc.normal_sign = 1;
    return CreateCompositeCurve({arc});
  }

  std::unique_ptr<VekGeometricBlendSurface> Blend(VekFrFCompositeCurveRef first, VekFrFCompositeCurveRef second) {
    // The order fixes the numbering: the first wire is side 1 in the setters, the second is side
    // 2.
    const VekFrFCompositeCurveRef wires[] = {first, second};
    return CreateGeometricBlextSurface(factory, nullptr, 2, wires, nullptr);
  }

  // For blends that must give exactly one surface. StartResults has to come after Compute and
  // before NextResult. The checks are EXPECT, since ASSERT returns without a value and cannot
  // stand in a function that returns a reference.
  static VekSurface& Only(VekGeometricBlendSurface& blend) {
    EXPECT_EQ(blend.Compute(), VekGeometricBlendSurface::kSuccess) << blend.GetFailure();
    blend.StartResults();
    VekSurface* surface = blend.NextResult();
    EXPECT_FALSE(blend.HasMoreResults());
    return *surface;
  }

  /// z = c y^2 over x in [0, 10], y in [-4, 0]: u along x, v along y, its border y = 0 at v high.
  VekSurface& Trough(double c) {
    // Across, a quadratic Bezier with the heights 16c, 0, 0 over y = -4, -2, 0. With y = -4(1 - t)
    // its height is 16c(1 - t)^2 = c y^2, so the surface is exact; for c = 0.05 it is 0.8 high at
    // y = -4. The last two heights are equal, which makes it level at the border. Points are
    // stored with v running fastest.
    VekNurbsSurfaceData data{VekKnotVector::Bezier(1, {0, 10}), VekKnotVector::Bezier(2, {-4, 0}), {}};
    for (const double x : {0.0, 10.0}) {
      for (const auto& [y, z] : {std::pair{-4.0, 16 * c}, std::pair{-2.0, 0.0}, std::pair{0.0, 0.0}})
        data.points.push_back({x, y, z});
    }
    return *factory.CreateNurbsSurface(data);
  }
};

TEST_F(BlendSurfaceTest, PositionOnlyBetweenSegmentsIsTheirStrip) {
  auto blend = Blend(Ccv(Line({0, 0, 0}, {10, 0, 0})), Ccv(Line({0, 5, 0}, {10, 5, 0})));
  const VekSurface& strip = Only(*blend);
  // The strip is 10 long and 5 wide; the area, allowed an error of one in a thousand, also rules
  // out a surface with the right corners that folds or bulges in between.
  EXPECT_NEAR(Area(Skin(const_cast<VekSurface&>(strip))), 50, 50e-3);
  const VekSurLimits limits = strip.GetLimits();
  // u along the wires, v across, wire 1 at low v.
  EXPECT_THAT(strip.EvalPoint({limits.u.low, limits.v.low}), IsAt({0, 0, 0}, 1e-6));
  EXPECT_THAT(strip.EvalPoint({limits.u.high, limits.v.low}), IsAt({10, 0, 0}, 1e-6));
  EXPECT_THAT(strip.EvalPoint({limits.u.low, limits.v.high}), IsAt({0, 5, 0}, 1e-6));

  // Both wires run the other way: so does u.
  auto reversed = Blend(Ccv(Line({0, 0, 0}, {10, 0, 0})), Ccv(Line({0, 5, 0}, {10, 5, 0})));
  reversed->SetWireOrientation(1, -1);
  reversed->SetWireOrientation(2, -1);
  const VekSurface& back = Only(*reversed);
  const VekSurLimits back_limits = back.GetLimits();
  // Low v still belongs to wire 1: the reversal swaps the ends in u and leaves v running from y =
  // 0 to y = 5.
  EXPECT_THAT(back.EvalPoint({back_limits.u.low, back_limits.v.low}), IsAt({10, 0, 0}, 1e-6));
  EXPECT_THAT(back.EvalPoint({back_limits.u.low, back_limits.v.high}), IsAt({10, 5, 0}, 1e-6));
  EXPECT_THAT(back.EvalPoint({back_limits.u.high, back_limits.v.high}), IsAt({0, 5, 0}, 1e-6));
}

TEST_F(BlendSurfaceTest, OneSurfacePerCurveOfTheFirstWireAndTheyJoin) {
  // The vertex at (4, 0, 1) cuts wire 1 into two curves, so two surfaces are due although wire 2
  // is a single segment. They come in the order of wire 1.
  auto blend = Blend(Ccv(Polyline({{0, 0, 0}, {4, 0, 1}, {10, 0, 0}})), Ccv(Line({0, 5, 0}, {10, 5, 0})));
  ASSERT_EQ(blend->Compute(), VekGeometricBlendSurface::kSuccess) << blend->GetFailure();
  blend->StartResults();
  const VekSurface& first = *blend->NextResult();
  ASSERT_TRUE(blend->HasMoreResults());
  const VekSurface& second = *blend->NextResult();
  EXPECT_FALSE(blend->HasMoreResults());
  const VekSurLimits a = first.GetLimits();
  const VekSurLimits b = second.GetLimits();
  EXPECT_THAT(first.EvalPoint({a.u.low, a.v.low}), IsAt({0, 0, 0}, 1e-6));
  EXPECT_THAT(second.EvalPoint({b.u.high, b.v.low}), IsAt({10, 0, 0}, 1e-6));
  EXPECT_THAT(second.EvalPoint({b.u.high, b.v.high}), IsAt({10, 5, 0}, 1e-6));
  // The border shared at the vertex is compared at equal fractions of v, each surface within its
  // own limits. This asks for more than the same border curve: both must also run along it at the
  // same pace.
  for (int i = 0; i <= 10; ++i) {
    const VekMathPoint end = first.EvalPoint({a.u.high, a.v.At(i / 10.0)});
    EXPECT_LT(end.DistanceTo(second.EvalPoint({b.u.low, b.v.At(i / 10.0)})), 1e-3);
  }
}

TEST_F(BlendSurfaceTest, ACouplingPairsThePointsOfTheWires) {
  // Wire 2 flat, where the blend is a plane, and rising, where it is a ruled NURBS.
  for (const double rise : {0.0, 1.0}) {
    const VekFrFCompositeCurveRef wires[] = {Ccv(Line({0, 0, 0}, {10, 0, 0})),
                                             Ccv(Line({0, 5, 0}, {10, 5, 10 * rise}))};
    const VekRef<VekFrFImposedPointsCoupling> coupling = CreateImposedPointsCoupling(wires);
    // Pairs x = 5 on wire 1 with x = 2 on wire 2. On either side the rest is shared out in
    // proportion: x = 2.5 is half of the first stretch and goes to 1, x = 7.5 is half of the
    // second and goes to 2 + 8 / 2 = 6.
    coupling->AddCouplingLine({coupling->GetMapping(0).ToParam(0.5), coupling->GetMapping(1).ToParam(0.2)});
    auto blend = CreateGeometricBlextSurface(factory, nullptr, 2, wires, coupling);
    const VekSurface& surface = Only(*blend);
    const VekSurLimits limits = surface.GetLimits();
    // The section through (5, 0, 0) ends where x = 2 on wire 2, and those on either side are in length ratio.
    for (const auto& [x, paired] : {std::pair{5.0, 2.0}, std::pair{2.5, 1.0}, std::pair{7.5, 6.0}}) {
      // Bisects for the u whose point on wire 1 has the wanted x, as u need not be proportional to
      // x. It relies on x growing with u; 60 halvings go beyond the precision of a double.
      double low = limits.u.low;
      double high = limits.u.high;
      for (int i = 0; i < 60; ++i) {
        const double u = (low + high) / 2;
        (surface.EvalPoint({u, limits.v.low}).x < x ? low : high) = u;
      }
      EXPECT_THAT(surface.EvalPoint({low, limits.v.high}), IsAt({paired, 5, rise * paired}, 1e-3))
          << "from x = " << x << ", rise " << rise;
    }
  }
}

TEST_F(BlendSurfaceTest, TangentToBothSupportsAlongTheWires) {
  // A floor z = 0 for y < 0 and a wall y = 5 above z = 5, which the blend joins round the corner.
  VekSurface& floor = *factory.CreatePlane({{0, -10, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 10}, {0, 10}});
  VekSurface& wall = *factory.CreatePlane({{0, 5, 5}, {1, 0, 0}, {0, 0, 1}}, {{0, 10}, {0, 10}});
  // The floor's v starts at y = -10, so v = 10 is its border y = 0; the wall's v starts at z = 5,
  // so v = 0 is its lower border.
  const VekFrFCompositeCurveRef first = OnSupport(floor, VekSurDirection::kV, 10);
  const VekFrFCompositeCurveRef second = OnSupport(wall, VekSurDirection::kV, 0);
  for (const int continuity : {1, 2}) {
    auto blend = Blend(first, second);
    const VekGeometricBlendSurface::Orientations found = blend->AnalyseOrientations();
    for (int side = 1; side <= 2; ++side) {
      blend->SetContinuity(side, continuity);
      // Sides are numbered from 1 but the orientations found are indexed from 0.
      blend->SetMatterOrientation(side, found.matter[side - 1]);
    }
    const VekSurface& surface = Only(*blend);
    const VekSurLimits limits = surface.GetLimits();
    for (int i = 0; i <= 20; ++i) {
      const double u = limits.u.At(i / 20.0);
      const VekMathPoint low = surface.EvalPoint({u, limits.v.low});
      const VekMathPoint high = surface.EvalPoint({u, limits.v.high});
      EXPECT_LT(std::abs(low.z) + std::abs(low.y), 1e-3);
      EXPECT_LT(std::abs(high.y - 5) + std::abs(high.z - 5), 1e-3);
      // A cross product near zero means parallel normals whichever way either of them points, so
      // this checks the tangent plane and not the sense of the surface.
      EXPECT_LT(std::abs(surface.EvalNormal({u, limits.v.low}).Cross({0, 0, 1}).Norm()), 1e-4);
      EXPECT_LT(std::abs(surface.EvalNormal({u, limits.v.high}).Cross({0, 1, 0}).Norm()), 1e-4);
      if (continuity == 2) {
        // Both supports are planes, so contact of order 2 has to bring the curvature across the
        // wire down to 0 at both ends.
        EXPECT_NEAR(CrossCurvature(surface, {u, limits.v.low}, {0, 0, 1}), 0, 3e-3);
        EXPECT_NEAR(CrossCurvature(surface, {u, limits.v.high}, {0, 1, 0}), 0, 3e-3);
      }
    }
    // The section at the middle leaves the floor along +y and reaches the wall going up, both wires along x.
    const VekGeometricBlendSurface::Section section = blend->GetSection(0.5);
    const std::vector<VekMathPoint>& poles = section.points;
    ASSERT_GE(poles.size(), 4u);
    EXPECT_THAT(poles.front(), IsAt({5, 0, 0}, 1e-3));
    EXPECT_THAT(poles.back(), IsAt({5, 5, 5}, 1e-3));
    // The first and the last leg of the section's poles give its end tangents. Four poles are the
    // least that keep these two legs apart, hence the check on the count above.
    EXPECT_THAT((poles[1] - poles[0]).Normalized(), IsAt({0, 1, 0}, 1e-4));
    EXPECT_THAT((poles.back() - poles[poles.size() - 2]).Normalized(), IsAt({0, 0, 1}, 1e-4));
    for (const VekMathVector& axis : section.axes) EXPECT_THAT(axis, IsAt({1, 0, 0}, 1e-6));
    // It bulges towards the corner (10, 0, 5) as a quarter round does, not along the chord.
    const VekMathPoint middle = surface.EvalPoint({limits.u.At(0.5), limits.v.At(0.5)});
    // On the chord from (0, 0) to (5, 5) in y and z, y - z is 0. A quarter circle of radius 5 has
    // its middle at y = 3.54, z = 1.46, a difference of 2.07, so 1 separates the two shapes.
    EXPECT_GT(middle.y - middle.z, 1) << "continuity " << continuity;
  }
}

TEST_F(BlendSurfaceTest, MeetsTwoBicubicPatchesWithTheirNormalsAndCurvatures) {
  const auto patch = [&](double y0, const std::function<double(double, double)>& height) -> VekSurface& {
    VekSurfaceGrid grid{.points = {}, .v_count = 9};
    for (int i = 0; i < 9; ++i) {
      // The parameters are the x and y of the grid itself, so a point of the patch has (u, v) =
      // (x, y). The lookups on the supports further down depend on this.
      grid.u_parameters.push_back(10.0 * i / 8);
      grid.v_parameters.push_back(y0 + 10.0 * i / 8);
    }
    for (const double x : grid.u_parameters) {
      for (const double y : grid.v_parameters) grid.points.emplace_back(x, y, height(x, y));
    }
    return *VekInterpolateSurface(factory, grid);
  };
  // The slopes across both borders change along x: 0.02x - 0.2 for this patch at y = 10, and 0.03x
  // for the other at y = 15. A blend that used one normal for the whole wire would miss the
  // supports' normals.
  VekSurface& near = patch(0, [](double x, double y) { return 0.02 * x * y - 0.01 * y * y; });
  VekSurface& far = patch(15, [](double x, double y) { return 2 + 0.03 * x * (y - 15) + 0.02 * (y - 15) * (y - 15); });
  const std::array supports = {&near, &far};
  const std::array wires = {OnSupport(near, VekSurDirection::kV, 10), OnSupport(far, VekSurDirection::kV, 15)};
  for (const int continuity : {1, 2}) {
    auto blend = Blend(wires[0], wires[1]);
    const VekGeometricBlendSurface::Orientations found = blend->AnalyseOrientations();
    for (int side = 1; side <= 2; ++side) {
      blend->SetContinuity(side, continuity);
      blend->SetMatterOrientation(side, found.matter[side - 1]);
    }
    const VekSurface& surface = Only(*blend);
    const VekSurLimits limits = surface.GetLimits();
    for (int side = 0; side < 2; ++side) {
      const double v = side == 0 ? limits.v.low : limits.v.high;
      for (int i = 0; i < 20; ++i) {
        // Samples the middles of twenty equal parts, from 0.025 to 0.975, so the corners
        // themselves are left out.
        const VekSurParam at = {limits.u.At((i + 0.5) / 20), v};
        const VekFrFCCvPoint foot = ComputeDistanceMinPtCcv(surface.EvalPoint(at), *wires[side]);
        EXPECT_LT(foot.distance, 1e-3);
        // The blend's u is not the support's u, so the support is evaluated at the foot of the
        // point on the wire. Its x is the support's u, and the border has a fixed v of 10 or 15.
        const VekSurParam on_support = {foot.point.x, side == 0 ? 10.0 : 15.0};
        const VekMathVector normal = supports[side]->EvalNormal(on_support);
        EXPECT_LT(surface.EvalNormal(at).Cross(normal).Norm(), VekDegreesToRadians(0.5));
        if (continuity < 2) continue;
        // Normal curvature depends on direction, and the sections may cross the wire at a slant.
        // Both surfaces are therefore measured along the blend's own dv.
        const VekMathVector across = surface.Eval(at).dv;
        EXPECT_NEAR(CrossCurvature(surface, at, normal), NormalCurvature(*supports[side], on_support, across, normal),
                    3e-3)
            << "side " << side + 1 << " at " << i;
      }
    }
  }
}

TEST_F(BlendSurfaceTest, ACoarserToleranceGivesALighterSurfaceWithinIt) {
  VekSurface& trough = Trough(0.05);
  const VekFrFCompositeCurveRef first = OnSupport(trough, VekSurDirection::kV, 0);
  const VekFrFCompositeCurveRef second = Ccv(Spline({{0, 6, 3}, {4, 7, 5}, {10, 6, 2}}));
  const auto surface_with = [&](std::optional<double> tolerance) -> const VekNurbsSurface& {
    // The blend is destroyed when the lambda returns, while the surface is still read afterwards:
    // the comparison relies on results that outlive their blend.
    auto blend = Blend(first, second);
    blend->SetContinuity(1, 2);
    blend->SetContinuity(2, 0);
    blend->SetMatterOrientation(1, blend->AnalyseOrientations().matter[0]);
    if (tolerance) blend->SetTolerance(*tolerance);
    return *Only(*blend).As<VekNurbsSurface>();
  };
  const VekNurbsSurface& fine = surface_with(std::nullopt);
  const VekNurbsSurface& coarse = surface_with(0.05);
  EXPECT_LT(coarse.GetData().points.size(), fine.GetData().points.size());
  // Measures from points of the coarse surface to the nearest point of the fine one, so the two
  // need not share a parametrisation. The reference itself is the result at the default tolerance.
  const VekDistanceMinPtSur to_fine(fine);
  const VekSurLimits limits = coarse.GetLimits();
  for (int i = 0; i <= 10; ++i) {
    for (int j = 0; j <= 10; ++j) {
      EXPECT_LT(to_fine.Nearest(coarse.EvalPoint({limits.u.At(i / 10.0), limits.v.At(j / 10.0)})).distance, 0.05);
    }
  }
  EXPECT_THAT([&] { Blend(first, second)->SetTolerance(0); }, ThrowsId(0x20003));
}

TEST_F(BlendSurfaceTest, CurvatureContinuousWithACurvedSupport) {
  // Gives a curvature of 0.1 across the border, more than thirty times the 3e-3 allowed below, so
  // a blend with tangency alone and no curvature there would be noticed.
  const double c = 0.05;
  VekSurface& trough = Trough(c);
  const VekFrFCompositeCurveRef first = OnSupport(trough, VekSurDirection::kV, 0);
  auto blend = Blend(first, Ccv(Line({0, 6, 3}, {10, 6, 3})));
  blend->SetContinuity(1, 2);
  blend->SetContinuity(2, 0);
  blend->SetMatterOrientation(1, blend->AnalyseOrientations().matter[0]);
  const VekSurface& surface = Only(*blend);
  const VekSurLimits limits = surface.GetLimits();
  for (int i = 0; i <= 20; ++i) {
    const VekSurParam at = {limits.u.At(i / 20.0), limits.v.low};
    EXPECT_LT(surface.EvalNormal(at).Cross({0, 0, 1}).Norm(), 1e-4);
    // z = c y^2 bends by 2c across its border.
    EXPECT_NEAR(CrossCurvature(surface, at, {0, 0, 1}), 2 * c, 3e-3);
  }
}

TEST_F(BlendSurfaceTest, RefusesTensionsThatTheSectionsCannotHonour) {
  // Sections of 6.7 leaving the trough, of degree 1 + continuity: the poles that carry the contact lie up to about
  // continuity x tension x 6.7 / degree from the wire. Within the resolution 1e-3 it would hold on the wire only.
  // Beyond 6.7 / 1e-3 = 6700 chords, a tension or curvature tension sends the sections further than they can be
  // fitted.
  const double c = 0.05;
  VekSurface& trough = Trough(c);
  const VekFrFCompositeCurveRef first = OnSupport(trough, VekSurDirection::kV, 0);
  const VekFrFCompositeCurveRef second = Ccv(Line({0, 6, 3}, {10, 6, 3}));
  constexpr const char* kWithin = "GeoOpInBlendTensionWithinResolution";
  constexpr const char* kBeyond = "GeoOpInBlendTensionBeyondReach";
  struct Case {
    int continuity;
    double tension;
    double curvature_tension = 0;
    const char* refused = nullptr;  ///< the key, or null when taken
  };
  // Worked with the lengths above: at continuity 2 and tension 1e-4 the poles reach 2 x 1e-4 x 6.7
  // / 3 = 4.5e-4, within 1e-3, so it is refused; at 1e-3 they reach 4.5e-3 and it is taken. The
  // upper limit applies to the size of a curvature tension, whatever its sign: -1e4 is refused,
  // -0.5 is taken.
  for (const Case k :
       {Case{2, 1e-6, 0, kWithin}, Case{1, 1e-6, 0, kWithin}, Case{2, 1e-4, 0, kWithin}, Case{2, 1e-3}, Case{1, 1e-3},
        Case{1, 1e4, 0, kBeyond}, Case{2, 1e6, 0, kBeyond}, Case{2, 1, -1e4, kBeyond}, Case{2, 1, -0.5}}) {
    SCOPED_TRACE(VekText("continuity ", k.continuity, ", tension ", k.tension, ", curvature ", k.curvature_tension));
    auto blend = Blend(first, second);
    blend->SetContinuity(1, k.continuity);
    blend->SetContinuity(2, 0);
    blend->SetMatterOrientation(1, blend->AnalyseOrientations().matter[0]);
    blend->SetTension(1, k.tension);
    blend->SetCurvatureTension(1, k.curvature_tension);
    if (!k.refused) {
      EXPECT_EQ(blend->Compute(), VekGeometricBlendSurface::kSuccess) << blend->GetFailure();
      continue;
    }
    // These refusals are thrown by Compute, not returned as a status.
    const VekRef<VekError> error = VekCatch([&] { blend->Compute(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), k.refused);
    // Picks the value that the message has to name. The keys can be compared as pointers because
    // the cases hold copies of these same two pointers. The space that ends the expected text
    // makes the number match as a whole, not as the beginning of a longer one.
    const bool by_tension = k.refused == kWithin || k.curvature_tension == 0;
    EXPECT_THAT(error->GetMessage(),
                testing::HasSubstr(by_tension ? VekText("side 1: the tension ", k.tension, " ")
                                              : VekText("side 1: the curvature tension ", k.curvature_tension, " ")));
    // A computation that throws must not leave a success behind for later callers to read.
    EXPECT_NE(blend->GetSuccess(), VekGeometricBlendSurface::kSuccess);
  }
  // Where the wires meet, the sections shrink to a point whatever the tension: that alone is no reason to refuse.
  auto fan = Blend(first, Ccv(Line({0, 0, 0}, {10, 6, 3})));
  fan->SetContinuity(1, 1);
  fan->SetContinuity(2, 0);
  fan->SetMatterOrientation(1, fan->AnalyseOrientations().matter[0]);
  EXPECT_EQ(fan->Compute(), VekGeometricBlendSurface::kSuccess) << fan->GetFailure();
}

TEST_F(BlendSurfaceTest, TensionAndAngleShapeTheSections) {
  VekSurface& floor = *factory.CreatePlane({{0, -10, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 10}, {0, 10}});
  const VekFrFCompositeCurveRef first = OnSupport(floor, VekSurDirection::kV, 10);
  const VekFrFCompositeCurveRef second = Ccv(Line({0, 5, 3}, {10, 5, 3}));
  const auto blend_with = [&](double tension, double angle) -> const VekSurface& {
    auto blend = Blend(first, second);
    // Side 1 keeps its default, which for a wire on a support is tangency: the quadratic sections
    // worked out below depend on it.
    blend->SetContinuity(2, 0);
    blend->SetMatterOrientation(1, blend->AnalyseOrientations().matter[0]);
    blend->SetTension(1, tension);
    blend->SetZYDLaw1(0, factory.CreateConstantLaw(0, 1, angle));
    return Only(*blend);
  };
  // The sections are quadratic: (0, 0, 0), (0, a, 0), (0, 5, 3) with a = tension x chord / 2, so at z = 3/4, half way
  // along their parameter, y = a / 2 + 5 / 4.
  const double chord = std::sqrt(34.0);
  // The chord is 5.83, so tension 1 gives a = 2.92 and y = 2.71, and tension 2 gives a = 5.83 and
  // y = 4.17.
  for (const double tension : {1.0, 2.0}) {
    const VekSurface& surface = blend_with(tension, 0);
    const VekSurLimits limits = surface.GetLimits();
    const double u = limits.u.At(0.5);
    // Searches by height, as v need not be the parameter of the quadratic. Along a section z =
    // 3t^2 only rises, so the bisection has one solution.
    double low = limits.v.low;
    double high = limits.v.high;
    for (int i = 0; i < 60; ++i) {
      const double v = (low + high) / 2;
      (surface.EvalPoint({u, v}).z < 0.75 ? low : high) = v;
    }
    EXPECT_NEAR(surface.EvalPoint({u, low}).y, tension * chord / 4 + 1.25, 1e-3) << "tension " << tension;
  }
  const VekSurface& steep = blend_with(1, VekDegreesToRadians(30.0));
  const VekSurLimits limits = steep.GetLimits();
  const VekMathVector leaving = steep.Eval({limits.u.At(0.5), limits.v.low}).dv;
  // The law's angle lifts the section out of the floor's tangent plane. It is read in the plane of
  // y and z, so a drift along the wire would not show here.
  EXPECT_NEAR(std::atan2(leaving.z, leaving.y), VekDegreesToRadians(30.0), VekDegreesToRadians(0.5));
}

TEST_F(BlendSurfaceTest, OneWireIsExtendedBeyondItsSupport) {
  VekSurface& floor = *factory.CreatePlane({{0, -10, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 10}, {0, 10}});
  const double c = 0.05;
  VekSurface& trough = Trough(c);
  // Both borders run along x at y = 0 with their normal up, so the supports lie on the side of -(x cross z).
  for (const auto& [support, continuity, bend] : {std::tuple{&floor, 1, 0.0}, std::tuple{&trough, 2, 2 * c}}) {
    const VekFrFCompositeCurveRef wires[] = {OnSupport(*support, VekSurDirection::kV, support == &floor ? 10 : 0)};
    auto blend = CreateGeometricBlextSurface(factory, nullptr, 1, wires, nullptr);
    blend->SetContinuity(1, continuity);
    blend->SetMatterOrientation(1, -1);
    // With one wire the radius is the length of the extension, and v runs from 0 to it.
    blend->SetRadius(4);
    const VekSurface& extension = Only(*blend);
    const VekSurLimits limits = extension.GetLimits();
    EXPECT_NEAR(limits.v.low, 0, 1e-12);
    EXPECT_NEAR(limits.v.high, 4, 1e-12);
    // The flat extension is 10 by 4. The curved one has a larger area, so it is checked by its end
    // points alone.
    if (continuity == 1) {
      EXPECT_NEAR(Area(Skin(const_cast<VekSurface&>(extension))), 40, 40e-3);
    }
    for (int i = 0; i <= 20; ++i) {
      const double u = limits.u.At(i / 20.0);
      const VekMathPoint start = extension.EvalPoint({u, 0});
      EXPECT_LT(std::abs(start.y) + std::abs(start.z), 1e-3);
      EXPECT_LT(extension.EvalNormal({u, 0}).Cross({0, 0, 1}).Norm(), 1e-4);
      EXPECT_NEAR(CrossCurvature(extension, {u, 0}, {0, 0, 1}), bend, 3e-3);
      const VekMathPoint end = extension.EvalPoint({u, 4});
      // Both extensions reach y = 4 at v = 4, so on the trough v counts along the tangent and not
      // along the curved section; the end there is 0.05 x 16 = 0.8 high.
      EXPECT_NEAR(end.y, 4, 1e-3);
      EXPECT_NEAR(end.z, continuity == 1 ? 0 : c * 4 * 4, 1e-3);  // z = c y^2 goes on
    }
  }
}

TEST_F(BlendSurfaceTest, RefusesWhatItCannotDo) {
  const VekFrFCompositeCurveRef bare = Ccv(Line({0, 0, 0}, {10, 0, 0}));
  auto blend = Blend(bare, Ccv(Line({0, 5, 0}, {10, 5, 0})));
  // Values out of range are refused by the setters at once: sides are 1 and 2, and continuity 3 is
  // too high. What depends on the wires, such as a support for tangency, is refused by Compute.
  EXPECT_THAT([&] { blend->SetContinuity(3, 1); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { blend->SetContinuity(1, 3); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { blend->SetTension(1, -1); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { blend->GetSection(0.5); }, ThrowsKey("FrFOpeInBlendNotComputed"));
  // The radius belongs to blends of a single wire. With two wires even a valid value is refused,
  // under another id than a bad value.
  EXPECT_THAT([&] { blend->SetRadius(2); }, ThrowsId(0x20007));
  blend->SetContinuity(1, 1);
  EXPECT_THAT([&] { blend->Compute(); }, ThrowsKey("FrFOpeInBlendSideWithoutSupport"));
  const VekFrFCompositeCurveRef one[] = {bare};
  auto extension = CreateGeometricBlextSurface(factory, nullptr, 1, one, nullptr);
  // A bare wire starts with position only, which gives an extension no direction to leave in. This
  // is reported first; once tangency is asked for, the absent support is reported instead.
  EXPECT_THAT([&] { extension->Compute(); }, ThrowsKey("FrFOpeInBlendExtensionContinuity"));
  extension->SetContinuity(1, 1);
  EXPECT_THAT([&] { extension->Compute(); }, ThrowsKey("FrFOpeInBlendSideWithoutSupport"));
  EXPECT_THAT([&] { extension->SetRadius(0); }, ThrowsId(0x20003));
}

}  // namespace

namespace {

/// Every point of a grid on the surface lies at `radius(z)` from the z axis, z between the heights.
void ExpectRoundTheZAxis(const VekSurface& surface, double low, double high,
                         const std::function<double(double)>& radius) {
  // Shows that the sampled points lie on the shape, not that they cover it. The callers therefore
  // check the area and the corners or the middles as well.
  const VekSurLimits limits = surface.GetLimits();
  for (int i = 0; i <= 16; ++i) {
    for (int j = 0; j <= 8; ++j) {
      const VekMathPoint point = surface.EvalPoint(limits.At(i / 16.0, j / 8.0));
      EXPECT_NEAR(std::hypot(point.x, point.y), radius(point.z), 1e-3) << i << " " << j;
      EXPECT_GE(point.z, low - 1e-3);
      EXPECT_LE(point.z, high + 1e-3);
    }
  }
}

}  // namespace

TEST_F(BlendSurfaceTest, ExactBlendsComeOutAsCylindersAndCones) {
  // Half circles about z at z = 0 and 12, tangent to the surfaces of revolution they lie on, whose gap the blend
  // closes exactly: a cylinder of radius 5, then a cone from radius 10 down to 5, as in the sense of wire 1 and across
  // from it as the NURBS would run.
  const double narrowing = -std::atan2(5, 12);
  struct Case {
    const char* name;
    std::function<VekElementarySurface*(double low, double high)> support;
    double lower_radius, upper_radius, expected_area;
  };
  const Case cases[] = {
      {"cylinder",
       [&](double low, double high) {
         return factory.CreateCylinder(VekMathAxis(), 5, {low, high});
       },
       5, 5, VekPI * 5 * 12},
      {"cone",
       [&](double low, double high) {
         return factory.CreateCone(VekMathAxis(), 10, narrowing, {low, high});
       },
       10, 5, VekPI * 15 * 13 / 2},
  };
  // Half of a full turn's side area is expected: pi x 5 x 12 for the cylinder and pi x (10 + 5) x
  // 13 / 2 for the cone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cone's v is measured along its ruling, sqrt(5^2 + 12^2) = 13 for a height of 12.
    // Supports that end at v = 0 and begin again at this value leave exactly the gap to be closed.
    const double top = c.lower_radius == c.upper_radius ? 12 : 13;  // along the ruling
    std::array<VekElementarySurface*, 2> supports = {c.support(-4, 0), c.support(top, top + 4)};
    for (VekElementarySurface* support : supports) {
      // The u parameter is the angle times the surface's scale, so half a turn ends at pi times
      // the scale, not at pi. The limits in v are kept.
      support->SetLimits({{0, VekPI * support->GetScale(VekSurDirection::kU)}, support->GetLimits().v});
    }
    auto blend =
        Blend(OnSupport(*supports[0], VekSurDirection::kV, 0), OnSupport(*supports[1], VekSurDirection::kV, top));
    const VekGeometricBlendSurface::Orientations found = blend->AnalyseOrientations();
    for (int side = 1; side <= 2; ++side) blend->SetMatterOrientation(side, found.matter[side - 1]);
    const VekSurface& surface = Only(*blend);
    if (c.lower_radius == c.upper_radius) {
      EXPECT_TRUE(surface.As<VekCylinder>()) << surface.GetClassName();
    } else {
      ASSERT_TRUE(surface.As<VekCone>()) << surface.GetClassName();
      EXPECT_NEAR(surface.As<VekCone>()->GetHalfAngle(), narrowing, 1e-6);
    }
    ExpectRoundTheZAxis(surface, 0, 12, [&](double z) { return std::lerp(c.lower_radius, c.upper_radius, z / 12); });
    EXPECT_NEAR(Area(Skin(const_cast<VekSurface&>(surface))), c.expected_area, c.expected_area * 1e-3);
    const VekSurLimits limits = surface.GetLimits();
    EXPECT_THAT(surface.EvalPoint({limits.u.low, limits.v.low}), IsAt({c.lower_radius, 0, 0}, 1e-3));
    EXPECT_THAT(surface.EvalPoint({limits.u.high, limits.v.low}), IsAt({-c.lower_radius, 0, 0}, 1e-3));
    EXPECT_THAT(surface.EvalPoint({limits.u.low, limits.v.high}), IsAt({c.upper_radius, 0, 12}, 1e-3));
    // Tangent to the supports along both wires.
    for (int i = 0; i <= 20; ++i) {
      for (int s = 0; s < 2; ++s) {
        const VekMathPoint point = surface.EvalPoint({limits.u.At(i / 20.0), s == 0 ? limits.v.low : limits.v.high});
        // The two surfaces are not parametrised alike, so the support's normal is taken at the
        // point nearest to the blend's. Checking that this point coincides first makes the
        // comparison of normals meaningful.
        const VekSurParam on = VekCreateDistanceMin(point, *supports[s]).param;
        EXPECT_THAT(supports[s]->EvalPoint(on), IsAt(point, 1e-3));
        const VekMathVector own = surface.EvalNormal({limits.u.At(i / 20.0), s == 0 ? limits.v.low : limits.v.high});
        EXPECT_LT(own.Normalized().Cross(supports[s]->EvalNormal(on).Normalized()).Norm(), 0.5 * VekPI / 180) << i;
      }
    }
  }
}

TEST_F(BlendSurfaceTest, WiresTurningTheOtherWayKeepTheSensesOnALeftHandedFrame) {
  // Coaxial half circles joined by lines, once each way round: wire 1 sets u, and v runs from it to wire 2.
  for (const double sense : {1.0, -1.0}) {
    const auto half = [&](double radius, double z) {
      // With sense -1 the second axis points to -y, and the half circle runs from +x to -x through
      // -y instead of +y.
      const VekMathPlane plane =
          VekMathPlane::FromOrthonormal({0, 0, z}, VekMathI, VekMathDirection(VekMathVector(0, sense, 0)));
      return Ccv(Wire(*factory.CreateCircle(plane, radius, 0, VekPI)));
    };
    auto blend = Blend(half(10, 0), half(5, 12));
    blend->SetContinuity(1, 0);
    blend->SetContinuity(2, 0);
    const VekSurface& surface = Only(*blend);
    ASSERT_TRUE(surface.As<VekCone>()) << surface.GetClassName();
    EXPECT_NEAR(Area(Skin(const_cast<VekSurface&>(surface))), 97.5 * VekPI, 97.5 * VekPI * 1e-3);
    ExpectRoundTheZAxis(surface, 0, 12, [](double z) { return std::lerp(10.0, 5.0, z / 12); });
    const VekSurLimits limits = surface.GetLimits();
    // The ends of the half circles are the same for both senses; the middle in u is what tells
    // which way round the surface goes.
    EXPECT_THAT(surface.EvalPoint({limits.u.At(0.5), limits.v.low}), IsAt({0, 10 * sense, 0}, 1e-3));
    EXPECT_THAT(surface.EvalPoint({limits.u.At(0.5), limits.v.high}), IsAt({0, 5 * sense, 12}, 1e-3));
  }
}

TEST_F(BlendSurfaceTest, StraightSectionsGiveARuledSurfaceAndOthersStayFree) {
  // Between a segment and an arc over it, G0: straight sections, neither plane nor surface of revolution.
  const VekMathPlane upright =
      VekMathPlane::FromOrthonormal({5, 4, 6}, VekMathI, VekMathDirection(VekMathVector(0, 0, 1)));
  // Angles from pi to 2 pi are the lower half of the circle: from (0, 4, 6) through (5, 4, 1) to
  // (10, 4, 6), in the same sense as the segment.
  auto ruled = Blend(Ccv(Line({0, 0, 0}, {10, 0, 0})), Ccv(Wire(*factory.CreateCircle(upright, 5, VekPI, 2 * VekPI))));
  ruled->SetContinuity(1, 0);
  ruled->SetContinuity(2, 0);
  const VekSurface& lines = Only(*ruled);
  ASSERT_TRUE(lines.As<VekNurbsSurface>());
  // Degree 1 across means straight lines from wire to wire, with the shape of the arc carried by u
  // alone.
  EXPECT_EQ(lines.As<VekNurbsSurface>()->GetKnotVector(VekSurDirection::kV).degree, 1);
  // The G1 blend of two faces' borders is bent across: a NURBS of a higher degree.
  VekSurface& floor = *factory.CreatePlane({{0, -10, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 10}, {0, 10}});
  VekSurface& wall = *factory.CreatePlane({{0, 5, 5}, {1, 0, 0}, {0, 0, 1}}, {{0, 10}, {0, 10}});
  auto bent = Blend(OnSupport(floor, VekSurDirection::kV, 10), OnSupport(wall, VekSurDirection::kV, 0));
  const VekGeometricBlendSurface::Orientations found = bent->AnalyseOrientations();
  for (int side = 1; side <= 2; ++side) bent->SetMatterOrientation(side, found.matter[side - 1]);
  // The continuity is left at its default on both sides, tangency for wires on supports, which
  // straight sections could not give between a floor and a wall at right angles.
  const VekSurface& round = Only(*bent);
  ASSERT_TRUE(round.As<VekNurbsSurface>());
  EXPECT_GT(round.As<VekNurbsSurface>()->GetKnotVector(VekSurDirection::kV).degree, 1);
}
