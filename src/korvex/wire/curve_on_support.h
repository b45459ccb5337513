#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekTopOperator;

namespace korvex::wire {

/// See the setters of VekAdvancedCompositeCurveCreator.
struct SupportOptions {
  bool ignore_outside;
  bool hybrid;
  bool warn_not_on_boundary;
  VekTopOperator* caller;
};

struct CurveOnSupport {
  VekFrFCompositeCurveRef curve;
  /// Entry i carries arc i.
  std::vector<VekEdge*> edges;
};

/// The composite curve of wires that lie on a body or a face: each arc has the p-curve of its edge on a face of the
/// support, and the sign that turns that surface's normal outwards. Working bodies go to the current factory scope.
CurveOnSupport BuildCurveOnSupport(const VekBody& wires, const VekGeometry& support, short level,
                                   const SupportOptions& options);

}  // namespace korvex::wire
