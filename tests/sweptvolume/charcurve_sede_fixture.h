#pragma once

// Tools about the X axis and a free-form motion for the envelope equations: the derivatives are checked against
// central differences of the plain evaluation, and the closed forms of a ball under a free-form translation.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <array>
#include <memory>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/motion_cvec.h"

namespace charcurve_sede_test {

using korvex::sweptvolume::NoxVswpImplicitSurface;
using korvex::sweptvolume::NoxVswpMotionCvec;

inline VekMathAxis FrameAt(double x) {
  return {{x, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1), VekMathDirection(1, 0, 0)};
}

class SedeTest : public KernelTest {
 protected:
  const VswpAxisOfRotation axis{1e-6, {0, 0, 0}, VekMathDirection(1, 0, 0), VekMathDirection(0, 1, 0)};

  std::unique_ptr<NoxVswpImplicitSurface> Implicit(const VekSurface& surface) { return Implicit(surface, axis); }
  static std::unique_ptr<NoxVswpImplicitSurface> Implicit(const VekSurface& surface, const VswpAxisOfRotation& about) {
    return std::make_unique<NoxVswpImplicitSurface>(about, surface, VekMathTransformation(), 1e-6);
  }

  /// The tool's origin follows a cubic while the tool turns by a spline law about (0, 1, 1): nothing is uniform.
  VekRef<VekBodyMotionImpl> GeneralMotion() {
    VekCurve& path =
        *factory.CreateNurbsCurve({VekKnotVector::Bezier(3), {{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}});
    VekLaw& law = *factory.CreateSplineLaw(std::array{0.0, 0.5, 1.0}, std::array{0.0, 0.4, 1.5});
    auto motion = VekMakeRef<VekBodyMotionImpl>();
    motion->AddGeneral(path, path.GetLimits(), law, VekMathDirection(0, 1, 1));
    return motion;
  }

  /// A free-form translation: the origin follows a cubic, the tool does not turn.
  VekRef<VekBodyMotionImpl> CurveTranslation() {
    VekCurve& path =
        *factory.CreateNurbsCurve({VekKnotVector::Bezier(3), {{0, 0, 0}, {10, 20, 0}, {0, 30, 15}, {5, 50, 15}}});
    auto motion = VekMakeRef<VekBodyMotionImpl>();
    motion->AddCurveTranslation(path, path.GetLimits());
    return motion;
  }

  static NoxVswpMotionCvec StateAt(const VekBodyMotionImpl& motion, double t) {
    NoxVswpMotionCvec state(&motion);
    state.SetTime(t, VekMotionSide::kRight);
    state.Compute(3, 2);
    return state;
  }
};

/// |a - b| relative to the larger of |b| and 1.
inline double RelativeGap(const VekMathVector& a, const VekMathVector& b) {
  return (a - b).Norm() / std::max(1.0, b.Norm());
}

}  // namespace charcurve_sede_test
