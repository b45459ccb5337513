#include "silhouette/view.h"

namespace korvex::silhouette {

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

}  // namespace korvex::silhouette
