#pragma once

#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/spline.h>

#include <vector>

class VekFrFCompositeCurve;

/// A polynomial NURBS curve in space as a plain value, outside any factory.
class VEK_API VekFrFNurbsMultiForm {
 public:
  /// The spline must have three coordinates.
  explicit VekFrFNurbsMultiForm(VekSpline spline);
  /// A curve between its limits, within `tolerance` and on the same parameter.
  VekFrFNurbsMultiForm(const VekCurve& curve, double tolerance);
  /// A straight segment, written in some degree.
  static VekFrFNurbsMultiForm FromLine(const VekMathPoint& start, const VekMathPoint& end, const VekCrvLimits& limits,
                                       int degree);

  const VekSpline& GetSpline() const { return spline_; }
  VekKnotVector GetKnotVector() const;
  VekMathPoint EvalPoint(VekCrvParam param) const;

  /// Stretches the parameter onto [low, high].
  void ChangeParametricSpace(double low, double high) { spline_ = spline_.Reparametrised(low, high); }
  /// Stretches the parameter onto the range of a basis that is not periodic, and writes the form in that basis. The
  /// ends stay. Returns how far the rest moved, which is 0 only when the basis is rich enough.
  double ChangeKnotVector(const VekKnotVector& knots);

  /// A new, claimed curve.
  VekNurbsCurve* ConvertToNurbsCurve(VekGeoFactory& factory) const;

 private:
  VekSpline spline_;
};

/// Turns each arc of a composite curve into a form in space. None is ever rational.
class VEK_API VekConvertCcvToNurbs {
 public:
  explicit VekConvertCcvToNurbs(const VekFrFCompositeCurve& curve);

  /// The resolution by default.
  void SetMaxDeviation(double tolerance) { tolerance_ = tolerance; }
  /// Reverses the forms of the arcs that run against their curves, so that all follow the composite curve.
  void Invert() { follows_chain_ = true; }
  /// Each form gets the limits of its arc and, unless it is reversed, its parameter.
  void RunWithSameParametrisation();

  /// The largest deviation of the last run.
  double GetMaxDeviation() const { return deviation_; }
  const std::vector<VekFrFNurbsMultiForm>& GetListOfNurbsMultiForm() const { return forms_; }

 private:
  VekRef<const VekFrFCompositeCurve> curve_;
  double tolerance_;
  bool follows_chain_ = false;
  double deviation_ = 0;
  std::vector<VekFrFNurbsMultiForm> forms_;
};
