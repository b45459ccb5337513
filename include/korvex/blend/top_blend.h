#pragma once

#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/math/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

class VekFrFSweepChecker;
class VekFrFTopologicalSweep;

/// The wire blend: a shell between two wires, each of which may lie on a support shell. On each side the blend meets
/// the support with a continuity of its own: 0 point, 1 tangency, 2 curvature.
///
/// Sides are 1 and 2; another side is the input error 0x20003 "Side". Orientations are +1 or -1. Create it with
/// `VekCreateTopBlend`, set options, `Run`, `GetResult`. The operator id is "TopBlend" and its loader
/// `VekLoadTopBlend`.
///
/// The shell is built by the blend sweep (`GetSweep`). The analytic and automatic geometric modes
/// (`SetModeGeoAnaAuto(1)` and `(2)`) and kernel levels below the sweep's own blend run through the topological blend
/// instead; what that run does not offer makes `Run` throw "TopOpIntBlendTopologicalBlendNotAvailable". In the
/// tolerant blend the automatic mode asks that run for analytic surfaces only and falls back on the blend sweep; the
/// warnings are then those of the sweep's run alone.
class KORVEX_API VekTopBlend : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopBlend, VekTopOperator);

  virtual void SetContinuity(int side, int continuity) = 0;
  /// The sense in which the wire is run; the blend's sections join the two wires' starts.
  virtual void SetWireOrientation(int side, int orientation) = 0;
  virtual int GetWireOrientation(int side) = 0;
  /// The orientation computed at construction: wire 2 runs as wire 1 does.
  virtual int GetAutomaticWireOrientation(int side) = 0;
  /// +1 when the blend leaves the wire along its tangent x the support's normal, -1 the other way.
  virtual void SetMatterOrientation(int side, int orientation) = 0;
  virtual int GetMatterOrientation(int side) = 0;
  /// The orientation computed at construction so that the blend continues the support; 0 when undetermined.
  virtual int GetAutomaticMatterOrientation(int side) = 0;
  /// Steers the topological blend only; 1 by default. The blend sweep has no such mode: a run on it refuses another
  /// value (0x20007 "TangentDirectionMode") and makes nothing.
  virtual void SetTangentDirectionMode(int mode) = 0;
  virtual void ReservedOption() = 0;
  /// `extremity` 0 both ends, 1 start, 2 end. Mode 1: the blend ends along the support's edge there; mode 2: on a
  /// plain plane. In develop coupling (mode 5) `side` is the number of the relimiting guide, or -1, and mode 0 is no
  /// relimitation, 1 by that guide, 2 by both.
  virtual void SetBorderMode(int side, int extremity, int mode) = 0;
  /// 0 standard, 1 tangency vertices, 2 tangency then curvature vertices, 3 all vertices, 4 along a spine,
  /// 5 developable, 6 developable without twist. -1, the value of an older interface, is 5.
  virtual void SetCouplingMode(int mode) = 0;
  /// Wires that join points of the two wires which are to be coupled. Elements that are no bodies are passed over.
  virtual void SetCouplingLines(const VekListPtrVekGeometry* lines) = 0;
  /// Laws over [0, 1] along the wire. The tension is 1 by default, the curvature tension 0.
  virtual void SetTensionLaw(int side, VekLaw* law) = 0;
  virtual void SetCurvatureTensionLaw(int side, VekLaw* law) = 0;
  /// The blend sweep's checker after a run; null before.
  virtual VekFrFSweepChecker* GetSweepChecker() = 0;
  /// 0 geometric (the blend sweep), 1 analytic, 2 automatic.
  virtual void SetModeGeoAnaAuto(int mode) = 0;
  /// The mode asked for and the one that the last run used (-1 before a run).
  virtual void GetModeGeoAnaAuto(int& requested, int& effective) = 0;
  /// Handed to the topological blend, whose engines have one value of it, the default 0. The blend sweep has no such
  /// mode: a run on it refuses another value (0x20007 "BasicTangContinuityMode") and makes nothing.
  virtual void SetBasicTangContinuityMode(int mode) = 0;
  /// Given to the topological blend only, when positive.
  virtual void SetSurfaceTolerance(double tolerance) = 0;
  /// Handed to the topological blend, whose engines have one value of it, the default 0. The blend sweep has no
  /// section form: a run on it refuses another value (0x20007 "SectionForm") and makes nothing.
  virtual void SetSectionForm(int form) = 0;
  /// The spine of coupling mode 4; by default wire 1.
  virtual void SetSpine(VekBody* spine) = 0;
  /// 0 and 1 orient by the supports' borders, 2 also by the blend's smallest area; 3 builds a missing support from the
  /// surface of a wire's only p-curve. Changing the method recomputes the orientations and replaces those set.
  virtual void SetAutomaticOrientationMode(int code) = 0;
  /// Joins the result with the supports along the wires.
  virtual void SetCreateMergedCurve(bool on) = 0;
  // The smoothing, cleaning and lay-down below, like the align closure and the surface detections of
  // `VekTopBlendInt`, are read by the blend sweep only: a run through the topological blend does not take them.
  virtual void SetSmoothOption(int option) = 0;
  /// In radians; the wires are smoothed above 0.01 degree only.
  virtual void SetSmoothAngleThreshold(double angle) = 0;
  /// Cleans the wires first. A null limit is the sweep's own.
  virtual void SetCleanOption(int mode, const double* max_deformation, const double* small_curves_max_length,
                              const double* curvature_threshold) = 0;
  /// Lays the wires down on their supports first, within the tolerance if one is given.
  virtual void SetLayDownTolerance(const double* tolerance) = 0;
  /// The largest absolute Gaussian curvature of the result's surfaces, and a point where it is reached, as measured by
  /// the sweep's checker. Without a checker, or where no surface has a tangent plane, the outputs are left as they are.
  virtual void GetMaxAbsGaussianCurvature(double& curvature, VekMathPoint& point) = 0;

 protected:
  VekTopBlend(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

class KORVEX_API VekTopBlendInt : public VekTopBlend {
 public:
  VEK_META_CLASS(VekTopBlendInt, VekTopBlend);

  /// The blend by the sweep; it cannot be switched off. Below the level at which it exists this returns false.
  virtual bool ActivateTolerantBlend(bool on) = 0;
  /// The length of an extension, which the blend of two wires has no use for: the stream keeps the law, and `Run`
  /// refuses it on every engine (0x20007 "Radius") and makes nothing. A null law is ignored: a law once given cannot be
  /// taken back, and every run of that operator refuses it.
  virtual void SetRadiusLaw(VekLaw* law) = 0;
  /// For the develop coupling: where its rulings fan out from a point of one wire, they leave that wire along a
  /// stretch `clearance` long that ends there; 0 or less keeps the fans. `cut_cone` is kept for the stream and the
  /// dump only: no run reads it. A clearance that is no finite number is refused with "TopOpInInvalidValue".
  virtual void SetDevelopOption(double clearance, int cut_cone) = 0;
  /// For two closed wires: wire 2 is re-cut so that both start at the first vertex of wire 1 (the blend sweep only).
  virtual void SetAlignClosure(int on) = 0;
  virtual void SetPlanarSurfacesDetection(bool on) = 0;
  virtual void SetCanonicSurfacesDetection(bool on) = 0;
  /// The blend sweep of the last run; it stays this operator's. Null before a run.
  virtual VekFrFTopologicalSweep* GetSweep() = 0;
  /// The run through the topological blend.
  virtual int RunBlend() = 0;

 protected:
  using VekTopBlend::VekTopBlend;
};

/// The supports may be null. Throws the input error 0x20002 for a missing factory or wire, and
/// "TopOpInSweepNonConnexElement_ERR_7002" for a wire of several pieces. The caller deletes the operator.
KORVEX_API VekTopBlend* VekCreateTopBlend(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1,
                                          const VekBody* wire2, const VekBody* support1, const VekBody* support2);

/// Deletes the operator and nulls the pointer.
KORVEX_API void Remove(VekTopBlend*& blend);
