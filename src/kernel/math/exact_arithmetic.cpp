/*
 * Decides the signs of cross products, of 3D orientations and of in-circle tests without rounding
 * errors changing the answer. Each test first evaluates its determinant in plain doubles and
 * accepts the sign if the value reaches a bound on its rounding error. Otherwise it starts again
 * from the input points with expansions, sums of doubles that carry every rounding error along.
 * The exact path relies on products that neither overflow nor underflow.
 */
#include <vek/math/exact_arithmetic.h>

#include <vek/base/error.h>

#include <array>
#include <limits>

namespace {

// Half of epsilon, 2^-53, is the largest relative error of one operation rounded to nearest.
constexpr double kRoundoff = std::numeric_limits<double>::epsilon() / 2;

/// An exact sum of at most `kCapacity` doubles that do not overlap, by increasing size and without zeros.
template <int kCapacity>
class Expansion {
 public:
  const double* begin() const { return terms_.data(); }
  const double* end() const { return terms_.data() + size_; }
  // The terms do not overlap, so the last and largest outweighs all the others together and alone
  // decides the sign.
  int Sign() const { return size_ == 0 ? 0 : terms_[size_ - 1] > 0 ? 1 : -1; }

  // Adds one double exactly, carrying the rounded sum upwards and storing what each addition lost.
  // Adding 1 to {2^-60} gives sum 1 and lost 2^-60, hence {2^-60, 1}. Writing in place works
  // because `kept` never passes `i`. The count grows by at most one per call, which the capacities
  // of the operators rely on. The compiler must not reorder this arithmetic, or the lost part
  // would come out as zero.
  void Add(double carry) {
    if (carry == 0) return;
    int kept = 0;
    for (int i = 0; i < size_; ++i) {
      const double term = terms_[i];
      const double sum = carry + term;
      const double absorbed = sum - carry;
      const double lost = (carry - (sum - absorbed)) + (term - absorbed);
      if (lost != 0) terms_[kept++] = lost;
      carry = sum;
    }
    // Full cancellation leaves no terms at all, which Sign reports as 0.
    if (carry != 0) terms_[kept++] = carry;
    size_ = kept;
  }

  template <int kOther>
  Expansion<kCapacity + kOther> operator+(const Expansion<kOther>& other) const {
    return Combine(other, 1);
  }
  template <int kOther>
  Expansion<kCapacity + kOther> operator-(const Expansion<kOther>& other) const {
    return Combine(other, -1);
  }
  template <int kOther>
  Expansion<2 * kCapacity * kOther> operator*(const Expansion<kOther>& other) const {
    // Each pair of terms adds two doubles, the product and its rounding error, hence the factor 2
    // in the capacity.
    Expansion<2 * kCapacity * kOther> result;
    for (double a : *this) {
      for (double b : other) {
        const double product = a * b;
        // The fused operation rounds only once, so it returns exactly what the rounding of
        // `product` lost.
        result.Add(std::fma(a, b, -product));
        result.Add(product);
      }
    }
    return result;
  }

 private:
  template <int kOther>
  Expansion<kCapacity + kOther> Combine(const Expansion<kOther>& other, double sign) const {
    Expansion<kCapacity + kOther> result;
    for (double term : *this) result.Add(term);
    for (double term : other) result.Add(sign * term);
    return result;
  }

  // Entries from size_ on are uninitialized and must not be read.
  std::array<double, kCapacity> terms_;
  int size_ = 0;
};

// The exact a - b: the rounded difference and, if there is one, its error.
Expansion<2> Difference(double a, double b) {
  Expansion<2> result;
  result.Add(a);
  result.Add(-b);
  return result;
}

/// The exact vector from one point to another.
struct ExactVector2D {
  ExactVector2D(const VekMathPoint2D& from, const VekMathPoint2D& to)
      : x(Difference(to.x, from.x)), y(Difference(to.y, from.y)) {}
  // Capacities multiply quickly: this result has room for 16 terms, and the final sum in InCircle
  // for 1536, all held within the objects themselves.
  auto Cross(const ExactVector2D& other) const { return x * other.y - y * other.x; }
  auto SquareNorm() const { return x * x + y * y; }

  Expansion<2> x;
  Expansion<2> y;
};

/// What bounds the rounding error of a cross product.
double CrossMagnitude(const VekMathVector2D& a, const VekMathVector2D& b) {
  // Absolute values are summed because the two products may cancel in the result while their
  // rounding errors do not.
  return std::abs(a.x * b.y) + std::abs(a.y * b.x);
}

int SignOf(double value) { return (value > 0) - (value < 0); }

VekMathPoint2D Flat(const VekMathPoint& point) { return {point.x, point.y}; }

}  // namespace

void VekPolyExactArithmetic::SetMaxCoord(float max_coord) {
  // Written as a negation so that NaN is rejected too.
  if (!(max_coord > 0) || !std::isfinite(max_coord)) {
    VekThrow<VekInputError>("MathInBadMaxCoord", "the largest coordinate of a grid must be positive and finite");
  }
  max_coord_ = max_coord;
  // A power of two, so scaling by it only changes the exponent. A largest coordinate of 1000 gives
  // 2^(10 - 30) = 2^-20, and the range from zero to the largest coordinate never takes more than
  // 2^30 steps.
  step_ = std::ldexp(1.0, static_cast<int>(std::ceil(std::log2(static_cast<double>(max_coord)))) - 30);
}

int VekPolyExactArithmetic::CrossSign(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c,
                                      const VekMathPoint2D& d) {
  const double estimate = (b - a).Cross(d - c);
  // Equality is accepted so that a zero-length vector, with estimate and bound both 0, returns 0
  // at once.
  if (std::abs(estimate) >= 4 * kRoundoff * CrossMagnitude(b - a, d - c)) return SignOf(estimate);
  return ExactVector2D(a, b).Cross(ExactVector2D(c, d)).Sign();
}

// The sign of the determinant of b - a, c - a and d - a, expanded along z. It is positive when d
// lies on the side from which a, b, c appear counterclockwise: the origin and the unit points on
// x, y and z give +1. Coplanar points give 0.
int VekPolyExactArithmetic::Orientation3D(const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c,
                                          const VekMathPoint& d) {
  const VekMathVector2D u = Flat(b) - Flat(a), v = Flat(c) - Flat(a), w = Flat(d) - Flat(a);
  const double uz = b.z - a.z, vz = c.z - a.z, wz = d.z - a.z;
  const double estimate = uz * v.Cross(w) + vz * w.Cross(u) + wz * u.Cross(v);
  const double magnitude =
      std::abs(uz) * CrossMagnitude(v, w) + std::abs(vz) * CrossMagnitude(w, u) + std::abs(wz) * CrossMagnitude(u, v);
  if (std::abs(estimate) >= 8 * kRoundoff * magnitude) return SignOf(estimate);

  const ExactVector2D eu(Flat(a), Flat(b)), ev(Flat(a), Flat(c)), ew(Flat(a), Flat(d));
  return (Difference(b.z, a.z) * ev.Cross(ew) + Difference(c.z, a.z) * ew.Cross(eu) +
          Difference(d.z, a.z) * eu.Cross(ev))
      .Sign();
}

// Positive when d lies inside the circle through a counterclockwise triangle a, b, c; a clockwise
// one flips the sign. For (1, 0), (0, 1), (-1, 0) and d at the origin the estimate is 1 + 0 + 1 =
// 2. Points on a common circle give 0.
int VekPolyExactArithmetic::InCircle(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& c,
                                     const VekMathPoint2D& d) {
  const VekMathVector2D u = a - d, v = b - d, w = c - d;
  const double estimate = u.SquareNorm() * v.Cross(w) + v.SquareNorm() * w.Cross(u) + w.SquareNorm() * u.Cross(v);
  const double magnitude = u.SquareNorm() * CrossMagnitude(v, w) + v.SquareNorm() * CrossMagnitude(w, u) +
                           w.SquareNorm() * CrossMagnitude(u, v);
  if (std::abs(estimate) >= 12 * kRoundoff * magnitude) return SignOf(estimate);

  // The differences are formed anew from the points, since u, v and w may already be rounded.
  const ExactVector2D eu(d, a), ev(d, b), ew(d, c);
  return (eu.SquareNorm() * ev.Cross(ew) + ev.SquareNorm() * ew.Cross(eu) + ew.SquareNorm() * eu.Cross(ev)).Sign();
}
