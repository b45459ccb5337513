#pragma once

#include <string>

/// The environment switches of the support fillets. They are read once as the library loads and only read afterwards,
/// so that a run never sees them change; `Reread` reads the environment again, for a test that sets them.
struct VekSupportFilletSwitches {
  /// "SupportFillet_ExportInput": the setters print their replay lines when it is not empty, and the volume fillet
  /// writes its loops and meshes to files whose names begin with it.
  std::string replay_trace;
  /// "SupportFillet_NoCopy" reads as the number 0: cones of one shape share one computed mesh.
  bool shares_meshes = false;
  /// "VekCX_NNox" is set, whatever its value: the debug saves announce themselves on the trace stream.
  bool saves_models = false;

  static const VekSupportFilletSwitches& Get();
  static void Reread();
};
