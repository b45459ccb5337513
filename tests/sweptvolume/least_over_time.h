#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

/// The time in [0, 1] at which a function of time is least, and its value there: the best of 2001 even samples,
/// refined by golden sections between its two neighbours (the refined time is kept only where it is lower). Suits a
/// function whose least value lies in a dip that the samples resolve, as the distance from a point to a moving tool.
template <class Function>
std::pair<double, double> LeastOverTime(const Function& f) {
  constexpr int kSteps = 2000;
  int best = 0;
  double least = f(0.0);
  for (int i = 1; i <= kSteps; ++i) {
    const double value = f(static_cast<double>(i) / kSteps);
    if (value < least) best = i, least = value;
  }
  double low = std::max(0.0, (best - 1.0) / kSteps);
  double high = std::min(1.0, (best + 1.0) / kSteps);
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 60; ++i) {
    const double a = high - ratio * (high - low);
    const double b = low + ratio * (high - low);
    if (f(a) < f(b)) {
      high = b;
    } else {
      low = a;
    }
  }
  const double t = (low + high) / 2, value = f(t);
  return value < least ? std::pair{t, value} : std::pair{static_cast<double>(best) / kSteps, least};
}
