#pragma once

#include <vek/base/export.h>
#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/math/point.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekSoftwareConfiguration;
class VekTopData;
struct VekCrvLimits;
struct VekSurLimits;

/// Services that the shell unfold and the unfold transfer share. Nothing in it keeps state.
class KORVEX_API VekTopShellUnfoldUtilities {
 public:
  /// The share of a body's box diagonal that its deviation is at least.
  static constexpr double kDeviationFactor = 5e-6;

  /// Checks the inputs of a transfer between a folded and a flattened body: each must be one shell, else
  /// "TopOpInFrFSUInvalidSkin_ERR_7672"; a null factory, top data or body throws "TopOpInNull". An empty face list is
  /// filled with its shell's faces in order; the two lists must then be of one non-zero size, else
  /// "TopOpIntInvalidInput". `shell` is the folded body's shell.
  static void PrepareInputsForUnfoldTransfer(VekGeoFactory* factory, const VekTopData* top_data, VekBody* folded,
                                             VekBody* flattened, VekListPtrVekFace& folded_faces,
                                             VekListPtrVekFace& flattened_faces, VekShell*& shell);
  /// How far apart the ends of transferred pieces may be and still be joined: five times the resolution of the
  /// factory, or of the default tolerances without one.
  static double GetMaxAsslyTolerance(const VekGeoFactory* factory);
  /// The deviation allowed on a body: its box diagonal times kDeviationFactor, and at least its factory's resolution.
  /// A null body is reported and answers -1.
  static double GetMaxDeviation(const VekBody* body);
  /// The largest gap between consecutive edges of the wires of `wire`, in `gap`. Answers 1, or 0 (gap 0) for a null
  /// argument, which is reported, or a gap that cannot be measured.
  static unsigned char GetWireData(const VekSoftwareConfiguration* configuration, const VekBody* wire, double* gap);
  /// The orthogonal projection of `curve` over `curve_limits` onto `surface` within `surface_limits`, as a new claimed
  /// p-curve in `pcurve`. Null inputs are reported and leave `pcurve` null; a projection that fails throws.
  static void ProjectCurveOnSurface(VekGeoFactory* factory, const VekSoftwareConfiguration* configuration,
                                    const VekCurve* curve, VekSurface* surface, const VekSurLimits& surface_limits,
                                    const VekCrvLimits& curve_limits, VekPCurve*& pcurve);
  /// How much `curve` oscillates, by VekComputeWaviness at the factory's resolution (the debug switches
  /// "NumMovingPointsRatio", "WavelengthRatio" and "AmplitudeWavelengthRatio" change its ratios). A `reference`, when
  /// given, must be a curve that can be tessellated; it takes no part in the measure. A null curve or factory is
  /// reported and answers 0.
  static double ComputeWaviness(const VekCurve* reference, const VekCurve* curve, VekGeoFactory* factory);
  /// The crossings of polyline `p` with polyline `m`, in order, and in `indices` the segment of `p` that each lies on
  /// (from 0).
  static std::vector<VekMathPoint> FindIntersectionPoints(const std::vector<VekMathPoint>& p,
                                                          const std::vector<VekMathPoint>& m,
                                                          std::vector<int>& indices);

 private:
  static constexpr double kMaxAsslyTolerance = 5.0;
};
