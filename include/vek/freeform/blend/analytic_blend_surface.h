#pragma once

#include <vek/base/configuration.h>
#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/freeform/blend/geometric_blend_surface.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/operators/spline.h>

#include <array>
#include <memory>
#include <string>

/// A blend between two single curves as one NURBS written directly from their poles: the two borders, and beside
/// each the rows that give the cross derivatives of its support, on one common basis along u. The cross direction is
/// read from the poles for a straight wire on a plane or an iso border at an end of a polynomial NURBS surface. On
/// any other iso-curve of its support (a rational one, a cylinder, one inside the surface, ...), and for curvature
/// continuity, the support's exact first and second derivatives across the iso-curve that the wire follows within the
/// tolerance are fitted along it; at continuity 2 the blend is quintic across and has the support's normal curvature
/// across the wire. A wire that is no iso-curve of its support fails from continuity 1.
/// A ruled blend between two straight borders that make a rectangle is a plane.
///
/// Sides, orientations and continuities mean what they mean for `VekGeometricBlendSurface`; the tension is constant
/// and scales the cross rows so that the sections leave at that many chords on average. At continuity 2 the curvature
/// tension, constant too and in chords on average, is the part of the sections' acceleration along the direction in
/// which they leave: it bends nothing, and the curvature across the wire stays the support's. The surface has u along
/// wire 1, in the sense of wire 1 times its wire orientation, and v across, wire 1 at low v.
class VEK_API VekAnalyticBlendSurface {
 public:
  static constexpr int kSuccess = 1;
  static constexpr int kFailure = 0;

  /// Whether a side on this wire of one curve can be tangent to its support: the wire is straight on a plane, or
  /// follows an iso-curve of its support within `tolerance`. No other wire on a support can be.
  static bool TakesWireOnSupport(const VekFrFCompositeCurve& wire, double tolerance);

  /// Each curve must have exactly one arc.
  VekAnalyticBlendSurface(VekGeoFactory& factory, VekSoftwareConfiguration* configuration,
                          std::array<VekFrFCompositeCurveRef, 2> wires);
  ~VekAnalyticBlendSurface();
  VekAnalyticBlendSurface(const VekAnalyticBlendSurface&) = delete;
  VekAnalyticBlendSurface& operator=(const VekAnalyticBlendSurface&) = delete;

  /// 0, 1 or 2; anything else throws an input error.
  void SetContinuity(int side, int continuity);
  void SetWireOrientation(int side, VekOrientation orientation);
  void SetMatterOrientation(int side, VekOrientation orientation);
  /// Positive.
  void SetTension(int side, double tension);
  /// 0 by default; a number that is not finite throws an input error. Read at continuity 2 only.
  void SetCurvatureTension(int side, double tension);
  /// How far the blend may be from its wires; half the resolution by default.
  void SetTolerance(double tolerance);

  /// Default orientations, found from the two arcs alone and without computing anything: wire 2 runs with wire 1
  /// when its chord, or its tangent at its start when it is closed, points the way of wire 1's; each side leaves
  /// towards the middle of the other arc, across its own at its middle. The flags and directions mean what they mean
  /// for `VekGeometricBlendSurface::AnalyseOrientations`.
  VekGeometricBlendSurface::Orientations AnalyseOrientations() const;

  /// `kSuccess`, or `kFailure` with a reason in `GetFailure` and no surface. It checks, before it succeeds, that the
  /// surface passes through the wires, from continuity 1 is tangent to their supports and from continuity 2 has
  /// their normal curvature across the wires.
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
    double curvature_tension = 0;
  };

  /// Throws a failure; `Compute` turns it into its answer.
  [[noreturn]] static void Fail(const std::string& why);
  /// The border of a side with, beside each pole, the support's first derivative across it and the normal part of
  /// its second (from its exact evaluation), the first of unit length in the middle and leaving as the side does.
  VekSpline CrossDerivativeRow(int s, const VekMathVector& leaving) const;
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
