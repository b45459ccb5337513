#pragma once

#include <vek/base/configuration.h>
#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/operators/spline.h>

#include <array>
#include <memory>
#include <string>

/// A blend between two single curves as one NURBS written directly from their poles: the two borders, and beside
/// each a row that gives the cross direction of its support, on one common basis along u. It is exact where the
/// support's cross direction is itself a spline on the curve's basis: a straight wire on a plane, or an iso border
/// of a polynomial NURBS surface at an end of its parameter range. Elsewhere, and for curvature continuity, it fails.
/// A ruled blend between two straight borders that make a rectangle is a plane.
///
/// Sides, orientations and continuities mean what they mean for `VekGeometricBlendSurface`; the tension is constant
/// and scales the cross rows so that the sections leave at that many chords on average. The surface has u along wire 1,
/// in the sense of wire 1 times its wire orientation, and v across, wire 1 at low v.
class VEK_API VekAnalyticBlendSurface {
 public:
  static constexpr int kSuccess = 1;
  static constexpr int kFailure = 0;

  /// Each curve must have exactly one arc.
  VekAnalyticBlendSurface(VekGeoFactory& factory, VekSoftwareConfiguration* configuration,
                          std::array<VekFrFCompositeCurveRef, 2> wires);
  ~VekAnalyticBlendSurface();
  VekAnalyticBlendSurface(const VekAnalyticBlendSurface&) = delete;
  VekAnalyticBlendSurface& operator=(const VekAnalyticBlendSurface&) = delete;

  /// 0, 1 or 2; anything else throws an input error. Continuity 2 is not built: `Compute` then fails.
  void SetContinuity(int side, int continuity);
  void SetWireOrientation(int side, VekOrientation orientation);
  void SetMatterOrientation(int side, VekOrientation orientation);
  /// Positive.
  void SetTension(int side, double tension);
  /// How far the blend may be from its wires; half the resolution by default.
  void SetTolerance(double tolerance);

  /// `kSuccess`, or `kFailure` with a reason in `GetFailure` and no surface. It checks, before it succeeds, that the
  /// surface passes through the wires and, from continuity 1, is tangent to their supports.
  int Compute();
  const std::string& GetFailure() const { return failure_; }

  /// The surface of the last computation, claimed for the caller; null without one.
  VekSurface* GetResult();

 private:
  struct Side {
    VekFrFCompositeCurveRef wire;
    int continuity = 0;
    VekOrientation wire_orientation = 1;
    VekOrientation matter = 1;
    double tension = 1;
  };

  /// Throws a failure; `Compute` turns it into its answer.
  [[noreturn]] static void Fail(const std::string& why);
  /// The plane of a ruled blend between two straight borders that make a rectangle; null otherwise.
  VekRef<VekSurface> MakePlaneIfRectangle(const std::array<VekSpline, 2>& rows) const;
  void Check(const VekSurface& surface) const;

  VekGeoFactory* factory_;
  VekRef<VekSoftwareConfiguration> configuration_;
  std::array<Side, 2> sides_;
  double tolerance_;
  std::string failure_;
  VekRef<VekSurface> result_;
};
