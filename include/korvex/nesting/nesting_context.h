#pragma once

#include <korvex/nesting/nesting_polygon.h>
#include <vek/base/configuration.h>
#include <vek/base/counted.h>
#include <vek/math/box.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/math/tolerance.h>

/// The exact arithmetic, configuration and tolerance of one 2-D nesting run. It keeps its own configuration at the
/// caller's level and a copy of the tolerance, so a job that holds the context needs nothing of the operator that made
/// it, and may run on another thread.
class KORVEX_API VekNestingGeometryContext {
 public:
  /// The arithmetic takes the model's mode and largest coordinate.
  VekNestingGeometryContext(const VekPolyExactArithmetic& model, const VekSoftwareConfiguration* configuration,
                            const VekTolerance& tolerance);

  const VekPolyExactArithmetic& GetExactArithmetic() const { return exact_; }
  const VekSoftwareConfiguration* GetConfiguration() const { return configuration_.Get(); }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  /// The length below which points are one: the tolerance's resolution.
  double GetLengthTolerance() const { return tolerance_.Resolution(); }
  /// The tolerance to which a placement's turn is matched to an allowed angle.
  double GetAngleTolerance() const { return tolerance_.AngularResolution(); }
  /// Whether the configuration's kernel level is at least `level`.
  bool IsLevelAtLeast(short level) const;

  /// Each coordinate rounded to the grid in grid mode; nothing otherwise.
  void SnapPointToGrid(VekMathPoint& point) const;
  /// An empty box is left alone.
  void SnapBoxToGrid(VekMathBox& box) const;
  void SnapPolygonSetToGrid(VekNestingPolygonSet& set) const;

 private:
  VekPolyExactArithmetic exact_;
  VekRef<VekSoftwareConfiguration> configuration_;
  VekTolerance tolerance_;
};
