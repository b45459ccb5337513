#pragma once

#include <vek/math/point.h>
#include <vek/topology/fwd.h>

#include <optional>
#include <vector>

namespace korvex::sweep {

struct RunData;

namespace refill {

/// A border of one kept shell: the section of the sweep at one end of a kept stretch.
struct Border {
  VekBody* wire;
  int domain;  ///< Of the kept body, from 0; none for the section at an end of the guide.
};
constexpr int kNoKeptDomain = -1;

/// Finds, at the ends of a stretch to refill, the borders of what was kept (or the sweep's sections where a stretch
/// runs to an end of the guide), and aligns them as the profiles of a fill.
class FillBorders {
 public:
  /// Lists the borders of every shell of `kept`. `group_size` counts the kept domains that one wire of the guide gave;
  /// `section_tolerance` is how far from a section plane a border may lie.
  FillBorders(RunData& run, VekBody& kept, double section_tolerance, int group_size);

  /// Every border of the kept shells, in the order of the kept domains.
  const std::vector<Border>& All() const { return borders_; }

  /// The borders that lie in the section plane at the ratio, in the order of the kept domains. The plane may hold
  /// borders elsewhere too: those of the section are the nearest to its origin. The boundary of a shell swept from an
  /// open profile runs round it, and only its edges in the plane are a border: each run of them.
  std::vector<Border> FindBorders(double ratio);

  /// The section of the sweep at a ratio, a border of no kept domain for each of its wires, when it has as many as a
  /// border has.
  std::vector<Border> SectionBorders(double ratio);

  /// The borders of the wires of a profile as one border of several wires, beside the kept shell of the first.
  Border Gather(const std::vector<Border>& borders) const;

  /// Each wire of a border aligned on its own, against the start of the same wire of the other border.
  VekBody& Align(const Border& border, double ratio, std::vector<std::optional<VekMathPoint>>& starts) const;

 private:
  void ListBorders();

  /// The border as a profile that turns the same way round the spine as the other one, and starts at the point of the
  /// section that `start` is in the frame, when it is closed; an open one starts at its end nearer to `start`.
  VekBody& AlignWire(VekBody& wire, double ratio, std::optional<VekMathPoint>& start) const;

  RunData& run_;
  VekBody& kept_;
  double section_tolerance_;
  int group_size_;
  std::vector<Border> borders_;
};

}  // namespace refill
}  // namespace korvex::sweep
