#include <korvex/sweptvolume/tool_profile.h>
#include <vek/base/environment.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <cstdlib>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "sweptvolume/charcurve/region/boundary_curves.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/env_face_def.h"
#include "sweptvolume/charcurve/region/envelope_surfaces.h"
#include "sweptvolume/envelope_sweep.h"

namespace {

using namespace korvex::sweptvolume;

VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

// The ingress zone of the capsule K (radius 5, 30 long on the x axis) moving along +y: the half where y <= 0, built
// face by face from its surfaces, so that the zone does not come from the code under test. Its free boundary is the
// characteristic curve in the plane y = 0: two rulings of the cylinder and two half meridians of the caps.
class EnvelopeRegionTest : public KernelTest {
 protected:
  static constexpr double kR = 5;

  // Third direction the tool axis; angle 0 at +z, and the angles of [0, pi] on the side y <= 0.
  static VekMathAxis Frame(double x) {
    return VekMathAxis({x, 0, 0}, VekMathDirection(0, 0, 1), VekMathDirection(0, -1, 0), VekMathDirection(1, 0, 0));
  }

  VekBody& Skin(VekSurface& surface, const VekSurLimits& limits) {
    return VekCreateTopSkin(factory, top_data, surface, limits)->RunForResult();
  }

  VekBody& HalfCapsule() {
    VekCylinder* cylinder = factory.CreateCylinder(Frame(0), kR, {5, 25});
    VekSphere* right = factory.CreateSphere(Frame(25), kR);
    VekSphere* left = factory.CreateSphere(Frame(5), kR);
    const VekCrvLimits half_turn{0, kR * kPi};
    std::vector<const VekBody*> faces = {&Skin(*cylinder, {half_turn, {5, 25}}),
                                         &Skin(*right, {half_turn, {0, kR * kPi / 2}}),
                                         &Skin(*left, {half_turn, {-kR * kPi / 2, 0}})};
    const std::unique_ptr<VekHybAssemble> assemble = VekCreateNewTopAssemble(factory, top_data, faces);
    assemble->SetTolerance(1e-6);
    return assemble->RunForResult();
  }

  std::unique_ptr<VswpAxisymBodyDef> CapsuleDefinition() {
    std::vector<double> radii = {5};
    return VolumetricSweepConvertProfileData({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, radii, 1e-3, factory.GetTolerance());
  }
};

TEST_F(EnvelopeRegionTest, TheFreeBoundaryOfTheZoneIsARingOfOneChainPerProgenitorFace) {
  VekBody& zone = HalfCapsule();
  ASSERT_EQ(zone.GetFreeEdges().size(), 6u);
  VekListPtrVekCell used;
  NoxVswpCharSegChain* loop = NoxVswpCreateCharSegmentLoop(zone, nullptr, &used);
  ASSERT_NE(loop, nullptr);
  // The loop passes from one tool face to the next at the four ends of the rulings: a corner each. Over the pole of
  // a cap it runs on smoothly, so the two half meridians of a cap make one chain.
  std::vector<int> counts;
  VekMathPoint previous_end;
  const NoxVswpCharSegChain* chain = loop;
  do {
    EXPECT_FALSE(chain->smooth_loop);
    const int n = chain->GetNbSegments();
    counts.push_back(n);
    const bool on_sphere = VekCast<VekSphere>(chain->surface) != nullptr;
    EXPECT_EQ(n, on_sphere ? 2 : 1);
    for (int i = 0; i < n; ++i) {
      VekMathPoint start;
      VekMathPoint end;
      chain->GetSegmentPoints(i, start, end);
      // The walk runs on: each segment starts where the previous one ended, on the plane y = 0.
      if (!counts.empty() && (counts.size() > 1 || i > 0)) {
        EXPECT_LT(start.DistanceTo(previous_end), 1e-9);
      }
      EXPECT_NEAR(start.y, 0, 1e-9);
      double ts = 0;
      double te = 0;
      chain->GetSegmentParameters(i, ts, te);
      EXPECT_LT(chain->GetSegmentCurve(i)->EvalPoint(ts).DistanceTo(start), 1e-9);
      EXPECT_LT(chain->GetSegmentCurve(i)->EvalPoint(te).DistanceTo(end), 1e-9);
      EXPECT_EQ(chain->IsSegmentForward(i), te > ts);
      // A corner names the inner edge that meets the boundary there, the rim between the cap and the cylinder.
      VekCrvLimits range;
      double w = 0;
      const VekPCurve* first_neighbour = chain->GetEndNeighbour(true, i, range, w);
      EXPECT_EQ(first_neighbour != nullptr, i == 0);
      if (first_neighbour) {
        EXPECT_LT(first_neighbour->EvalPoint(w).DistanceTo(start), 1e-9);
        EXPECT_NEAR(std::abs(start.x - 15), 10, 1e-9);
      }
      EXPECT_EQ(chain->IsSmoothEnd(false, i), i < n - 1);
      previous_end = end;
    }
    chain = chain->next;
  } while (chain != loop);
  EXPECT_EQ(counts.size(), 4u);
  EXPECT_EQ(used.Size(), 6);
  NoxVswpDeleteCharSegmentLoop(loop);
  // Every free edge was taken: there is no further loop.
  EXPECT_EQ(NoxVswpCreateCharSegmentLoop(zone, nullptr, &used), nullptr);
}

TEST_F(EnvelopeRegionTest, TheEnvelopeRegionOfTheCapsuleAlongYIsTheStripOfItsSilhouette) {
  VekBody& zone = HalfCapsule();
  const auto definition = CapsuleDefinition();
  bool complete = false;
  VekBody* region = VolumetricSweepCreateEnvelopeRegion(*definition, Translation({0, 40, 0}), {0, 1}, zone, zone, zone,
                                                        factory, top_data, 1e-6, complete);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(complete);
  // Two rulings 20 long and two half circles of radius 5, each swept 40.
  EXPECT_NEAR(Area(*region), (2 * 20 + 2 * kPi * kR) * 40, 2856.64 * 1e-3);
  EXPECT_EQ(region->GetFaces().size(), 6u);
  for (const VekFace* face : region->GetFaces()) {
    EXPECT_NE(VekCast<VekTabulatedCylinder>(face->GetSurface()), nullptr);
  }
  // The envelope condition: the normal is square to the velocity everywhere on the faces.
  for (const FaceSample& sample : SampleFaces(*region)) {
    EXPECT_NEAR(sample.normal.y, 0, 1e-9);
    EXPECT_GE(sample.point.y, -1e-9);
    EXPECT_LE(sample.point.y, 40 + 1e-9);
  }
  // One strip: its free edges are the characteristic curve at both ends, two closed loops.
  std::vector<VekEdge*> free_edges = region->GetFreeEdges();
  int at_start = 0;
  int at_end = 0;
  for (const VekEdge* edge : free_edges) {
    const double y = edge->GetMidPoint().y;
    if (std::abs(y) < 1e-9) ++at_start;
    if (std::abs(y - 40) < 1e-9) ++at_end;
  }
  EXPECT_EQ(at_start + at_end, static_cast<int>(free_edges.size()));
  EXPECT_EQ(at_start, 6);
  EXPECT_EQ(at_end, 6);
  const OcctVerdict verdict = CheckWithOcct(*region);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

TEST_F(EnvelopeRegionTest, UniformTranslationSurfacesFollowTheSegmentCurve) {
  // A plane face translated in its plane keeps its plane; a translation across it gives a tabulated cylinder.
  VekPlane* plane = factory.CreatePlane(VekMathOIJ);
  VekPLine* line = factory.CreatePLine(*plane, {0, 0}, {10, 0});
  short orientation = 0;
  VekSurface* along =
      NoxVswpCreateTranslationEnvelopeSurface(*line, true, line->GetLimits(), {0, 3, 0}, {0, 1}, factory, orientation);
  ASSERT_NE(VekCast<VekPlane>(along), nullptr);
  EXPECT_EQ(orientation, 1);
  EXPECT_NEAR(std::abs(VekCast<VekPlane>(along)->GetMathPlane().GetNormal().z), 1, 1e-12);
  VekSurface* across =
      NoxVswpCreateTranslationEnvelopeSurface(*line, false, line->GetLimits(), {0, 0, 3}, {0, 2}, factory, orientation);
  ASSERT_NE(VekCast<VekTabulatedCylinder>(across), nullptr);
  EXPECT_EQ(orientation, -1);
  EXPECT_NEAR(across->GetLimits().v.Span(), 6, 1e-12);
  EXPECT_LT(across->EvalPoint({10, 6}).DistanceTo({10, 0, 6}), 1e-12);
  // A height below the resolution is refused; the resolution itself is accepted.
  const double r = factory.GetResolution();
  EXPECT_EQ(NoxVswpCreateTranslationEnvelopeSurface(*line, true, line->GetLimits(), {0, 0, 0.9 * r}, {0, 1}, factory,
                                                    orientation),
            nullptr);
  EXPECT_NE(
      NoxVswpCreateTranslationEnvelopeSurface(*line, true, line->GetLimits(), {0, 0, r}, {0, 1}, factory, orientation),
      nullptr);
}

TEST_F(EnvelopeRegionTest, AFlatFaceSwungAboutAnAxisInItsPlaneSweepsARevolutionNotItsPlane) {
  VekPlane* plane = factory.CreatePlane(VekMathOIJ);
  VekPLine* line = factory.CreatePLine(*plane, {2, 2}, {10, 5});
  short orientation = 0;
  // About the plane's normal the face stays in its plane.
  EXPECT_NE(VekCast<VekPlane>(NoxVswpCreateRotationEnvelopeSurface(*line, true, line->GetLimits(), {0, 0, 0}, {0, 0, 1},
                                                                   {0, 1}, factory, orientation)),
            nullptr);
  // About the x axis, which lies in the plane, the segment sweeps a surface of revolution.
  VekSurface* swung = NoxVswpCreateRotationEnvelopeSurface(*line, true, line->GetLimits(), {0, 0, 0}, {0.5, 0, 0},
                                                           {0, 2}, factory, orientation);
  ASSERT_NE(VekCast<VekRevolutionSurface>(swung), nullptr);
}

TEST_F(EnvelopeRegionTest, ACharacteristicPointRelaxesOntoTheLowRowOfTheSurface) {
  VekPlane* plane = factory.CreatePlane(VekMathOIJ);
  VekPLine* line = factory.CreatePLine(*plane, {0, 0}, {10, 0});
  short orientation = 0;
  VekSurface* surface =
      NoxVswpCreateTranslationEnvelopeSurface(*line, true, line->GetLimits(), {0, 0, 1}, {0, 4}, factory, orientation);
  const VekSurParam uv = NoxVswpRelaxCharBoundaryPoint(*surface, true, {3.25, 1, 2}, 8, factory.GetTolerance());
  EXPECT_NEAR(uv.u, 3.25, 1e-9);
  EXPECT_NEAR(uv.v, 0, 0);
}

TEST_F(EnvelopeRegionTest, AFailureKeptBackLeavesThePropagationIncomplete) {
  // A flat face turned about the x axis: its segment on the axis has no surface of revolution, the other has one.
  VekPlane* plane = factory.CreatePlane(VekMathOIJ);
  VekPLine* on_axis = factory.CreatePLine(*plane, {0, 0}, {10, 0});
  VekPLine* off_axis = factory.CreatePLine(*plane, {10, 0}, {10, 3});
  auto* first = new NoxVswpCharSeg(on_axis, on_axis->GetLimits(), 1, nullptr, nullptr);
  first->next = new NoxVswpCharSeg(off_axis, off_axis->GetLimits(), 1, nullptr, nullptr);
  NoxVswpCharSegChain chain(plane, 1, plane->GetLimits(), {}, first, true);
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddRotation(VekMathLine({0, 0, 0}, kX), kPi / 2);
  const auto definition = CapsuleDefinition();
  bool complete = true;
  // Without keeping incomplete results the failure reaches the caller.
  EXPECT_NE(VekCatch([&] {
              NoxVswpPropagateEnvFace(chain, *definition, *motion, {0, 1}, factory, 1e-6, complete);
            }),
            nullptr);
  setenv("VSWP_KEEP_INCOMPLETE", "2", 1);
  complete = true;
  NoxVswpEnvFaceDef* result = nullptr;
  EXPECT_EQ(VekCatch([&] {
              result = NoxVswpPropagateEnvFace(chain, *definition, *motion, {0, 1}, factory, 1e-6, complete);
            }),
            nullptr);
  unsetenv("VSWP_KEEP_INCOMPLETE");
  // The faces are missing, and the mark says so.
  EXPECT_EQ(result, nullptr);
  EXPECT_FALSE(complete);
  NoxVswpDeleteEnvFaceDefs(result);
}

TEST_F(EnvelopeRegionTest, ThePlanarPieceAtTheEndTimeIsTheStartPieceCarriedByTheMotion) {
  // A segment on a plane that the motion keeps in itself: a translation along the plane, and a turn about its normal
  // (one pointing away from the normal, so that the plane's parameters turn the other way).
  VekPlane* plane = factory.CreatePlane(VekMathOIJ);
  VekPLine* line = factory.CreatePLine(*plane, {1, 2}, {4, 3});
  for (const bool reversed : {false, true}) {
    auto* segment = new NoxVswpCharSeg(line, line->GetLimits(), reversed ? -1 : 1, nullptr, nullptr);
    NoxVswpCharSegChain chain(plane, 1, plane->GetLimits(), {}, segment, true);
    const VekRef<VekBodyMotionImpl> slide = VekMakeRef<VekBodyMotionImpl>();
    slide->AddTranslation({3, -1, 0});
    const VekRef<VekBodyMotionImpl> turn = VekMakeRef<VekBodyMotionImpl>();
    turn->AddRotation(VekMathLine({1, 1, 0}, VekMathVector(0, 0, -1)), kPi / 3);
    for (const VekBodyMotionImpl* motion : {slide.Get(), turn.Get()}) {
      short orientation = 1;
      VekSurface* surface = NoxVswpCreateUniformEnvelopeSurface(chain, 0, *motion, factory, orientation, {0, 1});
      ASSERT_NE(VekCast<VekPlane>(surface), nullptr);
      NoxVswpTrimBoundaryCurve* start =
          NoxVswpCreateCharBoundaryCurve(chain, 0, *surface, orientation, true, {}, {}, *motion, {0, 1}, factory, 1e-9);
      NoxVswpTrimBoundaryCurve* end = NoxVswpCreateCharBoundaryCurve(chain, 0, *surface, orientation, false, {}, {},
                                                                     *motion, {0, 1}, factory, 1e-9);
      EXPECT_EQ(start->type, NoxVswpTrimBoundaryCurve::kAtStartTime);
      EXPECT_EQ(end->type, NoxVswpTrimBoundaryCurve::kAtEndTime);
      EXPECT_EQ(end->orientation, -start->orientation);
      // The start piece runs along the segment; the end piece is its image under the motion over the interval.
      const VekMathTransformation carried = motion->EvaluateTransformationFromOIJK(1, VekMotionSide::kLeft);
      for (const double f : {0.0, 0.3, 1.0}) {
        const double t = start->limits.At(f);
        const VekMathPoint on_start = surface->EvalPoint(start->curve->EvalUV(t));
        EXPECT_LT(on_start.DistanceTo(line->EvalPoint(t)), 1e-9);
        const VekMathPoint on_end = surface->EvalPoint(end->curve->EvalUV(end->limits.At(f)));
        EXPECT_LT(on_end.DistanceTo(carried * on_start), 1e-9) << f;
      }
      // The start piece runs in the segment's direction.
      const VekMathPoint first = surface->EvalPoint(start->GetEndSurfaceParam(true));
      VekMathPoint from;
      VekMathPoint to;
      chain.GetSegmentPoints(0, from, to);
      EXPECT_LT(first.DistanceTo(from), 1e-9);
      delete start;
      delete end;
    }
  }
}

TEST_F(EnvelopeRegionTest, UntrimmedSurfacesGiveOneFaceEachUnstitched) {
  VekBody& zone = HalfCapsule();
  const auto definition = CapsuleDefinition();
  setenv("VSWP_TRIMMED_SURFACE", "0", 1);
  bool complete = false;
  VekBody* region = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    region = VolumetricSweepCreateEnvelopeRegion(*definition, Translation({0, 40, 0}), {0, 1}, zone, zone, zone,
                                                 factory, top_data, 1e-6, complete);
  });
  unsetenv("VSWP_TRIMMED_SURFACE");
  ASSERT_EQ(error, nullptr);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(complete);
  // One domain a face, on the whole of its tabulated cylinder.
  EXPECT_EQ(region->GetFaces().size(), 6u);
  EXPECT_EQ(region->GetNbDomains(), 6);
  EXPECT_NEAR(Area(*region), (40 + 10 * kPi) * 40, 2856.64 * 1e-3);
}

}  // namespace
