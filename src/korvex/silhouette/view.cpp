#include "silhouette/view.h"

#include <vek/base/error.h>

#include <cmath>

namespace korvex::silhouette {

namespace {

constexpr double kGrazingCosine = 1e-9;

[[noreturn]] void Fail(const char* key, const char* reason) { VekThrow<VekTopOpInError>(key, reason); }

}  // namespace

ViewSetup ViewSetup::From(const SilhouetteSettings& settings) {
  ViewSetup view;
  view.mode = settings.view_mode;
  view.direction = settings.view_direction;
  view.eye = settings.view_point;
  if (!settings.screen_plane) {
    if (view.mode == ViewMode::kUnknown) Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view");
    return view;
  }
  const VekMathDirection normal = settings.screen_plane->GetNormal();
  switch (view.mode) {
    case ViewMode::kUnknown:
      view.mode = ViewMode::kCylindrical;
      view.direction = settings.screen_view_side < 0 ? VekMathVector(normal) : -normal;
      break;
    case ViewMode::kCylindrical:
      if (std::abs(VekMathDirection(view.direction).Dot(normal)) < kGrazingCosine)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen");
      break;
    case ViewMode::kConical:
      if (std::abs(settings.screen_plane->SignedDistanceTo(view.eye)) <= 0)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the eye lies on the screen");
      break;
  }
  return view;
}

VekStatus ViewSetup::GetViewDirectionAt(const VekMathPoint& point, VekMathVector& sight) const {
  switch (mode) {
    case ViewMode::kConical: {
      const VekMathVector ray = point - eye;
      sight = ray.Norm() > 0 ? VekMathVector(VekMathDirection(ray)) : VekMathVector(1, 0, 0);
      return kVekOk;
    }
    case ViewMode::kCylindrical:
      sight = VekMathVector(VekMathDirection(direction));
      return kVekOk;
    case ViewMode::kUnknown:
      break;
  }
  return kVekFail;
}

VekReflectView ViewSetup::ToReflectView() const {
  return mode == ViewMode::kConical ? VekReflectView::From(eye) : VekReflectView::Along(direction);
}

}  // namespace korvex::silhouette
