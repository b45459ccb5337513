#pragma once

#include <korvex/wire/wire_on_shell_direction.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/geometry/factory.h>
#include <vek/math/plane.h>
#include <vek/topology/topology.h>

#include <array>
#include <vector>

#include "wire/direction/level_flags.h"

namespace korvex::wire {

using DirectionOperator = VekTopWireOnShellDirection;

inline constexpr double kHalfDegree = VekDegreesToRadians(0.5);
inline constexpr double kFineAngle = VekDegreesToRadians(0.01);

/// What all steps of one run read. Arc k of the curve is the trace of edge k + 1 of the wire.
struct DirectionRun {
  const DirectionOperator::Options& options;
  DirectionLevels levels;
  const VekWire& wire;
  const VekBody& shell;
  const VekFrFCompositeCurve& curve;
  VekFrFCompositeCurveMapping mapping{curve};
  /// Whether the whole wire runs along iso-curves of surfaces that are not planes.
  bool is_iso = false;

  const VekTolerance& GetTolerance() const { return curve.GetTolerance(); }
  /// The unit normal of the wire's surface at a place. Throws MissingNormal where the place has no surface, or where
  /// the surface has no normal, as over a stretch that collapses to a point.
  VekMathVector EvalNormal(const VekFrFCCvParam& place) const;
};

/// Thrown by the steps of a run that need a normal where none exists. The run stops there, with the planes made so far.
struct MissingNormal {};

/// How a shell edge at a vertex runs on the surface of the wire on one side of that vertex.
struct IsoRecord {
  enum Direction {
    kUnset = -1,
    kNotIso = 0,  ///< the shell is smooth across the edge, but no iso-curve was found
    kConstantU = 1,
    kConstantV = 2,
  };

  Direction direction = kUnset;
  int sign = 0;  ///< the side of the wire towards which the surface's parameter rises
  const VekSurface* surface = nullptr;

  bool IsSet() const { return direction > kNotIso; }
};

struct VertexPlane {
  VekMathPlane plane;
  DirectionOperator::VertexCode code = DirectionOperator::kUnclassified;
  double w = 0;
  int arc = -1;
  /// About the normal, from the second direction to the one straight across the wire.
  double slant = 0;
  IsoRecord before = {};
  IsoRecord after = {};
};

using VertexPlanes = std::vector<VertexPlane>;

/// In (-pi, pi].
inline double GetSignedAngle(const VekMathVector& from, const VekMathVector& to, const VekMathVector& about) {
  const double angle = from.GetAngleTo(to, about);
  return angle > VekPI ? angle - Vek2PI : angle;
}

/// Appends the planes at the vertices of the wire. `statuses` gets the tags of the shell's cells at its ends.
void MakeVertexPlanes(const DirectionRun& run, std::array<int, 4>& statuses, VertexPlanes& planes);

/// Adds planes where neighbours turn too much, mends the closure, and drops planes that add nothing.
void RefinePlanes(const DirectionRun& run, VertexPlanes& planes);

/// Turns planes whose second directions cross within the tolerance. Returns the first that was turned, as it was.
std::optional<VekMathPlane> SeparateCrossingPlanes(const DirectionRun& run, VertexPlanes& planes);

}  // namespace korvex::wire
