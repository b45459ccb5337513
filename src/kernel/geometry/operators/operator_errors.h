#pragma once

#include <span>
#include <string>

namespace vek::geometry {

[[noreturn]] void ThrowInvalidInput(std::string message);
[[noreturn]] void ThrowNotComputed(std::string message);

/// These throw ThrowInvalidInput's error; `what` starts its message.
void RequireFinite(std::span<const double> values, const char* what);
void RequirePositive(double value, const char* what);
void RequireInterval(double low, double high);

}  // namespace vek::geometry
