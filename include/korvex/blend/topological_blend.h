#pragma once

#include <vek/base/list.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

struct VekFrFCCvLimits;
struct VekFrFCCvParam;

/// The topological blend: a surface between two wires, each of which may lie on a support shell, that meets each
/// support with a continuity of its own (0 point, 1 tangency, 2 curvature). With one wire it extends the wire's support
/// beyond the wire, over the length of the radius law (the extrapolation blend).
///
/// Sides are 1 and 2, except where an operation says 0-based; another side is the input error 0x20003 "Side". The
/// result mode, fixed by the factory, says what a run gives: 0 a body (`GetResult`), 1 surfaces with the curves that
/// bound them (`GetResultLists`), 2 one surface (`GetResultSurface`).
///
/// With two wires in result mode 0, a body is made only once `SetWholeWireMode(0)` is called: in the default
/// whole-wire mode the run reports a null pointer and makes nothing.
class KORVEX_API VekTopologicalBlend : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopologicalBlend, VekTopOperator);

  /// In result mode 2, the surface of the last run, claimed for the caller: one polynomial NURBS, whose data is the
  /// blend's multi-form, also when the blend was made in several pieces. In other modes `surface` is left alone.
  virtual void GetResultSurface(VekSurface*& surface) = 0;
  /// In result mode 1: the surfaces of the last run, per surface the number of its curves (with one wire, the edges of
  /// the wire under it and 3; empty with two), its curves one block after the other (side 0, end boundary, side 1,
  /// start boundary), and the orientation of each curve against its surface's boundary. A side of two wires whose
  /// matched edge is a point under a surface has no curve in its block. Other modes leave the lists alone. The objects
  /// are the caller's.
  virtual void GetResultLists(VekListPtrVekGeometry& surfaces, VekRawCollint& counts, VekListPtrVekGeometry& curves,
                              VekRawCollint& flags) = 0;
  /// The default orientations, which the caller multiplies by its own choice before `SetWireOrientation` and
  /// `SetMatterOrientation`: wire 2 runs with wire 1, and each side leaves its support as the support continues
  /// (along the support's border) or towards the other wire.
  virtual void GetOrientationsByTopology(int* wire1, int* wire2, int* matter1, int* matter2) = 0;
  /// +1 or -1, multiplied with the default.
  virtual void SetWireOrientation(int side, int orientation) = 0;
  /// Reverses the wire of a side, unless coupling points fix the sense (geometric mode).
  virtual void InvertWireOrientation(int side) = 0;
  /// 0 point, 1 tangency, 2 curvature. From 1 on the side's wire must lie on its support: input error 0x20003
  /// "WireContinuity".
  virtual void SetContinuity(int side, int continuity) = 0;
  /// +1 or -1, multiplied with the default: the side on which the blend leaves the wire.
  virtual void SetMatterOrientation(int side, int orientation) = 0;
  /// 1 (the default, except in result mode 1): the wires are blended as they are; 0: they are cut so that they
  /// match edge for edge, and one surface is made for each pair.
  virtual void SetWholeWireMode(int mode) = 0;
  /// `end` 1 the side's start, 2 its end, 0 both. A mode other than 0 makes the blend end along the support's edge
  /// that leaves the wire there. The sections leave across the wire: when that edge leaves at another angle, `Run`
  /// throws "TopOpIntBlendTopologicalBlendNotAvailable". An extension takes side 2 as well, as callers that set both
  /// sides alike do, and has no end there to change.
  virtual void SetBorderMode(int side, int mode, int end) = 0;
  /// How far the fitted surfaces may be from the true blend; half the resolution by default.
  virtual void SetSurfaceTolerance(double tolerance) = 0;
  /// 0 the engine of single-curve wires, 1 the engine of composite wires, 2 automatic: the first, and the second when
  /// the first fails. Wires of several curves need 1: asking 0 for them makes `Run` throw
  /// "TopOpInLoftTangencyOnInternalSection_ERR_7028".
  virtual void SetZYDMode(int mode) = 0;
  /// The mode in effect.
  virtual int GetZYDMode() = 0;
  virtual int GetAskedZYDMode() = 0;
  /// 1 when a side needs the engine of composite wires.
  virtual int IsZYDModeRequired() = 0;
  /// One wire: the length of the extension along the wire, a law over [0, 1]; 1 without one. With two wires `Run`
  /// refuses it (0x20007 "Radius"), whichever engine it would take.
  virtual void SetRadiusLaw(VekLaw* law) = 0;
  /// One wire: the extension goes just past that body, 5 % beyond its farthest meeting and 10 resolutions more, in
  /// place of the radius law. A wire inside its support, off its border, is extended towards the body (the default
  /// matter orientation points from the centre of the wire's box to that of the body's). A body that the extension
  /// does not meet asks for an extension of length 0: `Run` succeeds with no surface (an empty body in result mode 0,
  /// empty lists in result mode 1). Ignored with two wires or a null body.
  virtual void SetUntilBody(VekBody* body) = 0;
  /// 0-based side. The speed at which the blend leaves, in chords; 1 by default.
  virtual void SetTensionLaw(int side0, VekLaw* law) = 0;
  /// 0-based side. At continuity 2, the part of the acceleration along the leaving direction, in chords; 0 by default.
  virtual void SetCurvatureTensionLaw(int side0, VekLaw* law) = 0;
  /// 0-based side, from continuity 1 on: the angle in radians, a law over [0, 1] along the blend, at which the blend
  /// leaves the support, turned about the wire's tangent from the support towards its normal. The side's two laws
  /// add up. Only the blend of composite wires follows them: the blend of single curves refuses a run with one.
  virtual void SetZYDLaw1(int side0, VekLaw* law) = 0;
  virtual void SetZYDLaw2(int side0, VekLaw* law) = 0;
  /// The stretch of each wire that is blended, one entry per wire, by default the whole wire. Valid until the next
  /// call or the operator's end.
  virtual VekFrFCCvLimits* GetLimits() = 0;
  /// One entry per wire. On an open wire the start must come before the end, both on the wire; otherwise the call
  /// throws 0x20003 "Limits" and changes nothing. Wires matched edge for edge (`SetWholeWireMode(0)` with two wires)
  /// take no limits: their run throws "TopOpIntBlendTopologicalBlendNotAvailable".
  virtual void SetLimits(VekFrFCCvLimits* limits) = 0;
  /// 1 after a successful computation of the surfaces, 0 otherwise.
  virtual int GetComputationStatus() = 0;
  /// Not 0: a side along its support's border keeps the default of the blend's own analysis (towards the other wire)
  /// in place of continuing the support. 0 by default.
  virtual void SetMiniAreaOrientation(int mode) = 0;
  /// After a run that computed surfaces: a checker of them against the wires as the run took them (matched edge for
  /// edge or whole), with each side's orientation and continuity to its support. Null before such a run. The caller
  /// owns it; it keeps what it measures alive.
  virtual std::unique_ptr<VekFrFSweepChecker> CreateSweepChecker() = 0;
  /// In result mode 1: whether the curve along each wire also holds the wire's own curve (the default), or is the
  /// surface's boundary alone.
  virtual void SetCreateMergedCurve(bool on) = 0;
  /// 2 (the default): the sections leave every tangent vertex of a wire as its neighbours do. Any other mode: at a
  /// vertex where the wire is tangent but not curvature continuous, and a support edge leaves the support's border
  /// there, the sections of a side tangent to its support leave along that edge.
  virtual void SetTangentDirectionMode(int mode) = 0;
  /// Coupling points pair a place of each wire, by increasing place along wire 1; between them the wires are coupled
  /// as the coupling option says. `index` from 0 replaces a point, or adds one when it is the number of points;
  /// `count` must be the number of wires and `places` holds one place per wire. An index out of range or a wrong
  /// count throws 0x20003; a point that crosses another is refused by the coupling; with one wire, 0x20007. Limits
  /// come first: once there are points `SetLimits` throws 0x20007 "Limits". Without a coupling, the kernel's null
  /// report.
  virtual void SetCouplingPoint(int index, int count, VekFrFCCvParam* places) = 0;
  /// The places of coupling point `index` (from 0), one per wire, into `places`. Out of range: 0x20003.
  virtual void GetCouplingPoint(int index, VekFrFCCvParam* places) = 0;
  virtual int GetNbCouplingPoints() = 0;
  /// How the wires are coupled between coupling points: 0 (the default) by length, 1 by vertices, rank by rank,
  /// between each two points, and by length between the vertices. Anything else throws 0x20003 "CouplingOption".
  virtual void SetCouplingOption(int option) = 0;
  virtual int GetCouplingOption() = 0;
  /// 0 (the default) free; 1 fixed: the coupling then refuses new points, options and limits with 0x20007.
  virtual void SetCouplingState(int state) = 0;
  virtual int GetCouplingState() = 0;
  /// With two wires, the basic tangency mode of the blend of single curves, 0 by default, which is the one it has:
  /// with another, that engine refuses the run ("TopOpIntBlendTopologicalBlendNotAvailable"; in automatic mode the
  /// blend of composite wires, which takes no such mode, goes on).
  virtual void SetBasicTangContinuityMode(int mode) = 0;
  /// A value that the caller keeps on the operator, 0 by default; the blend does not read it.
  virtual void SetAuxiliaryMode(int mode) = 0;
  virtual int GetAuxiliaryMode() = 0;
  /// The surface mode of the blend of composite wires, 1 by default, which is the one it has: with another, a run that
  /// uses that engine (every extension, and two wires in mode 1) throws "TopOpIntBlendTopologicalBlendNotAvailable".
  virtual void SetSurfaceMode(int mode) = 0;
  virtual int GetSurfaceMode() = 0;
  /// Reserved places: they do nothing, and `Reserved6` answers 0.
  virtual void Reserved1(int side, void* pointer) = 0;
  virtual void Reserved2(int side, void* pointer) = 0;
  virtual void Reserved3(void* pointer) = 0;
  virtual void Reserved4(int side, void* pointer) = 0;
  virtual void Reserved5(int value) = 0;
  virtual int Reserved6() = 0;

 protected:
  VekTopologicalBlend(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

class KORVEX_API VekTopologicalBlendInt : public VekTopologicalBlend {
 public:
  VEK_META_CLASS(VekTopologicalBlendInt, VekTopologicalBlend);

  virtual int GetMiniAreaOrientation() = 0;

 protected:
  using VekTopologicalBlend::VekTopologicalBlend;
};

/// The blend between two wires, in result mode 0. Supports may be null.
KORVEX_API VekTopologicalBlend* VekCreateTopologicalBlend(VekGeoFactory* factory, VekTopData* top_data,
                                                          const VekBody* wire1, const VekBody* wire2,
                                                          const VekBody* support1, const VekBody* support2);
/// The extension of a support beyond a wire on it, in result mode 0.
KORVEX_API VekTopologicalBlend* VekCreateTopologicalBlend(VekGeoFactory* factory, VekTopData* top_data,
                                                          const VekBody* wire, const VekBody* support);
/// As the two-wire `VekCreateTopologicalBlend`. Throws 0x20002 for a missing factory or wire, and what the
/// preparation of the wires throws.
KORVEX_API VekTopologicalBlendInt* VekCreateTopologicalBlendInt(VekGeoFactory* factory, VekTopData* top_data,
                                                                const VekBody* wire1, const VekBody* wire2,
                                                                const VekBody* support1, const VekBody* support2);
/// Two wires on two supports, without topology: result mode 1 or 2. Another mode throws 0x20002.
KORVEX_API VekTopologicalBlendInt* VekCreateTopologicalBlendInt(VekGeoFactory* factory, VekTopData* top_data,
                                                                const VekBody* wire1, const VekBody* wire2,
                                                                const VekBody* support1, const VekBody* support2,
                                                                int mode);
/// One wire in result mode `mode`.
KORVEX_API VekTopologicalBlendInt* VekCreateTopologicalBlendInt(VekGeoFactory* factory, VekTopData* top_data,
                                                                const VekBody* wire, const VekBody* support, int mode);

/// Deletes the operator and nulls the pointer.
KORVEX_API void Remove(VekTopologicalBlend*& blend);
