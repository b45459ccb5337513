#include <korvex/unfold/shell_flattener.h>
#include <korvex/unfold/shell_unfold.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"
#include "unfold/unfold_shapes.h"

namespace {

class ShellFlattener : public KernelTest {
 protected:
  using Flattener = std::unique_ptr<VekTopShellFlattener>;

  /// The edge of the body whose middle is at `middle`.
  static VekEdge& EdgeAt(const VekBody& body, const VekMathPoint& middle) {
    for (VekEdge* edge : body.GetEdges()) {
      if (edge->GetMidPoint().DistanceTo(middle) < 1e-6) return *edge;
    }
    throw std::runtime_error("no such edge");
  }

  Flattener Create(VekBody& sheet, VekEdge& reference) {
    return Flattener(VekCreateTopShellFlattener(&factory, &top_data, &sheet, nullptr, &reference, nullptr));
  }

  /// A sheet of 30 x 20 in z = 0 from x = 0, bent up sharply along x = 30 into a face of 15 x 20.
  VekBody& SharpL() { return Extrude(Polyline({{0, 0, 0}, {30, 0, 0}, {30, 0, 15}}), {0, 20, 0}); }

  /// The extent of a flat body along two directions of its plane.
  static std::pair<double, double> Extent(const VekBody& body, const VekMathVector& x, const VekMathVector& y) {
    double low_x = 1e9, high_x = -1e9, low_y = 1e9, high_y = -1e9;
    for (const VekMathPoint& point : SamplePoints(body, 16)) {
      low_x = std::min(low_x, (point - kOrigin).Dot(x)), high_x = std::max(high_x, (point - kOrigin).Dot(x));
      low_y = std::min(low_y, (point - kOrigin).Dot(y)), high_y = std::max(high_y, (point - kOrigin).Dot(y));
    }
    return {high_x - low_x, high_y - low_y};
  }

  static bool InPlaneZ0(const VekBody& body) {
    for (const VekMathPoint& point : SamplePoints(body, 16))
      if (std::abs(point.z) > 1e-3) return false;
    return true;
  }
};

// The journal names for each flat face exactly the folded face it comes from, which has the same area.
void ExpectFacesJournalled(const VekNoxJournalList& journal, const VekBody& folded, const VekBody& flat,
                           int strips = 0) {
  int from_faces = 0, from_edges = 0;
  for (const VekFace* face : flat.GetFaces()) {
    const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
    ASSERT_EQ(firsts.size(), 1u);
    if (const VekFace* origin = firsts.front()->As<VekFace>()) {
      EXPECT_TRUE(folded.Contains(*origin));
      EXPECT_NEAR(Area(*origin), Area(*face), 1e-4 * Area(*face));
      ++from_faces;
    } else {
      ASSERT_TRUE(firsts.front()->As<VekEdge>());
      EXPECT_TRUE(folded.Contains(*firsts.front()->As<VekEdge>()));
      ++from_edges;
    }
  }
  EXPECT_EQ(from_faces, static_cast<int>(folded.GetFaces().size()));
  EXPECT_EQ(from_edges, strips);
}

TEST_F(ShellFlattener, LaysPlaneCylinderPlaneFlatFromTheFirstPlane) {
  VekBody& profile =
      Chain({Line(kOrigin, {30, 0, 0}),
             Arc(VekMathPlane({30, 0, 5}, VekMathVector{0, 0, -1}, VekMathVector{1, 0, 0}), 5, 0, kPi / 2),
             Line({35, 0, 5}, {35, 0, 20})});
  VekBody& sheet = Extrude(profile, {0, 20, 0});
  ASSERT_EQ(sheet.GetFaces().size(), 3u);
  VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {0, 10, 0})));
  EXPECT_TRUE(InPlaneZ0(flat));
  const auto [length, width] = Extent(flat, kX, kY);
  EXPECT_NEAR(length, 30 + 2.5 * kPi + 15, 1e-4);
  EXPECT_NEAR(width, 20, 1e-4);
  EXPECT_NEAR(Area(flat), 52.85398 * 20, 1e-4 * 52.85398 * 20);
  // The first face is unmoved: its four corners are vertices of the flat result.
  for (const VekMathPoint& corner :
       {VekMathPoint(0, 0, 0), VekMathPoint(30, 0, 0), VekMathPoint(0, 20, 0), VekMathPoint(30, 20, 0)}) {
    EXPECT_TRUE(std::ranges::any_of(flat.GetVertices(),
                                    [&](const VekVertex* v) { return v->GetPosition().DistanceTo(corner) < 1e-6; }));
  }
  ExpectFacesJournalled(journal, sheet, flat);
}

TEST_F(ShellFlattener, OpensASharpBendIntoAStrip) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  VekEdge& bend = EdgeAt(sheet, {30, 10, 0});
  flattener->SetZeroBendRadiusEdges({&bend}, {4}, {0.5});
  VekBody& flat = Run(flattener);
  EXPECT_EQ(flat.GetFaces().size(), 3u);
  EXPECT_TRUE(InPlaneZ0(flat));
  const auto [length, width] = Extent(flat, kX, kY);
  EXPECT_NEAR(length, 47, 1e-4);
  EXPECT_NEAR(width, 20, 1e-4);
  EXPECT_NEAR(Area(flat), 47 * 20, 1e-4 * 47 * 20);
  ExpectFacesJournalled(journal, sheet, flat, 1);
  for (const VekFace* face : flat.GetFaces()) {
    const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
    if (firsts.size() == 1 && firsts.front() == &bend) {
      EXPECT_NEAR(Area(*face), 2 * 20, 1e-6);
    }
  }
}

TEST_F(ShellFlattener, LaysAPlaneAndAnExtrudedBezierFlat) {
  VekBody& profile = Chain({Line({-30, 0, 0}, kOrigin), Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}})});
  VekBody& sheet = Extrude(profile, {0, 0, 20});
  VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {-30, 0, 10})));
  EXPECT_TRUE(std::ranges::all_of(SamplePoints(flat, 16), [](const VekMathPoint& p) { return std::abs(p.y) < 1e-3; }));
  const auto [length, height] = Extent(flat, kX, kZ);
  EXPECT_NEAR(length, 30 + kBezierLength, 1e-3);
  EXPECT_NEAR(height, 20, 1e-4);

  // From the far end of the curved face: it is laid into its tangent plane along that edge, the plate follows.
  VekBody& from_curve = Run(Create(sheet, EdgeAt(sheet, {30, 0, 10})));
  EXPECT_NEAR(Area(from_curve), (30 + kBezierLength) * 20, 1e-3 * 20);
  const VekMathVector along = VekMathVector(10, 10, 0).Normalized();  // the Bezier's tangent at its end is (1, 1, 0)
  const auto [curve_length, curve_height] = Extent(from_curve, along, kZ);
  EXPECT_NEAR(curve_length, 30 + kBezierLength, 1e-3);
  EXPECT_NEAR(curve_height, 20, 1e-4);
  EXPECT_TRUE(std::ranges::any_of(from_curve.GetVertices(), [](const VekVertex* v) {
    return v->GetPosition().DistanceTo({30, 0, 0}) < 1e-6;
  }));
}

// The flattener cuts the pattern along the outlines only; the unfold keeps the hole.
TEST_F(ShellFlattener, LeavesHolesOutOfThePattern) {
  VekBody& plate = Face(Rectangle(kOrigin, 30, 20), {Rectangle({10, 5, 0}, 10, 10)});
  VekBody& flat = Run(Create(plate, EdgeAt(plate, {15, 0, 0})));
  ASSERT_EQ(flat.GetFaces().size(), 1u);
  EXPECT_EQ(flat.GetFaces().front()->GetNbLoops(), 1);
  EXPECT_NEAR(Area(flat), 600, 1e-6);
  VekBody& unfolded =
      Run(VekCreateTopShellUnfold(&factory, &top_data, &plate, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  EXPECT_NEAR(Area(unfolded), 500, 1e-6);
}

TEST_F(ShellFlattener, RefusesABendOnTheBorder) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {15, 0, 0})}, {4}, {0.5});
  EXPECT_TRUE(FailsCleanly([&] { flattener->Run(); }, "TopOpInInvalidGeometry"));
}

// A torus face alone has no face to be laid along: a bend lies between two faces.
TEST_F(ShellFlattener, RefusesATorusFaceLaidFirst) {
  VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), 30, 5);
  VekSurLimits quarter = torus.GetLimits();
  quarter.u = {quarter.u.low, quarter.u.At(0.25)};
  quarter.v = {quarter.v.low, quarter.v.At(0.25)};
  torus.SetLimits(quarter);
  VekBody& flange = Skin(torus);
  Flattener flattener = Create(flange, *flange.GetEdges().front());
  EXPECT_TRUE(FailsCleanly([&] { flattener->Run(); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
}

// A pipe elbow's sheet: a quarter of a torus of radii R and r, over the minor angles -a to a, between two pieces of
// pipe of radius r that end in its minor circles. The torus is laid as a band along the straight image of the first
// pipe's end, as wide as its arc across at the middle of that edge, (R + r) pi / 2, and the second pipe follows it.
class TorusBend : public ShellFlattener {
 protected:
  static constexpr double kMajor = 30, kMinor = 5, kHalf = kPi / 4, kFirst = 20, kSecond = 15;

  /// The minor arc of the torus at the end of the elbow that points along `radial`.
  VekBody& MinorArc(const VekMathVector& radial) {
    return Arc(VekMathPlane(kOrigin + kMajor * radial, radial, kZ), kMinor, middle_ - kHalf, middle_ + kHalf);
  }
  VekBody& Pipe(const VekMathVector& radial, const VekMathVector& length) { return Extrude(MinorArc(radial), length); }
  /// The elbow after a piece of pipe, or after the flat segment between the first minor arc and its chord.
  VekBody& Elbow(bool with_second, bool first_flat = false) {
    VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), kMajor, kMinor);
    VekSurLimits limits = torus.GetLimits();
    limits.u = {limits.u.low, limits.u.At(0.25)};
    limits.v = {limits.v.At((middle_ - kHalf) / (2 * kPi)), limits.v.At((middle_ + kHalf) / (2 * kPi))};
    torus.SetLimits(limits);
    torus_ = &Skin(torus);
    const VekMathPoint start = kOrigin + kMajor * kX + kMinor * VekMathVector(std::cos(kHalf), 0, -std::sin(kHalf));
    const VekMathPoint end = kOrigin + kMajor * kX + kMinor * VekMathVector(std::cos(kHalf), 0, std::sin(kHalf));
    Bodies skins = {first_flat ? Face(Chain({MinorArc(kX), Line(end, start)})) : Pipe(kX, {0, -kFirst, 0}), *torus_};
    if (with_second) skins.push_back(Pipe(kY, {-kSecond, 0, 0}));
    return Sew(skins);
  }
  VekBody* torus_ = nullptr;
  double middle_ = 0;  // the minor angle at the middle of the sheet: 0 on the outside of the elbow, pi inside
};

TEST_F(TorusBend, LaysAnElbowSheetFlatWithTheTorusAsABand) {
  VekBody& sheet = Elbow(true);
  ASSERT_EQ(sheet.GetFaces().size(), 3u);
  VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {kMajor + kMinor * std::cos(0.0), -kFirst, 0})));
  // The first pipe is laid into its tangent plane at the middle of its free end: x = R + r.
  EXPECT_TRUE(std::ranges::all_of(SamplePoints(flat, 16),
                                  [](const VekMathPoint& p) { return std::abs(p.x - (kMajor + kMinor)) < 1e-4; }));
  const double band = (kMajor + kMinor) * kPi / 2, across = 2 * kHalf * kMinor;
  const auto [length, width] = Extent(flat, kY, kZ);
  EXPECT_NEAR(length, kFirst + band + kSecond, 1e-4);
  EXPECT_NEAR(width, across, 1e-4);
  EXPECT_NEAR(Area(flat), (kFirst + band + kSecond) * across, 1e-4 * Area(flat));
  const OcctVerdict verdict = CheckWithOcct(flat);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_FALSE(verdict.self_crossing) << verdict.faults;

  // Each flat face comes from its own folded face; the pipes keep their areas and the band is band x across, where the
  // torus has r pi / 2 (2 a R + 2 r sin a).
  ASSERT_EQ(flat.GetFaces().size(), 3u);
  const VekFace& folded_torus = *torus_->GetFaces().front();
  for (const VekFace* face : flat.GetFaces()) {
    const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
    ASSERT_EQ(firsts.size(), 1u);
    const VekFace* origin = firsts.front()->As<VekFace>();
    ASSERT_TRUE(origin && sheet.Contains(*origin));
    if (origin->GetSurface()->As<VekTorus>()) {
      EXPECT_NEAR(Area(*face), band * across, 1e-4 * band * across);
      EXPECT_NEAR(Area(*origin), kMinor * kPi / 2 * (2 * kHalf * kMajor + 2 * kMinor * std::sin(kHalf)),
                  1e-4 * Area(*origin));
      EXPECT_NEAR(Area(folded_torus), Area(*origin), 1e-9);
    } else {
      EXPECT_NEAR(Area(*face), Area(*origin), 1e-4 * Area(*face));
    }
  }
  Flattener again = Create(sheet, EdgeAt(sheet, {kMajor + kMinor, -kFirst, 0}));
  EXPECT_TRUE(RunsAndReplays(*again));
}

// On the inside of the elbow the band, (R - r) pi / 2 wide, is smaller than the torus, r pi / 2 (2 a R - 2 r sin a):
// the pipe beyond still hangs on the band's far side.
TEST_F(TorusBend, LaysTheInsideOfAnElbowFlat) {
  middle_ = kPi;
  VekBody& sheet = Elbow(true);
  ASSERT_EQ(sheet.GetFaces().size(), 3u);
  VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {kMajor - kMinor, -kFirst, 0})));
  EXPECT_TRUE(std::ranges::all_of(SamplePoints(flat, 16),
                                  [](const VekMathPoint& p) { return std::abs(p.x - (kMajor - kMinor)) < 1e-4; }));
  const double band = (kMajor - kMinor) * kPi / 2, across = 2 * kHalf * kMinor;
  const auto [length, width] = Extent(flat, kY, kZ);
  EXPECT_NEAR(length, kFirst + band + kSecond, 1e-4);
  EXPECT_NEAR(width, across, 1e-4);
  const VekFace& folded_torus = *torus_->GetFaces().front();
  EXPECT_NEAR(Area(folded_torus), kMinor * kPi / 2 * (2 * kHalf * kMajor - 2 * kMinor * std::sin(kHalf)),
              1e-4 * Area(folded_torus));
  EXPECT_NEAR(Area(flat), (kFirst + band + kSecond) * across, 1e-4 * Area(flat));
  // With the length above and no crossing, the second pipe lies beyond the band, not over the first.
  for (const VekFace* face : flat.GetFaces()) {
    const VekFace* origin = journal.FindFirsts(*face).front()->As<VekFace>();
    ASSERT_NE(origin, nullptr);
    if (origin->GetSurface()->As<VekTorus>()) {
      EXPECT_NEAR(Area(*face), band * across, 1e-4 * band * across);
    }
  }
  const OcctVerdict verdict = CheckWithOcct(flat);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
}

// A wire on the first pipe is carried as on any sheet; one that goes on over the band is refused, as the band is no
// development that the transfer carries wires over.
TEST_F(TorusBend, CarriesWiresOnTheDevelopedFacesOnly) {
  VekBody& sheet = Elbow(true);
  Flattener flattener = Create(sheet, EdgeAt(sheet, {kMajor + kMinor, -kFirst, 0}));
  Run(flattener);
  VekBody& on_pipe = Polyline({{kMajor + kMinor, -15, 0}, {kMajor + kMinor, -5, 0}});
  VekBody* carried = nullptr;
  ASSERT_EQ(flattener->TransferWire(&on_pipe, carried, &journal, 0), 0);
  ASSERT_NE(carried, nullptr);
  EXPECT_NEAR(carried->GetSingleWire()->GetLength(), 10, 1e-4);
  VekBody& over_band =
      Chain({Line({kMajor + kMinor, -10, 0}, {kMajor + kMinor, 0, 0}), Arc(kOrigin, kMajor + kMinor, 0.5)});
  VekBody* refused = nullptr;
  EXPECT_TRUE(FailsCleanly([&] { flattener->TransferWire(&over_band, refused, &journal, 0); },
                           "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
}

TEST_F(TorusBend, RefusesABendThatJoinsNoSecondFace) {
  VekBody& sheet = Elbow(false);
  Flattener flattener = Create(sheet, EdgeAt(sheet, {kMajor + kMinor, -kFirst, 0}));
  EXPECT_TRUE(FailsCleanly([&] { flattener->Run(); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
}

// A flat segment in the plane of the first minor arc: the band laid along that arc is an annulus sector out to radius
// r + (R + r) pi / 2, whose far side is no straight end of a pipe.
TEST_F(TorusBend, RefusesAFaceThatDoesNotFitTheBand) {
  VekBody& sheet = Elbow(true, true);
  ASSERT_EQ(sheet.GetFaces().size(), 3u);
  const double chord = kMajor + kMinor * std::cos(kHalf);
  Flattener flattener = Create(sheet, EdgeAt(sheet, {chord, 0, 0}));
  EXPECT_TRUE(FailsCleanly([&] { flattener->Run(); }, "TopOpInSurfaceUnfoldImpossible_ERR_7664"));
}

TEST_F(ShellFlattener, CarriesAWireAcrossTheStrip) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {30, 10, 0})}, {4}, {0.5});
  Run(flattener);
  // Two edges of 10, square to the bend, meeting on it.
  VekBody& wire = Polyline({{20, 10, 0}, {30, 10, 0}, {30, 10, 10}});
  VekBody* carried = nullptr;
  ASSERT_EQ(flattener->TransferWire(&wire, carried, &journal, 0), 0);
  ASSERT_NE(carried, nullptr);
  ASSERT_EQ(carried->GetWires().size(), 1u);
  const VekWire& flat = *carried->GetSingleWire();
  EXPECT_EQ(flat.GetNbEdges(), 3);
  EXPECT_NEAR(flat.GetLength(), 22, 1e-4);
  EXPECT_NEAR(flat.GetStartPoint().DistanceTo(flat.GetEndPoint()), 22, 1e-4);  // straight

  // Without the run's journal the faces cannot be paired: nothing comes out.
  VekBody* unpaired = nullptr;
  EXPECT_EQ(flattener->TransferWire(&wire, unpaired, nullptr, 0), 1);
  EXPECT_EQ(unpaired, nullptr);
}

// A closed wire that crosses the bend twice comes out closed, bridged across the strip at both crossings, with its
// edges in their order.
TEST_F(ShellFlattener, CarriesAClosedWireAcrossTheStripTwice) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {30, 10, 0})}, {4}, {0.5});
  Run(flattener);
  VekBody& loop = Polygon({{20, 5, 0}, {30, 5, 0}, {30, 5, 10}, {30, 15, 10}, {30, 15, 0}, {20, 15, 0}});
  VekBody* carried = nullptr;
  ASSERT_EQ(flattener->TransferWire(&loop, carried, &journal, 0), 0);
  ASSERT_NE(carried, nullptr);
  ASSERT_EQ(carried->GetWires().size(), 1u);
  const VekWire& flat = *carried->GetSingleWire();
  EXPECT_TRUE(flat.IsClosed());
  EXPECT_EQ(flat.GetNbEdges(), 8);
  EXPECT_NEAR(flat.GetLength(), 10 + 2 + 10 + 10 + 10 + 2 + 10 + 10, 1e-4);
  EXPECT_NEAR(Area(Face(*carried)), 10 * 22, 1e-4 * 220);
  EXPECT_TRUE(InPlaneZ0(*carried));
}

TEST_F(ShellFlattener, CarriesTheMidHeightSectionOfTheBezierFaceStraight) {
  VekBody& profile = Chain({Line({-30, 0, 0}, kOrigin), Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}})});
  VekBody& sheet = Extrude(profile, {0, 0, 20});
  Flattener flattener = Create(sheet, EdgeAt(sheet, {-30, 0, 10}));
  Run(flattener);
  VekBody& section = Moved(Bezier({{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}}), VekMathVector{0, 0, 10});
  VekBody* carried = nullptr;
  ASSERT_EQ(flattener->TransferWire(&section, carried, &journal, 0), 0);
  ASSERT_NE(carried, nullptr);
  EXPECT_NEAR(Length(*carried), kBezierLength, 1e-3);
  const VekWire& flat = *carried->GetSingleWire();
  EXPECT_NEAR(flat.GetStartPoint().DistanceTo(flat.GetEndPoint()), kBezierLength, 1e-3);
}

TEST_F(ShellFlattener, ReplaysTheFlatteningAndTheWireTransfer) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  flattener->SetZeroBendRadiusEdges({&EdgeAt(sheet, {30, 10, 0})}, {4}, {0.5});
  EXPECT_TRUE(RunsAndReplays(*flattener));

  VekBody& flat = *flattener->GetResult();
  const FlatCells cells = SplitFlatCells(journal, flat);
  VekBody& wire = Polyline({{20, 10, 0}, {30, 10, 0}, {30, 10, 10}});
  const std::unique_ptr<VekTopShellFlattenerWireTransfer> transfer(VekCreateTopShellFlattenerWireTransfer(
      &factory, &top_data, &sheet, &flat, &wire, cells.inputs, cells.results, cells.bends, cells.strips, 0));
  EXPECT_TRUE(RunsAndReplays(*transfer));
  EXPECT_NEAR(Length(*transfer->GetResult()), 22, 1e-4);
}

TEST_F(ShellFlattener, RefusesAShellAsTheWire) {
  VekBody& sheet = SharpL();
  Flattener flattener = Create(sheet, EdgeAt(sheet, {0, 10, 0}));
  VekBody& flat = Run(flattener);
  const VekListPtrVekFace faces(sheet.GetFaces()), images(flat.GetFaces());
  EXPECT_TRUE(FailsCleanly(
      [&] {
        delete VekCreateTopShellFlattenerWireTransfer(&factory, &top_data, &sheet, &flat, &sheet, faces, images, {}, {},
                                                      0);
      },
      "TopOpInInvalidBodySize"));
}

}  // namespace

namespace {

/// A piece of a profile: a straight piece, or a bend of a radius that turns by an angle, towards -z from +x when the
/// angle is positive.
struct ProfilePiece {
  double length = 0;  // a straight piece when radius is 0
  double radius = 0;
  double angle = 0;
};

class FlattenerSheets : public ShellFlattener {
 protected:
  /// The profile in the plane y = 0 from the origin along x; `scale` multiplies every length.
  VekBody& Profile(const std::vector<ProfilePiece>& pieces, double scale = 1) {
    VekMathPoint p = kOrigin;
    VekMathVector heading = kX;
    Bodies wires;
    for (const ProfilePiece& piece : pieces) {
      const VekMathVector left = kY.Cross(heading);  // the heading turned towards -z
      if (piece.radius == 0) {
        const VekMathPoint end = p + scale * piece.length * heading;
        wires.push_back(Line(p, end));
        p = end;
        continue;
      }
      const double r = scale * piece.radius, a = std::abs(piece.angle);
      const VekMathVector towards = piece.angle > 0 ? left : -1.0 * left;
      const VekMathPoint centre = p + r * towards;
      const VekMathVector first = -1.0 * towards, second = heading;
      wires.push_back(Arc(VekMathPlane(centre, first, second), r, 0, a));
      p = centre + r * (std::cos(a) * first + std::sin(a) * second);
      heading = -std::sin(a) * first + std::cos(a) * second;
    }
    return Chain(wires);
  }
  static double FlatLength(const std::vector<ProfilePiece>& pieces) {
    double total = 0;
    for (const ProfilePiece& piece : pieces)
      total += piece.radius == 0 ? piece.length : piece.radius * std::abs(piece.angle);
    return total;
  }
};

// Cylinders bent both ways between planes, laid from the first plane at three scales and from a plane in the middle:
// the length is the sum of the pieces and the arcs, each face keeps its area and comes from its own folded face.
TEST_F(FlattenerSheets, LaysBendsOfBothSidesFlatAtAnyScaleFromAnyFace) {
  const std::vector<ProfilePiece> pieces = {{20, 0, 0},       {0, 3, kPi / 2},     {10, 0, 0},
                                            {0, 2, -kPi / 2}, {15, 0, 0},          {0, 4, -kPi / 3},
                                            {12, 0, 0},       {0, 1, 2 * kPi / 3}, {8, 0, 0}};
  for (const double scale : {1.0, 1e-2, 1e4}) {
    VekBody& sheet = Extrude(Profile(pieces, scale), {0, 20 * scale, 0});
    ASSERT_EQ(sheet.GetFaces().size(), pieces.size());
    VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {0, 10 * scale, 0})));
    EXPECT_TRUE(std::ranges::all_of(SamplePoints(flat, 16),
                                    [&](const VekMathPoint& p) { return std::abs(p.z) < 1e-6 * scale; }));
    const auto [length, width] = Extent(flat, kX, kY);
    EXPECT_NEAR(length, FlatLength(pieces) * scale, 1e-4 * scale);
    EXPECT_NEAR(width, 20 * scale, 1e-4 * scale);
    EXPECT_NEAR(Area(flat), FlatLength(pieces) * 20 * scale * scale, 1e-4 * Area(flat));
    const OcctVerdict verdict = CheckWithOcct(flat);
    EXPECT_TRUE(verdict.valid) << scale << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << scale << verdict.faults;
    ExpectFacesJournalled(journal, sheet, flat);
  }
  // From the plane after the first bend, which runs down from (23, 0, -3): the pattern lies in x = 23.
  VekBody& sheet = Extrude(Profile(pieces), {0, 20, 0});
  VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {23, 10, -3})));
  EXPECT_TRUE(
      std::ranges::all_of(SamplePoints(flat, 16), [](const VekMathPoint& p) { return std::abs(p.x - 23) < 1e-6; }));
  const auto [length, width] = Extent(flat, kZ, kY);
  EXPECT_NEAR(length, FlatLength(pieces), 1e-4);
  EXPECT_NEAR(width, 20, 1e-4);
  ExpectFacesJournalled(journal, sheet, flat);
}

// Sharp bends up, down and up again, given in any order, with one stretch factor for all or one each, and laid from
// either end: each strip is its arc length times its factor wide, a strip of width 0 is none, and each comes from its
// own bend edge.
TEST_F(FlattenerSheets, OpensSharpBendsOfBothSidesInAnyOrder) {
  VekBody& sheet = Extrude(Polyline({{0, 0, 0}, {20, 0, 0}, {20, 0, 10}, {35, 0, 10}, {35, 0, 25}}), {0, 20, 0});
  VekEdge &first = EdgeAt(sheet, {20, 10, 0}), &second = EdgeAt(sheet, {20, 10, 10}),
          &third = EdgeAt(sheet, {35, 10, 10});
  struct Case {
    std::vector<VekEdge*> bends;
    std::vector<double> arcs, factors, widths;  // the widths in the order of the bends
    bool from_last;
  };
  const std::vector<Case> cases = {
      {{&first, &second, &third}, {4, 0, 6}, {0.5}, {2, 0, 3}, false},
      {{&third, &first, &second}, {6, 4, 0}, {0.25, 0.5, 1}, {1.5, 2, 0}, false},
      {{&third, &first, &second}, {6, 4, 0}, {0.25, 0.5, 1}, {1.5, 2, 0}, true},
      {{&second, &third, &first}, {1, 2, 3}, {1}, {1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    Flattener flattener = Create(sheet, EdgeAt(sheet, c.from_last ? VekMathPoint{35, 10, 25} : VekMathPoint{0, 10, 0}));
    flattener->SetZeroBendRadiusEdges(VekListPtrVekEdge(c.bends), VekRawColldouble(c.arcs),
                                      VekRawColldouble(c.factors));
    VekBody& flat = Run(flattener);
    double strips = 0;
    int nonempty = 0;
    for (const double w : c.widths) strips += w, nonempty += w > 0 ? 1 : 0;
    ASSERT_EQ(flat.GetFaces().size(), 4u + nonempty);
    const auto [length, width] = c.from_last ? Extent(flat, kZ, kY) : Extent(flat, kX, kY);
    EXPECT_NEAR(length, 20 + 10 + 15 + 15 + strips, 1e-6);
    EXPECT_NEAR(width, 20, 1e-6);
    EXPECT_TRUE(std::ranges::all_of(
        SamplePoints(flat, 16), [&](const VekMathPoint& p) { return std::abs(c.from_last ? p.x - 35 : p.z) < 1e-6; }));
    ExpectFacesJournalled(journal, sheet, flat, nonempty);
    for (const VekFace* face : flat.GetFaces()) {
      const VekGeometry* origin = journal.FindFirsts(*face).front();
      for (std::size_t n = 0; n < c.bends.size(); ++n) {
        if (origin == c.bends[n]) {
          EXPECT_NEAR(Area(*face), c.widths[n] * 20, 1e-6);
        }
      }
    }
    const OcctVerdict verdict = CheckWithOcct(flat);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  }
}

// Planes parallel to the first after a sharp joint, one unit away, back in its plane, below it and folded right back
// over it: each is placed against its parent, never left where it is.
TEST_F(FlattenerSheets, PlacesParallelPlanesAgainstTheirParents) {
  struct Case {
    Points profile;
    double length;
  };
  const std::vector<Case> cases = {{{{0, 0, 0}, {20, 0, 0}, {20, 0, 1}, {35, 0, 1}}, 36},
                                   {{{0, 0, 0}, {20, 0, 0}, {20, 0, 5}, {25, 0, 5}, {25, 0, 0}, {40, 0, 0}}, 50},
                                   {{{0, 0, 0}, {20, 0, 0}, {20, 0, -1}, {35, 0, -1}}, 36},
                                   {{{0, 0, 0}, {20, 0, 0}, {5, 0, 0}}, 35}};
  for (const Case& c : cases) {
    VekBody& sheet = Extrude(Polyline(c.profile), {0, 20, 0});
    VekBody& flat = Run(Create(sheet, EdgeAt(sheet, {0, 10, 0})));
    EXPECT_TRUE(InPlaneZ0(flat));
    const auto [length, width] = Extent(flat, kX, kY);
    EXPECT_NEAR(length, c.length, 1e-6);
    EXPECT_NEAR(Area(flat), c.length * 20, 1e-6);
    const OcctVerdict verdict = CheckWithOcct(flat);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    ExpectFacesJournalled(journal, sheet, flat);
  }
}

// Elbows of other angles and radii, outside, inside and askew of the bend, laid from either pipe: the band is as long
// as the fibre through the middle of the pipe's end and as wide as that end.
TEST_F(ShellFlattener, LaysElbowsOfAnyAngleAndRadiusFlat) {
  struct Case {
    double turn, major, minor, half, middle;  // the elbow's turn, its radii, the half angle and middle of the minor arc
    bool from_second;
  };
  const double first_length = 20, second_length = 15;
  for (const Case& c : std::vector<Case>{{kPi / 3, 40, 3, 0.6, 0, false},
                                         {kPi / 3, 40, 3, 0.6, kPi, false},
                                         {3 * kPi / 4, 12, 5, 1.2, 0, false},
                                         {3 * kPi / 4, 12, 5, 1.0, kPi, true},
                                         {0.1, 1000, 0.5, 0.3, 0, false},
                                         {kPi / 2, 30, 5, 0.5, 1.0, true},
                                         {2 * kPi / 3, 20, 4, 0.8, 0.4, true}}) {
    VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), c.major, c.minor);
    VekSurLimits limits = torus.GetLimits();
    limits.u = {limits.u.low, limits.u.At(c.turn / (2 * kPi))};
    limits.v = {limits.v.At((c.middle - c.half) / (2 * kPi)), limits.v.At((c.middle + c.half) / (2 * kPi))};
    torus.SetLimits(limits);
    const VekMathVector radial(std::cos(c.turn), std::sin(c.turn), 0), along(-std::sin(c.turn), std::cos(c.turn), 0);
    const auto end_arc = [&](const VekMathVector& to) -> VekBody& {
      return Arc(VekMathPlane(kOrigin + c.major * to, to, kZ), c.minor, c.middle - c.half, c.middle + c.half);
    };
    VekBody& sheet =
        Sew({Extrude(end_arc(kX), -first_length * kY), Skin(torus), Extrude(end_arc(radial), second_length * along)});
    ASSERT_EQ(sheet.GetFaces().size(), 3u);
    // The reference edge is the free end of a pipe; the pattern lies in the plane tangent to it at its middle.
    const double fibre = c.major + c.minor * std::cos(c.middle);
    const VekMathVector out = c.from_second ? radial : kX, length_way = c.from_second ? along : kY;
    const VekMathVector normal = std::cos(c.middle) * out + std::sin(c.middle) * kZ;
    const VekMathPoint middle = kOrigin + fibre * out + c.minor * std::sin(c.middle) * kZ +
                                (c.from_second ? second_length : -first_length) * length_way;
    VekBody& flat = Run(Create(sheet, EdgeAt(sheet, middle)));
    EXPECT_TRUE(std::ranges::all_of(SamplePoints(flat, 16),
                                    [&](const VekMathPoint& p) { return std::abs((p - middle).Dot(normal)) < 1e-6; }));
    const double length = first_length + fibre * c.turn + second_length, across = 2 * c.half * c.minor;
    const auto [laid_length, laid_width] = Extent(flat, length_way, normal.Cross(length_way));
    EXPECT_NEAR(laid_length, length, 1e-4);
    EXPECT_NEAR(laid_width, across, 1e-4);
    EXPECT_NEAR(Area(flat), length * across, 1e-4 * length * across);
    const OcctVerdict verdict = CheckWithOcct(flat);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    for (const VekFace* face : flat.GetFaces()) {
      const std::vector<VekGeometry*> firsts = journal.FindFirsts(*face);
      ASSERT_EQ(firsts.size(), 1u);
      const VekFace* origin = firsts.front()->As<VekFace>();
      ASSERT_TRUE(origin && sheet.Contains(*origin));
      const double expected = origin->GetSurface()->As<VekTorus>() ? fibre * c.turn * across : Area(*origin);
      EXPECT_NEAR(Area(*face), expected, 1e-4 * expected);
    }
  }
}

// An S-bend: a pipe, a quarter torus on the outside of its bend, straight on into a quarter torus on the inside of the
// other way, and a pipe. The second band hangs on the first: the length is the pipes and the two middle fibres,
// (R + r) pi / 2 and (R - r) pi / 2, from either end.
TEST_F(ShellFlattener, LaysABandOnABand) {
  const double major = 30, minor = 5, half = 0.7, first = 20, last = 10;
  const auto quarter = [&](const VekMathPoint& centre, double from, double middle) -> VekBody& {
    VekTorus& torus = *factory.CreateTorus(VekMathAxis(centre), major, minor);
    VekSurLimits limits = torus.GetLimits();
    limits.u = {limits.u.At(from / (2 * kPi)), limits.u.At((from + kPi / 2) / (2 * kPi))};
    limits.v = {limits.v.At((middle - half) / (2 * kPi)), limits.v.At((middle + half) / (2 * kPi))};
    torus.SetLimits(limits);
    return Skin(torus);
  };
  const auto end_arc = [&](const VekMathPoint& centre, const VekMathVector& to, double middle) -> VekBody& {
    return Arc(VekMathPlane(centre + major * to, to, kZ), minor, middle - half, middle + half);
  };
  const VekMathPoint second_centre(0, 2 * major, 0);
  VekBody& sheet = Sew({Extrude(end_arc(kOrigin, kX, 0), -first * kY), quarter(kOrigin, 0, 0),
                        quarter(second_centre, kPi, kPi), Extrude(end_arc(second_centre, -1.0 * kX, kPi), last * kY)});
  ASSERT_EQ(sheet.GetFaces().size(), 4u);
  const double length = first + major * kPi + last, across = 2 * half * minor;
  for (const VekMathPoint& end :
       {VekMathPoint(major + minor, -first, 0), VekMathPoint(minor - major, 2 * major + last, 0)}) {
    VekBody& flat = Run(Create(sheet, EdgeAt(sheet, end)));
    EXPECT_TRUE(std::ranges::all_of(SamplePoints(flat, 16),
                                    [&](const VekMathPoint& p) { return std::abs(p.x - end.x) < 1e-6; }));
    const auto [laid_length, laid_width] = Extent(flat, kY, kZ);
    EXPECT_NEAR(laid_length, length, 1e-4);
    EXPECT_NEAR(laid_width, across, 1e-4);
    EXPECT_NEAR(Area(flat), length * across, 1e-4 * length * across);
    const OcctVerdict verdict = CheckWithOcct(flat);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  }
}

}  // namespace
