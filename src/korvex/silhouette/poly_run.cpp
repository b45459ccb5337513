#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/modeling/hidden_line/poly_silhouette.h>
#include <vek/topology/domain.h>
#include <vek/topology/face.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "silhouette/level_flags.h"
#include "silhouette/silhouette_impl.h"

using namespace korvex::silhouette;

namespace {

[[noreturn]] void Fail(const char* key, const char* reason) { VekThrow<VekTopOpInError>(key, reason); }

/// The plane of a screen body of one face whose surface is a plane, or is flat: its own plane, with the surface's
/// normal. Nothing for any other body.
std::optional<VekMathPlane> PlaneOfOneFace(const VekBody& screen, double resolution) {
  if (screen.GetNbDomains() != 1) return std::nullopt;
  const VekDomain& domain = *screen.GetDomain(1);
  if (domain.GetNbCells() != 1) return std::nullopt;
  const auto* face = dynamic_cast<const VekFace*>(domain.GetCell(1));
  const VekSurface* surface = face ? face->GetSurface() : nullptr;
  if (!surface) return std::nullopt;
  if (const auto* plane = dynamic_cast<const VekPlane*>(surface)) return plane->GetMathPlane();
  // Another surface that is a plane in all but its form: a grid of its points lies in one.
  const VekSurLimits& limits = surface->GetLimits();
  constexpr int kSteps = 6;
  std::vector<VekMathPoint> points;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j)
      points.push_back(surface->EvalPoint({limits.u.At(double(i) / kSteps), limits.v.At(double(j) / kSteps)}));
  }
  const std::optional<VekMathPlane> flat = VekRecognizePlane(points, resolution);
  if (!flat) return std::nullopt;
  const VekMathVector normal = surface->EvalNormal({limits.u.At(0.5), limits.v.At(0.5)});
  if (normal.Dot(flat->GetNormal()) >= 0) return flat;
  return VekMathPlane(flat->GetOrigin(), -VekMathVector(flat->GetNormal()));
}

}  // namespace

int VekTopSilhouetteImpl::GetProjectionModeExtendedToPoly() {
  static const int mode = VekMathDebug::GetInt("VekTopSilhouette_ProjectionModeExtendedToPoly");
  return mode;
}

bool VekTopSilhouetteImpl::Is_PolyInputs_Allowed() const {
  const PolyModeFlags poly{GetProjectionModeExtendedToPoly()};
  if (poly.takes_poly_always) return true;
  if (settings_.screen_body) {
    if (!VekTopBodyTools::GetInfinitePlanarBodySurface(*settings_.screen_body)) return false;
  } else if (!settings_.screen_plane) {
    return false;
  }
  const int selection = settings_.selection_types;
  if (selection == 0 || selection == kVekExternalSilhType || selection == (kVekExternalSilhType | kVekInternalSilhType))
    return true;
  return poly.widens_selections;
}

bool VekTopSilhouetteImpl::Is_MixedPolyExactInputs_Allowed() const {
  for (const VekBody* body : input_bodies_) {
    if (!body || !body->IsPolyhedral()) return false;
  }
  if (!settings_.screen_body || !settings_.screen_body->IsPolyhedral()) return true;
  return PolyModeFlags{GetProjectionModeExtendedToPoly()}.takes_poly_always;
}

bool VekTopSilhouetteImpl::HasPolyhedralInputs() const {
  for (const VekBody* body : input_bodies_) {
    if (body && body->IsPolyhedral()) return true;
  }
  return false;
}

int VekTopSilhouetteImpl::RunPolyInputs() {
  for (const VekBody* body : input_bodies_) {
    if (!body) Fail("TopOpInSilhouetteOperator_ERR_8301", "an input body is null");
  }
  if (!Is_MixedPolyExactInputs_Allowed()) {
    const bool all_polyhedral = std::all_of(input_bodies_.begin(), input_bodies_.end(),
                                            [](const VekBody* body) { return body->IsPolyhedral(); });
    if (all_polyhedral)
      Fail("TopOpInSilhouetteOperator_ERR_8302", "polyhedral bodies are not cast on a polyhedral screen");
    Fail("TopOpInSilhouetteOperator_ERR_8302", "exact and polyhedral bodies cannot be cast together");
  }
  if (!Is_PolyInputs_Allowed()) {
    if (!settings_.HasScreen() && settings_.view.mode == ViewMode::kUnknown)
      Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view");
    Fail("TopOpInSilhouetteOperator_ERR_8302", "polyhedral bodies are cast only on a plane, outer or whole");
  }
  return RunPolyOperator();
}

std::optional<VekMathPlane> VekTopSilhouetteImpl::PolyScreenPlane(bool& reverse, int& dimension) const {
  const SilhouetteSettings& settings = settings_;
  if (settings.screen_body) {
    if (std::optional<VekMathPlane> plane = PlaneOfOneFace(*settings.screen_body, Factory().GetResolution())) {
      reverse = settings.screen_view_side == -1;
      return plane;
    }
  }
  // A plane behind the bodies as they are seen, which takes their shadow as wires.
  dimension = 1;
  reverse = false;
  VekMathBox box;
  for (const VekBody* body : input_bodies_) box.AddInside(body->GetBoundingBox());
  if (box.IsEmpty()) return std::nullopt;
  const VekMathPoint middle = box.GetCenter();
  const bool from_eye = settings.view.mode == ViewMode::kConical;
  // Without a view the direction is the one the settings hold.
  VekMathVector sight = VekMathDirection(settings.view.direction);
  ViewSetup{settings.view.mode, settings.view.direction, settings.view.point}.GetViewDirectionAt(middle, sight);
  const VekMathVector size = box.GetSize();
  const VekMathPoint origin = middle + VekMathVector(size.x * sight.x, size.y * sight.y, size.z * sight.z);
  VekMathVector normal = from_eye ? settings.view.point - origin : -VekMathVector(settings.view.direction);
  if (!(normal.Norm() > 0)) normal = VekMathVector(1, 0, 0);
  return VekMathPlane(origin, normal);
}

int VekTopSilhouetteImpl::RunPolyOperator() {
  const SilhouetteSettings& settings = settings_;
  VekTopOperator& op = GetTopOperator();
  VekSoftwareConfiguration* configuration = GetTopData().GetSoftwareConfiguration();
  if (!configuration || !op.GetFactory()) return 1;
  // As in the exact run: a view that is no number is refused for what it is, not for where it would point.
  if (settings.view.mode == ViewMode::kCylindrical && !settings.view.direction.IsFinite())
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the view direction is not finite");
  if (settings.view.mode == ViewMode::kConical && !settings.view.point.IsFinite())
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the eye point is not finite");
  if (settings.screen_plane && !IsFinite(*settings.screen_plane))
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the screen plane is not finite");
  // A null vector would otherwise be seen along +x, a view that the caller never asked for.
  if (settings.view.mode == ViewMode::kCylindrical && settings.view.direction.IsFromNullVector())
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the view direction is a null vector");
  // The delegate reports into a journal of its own, which comes back into this run's.
  std::unique_ptr<VekNoxJournalList> journal = GetJournal() ? std::make_unique<VekNoxJournalList>() : nullptr;
  const VekTopData top_data(configuration, journal.get());
  std::vector<const VekBody*> bodies(input_bodies_.begin(), input_bodies_.end());
  // Owned here, so that a kernel error of the delegate or of the transfers leaves after the clean-up.
  const std::unique_ptr<VekGMPolySilhouetteTopOper> delegate(
      VekCreatePolySilhouetteTopOper(op.GetFactory(), &top_data, bodies));
  if (!delegate) return 1;

  int status = op.TransferGenericSettingsToDelegateBeforeRun(*delegate);
  int dimension = settings.shadow_dim;
  const int side = settings.screen_view_side;
  const VekBody* screen = settings.screen_body;
  if (settings.screen_plane) {
    delegate->SetProjectionScreenForShadows(*settings.screen_plane, side == -1);
  } else if (screen && VekTopBodyTools::GetInfinitePlanarBodySurface(*screen)) {
    if (side == 0) {
      delegate->SetShadowScreen(screen, dimension, 0);
    } else {
      delegate->SetProjectionScreenForShadows(screen, side == -1);
    }
  } else if (PolyModeFlags{GetProjectionModeExtendedToPoly()}.takes_poly_always) {
    bool reverse = false;
    if (const std::optional<VekMathPlane> plane = PolyScreenPlane(reverse, dimension))
      delegate->SetProjectionScreenForShadows(*plane, reverse);
  }
  // A screen with an observer side sets the view along its normal, unless an eye is given. Without a view the
  // direction is no caller's: a screen without a side then has no view at all.
  if (settings.view.mode == ViewMode::kConical) {
    delegate->SetViewPoint(settings.view.point);
  } else if (side == 0 && settings.view.mode == ViewMode::kCylindrical) {
    delegate->SetViewDirection(settings.view.direction);
  }
  if (settings.selection_types != 0) delegate->SetSilhouetteSelectionMode(settings.selection_types);
  if (dimension == kShadowWires) delegate->EnableWireMode();
  delegate->SetLyingOnMode(1);
  delegate->EnablePlanarModeling();

  if (status == kVekOk) status = delegate->Run();
  if (status == kVekOk) status = op.TransferResultDataFromDelegateAfterRun(*delegate, journal.get());
  if (status != kVekOk || !settings.store_output_types || dimension != kShadowWires) return status;
  if (VekBody* result = PeekResult()) {
    const int key = TypeKey();
    for (VekDomain* domain : result->GetDomains()) {
      if (!domain->As<VekWire>()) continue;
      int type = 0;
      delegate->GetOutputDomainType(domain, type);
      domain->PutValue(key, type);
    }
    state_.typed_result = result;
  }
  return status;
}
