#pragma once

// A small Taylor number for the envelope equations: a value with three nilpotent units e1, e2, e3 (ei * ei = 0).
// The characteristic point is seeded as X + (e1 + e2) X_s + e1 e2 X_ss + e3 X_t + (e1 + e2) e3 X_st + e1 e2 e3 X_sst,
// so that any formula evaluated on it carries, besides its value, its derivative along the front (e1 or e2), its second
// derivative along the front (e1 e2), its derivative along the point's path in time (e3) and the mixed ones (e1 e3,
// e1 e2 e3). The envelope equations are written once over a scalar type; with `double` they give the value alone.

#include <vek/math/matrix.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

namespace korvex::sweptvolume {

class NoxVswpTaylor {
 public:
  /// Each part is named by the set of units it multiplies, one bit a unit.
  enum Part : int { kValue = 0, kS = 1, kS2 = 2, kSS = 3, kT = 4, kST = 5, kS2T = 6, kSST = 7 };
  static constexpr int kPartCount = 8;

  constexpr NoxVswpTaylor() = default;
  constexpr NoxVswpTaylor(double value) : parts_{value} {}  // NOLINT: a real number is a Taylor number

  constexpr double operator[](int part) const { return parts_[part]; }
  constexpr double& operator[](int part) { return parts_[part]; }
  constexpr double Value() const { return parts_[0]; }

  NoxVswpTaylor& operator+=(const NoxVswpTaylor& b) {
    for (int i = 0; i < kPartCount; ++i) parts_[i] += b.parts_[i];
    return *this;
  }
  NoxVswpTaylor& operator-=(const NoxVswpTaylor& b) {
    for (int i = 0; i < kPartCount; ++i) parts_[i] -= b.parts_[i];
    return *this;
  }
  NoxVswpTaylor& operator*=(double k) {
    for (double& part : parts_) part *= k;
    return *this;
  }
  /// Whether the number is real: no part but the value is non-zero.
  bool IsReal() const {
    for (int i = 1; i < kPartCount; ++i)
      if (parts_[i] != 0) return false;
    return true;
  }
  /// The units that some non-zero part carries.
  int Units() const {
    int units = 0;
    for (int i = 1; i < kPartCount; ++i)
      if (parts_[i] != 0) units |= i;
    return units;
  }
  /// The product keeps every part whose units the two factors share none of: part k sums a_i b_(k - i) over the
  /// subsets i of k, from i = k down. Written out, with no test of which parts are zero, it costs less than finding
  /// them; the zero parts add exact zeros.
  friend NoxVswpTaylor operator*(const NoxVswpTaylor& a, const NoxVswpTaylor& b) {
    const std::array<double, kPartCount>& x = a.parts_;
    const std::array<double, kPartCount>& y = b.parts_;
    NoxVswpTaylor c;
    c.parts_[0] = 0.0 + x[0] * y[0];
    c.parts_[1] = 0.0 + x[1] * y[0] + x[0] * y[1];
    c.parts_[2] = 0.0 + x[2] * y[0] + x[0] * y[2];
    c.parts_[3] = 0.0 + x[3] * y[0] + x[2] * y[1] + x[1] * y[2] + x[0] * y[3];
    c.parts_[4] = 0.0 + x[4] * y[0] + x[0] * y[4];
    c.parts_[5] = 0.0 + x[5] * y[0] + x[4] * y[1] + x[1] * y[4] + x[0] * y[5];
    c.parts_[6] = 0.0 + x[6] * y[0] + x[4] * y[2] + x[2] * y[4] + x[0] * y[6];
    c.parts_[7] = 0.0 + x[7] * y[0] + x[6] * y[1] + x[5] * y[2] + x[4] * y[3] + x[3] * y[4] + x[2] * y[5] +
                  x[1] * y[6] + x[0] * y[7];
    return c;
  }
  NoxVswpTaylor& operator*=(const NoxVswpTaylor& b) { return *this = *this * b; }

  /// f(value + n) for the nilpotent rest n, from f and its first three derivatives at the value: n^4 = 0.
  NoxVswpTaylor Apply(double f0, double f1, double f2, double f3) const {
    NoxVswpTaylor n = *this;
    n.parts_[0] = 0;
    const NoxVswpTaylor n2 = n * n;
    const NoxVswpTaylor n3 = n2 * n;
    NoxVswpTaylor r;
    for (int i = 1; i < kPartCount; ++i) r.parts_[i] = f1 * n.parts_[i] + f2 / 2 * n2.parts_[i] + f3 / 6 * n3.parts_[i];
    r.parts_[0] = f0;
    return r;
  }

 private:
  std::array<double, kPartCount> parts_{};
};

inline NoxVswpTaylor operator+(NoxVswpTaylor a, const NoxVswpTaylor& b) { return a += b; }
inline NoxVswpTaylor operator-(NoxVswpTaylor a, const NoxVswpTaylor& b) { return a -= b; }
inline NoxVswpTaylor operator-(NoxVswpTaylor a) { return a *= -1.0; }
inline NoxVswpTaylor operator*(NoxVswpTaylor a, double k) { return a *= k; }
inline NoxVswpTaylor operator*(double k, NoxVswpTaylor a) { return a *= k; }
inline NoxVswpTaylor Inverse(const NoxVswpTaylor& a) {
  const double x = a.Value();
  return a.Apply(1 / x, -1 / (x * x), 2 / (x * x * x), -6 / (x * x * x * x));
}
inline NoxVswpTaylor operator/(const NoxVswpTaylor& a, const NoxVswpTaylor& b) { return a * Inverse(b); }
inline NoxVswpTaylor operator/(NoxVswpTaylor a, double k) { return a *= 1 / k; }
inline NoxVswpTaylor Sqrt(const NoxVswpTaylor& a) {
  const double r = std::sqrt(a.Value());
  return a.Apply(r, 0.5 / r, -0.25 / (r * r * r), 0.375 / (r * r * r * r * r));
}

inline double Sqrt(double a) { return std::sqrt(a); }
inline double Inverse(double a) { return 1 / a; }
inline double ValueOf(double a) { return a; }
inline double ValueOf(const NoxVswpTaylor& a) { return a.Value(); }

/// A vector of three scalars, real or Taylor numbers.
template <class S>
struct NoxVswpJetVector {
  S x{}, y{}, z{};

  NoxVswpJetVector() = default;
  NoxVswpJetVector(S x, S y, S z) : x(std::move(x)), y(std::move(y)), z(std::move(z)) {}
  NoxVswpJetVector(const VekMathVector& v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT: a constant vector
  NoxVswpJetVector(const VekMathPoint& p) : x(p.x), y(p.y), z(p.z) {}   // NOLINT: a constant point

  const S& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  S& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  S Dot(const NoxVswpJetVector& b) const { return x * b.x + y * b.y + z * b.z; }
  NoxVswpJetVector Cross(const NoxVswpJetVector& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
  }
  S SquareNorm() const { return Dot(*this); }
  VekMathVector Value() const { return {ValueOf(x), ValueOf(y), ValueOf(z)}; }
  /// One part of each coordinate, as a vector (Taylor numbers only).
  VekMathVector Part(int part) const { return {x[part], y[part], z[part]}; }
};

template <class S>
NoxVswpJetVector<S> operator+(const NoxVswpJetVector<S>& a, const NoxVswpJetVector<S>& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <class S>
NoxVswpJetVector<S> operator-(const NoxVswpJetVector<S>& a, const NoxVswpJetVector<S>& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <class S>
NoxVswpJetVector<S> operator-(const NoxVswpJetVector<S>& a) {
  return {-a.x, -a.y, -a.z};
}
template <class S>
NoxVswpJetVector<S> operator*(const S& k, const NoxVswpJetVector<S>& a) {
  return {k * a.x, k * a.y, k * a.z};
}
template <class S>
NoxVswpJetVector<S> operator*(const NoxVswpJetVector<S>& a, const S& k) {
  return k * a;
}
inline NoxVswpJetVector<NoxVswpTaylor> operator*(double k, const NoxVswpJetVector<NoxVswpTaylor>& a) {
  return {k * a.x, k * a.y, k * a.z};
}

/// A 3x3 matrix of scalars, row by row.
template <class S>
struct NoxVswpJetMatrix {
  std::array<NoxVswpJetVector<S>, 3> rows;

  NoxVswpJetMatrix() = default;
  NoxVswpJetMatrix(const VekMath3x3Matrix& m)  // NOLINT: a constant matrix
      : rows{NoxVswpJetVector<S>(m.GetRow(0)), NoxVswpJetVector<S>(m.GetRow(1)), NoxVswpJetVector<S>(m.GetRow(2))} {}

  NoxVswpJetVector<S> operator*(const NoxVswpJetVector<S>& v) const {
    if constexpr (std::is_same_v<S, NoxVswpTaylor>) {
      // A matrix of real numbers (a fixed frame, or a motion that does not turn) scales the vector's parts: the
      // same sums as the full products, whose other terms are exact zeros.
      if (IsReal()) {
        NoxVswpJetVector<S> product;
        for (int i = 0; i < 3; ++i) {
          const NoxVswpJetVector<S>& row = rows[i];
          product[i] = row.x.Value() * v.x + row.y.Value() * v.y + row.z.Value() * v.z;
        }
        return product;
      }
    }
    return {rows[0].Dot(v), rows[1].Dot(v), rows[2].Dot(v)};
  }
  /// Whether every entry is a real number (Taylor numbers only).
  bool IsReal() const {
    for (const NoxVswpJetVector<S>& row : rows)
      if (!row.x.IsReal() || !row.y.IsReal() || !row.z.IsReal()) return false;
    return true;
  }
  NoxVswpJetMatrix Transposed() const {
    NoxVswpJetMatrix t;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t.rows[i][j] = rows[j][i];
    return t;
  }
};

}  // namespace korvex::sweptvolume
