/*
 * Samples a function over a range, more densely where it bends, and checks that ranges and values
 * are finite. SampleFunction walks equal steps and hands each to Subdivide, which appends to the
 * shared list in increasing x. RefineMinimum then sharpens one sample by a local search between
 * its neighbours.
 */
#include "math/sampling.h"

#include <vek/base/error.h>

#include <algorithm>

namespace vek::math {
namespace {

constexpr int kMaxDepth = 5;

/// Appends the samples after `start` up to `end`, halving while the middle is far from the chord.
void Subdivide(VekFunctionXRef function, const Sample& start, const Sample& end, double tolerance, int depth,
               std::vector<Sample>& samples) {
  const double x = (start.x + end.x) / 2;
  const Sample middle{x, RequireFinite(function(x))};
  const double sag = std::abs(middle.value - (start.value + end.value) / 2);
  // The bend must exceed both the tolerance and an eighth of the rise. For x squared on [0, 1] the
  // sag is 0.25 against 0.125, so it splits; on [0.5, 1] it is 0.0625 against 0.09375, so it
  // stops.
  if (depth < kMaxDepth && sag > tolerance && sag > std::abs(end.value - start.value) / 8) {
    Subdivide(function, start, middle, tolerance, depth + 1, samples);
    Subdivide(function, middle, end, tolerance, depth + 1, samples);
    return;
  }
  // The start is left out, as it is already the last sample in the list.
  samples.push_back(middle);
  samples.push_back(end);
}

}  // namespace

double RequireFinite(double value) {
  if (!std::isfinite(value)) VekThrow<VekInputError>("MathInNotFinite", "a function has a value that is not finite");
  return value;
}

void RequireRange(const VekMathInterval& range) {
  // Limits that are infinite or not numbers make the length not finite; a range of zero length
  // passes.
  if (!std::isfinite(range.Length()) || range.Length() < 0) {
    VekThrow<VekInputError>("MathInBadRange", VekText("[", range.low, ", ", range.high, "] is not a range"));
  }
}

std::vector<Sample> SampleFunction(VekFunctionXRef function, const VekMathInterval& range,
                                   const VekMathSearch& search) {
  RequireRange(range);
  const int steps = std::max(search.steps, 1);
  std::vector<Sample> samples;
  samples.reserve(2 * steps + 1);
  samples.push_back({range.low, RequireFinite(function(range.low))});
  if (range.Length() == 0) return samples;
  for (int i = 1; i <= steps; ++i) {
    // This is a copy because Subdivide grows the vector, which can move its elements.
    const Sample start = samples.back();
    const double x = range.Clamp(range.At(static_cast<double>(i) / steps));
    if (x > start.x) Subdivide(function, start, {x, RequireFinite(function(x))}, search.tolerance, 0, samples);
  }
  return samples;
}

Sample RefineMinimum(VekFunctionXRef function, const std::vector<Sample>& samples, std::size_t index) {
  const VekMathInterval around{samples[index == 0 ? 0 : index - 1].x,
                               samples[std::min(index + 1, samples.size() - 1)].x};
  const Sample refined = VekFindLocalMinimum(function, around);
  // The sample stays unless the search found something lower, so the result is never worse than
  // it.
  return refined.value < samples[index].value ? refined : samples[index];
}

}  // namespace vek::math
