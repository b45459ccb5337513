#pragma once

#include <vek/base/counted.h>
#include <vek/base/orientation.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/fwd.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

enum class VekSweepFindingCode : int {
  kGapToGuide = 1,
  kGapToProfile = 2,
  kTangencyGapToGuideSupport = 3,
  kTangencyGapToProfileSupport = 4,
  kGapBeyondCleanTolerance = 5,
  kGapAlongGuideDespiteClean = 6,
  kGapAlongProfileDespiteClean = 7,
  kGapGreaterThanGuideGap = 8,
  kGapGreaterThanProfileGap = 9,
  kGapAlongGuide = 10,
  kGapAlongProfile = 11,
  kTangencyGapGreaterThanGuideTangencyGap = 12,
  kTangencyGapGreaterThanProfileTangencyGap = 13,
};

/// Measures the surfaces of a geometric sweep against each other and against its inputs. Each query runs the sweep if
/// it has not run. A checker of given surfaces (`VekCreateSweepChecker`) measures them against given borders, which
/// stand for the guides; it knows no profiles.
class VEK_API VekFrFSweepChecker {
 public:
  /// A defect, and up to two curves that show it.
  struct Finding {
    VekSweepFindingCode code;
    std::array<VekRef<VekCurve>, 2> curves;
  };

  /// The largest value of a measure, and where it is reached on the input and on the surface.
  struct Peak {
    double value = 0;
    std::array<VekMathPoint, 2> points;
  };

  /// What does not apply, such as the distance of a guide that the surface is not meant to hold, is absent.
  struct Deviation {
    std::optional<Peak> distance;
    std::optional<Peak> angle;  ///< Against the support to which the surface should be tangent, in radians.
    /// Between the normal curvature of the surface across the curve and that of the support whose curvature it should
    /// continue, in the inverse of a length.
    std::optional<Peak> curvature;
  };

  virtual ~VekFrFSweepChecker() = default;

  /// Between neighbouring surfaces: codes 5 to 13. Corners of the inputs are no defects.
  virtual std::vector<Finding> FindInternalDeviations() = 0;
  /// Between the surfaces and the inputs: codes 1 to 4.
  virtual std::vector<Finding> FindExternalDeviations() = 0;
  /// The indices count from 0.
  virtual Deviation GetMaxDevOnProfile(int index) = 0;
  virtual Deviation GetMaxDevOnGuide(int index) = 0;
  /// The twisted areas of all surfaces, in w, merged and increasing.
  virtual std::vector<VekMathInterval> GetTwistedAreas() = 0;

  /// With a mode other than 0, `Run` also measures the largest absolute Gaussian curvature of the surfaces; 0 stops
  /// that.
  virtual void ActivateMaxGaussianComputation(int mode) = 0;
  /// Runs the sweep if it has not run, then the measures that are active.
  virtual void Run() = 0;
  /// The largest absolute Gaussian curvature found by the last `Run` that measured it, and a point of a surface where
  /// it is reached. Throws when no `Run` measured it; false, with the outputs untouched, when the sweep made no surface
  /// on which the curvature is defined.
  virtual bool GetMaxAbsGaussianCurvature(double& curvature, VekMathPoint& point) const = 0;
};

/// A curve along which given surfaces should end, and how they should meet the support that it lies on.
struct VekFrFCheckedBorder {
  VekRef<const VekFrFCompositeCurve> curve;
  /// +1 when the surfaces follow one another as the curve runs, -1 when they run against it.
  VekOrientation orientation = kVekPositive;
  /// 0 point, 1 tangency, 2 curvature: what is measured against the support of each arc of `curve` that has one.
  int continuity = 0;
};

/// A checker of surfaces that follow one another along the borders, as blend surfaces run between two wires or beyond
/// one: each has one parameter along them and a border of its own on the first border. Throws for no border or no
/// surface. The twisted areas are in w along the first border as the surfaces run; the curves of the findings are
/// created in `factory`.
VEK_API std::unique_ptr<VekFrFSweepChecker> VekCreateSweepChecker(VekGeoFactory& factory,
                                                                  std::vector<VekFrFCheckedBorder> borders,
                                                                  const std::vector<VekRef<VekSurface>>& surfaces);
