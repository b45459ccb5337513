#include <korvex/silhouette/top_silhouette.h>
#include <vek/modeling/builders/top_revol.h>

#include <memory>

#include "families.h"

void ShowShadows(Demo& demo) {
  // A torus of radii 30 and 10 about z, cast along its axis: a ring between the circles of radii 20 and 40.
  VekBody& profile = demo.Circle({30, 0, 0}, {0, 1, 0}, 10);
  VekBody& torus = VekCreateTopRevol(demo.factory, demo.top_data, profile, VekMathOIJK, 0, 360)->RunForResult();
  const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&demo.factory, &demo.top_data, {&torus}));
  op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -20}, {0, 0, 1}), 0, 0);
  demo.Show("shadow", "exact shadow of a torus along its axis: a ring of area 1200 pi", *op);
}
