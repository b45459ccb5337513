#include <korvex/sweptvolume.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>

#include <memory>
#include <vector>

#include "families.h"

void ShowSweptVolume(Demo& demo) {
  // The capsule: 30 long, radius 5, its profile drawn along x in the xy plane.
  std::vector<double> radii = {5};
  const std::unique_ptr<VswpAxisymBodyDef> capsule =
      VolumetricSweepConvertProfileData({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, radii, 1e-3, demo.factory.GetTolerance());
  VekBody* tool =
      VolumetricSweepCreateAxiSymProfile(demo.factory, demo.top_data, *capsule->surface, true, 1e-3, 1e-3, true);
  // Along the cubic Bezier (y, z) = (0, 0), (20, 0), (30, 15), (50, 15), 52.7514 long: 20 (10 L + 25 pi) for the
  // cylinder's strips and discs, 25 pi L + 500 pi / 3 for the tube of the two half balls.
  VekCurve& path = *demo.factory.CreateNurbsCurve(
      VekWithLengthLikeKnots({VekKnotVector::Bezier(3), {{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}}));
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddCurveTranslation(path, path.GetLimits());
  const std::unique_ptr<VekTopSweepVolume> sweep(
      VekCreateTopSweepVolume(&demo.factory, &demo.top_data, tool, VekMathOIJ, VekMathOIJ, VekBodyMotion(motion)));
  demo.Show("swept", "the volume a capsule 30 long of radius 5 sweeps along a cubic Bezier, 16787.75", *sweep);

  // The same capsule given as points and corner radii: its characteristic curves integrated along the motion.
  const VekListValVekMathPoint2D points{{0, 0}, {0, 5}, {30, 5}, {30, 0}};
  const VekRawColldouble ball_radii{5};
  const std::unique_ptr<VekTopSweepVolume> integrated(
      VekCreateTopSweepVolume(&demo.factory, &demo.top_data, points, ball_radii, VekMathOIJ, VekBodyMotion(motion)));
  demo.Show("swept-ball", "the same sweep with its envelope integrated along the characteristic curves, 16787.75",
            *integrated);
}
