#pragma once

#include "freeform/swept/engine/canonic_fit.h"
#include "freeform/swept/engine/sheet_chart.h"
#include "freeform/swept/engine/strip.h"

namespace vek::freeform {

/// Finds the simple surfaces of a strip from its true sections: those that are exact on a straight or circular guide,
/// and those that the settings ask to detect. What it tries is claimed, so it runs in a factory scope.
class SimpleSurfaceFinder {
 public:
  explicit SimpleSurfaceFinder(const Strip& strip);

  std::optional<SheetChart> Find(int profile_arc) const;

 private:
  PointGrid Sample(int profile_arc) const;
  std::optional<SheetChart> FindElementary(int profile_arc, const PointGrid& grid, double tolerance, bool planes,
                                           bool others) const;
  std::optional<SheetChart> FindRigid(int profile_arc, const PointGrid& grid) const;

  const Strip& strip_;
  bool may_be_exact_;
  double exact_tolerance_;
  std::vector<VekCrvParam> on_guide_;
  std::vector<std::vector<double>> controls_;  // At each of those parameters.
};

}  // namespace vek::freeform
