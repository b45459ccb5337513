#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <cmath>

#include "envelope_cells_fixture.h"
#include "sweptvolume/envelope/cells/bifurcation_tracker.h"
#include "sweptvolume/envelope/cells/envelope_pass.h"
#include "sweptvolume/envelope/cells/interval_classifier.h"
#include "sweptvolume/envelope/functions/envelope_function.h"

namespace envelope_cells {
namespace {

using korvex::sweptvolume::VekVswpEnvelopePass;
using korvex::sweptvolume::VekVswpIntervalClassifier;
using korvex::sweptvolume::VekVswpIntervals;

class ClassifierTest : public EnvelopeCellsTest {
 protected:
  struct Lists {
    VekVswpIntervals above, below, within;
  };
  /// The classification of [0, 1] for the face of that kind in that mode.
  Lists Classify(VekGeometricType kind, const VekBodyMotion& motion, int mode) {
    VekVswpEnvelopeDef& definition = DefinitionOf(kind);
    const auto function = definition.CreateEnvelopeFunction(motion, {0, 1});
    const VekVswpEnvelopePass pass{definition, *function, local_, factory};
    Lists lists;
    EXPECT_EQ(VekVswpIntervalClassifier(pass).ClassifyIntervals(function->GetProfileRange(), {0, 1}, lists.above,
                                                                lists.below, lists.within, mode),
              kVekOk);
    return lists;
  }
};

// The sharp cylinder: moved across its axis every parallel grazes twice (the discriminant is positive); slid along
// its axis the whole face grazes (P = Q = R = 0) and the sum of squares sets the interval aside as degenerate.
TEST_F(ClassifierTest, CylinderAcrossAndAlongItsAxis) {
  Tool(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}));
  const Lists across = Classify(VekGeometricType::kCylinder, Translation({0, 40, 0}), 1);
  EXPECT_EQ(across.above, (VekVswpIntervals{{0, 1}}));
  EXPECT_TRUE(across.below.empty() && across.within.empty());
  const Lists along = Classify(VekGeometricType::kCylinder, Translation({40, 0, 0}), 0);
  EXPECT_EQ(along.within, (VekVswpIntervals{{0, 1}}));
  EXPECT_TRUE(along.above.empty() && along.below.empty());
}

// The free-form tool's bulge moved mostly along its axis, (40, 20, 0): Delta = h'^2 20^2 - r'^2 40^2 is negative
// near the bulge's ends, where the meridian rises by 0.8 per unit of length, and positive at its crown; it does not
// depend on time, so there is no fold and the interval is partial as a whole.
TEST_F(ClassifierTest, ObliqueMotionLeavesTheBulgePartial) {
  Tool(Chain({Line(P(0, 0), P(0, 4)), Bezier({P(0, 4), P(5, 8), P(10, 4)}), Line(P(10, 4), P(10, 0))}));
  const Lists oblique = Classify(VekGeometricType::kRevolutionSurface, Translation({40, 20, 0}), 1);
  EXPECT_EQ(oblique.below, (VekVswpIntervals{{0, 1}}));
  EXPECT_TRUE(oblique.above.empty() && oblique.within.empty());
}

// The bull nose's tori moved sideways: whole meridians graze all along, the degeneracy measure vanishes over the whole
// interval, and the interval is one of bifurcation; no zone is made.
TEST_F(ClassifierTest, TorusMovedSidewaysDegeneratesThroughout) {
  Tool(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1));
  VekVswpEnvelopeDef& torus = DefinitionOf(VekGeometricType::kTorus);
  const auto function = torus.CreateEnvelopeFunction(Translation({0, 40, 0}), {0, 1});
  const VekVswpEnvelopePass pass{torus, *function, local_, factory};
  VekVswpIntervals generic, partial, bifurcation;
  EXPECT_EQ(VekVswpIntervalClassifier(pass).ClassifyTorusIntervals({0, 1}, function->GetProfileRange(), generic,
                                                                   partial, bifurcation),
            kVekOk);
  EXPECT_EQ(bifurcation, (VekVswpIntervals{{0, 1}}));
  EXPECT_TRUE(generic.empty() && partial.empty());
  EXPECT_TRUE(torus.GetBifurcationZones().empty());
}

// The bull nose moved 40 in the xy plane while it turns part of a half turn about z: a whole meridian of each torus
// grazes when its axis is square to the move. Along (-1, 1, 0) that is where the turn reaches a quarter of pi; the
// last row is the time mirror of the first, moved along the direction 0.55 pi and square to it after 1/6 of the
// motion. The degeneracy measure only touches zero there, and so flatly that the solver's root lies a sampling step
// off; the zone must still be made about the true time, where the tube's grazing pair vanishes, and not be lost for
// want of an active branch.
TEST_F(ClassifierTest, TorusOfATurningBullNoseDegeneratesWhereItsAxisIsSquareToTheMove) {
  struct Move {
    double x, y;      // where the path ends
    double turn;      // in half turns
    double crossing;  // the time when the axis is square to the path
  };
  const double step = 20 * std::sqrt(2.0);
  const double mirror = 0.55 * VekPI;
  for (const Move& move :
       {Move{-step, step, 0.3, 0.25 / 0.3}, Move{-step, step, 0.35, 0.25 / 0.35}, Move{-step, step, 0.45, 0.25 / 0.45},
        Move{40 * std::cos(mirror), 40 * std::sin(mirror), 0.3, 1.0 / 6}}) {
    SCOPED_TRACE(move.x);
    SCOPED_TRACE(move.turn);
    Tool(RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1));
    VekCurve& path = CurveOf(Line(VekMathPoint(0, 0, 0), VekMathPoint(move.x, move.y, 0)));
    VekLaw* law = factory.CreateLinearLaw(0, 0, 1, move.turn * VekPI);
    const VekRef<VekBodyMotionImpl> impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddGeneral(path, path.GetLimits(), *law, VekMathDirection(0, 0, 1));
    const VekBodyMotion motion(impl);
    int tori = 0;
    for (VekVswpEnvelopeDef* torus : manager_->GetEnvelopeDefs()) {
      if (!torus->GetSurface()->IsATypeOf(VekGeometricType::kTorus)) continue;
      ++tori;
      const auto function = torus->CreateEnvelopeFunction(motion, {0, 1});
      const VekVswpEnvelopePass pass{*torus, *function, local_, factory};
      VekVswpIntervals generic, partial, bifurcation;
      EXPECT_EQ(VekVswpIntervalClassifier(pass).ClassifyTorusIntervals({0, 1}, function->GetProfileRange(), generic,
                                                                       partial, bifurcation),
                kVekOk);
      ASSERT_EQ(torus->GetBifurcationZones().size(), 1u);
      const korvex::sweptvolume::VekVswpBifurcationTracker& zone = *torus->GetBifurcationZones().front();
      EXPECT_NEAR(zone.GetBifurcationTime(), move.crossing, 1e-9);
      // The zone holds its bifurcation time inside, not at an end: turned 0.3 pi, both roots of one torus's zone
      // function come before that time (after it, in the mirror), and its zone runs on to the window's end (from its
      // start).
      EXPECT_LT(zone.GetInterval().low, zone.GetBifurcationTime());
      EXPECT_GT(zone.GetInterval().high, zone.GetBifurcationTime());
    }
    EXPECT_EQ(tori, 2);
  }
}

}  // namespace
}  // namespace envelope_cells
