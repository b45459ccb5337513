#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <string>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"
#include "kit/swept_set.h"
#include "least_over_time.h"
#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/envelope_manager.h"
#include "sweptvolume/volume_manager.h"

namespace {

using korvex::sweptvolume::VekVswpEnvelopeDef;
using korvex::sweptvolume::VekVswpVolumeManager;

constexpr double kT = 1e-3;

VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

// Tools and motions of the acceptance cases: tool axis x, the profile drawn in the xy plane, motions from the identity.
class SweepVolumeTest : public KernelTest {
 protected:
  static VekMathPoint P(double x, double y) { return {x, y, 0}; }

  /// The sharp cylinder of radius 5 and length 10.
  VekBody& SharpCylinder() { return Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}); }

  /// The profile wire of the points, each corner off the axis rounded by the radius.
  VekBody& RoundedWire(const std::vector<VekMathPoint2D>& points, double radius) {
    std::vector<double> radii = {radius};
    const auto definition = VolumetricSweepConvertProfileData(points, radii, kT, factory.GetTolerance());
    return *VolumetricSweepCreateAxiSymProfile(factory, top_data, *definition->surface, true, kT, kT, true);
  }
  VekBody& BullNose() { return RoundedWire({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1); }
  VekBody& Capsule() { return RoundedWire({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, 5); }

  /// The motion Z: along the cubic Bezier (y, z) = (0, 0), (20, 0), (30, 15), (50, 15).
  VekBodyMotion AlongZ() {
    VekCurve& curve = CurveOf(Bezier({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}));
    const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
    motion->AddCurveTranslation(curve, curve.GetLimits());
    return VekBodyMotion(motion);
  }

  std::unique_ptr<VekTopSweepVolume> Sweep(const VekBody& tool, const VekBodyMotion& motion) {
    return std::unique_ptr<VekTopSweepVolume>(
        VekCreateTopSweepVolume(&factory, &top_data, &tool, VekMathOIJ, VekMathOIJ, motion));
  }

  /// The swept solid, checked to be one valid closed lump named as the result, whose faces meet only along the edges
  /// they share.
  VekBody& Swept(const VekBody& tool, const VekBodyMotion& motion) {
    VekBody& solid = Run(Sweep(tool, motion));
    EXPECT_EQ(solid.GetName(), "Final Result");
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_EQ(solid.GetLumps().size(), 1u);
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    return solid;
  }

  /// Sampled points of the faces that lie on neither tool position, and where the normal is not square to the
  /// velocity of the translation: a union of tool positions, or a pipe of the silhouette, has them.
  static int PointsOffTheEnvelope(const VekBody& solid, const VekMathVector& velocity, const VekBody& start,
                                  const VekBody& end) {
    int off = 0;
    for (const FaceSample& sample : SampleFaces(solid)) {
      if (Distance(sample.point, start) < 1e-6 || Distance(sample.point, end) < 1e-6) continue;
      if (std::abs(sample.normal.Dot(velocity)) > 1e-3 * velocity.Norm()) ++off;
    }
    return off;
  }
};

TEST_F(SweepVolumeTest, TheToolsFacesShareDefinitionsByTheirSurfacesAndAreLinkedAcrossTheirRims) {
  VekVswpVolumeManager manager(factory, top_data, SharpCylinder(), VekMathOIJ);
  EXPECT_NEAR(Volume(*manager.GetClosedTool()), 250 * kPi, 1e-6);
  const std::vector<VekVswpEnvelopeDef*> definitions = manager.GetEnvelopeManager().GetEnvelopeDefs();
  ASSERT_EQ(definitions.size(), 3u);
  const VekVswpEnvelopeDef* cylinder = nullptr;
  for (const VekVswpEnvelopeDef* definition : definitions) {
    if (!definition->IsPlane()) cylinder = definition;
  }
  ASSERT_NE(cylinder, nullptr);
  // Side 0 is the rim at the larger abscissa; both rims are sharp, so both links are set.
  EXPECT_THAT(cylinder->GetBoundaryPoint(0), IsAt({10, 5, 0}));
  EXPECT_THAT(cylinder->GetBoundaryPoint(1), IsAt({0, 5, 0}));
  for (const int side : {0, 1}) {
    const VekVswpEnvelopeDef* disc = cylinder->GetNeighbour(side);
    ASSERT_NE(disc, nullptr);
    EXPECT_TRUE(disc->IsPlane());
    EXPECT_TRUE(cylinder->GetLinkFlag(side));
    // A planar face records no neighbour itself: the cylinder recorded itself on the disc's other side.
    EXPECT_EQ(disc->GetNeighbour(1 - side), cylinder);
    EXPECT_EQ(disc->GetNeighbour(side), nullptr);
  }
}

TEST_F(SweepVolumeTest, AWireThatCrossesTheAxisIsNoTool) {
  VekBody& crossing = Polyline({P(0, -2), P(0, 5), P(10, 5), P(10, 0)});
  const auto op = Sweep(crossing, Translation(40 * kY));
  const VekRef<VekError> error = VekCatch([&] { op->Run(); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetKey(), "TopOpInInvalidProfileBody");
  EXPECT_EQ(error->GetCatalogue(), "VekTopologicalOperators");
}

TEST_F(SweepVolumeTest, BadToolWiresAreRefusedBeforeTheSweep) {
  struct Case {
    const char* what;
    VekBody* wire;
    const char* key;
  };
  const Case cases[] = {
      // The far rim lifted out of the xy plane, the reference plane.
      {"out of its plane", &Polyline({P(0, 0), P(0, 5), P(10, 5), {10, 0, 0.5}}), "VekKVXVolSwpNonCoPlanar_ERR_1700"},
      // Two cones whose tips meet on the axis: two solids touching at a point.
      {"touching the axis at a vertex", &Polyline({P(0, 0), P(0, 5), P(5, 0), P(10, 5), P(10, 0)}),
       "TopOpInInvalidProfileBody"},
      // An arc about (5, 3.4) of radius 3.4 that grazes the axis between its ends.
      {"touching the axis inside an arc",
       &Chain({Line(P(0, 0), P(0, 5)), Line(P(0, 5), P(2, 5)), ArcThrough(P(2, 5), P(5, 0), P(8, 5)),
               Line(P(8, 5), P(10, 5)), Line(P(10, 5), P(10, 0))}),
       "TopOpInInvalidProfileBody"},
  };
  for (const Case& c : cases) {
    const auto op = Sweep(*c.wire, Translation(40 * kY));
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_EQ(error->GetKey(), c.key) << c.what;
  }
}

TEST_F(SweepVolumeTest, TheSharpCylinderAlongYSweepsAStadiumPrism) {
  const VekBodyMotion motion = Translation(40 * kY);
  VekBody& tool = SharpCylinder();
  const VekBody& solid = Swept(tool, motion);
  EXPECT_NEAR(Volume(solid), 250 * kPi + 4000, 4785.40 * 1e-3);
  // The tool at either end: a half cylinder in two faces and two half discs in four. The envelope of the cylinder:
  // two approximated sheets on the planes z = +-5. The swept discs: the rectangles in x = 0 and x = 10.
  std::map<std::string, int> kinds;
  for (const VekFace* face : solid.GetFaces()) {
    const VekSurface* surface = face->GetSurface();
    ++kinds[surface->GetMetaClass().GetName()];
    if (!surface->As<VekNurbsSurface>()) continue;
    const VekSurLimits box = face->Get2DBoundingBox();
    const VekMathPoint middle = face->GetPoint({box.u.Middle(), box.v.Middle()});
    EXPECT_NEAR(std::abs(middle.z), 5, 1e-3);
    EXPECT_NEAR(Area(*face), 400, 0.4);
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"VekCylinder", 4}, {"VekNurbsSurface", 2}, {"VekPlane", 10}}));
  const VekBody& start = Cylinder(kOrigin, 10 * kX, 5);
  EXPECT_EQ(PointsOffTheEnvelope(solid, 40 * kY, start, Moved(start, 40 * kY)), 0);
}

TEST_F(SweepVolumeTest, TheSolidsOfTwoMotionPiecesAreUnited) {
  // 40 along y, then 40 along z: two stadium prisms, which share the tool at the corner and the square and three
  // quarter discs of radius 5 about it, 10 deep.
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(40 * kY);
  motion->AddTranslation(40 * kZ);
  const double prism = 250 * kPi + 4000, shared = 10 * (25 + 3 * 25 * kPi / 4);
  EXPECT_NEAR(Volume(Swept(SharpCylinder(), VekBodyMotion(motion))), 2 * prism - shared, (2 * prism - shared) * 1e-3);
}

TEST_F(SweepVolumeTest, EightPiecesAlongOneLineMakeOnePrism) {
  // The velocity jumps at each joint, so each stretch is a piece of its own, but it keeps its direction: the pieces
  // join into the stadium prism of the whole travel, 128 long, with no face left inside at the joints.
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  for (int piece = 0; piece < 8; ++piece) motion->AddTranslation((piece % 2 == 0 ? 12 : 20) * kY, piece % 3 + 1.0);
  const VekBody& solid = Swept(SharpCylinder(), VekBodyMotion(motion));
  const double prism = 250 * kPi + 10 * 10 * 128;
  EXPECT_NEAR(Volume(solid), prism, prism * 1e-9);
  std::map<std::string, int> kinds;
  for (const VekFace* face : solid.GetFaces()) ++kinds[face->GetSurface()->GetMetaClass().GetName()];
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"VekCylinder", 4}, {"VekNurbsSurface", 16}, {"VekPlane", 24}}));
  const VekBody& start = Cylinder(kOrigin, 10 * kX, 5);
  EXPECT_EQ(PointsOffTheEnvelope(solid, kY, start, Moved(start, 128 * kY)), 0);
}

TEST_F(SweepVolumeTest, PiecesAlongACurveThatGoesOnTheSameWayAreSewn) {
  // The capsule along a half circle of radius 20 in the yz plane, in two quarters of different speeds. Each slice
  // x = const is a disc of radius rho sliding in its own plane, which sweeps the half ring of width 2 rho and two half
  // discs: 2 rho L + pi rho^2, with L = 20 pi. So the volume is 2 L times the half profile's area, 100 + 12.5 pi, and
  // the capsule's volume.
  VekCircle& circle = *factory.CreateCircle(VekMathPlane({0, 0, 20}, -kZ, kY), 20, 0, kPi);
  const VekCrvLimits half = circle.GetLimits();
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddCurveTranslation(circle, {half.low, half.Middle()}, 1);
  motion->AddCurveTranslation(circle, {half.Middle(), half.high}, 2);
  const double expected = 2 * 20 * kPi * (100 + 12.5 * kPi) + 2094.395;
  EXPECT_NEAR(Volume(Swept(Capsule(), VekBodyMotion(motion))), expected, expected * 1e-3);
  // The same run through the manager, which says how it joined the pieces.
  VekVswpVolumeManager manager(factory, top_data, Capsule(), VekMathOIJ);
  const VekCrvLimits times = motion->GetParameterLimits();
  VekBody* solid = manager.Run(VekBodyMotion(motion), {times.low, times.high}, true);
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(manager.HasSewnPieces());
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_NEAR(Volume(*solid), expected, expected * 1e-3);
}

TEST_F(SweepVolumeTest, PiecesAroundAWholeCircleAreUnitedNotSewn) {
  // Round the whole circle the last piece comes back onto the first: the sew would close a ring that overlaps itself
  // at the start, so the pieces are united. Each disc sweeps the whole ring, 2 rho 2 pi R, its end discs inside it.
  VekCircle& circle = *factory.CreateCircle(VekMathPlane({0, 0, 20}, -kZ, kY), 20, 0, 2 * kPi);
  const VekCrvLimits whole = circle.GetLimits();
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  for (int quarter = 0; quarter < 4; ++quarter) {
    const double step = (whole.high - whole.low) / 4;
    motion->AddCurveTranslation(circle, {whole.low + quarter * step, whole.low + (quarter + 1) * step},
                                quarter % 2 == 0 ? 1 : 2);
  }
  VekVswpVolumeManager manager(factory, top_data, Capsule(), VekMathOIJ);
  const VekCrvLimits times = motion->GetParameterLimits();
  VekBody* solid = manager.Run(VekBodyMotion(motion), {times.low, times.high}, true);
  ASSERT_NE(solid, nullptr);
  EXPECT_FALSE(manager.HasSewnPieces());
  EXPECT_THAT(*solid, IsValidSolid());
  const double expected = 2 * 40 * kPi * (100 + 12.5 * kPi);
  EXPECT_NEAR(Volume(*solid), expected, expected * 1e-3);
}

TEST_F(SweepVolumeTest, PiecesAlongTheToolAxisAreUnitedWhole) {
  // The capsule along its own axis touches its envelope along the whole cylinder, not along curves across the motion,
  // so the two pieces overlap by more than the tool: they are united, into the capsule and 80 times its disc.
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(40 * kX, 1);
  motion->AddTranslation(40 * kX, 2);
  const double expected = 2094.395 + 80 * 25 * kPi;
  EXPECT_NEAR(Volume(Swept(Capsule(), VekBodyMotion(motion))), expected, expected * 1e-3);
}

TEST_F(SweepVolumeTest, AMotionThatDoesNotMoveSweepsNoSolid) {
  // There is no envelope to close, so nothing partial to give either.
  VekBody& tool = SharpCylinder();
  const auto op = Sweep(tool, Translation({0, 0, 0}));
  EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "VekKVXVolSwpNoSolid_ERR_2100"));
  EXPECT_EQ(op->GetResult(), nullptr);
}

// The bull nose moved along y while it turns a quarter about z is across its axis at t = 0, so its bifurcation zone
// starts with its bifurcation, and the one-sided tracking of such a zone is not built on the torus whose branches
// exchange on the face. It is refused with the key and leaves nothing behind, rather than closing a solid with a hole
// patched over.
TEST_F(SweepVolumeTest, ABullNoseWhoseZoneStartsWithItsBifurcationIsRefused) {
  VekCurve& path = CurveOf(Line(kOrigin, {0, 40, 0}));
  VekLaw* law = factory.CreateLinearLaw(0, 0, 1, kPi / 4);
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddGeneral(path, path.GetLimits(), *law, VekMathDirection(0, 0, 1));
  const auto op = Sweep(BullNose(), VekBodyMotion(motion));
  EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "VekKVXVolSwpNoSolid_ERR_2100"));
  EXPECT_EQ(op->GetResult(), nullptr);
}

// The bull nose moved 40 in the xy plane while it turns part of a half turn about z: both tori pass a bifurcation whose
// zone is not symmetric about its time, and the end disc at x = 0 sweeps its chord between the times where its rim
// starts and stops grazing. Along (-1, 1, 0) and turned 0.3 pi, across its axis at t = 5/6, one torus's zone runs on
// to the motion's end; the time mirror of that motion, along the direction 0.55 pi, is across its axis at t = 1/6 and
// that zone runs back to the motion's start; the mirrors of the other turns, t, run along (t + 0.25) pi. The same ends
// written as 40 (cos 0.75 pi, sin 0.75 pi) differ in their last bits, to which the zone's faces are sensitive. The
// result is one valid solid without self-crossing, every face on the swept set's boundary, and its volume matches the
// swept set measured cell by cell.
struct TurningMove {
  double x, y;  // where the path ends
  double turn;  // in half turns
  friend std::ostream& operator<<(std::ostream& out, const TurningMove& move) {
    return out << "to (" << move.x << ", " << move.y << "), turned " << move.turn << " pi";
  }
};

class TurningBullNose : public SweepVolumeTest, public ::testing::WithParamInterface<TurningMove> {};

TEST_P(TurningBullNose, MovingAcrossItsAxisSweepsOneSolid) {
  const double turn = GetParam().turn * kPi;
  const VekMathVector move(GetParam().x, GetParam().y, 0);
  VekCurve& path = CurveOf(Line(kOrigin, kOrigin + move));
  VekLaw* law = factory.CreateLinearLaw(0, 0, 1, turn);
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddGeneral(path, path.GetLimits(), *law, VekMathDirection(0, 0, 1));
  VekBody& solid = Swept(BullNose(), VekBodyMotion(motion));
  const auto placement = [&](double t) { return TurnAboutZ(turn * t, {move.x * t, move.y * t, 0}); };
  const auto tool_distance = [&](const VekMathPoint& point, double t) {
    const RigidPlacement at = placement(t);
    const double d[3] = {point.x - at.origin[0], point.y - at.origin[1], point.z - at.origin[2]};
    std::array<double, 3> local{};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) local[i] += at.rotation[k][i] * d[k];
    }
    return RoundedCylinderDistance(local, 10, 5, 1);
  };
  const double resolution = factory.GetResolution();
  for (const VekMathPoint& point : SamplePoints(solid, 5)) {
    EXPECT_NEAR(LeastOverTime([&](double t) { return tool_distance(point, t); }).second, 0, 2 * resolution)
        << point.x << " " << point.y << " " << point.z;
  }
  SweptSetQuery query;
  query.distance = [](const std::array<double, 3>& p) { return RoundedCylinderDistance(p, 10, 5, 1); };
  query.motion = placement;
  const double reach = 16 + 40;
  query.speed_bound = 40 + turn * (1.5 * reach + 40);
  query.low = {-reach, -reach, -6};
  query.high = {reach, reach, 6};
  query.coarse_cell = 2;
  query.levels = 5;
  const SweptSetMeasure measure = MeasureSweptSet(query);
  const double volume = Volume(solid);
  EXPECT_GT(volume, measure.lower);
  EXPECT_LT(volume, measure.upper);
  EXPECT_NEAR(volume, measure.estimate, 1e-3 * measure.estimate);
}

const double kStep = 20 * std::sqrt(2.0);

INSTANTIATE_TEST_SUITE_P(SweepVolumeTest, TurningBullNose,
                         ::testing::Values(TurningMove{-kStep, kStep, 0.3}, TurningMove{-kStep, kStep, 0.35},
                                           TurningMove{-kStep, kStep, 0.4}, TurningMove{-kStep, kStep, 0.45},
                                           TurningMove{40 * std::cos(0.55 * kPi), 40 * std::sin(0.55 * kPi), 0.3},
                                           TurningMove{40 * std::cos(0.75 * kPi), 40 * std::sin(0.75 * kPi), 0.45},
                                           TurningMove{40 * std::cos(0.75 * kPi), 40 * std::sin(0.75 * kPi), 0.4},
                                           TurningMove{40 * std::cos(0.75 * kPi), 40 * std::sin(0.75 * kPi), 0.35},
                                           TurningMove{40 * std::cos(0.6 * kPi), 40 * std::sin(0.6 * kPi), 0.35},
                                           TurningMove{40 * std::cos(0.65 * kPi), 40 * std::sin(0.65 * kPi), 0.4},
                                           TurningMove{40 * std::cos(0.7 * kPi), 40 * std::sin(0.7 * kPi), 0.45},
                                           TurningMove{40 * std::cos(0.75 * kPi), 40 * std::sin(0.75 * kPi), 0.3}));

TEST_F(SweepVolumeTest, RoundedToolsSweepTheirClosedForms) {
  // The bull nose along y: its volume and 40 times its outline's area, 2 (48 + pi / 2). The capsule along its own
  // axis: its volume and 40 times its disc.
  EXPECT_NEAR(Volume(Swept(BullNose(), Translation(40 * kY))), 4738.18, 4738.18 * 1e-3);
  EXPECT_NEAR(Volume(Swept(Capsule(), Translation(40 * kX))), 5235.99, 5235.99 * 1e-3);
}

TEST_F(SweepVolumeTest, AFreeFormToolSweepsItsOutline) {
  VekBody& profile = Chain({Line(P(0, 0), P(0, 4)), Bezier({P(0, 4), P(5, 8), P(10, 4)}), Line(P(10, 4), P(10, 0))});
  EXPECT_NEAR(Volume(Swept(profile, Translation(40 * kY))), 5171.45, 5171.45 * 1e-3);
}

// Along Z, 52.7514 long, across the tools' axis: the capsule sweeps 20 (10 L + 25 pi) with its cylinder and the tube
// of its balls, 25 pi L + 500 pi / 3; the sharp cylinder sweeps 10 (10 L + 25 pi). The spheres' free edges are
// approximated half great circles through their poles.
TEST_F(SweepVolumeTest, ToolsAlongACurveSweepTheirClosedForms) {
  EXPECT_NEAR(Volume(Swept(Capsule(), AlongZ())), 16787.75, 16787.75 * 1e-3);
  EXPECT_NEAR(Volume(Swept(SharpCylinder(), AlongZ())), 6060.54, 6060.54 * 1e-3);
}

TEST_F(SweepVolumeTest, TheSnapshotHalfWayAlongZ) {
  const VekBodyMotion motion = AlongZ();
  const VekBodyMotionState state = motion.Get().Evaluate(0.5, 1);
  EXPECT_THAT(state.placement * kOrigin, IsAt({0, 25, 7.5}, 1e-9));
  EXPECT_THAT(state.placement * kX, IsAt(VekMathPoint() + kX, 1e-12));
  const VekMathVector velocity = state.linear_velocity / state.linear_velocity.Norm();
  EXPECT_THAT(velocity, IsAt(VekMathPoint() + VekMathVector(0, 2, 1) / std::sqrt(5.0), 1e-12));
}

TEST_F(SweepVolumeTest, ARecordedSweepReplaysInANewFactory) {
  const auto op = Sweep(SharpCylinder(), Translation(40 * kY));
  EXPECT_TRUE(RunsAndReplays(*op));
  // The run's journal holds up against the tool wire and the result.
  EXPECT_EQ(op->BasicCheckJournal(), 0);
}

}  // namespace
