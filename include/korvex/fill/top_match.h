#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

/// The match: deforms a NURBS face so that one to four of its borders meet target wires, with point contact (0),
/// tangency (1) or curvature continuity (2) to the target's support. The support (a one-face shell on a NURBS surface)
/// is not changed; the result is a new one-face shell, of which the border opposite a single matched side stays where
/// it was.
///
/// Each side is a wire that runs along one border of the support's surface, at constant u or v; the border of a side
/// is found at construction. Sides are numbered from 0 in the order given. Borders are 0 (v low), 1 (u low), 2 (v
/// high) and 3 (u high). Arguments that the older interface passes and that do not matter are noted "unused".
///
/// Create it with `VekCreateTopologicalMatch`, set the continuities, `Run`, `GetResultBody(0)`; the caller deletes it.
/// The operator id is "VekTopologicalMatch"; it is not recorded.
class KORVEX_API VekTopologicalMatch : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopologicalMatch, VekTopOperator);

  /// Index 0: the result of the last run, handed over, so that a later run does not remove it; null the second time
  /// and for any other index.
  virtual VekBody* GetResultBody(int index) = 0;
  /// The next runs start from the matched patch of this one.
  virtual void SetSurfaceUpdate() = 0;
  /// `side` from 0 to the side count less 1; continuity 0, 1 or 2. Two sides on one border share its continuity.
  virtual void SetTransitionContinuity(int side, int continuity) = 0;
  virtual int GetTransitionContinuity(int side) = 0;
  /// The continuity kept at the border opposite a single matched side: that many rows of poles besides its own stay.
  virtual void SetOppositeContinuity(int unused_side, int unused_border, int continuity) = 0;
  virtual int GetOppositeContinuity(int unused_side = 0, int unused_border = 0) = 0;
  /// How far into the patch the deformation spreads. 0: the displacement fades linearly across every free row to the
  /// rows held at the opposite border; n > 0: it fades linearly over the next n rows after the fitted ones, and the
  /// rows beyond stay. A negative value is the input error 0x20001 "Diffusion".
  virtual void SetDiffusion(int unused_side, int diffusion) = 0;
  virtual int GetDiffusion(int unused_side = 0) = 0;
  /// Only 1, least squares, is offered: the run throws "TopOpIntMatchOptimizationNotAvailable" for another value.
  virtual void SetOptimization(int optimization) = 0;
  /// The degree that the patch has at least, along the side's border or across it. 0 is the surface's own.
  virtual void SetDegreeAlongSide(int side, int unused, int degree) = 0;
  virtual void SetDegreeAcrossSide(int side, int unused, int degree) = 0;
  /// After a run, the result's degrees along and across the side's border; 0 and 0 before.
  virtual void GetDegrees(int side, int unused, int& along, int& across) = 0;
  /// The worst deviations of the result against the targets, over the sides, measured by sampling: point distance,
  /// normal angle and cross-tangent angle in degrees (from order 1), then the gap of the normal curvatures across, in
  /// 1/length, and their ratio, the larger over the smaller (order 2). `orders` has one entry per side. Before a run
  /// it traces that the deviation is not available and leaves `deviations` unchanged.
  virtual void GetMaxDeviations(const int* orders, double deviations[5]) = 0;
  virtual void GetMaxDeviations(int order, double deviations[5]) = 0;

 protected:
  VekTopologicalMatch(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

/// Checks, in order: a null factory (0x20002 "VekTopologicalMatch", "VekGeoFactory"), a null side or target array
/// (0x20002 "VekTopologicalMatch", "VekBody"), the same array for both (0x20003 "Same wire"); then a side count
/// outside 1 to 4 (0x20003) and a null side or target (0x20002). A side that is not one iso-parametric curve of one
/// NURBS surface throws "TopOpIntBadGeometry". `target_supports` may be null. Skill value 0 runs the operator at once.
KORVEX_API VekTopologicalMatch* VekCreateTopologicalMatch(VekGeoFactory* factory, const VekTopData* top_data,
                                                          VekBody* const* sides, VekBody* const* targets, int count,
                                                          VekBody* support, VekBody* const* target_supports, int skill);
/// The older form: with a journal in place of top data, at the newest level.
KORVEX_API VekTopologicalMatch* CreateTopologicalMatch(VekGeoFactory* factory, VekBody* const* sides,
                                                       VekBody* const* targets, int count, VekBody* support,
                                                       VekBody* const* target_supports, int skill,
                                                       VekNoxJournalList* journal);
