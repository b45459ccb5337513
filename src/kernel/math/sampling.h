#pragma once

#include <vek/math/solvers.h>

#include <vector>

namespace vek::math {

using Sample = VekMathExtremum;

/// Throws unless the value is finite.
double RequireFinite(double value);

/// Throws unless the range is finite and runs from low to high.
void RequireRange(const VekMathInterval& range);

/// Increasing samples, the ends included, dense enough that each rise and fall of the function shows in them.
std::vector<Sample> SampleFunction(VekFunctionXRef function, const VekMathInterval& range, const VekMathSearch& search);

/// The lowest point near the sample of that index, which is no higher than its neighbours.
Sample RefineMinimum(VekFunctionXRef function, const std::vector<Sample>& samples, std::size_t index);

}  // namespace vek::math
