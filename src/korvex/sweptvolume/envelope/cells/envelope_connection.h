#pragma once

// The strip swept by the arc of the circle that two adjacent tool faces share, between the two faces' characteristic
// points on it: where the tool has an edge, the two faces graze the envelope at different points of the circle.

#include <vek/math/interval.h>
#include <vek/math/point.h>

#include <memory>

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/point_function.h"
#include "sweptvolume/level_flags.h"

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// The shared circle: at the first end parameter of the first face and the second end parameter of the second.
class VekVswpEnvelopeConnection {
 public:
  VekVswpEnvelopeConnection(const VekVswpEnvelopeFunction* first, const VekVswpEnvelopeFunction* second,
                            double first_end, double second_end);

  /// The point at arc fraction lambda at time t: the first face's characteristic point at 0, the second's at 1, and
  /// the shorter way round the circle between them.
  VekMathPoint EvaluatePoint(double lambda, double t, int branch) const;

 private:
  const VekVswpEnvelopeFunction* first_;
  const VekVswpEnvelopeFunction* second_;
  double first_end_;
  double second_end_;
  LevelFlags levels_;
};

/// (t, lambda) -> the connection's point of one branch.
class VekVswpEnvelopeConnectionFunctionXY : public VekVswpPointFunctionXY {
 public:
  VekVswpEnvelopeConnectionFunctionXY(const VekVswpEnvelopeConnection& connection, int branch,
                                      const VekTolerance& tolerance, const VekSoftwareConfiguration* configuration);
  const char* IsA() const override { return "VekVswpEnvelopeConnectionFunctionXY"; }
  VekMathPoint Eval(double x, double y) const override { return connection_.EvaluatePoint(y, x, branch_); }

 private:
  const VekVswpEnvelopeConnection& connection_;
  int branch_;
};

/// t -> the squared distance between the two faces' characteristic points on the shared circle.
class VswpSquaredDistanceConnectionFunction : public VekVswpBasisFunctionX {
 public:
  VswpSquaredDistanceConnectionFunction(const VekTolerance& tolerance, const VekMathInterval& domain,
                                        const VekSoftwareConfiguration* configuration,
                                        const VekVswpEnvelopeConnection& connection, int branch);
  const char* IsA() const override { return "VswpSquaredDistanceConnectionFunction"; }
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeConnection& connection_;
  int branch_;
};

}  // namespace korvex::sweptvolume
