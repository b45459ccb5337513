#pragma once

#include <vek/geometry/laws/composite_law.h>
#include <vek/geometry/laws/point_laws.h>

#include <functional>
#include <span>

/// Makes laws in a factory, from values or from other laws. Every law returned is claimed.
class VEK_API VekLawUtilities {
 public:
  static constexpr double SplitALawDefaultParameterTolerance = 1e-9;

  enum class ScaleOptionMode { kImpose = 1, kUnlessSet = 2 };

  /// The two sides of a split; one is null when the split is at that end.
  struct Halves {
    VekLaw* before = nullptr;
    VekLaw* after = nullptr;
  };

  explicit VekLawUtilities(VekGeoFactory& factory) : factory_(factory) {}

  /// values[i] holds from params[i] to params[i + 1]. An interval of no length is left out.
  VekCompositeLaw* CreatePiecewiseConstantLaw(std::span<const double> params, std::span<const double> values) const;
  /// values[i] is taken at params[i]. A repeated parameter makes a jump.
  VekCompositeLaw* CreatePiecewiseLinearLaw(std::span<const double> params, std::span<const double> values) const;
  /// A law within `tolerance` of a continuous function, which may have corners at `breaks`.
  VekLaw* CreateApproximateLaw(const std::function<double(double)>& function, const VekCrvLimits& limits,
                               double tolerance, std::span<const double> breaks = {}) const;

  /// The laws end to end, from the low limit of the first, each over as long an interval as its own. The result has
  /// the scale option of the first.
  VekCompositeLaw* ConvertToCompositeLaw(std::span<VekLaw* const> laws) const;
  VekCompositeLaw* ConvertToCompositeLaw(VekLaw& law) const;

  /// New laws on both sides of `w`, with the same parameters.
  Halves SplitALaw(const VekLaw& law, double w, double tolerance = SplitALawDefaultParameterTolerance) const;
  /// The law run backwards, on the same limits.
  VekLaw* InvertALaw(const VekLaw& law) const;
  /// The law with its values multiplied, as from degrees to radians.
  VekLaw* ScaleALaw(const VekLaw& law, double factor) const;

  static void SetScaleOption(VekLaw& law, int value_exponent, int param_exponent = 0,
                             ScaleOptionMode mode = ScaleOptionMode::kImpose);

 private:
  VekGeoFactory& factory_;
};
