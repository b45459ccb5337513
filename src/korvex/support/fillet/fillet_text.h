#pragma once

#include <vek/base/text.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

// Points and vectors on the trace stream print as their three coordinates.

inline void VekAppendText(std::string& text, const VekMathPoint& point) {
  text += VekText("(", point.x, ", ", point.y, ", ", point.z, ")");
}
inline void VekAppendText(std::string& text, const VekMathVector& vector) {
  text += VekText("(", vector.x, ", ", vector.y, ", ", vector.z, ")");
}
