/*
 * Checks a motion chained from timed pieces: its placements, velocities and higher derivatives,
 * its joints, its sampling, its stream round trip and its refusals. Pieces run in the order they
 * are added and build on one another, so a time in a test is read against the sum of the durations
 * before it; a piece added without a duration lasts 1. Expected values are worked out by hand, or
 * taken from finite differences of the placement where the kinds of piece are mixed. The tests
 * share only the Bezier path of the fixture and otherwise build their own motions.
 */
#include <vek/base/stream.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/object_stream.h>
#include <vek/math/constants.h>

#include <cmath>

#include "kit/errors.h"
#include "kit/fixtures.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;

/// The cubic Bezier (y, z) = (0, 0), (20, 0), (30, 15), (50, 15) in the plane x = 0.
VekNurbsCurveData ZPath() { return {VekKnotVector::Bezier(3), {{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}}; }

/// The derivatives of the placement by central differences of the placement itself, for a time inside a piece.
VekMathTransformation Difference(const VekBodyMotionImpl& motion, double t, int order) {
  // The step balances two errors: a larger one raises the truncation error, which grows with h
  // squared, and a smaller one raises the rounding error, which the third difference divides by h
  // cubed. Since that difference reaches 2 * h to both sides, t must stay more than 0.002 from a
  // joint.
  const double h = 1e-3;
  const auto at = [&](double time) { return motion.EvaluateTransformationFromOIJK(time).GetCoefficients(); };
  std::array<double, 12> d{};
  for (int i = 0; i < 12; ++i) {
    const double m2 = at(t - 2 * h)[i], m1 = at(t - h)[i], z = at(t)[i], p1 = at(t + h)[i], p2 = at(t + 2 * h)[i];
    // Any order other than 1 or 2 falls through to the third difference.
    d[i] = order == 1   ? (p1 - m1) / (2 * h)
           : order == 2 ? (p1 - 2 * z + m1) / (h * h)
                        : (p2 - 2 * p1 + 2 * m1 - m2) / (2 * h * h * h);
  }
  return VekMathTransformation::FromCoefficients(d);
}

// Holds the matrix entries and the translation to one absolute tolerance, so it has to suit
// lengths as well as unitless entries.
void ExpectNear(const VekMathTransformation& a, const VekMathTransformation& b, double tolerance) {
  const std::array<double, 12> x = a.GetCoefficients();
  const std::array<double, 12> y = b.GetCoefficients();
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "coefficient " << i;
}

class BodyMotionTest : public KernelTest {
 protected:
  // The base class is constructed first, so its factory is ready when this initialiser runs.
  VekCurve& z_path = *factory.CreateNurbsCurve(ZPath());
};

TEST_F(BodyMotionTest, FollowsACurveAtItsParameter) {
  VekBodyMotionImpl motion;
  motion.AddCurveTranslation(z_path, z_path.GetLimits());
  // The Bezier is symmetric, so its middle in parameter is its middle in length.
  const VekBodyMotionState half = motion.Evaluate(0.5, 1);
  EXPECT_THAT(VekMathPoint(half.placement.GetVector()), IsAt({0, 25, 7.5}, 1e-12));
  // The control legs in y are 20, 10 and 20, so the slope at the middle is 3 * (20 / 4 + 10 / 2 +
  // 20 / 4) = 45; in z only the middle leg of 15 counts, giving 3 * 15 / 2 = 22.5. The duration of
  // 1 leaves these unscaled.
  EXPECT_THAT(half.linear_velocity, IsAt({0, 45, 22.5}, 1e-12));
  EXPECT_THAT(half.placement.GetMatrix().GetColumn(0), IsAt({1, 0, 0}, 0));
  EXPECT_THAT(half.angular_velocity, IsAt({0, 0, 0}, 0));
  EXPECT_TRUE(motion.IsUniformMotion() == false);
}

TEST_F(BodyMotionTest, DerivativesAgreeWithDifferencesInEveryKind) {
  VekLaw& law = *factory.CreateSplineLaw(std::array{0.0, 0.5, 1.0}, std::array{0.0, 0.4, 1.5});
  const VekMathLine axis({1, 2, 0}, VekMathDirection(1, 1, 1), 1.0);
  // The start placement is both turned and shifted, so that composing the pieces in the wrong
  // order would change the result.
  VekBodyMotionImpl motion(VekMathTransformation::Placement({{3, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}));
  motion.AddTranslation({4, -1, 2}, 0.5);
  motion.AddRotation(axis, 2.0, 0.7);
  motion.AddScrew(axis, -1.0, 3.0, 0.4);
  motion.AddCurveTranslation(z_path, z_path.GetLimits(), 0.9);
  // The limits run from high to low, so this piece covers a curve travelled backwards.
  motion.AddGeneral(z_path, {1, 0}, law, VekMathDirection(0, 1, 1), 1.1);
  // This is an exact comparison: the durations 0.5, 0.7, 0.4, 0.9 and 1.1 must add up in floating
  // point to the double 3.6. Other durations may need a tolerance here.
  ASSERT_EQ(motion.GetParameterLimits().high, 3.6);
  // The joints lie at 0.5, 1.2, 1.6 and 2.5, so the first four times fall in one piece each and
  // the last two in the general piece, all far enough from a joint for the differences.
  for (double t : {0.2, 0.9, 1.4, 2.1, 2.9, 3.3}) {
    const VekBodyMotionState state = motion.Evaluate(t, 3);
    for (int order = 1; order <= 3; ++order)
      ExpectNear(state.derivatives[order - 1], Difference(motion, t, order), 2e-3);
    // The velocity of a body point from the angular and linear velocities, against the first derivative.
    const VekMathPoint q(0.3, -2, 5);
    const VekMathPoint x = state.placement * q;
    const VekMathVector dx = state.derivatives[0] * q.AsVector() + state.derivatives[0].GetVector();
    // VelocityAt takes the moved point x, not the body point q.
    EXPECT_THAT(state.VelocityAt(x), IsAt(VekMathPoint(dx), 1e-9)) << "t = " << t;
    EXPECT_TRUE(state.placement.IsIsometry(1e-12));
  }
}

TEST_F(BodyMotionTest, ScrewsAndRotationsMatchTheirClosedForms) {
  const VekMathLine axis({0, 0, 0}, VekMathDirection(0, 0, 1), 1.0);
  VekBodyMotionImpl motion;
  // Half a turn and a rise of 10 over a duration of 2: at t = 1 the angle is a quarter turn and
  // the height 5, which takes q to (0, 5, 5).
  motion.AddScrew(axis, VekPI, 10, 2);
  const VekMathPoint q(5, 0, 0);
  for (double t : {0.0, 0.5, 1.0, 2.0}) {
    const double angle = VekPI * t / 2;
    EXPECT_THAT(motion.EvaluateTransformationFromOIJK(t) * q,
                IsAt({5 * std::cos(angle), 5 * std::sin(angle), 5 * t}, 1e-12));
  }
  EXPECT_THAT(motion.EvaluateAngularVelocity(1), IsAt({0, 0, VekPI / 2}, 1e-12));
  EXPECT_FALSE(motion.IsUniformMotion());

  VekBodyMotionImpl turn;
  turn.AddRotation(VekMathLine({0, 30, 0}, VekMathDirection(1, 0, 0), 1.0), VekPIBY2, 0.5);
  // The point (7, 30, 0) lies on the same line as (0, 30, 0), so the two quarter turns join into
  // one rotation at the rate (pi / 2) / 0.5 = pi. Half a turn about y = 30 then carries the origin
  // to y = 60.
  turn.AddRotation(VekMathLine({7, 30, 0}, VekMathDirection(1, 0, 0), 1.0), VekPIBY2, 0.5);
  const auto uniform = turn.IsUniformRotation();
  ASSERT_TRUE(uniform);
  EXPECT_THAT(uniform->angular_velocity, IsAt({VekPI, 0, 0}, 1e-12));
  EXPECT_THAT(turn.EvaluatePosition(1), IsAt({0, 60, 0}, 1e-12));
  EXPECT_FALSE(turn.IsUniformTranslation());
}

TEST_F(BodyMotionTest, BreaksAndSidesAtTheJoints) {
  VekBodyMotionImpl motion;
  motion.AddTranslation({10, 0, 0}, 1);
  motion.AddTranslation({0, 10, 0}, 1);                    // the velocity turns: a break of order 1
  motion.AddCurveTranslation(z_path, z_path.GetLimits());  // starts at the Bezier's (0, 20, 0) velocity
  motion.AddTranslation({0, 60, 0}, 1);                    // the same velocity as the Bezier's end
  EXPECT_THAT(motion.EvaluateLinearVelocity(1, VekMotionSide::kLeft), IsAt({10, 0, 0}, 0));
  EXPECT_THAT(motion.EvaluateLinearVelocity(1, VekMotionSide::kRight), IsAt({0, 10, 0}, 0));
  // Both end tangents of the Bezier are 3 * 20 = 60 along y. That differs from the 10 before time
  // 2 but equals the 60 after time 3, so 3 is missing here. The ends of the motion are listed too.
  EXPECT_THAT(motion.GetBreakParameters(1), ElementsAre(0, 1, 2, 4));
  EXPECT_THAT(motion.GetBreakParameters(2), ElementsAre(0, 1, 2, 3, 4));  // the Bezier's end has curvature
  EXPECT_THAT(motion.CreateKnotVector(), ElementsAre(0, 1, 2, 3, 4));
  // The displacements add up: 10 in x, then 10 + 50 + 60 in y, with 15 in z from the Bezier.
  EXPECT_THAT(motion.EvaluatePosition(4), IsAt({10, 120, 15}, 1e-12));

  VekBodyMotionImpl straight;
  straight.AddTranslation({0, 20, 0}, 0.5);
  straight.AddTranslation({0, 20, 0}, 0.5);
  ASSERT_TRUE(straight.IsUniformTranslation());
  EXPECT_THAT(*straight.IsUniformTranslation(), IsAt({0, 40, 0}, 1e-12));
  // Equal velocities on both sides make the joint at 0.5 no break, although it still separates two
  // pieces.
  EXPECT_THAT(straight.GetBreakParameters(1), ElementsAre(0, 1));
}

TEST_F(BodyMotionTest, QuadraturePointsRunFromTheLowerTime) {
  VekBodyMotionImpl motion;
  motion.AddTranslation({1, 0, 0});
  const std::array stages = {0.0, 0.25, 1.0};
  EXPECT_THAT(motion.SetTimeSpan({0.2, 0.6}, true, stages, 1).times,
              ElementsAre(DoubleNear(0.2, 1e-15), DoubleNear(0.3, 1e-15), DoubleNear(0.6, 1e-15)));
  // With the flag false the stages count down from the upper time: stage 0.25 gives 0.6 - 0.25 *
  // 0.4 = 0.5, where the forward run gave 0.3.
  const VswpQuadraturePoints back = motion.SetTimeSpan({0.2, 0.6}, false, stages, 1);
  EXPECT_THAT(back.times, ElementsAre(DoubleNear(0.6, 1e-15), DoubleNear(0.5, 1e-15), DoubleNear(0.2, 1e-15)));
  // Sampled at those times: the translation moves the origin at unit speed along x.
  ASSERT_TRUE(back.valid);
  ASSERT_NE(back.Origin(1), nullptr);
  EXPECT_THAT(*back.Origin(1), IsAt({0.5, 0, 0}, 1e-15));
  EXPECT_THAT(*back.DOrigin(2, 0), IsAt({1, 0, 0}, 1e-15));
  // One derivative was asked for and sits at index 0, so the next slot is null rather than zero.
  EXPECT_EQ(back.DOrigin(2, 1), nullptr);
  EXPECT_EQ(back.Orientation(0)->Mat(2), nullptr);
  // A span past the end at 1 is reported through the flag, whereas Evaluate throws for such a
  // time.
  EXPECT_FALSE(motion.SetTimeSpan({0.5, 1.5}, true, stages, 1).valid);
}

TEST_F(BodyMotionTest, TransformedMotionStartsFromThePlacement) {
  VekBodyMotionImpl motion(VekMathTransformation::Translation({5, 5, 5}));
  motion.AddRotation(VekMathLine({0, 0, 0}, VekMathDirection(0, 0, 1), 1.0), VekPIBY2);
  motion.AddCurveTranslation(z_path, z_path.GetLimits());
  const VekMathTransformation placement = VekMathTransformation::Translation({1, 0, 0});
  const VekRef<VekBodyMotionImpl> moved = motion.Transformed(placement);
  const VekMathTransformation inverse = *motion.EvaluateTransformationFromOIJK(0).ComputeInverse();
  for (double t : {0.0, 0.7, 1.5, 2.0}) {
    // At t = 0 the first two factors cancel and leave the new placement; afterwards the original
    // movement is applied to a body that started there.
    ExpectNear(moved->EvaluateTransformationFromOIJK(t), motion.EvaluateTransformationFromOIJK(t) * inverse * placement,
               1e-12);
  }
}

TEST_F(BodyMotionTest, StreamsIntoANewFactory) {
  VekLaw& law = *factory.CreateLinearLaw(0, 0, 1, 1);
  VekBodyMotionImpl motion(VekMathTransformation::Translation({0, 1, 0}));
  motion.AddScrew(VekMathLine({1, 0, 0}, VekMathDirection(0, 1, 0), 1.0), 0.5, 2, 0.25);
  motion.AddGeneral(z_path, z_path.GetLimits(), law, VekMathDirection(1, 0, 0), 0.75);
  VekNoxStream written;
  motion.Write(written);

  // The curve and the law of the general piece belong to the first factory, so reading has to
  // supply them from this one.
  VekGeoFactory other;
  VekNoxStream reading(written.GetBytes());
  const VekRef<VekBodyMotionImpl> read = VekBodyMotionImpl::Read(reading, other);
  ASSERT_EQ(read->GetPieces().size(), 2u);
  // The time 0.25 is the joint between the two pieces.
  for (double t : {0.0, 0.1, 0.25, 0.6, 1.0}) {
    const VekBodyMotionState a = motion.Evaluate(t, 2);
    const VekBodyMotionState b = read->Evaluate(t, 2);
    ExpectNear(a.placement, b.placement, 1e-14);
    ExpectNear(a.derivatives[1], b.derivatives[1], 1e-12);
  }

  // A piece of an unknown kind, and a stream cut short.
  std::string bytes = written.GetBytes();
  VekNoxStream damaged(bytes.substr(0, bytes.size() / 2));
  EXPECT_THAT([&] { VekBodyMotionImpl::Read(damaged, other); }, ThrowsKernelError());
  VekNoxStream unknown;
  // These writes follow the layout that Read expects, up to the kind 9. The matcher accepts any
  // kernel error, so if the layout changes and this block does not, the test can still pass for a
  // different reason.
  unknown.OpenWriteStreamHeader(VekBodyMotionImpl::kStreamVersion);
  unknown.WriteDoubles(VekMathTransformation().GetCoefficients());
  unknown.WriteCount(1);
  unknown.WriteShort(9);
  unknown.WriteDouble(1);
  WriteGeometryKa(unknown, {});
  unknown.CloseWriteStreamHeader();
  VekNoxStream unknown_read(unknown.GetBytes());
  EXPECT_THAT([&] { VekBodyMotionImpl::Read(unknown_read, other); }, ThrowsKernelError());
}

TEST_F(BodyMotionTest, RefusesWhatIsNotAMotion) {
  VekBodyMotionImpl motion;
  EXPECT_THAT([&] { motion.Evaluate(0, 1); }, ThrowsKey("MathInBadMotion"));
  EXPECT_THAT([&] { motion.AddTranslation({1, 0, 0}, 0); }, ThrowsKey("MathInBadMotion"));
  EXPECT_THAT([&] { motion.AddTranslation({NAN, 0, 0}); }, ThrowsKey("MathInBadMotion"));
  EXPECT_THAT([&] { motion.AddCurveTranslation(z_path, {1, 1}); }, ThrowsKey("MathInBadMotion"));
  motion.AddTranslation({1, 0, 0});
  // This also shows that the refused additions left nothing behind: had the NaN translation been
  // kept with its duration of 1, the motion would reach 2 and 1.5 would be inside it.
  EXPECT_THAT([&] { motion.Evaluate(1.5, 1); }, ThrowsKey("MathInBadMotion"));
  EXPECT_THAT([&] { motion.Evaluate(0.5, 4); }, ThrowsKey("MathInBadMotion"));
  // An empty handle is told apart by an error id, not by the key used for bad motions.
  EXPECT_THAT([&] { VekBodyMotion().Get(); }, ThrowsId(0x20002u));
}

}  // namespace
