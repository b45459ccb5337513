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
#include <vek/geometry/attribute.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/domain.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "silhouette/exact/hidden_line_step.h"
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

std::optional<VekMathPlane> ScreenOfBody::PlaneOf(const VekBody& screen) {
  if (const VekPlane* plane = VekTopBodyTools::GetInfinitePlanarBodySurface(screen)) return plane->GetMathPlane();
  return std::nullopt;
}

SilhouetteSettings ScreenOfBody::Resolve(const SilhouetteSettings& settings, double angular_resolution) {
  if (!settings.screen_body) return settings;
  SilhouetteSettings resolved = settings;
  resolved.screen_body = nullptr;
  const std::optional<VekMathPlane> plane = PlaneOf(*settings.screen_body);
  // A bounded screen face would have to be cut by the shadow; only an infinite plane takes it whole.
  if (!plane) Fail("TopOpInSilhouetteOperator_ERR_8301", "the screen body is not one infinite planar face");
  if (settings.view_mode == ViewMode::kConical)
    Fail("TopOpInSilhouetteOperator_ERR_8301", "a screen body is not seen from an eye point");
  const VekMathDirection normal = plane->GetNormal();
  if (settings.view_mode == ViewMode::kCylindrical) {
    const double cosine = std::abs(settings.view_direction.Dot(normal));
    if (cosine <= std::sin(angular_resolution))
      Fail("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen");
  } else if (settings.screen_view_side == 0) {
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view and the screen no observer side");
  }
  resolved.screen_plane = *plane;
  return resolved;
}

void ShadowOutput::RequireSelection(const SilhouetteSettings& settings) {
  const int types = settings.selection_types;
  if (types == 0 || !settings.HasScreen()) return;
  if (settings.shadow_dim != 1 && (types & kInternal) && !(types & kExternal))
    VekThrow<VekTopOpIntError>("TopOpIntSilhouetteSelection", "the holes of a shadow alone make no face");
}

VekBody* ShadowOutput::Finish(VekGeoFactory& factory, const SilhouetteSettings& settings, VekBody* faces,
                              int type_key) {
  const int types = settings.selection_types == 0 ? kExternal | kInternal : settings.selection_types;
  if (settings.shadow_dim != 1) {
    if (type_key > 0) {
      for (VekShell* shell : faces->GetShells()) shell->PutValue(type_key, static_cast<int>(kExternal));
    }
    return faces;
  }
  // The wires of the loops that the selection keeps, on the faces' own edges.
  VekBody* wires = VekBody::Create(factory);
  std::vector<std::pair<VekDomain*, int>> typed;
  for (const VekFace* face : faces->GetFaces()) {
    for (const VekLoop* loop : face->GetLoops()) {
      const int type = face->GetLocationOf(*loop) > 0 ? kExternal : kInternal;
      if (!(types & type)) continue;
      std::vector<VekOrientedCell> edges;
      for (const VekOrientedEdge& edge : loop->GetOrientedEdges()) edges.push_back({edge.cell, edge.orientation});
      for (VekDomain* domain : VekCreateTopCreateDomains(*wires, std::span<const VekOrientedCell>(edges)))
        typed.emplace_back(domain, type);
    }
  }
  if (wires->IsEmpty()) {
    factory.Remove(wires, VekRemoveMode::kAlone);
    factory.Remove(faces, VekRemoveMode::kWithDependants);
    Fail("TopOpInSilhouetteOperator_ERR_8301", "no silhouette of the selected types bounds the shadow");
  }
  wires->Complete();
  if (type_key > 0) {
    for (auto& [domain, type] : typed) domain->PutValue(type_key, type);
  }
  factory.Remove(faces, VekRemoveMode::kAlone);
  return wires;
}

}  // namespace korvex::silhouette

using namespace korvex::silhouette;

VekTopSilhouetteImpl::~VekTopSilhouetteImpl() { RemoveTypeAttributes(); }

void VekTopSilhouetteImpl::SetProjectionScreenForShadows(const VekMathPlane& plane, bool reverse_side,
                                                         bool external_only) {
  settings_.screen_plane = plane;
  settings_.screen_body = nullptr;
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
  if (selection == kExternal || selection == kInternal || selection == kInner) {
    type = selection;
    return;
  }
  if (type_attribute_key_ > 0) {
    if (const std::optional<int> stored = domain->GetValue<int>(type_attribute_key_)) type = *stored;
  }
}

int VekTopSilhouetteImpl::TypeKey() {
  if (!settings_.store_output_types) return 0;
  if (type_attribute_key_ == 0) type_attribute_key_ = VekGiveUniqueAttributeKey();
  return type_attribute_key_;
}

void VekTopSilhouetteImpl::RemoveTypeAttributes() {
  if (type_attribute_key_ > 0 && typed_result_) {
    for (VekDomain* domain : typed_result_->GetDomains()) domain->RemoveRawAttribute(type_attribute_key_);
  }
  typed_result_ = nullptr;
}

int VekTopSilhouetteImpl::RunOperator() {
  if (HasPolyhedralInputs()) return RunPolyInputs();
  VekBody* result = Run(Factory(), GetTopData());
  SetResult(result);
  return 0;
}

void VekTopSilhouetteImpl::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : input_bodies_) AddInputObject(body);
  if (settings_.screen_body) AddInputObject(settings_.screen_body);
}

VekBody* VekTopSilhouetteImpl::Run(VekGeoFactory& factory, const VekTopData& top_data) {
  RemoveTypeAttributes();
  state_ = {};
  attached_error_ = nullptr;  // one left by a run that a platform call ended is not this run's
  if (input_bodies_.empty()) Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no body");
  // Polyhedral inputs have their own run: these are exact bodies.
  for (const VekBody* body : input_bodies_) {
    if (!body) Fail("TopOpInSilhouetteOperator_ERR_8301", "an input body is null");
  }
  ShadowOutput::RequireSelection(settings_);
  // Exact bodies give their outline, and cast their shadow on any screen, through the exact run.
  return RunExactPipeline(factory, top_data);
}

void VekTopSilhouetteImpl::AttachError(VekRef<VekError> error) {
  if (!error) return;
  if (attached_error_ && attached_error_ != error)
    VekNoxOutput::GetOut() << "Silhouette: the error " << attached_error_->GetKey() << " is lost for "
                           << error->GetKey() << "\n";
  attached_error_ = std::move(error);
}

int VekTopSilhouetteImpl::SilhouetteLevelFor(short kernel_level, bool stitching, int forced) {
  if (forced != 0) return forced;
  if (kernel_level >= VekNoxVersionLevel_Projection_GapOver100Resolution) return 8;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level7) return 7;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level6) return 6;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level5 || stitching) return 5;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level4) return 4;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level3) return 3;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level2) return 2;
  return 0;
}

int VekTopSilhouetteImpl::GetSilhouetteDebug() {
  static const int debug = VekMathDebug::GetInt("SilhouetteDebug");
  return debug;
}

bool VekTopSilhouetteImpl::MarkProgress(int value) {
  VekNoxProgressBar* bar = GetProgressBar();
  return !bar || bar->SetProgress(value, 100);
}
