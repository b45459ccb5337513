#include <korvex/sweptvolume/characteristic_curves.h>
#include <korvex/sweptvolume/characteristic_zone.h>
#include <korvex/sweptvolume/envelope_region.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/occt/model_file.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/swept_set.h"

namespace {

VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

// The tools of the acceptance cases as points and corner radii, tool axis x: K the capsule (radius 5, 30 long) and
// N the bull nose (radius 5, 10 long, rims rounded by 1).
const VekListValVekMathPoint2D kCapsule{{0, 0}, {0, 5}, {30, 5}, {30, 0}};
const VekRawColldouble kCapsuleRadii{5};
const VekListValVekMathPoint2D kBullNose{{0, 0}, {0, 5}, {10, 5}, {10, 0}};
const VekRawColldouble kBullNoseRadii{1};

class SweepVolumeBOperatorTest : public KernelTest {
 protected:
  /// The motion Z: along the cubic Bezier (y, z) = (0, 0), (20, 0), (30, 15), (50, 15).
  VekBodyMotion AlongZ() {
    VekCurve& curve = CurveOf(Bezier({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}));
    const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
    motion->AddCurveTranslation(curve, curve.GetLimits());
    return VekBodyMotion(motion);
  }

  /// The capsule's definition and tool body, and its ingress and egress zones under the motion.
  struct Zones {
    std::unique_ptr<VswpAxisymBodyDef> definition;
    VekBody* tool = nullptr;
    VekBody* ingress = nullptr;
    VekBody* egress = nullptr;
  };
  Zones CapsuleZones(const VekBodyMotion& motion) {
    Zones zones;
    std::vector<double> radii = {5};
    zones.definition = VolumetricSweepConvertProfileData(kCapsule.Items(), radii, 1e-3, factory.GetTolerance());
    zones.tool = VolumetricSweepCreateAxiSym(factory, top_data, *zones.definition->surface, true, 1e-3);
    const auto zone = [&](double t, int side) {
      return &Run(std::unique_ptr<VekTopCharacteristicZone>(
          VekCreateTopCharacteristicZone(&factory, &top_data, zones.tool, motion, t, side)));
    };
    zones.ingress = zone(0, -1);
    zones.egress = zone(1, 1);
    return zones;
  }

  std::unique_ptr<VekTopSweepVolume> ProfileForm(const VekListValVekMathPoint2D& points, const VekRawColldouble& radii,
                                                 const VekBodyMotion& motion) {
    return std::unique_ptr<VekTopSweepVolume>(
        VekCreateTopSweepVolume(&factory, &top_data, points, radii, VekMathOIJ, motion));
  }

  /// The swept solid, checked to be one valid closed lump.
  VekBody& Swept(VekTopSweepVolume& op) {
    VekBody& solid = op.RunForResult();
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_EQ(solid.GetLumps().size(), 1u);
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    return solid;
  }
};

TEST_F(SweepVolumeBOperatorTest, TheCapsuleAlongYSweepsAStadiumPrismWithRoundEnds) {
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, Translation(40 * kY));
  // The capsule, plus its silhouette in the xz plane (a 20 by 10 rectangle and a disc of radius 5) times 40.
  const double expected = 20 * kPi * 25 + 4 * kPi * 125 / 3 + (200 + 25 * kPi) * 40;
  EXPECT_NEAR(expected, 13235.99, 0.01);
  EXPECT_NEAR(Volume(Swept(*op)), expected, expected * 1e-3);
}

TEST_F(SweepVolumeBOperatorTest, TheBullNoseAndAnObliqueMoveAcrossTheAxis) {
  const auto nose = ProfileForm(kBullNose, kBullNoseRadii, Translation(40 * kY));
  EXPECT_NEAR(Volume(Swept(*nose)), 4738.18, 4738.18 * 1e-3);
  // Along (1, 1, 0) / sqrt 2 the capsule moves 40 / sqrt 2 along its axis and as far across it.
  const auto oblique =
      ProfileForm(kCapsule, kCapsuleRadii, Translation(VekMathVector(1, 1, 0) * (40 / std::sqrt(2.0))));
  EXPECT_NEAR(Volume(Swept(*oblique)), 10892.84, 10892.84 * 1e-3);
}

TEST_F(SweepVolumeBOperatorTest, TheCapsuleTurnedAboutALineAlongItsAxis) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddRotation(VekMathLine({0, 30, 0}, kX), kPi / 2);
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, VekBodyMotion(motion));
  EXPECT_NEAR(Volume(Swept(*op)), 15220.27, 15220.27 * 1e-3);
}

TEST_F(SweepVolumeBOperatorTest, TheCapsuleAlongACurveIsIntegrated) {
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, AlongZ());
  EXPECT_NEAR(Volume(Swept(*op)), 16787.75, 16787.75 * 1e-3);
}

TEST_F(SweepVolumeBOperatorTest, TheFrontsSwitchDrawsEveryIntegratedSurfacesFronts) {
  char folder[] = "/tmp/vswp-fronts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("VekDebugSave", "VswpEnvelopeFronts", 1);
  setenv("VekDebugSaveDir", folder, 1);
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, AlongZ());
  const VekRef<VekError> error = VekCatch([&] { EXPECT_NEAR(Volume(Swept(*op)), 16787.75, 16787.75 * 1e-3); });
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");
  ASSERT_FALSE(error) << error->GetMessage();
  int drawings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".brep") continue;
    SCOPED_TRACE(path);
    ++drawings;
    // One colour a body: red fronts, green joins from leaf to copy, blue patches between them.
    std::ifstream colours(path + ".colors");
    std::map<std::array<int, 3>, int> counts;
    int place = 0;
    std::array<int, 3> colour{};
    while (colours >> place >> colour[0] >> colour[1] >> colour[2]) ++counts[colour];
    const int fronts = counts[{255, 0, 0}], joins = counts[{0, 160, 0}], patches = counts[{0, 0, 255}];
    ASSERT_GE(fronts, 2);
    ASSERT_EQ(joins % (fronts - 1), 0);
    const int leaves = joins / (fronts - 1);
    EXPECT_GE(leaves, 2);
    EXPECT_GT(patches, 0);
    EXPECT_LE(patches, (leaves - 1) * (fronts - 1));
    // The first body is the front at the characteristic time, the start of the motion: in the tool's frame there,
    // its leaves lie on the capsule.
    const std::vector<VekBody*> bodies = VekLoadModel(factory, path);
    ASSERT_EQ(static_cast<int>(bodies.size()), fronts + joins + patches);
    for (const VekVertex* vertex : bodies.front()->GetVertices()) {
      const VekMathPoint p = vertex->GetPosition();
      EXPECT_NEAR(RoundedCylinderDistance({p.x, p.y, p.z}, 30, 5, 5), 0, factory.GetTolerance().Resolution());
    }
  }
  EXPECT_GT(drawings, 0);
  std::filesystem::remove_all(folder);
}

TEST_F(SweepVolumeBOperatorTest, TheProceduralEnvelopeReplacesTheIntegratedSurface) {
  // The exact envelope, approximated within the resolution, gives the same solid; its faces off the balls are
  // approximated on the integrated surface's knots.
  setenv("VSWP_PROCEDURAL_SURFACE", "1", 1);
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, AlongZ());
  const VekRef<VekError> error = VekCatch([&] { EXPECT_NEAR(Volume(Swept(*op)), 16787.75, 16787.75 * 1e-3); });
  unsetenv("VSWP_PROCEDURAL_SURFACE");
  EXPECT_EQ(error, nullptr);
}

TEST_F(SweepVolumeBOperatorTest, TheEnvelopeRegionAlongACurveAndTheBoundaryCurveOfARimPoint) {
  const VekBodyMotion motion = AlongZ();
  const Zones zones = CapsuleZones(motion);
  const std::unique_ptr<VekTopEnvelopeRegion> op(VekCreateTopEnvelopeRegion(
      &factory, &top_data, motion, zones.ingress, zones.egress, zones.tool, zones.definition.get(), 1e-6));
  VekBody& region = Run(op);
  EXPECT_TRUE(op->IsEnvelopeComplete());
  EXPECT_NEAR(Area(region), 3767.29, 3767.29 * 1e-3);

  // The rim points of the capsule, where its cylinder meets a ball, slide along the curve offset by the radius along
  // its normal in the yz plane, at x = 5 and x = 25.
  const VekBodyMotionImpl& impl = motion.Get();
  int checked = 0;
  for (const VekEdge* edge : zones.ingress->GetFreeEdges()) {
    const VekMathPoint start = edge->GetStartPoint();
    if (std::abs(std::abs(start.x - 15) - 10) > 1e-6) continue;
    for (const bool at_start : {true, false}) {
      double t = 0;
      VekCurve* curve = nullptr;
      VolumetricSweepCreateBndryCurve(*zones.ingress, *zones.definition, *edge, at_start, motion, t, true, factory,
                                      nullptr, curve);
      if (!curve) continue;
      ++checked;
      const VekMathPoint first = curve->EvalPoint(curve->GetLimits().low);
      for (int k = 0; k <= 10; ++k) {
        const double time = curve->GetLimits().At(k / 10.0);
        const VekMathPoint c = curve->EvalPoint(time);
        const VekMathPoint z = impl.EvaluatePosition(time);
        VekMathVector tangent = impl.EvaluateLinearVelocity(time);
        tangent = tangent / tangent.Norm();
        const VekMathVector normal(0, -tangent.z, tangent.y);
        const double side = (first.z > 0 ? 1 : -1);
        const VekMathPoint expected = VekMathPoint(first.x, z.y, z.z) + normal * (5 * side);
        EXPECT_LT(c.DistanceTo(expected), 1e-3) << time;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(SweepVolumeBOperatorTest, TheSedeCurvesOfARulingFollowItsCharacteristicPoints) {
  const VekBodyMotion motion = AlongZ();
  const Zones zones = CapsuleZones(motion);
  const VekBodyMotionImpl& impl = motion.Get();
  int rulings = 0;
  for (const VekEdge* edge : zones.ingress->GetFreeEdges()) {
    // A ruling of the cylinder: from x = 5 to x = 25.
    if (std::abs(edge->GetMidPoint().x - 15) > 1e-6) continue;
    ++rulings;
    std::vector<VekCurve*> curves;
    VolumetricSweepCreateSedeCurves(*edge, *zones.ingress, *zones.definition, motion, true, true, factory, nullptr,
                                    curves);
    ASSERT_FALSE(curves.empty());
    for (const VekCurve* curve : curves) {
      for (int k = 0; k <= 8; ++k) {
        const double t = curve->GetLimits().At(k / 8.0);
        const VekMathPoint p = curve->EvalPoint(t);
        // On the cylinder of the tool placed at t, where its normal is square to the velocity.
        const VekMathPoint c = impl.EvaluatePosition(t);
        const VekMathVector radial(0, p.y - c.y, p.z - c.z);
        EXPECT_NEAR(radial.Norm(), 5, 1e-3) << t;
        EXPECT_NEAR(radial.Dot(impl.EvaluateLinearVelocity(t)), 0, 1e-3 * impl.EvaluateLinearVelocity(t).Norm());
        EXPECT_GE(p.x, 5 - 1e-3);
        EXPECT_LE(p.x, 25 + 1e-3);
      }
    }
  }
  EXPECT_EQ(rulings, 2);
}

TEST_F(SweepVolumeBOperatorTest, ARecordedRunReplaysToTheSameVolume) {
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, Translation(40 * kY));
  const double volume = Volume(Swept(*op));
  VekNoxStream written;
  op->WriteInput(written);
  VekNoxStream stream(written.GetBytes());
  const std::unique_ptr<VekTopSweepVolume> loaded(
      static_cast<VekTopSweepVolume*>(VekLoadVekTopSweepVolume(stream, 1, 1)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_NEAR(Volume(Swept(*loaded)), volume, 1e-6 * volume);
  // A stream of a later version than the operator knows loads nothing.
  op->SetOpVersion(14);
  VekNoxStream later;
  op->WriteInput(later);
  VekNoxStream later_stream(later.GetBytes());
  EXPECT_EQ(VekLoadVekTopSweepVolume(later_stream, 1, 1), nullptr);
}

TEST_F(SweepVolumeBOperatorTest, BadProfilesAreRefusedWithTheirKeys) {
  const struct {
    VekListValVekMathPoint2D points;
    VekRawColldouble radii;
    const char* key;
  } cases[] = {
      {{{0, 0}, {0, 5}, {10, 0}}, {1}, "VekKVXVolSwpIncorrectPoints_ERR_1100"},
      {{{0, 0}, {1, 5}, {10, 5}, {10, 0}}, {1}, "VekKVXVolSwpProfileEndPerp_ERR_1200"},
      {kBullNose, {0}, "VekKVXVolSwpSmallRadii_ERR_1400"},
      {kBullNose, {6}, "VekKVXVolSwpLargeRadius_ERR_1800"},
  };
  for (const auto& c : cases) {
    const auto op = ProfileForm(c.points, c.radii, Translation(40 * kY));
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_NE(error, nullptr) << c.key;
    EXPECT_EQ(error->GetKey(), c.key);
    EXPECT_EQ(error->GetCatalogue(), "VekKorvex");
    EXPECT_EQ(op->GetResult(), nullptr);
  }
}

TEST_F(SweepVolumeBOperatorTest, TheEnvelopeRegionOperatorStitchesTheStripBetweenTheZones) {
  std::vector<double> radii = {5};
  const auto definition = VolumetricSweepConvertProfileData(kCapsule.Items(), radii, 1e-3, factory.GetTolerance());
  VekBody* tool = VolumetricSweepCreateAxiSym(factory, top_data, *definition->surface, true, 1e-3);
  ASSERT_NE(tool, nullptr);
  const VekBodyMotion motion = Translation(40 * kY);
  const auto zone = [&](double t, int side) {
    return &Run(std::unique_ptr<VekTopCharacteristicZone>(
        VekCreateTopCharacteristicZone(&factory, &top_data, tool, motion, t, side)));
  };
  VekBody* ingress = zone(0, -1);
  VekBody* egress = zone(1, 1);
  journal.Clear();
  const std::unique_ptr<VekTopEnvelopeRegion> op(
      VekCreateTopEnvelopeRegion(&factory, &top_data, motion, ingress, egress, tool, definition.get(), 1e-6));
  VekBody& region = Run(op);
  EXPECT_TRUE(op->IsEnvelopeComplete());
  // Two rulings 20 long and two half circles of radius 5, each swept 40.
  EXPECT_NEAR(Area(region), (40 + 10 * kPi) * 40, 2856.64 * 1e-3);
  // Its free edges are the characteristic curve at the start and at the end: two loops, at y = 0 and y = 40.
  std::vector<VekEdge*> free_edges = region.GetFreeEdges();
  ASSERT_FALSE(free_edges.empty());
  for (const VekEdge* edge : free_edges) {
    const double y = edge->GetMidPoint().y;
    EXPECT_TRUE(std::abs(y) < 1e-6 || std::abs(y - 40) < 1e-6) << y;
  }
  for (const VekFace* face : region.GetFaces()) {
    const auto reports = journal.SearchReportsAbout(*face);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front()->GetType(), VekJournalItemType::kCreation);
  }
  // Without an ingress zone there is nothing to start from: failure code 1 and no body.
  const std::unique_ptr<VekTopEnvelopeRegion> empty(
      VekCreateTopEnvelopeRegion(&factory, &top_data, motion, nullptr, egress, tool, definition.get(), 1e-6));
  EXPECT_EQ(empty->Run(), 1);
  EXPECT_EQ(empty->GetResult(), nullptr);
}

}  // namespace
