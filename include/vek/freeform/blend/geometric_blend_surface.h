#pragma once

#include <vek/base/configuration.h>
#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/coupling/coupling.h>
#include <vek/freeform/coupling/develop_coupling.h>
#include <vek/freeform/swept/sweep_settings.h>
#include <vek/geometry/fwd.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// A surface between two composite curves, each of which may lie on supports: the sections are Hermite arcs that
/// leave each side with G0, G1 or G2 contact with its supports. There is one surface per curve of the first wire.
///
/// With one wire it extends the wire's supports beyond it instead: sections of the radius law's length leave the wire
/// as a side of continuity 1 or 2 would, and v runs from 0 at the wire over the radius at the middle of the wire.
/// Around a corner of the wire they turn in the support's plane: along the bisector of the two square directions at
/// the corner (along the crease where the support has one), and smoothly back to square towards the ends.
///
/// Every surface has u along the wires, in the sense of wire 1 times its wire orientation, and v across, wire 1 at low
/// v. Sides are 1 and 2. Laws are functions of w in [0, 1] along u; angles are radians.
///
/// Per side:
/// - continuity 0 fixes the points only; 1 (the default) makes the surface tangent to the supports, or at the angle
///   law to them; 2 also matches their normal curvature across the wire. Continuity 1 and 2 need a wire on supports.
/// - the matter orientation says on which side of the wire the supports lie: with +1 the surface leaves along
///   (tangent of the wire) x (normal of the support), with -1 against it. The ZYD laws turn the leaving direction
///   about the wire's tangent, from the support towards its normal.
/// - from continuity 1 on, the tension law (1 by default, positive) is the speed at which a section leaves, in chords;
///   at continuity 2 the curvature tension law (0 by default), in chords, is the part of its acceleration along the
///   leaving direction.
class VEK_API VekGeometricBlendSurface {
 public:
  /// The answer of `Compute` and `GetSuccess`.
  static constexpr int kSuccess = 1;
  static constexpr int kFailure = 0;

  /// Default orientations: wire 2 runs with wire 1, and each side leaves towards the other wire.
  struct Orientations {
    std::array<VekOrientation, 2> wire = {1, 1};
    std::array<VekOrientation, 2> matter = {1, 1};
    /// Bit s - 1 is set when side s has no support, and its matter orientation is only a default.
    int flags = 0;
    /// For each side, the direction in which it leaves with matter +1, at the middle of its wire; null without support.
    std::array<VekMathVector, 2> directions = {};
  };

  VekGeometricBlendSurface(VekGeoFactory& factory, VekSoftwareConfiguration* configuration,
                           std::span<const VekFrFCompositeCurveRef> wires, VekRef<VekFrFCoupling> coupling);
  ~VekGeometricBlendSurface();
  VekGeometricBlendSurface(const VekGeometricBlendSurface&) = delete;
  VekGeometricBlendSurface& operator=(const VekGeometricBlendSurface&) = delete;

  int GetNbWires() const;
  /// 0, 1 or 2; anything else throws an input error.
  void SetContinuity(int side, int continuity);
  void SetWireOrientation(int side, VekOrientation orientation);
  void SetMatterOrientation(int side, VekOrientation orientation);
  /// A constant tension, positive.
  void SetTension(int side, double tension);
  void SetCurvatureTension(int side, double tension);
  /// Null restores the default.
  void SetTensionLaw(int side, VekLaw* law);
  void SetCurvatureTensionLaw(int side, VekLaw* law);
  /// The two ZYD laws of a 0-based side, null by default: the sections leave at their sum (radians) to the support,
  /// turned about the wire's tangent from the support towards its normal.
  void SetZYDLaw1(int side0, VekLaw* law);
  void SetZYDLaw2(int side0, VekLaw* law);
  /// The turn that a blend of several surfaces asks of a 0-based side at the junctions of its surfaces, null by
  /// default: added to the two ZYD laws. It may jump where two surfaces meet; each surface follows its own side.
  void SetJunctionLaw(int side0, VekLaw* law);
  /// With continuity 1 or 2: at the point of the side's wire nearest `origin`, the sections leave along `direction`
  /// instead of square to the wire, turned in the support's tangent plane; the turn goes smoothly over to the next
  /// such point. Only the line of `direction` counts, not its sense. An extension's border follows the turned
  /// sections. At continuity 0 `Compute` throws "FrFOpeInBlendImposedDirection".
  void SetImposedDirection(int side, const VekMathPoint& origin, const VekMathVector& direction);
  /// With two wires: the sections follow the rulings of a developable surface between the wires, each coplanar with
  /// the tangents of both, in place of the coupling. Where there are no such rulings `Compute` fails, unless `mode`
  /// avoids twist: the sections then follow the least twisted rulings that do not cross. With one wire, an input
  /// error 0x20007.
  void SetDevelopCoupling(bool on, VekFrFDevelopMode mode = VekFrFDevelopMode::kDevelop);
  /// With the develop coupling: the rulings that fan out from a point of one wire leave that wire along a stretch of
  /// this length that ends there (`VekFrFDevelopCoupling::SetClearance`); 0, the default, keeps the fans. A negative
  /// length is an input error 0x20003; with one wire, 0x20007.
  void SetDevelopClearance(double length);
  /// How far the fitted surfaces may be from the true blend, positive; by default half the resolution.
  void SetTolerance(double tolerance);
  /// With one wire: the length of the extension, 1 by default; a law must stay positive. With two wires, an input
  /// error 0x20007. An extension that reaches further than about 1e8 from the origin, beyond which shapes lose
  /// their precision of 1e-7, makes `Compute` throw the input error 0x20003 "Radius".
  void SetRadius(double radius);
  void SetRadiusLaw(VekLaw* law);

  /// Without computing anything.
  Orientations AnalyseOrientations() const;

  /// Computes the surfaces. Returns `kSuccess`, or `kFailure` with a reason in `GetFailure`; in that case there are
  /// no surfaces. A wire orientation that the coupling cannot follow, a side that needs supports it lacks, or a tension
  /// that keeps a tangent or curvature side's sections within the resolution of its wire
  /// ("GeoOpInBlendTensionWithinResolution", naming the side and the tension), or a tension or curvature tension that
  /// is no finite number or exceeds as many chords as the longest chord holds resolutions
  /// ("GeoOpInBlendTensionBeyondReach"), throws.
  int Compute();
  int GetSuccess() const { return success_; }
  const std::string& GetFailure() const { return failure_; }

  /// A section of the last computation, at w along u: its control points from wire 1 to the other end (the first two
  /// and the last two give the directions in which it leaves its ends), and the unit tangents of the two borders
  /// there. Where two surfaces meet, `side` kBefore takes the section of the one that ends there and kAfter that of
  /// the one that starts there. Throws before a successful computation.
  struct Section {
    std::vector<VekMathPoint> points;
    std::array<VekMathVector, 2> axes = {};
  };
  Section GetSection(double w, VekKnotSide side = VekKnotSide::kInside) const;

  /// With one wire, without computing: at w along u, the unit direction in which the sections of the extension leave
  /// the wire before the angle laws turn them (square to the wire, or turned in the support's plane as the imposed
  /// directions and the wire's corners ask), the wire's unit tangent along u and the support's normal there. At a
  /// vertex, `side` picks the curve before or after it. With two wires, an input error 0x20007.
  struct Leaving {
    VekMathVector direction;
    VekMathVector tangent;
    VekMathVector normal;
  };
  Leaving GetExtensionLeaving(double w, VekKnotSide side = VekKnotSide::kInside) const;

  /// The surfaces of the last computation, one per curve of wire 1 in the order of u; claimed for the caller. Where the
  /// blend is exactly a plane, a cylinder or a cone within the resolution it is that surface, with the same u and v
  /// senses (on a left-handed frame when the wire turns the other way round the axis); where its sections are all
  /// straight, a NURBS of degree 1 across; otherwise a NURBS.
  void StartResults() { next_ = 0; }
  bool HasMoreResults() const { return next_ < results_.size(); }
  VekSurface* NextResult();

 private:
  struct Side;

  Side& At(int side);
  const Side& At(int side) const;
  std::vector<VekRef<VekLaw>> CouplingLaws() const;
  VekSectionSlope MakeSlope(int side) const;
  /// Whether the side has a law that turns its sections about the wire.
  bool HasAngle(int side) const;
  VekFrFCompositeCurveRef MakeExtensionBorder(const VekFrFCompositeCurve& master, const VekLaw& angle) const;
  void RunSections(VekCanonicProfileSweepInput input, const VekFrFCompositeCurve& master);
  void StretchAcross();

  VekGeoFactory* factory_;
  VekRef<VekSoftwareConfiguration> configuration_;
  VekRef<VekFrFCoupling> coupling_;
  VekRef<VekLaw> radius_;
  std::optional<double> tolerance_;
  bool develop_ = false;
  VekFrFDevelopMode develop_mode_ = VekFrFDevelopMode::kDevelop;
  double develop_clearance_ = 0;
  VekFrFCompositeCurveRef master_;  // wire 1 as u runs, for the last computation
  std::vector<Side> sides_;
  int success_ = kFailure;
  std::string failure_;
  std::vector<VekRef<VekSurface>> results_;
  std::vector<VekRef<VekSurface>> fitted_;  // the NURBS of the results, which the sections are read from
  std::size_t next_ = 0;
};

/// A blend between `count` composite curves, 1 or 2; the coupling may be null, and the curves are then
/// paired by length ratio, curve by curve where they have as many.
VEK_API std::unique_ptr<VekGeometricBlendSurface> CreateGeometricBlextSurface(VekGeoFactory& factory,
                                                                              VekSoftwareConfiguration* configuration,
                                                                              int count,
                                                                              const VekFrFCompositeCurveRef* wires,
                                                                              VekRef<VekFrFCoupling> coupling);
