#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/sewing/expand_volume.h>

#include <cmath>
#include <functional>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"

namespace {

// Tools of revolution about x, from half profiles in the plane y = 0 (x along the axis, z the radius), and the skins
// that such a tool sweeps when it moves: each skin is built exactly, face by face, from the envelope condition (the
// surface normal is perpendicular to the velocity).
class ExpandVolumeTest : public KernelTest {
 protected:
  static VekMathPoint P(double x, double z) { return {x, 0, z}; }

  /// The solid of revolution of a profile from the axis back to the axis.
  VekBody& Tool(const Bodies& profile) {
    Bodies closed = profile;
    closed.push_back(Line(EndOf(closed.back()), StartOf(closed.front())));
    return Revolve(Face(Chain(closed)), kOrigin, kX);
  }

  /// The cylinder of radius 5 from x = 0 to 10, sharp or with both rims rounded by `rim`.
  VekBody& Cutter(double rim) {
    if (rim == 0) return Tool({Line(P(0, 0), P(0, 5)), Line(P(0, 5), P(10, 5)), Line(P(10, 5), P(10, 0))});
    const double d = rim * (1 - std::sqrt(0.5));
    return Tool({Line(P(0, 0), P(0, 5 - rim)), ArcThrough(P(0, 5 - rim), P(d, 5 - d), P(rim, 5)),
                 Line(P(rim, 5), P(10 - rim, 5)), ArcThrough(P(10 - rim, 5), P(10 - d, 5 - d), P(10, 5 - rim)),
                 Line(P(10, 5 - rim), P(10, 0))});
  }

  /// The capsule of radius 5 from x = 0 to 30.
  VekBody& Capsule() {
    const double s = 5 * std::sqrt(0.5);
    return Tool({ArcThrough(P(0, 0), P(5 - s, s), P(5, 5)), Line(P(5, 5), P(25, 5)),
                 ArcThrough(P(25, 5), P(25 + s, s), P(30, 0))});
  }

  /// The outline, in the plane y = 0, of the tool's section where its normal is perpendicular to y; swept along y it
  /// is the envelope of a translation along y.
  VekBody& SectionAcrossY(double rim) {
    if (rim == 0) return Polygon({P(0, -5), P(0, 5), P(10, 5), P(10, -5)});
    const double d = rim * (1 - std::sqrt(0.5)), a = 5 - rim;
    return Chain({Line(P(0, -a), P(0, a)), ArcThrough(P(0, a), P(d, 5 - d), P(rim, 5)), Line(P(rim, 5), P(10 - rim, 5)),
                  ArcThrough(P(10 - rim, 5), P(10 - d, 5 - d), P(10, a)), Line(P(10, a), P(10, -a)),
                  ArcThrough(P(10, -a), P(10 - d, d - 5), P(10 - rim, -5)), Line(P(10 - rim, -5), P(rim, -5)),
                  ArcThrough(P(rim, -5), P(d, d - 5), P(0, -a))});
  }

  static VekMathPoint StartOf(const VekBody& wire) { return wire.GetEdges().front()->GetStartPoint(); }
  static VekMathPoint EndOf(const VekBody& wire) { return wire.GetEdges().back()->GetEndPoint(); }

  VekBody& Expand(const VekBody& tools, const VekBody& skin) {
    return Run(VekCreateExpandVolumeToSkins(factory, top_data, tools, skin));
  }

  void ExpectSoundLump(const VekBody& solid, double volume, double relative = 1e-4) {
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_EQ(solid.GetDomains().size(), 1u);
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    EXPECT_NEAR(Volume(solid), volume, relative * volume);
  }
};

TEST_F(ExpandVolumeTest, ToolsMovedAcrossTheirAxisCloseWithTheirEnvelope) {
  // A translation by 40 along y: the tool at both ends, and between them the section's area times 40.
  struct Case {
    double rim;
    double tool_volume, section_area;
  };
  for (const auto& [rim, tool_volume, section_area] : {
           Case{0, 250 * kPi, 100},
           // Each rim takes away the revolved corner (1 - pi / 4) whose centroid lies 4 + 2 / (3 (4 - pi)) from x.
           Case{1, 250 * kPi - 2 * 2 * kPi * (4 + 2 / (3 * (4 - kPi))) * (1 - kPi / 4), 100 - 4 * (1 - kPi / 4)},
       }) {
    SCOPED_TRACE(rim);
    const VekBody& start = Cutter(rim);
    ASSERT_NEAR(Volume(start), tool_volume, 1e-6 * tool_volume);
    const VekBody& tools = Group({start, Moved(start, 40 * kY)});
    const VekBody& skin = Extrude(SectionAcrossY(rim), 40 * kY);
    journal.Clear();
    const VekBody& solid = Expand(tools, skin);
    ExpectSoundLump(solid, tool_volume + 40 * section_area);
    EXPECT_TRUE(AccountsFor(journal, solid, {&tools, &skin}));
    // Every face of the skin is in the result; the rest comes from the outer halves of the tools.
    std::size_t from_skin = 0;
    for (VekFace* face : solid.GetFaces()) {
      std::vector<VekFace*> origins = journal.FindFirsts<VekFace>(*face);
      if (skin.Contains(*face) || tools.Contains(*face)) origins = {face};
      ASSERT_EQ(origins.size(), 1u);
      if (skin.Contains(*origins.front())) {
        ++from_skin;
        continue;
      }
      ASSERT_TRUE(tools.Contains(*origins.front()));
      const double y = Center(*VekBody::Create(*face)).y;
      EXPECT_TRUE(y < 0 || y > 40) << y;
    }
    EXPECT_EQ(from_skin, skin.GetFaces().size());
  }
}

TEST_F(ExpandVolumeTest, ToolsMeetingTheSkinAcrossWholeFacesOrOnlyAtLines) {
  const VekBody& capsule = Capsule();
  ASSERT_NEAR(Volume(capsule), 2000 * kPi / 3, 1e-3);
  {
    SCOPED_TRACE("along its own axis: the skin is the cylinder between the hemispheres' rims");
    const VekBody& skin = Extrude(Circle({25, 0, 0}, kX, 5), 20 * kX);
    ExpectSoundLump(Expand(Group({capsule, Moved(capsule, 40 * kX)}), skin), 25 * kPi * 60 + 500 * kPi / 3);
  }
  {
    SCOPED_TRACE("across its axis: planes tangent to the cylinder and half cylinders round the hemispheres");
    const VekBody& loop = Chain({Line(P(5, 5), P(25, 5)), ArcThrough(P(25, 5), P(30, 0), P(25, -5)),
                                 Line(P(25, -5), P(5, -5)), ArcThrough(P(5, -5), P(0, 0), P(5, 5))});
    const VekBody& skin = Extrude(loop, 40 * kY);
    ExpectSoundLump(Expand(Group({capsule, Moved(capsule, 40 * kY)}), skin), 2000 * kPi / 3 + 8000 + 1000 * kPi);
  }
}

TEST_F(ExpandVolumeTest, VolumesThatShareAToolPositionUnite) {
  // Two legs of a motion: 40 along y, then 30 along z. Both volumes hold the tool at the corner, whose faces they
  // share.
  const VekBody& start = Cutter(0);
  const VekBody& corner = Moved(start, 40 * kY);
  const VekBody& first = Expand(Group({start, corner}), Extrude(SectionAcrossY(0), 40 * kY));
  const VekBody& section = Polygon({{0, 35, 0}, {0, 45, 0}, {10, 45, 0}, {10, 35, 0}});
  const VekBody& second = Expand(Group({corner, Moved(corner, 30 * kZ)}), Extrude(section, 30 * kZ));
  ExpectSoundLump(second, 250 * kPi + 3000);
  const VekBody& both = Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kUnion, first, second));
  ExpectSoundLump(both, 250 * kPi + 4000 + 3000 - 10 * (25 - 25 * kPi / 4));
}

TEST_F(ExpandVolumeTest, TubeOfBallsIsACapsule) {
  // Where the cylinder meets the balls their surfaces are tangent along the equators.
  const VekBody& ball = Sphere(kOrigin, 5);
  const VekBody& skin = Extrude(Circle(kOrigin, kZ, 5), 40 * kZ);
  ExpectSoundLump(Expand(Group({ball, Moved(ball, 40 * kZ)}), skin), 1000 * kPi + 500 * kPi / 3);
}

TEST_F(ExpandVolumeTest, AnApproximateSkinClosesWithinItsTolerance) {
  // The tube between the balls fitted through points, as an envelope engine gives it: two NURBS halves that stand off
  // the balls' equators by the fitting error.
  const auto half = [&](double from) {
    std::vector<Points> rows;
    for (int k = 0; k <= 4; ++k) {
      Points row;
      for (int i = 0; i <= 8; ++i) {
        const double angle = from + kPi * i / 8;
        row.push_back({5 * std::cos(angle), 5 * std::sin(angle), 10.0 * k});
      }
      rows.push_back(row);
    }
    return std::cref(NurbsFace(rows));
  };
  const VekBody& skin = Sew({half(0), half(kPi)});
  const VekBody& ball = Sphere(kOrigin, 5);
  const double off = MaxDistance(skin, Extrude(Circle(kOrigin, kZ, 5), 40 * kZ));
  ASSERT_GT(off, 1e-5);
  const auto expand = VekCreateExpandVolumeToSkins(factory, top_data, Group({ball, Moved(ball, 40 * kZ)}), skin);
  expand->SetTolerance(std::max(factory.GetResolution(), 2 * off));
  const VekBody& solid = Run(expand);
  ExpectSoundLump(solid, 1000 * kPi + 500 * kPi / 3, 1e-3);
}

TEST_F(ExpandVolumeTest, ACapsuleAlongAnArcClosesWithItsFittedEnvelope) {
  // The capsule moves without turning along the arc c(t) = (0, R sin t, R (1 - cos t)), t in [0, pi / 2], across its
  // axis. Its envelope, fitted through points as an envelope engine gives it: two strips of the cylinder, x in
  // [5, 25] at c(t) +- 5 n(t) with n(t) = (0, -sin t, cos t), and two half tubes round the balls' paths, whose free
  // edges are half great circles through the poles on the axis (at t = 0 along the seam of the tool's spheres).
  // Steiner: the cylinder's 20 times the disc swept along the arc, 10 L + 25 pi, and the tube of the balls,
  // 25 pi L + 500 pi / 3, for the arc's length L = R pi / 2, as the curvature radius R stays above 5.
  constexpr double kR = 20, kTurn = kPi / 2, kLength = kR * kTurn;
  const double volume = 20 * (10 * kLength + 25 * kPi) + 25 * kPi * kLength + 500 * kPi / 3;
  const auto centre = [&](double t) { return VekMathPoint(0, kR * std::sin(t), kR * (1 - std::cos(t))); };
  const auto normal = [&](double t) { return VekMathVector(0, -std::sin(t), std::cos(t)); };
  const VekBody& capsule = Capsule();
  const VekBody& tools = Group({capsule, Moved(capsule, centre(kTurn) - kOrigin)});
  // One sheet through rows along the arc; every sheet takes the same parameters along it, so that neighbours share
  // their common edge exactly.
  constexpr int kRows = 12;
  const auto sheet = [&](int across, const std::function<VekMathPoint(double, double)>& at) -> const VekBody& {
    VekSurfaceGrid grid{.points = {}, .v_count = across + 1};
    for (int k = 0; k <= kRows; ++k) grid.u_parameters.push_back(kTurn * k / kRows);
    for (int i = 0; i <= across; ++i) grid.v_parameters.push_back(static_cast<double>(i) / across);
    for (const double t : grid.u_parameters)
      for (const double s : grid.v_parameters) grid.points.push_back(at(t, s));
    return Skin(*VekInterpolateSurface(factory, grid));
  };
  const VekBody& exact = Group({Revolve(Line(P(5, 5), P(25, 5)), {0, 0, kR}, kX, kTurn),
                                Revolve(Line(P(5, -5), P(25, -5)), {0, 0, kR}, kX, kTurn),
                                Revolve(ArcThrough(P(25, -5), P(30, 0), P(25, 5)), {0, 0, kR}, kX, kTurn),
                                Revolve(ArcThrough(P(5, -5), P(0, 0), P(5, 5)), {0, 0, kR}, kX, kTurn)});
  // Across the half tubes: an even count of points puts one on the pole, an odd one passes it by the fitting error.
  for (const int across : {16, 15}) {
    SCOPED_TRACE(across);
    const auto tube = [&](double x, double side) -> const VekBody& {
      return sheet(across, [=](double t, double s) {
        const double a = kPi * (s - 0.5);
        return centre(t) + VekMathVector(x + side * 5 * std::cos(a), 0, 0) + 5 * std::sin(a) * normal(t);
      });
    };
    const auto strip = [&](double side) -> const VekBody& {
      return sheet(
          4, [=](double t, double s) { return centre(t) + VekMathVector(5 + 20 * s, 0, 0) + side * 5 * normal(t); });
    };
    const VekBody& skin = Sew({tube(25, 1), tube(5, -1), strip(1), strip(-1)});
    ASSERT_EQ(skin.GetDomains().size(), 1u);
    const double off = MaxDistance(skin, exact);
    ASSERT_GT(off, 1e-6);  // not on the tools but within the tolerance of them
    const auto expand = VekCreateExpandVolumeToSkins(factory, top_data, tools, skin);
    expand->SetTolerance(std::max(factory.GetResolution(), 2 * off));
    ExpectSoundLump(Run(expand), volume, 1e-3);
  }
}

TEST_F(ExpandVolumeTest, OverlappingToolPositionsAreUnitedFirst) {
  const VekBody& ball = Sphere(kOrigin, 5);
  const VekBody& skin = Extrude(Circle(kOrigin, kZ, 5), 4 * kZ);
  ExpectSoundLump(Expand(Group({ball, Moved(ball, 4 * kZ)}), skin), 100 * kPi + 500 * kPi / 3);
}

TEST_F(ExpandVolumeTest, TheSewFormKeepsTheSideItIsGiven) {
  // A box, and a lid over its top face whose free edges are the top face's own: facing out of the result, the lid
  // replaces the top face; facing into it, it encloses no matter and nothing is sewn.
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  const VekBody& walls = Extrude(Polygon({{0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}}), {0, 0, 5});
  const VekBody& cap = Face(Polygon({{0, 0, 15}, {10, 0, 15}, {10, 10, 15}, {0, 10, 15}}));
  const VekBody& lid = Sew({walls, cap});
  const auto sewn_with = [&](const VekBody& skin, int side) {
    const auto sew = VekCreateSewSkin(factory, top_data, box, skin);
    sew->SetSide(side);
    return VekCatch([&] { ExpectSoundLump(Run(sew), 1500); });
  };
  for (const VekBody* skin : {&lid, static_cast<const VekBody*>(&Reversed(lid))}) {
    const bool outward = !sewn_with(*skin, 1);
    const VekRef<VekError> inward = sewn_with(*skin, 0);
    EXPECT_NE(outward, !inward);
    const VekRef<VekError> failure = outward ? inward : sewn_with(*skin, 1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->GetKey(), "VekKVXVolSwpNoSolid_ERR_2100");
  }
}

TEST_F(ExpandVolumeTest, SkinsThatCannotCloseFailCleanly) {
  const VekBody& start = Cutter(0);
  const VekBody& tools = Group({start, Moved(start, 40 * kY)});
  const VekBody& full = Extrude(SectionAcrossY(0), 40 * kY);
  EXPECT_NO_THROW(Expand(tools, full));
  const VekBody& short_skin = Extrude(SectionAcrossY(0), 30 * kY);
  const VekBody& leaky = Extrude(Polyline({P(0, -5), P(0, 5), P(10, 5), P(10, -5)}), 40 * kY);
  for (const VekBody* skin : {&short_skin, &leaky}) {
    EXPECT_TRUE(FailsCleanly([&] { Expand(tools, *skin); }, "VekKVXVolSwpNoSolid_ERR_2100"));
  }
  EXPECT_TRUE(FailsCleanly([&] { Expand(full, full); }, "TopOpInInvalidGeometry"));
}

}  // namespace
