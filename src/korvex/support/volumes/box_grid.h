#pragma once

#include <vek/math/box.h>

#include <array>
#include <vector>

namespace korvex::support {

/// Boxes filed by the cells of a grid that they cover, about as many cells as boxes, to find those that meet a given
/// box. Built in one pass, which matters for parts of many triangles that a check asks only a few times.
class BoxGrid {
 public:
  /// The boxes must be finite.
  explicit BoxGrid(std::vector<VekMathBox> boxes);

  /// Whether `test` holds for the position of some box that meets `box`; stops at the first. Each box is tried once.
  template <class Test>
  bool AnyMeeting(const VekMathBox& box, Test&& test) const {
    if (boxes_.empty() || !bounds_.IsIntersecting(box)) return false;
    // A test may ask the grid again: each query keeps its own mark, and a nested one only repeats boxes for it.
    const unsigned stamp = ++stamp_;
    const Range x = Span(box, 0), y = Span(box, 1), z = Span(box, 2);
    for (int k = z.first; k <= z.last; ++k) {
      for (int j = y.first; j <= y.last; ++j) {
        for (int i = x.first; i <= x.last; ++i) {
          const int cell = (k * counts_[1] + j) * counts_[0] + i;
          for (int e = starts_[cell]; e < starts_[cell + 1]; ++e) {
            const int b = entries_[e];
            if (seen_[b] == stamp) continue;
            seen_[b] = stamp;
            if (boxes_[b].IsIntersecting(box) && test(b)) return true;
          }
        }
      }
    }
    return false;
  }

 private:
  struct Range {
    int first, last;
  };
  Range Span(const VekMathBox& box, int axis) const;

  std::vector<VekMathBox> boxes_;
  VekMathBox bounds_;
  std::array<int, 3> counts_{1, 1, 1};
  double cell_ = 1;
  std::vector<int> starts_;   // per cell, into entries_
  std::vector<int> entries_;  // box positions
  mutable std::vector<unsigned> seen_;
  mutable unsigned stamp_ = 0;
};

}  // namespace korvex::support
