/*
 * Checks the axis systems that a moving frame gives along a spine against known geometry, such as
 * helices, planar arcs, closed curves and polylines. The tests build a curve, make a frame on it
 * and ask for the axis at w, which runs from 0 to 1 with the spine's length. The third direction
 * is compared with the tangent and the second with the expected roll about it. In the other
 * direction, a point is projected to the w of the section plane that holds it.
 */
#include <vek/freeform/frames/profile.h>
#include <vek/freeform/frames/ref_element.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>

#include "freeform/chain_fixture.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;

class MovingFrameTest : public ChainTest {
 protected:
  /// The largest difference between the directions of two axis systems.
  static double Turn(const VekMathAxis& a, const VekMathAxis& b) {
    // The first direction needs no term of its own: in a right-handed system it follows from the
    // other two.
    return std::max((a.GetSecondDirection() - b.GetSecondDirection()).Norm(),
                    (a.GetThirdDirection() - b.GetThirdDirection()).Norm());
  }

  /// A closed curve whose least-turning frame does not close up by itself.
  VekFrFCompositeCurveRef Trefoil() {
    const auto knot = [](double t) {
      return VekMathPoint(10 * std::sin(t) + 20 * std::sin(2 * t), 10 * std::cos(t) - 20 * std::cos(2 * t),
                          10 * std::sin(3 * t));
    };
    return Trace(knot, 2 * kPi, 4);
  }
};

// The helix has radius 10 and climbs 4 a radian, so its curvature is 10/116 and its torsion 4/116.
// A frame that does not spin about the tangent falls behind the curve's own normal by torsion
// times length, here about 3.34 radians. Reversing a curve keeps the sign of its torsion, so one
// formula serves both spines.
TEST_F(MovingFrameTest, OnAHelixTheFrameUndoesTheTorsion) {
  for (const auto& spine : {Helix(9, 3), CreateCompositeCurve_InvertCcv(*Helix(9, 2))}) {
    const auto frame = CreateOrthoMovingFrame(*spine);
    const auto angle_from_normal = [&](double w) {
      const VekMathAxis axis = frame->GetAxis(w);
      EXPECT_TRUE(axis.IsRightHanded());
      const VekMathVector inward(-axis.GetOrigin().x, -axis.GetOrigin().y, 0);
      return inward.GetAngleTo(axis.GetSecondDirection(), axis.GetThirdDirection());
    };
    const double total_torsion = 9 * 4 / std::hypot(10, 4);
    for (double w : {0.13, 1.0 / 3, 0.77, 1.0}) {
      EXPECT_NEAR(std::remainder(angle_from_normal(w) - angle_from_normal(0) + w * total_torsion, 2 * kPi), 0, 1e-6);
      EXPECT_NEAR(frame->GetVelocity(w).rotation.Dot(frame->GetAxis(w).GetThirdDirection()), 0, 1e-3);
      // Velocities are per unit of w, not of length, hence the spine's length beside the
      // curvature.
      EXPECT_NEAR(frame->GetVelocity(w).rotation.Norm(), spine->GetLength() * 10 / 116, 1e-3);
    }
  }
}

TEST_F(MovingFrameTest, ClosesUpOnAClosedSpine) {
  const auto smooth = CreateOrthoMovingFrame(*Trefoil());
  EXPECT_LT(Turn(smooth->GetAxis(0.0), smooth->GetAxis(1.0)), 1e-6);

  const auto skew = Ccv(Polygon({kOrigin, {10, 0, 0}, {10, 10, 4}, {-3, 8, -5}}));
  const auto cornered = CreateOrthoMovingFrame(*skew);
  // The index wraps, so k = 3 checks the corner where the polygon closes. Across a corner the
  // second direction may change only by the rotation that takes one tangent to the other, which
  // adds no roll.
  for (int k = 0; k < 4; ++k) {
    const VekMathAxis before = cornered->GetAxis(skew->GetArcEnd(k));
    const VekMathAxis after = cornered->GetAxis(skew->GetArcStart((k + 1) % 4));
    const auto hinge = VekMath3x3Matrix::Rotation(before.GetThirdDirection(), after.GetThirdDirection());
    EXPECT_NEAR((hinge * before.GetSecondDirection()).Dot(after.GetSecondDirection()), 1, 1e-12) << k;
  }
}

TEST_F(MovingFrameTest, EachTypeHasItsOwnNormal) {
  const auto helix = Helix(1, 1);
  const VekMathVector tangent = VekMathVector(0, 10, 4).Normalized();
  const auto start_of = [&](const VekMovingFrameStruct& description) {
    return CreateMovingFrame(*helix, description)->GetAxis(0.0);
  };

  const VekMathAxis viewed = start_of({.viewing_direction = VekMathK});
  EXPECT_THAT(viewed.GetThirdDirection(), IsAt(VekMathPoint(tangent)));
  // The z direction is made perpendicular to the tangent (0, 10, 4), which gives (0, -4, 10)
  // before scaling; the cross product of that with the tangent points to -x.
  EXPECT_THAT(viewed.GetFirstDirection(), IsAt({-1, 0, 0}));
  // Here the viewing direction is kept exactly and the tangent gives way, losing its z part.
  const VekMathAxis upright = start_of({.type = VekMovingFrameType::kPseudoOrtho, .viewing_direction = VekMathK});
  EXPECT_THAT(upright.GetThirdDirection(), IsAt({0, 1, 0}));
  EXPECT_THAT(upright.GetSecondDirection(), IsAt({0, 0, 1}));

  const auto level = CreateParallelToPlaneMovingFrame(*helix, -VekMathK);
  EXPECT_THAT(level->GetAxis(0.7).GetThirdDirection(), IsAt({0, 0, 1}));
  // The section planes are level, so x and y do not matter: the helix climbs from 0 to 4 and
  // reaches height 3 at w = 3/4.
  EXPECT_NEAR(*level->Project({50, 50, 3}), 0.75, 1e-7);
  EXPECT_THAT(CreateOrthoMovingFrame(*Ccv(Arc(kOrigin, 5, 200_deg)))->GetAxis(0.6).GetSecondDirection(),
              IsAt({0, 0, 1}));
}

TEST_F(MovingFrameTest, MultipleViewingDirectionsKeepToThePlaneOfEachBend) {
  // A line, a bend about z, a line, a bend about x, a line: a route that lies in no plane.
  const double quarter = 5 * kPi / 2;
  const auto route =
      Ccv(Chain({Line(kOrigin, {10, 0, 0}), Arc(VekMathPlane({10, 5, 0}, {0, -1, 0}, kX), 5, 0, kPi / 2),
                 Line({15, 5, 0}, {15, 15, 0}), Arc(VekMathPlane({15, 15, 5}, {0, 0, -1}, kY), 5, 0, kPi / 2),
                 Line({15, 20, 5}, {15, 20, 15})}));
  const double length = 30 + 2 * quarter;
  const double second_bend = (20 + 1.5 * quarter) / length;
  const auto multiple = CreateMovingFrame(*route, {.multiple_viewing_directions = true});
  const auto carried = CreateOrthoMovingFrame(*route);
  for (double w : {(10 + quarter / 2) / length, (20 + 1.2 * quarter) / length, second_bend}) {
    EXPECT_TRUE(multiple->GetAxis(w).IsRightHanded());
    EXPECT_THAT(multiple->GetAxis(w).GetThirdDirection(), IsAt(VekMathPoint(carried->GetAxis(w).GetThirdDirection())));
  }
  // The first bend lies in the plane z = 0 and the second in x = 15, so the second direction
  // follows those normals. The absolute value leaves their sense open.
  EXPECT_NEAR(std::abs(multiple->GetAxis((10 + quarter / 2) / length).GetSecondDirection().z), 1, 1e-9);
  EXPECT_NEAR(std::abs(multiple->GetAxis(second_bend).GetSecondDirection().x), 1, 1e-9);
  EXPECT_LT(std::abs(carried->GetAxis(second_bend).GetSecondDirection().x), 0.9);
  // It turns along the second line only, and without a jump.
  const double before = (20 + quarter) / length - 1e-7, after = before + 2e-7;
  EXPECT_LT(Turn(multiple->GetAxis(before), multiple->GetAxis(after)), 1e-5);
  // The breaks are the two ends of the second line, at w of about 0.391 and 0.609.
  EXPECT_THAT(multiple->FindViewingDirectionBreaks(),
              ElementsAre(DoubleNear((10 + quarter) / length, 1e-9), DoubleNear((20 + quarter) / length, 1e-9)));
  EXPECT_EQ(ComputeMVDBreaks(*route), multiple->FindViewingDirectionBreaks());

  // Where the spine is planar, bends in no plane or has a corner, there is one viewing direction as before.
  const auto cornered =
      Ccv(Chain({Arc(kOrigin, 10, kPi / 2), Arc(VekMathPlane({0, 10, 10}, {0, 0, -1}, kY), 10, 0, 1)}));
  for (const auto& spine : {Ccv(Spline({kOrigin, {10, 5, 0}, {20, -3, 0}, {30, 0, 0}})), Helix(3, 2), cornered}) {
    const auto frame = CreateMovingFrame(*spine, {.multiple_viewing_directions = true});
    EXPECT_LT(Turn(frame->GetAxis(0.6), CreateOrthoMovingFrame(*spine)->GetAxis(0.6)), 1e-9);
    EXPECT_TRUE(frame->FindViewingDirectionBreaks().empty());
  }
}

TEST_F(MovingFrameTest, AVariableViewingDirectionIsWhereTheFrameStarts) {
  // The arc turns from +y to -x, towards the viewing direction, which a fixed one cannot follow.
  const auto arc = Ccv(Arc(kOrigin, 10, kPi / 2));
  const VekMovingFrameStruct fixed{.viewing_direction = VekMathDirection(-kX)};
  EXPECT_THAT([&] { CreateMovingFrame(*arc, fixed)->GetAxis(1.0); }, ThrowsKey("FrFOpeInViewingDirectionAlongSpine"));
  VekMovingFrameStruct variable = fixed;
  variable.variable_viewing_direction = true;
  // The direction fixes the axis at w = 0, and from there the frame turns with the tangent. After
  // 45 degrees -x has become (-0.707, -0.707, 0), and after 90 degrees -y.
  const auto frame = CreateMovingFrame(*arc, variable);
  EXPECT_THAT(frame->GetAxis(0.0).GetSecondDirection(), IsAt({-1, 0, 0}));
  EXPECT_THAT(frame->GetAxis(0.5).GetSecondDirection(), IsAt({-std::sqrt(0.5), -std::sqrt(0.5), 0}));
  EXPECT_THAT(frame->GetAxis(1.0).GetSecondDirection(), IsAt({0, -1, 0}));
  // The tangent at the start is +y itself, so this fails too, even for an axis half way along.
  variable.viewing_direction = VekMathDirection(kY);
  EXPECT_THAT([&] { CreateMovingFrame(*arc, variable)->GetAxis(0.5); },
              ThrowsKey("FrFOpeInViewingDirectionAlongSpine"));
}

TEST_F(MovingFrameTest, AViewingDirectionAlongTheSpineIsAnError) {
  // The tangent is parallel to x at 90 of the 130 degrees. Creating the frame raises nothing; the
  // request for an axis does, even at w = 0, where the tangent is +y.
  const auto frame = CreateMovingFrame(*Ccv(Arc(kOrigin, 5, 130_deg)), {.viewing_direction = VekMathI});
  EXPECT_THAT([&] { frame->GetAxis(0.0); }, ThrowsKey("FrFOpeInViewingDirectionAlongSpine"));
}

TEST_F(MovingFrameTest, SmallCornersAreSmoothedAndLargeOnesHaveTwoSides) {
  // The corners turn by about 1.7, 90 and 1.3 degrees, so a limit of 3 degrees smooths the first
  // and last only.
  const auto spine = Ccv(Polyline({kOrigin, {10, 0, 0}, {20, 0.3, 0}, {20, 0.3, 10}, {20.2, 0.4, 20}}));
  const auto frame = CreateMovingFrame(*spine, {.smooth_angle = 3_deg});
  for (int k : {0, 2})
    EXPECT_LT(Turn(frame->GetAxis(spine->GetArcEnd(k)), frame->GetAxis(spine->GetArcStart(k + 1))), 1e-12);
  EXPECT_NEAR(*frame->Project(frame->GetAxis(0.2).ToGlobal(VekMathPoint(3, 2, 0))), 0.2, 1e-9);

  // One w stands for both sides of the corner. The frame answers for the arc that follows until
  // SetCurrentArc selects the arc that ends there.
  const double corner = frame->ToW(spine->GetArcEnd(1));
  EXPECT_THAT(frame->GetAxis(corner).GetThirdDirection(), IsAt({0, 0, 1}));
  frame->SetCurrentArc(1);
  EXPECT_NEAR(frame->GetAxis(corner).GetThirdDirection().z, 0, 1e-12);
}

TEST_F(MovingFrameTest, ProjectsOnEverySectionPlaneThatHoldsAPoint) {
  const auto near = [](double w) { return DoubleNear(w, 1e-9); };
  const auto round = CreateOrthoMovingFrame(*Ccv(Circle(kOrigin, kZ, 5)));
  EXPECT_THAT(round->ProjectAll({0, -1, 7}), ElementsAre(near(0.25), near(0.75)));
  EXPECT_THAT(round->ProjectAll({9, 0, 0}), ElementsAre(0, near(0.5)));
  // Project picks the nearer crossing: (0, -5, 0) is about 8.1 from the point, (0, 5, 0) about
  // 9.2.
  EXPECT_THAT(*round->Project({0, -1, 7}), near(0.75));

  const auto bent = CreateOrthoMovingFrame(*Ccv(Polyline({kOrigin, {10, 0, 0}, {10, 10, 0}})));
  // The point is past the end of the first line and before the start of the second, so only the
  // planes that swing round the corner reach it.
  EXPECT_THAT(bent->ProjectAll({12, -3, 0}), ElementsAre(near(0.5)));
  EXPECT_EQ(bent->Project({-0.0005, -4, 0}), 0);
  EXPECT_FALSE(bent->Project({-0.01, -4, 0}));
}

TEST_F(MovingFrameTest, ACutOrExtendedGuideKeepsTheRoll) {
  const auto spine = Trefoil();
  const auto frame = CreateOrthoMovingFrame(*spine);
  // The cut runs from w = 0.6 through the closing point to 0.3, so the old start lies inside the
  // new guide.
  const auto cut = CreateCompositeCurve(*spine, {frame->ToParam(0.6), frame->ToParam(0.3)});
  std::vector<VekFrFArc> arcs = cut->GetArcs();
  const VekMathPoint end = cut->GetEndPoint();
  arcs.push_back(VekFrFArc::Of(*factory.CreateLine(end, end + 30 * cut->EvalTangent(cut->GetEnd()))));
  const auto extended = CreateCompositeCurve(arcs);

  const auto moved = CreateMovingFrame(*frame);
  moved->SetCcvMasterGuide(*extended);
  for (double w : {0.6, 0.7, 0.99, 0.01, 0.3}) {
    // The two guides measure w differently, so the frames are matched through a point and not
    // through w.
    EXPECT_LT(Turn(moved->GetAxis(*moved->Project(frame->EvalPoint(w))), frame->GetAxis(w)), 1e-6) << w;
  }
  EXPECT_LT(Turn(moved->GetAxis(1.0), frame->GetAxis(0.3)), 1e-6);
  EXPECT_EQ(&frame->GetCompositeCurve(), spine.Get());
}

TEST_F(MovingFrameTest, AProfileFindsItsPlace) {
  const auto frame = CreateOrthoMovingFrame(*Ccv(Line(kOrigin, {100, 0, 0})));
  // A profile that starts on the spine is placed there, at x = 20. The first circle's plane x + y
  // = 50 cuts the spine at 50, and the line that misses the spine is placed by its middle, x = 70.
  // The plane x = 120 cuts no part of the spine, so there is no place.
  const auto place_of = [&](const VekBody& profile) { return CreateProfile(*Ccv(profile)).FindParam(*frame); };
  EXPECT_NEAR(*place_of(Line({20, 0, 0}, {30, 9, 0})), 0.2, 1e-9);
  EXPECT_NEAR(*place_of(Circle({40, 10, 0}, {1, 1, 0}, 2)), 0.5, 1e-9);
  EXPECT_NEAR(*place_of(Line({60, 5, 0}, {80, 9, 0})), 0.7, 1e-9);
  EXPECT_FALSE(place_of(Circle({120, 0, 0}, kX, 2)));
  // With a guide, the place is where the profile touches it, at (80, 9, 0).
  EXPECT_NEAR(*CreateProfile(*Ccv(Line({60, 5, 0}, {80, 9, 0}))).FindParam(*frame, Ccv(Line({0, 9, 0}, {99, 9, 0}))),
              0.8, 1e-9);
}

TEST_F(MovingFrameTest, AReferenceElementGivesTheNormalBeneathAGuide) {
  VekSurface& cylinder = *factory.CreateCylinder(VekMathOIJK, 10, {0, 1});
  const auto helix = Helix(90_deg, 2);
  const auto plane = CreateGeomRefElement(cylinder)->GetTangentPlane(*helix, helix->GetEnd());
  EXPECT_THAT(plane->GetNormal(), IsAt({0, 1, 0}));

  // The p-line goes half way round, 10 * pi at radius 10, and the point asked for lies 2 outside
  // its middle. The negative sign on the arc turns the normal inwards.
  VekFrFArc arc = VekFrFArc::Of(*factory.CreatePLine(cylinder, {0, 0}, {10 * kPi, 1}));
  arc.normal_sign = kVekNegative;
  EXPECT_THAT(*CreateSupportRefElement(*CreateCompositeCurve({arc}))->GetNormal({0, 12, 0.5}), IsAt({0, -1, 0}));
  EXPECT_THAT([&] { CreateSupportRefElement(*helix); }, ThrowsKey("FrFOpeInNoSupport"));
}

}  // namespace
