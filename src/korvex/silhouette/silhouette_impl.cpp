/*
 * Sets up and guards a silhouette run, and keeps what has to outlive it. RunOperator drops the
 * last run's state, then sends polyhedral inputs to their own path and exact bodies through the
 * checks in Run to the exact pipeline, whose body becomes the result. The caller's settings sit
 * apart from the run state, which carries the key and the typed result from which domain types are
 * read and removed. Hidden-line bodies pass to a separate list under the debug switch, because the
 * state holding them is replaced.
 */
#include "silhouette/silhouette_impl.h"

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/environment.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/progress_bar.h>
#include <vek/topology/tools/topological_operator.h>

#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/geometry/attribute.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/topology/domain.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "silhouette/exact/hidden_line_step.h"
#include "silhouette/inspection.h"
#include "silhouette/level_flags.h"
#include "silhouette/oriented_wires.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

namespace {

constexpr int kExternal = kVekExternalSilhType;
constexpr int kInternal = kVekInternalSilhType;
constexpr int kInner = kVekInnerSilhType;
constexpr int kUnknown = kVekUnknownSilhType;

[[noreturn]] void Fail(const char* key, const char* reason) { VekThrow<VekTopOpInError>(key, reason); }

}  // namespace

// Only the external type lifts the refusal, so internal with inner is refused for faces as well. A
// selection of 0, the default, passes.
void ShadowOutput::RequireSelection(const SilhouetteSettings& settings) {
  const int types = settings.selection_types;
  if (types == 0 || !settings.HasScreen()) return;
  if (settings.shadow_dim != kShadowWires && (types & kInternal) && !(types & kExternal))
    VekThrow<VekTopOpIntError>("TopOpIntSilhouetteSelection", "the holes of a shadow alone make no face");
}

}  // namespace korvex::silhouette

using namespace korvex::silhouette;

VekTopSilhouetteImpl::~VekTopSilhouetteImpl() {
  // The key is held in state_, so the attributes must come off the result's domains before the
  // members are destroyed.
  RemoveTypeAttributes();
  // Only the debug switches leave anything to inspect: the trace level of the disconnection its bodies alone.
  if (GetSilhouetteDebug() != 0) KeepHiddenLineBodies();
  ClaimForInspection(inspected_);
}

void VekTopSilhouetteImpl::SetProjectionScreenForShadows(const VekMathPlane& plane, bool reverse_side,
                                                         bool external_only) {
  settings_.screen_plane = plane;
  // The last screen wins: a plane drops the body here, as the body setters reset the plane, so
  // these setters leave at most one of the two.
  settings_.screen_body = nullptr;
  // Only an unset dimension becomes faces, so wire mode chosen before the screen survives.
  if (settings_.shadow_dim < 0) settings_.shadow_dim = 2;
  settings_.screen_view_side = reverse_side ? -1 : 1;
  if (external_only) settings_.selection_types = kExternal;
}

void VekTopSilhouetteImpl::SetProjectionScreenForShadows(const VekBody* screen, bool reverse_side, bool external_only) {
  if (settings_.shadow_dim < 0) settings_.shadow_dim = 2;
  settings_.screen_body = screen;
  settings_.screen_view_side = reverse_side ? -1 : 1;
  settings_.screen_plane.reset();
  if (external_only) settings_.selection_types = kExternal;
}

// Stores dimension and side as given, without the defaults of the setters above, and leaves the
// selection untouched.
void VekTopSilhouetteImpl::SetShadowScreen(const VekBody* screen, int dimension, int side) {
  settings_.screen_body = screen;
  settings_.shadow_dim = dimension;
  settings_.screen_view_side = side;
  settings_.screen_plane.reset();
}

void VekTopSilhouetteImpl::GetOutputDomainType(const VekDomain* domain, int& type) const {
  type = kUnknown;
  if (!domain) return;
  const int selection = settings_.selection_types;
  // A selection of one of these types is itself the answer, with no attribute read. A mix,
  // external with internal say, needs the type stored on the domain, and stays unknown where there
  // is none.
  if (selection == kExternal || selection == kInternal || selection == kInner) {
    type = selection;
    return;
  }
  const int key = state_.type_attribute_key;
  if (key > 0) {
    if (const std::optional<int> stored = domain->GetValue<int>(key)) type = *stored;
  }
}

int VekTopSilhouetteImpl::TypeKey() {
  if (!settings_.store_output_types) return 0;
  if (state_.type_attribute_key == 0) state_.type_attribute_key = VekGiveUniqueAttributeKey();
  return state_.type_attribute_key;
}

void VekTopSilhouetteImpl::RemoveTypeAttributes() {
  if (state_.type_attribute_key > 0 && state_.typed_result) {
    for (VekDomain* domain : state_.typed_result->GetDomains()) domain->RemoveRawAttribute(state_.type_attribute_key);
  }
  // Without the typed result a second call does nothing, so StartRun and the destructor can both
  // call this.
  state_.typed_result = nullptr;
}

void VekTopSilhouetteImpl::KeepHiddenLineBodies() {
  for (const VekBody* body : {state_.hlr_3d_body.Get(), state_.hlr_2d_body.Get()})
    if (body) inspected_.emplace_back(body);
}

void VekTopSilhouetteImpl::StartRun() {
  RemoveTypeAttributes();
  // A run that fails or stops has no result, not the last run's.
  SetResult(nullptr);
  // The debug switch keeps the last run's hidden-line bodies, which the next run would let go.
  if (GetSilhouetteDebug() != 0) KeepHiddenLineBodies();
  // Must come last: the steps above still read the key, the typed result and the hidden-line
  // bodies from the old state.
  state_ = SilhouetteRunState();
}

int VekTopSilhouetteImpl::RunOperator() {
  StartRun();
  if (HasPolyhedralInputs()) return RunPolyInputs();
  VekBody* result = Run(Factory(), GetTopData());
  SetResult(result);
  return 0;
}

void VekTopSilhouetteImpl::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : input_bodies_) AddInputObject(body);
  // The screen goes last because the loader finds it by position: with three bodies it is input 4.
  // A screen plane is no input and travels in the record instead.
  if (settings_.screen_body) AddInputObject(settings_.screen_body);
}

VekBody* VekTopSilhouetteImpl::Run(VekGeoFactory& factory, const VekTopData& top_data) {
  if (input_bodies_.empty()) Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no body");
  // Polyhedral inputs have their own run: these are exact bodies.
  for (const VekBody* body : input_bodies_) {
    if (!body) Fail("TopOpInSilhouetteOperator_ERR_8301", "an input body is null");
  }
  // Each view mode is held only to the value it uses: a bad eye point does not stop a view along a
  // direction.
  const korvex::parting::ViewSettings& view = settings_.view;
  if (view.mode == korvex::parting::ViewMode::kCylindrical && !view.direction.IsFinite())
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the view direction is not finite");
  // A null vector would otherwise be seen along +x, a view that the caller never asked for.
  if (view.mode == korvex::parting::ViewMode::kCylindrical && view.direction.IsFromNullVector())
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the view direction is a null vector");
  if (view.mode == korvex::parting::ViewMode::kConical && !view.point.IsFinite())
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the eye point is not finite");
  if (settings_.screen_plane && !IsFinite(*settings_.screen_plane))
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the screen plane is not finite");
  const int types = settings_.selection_types;
  if (types < 0 || types > (kExternal | kInternal | kInner | kUnknown))
    VekThrow<VekTopOpInError>(
        "TopOpInSilhouetteOperator_ERR_8301",
        VekText("the silhouette selection ", types, " is not a set of silhouette types (0 to 15)"));
  ShadowOutput::RequireSelection(settings_);
  // Exact bodies give their outline, and cast their shadow on any screen, through the exact run.
  return RunExactPipeline(factory, top_data);
}

void VekTopSilhouetteImpl::AttachError(VekRef<VekError> error) {
  if (!error) return;
  VekRef<VekError>& attached = state_.attached_error;
  if (attached && attached != error)
    VekNoxOutput::GetOut() << "Silhouette: the error " << attached->GetKey() << " is lost for " << error->GetKey()
                           << "\n";
  attached = std::move(error);
}

int VekTopSilhouetteImpl::SilhouetteLevelFor(short kernel_level, bool stitching, int forced) {
  // Zero means not forced, so a level of 0 cannot be forced; any other value is returned as it is,
  // stitching or not.
  if (forced != 0) return forced;
  return korvex::silhouette::SilhouetteLevelOf(kernel_level, stitching);
}

int VekTopSilhouetteImpl::GetSilhouetteDebug() {
  // Read at the first call and kept for the process, so a later change of the switch has no
  // effect.
  static const int debug = VekMathDebug::GetInt("SilhouetteDebug");
  return debug;
}

bool VekTopSilhouetteImpl::MarkProgress(int value) {
  VekNoxProgressBar* bar = GetProgressBar();
  return !bar || bar->SetProgress(value, 100);
}
