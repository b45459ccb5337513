#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>

#include <vector>

/// The surface that one arc of the master profile sweeps along one arc of the master guide.
///
/// A place on it is a parameter of the profile arc's curve and one of the guide arc's curve. Each border is the same
/// curve in space as the border of the neighbouring surface, within the resolution, wherever the inputs are smooth.
class VEK_API VekExtrudedSweepSurface {
 public:
  /// How the surface's (u, v) follow the two curve parameters.
  struct Parametrization {
    bool linear =
        false;          ///< Every line of constant profile or guide parameter is an iso-parameter line of the surface.
    bool swap = false;  ///< u follows the guide and v the profile, not the other way round.
    int profile_sign = 1;  ///< Whether the surface's parameter grows with the profile curve's.
    int guide_sign = 1;
  };

  struct Twist {
    bool twisted = false;                ///< Somewhere a point of the section moves backwards.
    bool wrapped = false;                ///< The surface folds in another way.
    std::vector<VekMathInterval> areas;  ///< Where it is twisted, in w.
  };

  virtual ~VekExtrudedSweepSurface() = default;

  /// A fitted surface; or a plane, cylinder, cone, sphere, torus, extrusion or revolution where the sweep is exactly
  /// that.
  virtual VekSurface& GetExtrudedSurface() const = 0;
  /// For a surface that is not linear: the signs tell whether its normal is (along the profile) x (along the guide).
  virtual Parametrization GetParametrization() const = 0;
  virtual VekSurParam GetEquivalentPoint(VekCrvParam on_profile, VekCrvParam on_guide) const = 0;
  /// The p-curve along the guide through a point of the profile. It is new and claimed, and has the guide curve's
  /// parameter and these limits. Null where the point stands still.
  virtual VekPCurve* CreateParallelPCurve(VekCrvParam on_profile, const VekCrvLimits& on_guide) const = 0;
  /// The same along the profile, at a point of the guide. Null where the section is a point.
  virtual VekPCurve* CreateMeridianPCurve(const VekCrvLimits& on_profile, VekCrvParam on_guide) const = 0;

  virtual Twist IsTwisted() const = 0;
  /// The twisted stretches as surfaces, to be shown to a user.
  virtual std::vector<VekSurface*> CreateTwistedPieces() const = 0;
  /// Whether it bends somewhere with a radius near the resolution without being twisted.
  virtual bool IsTooSharp() const = 0;
};
