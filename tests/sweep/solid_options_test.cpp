/*
 * Measures what the options of a sweep do to its result. A test sets options through the sweep's
 * adapter, and only then runs it and compares volume, area, centre or face count with a value
 * worked out by hand, or expects the run to fail. Much rests on one bar of section area 8, from x
 * = -10 to 40 with its profile at x = 0, so that volume / 8 tells how long a stretch was kept.
 */
#include <vek/freeform/extrusion/sweep2.h>

#include "sweep_fixture.h"

namespace {

using Id = VekSweepLimitId;
using Limit = VekSweepLimitType;
using Operation = VekTopBooleanType;

constexpr const char* kNotMet = "TopOpInSweepLimitNotMet";

class SolidOptionsTest : public SweepFixture {
 protected:
  /// A 4 x 2 rectangle across the x axis, and that axis from -10 to 40.
  VekBody& outline = CenteredRectangle(kOrigin, 2 * kY, kZ);
  // Initialised from outline, so it has to stay declared after it. Its area is 4 * 2 = 8.
  VekBody& section = Face(outline);
  VekBody& axis = Line({-10, 0, 0}, {40, 0, 0});

  SweepPtr Bar() { return Sweep(section, axis); }
  SweepPtr Bent() { return Sweep(Face(CenteredRectangle({10, 0, 0}, 2 * kX, kZ)), GuideQ()); }
  VekBody& Wall(double from, double to) { return Box({from, -5, -5}, {to, 5, 5}); }
  VekPlane* Plane(const VekMathPoint& point, const VekMathVector& normal) {
    return factory.CreatePlane({point, normal});
  }

  // The limit is not reverted, so for either end a positive offset lies ahead of the profile and a
  // negative one behind it.
  static void Offset(const SweepPtr& sweep, Id id, double offset) {
    Adapter(sweep).SetExtrudeLimit(id, Limit::kOffset, false, offset);
  }
  static void Combine(const SweepPtr& sweep, Operation operation, VekBody& trim) {
    Adapter(sweep).SetTrim(&trim);
    Adapter(sweep).SetOperation(operation);
  }
  // Runs the sweep anew on each call, so options set since the last run count. An invalid solid is
  // reported, but its volume is still returned.
  static double SolidVolume(const SweepPtr& sweep) {
    const VekBody& solid = Run(sweep);
    EXPECT_THAT(solid, IsValidSolid());
    return Volume(solid);
  }
};

TEST_F(SolidOptionsTest, AFaceSweepsItsAreaAlongTheCentre) {
  // By Pappus: the area 8 times the length of the centre, which passes through the centroid of the face.
  EXPECT_THAT(SolidVolume(Bent()), IsAbout(8 * 10 * kPi / 2));
  EXPECT_THAT(SolidVolume(Sweep(section, GuideB())), IsAbout(8 * kLengthOfB));
}

TEST_F(SolidOptionsTest, OffsetsCountAlongTheCentreFromTheProfile) {
  const SweepPtr bar = Bar();
  // Reverted, the 3 counts backwards, to x = -3. With the end at 12 the centre lies at (-3 + 12) /
  // 2 = 4.5.
  Adapter(bar).SetExtrudeLimit(Id::kStart, Limit::kOffset, true, 3);
  Offset(bar, Id::kEnd, 12);
  const VekBody& solid = Run(bar);
  EXPECT_THAT(Volume(solid), IsAbout(8 * 15));
  EXPECT_THAT(Center(solid), IsAt({4.5, 0, 0}));

  const SweepPtr curved = Sweep(section, GuideB());
  Offset(curved, Id::kEnd, 50);
  EXPECT_THAT(SolidVolume(curved), IsAbout(8 * 50));

  const SweepPtr ring = Sweep(Face(Circle({10, 0, 0}, kY, 1)), Circle(kOrigin, kZ, 10));
  Offset(ring, Id::kStart, -5);
  Offset(ring, Id::kEnd, 35);
  EXPECT_THAT(SolidVolume(ring), IsAbout(kPi * 40));

  // The axis has only 40 ahead of the profile, so an end at 41 has to fail.
  Offset(bar, Id::kEnd, 41);
  EXPECT_TRUE(VekCatch([&] { Run(bar); }));
}

TEST_F(SolidOptionsTest, EndsOnASurface) {
  const SweepPtr bent = Bent();
  Adapter(bent).SetExtrudeLimit(Id::kEnd, Limit::kUntil, false, 0, Plane(kOrigin, kX - kY));
  EXPECT_THAT(SolidVolume(bent), IsAbout(8 * 10 * kPi / 4));

  const SweepPtr skin = Sweep(outline, axis);
  Adapter(skin).SetExtrudeLimit(Id::kStart, Limit::kUntil, true, 0, Plane({-4, 0, 0}, kX));
  // The plane x + z = 20 cuts the top at x = 19 and the bottom at 21. The lengths 23 and 25
  // average 24, so the area is still the perimeter 12 times 24.
  Adapter(skin).SetExtrudeLimit(Id::kEnd, Limit::kUntil, false, 0, Plane({20, 0, 0}, kX + kZ));
  const VekBody& tube = Run(skin);
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_THAT(Area(tube), IsAbout(12 * 24));

  // The offset 2 moves the end beyond the plane. Along the centre it gives 20 + 2; as a thickness
  // it is measured square to the plane, inclined by 45 degrees, and so adds 2 * sqrt(2) along the
  // bar.
  for (const auto& [is_thickness, length] : {std::pair(false, 22.0), std::pair(true, 20 + 2 * std::sqrt(2))}) {
    const SweepPtr bar = Bar();
    Adapter(bar).SetExtrudeLimit(Id::kEnd, Limit::kUntil, false, 2, Plane({20, 0, 0}, -kX - kZ), nullptr,
                                 VekSweepPropagation::kNone, is_thickness);
    EXPECT_THAT(SolidVolume(bar), IsAbout(8 * (10 + length)));
  }
}

TEST_F(SolidOptionsTest, AClosedCentreIsLimitedFromTheProfile) {
  // The plane x = 0 crosses the circle a quarter turn to either side of the profile. A start that
  // is not reverted drops the quarter up to the first crossing and keeps three; the other rows
  // keep one, of volume pi * 5 * pi.
  for (const auto& [id, reverted, quarters] : {std::tuple(Id::kEnd, false, 1), std::tuple(Id::kEnd, true, 1),
                                               std::tuple(Id::kStart, false, 3), std::tuple(Id::kStart, true, 1)}) {
    const SweepPtr ring = Sweep(Face(Circle({10, 0, 0}, kY, 1)), Circle(kOrigin, kZ, 10));
    Adapter(ring).SetExtrudeLimit(id, Limit::kUntil, reverted, 0, Plane(kOrigin, kX));
    EXPECT_THAT(SolidVolume(ring), IsAbout(quarters * 5 * kPi * kPi));
  }
}

TEST_F(SolidOptionsTest, ALimitBehindTheProfileNeedsTheInversion) {
  const SweepPtr bar = Bar();
  Offset(bar, Id::kStart, 0);
  Adapter(bar).SetExtrudeLimit(Id::kEnd, Limit::kUntil, false, 0, Plane({-6, 0, 0}, kX));
  EXPECT_EQ(VekCatch([&] { Run(bar); })->GetKey(), kNotMet);
  // The same sweep, after its failed run, now fills x from -6 to 0, hence the centre at -3.
  Adapter(bar).SetBooleanRelimitationMode(0, 1);
  EXPECT_THAT(Center(Run(bar)), IsAt({-3, 0, 0}));
}

TEST_F(SolidOptionsTest, ALimitingFacePropagates) {
  // The two faces meet in a sharp ridge at x = 20. Tangent propagation stays on the first,
  // extended as a plane that averages 20 over the bar's width; connected propagation takes both,
  // and x = 20 + |y| averages 21 for y from -2 to 2.
  VekBody& roof = Extrude(Polyline({{24, -4, -5}, {20, 0, -5}, {24, 4, -5}}), 10 * kZ);
  for (const auto& [propagation, length] :
       {std::pair(VekSweepPropagation::kTangent, 20), std::pair(VekSweepPropagation::kConnected, 21)}) {
    const SweepPtr bar = Bar();
    Adapter(bar).SetExtrudeLimit(Id::kEnd, Limit::kUntil, false, 0, roof.GetFaces()[0], &roof, propagation);
    EXPECT_THAT(SolidVolume(bar), IsAbout(8 * (10 + length)));
  }
}

TEST_F(SolidOptionsTest, EndsOnTheTrimBody) {
  VekBody& walls = Group({Wall(5, 8), Wall(20, 25)});
  for (const auto& [type, length] :
       {std::pair(Limit::kNext, 5), std::pair(Limit::kThroughNext, 8), std::pair(Limit::kLast, 25)}) {
    const SweepPtr bar = Bar();
    Combine(bar, Operation::kUnion, walls);
    // The walls now serve only to find the limit: the volume is the bar's alone, without the
    // walls' 300 + 500.
    Adapter(bar).SetVirtualBoolean();
    Adapter(bar).SetExtrudeLimit(Id::kEnd, type, false, 0);
    EXPECT_THAT(SolidVolume(bar), IsAbout(8 * (10 + length)));
  }
  const SweepPtr wide = Bar();
  // This box covers only the quarter of the section where y and z are above 0, so the limit is not
  // met by the whole bar.
  Adapter(wide).SetTrim(&Box({5, 0, 0}, {8, 5, 5}));
  Adapter(wide).SetExtrudeLimit(Id::kEnd, Limit::kNext, false, 0);
  EXPECT_EQ(VekCatch([&] { Run(wide); })->GetKey(), kNotMet);
}

TEST_F(SolidOptionsTest, CombinesWithTheTrimBody) {
  VekBody& block = Box({-20, -20, 0}, {20, 20, 5});
  // The block starts at z = 0 and so holds the upper half of the bent bar, of section 4 * 1. A
  // union adds the lower half to the block's 40 * 40 * 5 = 8000.
  const double half = 4 * 10 * kPi / 2;
  for (const auto& [operation, reversed, volume] :
       {std::tuple(Operation::kUnion, false, 8000 + half), std::tuple(Operation::kRemoval, false, 8000 - half),
        std::tuple(Operation::kIntersection, false, half), std::tuple(Operation::kRemoval, true, half)}) {
    const SweepPtr bent = Bent();
    Combine(bent, operation, block);
    Adapter(bent).SetReversePolarity(reversed);
    EXPECT_THAT(SolidVolume(bent), IsAbout(volume));
  }
  const SweepPtr both = Bent();
  Combine(both, Operation::kRemoval, block);
  Adapter(both).SetBothResult();
  EXPECT_THAT(SolidVolume(both), IsAbout(2 * half));
  EXPECT_THAT(Volume(*both->GetSweep2Operator()->GetBooleanResult()), IsAbout(8000 - half));
}

TEST_F(SolidOptionsTest, RelimitationKeepsOnlyThePartAtTheProfile) {
  const SweepPtr bar = Bar();
  // The profile at x = 0 lies between the walls, so the bar keeps only the stretch from -4 to 20,
  // 8 * 24, beside the walls' 200 + 500. Its ends beyond the walls are dropped.
  Combine(bar, Operation::kUnion, Group({Wall(-6, -4), Wall(20, 25)}));
  Adapter(bar).SetBooleanRelimitationMode(1);
  EXPECT_THAT(SolidVolume(bar), IsAbout(700 + 8 * 24));
}

TEST_F(SolidOptionsTest, MergesFacesOnOneSurface) {
  VekBody& flush = Box({40, -2, -1}, {50, 2, 1});
  // The box continues the bar with the same section. Merged, that makes 4 sides and 2 ends; in the
  // old shape the sides stay split at x = 40, which makes 8 + 2.
  for (const bool old_shape : {false, true}) {
    const SweepPtr bar = Bar();
    Combine(bar, Operation::kUnion, flush);
    if (old_shape) Adapter(bar).SetOldShapeRequested();
    EXPECT_EQ(Run(bar).GetFaces().size(), old_shape ? 10u : 6u);
  }
  const SweepPtr rod = Sweep(Face(Circle(kOrigin, kX, 1)), Cut(axis, 3));
  rod->SetSimplification();
  const VekBody& solid = Run(rod);
  EXPECT_THAT(solid, IsValidSolid());
  EXPECT_EQ(solid.GetFaces().size(), 4u);
  EXPECT_THAT(Volume(solid), IsAbout(50 * kPi));
}

TEST_F(SolidOptionsTest, ClosesTheProfile) {
  const SweepPtr pipe = Sweep(Group({Circle(kOrigin, kX, 2), Circle(kOrigin, kX, 1)}), GuideB());
  Adapter(pipe).SetProfileClosure();
  EXPECT_THAT(SolidVolume(pipe), IsAbout(3 * kPi * kLengthOfB));

  // A line that stops short of both walls of a bracket gives a gusset, whichever way it runs.
  VekBody& bracket =
      Extrude(Face(Polygon({{-5, -1, -1}, {-5, 10, -1}, {-5, 10, 0}, {-5, 0, 0}, {-5, 0, 10}, {-5, -1, 10}})), 20 * kX);
  // The line lies on y + z = 6. Extended to the walls y = 0 and z = 0 it closes a triangle of 6 *
  // 6 / 2 = 18, swept over 3; the bracket is 21 * 20.
  VekBody& slope = Line({0, 5, 1}, {0, 1, 5});
  for (VekBody* line : {&slope, &Reversed(slope)}) {
    const SweepPtr gusset = Sweep(*line, Line(kOrigin, {3, 0, 0}));
    Combine(gusset, Operation::kUnion, bracket);
    Adapter(gusset).SetProfileClosure();
    EXPECT_THAT(SolidVolume(gusset), IsAbout(21 * 20 + 18 * 3));
  }

  // Through a block it leaves two sides, and the polarity chooses.
  for (const bool reversed : {false, true}) {
    // The plane z = 2 splits the block of 1000 into 300 above and 700 below. The default polarity
    // removes the upper part.
    const SweepPtr step = Sweep(Line({0, -1, 2}, {0, 1, 2}), axis);
    Combine(step, Operation::kRemoval, Wall(-2, 8));
    Adapter(step).SetProfileClosure();
    Adapter(step).SetReversePolarity(reversed);
    EXPECT_THAT(SolidVolume(step), IsAbout(reversed ? 300 : 700));
  }
}

TEST_F(SolidOptionsTest, LimitsAnOpenProfile) {
  const SweepPtr strip = Sweep(Line({0, -2, 0}, {0, 2, 0}), axis);
  // Limits across the profile count from the guide at y = 0, not from the ends of the line. The
  // start moves in from -2 to -1 and the end out from 2 to 7: 8 wide, centred at y = 3.
  Offset(strip, Id::kStartProfile, -1);
  Adapter(strip).SetExtrudeLimit(Id::kEndProfile, Limit::kUntil, false, 0, Plane({0, 7, 0}, kY));
  const VekBody& skin = Run(strip);
  EXPECT_THAT(Area(skin), IsAbout(8 * 50));
  EXPECT_THAT(Center(skin), IsAt({15, 3, 0}));
}

TEST_F(SolidOptionsTest, SweepsAStripAlongTheProfile) {
  const double thicknesses[] = {0.5, 0.1};
  VekBody& angle = Polyline({{0, 4, 0}, kOrigin, {0, 0, 3}});
  // Not neutral, 0.5 goes inwards and 0.1 outwards: the rectangle grows to 4.2 by 2.2 around a
  // hole of 3 by 1. Neutral, half of the sum 0.6 goes to either side, and the area is the
  // profile's length times 0.6.
  for (const auto& [profile, neutral, area] :
       {std::tuple(&outline, false, 4.2 * 2.2 - 3 * 1), std::tuple(&section, true, 12 * 0.6),
        std::tuple(&Circle(kOrigin, -kX, 2), false, kPi * (2.1 * 2.1 - 1.5 * 1.5)),
        std::tuple(&angle, true, 7 * 0.6)}) {
    const SweepPtr thin = Sweep(*profile, GuideB());
    Adapter(thin).SetThinSolidMode(true, neutral, thicknesses);
    const VekBody& solid = Run(thin);
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_THAT(Volume(solid), IsAbout(area * kLengthOfB));  // The guide turns as much one way as the other.
  }
}

TEST_F(SolidOptionsTest, TheReferencePlaneHoldsTheStripOfAStraightProfile) {
  const double thicknesses[] = {1, 0};
  const SweepPtr wall = Sweep(Line({0, -2, 0}, {0, 2, 0}), axis);
  Adapter(wall).SetThinSolidMode(true, false, thicknesses);
  EXPECT_THAT(Center(Run(wall)), IsAt({15, 0, 0.5}));
  // The thickness 1 is now laid out in the plane x + z = 0, at 45 degrees to the axis, so square
  // to the axis it measures 1 / sqrt(2).
  Adapter(wall).SetRefPlane({kOrigin, kX + kZ});
  EXPECT_THAT(SolidVolume(wall), IsAbout(4 * 50 / std::sqrt(2)));
}

TEST_F(SolidOptionsTest, UnitesASolidThatRunsThroughItself) {
  // Three quarters of a turn between two lines that cross at a right angle.
  VekBody& loop = Chain({Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, 10, 0}, -kY, kX), 10, 0, 1.5 * kPi),
                         Line({10, 10, 0}, {10, -10, 0})});
  // The last line crosses the first at (10, 0, 0). The union counts the common 4 by 4 by 2 once,
  // so 32 comes off the area times the length.
  const SweepPtr knot = Sweep(section, loop);
  Adapter(knot).SetBooleanTwistReduction(true);
  EXPECT_THAT(SolidVolume(knot), IsAbout(8 * (40 + 15 * kPi) - 4 * 4 * 2));

  // Here one surface runs through itself.
  VekBody& curl = Bezier({kOrigin, {90, 0, 0}, {40, 60, 1}, {20, -30, 2}});
  const SweepPtr tube = Sweep(Face(Circle(kOrigin, kX, 2)), curl);
  Adapter(tube).SetBooleanTwistReduction(true);
  // What the union saved against area times length. Without a union it would be about 0, and the
  // lower bound would fail.
  const double overlap = 4 * kPi * Length(curl) - SolidVolume(tube);
  EXPECT_THAT(overlap, testing::AllOf(testing::Gt(20), testing::Lt(60)));
}

TEST_F(SolidOptionsTest, AFaceWhoseBordersCrossIsATwist) {
  // The line reaches 4 past the arc's centre, so its first and last positions, on the x and y
  // axes, cross at the origin.
  const SweepPtr fan = Sweep(Line({10, 0, 0}, {-4, 0, 0}), GuideQ());
  EXPECT_EQ(VekCatch([&] { Run(fan); })->GetKey(), "TopOpInSweepTopologicalTwist_ERR_7027");
}

}  // namespace

namespace {

/// A solid that does not run through itself comes out of the global reduction as the sweep makes it: mitred at each
/// corner, of the profile's area times the guide's length. The reduction cuts the guide into parts at its turns and
/// must not cut one just past a corner, where the mitre finds no room.
TEST_F(SolidOptionsTest, TheReductionLeavesASolidThatDoesNotCrossItselfWhole) {
  // With c = 0.5 and s = 0.866 the second leg heads along (-0.5, 0.866), a turn of 120 degrees;
  // swapped, they give 150.
  const double c = std::cos(kPi / 3), s = std::sin(kPi / 3);
  const struct {
    const char* name;
    Points points;
    double length;
  } guides[] = {
      {"U", {kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}, 60},
      {"Z", {kOrigin, {20, 0, 0}, {20, 20, 0}, {40, 20, 0}}, 60},
      {"stair out of plane", {kOrigin, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}, 60},
      // One corner that turns past the limit of a part by itself.
      {"L of 120 degrees", {kOrigin, {20, 0, 0}, {20 - 20 * c, 20 * s, 0}}, 40},
      {"L of 150 degrees", {kOrigin, {20, 0, 0}, {20 - 20 * s, 20 * c, 0}}, 40},
  };
  for (const auto& [name, points, length] : guides) {
    for (const bool disc : {false, true}) {
      SCOPED_TRACE(VekText(name, disc ? ", disc" : ", rectangle"));
      // Small enough for the sharp corners' mitres to stay clear of the other leg.
      const double size = length < 60 ? 0.5 : 1;
      VekBody& profile =
          disc ? Face(Circle(kOrigin, kX, 3 * size)) : Face(CenteredRectangle(kOrigin, 3 * size * kY, size * kZ));
      const double area = disc ? kPi * 9 * size * size : 12 * size * size;
      const SweepPtr sweep = Sweep(profile, Polyline(points));
      Adapter(sweep).SetBooleanTwistReduction(true);
      EXPECT_THAT(SolidVolume(sweep), IsAbout(area * length));
    }
  }
}

}  // namespace
