#pragma once

// The tables of the most robust explicit Runge-Kutta 9(8) pair of J. H. Verner ("Numerically optimal Runge-Kutta
// pairs with interpolants", Numerical Algorithms 53 (2010) 383-396) with its order-8 continuous extension. Stages count
// from 0: the 16 step stages are 0 to 15, the 5 interpolation stages 16 to 20 (stage 16 is f at the order-9 end value).

#include <array>

namespace korvex::sweptvolume {

struct NoxVswpRkCoefficients {
  static constexpr int kStages = 21;
  static constexpr int kStepStages = 16;
  static constexpr int kDegree = 8;

  std::array<double, kStages> c{};
  /// Row i holds a_i0 .. a_i,i-1; the rest is zero.
  std::array<std::array<double, kStages>, kStages> a{};
  /// Order 9 and order 8 weights of the step stages; zero beyond them.
  std::array<double, kStages> b{};
  std::array<double, kStages> bhat{};
  /// b_i(theta) = sum_k d[i][k - 1] theta^k, k = 1 to 8.
  std::array<std::array<double, kDegree>, kStages> d{};
};

const NoxVswpRkCoefficients& NoxVswpVerner98Coefficients();

}  // namespace korvex::sweptvolume
