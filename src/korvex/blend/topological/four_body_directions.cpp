// The blend of four bodies without topology: how its sections leave the wires, from how each wire lies on its
// support, and the orientations that its coupling lines give the wires.

#include <korvex/wire/wire_on_shell_direction.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include "blend/topological/topological_blend_cx2.h"

using namespace korvex::blend;

std::vector<VekTopologicalBlendCx2::EndDirection> VekTopologicalBlendCx2::FindShellDirections(
    const BlendSide& side) const {
  VekTopWireOnShellDirection planes_of(&Factory(), &plain_, side.wire.Get(), side.support);
  planes_of.SetMode(VekTopWireOnShellDirection::kOnShellEdges);
  // The border modes are set at the ends of the blend, which runs along the wire or against it.
  const bool along = side.WireOrientation() > 0;
  planes_of.SetBorderModes(side.border_modes[along ? 0 : 1] != 0 ? 1 : 0,
                           side.border_modes[along ? 1 : 0] != 0 ? 1 : 0);
  if (planes_of.Run() != 0) {
    VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                               "the topological blend computed no surface: the support gives no directions for the "
                               "sections along its wire");
  }
  VekListPtrVekGeometry planes;
  VekRawCollint codes;
  planes_of.GetVertexGeometries(planes);
  planes_of.GetVertexCodes(codes);
  std::vector<EndDirection> found;
  for (int k = 1; k <= planes.Size(); ++k) {
    auto* plane = planes[k]->As<VekPlane>();
    const int code = codes[k];
    // Ends, breaks and smooth vertices where an edge of the support decides; the others give no direction.
    const bool decides = code == VekTopWireOnShellDirection::kExtremity ||
                         code == VekTopWireOnShellDirection::kNormalBreak ||
                         code == VekTopWireOnShellDirection::kBreak || code == VekTopWireOnShellDirection::kSmooth;
    if (plane && decides) {
      const VekMathPlane frame = plane->GetMathPlane();
      found.push_back({frame.GetOrigin(), frame.GetFirstDirection(), frame.GetSecondDirection()});
    }
    Factory().Remove(planes[k]);
  }
  return found;
}

void VekTopologicalBlendCx2::CheckLinesOrientations(const VekRawCollint& given, const VekRawCollint& computed) const {
  if (given.Size() != 2 || computed.Size() != 2) return;
  // Both turned over is one blend run the other way; one alone would pair each point of a wire with the wrong end.
  if (given[1] * computed[1] * given[2] * computed[2] < 0) {
    VekNoxOutput::GetOut() << " Orientation des Wire incompatible avec les coupling Lines\n";
    VekThrow<VekTopOpIntError>("TopOpIntLoftGuideHomogenization",
                               "the coupling lines run one wire against the orientation given to its side");
  }
  if (given[1] * computed[1] < 0)
    VekNoxOutput::GetOut() << " Inverion de Toutes les Orientations par l'homo : Inversion \n";
}
