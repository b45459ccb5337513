#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/topology/tools/top_tools.h>

#include "silhouette/silhouette_impl.h"

using namespace korvex::silhouette;

namespace {

[[noreturn]] void Fail(const char* key, const char* reason) { VekThrow<VekTopOpInError>(key, reason); }

}  // namespace

bool VekTopSilhouetteImpl::Is_PolyInputs_Allowed() const {
  if (settings_.screen_body) {
    if (!VekTopBodyTools::GetInfinitePlanarBodySurface(*settings_.screen_body)) return false;
  } else if (!settings_.screen_plane) {
    return false;
  }
  const int selection = settings_.selection_types;
  return selection == 0 || selection == kVekExternalSilhType ||
         selection == (kVekExternalSilhType | kVekInternalSilhType);
}

bool VekTopSilhouetteImpl::Is_MixedPolyExactInputs_Allowed() const {
  for (const VekBody* body : input_bodies_) {
    if (!body || !body->IsPolyhedral()) return false;
  }
  return !settings_.screen_body || !settings_.screen_body->IsPolyhedral();
}

VekBody* VekTopSilhouetteImpl::RunPolyOperator(VekGeoFactory& factory, const VekTopData& top_data) {
  const SilhouetteSettings& settings = state_.settings;
  const ScreenProjector projector(settings);
  if (!Is_PolyInputs_Allowed())
    Fail("TopOpInSilhouetteOperator_ERR_8302", "polyhedral bodies are cast only on a plane, outer or whole");
  state_.shadow = MeshShadowCaster::Cast(projector, state_.working_bodies);
  VekBody* shadow = ShadowBodyBuilder::Build(factory, top_data, projector.GetScreen(), *state_.shadow,
                                             settings.ExternalOnly(), &state_.dropped_loops);
  if (state_.dropped_loops > 0 && GetWarningMode() == VekNoxWarning::kOn) {
    // Loops thinner than the resolution are lost to the shadow: say so.
    VekRef<VekNoxDiagnosis> warning = VekMakeRef<VekNoxDiagnosis>("TopOpInSilhouetteOperatorWarning_ERR_8303");
    AppendWarning(warning.Get());
  }
  return shadow;
}
