/*
 * Makes a planar square profile, gives it to a cone support operator as the perforation, and shows
 * the mesh that results. The operator is fully configured before Run, and its mesh is used only
 * once the run is known to have succeeded.
 */
#include <korvex/support/support_fillet.h>
#include <vek/geometry/curves.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "families.h"

void ShowConeSupport(Demo& demo) {
  // A cylinder of radius 5 standing 20 high on the tray, with a foot of radius 2 and a square hole through it.
  const VekMathPoint corners[] = {{-0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 4}, {-0.5, 0, 4}};
  std::vector<VekCurveSpan> sides;
  sides.reserve(4);
  // The modulo closes the outline: the fourth side runs from corner 3 back to corner 0.
  for (int k = 0; k < 4; ++k) sides.push_back(VekSpanOf(*demo.factory.CreateLine(corners[k], corners[(k + 1) % 4])));
  VekBody& outline = *VekCreateWire(demo.factory, demo.top_data, sides);
  VekBody& profile = VekCreateTopPlanarSkin(demo.factory, demo.top_data, {&outline})->RunForResult();
  std::unique_ptr<VekConeSupportFillet> cone(
      VekCreateConeSupportFillet(&demo.factory, demo.top_data.GetSoftwareConfiguration()));
  // The two points lie 20 apart on the z axis, and the right angle makes the cone a cylinder.
  cone->SetTopConeDefinition({0, 0, 20}, {0, 0, 0}, VekPIBY2, 5);
  cone->SetFilletRadius(2);
  cone->SetOutpuMeshSAG(0.01);
  cone->SetPerforationProfile(&profile);
  cone->SetOneAxisPerfo({1, 0, 0}, 100);
  cone->SetPerforationDepth(true, 0);
  // Starts as a failure, so the check below passes only if the callback has stored 0.
  int status = -1;
  demo.Record("cone-support", [&] { status = cone->Run(); });
  // The mesh is dereferenced below, so a zero status alone is not enough.
  if (status != 0 || !cone->GetMeshResult()) throw std::runtime_error("the cone support fillet failed");
  demo.Show("cone-support", "a cone support with a filleted foot, perforated", *cone->GetMeshResult());
}
