#pragma once

#include <vek/freeform/composite/arc.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace vek::freeform {

/// Between the parameter of an arc and the share of its length that lies before it. The share is a cubic Hermite
/// in the parameter between the steps of a table, with the speed of the arc as its slope, so that the sections' own
/// parameters follow the profiles smoothly and their traces on the surfaces stay simple.
class LengthTable {
 public:
  static constexpr int kSteps = 64;

  explicit LengthTable(const VekFrFArc& arc);

  double GetLength() const { return length_; }

  /// The parameter before which a share of the length lies.
  VekCrvParam ToParam(double share) const;
  /// The share of the length that lies before a parameter.
  double ToShare(VekCrvParam param) const;

 private:
  /// The share and its slope at a parameter within step i.
  std::pair<double, double> Eval(std::size_t i, VekCrvParam param) const;

  std::vector<double> params_;
  std::vector<double> shares_;
  std::vector<double> slopes_;  ///< Of the share in the parameter.
  double length_ = 0;
};

}  // namespace vek::freeform
