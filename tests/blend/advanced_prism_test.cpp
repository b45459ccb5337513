#include <korvex/blend/advanced_prism.h>
#include <korvex/silhouette/top_silhouette.h>

#include <vek/math/constants.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"

namespace {

class AdvancedPrismTest : public KernelTest {
 protected:
  std::unique_ptr<VekAdvancedPrism> Prism(VekBody& profile, unsigned char thin, double first = 0, double second = 0) {
    auto prism = std::make_unique<VekAdvancedPrism>(&factory, &top_data, &profile, VekMathDirection(kZ), 0, 5);
    prism->SetThinSolidMode(thin);
    prism->SetOffsetValues(first, second);
    return prism;
  }

  // y = x^2 on [0, 1], as a NURBS.
  VekBody& parabola = Bezier({{0, 0, 0}, {0.5, 0, 0}, {1, 1, 0}});
  VekBody& segment = Line({0, 0, 0}, {10, 0, 0});
};

TEST_F(AdvancedPrismTest, WithoutThinWallsFillsTheProfileClosingItByItsChord) {
  const struct {
    VekBody* profile;
    double volume;
  } cases[] = {{&Rectangle({0, 0, 0}, 10, 6), 300},
               // The parabola and its chord bound 1/2 - 1/3.
               {&parabola, 5.0 / 6}};
  for (const auto& c : cases) {
    const VekBody& solid = Run(Prism(*c.profile, 0));
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_NEAR(Volume(solid), c.volume, 1e-3 * c.volume);
  }
}

TEST_F(AdvancedPrismTest, ThinWallsAreTheRibOfTheProfileExtendedByTheirThickness) {
  // The rib takes the offsets without their signs, and so does the extension: before, (-1, 2) extended the profile
  // by 1 only (volume 180) and (-1, -2) and (1, -2) were refused for a negative extension.
  for (const auto& [first, second] :
       {std::pair{1.0, 2.0}, std::pair{-1.0, -2.0}, std::pair{-1.0, 2.0}, std::pair{1.0, -2.0}}) {
    SCOPED_TRACE(testing::Message() << first << ", " << second);
    const auto prism = Prism(segment, 1, first, second);
    const VekBody& solid = Run(prism);
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_NEAR(Volume(solid), 240, 0.24);
    // Extended by 3 at each end; 1 on the left of the profile, seen from the side that the prism moves to, 2 on the
    // right.
    const VekMathBox box = solid.GetBoundingBox();
    EXPECT_THAT(box.GetLow(), IsAt({-3, -2, 0}, 1e-6));
    EXPECT_THAT(box.GetHigh(), IsAt({13, 1, 5}, 1e-6));
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
  }
}

TEST_F(AdvancedPrismTest, ThinWallsOfACurvedProfileAreTheBandRoundIt) {
  // A quarter circle of radius 10 about the origin, counter-clockwise: its left is inside.
  VekBody& arc = Arc(kOrigin, 10, kPi / 2);
  const VekBody& solid = Run(Prism(arc, 1, 1, 2));
  EXPECT_THAT(solid, IsValidSolid());
  // Extended by 3 at each end along the circle, the wall is an annular sector from radius 9 to 12.
  const double angle = kPi / 2 + 2 * 3.0 / 10;
  EXPECT_NEAR(Volume(solid), 5 * angle / 2 * (12 * 12 - 9 * 9), 1e-3 * 5 * angle / 2 * 63);
}

TEST_F(AdvancedPrismTest, ThinWallsOfAClosedProfileAreATube) {
  // Counter-clockwise, the rectangle has its left inside: the wall runs from 8 x 4 to 12 x 8.
  const VekBody& tube = Run(Prism(Rectangle({0, 0, 0}, 10, 6), 1, 1, 1));
  EXPECT_THAT(tube, IsValidSolid());
  EXPECT_NEAR(Volume(tube), 5 * (12 * 8 - 8 * 4), 0.32);
  const OcctVerdict verdict = CheckWithOcct(tube);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

TEST_F(AdvancedPrismTest, ReportsTheCellsOfTheWallThatTheProfileMadeWithOrWithoutAJournal) {
  const VekTopData without_journal = top_data.WithoutJournal();
  const VekEdge& edge = *segment.GetEdges().front();
  for (const VekTopData* data : std::array<const VekTopData*, 2>{&top_data, &without_journal}) {
    const bool journaled = data->GetJournal() != nullptr;
    SCOPED_TRACE(journaled ? "with a journal" : "without a journal");
    journal.Clear();
    VekAdvancedPrism prism(&factory, data, &segment, VekMathDirection(kZ), 0, 5);
    prism.SetThinSolidMode(1);
    prism.SetOffsetValues(1, 2);
    std::vector<VekCell*> from_edges;
    std::vector<VekCell*> from_vertices;
    prism.GetProfileCell(from_edges, from_vertices);
    EXPECT_TRUE(from_edges.empty());
    EXPECT_TRUE(from_vertices.empty());
    const VekBody& solid = Run(prism);
    prism.GetProfileCell(from_edges, from_vertices);
    ASSERT_FALSE(from_edges.empty());
    // The segment's two ends trace the two upright edges at the ends of the wall's long sides, and more.
    EXPECT_FALSE(from_vertices.empty());
    for (const VekCell* cell : from_edges) EXPECT_TRUE(solid.Contains(*cell));
    for (const VekCell* cell : from_vertices) EXPECT_TRUE(solid.Contains(*cell));
    // The two long walls, at y = 1 and y = -2, come from the profile's edge.
    int walls = 0;
    for (const VekCell* cell : from_edges) {
      if (const auto* face = dynamic_cast<const VekFace*>(cell)) {
        const VekMathBox box = face->GetBoundingBox();
        walls += box.GetSize().x > 15.99 && box.GetSize().y < 1e-6;
      }
    }
    EXPECT_EQ(walls, 2);
    // The caller's journal, when there is one, leads from the edge to the same cells; without one nothing reports
    // anywhere.
    if (journaled) {
      const std::vector<VekCell*> lasts = journal.FindLasts<VekCell>(edge);
      for (const VekCell* cell : from_edges) EXPECT_NE(std::ranges::find(lasts, cell), lasts.end());
    } else {
      EXPECT_TRUE(journal.IsEmpty());
    }
  }
}

TEST_F(AdvancedPrismTest, CopyRunsToTheSameWallAndLeavesTheOriginalAsItWas) {
  const auto original = Prism(segment, 1, 1, 2);
  original->SetFreezeMode(VekBodyFreezeMode::kOff);
  original->SetOperatorId("ThinWall");
  VekAdvancedPrism copy(*original);
  EXPECT_EQ(*copy.GetOperatorId(), "ThinWall");
  EXPECT_EQ(copy.GetThinSolidMode(), 1);
  EXPECT_EQ(copy.GetFreezeMode(), VekBodyFreezeMode::kOff);
  EXPECT_TRUE(copy.GetProfileFilling());
  EXPECT_EQ(&copy.GetProfile(), &segment);
  const VekBody& wall = Run(copy);
  EXPECT_NEAR(Volume(wall), 240, 0.24);
  EXPECT_THAT(wall.GetBoundingBox().GetLow(), IsAt({-3, -2, 0}, 1e-6));
  EXPECT_THAT(wall.GetBoundingBox().GetHigh(), IsAt({13, 1, 5}, 1e-6));
  // The original has not run, and runs to a wall of its own.
  std::vector<VekCell*> cells;
  std::vector<VekCell*> ends;
  original->GetProfileCell(cells, ends);
  EXPECT_TRUE(cells.empty());
  const VekBody& own = Run(original);
  EXPECT_NE(&own, &wall);
  EXPECT_NEAR(Volume(own), 240, 0.24);
}

TEST_F(AdvancedPrismTest, RejectsProfilesThatGiveNoWall) {
  VekBody& twisted = SplineS();
  EXPECT_THAT([&] { Prism(twisted, 1, 1, 2)->Run(); }, ThrowsKey("TopOpInInvalidProfileBody"));
  EXPECT_TRUE(FailsCleanly([&] { Prism(twisted, 1, 1, 2)->Run(); }));
  EXPECT_THAT([&] { Prism(Line({0, 0, 0}, {0, 0, 3}), 1, 1, 2)->Run(); }, ThrowsKey("TopOpInInvalidProfileBody"));
  EXPECT_THAT([&] { Prism(segment, 1, 0, 0)->Run(); }, ThrowsKey("TopOpInInvalidInput"));
  EXPECT_THAT([&] { VekAdvancedPrism(&factory, &top_data, nullptr, VekMathDirection(kZ), 0, 5); },
              ThrowsKey("TopOpInInvalidProfileBody"));
}

}  // namespace

namespace {

class RevolveAnglesTest : public KernelTest {
 protected:
  /// The revolve of a segment of the half-plane at `profile_angle` degrees about z, prepared for its angles.
  std::unique_ptr<VekTopRevol> Revolve(double profile_angle) {
    const double a = VekDegreesToRadians(profile_angle);
    VekBody& profile = Line({std::cos(a), std::sin(a), 0}, {2 * std::cos(a), 2 * std::sin(a), 1});
    const VekMathAxis axis = VekMathAxis::FromThird(kOrigin, kZ, kX);
    return std::unique_ptr<VekTopRevol>(VekCreateTopRevolForGetAngles(&factory, &top_data, &profile, &axis, 0, 90));
  }

  static double Degrees(double y, double x) { return VekRadiansToDegrees(std::atan2(y, x)); }
};

TEST_F(RevolveAnglesTest, AnglesOfABodyAreWhereHalfPlanesThroughTheAxisTouchIt) {
  // Seen along z the box is the rectangle [3, 5] x [1, 4]: its angles are those of the corners (5, 1) and (3, 4). The
  // cylinder round (6, -6) of radius 2 is touched at 2 / (6 sqrt 2) off its centre's angle, -45 degrees.
  VekBody& box = Box({3, 1, -2}, {5, 4, 3});
  VekBody& cylinder = Cylinder({6, -6, -1}, {0, 0, 4}, 2);
  const double touch = VekRadiansToDegrees(std::asin(2 / (6 * std::sqrt(2.0))));
  const struct {
    double profile;
    VekBody* body;
    double first, last;
  } cases[] = {
      {0, &box, Degrees(1, 5), Degrees(4, 3)},
      {90, &box, Degrees(1, 5) + 270, Degrees(4, 3) + 270},
      {0, &cylinder, 315 - touch, 315 + touch},
      {-60, &cylinder, 15 - touch, 15 + touch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    const std::unique_ptr<VekTopRevol> revol = Revolve(c.profile);
    ASSERT_NE(revol->GetExtension(), nullptr);
    // The angles come from the silhouette that the factory installed: count its calls and see what it makes.
    const VekRevolSilhouetteCreator installed = revol->GetExtension()->GetSilhouetteCreator();
    int calls = 0;
    revol->GetExtension()->SetSilhouetteCreator(
        [&](VekGeoFactory& on, const VekTopData& data, const VekBody& body, const VekMathPlane& screen) {
          ++calls;
          std::unique_ptr<VekTopOperator> made = installed(on, data, body, screen);
          EXPECT_EQ(made->GetOperatorId(), VekTopSilhouette::GetDefaultOperatorId());
          return made;
        });
    const auto [first, last] = revol->GetAngles(*c.body);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(first, c.first, 0.01);
    EXPECT_NEAR(last, c.last, 0.01);
  }
}

TEST_F(RevolveAnglesTest, RevolveKeepsItsRunAndRefusesWhatHasNoAngles) {
  const std::unique_ptr<VekTopRevol> revol = Revolve(0);
  // The quarter turn of the segment from radius 1 to 2, rising by 1: a cone of area pi/4 (1 + 2) sqrt 2.
  EXPECT_NEAR(Area(Run(*revol)), kPi / 4 * 3 * std::sqrt(2.0), 1e-6);
  // A box round the axis, or one that reaches it, lies at every angle or at none.
  for (VekBody* box : {&Box({-1, -1, 0}, {1, 1, 1}), &Box({0, 0, 0}, {1, 1, 1})})
    EXPECT_TRUE(FailsCleanly([&] { revol->GetAngles(*box); }, "TopOpIntBadGeometry"));
  // The kernel's own revolve has no silhouette to see with.
  VekBody& profile = Line({1, 0, 0}, {2, 0, 1});
  const std::unique_ptr<VekTopRevol> plain =
      VekCreateTopRevol(factory, top_data, profile, VekMathAxis::FromThird(kOrigin, kZ, kX), 0, 90);
  EXPECT_EQ(plain->GetExtension(), nullptr);
  VekBody& aside = Box({3, 1, 0}, {5, 4, 1});
  EXPECT_TRUE(FailsCleanly([&] { plain->GetAngles(aside); }, "TopOpInNull"));
  const VekMathAxis axis;
  EXPECT_EQ(VekCreateTopRevolForGetAngles(&factory, &top_data, nullptr, &axis, 0, 90), nullptr);
  EXPECT_EQ(VekCreateTopRevolForGetAngles(&factory, &top_data, &profile, nullptr, 0, 90), nullptr);
}

}  // namespace
