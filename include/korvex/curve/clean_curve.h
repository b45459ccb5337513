#pragma once

#include <vek/base/list.h>
#include <vek/math/point.h>
#include <vek/topology/operator/top_operator.h>

#include <vector>

/// Improves the continuity of a wire, free in space or lying on a shell: closes gaps, rounds kinks, drops small edges
/// and, on request, merges edges. A threshold is the largest defect that is repaired; a larger one stays.
///
/// Setters return 0, and silently ignore a value outside the range that they name. A length, gap, angle or ratio that
/// is not finite, and a negative maximum deformation, throw "TopOpInInvalidInput" and change nothing. Below, r is the
/// resolution of the factory and t its internal tolerance (0.001 and 0.1 at scale 1).
///
/// The journal reports every edge and vertex of the result as created from cells of the input; the ends of an open
/// result carry the numbers 1 and 2. `Run` returns a `Status`, or throws
/// "TopOpInCleanCrvDeformationConstraintNotReached_ERR_6500" when deformation has priority and exceeds its maximum, and
/// "TopObInIncomplete" when the wire cannot be laid wholly on its shell.
class KORVEX_API VekTopCleanCrvOperator : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopCleanCrvOperator, VekTopOperator);

  enum PriorityMode : int { kDeformationFirst = 0, kContinuityFirst = 1 };
  enum ContinuityLevel : int { kPoint = 0, kTangency = 1, kCurvature = 2 };

  /// The modes other than `kNoHybrid` need a shell, and do not lay their result down on it.
  enum HybridMode : int {
    kLayDownOnly = -1,  ///< as `kLayDownAndClean`, but nothing is repaired
    kNoHybrid = 0,
    kCleanOnSurfaces = 1,  ///< the wire lies on the shell; its p-curves are cleaned, across faces of one surface too
    kLayDownAndClean = 2,  ///< the wire is laid down if need be; each result edge has a 3D curve and a p-curve
  };

  /// What became of an input cell.
  enum Descendance : int { kDisappeared = 0, kAlone = 1, kMerged = 2 };

  /// The last four are bases, to which the code of the failed step is added.
  enum Status : int {
    kDone = 0,
    kNoShell = 1,
    kHybridWireOffShell = 2,
    kWireOffShell = 3,
    kReductionFailed = 4,
    kLayDownFailed = 5,
    kLaidBodyIsNoWire = 6,
    kNoResult = 7,
    kPassFailed = 100,
    kCleanIn3DFailed = 200,
    kJournalFailed = 300,
    kHybridResultFailed = 400,
  };

  /// The widest gap that is closed; t by default.
  virtual int SetConnexityGap(double gap) = 0;
  /// The largest kink that is rounded; 0.5 by default.
  virtual int SetTangencyAngle(double degrees) = 0;
  /// The lowest ratio of curvatures that is evened out; 0.98 by default.
  virtual int SetCurvatureRatio(double ratio) = 0;
  /// Gaps and kinks below these are left alone; 0 by default.
  virtual int SetConnexityMinGap(double gap) = 0;
  virtual int SetTangencyMinAngle(double degrees) = 0;
  /// A `PriorityMode`; continuity by default.
  virtual int SetPriorityMode(int mode) = 0;
  /// r by default.
  virtual int SetMaxDeformation(double distance) = 0;
  /// The `ContinuityLevel` to reach; tangency by default.
  virtual int SetContinuityLevel(int level) = 0;
  virtual int GetContinuityLevel() = 0;
  /// Lets a closed wire start at a defect that stays, so that the edges around its old start can merge.
  virtual int SetSmartClosure() = 0;
  /// Jumps of curvature inside a curve: 0 keeps them, 1 (the default) smooths those that a merge would make, 2 all.
  virtual int SetC1ToC2Management(int management) = 0;
  /// Repairs the inside of a wire of one edge too.
  virtual int SetForceSmoothOneEdge(bool smooth) = 0;
  /// Shorter edges are dropped; 10 r by default. A length that is not absolute is a fraction of the wire's.
  virtual int SetMinimumEdgeLength(double length, bool is_absolute) = 0;
  virtual double GetMaxReachedDeformation() = 0;
  /// Where that deformation is reached, on the input and on the result. Returns 1 before a run; leaves the lists alone
  /// when nothing moved.
  virtual int GetImprovementPoints(std::vector<VekMathPoint>& on_input, std::vector<VekMathPoint>& on_result) = 0;
  /// Adds vertices that must not move and edges that must not change. Throws
  /// "TopOpInCleanCrvInvalidFixedElement_ERR_6501" at the first cell that is not one of the wire.
  virtual int SetFixedElements(const VekList<VekCell*>& cells) = 0;

  /// Give a `Descendance` and the result cell; `kind` is left alone when it is not known. They return 1 for a cell that
  /// is not one of the wire that was cleaned, which is no longer the input once that had to be laid down.
  virtual int GetEdgeDescendance(const VekEdge* edge, int& kind, VekEdge*& result) = 0;
  virtual int GetVertexDescendance(const VekVertex* vertex, int& kind, VekVertex*& result) = 0;

  /// The support, a body of one shell, on which the result is then laid down. Returns 1 for null. With
  /// `recover_link`, a wire that has p-curves on the faces but no link to them is laid down first, and any other that
  /// does not lie on the shell throws "TopOpInNotLyingOn".
  virtual int SetShell(VekBody* shell, bool recover_link) = 0;
  virtual int SetShell(VekBody* shell) = 0;

  /// Merges edges that continue each other; off by default.
  virtual int SetCellReduction(bool reduce) = 0;
  virtual bool GetCellReduction() = 0;
  /// Reaches for curvature continuity and merges edges, except where the curvature's rate of change jumps.
  virtual int SetC3Mode(bool cut) = 0;
  virtual bool GetC3Mode() = 0;
  /// Two texts that head the traces; ignored unless the environment variable VekDBGTopCleanCrv is 1 or more.
  virtual int SetDebugOutputs(const char* label, const char* sub_label) = 0;
  /// 1 keeps bends close to their vertex, when deformation has priority.
  virtual int SetLocalOptimization(int local) = 0;
  /// Not 0: the result keeps passing through the vertices of the input.
  virtual int SetMapInitialVertices(int keep) = 0;
  /// 0 leaves the result on the surfaces of the shell without laying it down. Ignored before `SetShell`.
  virtual int SetLayDown(int lay_down) = 0;
  /// Positive: edges that only plug a gap between two faces are removed at any kernel level. -1: they are not looked
  /// for. -2: nor are edges on a neighbour's curve merged into it. -3: both. 11 to 16 stop the run after a phase.
  virtual int SetForceFillEdgeTreatment(int treatment) = 0;
  /// 0: they bend like any curve; 1: only where the neighbour cannot; 2: never.
  virtual int SetFixLevelLines(int level) = 0;
  virtual int SetFixLevelCanonics(int level) = 0;
  /// A `HybridMode`.
  virtual int SetHybridMode2D3D(int mode) = 0;
  /// How far from the shell the wire of a hybrid mode may be: from r to t, the default.
  virtual int SetLayDownToleranceFHM2D3D(double tolerance) = 0;
  /// There is never one: gives null.
  virtual int GetExtraResult(VekBody*& body) = 0;
  /// The `ContinuityLevel` kept at the ends of an open wire; curvature by default.
  virtual int SetStartContinuityLevel(int level) = 0;
  virtual int SetEndContinuityLevel(int level) = 0;
  /// Not 0: local optimization whatever the priority.
  virtual int SetForceLocalOpti3Level(int level) = 0;
  /// 1: merged curves spend the allowed deformation on having few poles, when deformation has priority.
  virtual int SetGlobalOptimization(int global) = 0;

 protected:
  VekTopCleanCrvOperator(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

/// The caller deletes the operator. Null for a null factory or wire; throws "TopOpInNonWireBody_ERR_5009" unless the
/// first domain of the body is a wire.
KORVEX_API VekTopCleanCrvOperator* VekCreateTopCleanCrvOperator(VekGeoFactory* factory, const VekTopData* top_data,
                                                                VekBody* wire);
