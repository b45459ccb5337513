#pragma once

#include <vek/base/export.h>
#include <vek/base/list.h>
#include <vek/base/status.h>
#include <vek/math/point2d.h>

// What a host sees of face hatching. All points are in the (u, v) plane of the face's surface.

/// Families of parallel lines, with the meanings that VekPolyHatchPattern2D gives.
class VEK_API VekTarnHatchPattern {
 public:
  virtual ~VekTarnHatchPattern() = default;

  virtual void Begin() = 0;
  virtual unsigned char End() const = 0;
  virtual void operator++() = 0;

  virtual double GetAngle() const = 0;
  virtual void GetOrigin(VekMathPoint2D& origin) const = 0;
  virtual void GetOffset(double offset[2]) const = 0;
  virtual unsigned char GetDashedLinePattern(VekRawColldouble& dashes) const = 0;
};

class VEK_API VekTarnGenericHatchPattern : public VekTarnHatchPattern {
 public:
  /// `offset` leads from one line to the next: along them, then across. Dashes are positive, gaps negative, dots 0.
  virtual void AddLineFamily(double angle, const VekMathPoint2D& origin, const double offset[2],
                             const VekRawColldouble& dashes = {}) = 0;
};

/// It is at its end until `Begin`, and must not outlive its result.
class VEK_API VekTarnHatchFaceResultIter {
 public:
  virtual ~VekTarnHatchFaceResultIter() = default;

  virtual void Begin() = 0;
  virtual unsigned char End() const = 0;
  virtual void operator++() = 0;

  /// 0 for a dot, 1 for a dash.
  virtual int GetDimension() const = 0;
  virtual void GetDot(VekMathPoint2D& dot) const = 0;
  virtual void GetDash(VekMathPoint2D& start, VekMathPoint2D& end) const = 0;
};

class VEK_API VekTarnHatchFaceResult {
 public:
  virtual ~VekTarnHatchFaceResult() = default;

  /// The caller deletes the iterator. Null when it would skip all that the result can hold.
  virtual VekTarnHatchFaceResultIter* CreateIterator(unsigned char skip_dots = 0,
                                                     unsigned char skip_dashes = 0) const = 0;
};

class VEK_API VekTarnHatchFaceOperator {
 public:
  virtual ~VekTarnHatchFaceOperator() = default;

  /// Hatches with the pattern turned by `angle` and scaled by `scale`. The caller deletes the result. A pattern without
  /// family gives none, or with a strip the inner outline of that strip.
  virtual VekStatus Run(VekTarnHatchPattern& pattern, VekTarnHatchFaceResult*& result, double angle = 0,
                        double scale = 1) = 0;
  /// Hatches only within `width` of the border, in (u, v). With `rounded`, the strip is round at re-entrant corners.
  virtual void DefineALimitingBorderStrip(double width, unsigned char rounded = 0) = 0;
  virtual void UnsetLimitingBorderStrip() = 0;
  /// Follows the border within the coarse length instead of the resolution.
  virtual void SetApproximationMode(unsigned char on) = 0;
};
