#pragma once

#include <vek/freeform/composite/mapping.h>

#include "freeform/extrusion/course.h"

namespace vek::freeform {

/// Lengths along the course of a wire, from its start.
class Ruler {
 public:
  explicit Ruler(Course course);

  const Course& GetCourse() const { return course_; }
  const VekFrFCompositeCurve& GetCurve() const { return mapping_.GetCompositeCurve(); }
  double GetLength() const { return mapping_.GetLength(); }

  /// The length at which the course is nearest to a point.
  double Locate(const VekMathPoint& point) const;
  VekMathPoint PointAt(double length) const { return mapping_.EvalPoint(length / GetLength()); }
  VekMathVector TangentAt(double length) const { return mapping_.EvalTangent(length / GetLength()); }
  const VekEdge& EdgeAt(double length) const;

  /// The open course between two lengths. On a closed one they may lie beyond the ends, less than a turn apart.
  Course Cut(double from, double to) const;

 private:
  Course course_;
  VekFrFCompositeCurveMapping mapping_;
};

}  // namespace vek::freeform
