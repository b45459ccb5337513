#pragma once

#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

/// The fill: one face that closes a loop of boundary wires. Along each wire the face passes through it (continuity
/// 0), is also tangent to the wire's support (continuity 1), or also shares its normal curvature across the wire
/// (continuity 2); inner points are free. A planar loop with no tangency out of its plane, and no curvature across it,
/// gives a planar face.
///
/// The wires may come in any order and sense: the loop starts with the first, in its own sense unless only its start
/// meets another wire, and goes on each time with the wire whose end is nearest. Create it
/// with `VekCreateTopologicalFill`, set options, `Run`, `GetResult`; the caller deletes it. The operator id is
/// "TopFill" and its loader `VekLoadTopFill`.
class KORVEX_API VekTopologicalFill : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopologicalFill, VekTopOperator);

  /// `index` from 1; continuity 0, 1 or 2. A tangent wire without a support takes its teeth from the directions
  /// along its neighbours at its ends; where they run along it, and for a curvature-continuous wire without a support,
  /// the run throws "TopOpInFillTangencyWithoutSupport".
  virtual void SetTransitionContinuity(int index, int continuity) = 0;
  virtual int GetTransitionContinuity(int index) const = 0;
  /// `index` from 1: how far the face leaves the wire, as a factor of its cross derivative in the middle of its side;
  /// 1 by default, and the corners keep theirs. A value that is not positive throws the input error 0x20001.
  virtual void SetTangencyParameter(int index, double tension) = 0;
  virtual double GetTangencyParameter(int index) const = 0;
  /// The largest gap allowed between the end of a wire and the start of the next; by default the resolution.
  virtual void SetGapTolerance(double tolerance) = 0;
  /// A point body (one vertex) that the face passes through, in the middle of the patch; null for none. The face is
  /// then never the planar one. A body that is not one vertex throws the input error 0x20003 ("CenterPoint").
  virtual void SetCenterPoint(const VekBody* point) = 0;
  /// Non-zero: the face must be the plane of the loop. A loop that does not lie in a plane within the resolution, or
  /// whose tangent wires' supports leave that plane by more than the angular resolution, or whose
  /// curvature-continuous wires' supports bend across, is then refused with "TopOpInFillNotPlanar" in place of the
  /// curved face that the fill would make. 0 (the default): the plane where it serves, else a curved face.
  virtual void SetFlatFaceMode(int mode) = 0;
  virtual int GetFlatFaceMode() const = 0;
  /// After a run: the largest distance from a wire to the face's border, and the largest angle in degrees between
  /// the face's normal and a tangent wire's support, both measured on the result.
  virtual double GetMaxGap() const = 0;
  virtual double GetMaxTangencyAngle() const = 0;

 protected:
  VekTopologicalFill(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

/// Throws the input errors 0x20002 for a null factory ("VekTopologicalFill", "VekGeoFactory") or wire
/// ("VekTopologicalFill", "VekBody") and 0x20003 ("wire's pointer") for a wire given twice.
KORVEX_API VekTopologicalFill* VekCreateTopologicalFill(VekGeoFactory* factory, const VekTopData* top_data, int count,
                                                        VekBody* const* wires);
/// The same, with one support body per wire; entries may be null.
KORVEX_API VekTopologicalFill* VekCreateTopologicalFill(VekGeoFactory* factory, const VekTopData* top_data, int count,
                                                        VekBody* const* wires, VekBody* const* supports);
/// The same on boundary edges, each a wire of its own, with its face as support when `faces` (which may be null)
/// gives one. `body`, the body that holds them, is declared as an input. Throws 0x20002 ("VekTopologicalFill",
/// "ListPOfVekEdge") without a list, 0x20002 ("VekTopologicalFill", "VekBody") for a null edge and 0x20003 ("wire's
/// pointer") for an edge given twice. It is recorded as the fill of those wires.
KORVEX_API VekTopologicalFill* VekCreateTopologicalFill(VekGeoFactory* factory, const VekTopData* top_data,
                                                        const VekListPtrVekEdge* edges, const VekListPtrVekFace* faces,
                                                        VekBody* body);

/// The older forms: with a journal in place of top data, at the newest level. Skill value 0 runs the operator before
/// returning it.
KORVEX_API VekTopologicalFill* CreateTopologicalFill(VekGeoFactory* factory, int count, VekBody* const* wires,
                                                     VekBody* const* supports, int skill, VekNoxJournalList* journal);
KORVEX_API VekTopologicalFill* CreateTopologicalFill(VekGeoFactory* factory, int count, VekBody* const* wires,
                                                     int skill, VekNoxJournalList* journal);
