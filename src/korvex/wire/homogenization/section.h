#pragma once

#include <vek/base/error.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/points.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/topology.h>

#include <optional>
#include <vector>

namespace korvex::homogenization {

/// A place at which a wire is to have a vertex. It stays valid when the section's curve is reversed.
struct Mark {
  VekRef<VekPoint> point;
  double along = 0;                    ///< see Section::Along
  VekRef<VekEdge> edge = nullptr;      ///< that it lies on
  VekRef<VekVertex> origin = nullptr;  ///< the caller's vertex that asked for it
  int guide_number = 0;                ///< the rank of the guide that crosses there
};

/// What trimming keeps of a wire, in the wire's direction. On a closed wire it may run through the closure.
struct Stretch {
  Mark from;
  Mark to;

  bool Contains(double along) const;
};

/// One of the wires, with all that the phases find out about it.
struct Section {
  VekRef<VekBody> input;
  VekRef<VekBody> support;
  /// The input, or the same wire from another start.
  VekRef<VekBody> work = input;
  bool work_is_inverted = false;

  VekFrFCompositeCurveRef curve = nullptr;
  bool curve_is_reversed = false;    ///< against `work`
  std::vector<VekEdge*> edges = {};  ///< of `work`, one for each arc
  /// For the vertex that ends each arc, whether a coupling line passes through it.
  std::vector<bool> is_coupled = {};

  std::vector<Mark> cuts = {};
  std::optional<Mark> closure = {};
  std::optional<Stretch> kept = {};
  /// Where a guide meets another guide, or an end of the section.
  std::vector<VekFrFCCvParam> shared_crossings = {};
  bool is_good_profile = true;
  bool is_relimited = false;

  VekRef<VekBody> result = nullptr;

  /// Makes the curve of `work`.
  void BuildCurve(const VekTopData& top_data);
  /// Takes another curve of the same wire.
  void AdoptCurve(VekFrFCompositeCurve& other);
  void ReverseCurve();

  bool IsClosed() const { return curve->IsClosed(); }
  int CountArcs() const { return curve->GetNbCurves(); }
  /// The fraction of the length of `work` that lies before a place of the curve.
  double Along(const VekFrFCCvParam& place) const;
  /// The unit tangent in the direction of the input.
  VekMathVector GetInputTangent(const VekFrFCCvParam& place) const;
  /// The vertex that ends an arc; null where the curve does not follow the edges.
  VekVertex* GetEndVertex(int arc) const;
  Mark MakeMark(const VekFrFCCvParam& place) const;
};

}  // namespace korvex::homogenization
