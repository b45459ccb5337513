#pragma once

// The seed curve of a propagation: the characteristic curve of one tool face at the time where the march starts, as
// a chain of p-curves on the face. The front parameter s of the march is the chained parameter: it runs over the
// concatenated curve ranges, from the first record's curve-range start (when that record runs along its curve) or end
// (when it runs against it), growing or falling by each record's curve-range length.

#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <memory>
#include <vector>

class VekPCurve;

namespace korvex::sweptvolume {

/// One characteristic segment of the seed curve.
struct NoxVswpCharEdgeRange {
  const VekPCurve* curve = nullptr;  ///< not owned
  short sense = 1;                   ///< 1 when the segment runs along its curve, -1 otherwise
  double a = 0;                      ///< edge range: the parameters of the segment's two end points, a <= b
  double b = 0;
  double c = 0;  ///< curve range: the part of the curve the integration may use, c <= a, b <= d
  double d = 0;
  std::unique_ptr<NoxVswpCharEdgeRange> next;

  bool IsForward() const { return sense == 1; }
  double CurveLength() const { return d - c; }
};

/// The list of records; the head also holds the tolerance used when locating a chained parameter.
class NoxVswpCharSegmentChain {
 public:
  explicit NoxVswpCharSegmentChain(double tolerance) : tolerance_(tolerance) {}

  /// Appends a record at the end of the chain and returns it.
  NoxVswpCharEdgeRange& Append(std::unique_ptr<NoxVswpCharEdgeRange> record);

  const NoxVswpCharEdgeRange* First() const { return first_.get(); }
  double GetTolerance() const { return tolerance_; }
  /// Whether the first record runs along its curve; a missing first record is a null report and false.
  bool IsForward() const;
  int GetSegmentCount() const;
  /// The chained range of the whole chain, low first.
  VekMathInterval GetDomain() const;
  /// The same over the edge ranges.
  VekMathInterval GetEdgeDomain() const;
  /// The chained range of record `i`, counted from 0, low first.
  VekMathInterval GetSegmentDomain(int i) const;
  /// The record holding chained parameter `w` and its parameter on that record's curve. A `w` past the last record
  /// stays on it. Null after a null report on an empty chain.
  const NoxVswpCharEdgeRange* Locate(double w, double& local) const;
  /// The surface parameters of the seed curve at `w`.
  bool EvalSurfaceParams(double w, VekSurParam& uv) const;
  /// The chained parameters of record `i`'s ends and of its knots lying more than a third of the smallest knot gap
  /// inside, increasing. Empty when the curve has no knots.
  std::vector<double> GetSegmentSamples(int i) const;

 private:
  const NoxVswpCharEdgeRange* Segment(int i) const;
  /// The chained parameter of record `i`'s curve-range start, and the direction of its growth along that record.
  double ChainStart(int i) const;

  double tolerance_;
  std::unique_ptr<NoxVswpCharEdgeRange> first_;
};

}  // namespace korvex::sweptvolume
