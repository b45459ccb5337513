// The wire blend's run through the topological blend, and its orientations at the levels that take them from it.

#include <korvex/blend/topological_blend.h>
#include <korvex/wire/korvex_tools.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/topology.h>

#include <memory>

#include "blend/top_blend_cx2.h"

using namespace korvex::blend;

namespace {

using TopologicalBlendPtr = std::unique_ptr<VekTopologicalBlendInt>;

/// The topological blend of the wire blend's four bodies, without topology.
TopologicalBlendPtr CreateFourBodyBlend(VekGeoFactory& factory, const VekTopData& top_data,
                                        const WireBlendOptions& options) {
  VekTopData data = top_data;
  return TopologicalBlendPtr(VekCreateTopologicalBlendInt(&factory, &data, options.wires[0], options.wires[1],
                                                          options.supports[0], options.supports[1], 1));
}

/// The topological blend's mode for the wire blend's engine mode.
int ZYDModeOf(int engine_mode) {
  switch (static_cast<BlendEngineMode>(engine_mode)) {
    case BlendEngineMode::kAnalytic:
      return 0;
    case BlendEngineMode::kAutomatic:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

void VekTopBlendCx2::InitOrientationsByTopologicalBlend() {
  const TopologicalBlendPtr blend = CreateFourBodyBlend(Factory(), GetTopData().WithoutJournal(), options_);
  blend->SetZYDMode(1);
  blend->SetWholeWireMode(0);
  std::array<int, 4>& found = automatic_orientations_;
  blend->GetOrientationsByTopology(&found[0], &found[1], &found[2], &found[3]);
}

int VekTopBlendCxOld::RunBlend() {
  const WireBlendOptions& options = GetOptions();
  // What only the blend sweep offers.
  if (options.Coupling() != BlendCoupling::kStandard || !options.coupling_lines.empty()) {
    ThrowTopologicalBlendNotAvailable("coupling modes or coupling lines");
  }
  if (options.create_merged_curve == 1 && (options.supports[0] || options.supports[1])) {
    ThrowTopologicalBlendNotAvailable("the joining with the supports (SetCreateMergedCurve(false) leaves it out)");
  }
  const VekBody* wires[] = {options.wires[0], options.wires[1]};
  const VekTopData plain = GetTopData().WithoutJournal();
  if (VekKorvexTools::BlendCheckInput(GetFactory(), &plain, 0, wires) != 0) {
    VekThrow<VekTopOpInError>("TopOpInBlendWireAreIntersecting_ERR_7082",
                              "the two wires of the blend cross or overlap");
  }

  const TopologicalBlendPtr blend = CreateFourBodyBlend(Factory(), plain, options);
  for (int side = 0; side < 2; ++side) {
    if (options.tension_laws[side]) blend->SetTensionLaw(side, options.tension_laws[side].Get());
    if (options.curvature_tension_laws[side]) {
      blend->SetCurvatureTensionLaw(side, options.curvature_tension_laws[side].Get());
    }
  }
  if (options.surface_tolerance > 0) blend->SetSurfaceTolerance(options.surface_tolerance);
  blend->SetZYDMode(ZYDModeOf(options.engine_mode));
  for (int side = 1; side <= 2; ++side) {
    blend->SetWireOrientation(side, GetAutomaticWireOrientation(side) * options.wire_orientations[side - 1]);
    const int automatic_matter = GetAutomaticMatterOrientation(side);
    blend->SetMatterOrientation(side,
                                (automatic_matter == 0 ? 1 : automatic_matter) * options.matter_orientations[side - 1]);
  }
  for (int side = 1; side <= 2; ++side) {
    blend->SetBorderMode(side, options.border_modes[2 * (side - 1)], 1);
    blend->SetBorderMode(side, options.border_modes[2 * (side - 1) + 1], 2);
  }
  blend->SetContinuity(1, options.continuities[0]);
  blend->SetContinuity(2, options.continuities[1]);
  if (blend->Run() != 0) return 1;
  SetEffectiveEngineMode(options.engine_mode == static_cast<int>(BlendEngineMode::kAutomatic)
                             ? 1 - blend->IsZYDModeRequired()
                             : options.engine_mode);

  // One face for each blend surface, joined along the boundaries they share.
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint counts, flags;
  blend->GetResultLists(surfaces, counts, curves, flags);
  std::vector<const VekBody*> faces;
  for (VekGeometry* geometry : surfaces) {
    auto* surface = geometry ? geometry->As<VekSurface>() : nullptr;
    if (!surface) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
    const std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(Factory(), GetTopData(), *surface);
    faces.push_back(&skin->RunForResult());
  }
  const std::unique_ptr<VekHybAssemble> assemble = VekCreateNewTopAssemble(Factory(), GetTopData(), faces);
  VekBody& shell = assemble->RunForResult();
  if (shell.GetShells().size() != 1) {
    VekThrow<VekTopOpIntError>("TopOpIntBadTopology", "the faces of the blend do not make one shell");
  }
  SetResult(&shell);
  return 0;
}
