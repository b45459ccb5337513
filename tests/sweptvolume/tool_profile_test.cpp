#include <korvex/sweptvolume/tool_profile.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/geometry/curves.h>
#include <vek/topology/journal/journal.h>

#include <cmath>
#include <limits>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "sweptvolume/profile_loop.h"

namespace {

using korvex::sweptvolume::NoxVswpCreateProfileLoop;
using Section = VswpRotSurfDef::RotSectionDef;
using testing::DoubleNear;
using testing::ElementsAre;

constexpr double kT = 1e-3;

const std::vector<VekMathPoint2D> kCapsule = {{0, 0}, {0, 5}, {30, 5}, {30, 0}};
const std::vector<VekMathPoint2D> kBullNose = {{0, 0}, {0, 5}, {10, 5}, {10, 0}};

class ToolProfileTest : public KernelTest {
 protected:
  std::unique_ptr<VswpAxisymBodyDef> Rounded(const std::vector<VekMathPoint2D>& points, double radius) {
    std::vector<double> radii = {radius};
    return VolumetricSweepConvertProfileData(points, radii, kT, factory.GetTolerance());
  }

  /// The tool body, checked valid and closed; its volume by mass properties.
  double ToolVolume(const VswpAxisymBodyDef& definition) {
    VekBody* body = VolumetricSweepCreateAxiSym(factory, top_data, *definition.surface, true, kT);
    EXPECT_NE(body, nullptr);
    if (!body) return 0;
    EXPECT_TRUE(CheckWithOcct(*body).valid);
    return Volume(*body);
  }
};

MATCHER_P4(IsSection, start, end, arc, radius, "") {
  return arg.start.DistanceTo(start) < 1e-9 && arg.end.DistanceTo(end) < 1e-9 && arg.IsArc() == arc &&
         std::abs(arg.radius - radius) < 1e-9;
}

TEST_F(ToolProfileTest, OneRadiusRoundsEveryCornerOffTheAxis) {
  std::vector<double> radii = {1};
  const auto nose = VolumetricSweepConvertProfileData(kBullNose, radii, kT, factory.GetTolerance());
  EXPECT_THAT(radii, ElementsAre(1, 1));
  EXPECT_THAT(nose->surface->GetSections(),
              ElementsAre(IsSection(VekMathPoint2D(0, 0), VekMathPoint2D(0, 4), false, 0),
                          IsSection(VekMathPoint2D(0, 4), VekMathPoint2D(1, 5), true, 1),
                          IsSection(VekMathPoint2D(1, 5), VekMathPoint2D(9, 5), false, 0),
                          IsSection(VekMathPoint2D(9, 5), VekMathPoint2D(10, 4), true, 1),
                          IsSection(VekMathPoint2D(10, 4), VekMathPoint2D(10, 0), false, 0)));
  const Section& arc = nose->surface->GetSections()[1];
  EXPECT_EQ(arc.sense, 1);  // a right turn
  EXPECT_LT(arc.center.DistanceTo({1, 4}), 1e-12);
}

TEST_F(ToolProfileTest, ToolBodiesHaveTheirVolumes) {
  // A capsule: two half balls of radius 5 and a cylinder of 20 between them.
  EXPECT_NEAR(ToolVolume(*Rounded(kCapsule, 5)), 4.0 / 3 * VekPI * 125 + VekPI * 25 * 20, 1e-6 * 2094.395);
  // A bull nose: the cylinder less a ring of (1 - pi/4) at each rim, by Pappus about the rounds' centroid.
  const double corner_area = 1 - VekPI / 4;
  // The corner's distance from the axis: the unit square at the rim less the quarter disc about (1, 4).
  const double centroid = (4.5 - VekPI / 4 * (4 + 4 / (3 * VekPI))) / corner_area;
  const double nose = VekPI * 25 * 10 - 2 * 2 * VekPI * centroid * corner_area;
  EXPECT_NEAR(ToolVolume(*Rounded(kBullNose, 1)), nose, 1e-6 * nose);
  EXPECT_NEAR(nose, 772.517, 1e-3);
  // Unrounded points: the cleaning rounds each sharp rim by a tenth of a millimetre.
  const auto sharp = VolumetricSweepConvertProfileData(kBullNose, kT, factory.GetTolerance());
  EXPECT_NEAR(ToolVolume(*sharp), VekPI * 25 * 10, 1e-3 * VekPI * 250);
}

TEST_F(ToolProfileTest, RefusesBadProfiles) {
  struct Case {
    std::vector<VekMathPoint2D> points;
    std::vector<double> radii;
    const char* key;
  };
  const std::vector<Case> cases = {
      {{{0, 0}, {0, 5}, {10, 0}}, {1}, "VekKVXVolSwpIncorrectPoints_ERR_1100"},
      {{{0, 0}, {1, 5}, {10, 5}, {10, 0}}, {1}, "VekKVXVolSwpProfileEndPerp_ERR_1200"},
      {{{0, 0}, {0, 5}, {3, 6}, {6, 6}, {10, 5}, {10, 0}}, {1, 1}, "VekKVXVolSwpIncorrectRadii_ERR_1300"},
      {kBullNose, {0}, "VekKVXVolSwpSmallRadii_ERR_1400"},
      {kBullNose, {-1}, "VekKVXVolSwpSmallRadii_ERR_1400"},
      {kBullNose, {6}, "VekKVXVolSwpLargeRadius_ERR_1800"},
      // An infinite radius has an infinite tangent length; one that is not a number is no radius.
      {kBullNose, {std::numeric_limits<double>::infinity()}, "VekKVXVolSwpLargeRadius_ERR_1800"},
      {kBullNose, {std::numeric_limits<double>::quiet_NaN()}, "VekKVXVolSwpSmallRadii_ERR_1400"},
      {{{0, 0}, {0, 5}, {0, 5}, {10, 5}, {10, 0}}, {1}, "VekKVXVolSwpIncorrectPoints_ERR_1100"},
  };
  for (const Case& c : cases) {
    std::vector<double> radii = c.radii;
    EXPECT_THAT([&] { VolumetricSweepConvertProfileData(c.points, radii, kT, factory.GetTolerance()); },
                ThrowsKey(c.key))
        << c.key;
  }
}

TEST_F(ToolProfileTest, ConvertsADefinitionBackToPointsAndRadii) {
  const VswpProfileData nose = VolumetricSweepConvertProfileData(*Rounded(kBullNose, 1), kT, factory.GetTolerance());
  ASSERT_EQ(nose.points.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_LT(nose.points[i].DistanceTo(kBullNose[i]), 1e-9) << i;
  EXPECT_THAT(nose.radii, ElementsAre(DoubleNear(1, 1e-12), DoubleNear(1, 1e-12)));
  EXPECT_THAT(nose.axis_direction, IsAt({1, 0, 0}, 0));
}

TEST_F(ToolProfileTest, AToolWireGivesTheSameDefinitionEitherWay) {
  // The bull nose drawn in z = 0, x along the axis, as lines and quarter circles.
  const VekMathPlane xy({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const Bodies parts = {
      Line({0, 0, 0}, {0, 4, 0}),   ArcThrough({0, 4, 0}, {1 - std::sqrt(0.5), 4 + std::sqrt(0.5), 0}, {1, 5, 0}),
      Line({1, 5, 0}, {9, 5, 0}),   ArcThrough({9, 5, 0}, {9 + std::sqrt(0.5), 4 + std::sqrt(0.5), 0}, {10, 4, 0}),
      Line({10, 4, 0}, {10, 0, 0}), Line({10, 0, 0}, {0, 0, 0})};
  const VekBody& wire = Chain(parts);
  const auto nose = VolumetricSweepConvertProfileData(wire, xy, xy, kT, factory.GetTolerance());
  const std::vector<Section>& sections = nose->surface->GetSections();
  ASSERT_EQ(sections.size(), 6u);
  EXPECT_THAT(sections[0], IsSection(VekMathPoint2D(0, 0), VekMathPoint2D(0, 4), false, 0));
  EXPECT_EQ(sections[5].active, 0);  // along the axis
  EXPECT_EQ(sections[1].sense, 1);
  EXPECT_NEAR(ToolVolume(*nose), 772.517, 1e-3);

  // Drawn the other way round, the wire turns left overall and is reversed.
  const VekBody& reversed = Chain(
      {Line({0, 0, 0}, {10, 0, 0}), Line({10, 0, 0}, {10, 4, 0}),
       ArcThrough({10, 4, 0}, {9 + std::sqrt(0.5), 4 + std::sqrt(0.5), 0}, {9, 5, 0}), Line({9, 5, 0}, {1, 5, 0}),
       ArcThrough({1, 5, 0}, {1 - std::sqrt(0.5), 4 + std::sqrt(0.5), 0}, {0, 4, 0}), Line({0, 4, 0}, {0, 0, 0})});
  const auto again = VolumetricSweepConvertProfileData(reversed, xy, xy, kT, factory.GetTolerance());
  ASSERT_EQ(again->surface->GetSections().size(), 6u);
  EXPECT_THAT(again->surface->GetSections()[0], IsSection(VekMathPoint2D(0, 0), VekMathPoint2D(0, 4), false, 0));
  EXPECT_EQ(again->surface->GetSections()[1].sense, 1);

  const VekBody& sharp = Polyline({{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}});
  EXPECT_THAT([&] { VolumetricSweepConvertProfileData(sharp, xy, xy, kT, factory.GetTolerance()); },
              ThrowsKey("VekKVXVolSwpUnsupportedBody"));
  const VekBody& tilted = Polyline({{0, 0, 0}, {0, 5, 1}});
  EXPECT_THAT([&] { VolumetricSweepConvertProfileData(tilted, xy, xy, kT, factory.GetTolerance()); },
              ThrowsKey("VekKVXVolSwpNonCoPlanar_ERR_1700"));
  const VekBody& slanted = Polyline({{0, 0, 0}, {1, 5, 0}});
  EXPECT_THAT([&] { VolumetricSweepConvertProfileData(slanted, xy, xy, kT, factory.GetTolerance()); },
              ThrowsKey("VekKVXVolSwpSegNotPerp_ERR_1900"));
}

TEST_F(ToolProfileTest, TheJournalNumbersTheToolFaces) {
  journal.Clear();
  VekBody* body = VolumetricSweepCreateAxiSym(factory, top_data, *Rounded(kCapsule, 5)->surface, true, kT);
  ASSERT_NE(body, nullptr);
  const std::vector<VekFace*> faces = body->GetFaces();
  ASSERT_EQ(faces.size(), 6u);  // a full turn makes two faces of each side: balls and a cylinder
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const auto reports = journal.SearchReportsAbout(*faces[i]);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->GetType(), VekJournalItemType::kCreation);
    ASSERT_TRUE(reports[0]->GetAssociatedInfo());
    EXPECT_EQ(reports[0]->GetAssociatedInfo()->GetNumber(), static_cast<int>(i + 1));
  }
}

TEST_F(ToolProfileTest, CleaningTheLoopKeepsWhatTheEnvelopeTakes) {
  const VswpAxisOfRotation axis(kT, {0, 0, 0}, VekMathDirection(1, 0, 0), VekMathDirection(0, 1, 0));
  const auto loop_of = [&](std::vector<VekMathPoint2D> points) {
    std::vector<Section> chain;
    for (std::size_t i = 1; i < points.size(); ++i) {
      Section segment;
      segment.start = points[i - 1];
      segment.end = points[i];
      chain.push_back(segment);
    }
    const VswpRotSurfDef definition(std::move(chain), axis);
    return NoxVswpCreateProfileLoop(definition, true, factory.GetTolerance(), kT);
  };
  // An undercut next to the axis: the profile goes back to x = -2 before it runs forward; the cut leaves it along a
  // radial side at x = -2.
  const auto undercut = loop_of({{0, 0}, {-2, 3}, {8, 3}, {8, 0}});
  ASSERT_NE(undercut, nullptr);
  EXPECT_NEAR(undercut->GetNodes().front().point.x, -2, 1e-9);
  EXPECT_NEAR(undercut->GetNodes().front().point.y, 0, 1e-9);
  // Every corner off the axis comes out rounded with the default radius, a hundred times the resolution.
  int rounds = 0;
  for (const auto& node : undercut->GetNodes()) {
    if (!node.IsRound()) continue;
    ++rounds;
    EXPECT_NEAR(node.radius, 0.1, 1e-12);
  }
  EXPECT_EQ(rounds, 2);
  // A first point off the axis gets a vertex below it.
  const auto lifted = loop_of({{0, 1}, {0, 5}, {10, 5}, {10, 0}});
  EXPECT_NEAR(lifted->GetNodes().front().point.y, 0, 1e-12);
}

}  // namespace
