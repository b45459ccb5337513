#pragma once

#include <vek/geometry/curves/curve.h>

/// A straight line. Its parameter is the length from its origin, unless it is a scaled copy.
class VEK_API VekLine : public VekCurve {
 public:
  VEK_GEOMETRY_CLASS(VekLine, VekCurve, kLine);

  const VekMathPoint& GetOrigin() const { return form_.origin; }
  VekMathDirection GetDirection() const { return form_.velocity; }
  /// The parameter of the foot of `point`.
  VekCrvParam GetParam(const VekMathPoint& point) const;

  VekMathPoint EvalPoint(VekCrvParam param) const override { return form_.origin + param * form_.velocity; }
  std::optional<VekLineForm> AsLine() const override { return form_; }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekLine(VekGeoFactory& factory, const VekLineForm& form, const VekCrvLimits& limits);

  VekCrvEvalResult Evaluate(VekCrvParam param, int order, bool before) const override;
  VekCrvLimits GetDomain() const override;
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekLineForm form_;
};
