#pragma once

#include <functional>

namespace korvex::thicken {

/// The message key of an interrupted run, which passes as it is.
inline constexpr const char* kInterruptedKey = "MathInteruptedOperator_ERR_110";

/// Runs a step of the thickening with side walls. The topological operators' input and internal errors and an
/// interruption reach the caller as they are; any other kernel error is dropped and replaced by a
/// `VekKorvexInputError` 0x20001 "Geometric Error". What is not a kernel error passes unchanged.
void RunWithGeometricErrors(const std::function<void()>& step);

}  // namespace korvex::thicken
