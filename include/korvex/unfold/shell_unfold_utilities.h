#pragma once

#include <vek/base/export.h>
#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/math/point.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekSoftwareConfiguration;
class VekTopData;
class VekMathTransformation2D;
struct VekCrvLimits;
struct VekSurLimits;

using VekListPtrVekPCurve = VekList<VekPCurve*>;
using VekListPtrVekCrvLimits = VekList<VekCrvLimits*>;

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
  /// Each p-curve of `pcurves`, within the limits at its position in `limits`, moved onto `surface` by
  /// `transformation` (see VekCloneAndMovePCurve; none is the identity) as a new, claimed p-curve appended to `moved`,
  /// which is emptied first. A tolerance below the factory's resolution is the resolution. Answers -1, creating
  /// nothing, when the lists differ in size or the surface is null; stops at the first null p-curve or limits and then
  /// answers -1 too, keeping those made. A kernel error removes the p-curves made so far, empties `moved` and is thrown
  /// again. Otherwise answers 0, with one moved p-curve for each given one.
  static int TransferPCurves(const VekSoftwareConfiguration* configuration, VekListPtrVekPCurve& moved,
                             const VekListPtrVekPCurve& pcurves, const VekListPtrVekCrvLimits& limits,
                             VekSurface* surface, const VekMathTransformation2D* transformation, double tolerance);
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
