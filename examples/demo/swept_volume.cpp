#include <korvex/sweptvolume.h>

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
  // Along the chord of the cubic Bezier (y, z) = (0, 0), (20, 0), (30, 15), (50, 15): along the curve itself the close
  // does not yet cut the tool along the envelope's approximated free edges.
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation({0, 50, 15});
  const std::unique_ptr<VekTopSweepVolume> sweep(
      VekCreateTopSweepVolume(&demo.factory, &demo.top_data, tool, VekMathOIJ, VekMathOIJ, VekBodyMotion(motion)));
  demo.Show("swept", "the volume a capsule 30 long of radius 5 sweeps along (0, 50, 15), 16634.6", *sweep);
}
