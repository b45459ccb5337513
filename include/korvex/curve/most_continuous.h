#pragma once

#include <vek/topology/operator/top_operator.h>

/// Gives a wire the fewest edges that describe the same shape: consecutive edges on one curve become one edge.
///
/// With the shell or the two shells that the wire lies on, the edges that share a p-curve are gathered. Without, the
/// wire is cleaned with all tolerances at zero. Either way there is a result: the input wire when nothing can be
/// gathered, and also when `Run` fails, which then leaves the caller's journal as it was.
class KORVEX_API VekTopMostContinuousGeoInWireOperator : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopMostContinuousGeoInWireOperator, VekTopOperator);

  /// What `Run` returns.
  enum Status : int {
    kDone = 0,
    kInvalidWire = 1,    ///< The wire body is missing or has not exactly one domain.
    kInvalidShell = 2,   ///< Likewise for a shell body.
    kNotComparable = 3,  ///< The junctions of the cleaned wire cannot be compared with those of the input.
    kDegraded = 4,       ///< The clean opened a gap.
    kFailed = 10,
  };

  /// How far a clean changed the gaps, the angles and the curvature ratios at the junctions, and the widest gap that
  /// it left where it removed edges. Returns the number of removed edges. All are 0 when the wire was not cleaned.
  virtual int GetDeviations(double& max_g0, double& max_g1, double& max_g2, double& max_merged_vertex_gap) = 0;
  /// Unless 0, the level is handed on to the clean.
  virtual void SetForceLocalOpti3Level(int level) = 0;

 protected:
  VekTopMostContinuousGeoInWireOperator(VekGeoFactory* factory, const VekTopData* top_data)
      : VekTopOperator(factory, top_data) {}
};

/// The caller deletes the operator. A shell that is passed must not be null.
KORVEX_API VekTopMostContinuousGeoInWireOperator* VekCreateTopMostContinuousGeoInWireOperator(
    VekGeoFactory* factory, const VekTopData* top_data, VekBody* wire);
KORVEX_API VekTopMostContinuousGeoInWireOperator* VekCreateTopMostContinuousGeoInWireOperator(
    VekGeoFactory* factory, const VekTopData* top_data, VekBody* wire, VekBody* shell);
KORVEX_API VekTopMostContinuousGeoInWireOperator* VekCreateTopMostContinuousGeoInWireOperator(
    VekGeoFactory* factory, const VekTopData* top_data, VekBody* wire, VekBody* shell, VekBody* second_shell);
