/*
 * Does arithmetic on functions made of polynomial pieces: sums, products, absolute values,
 * pointwise maxima and minima, and the search for extreme points. Coefficients lie in one flat
 * array, a row per piece with the highest power first, and are polynomials in x itself, not in the
 * distance from the piece's start. Binary operations go through Combine, which cuts both operands
 * at their joint breakpoints, and Trimmed then drops leading powers that no piece uses. An empty
 * function stands for operands without a common interval or of a degree that an operation does not
 * handle.
 */
#include <korvex/nesting/piecewise_polynomial.h>

#include "nesting/level_flags.h"

#include <vek/base/levels.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Function = VekPiecewisePolynomial;
using Row = std::vector<double>;

// Copies one piece's coefficients. A row has degree + 1 entries, so piece 2 of a quadratic starts
// at index 6.
Row RowOf(const Function& f, int piece) {
  const auto begin = f.GetCoefficients().begin() + static_cast<std::ptrdiff_t>(piece) * (f.GetDegree() + 1);
  return Row(begin, begin + f.GetDegree() + 1);
}

// Lowers the degree to the highest power that some piece uses; constant terms are not looked at.
Function Trimmed(const VekSoftwareConfiguration* configuration, int degree, std::vector<double> breakpoints,
                 const std::vector<Row>& rows) {
  // Rows must hold degree + 1 entries, since the same number is cut from the front of each. Rows
  // {0, 3, 1} and {0, 0, 4} of degree 2 become {3, 1} and {0, 4}.
  int kept = 0;
  for (const Row& row : rows)
    for (int k = 0; k < degree; ++k)
      if (!(row[k] == 0)) kept = std::max(kept, degree - k);
  std::vector<double> coefficients;
  for (const Row& row : rows) coefficients.insert(coefficients.end(), row.end() - kept - 1, row.end());
  return Function(configuration, kept, std::move(breakpoints), std::move(coefficients));
}

// Walks the pieces of both operands over their common domain; `emit` appends rows and breakpoints.
Function Combine(
    const Function& a, const Function& b, int degree,
    const std::function<void(const Row&, const Row&, double, double, std::vector<double>&, std::vector<Row>&)>& emit) {
  if (a.IsEmpty() || b.IsEmpty()) return Function(a.GetConfiguration(), 0, {}, {});
  const std::vector<double>&ab = a.GetBreakpoints(), &bb = b.GetBreakpoints();
  const double start = std::max(ab.front(), bb.front()), end = std::min(ab.back(), bb.back());
  // Domains that merely touch in a point count as disjoint, and so does a domain of zero width.
  if (!(start < end)) return Function(a.GetConfiguration(), 0, {}, {});
  // Skips the pieces that end at or before start. The last piece is kept as a stop, so ia + 1 and
  // ib + 1 remain valid indices.
  std::size_t ia = 0, ib = 0;
  while (ia + 2 < ab.size() && start >= ab[ia + 1]) ++ia;
  while (ib + 2 < bb.size() && start >= bb[ib + 1]) ++ib;
  std::vector<double> breakpoints{start};
  std::vector<Row> rows;
  // Breakpoints 0, 2, 5 and 1, 2, 4 give the intervals 1 to 2 and 2 to 4. Each call of emit must
  // add as many breakpoints as rows, ending with next, or the two lists no longer match.
  for (double current = start;;) {
    const double next = std::min(ab[ia + 1], bb[ib + 1]);
    emit(RowOf(a, static_cast<int>(ia)), RowOf(b, static_cast<int>(ib)), current, next, breakpoints, rows);
    // Exact comparison works because next and end are copies of stored breakpoints. Where both
    // operands break at the same x, both indices move on, which avoids a piece of zero width.
    if (next == end) break;
    if (next == ab[ia + 1]) ++ia;
    if (next == bb[ib + 1]) ++ib;
    current = next;
  }
  return Trimmed(a.GetConfiguration(), degree, std::move(breakpoints), rows);
}

// The coefficient of x^power in a row of the given degree.
double CoefficientOf(const Row& row, int power) {
  const int degree = static_cast<int>(row.size()) - 1;
  // Powers missing from a shorter row count as zero, which lets AddOrSubtract line up operands of
  // different degree.
  return power > degree ? 0 : row[degree - power];
}

Function AddOrSubtract(const Function& a, const Function& b, double sign) {
  const int degree = std::max(a.GetDegree(), b.GetDegree());
  return Combine(a, b, degree, [&](const Row& ra, const Row& rb, double, double next, auto& breakpoints, auto& rows) {
    Row row;
    for (int power = degree; power >= 0; --power)
      row.push_back(CoefficientOf(ra, power) + sign * CoefficientOf(rb, power));
    rows.push_back(std::move(row));
    breakpoints.push_back(next);
  });
}

// Meant for rows of degree 0 or 1, which is why Abs and Max turn higher degrees away first.
double Slope(const Row& row) { return row.size() == 1 ? 0 : row[0]; }
double Intercept(const Row& row) { return row.back(); }

// Starts from x0 and moves only for a gain of more than tolerance, so near ties keep the earlier
// point. Empty functions and degrees of 3 or more give {0, 0}.
std::pair<double, double> ArgBest(const Function& f, double x0, double tolerance, bool largest) {
  if (f.IsEmpty() || f.GetDegree() >= 3) return {0.0, 0.0};
  const auto better = [&](double value, double best) {
    return largest ? value > best + tolerance : value < best - tolerance;
  };
  std::pair<double, double> best{x0, Evaluate(f, x0)};
  const std::vector<double>& breaks = f.GetBreakpoints();
  for (int i = 0; i < f.GetNbPieces(); ++i) {
    // A constant piece needs one sample, a linear one can peak at either end, and a quadratic may
    // also do so at its stationary point. Row {1, -4, 5} has it at 4 / 2 = 2, with the value 1.
    std::vector<double> candidates{breaks[i]};
    if (f.GetDegree() >= 1) candidates.push_back(breaks[i + 1]);
    const Row row = RowOf(f, i);
    if (f.GetDegree() == 2 && row[0] != 0) {
      const double stationary = -row[1] / (2 * row[0]);
      if (breaks[i] < stationary && stationary < breaks[i + 1]) candidates.push_back(stationary);
    }
    for (double x : candidates) {
      // Evaluating the piece itself gives both one-sided values where the function jumps at a
      // shared breakpoint.
      const double value = EvaluatePiece(f, i, x);
      if (better(value, best.second)) best = {x, value};
    }
  }
  return best;
}

}  // namespace

VekPiecewisePolynomial MakeConstant(const VekSoftwareConfiguration* configuration, double x0, double x1, double y) {
  return Function(configuration, 0, {x0, x1}, {y});
}

VekPiecewisePolynomial MakeLinear(const VekSoftwareConfiguration* configuration, double x0, double x1, double y0,
                                  double y1) {
  if (x1 < x0) return Function(configuration, 0, {}, {});
  // Returning before the division keeps a zero width from being a divisor. The result is a single
  // point with the value y0, and y1 is ignored.
  if (x1 == x0) return Function(configuration, 0, {x0, x0}, {y0});
  const double slope = (y1 - y0) / (x1 - x0);
  if (slope == 0) return Function(configuration, 0, {x0, x1}, {y0});
  // The line through (1, 3) and (3, 7) has slope 2 and the constant term 3 - 2 * 1 = 1.
  return Function(configuration, 1, {x0, x1}, {slope, y0 - slope * x0});
}

double EvaluatePiece(const VekPiecewisePolynomial& function, int piece, double x) {
  const double* row =
      function.GetCoefficients().data() + static_cast<std::ptrdiff_t>(piece) * (function.GetDegree() + 1);
  double result = row[0];
  // Horner's scheme: row {2, -3, 1} at x = 3 goes 2, 3, 10. Nothing checks that x lies within the
  // piece.
  for (int k = 1; k <= function.GetDegree(); ++k) result = result * x + row[k];
  return result;
}

// Gives 0 outside the domain and for NaN. At an inner breakpoint the piece on the right applies,
// because the test is strict.
double Evaluate(const VekPiecewisePolynomial& function, double x) {
  const std::vector<double>& breaks = function.GetBreakpoints();
  if (breaks.empty() || !(x >= breaks.front() && x <= breaks.back())) return 0.0;
  // No breakpoint is greater than the domain's end, so the loop finds no piece there. With the
  // flag set, the last piece serves as the fallback and supplies the value; without it the result
  // is 0.
  const bool fixed = VekNestingLevelFlags::Of(function.GetConfiguration()).evaluates_last_piece;
  const int n = function.GetNbPieces(), m = fixed ? n - 1 : n;
  for (int i = 0; i < m; ++i)
    if (breaks[i + 1] > x) return EvaluatePiece(function, i, x);
  return fixed ? EvaluatePiece(function, n - 1, x) : 0.0;
}

VekPiecewisePolynomial operator+(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b) {
  return AddOrSubtract(a, b, 1);
}

VekPiecewisePolynomial operator-(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b) {
  return AddOrSubtract(a, b, -1);
}

VekPiecewisePolynomial operator*(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b) {
  const int degree = a.GetDegree() + b.GetDegree();
  return Combine(a, b, degree, [&](const Row& ra, const Row& rb, double, double next, auto& breakpoints, auto& rows) {
    Row row(degree + 1, 0.0);
    // Position i + j collects the matching powers, as both rows fall from their highest power.
    // Rows {1, 2} and {1, 3} multiply to {1, 5, 6}.
    for (std::size_t i = 0; i < ra.size(); ++i)
      for (std::size_t j = 0; j < rb.size(); ++j) row[i + j] += ra[i] * rb[j];
    rows.push_back(std::move(row));
    breakpoints.push_back(next);
  });
}

VekPiecewisePolynomial Negate(const VekPiecewisePolynomial& a) {
  if (a.GetDegree() > 1 || a.IsEmpty()) return Function(a.GetConfiguration(), 0, {}, {});
  std::vector<Row> rows;
  for (int i = 0; i < a.GetNbPieces(); ++i) {
    Row row = RowOf(a, i);
    for (double& c : row) c = -c;
    rows.push_back(std::move(row));
  }
  return Trimmed(a.GetConfiguration(), a.GetDegree(), a.GetBreakpoints(), rows);
}

// Flips the sign of pieces below zero and splits a piece whose root lies strictly inside it. Slope
// 1 and constant -2 on 0 to 5 give {-1, 2} up to 2 and {1, -2} after it.
VekPiecewisePolynomial Abs(const VekPiecewisePolynomial& a) {
  if (a.GetDegree() > 1 || a.IsEmpty()) return Function(a.GetConfiguration(), 0, {}, {});
  const std::vector<double>& breaks = a.GetBreakpoints();
  std::vector<double> breakpoints{breaks[0]};
  std::vector<Row> rows;
  for (int i = 0; i < a.GetNbPieces(); ++i) {
    const Row row = RowOf(a, i);
    const double s = Slope(row), c = Intercept(row);
    if (a.GetDegree() == 0 || s == 0) {
      const double value = std::abs(EvaluatePiece(a, i, breaks[i]));
      // The row keeps the operand's full width even when the slope is 0, because Trimmed relies on
      // equal widths.
      rows.push_back(a.GetDegree() == 0 ? Row{value} : Row{0, value});
    } else {
      const double root = -c / s;
      // The piece lies wholly to the right of its root, where a rising line is positive and a
      // falling one has to be negated.
      if (root <= breaks[i]) {
        rows.push_back(s > 0 ? Row{s, c} : Row{-s, -c});
      } else if (root >= breaks[i + 1]) {
        rows.push_back(s < 0 ? Row{s, c} : Row{-s, -c});
      } else {
        rows.push_back(s < 0 ? Row{s, c} : Row{-s, -c});
        rows.push_back(s < 0 ? Row{-s, -c} : Row{s, c});
        breakpoints.push_back(root);
      }
    }
    breakpoints.push_back(breaks[i + 1]);
  }
  return Trimmed(a.GetConfiguration(), a.GetDegree(), std::move(breakpoints), rows);
}

VekPiecewisePolynomial Max(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b) {
  if (a.GetDegree() > 1 || b.GetDegree() > 1) return Function(a.GetConfiguration(), 0, {}, {});
  const int degree = std::max(a.GetDegree(), b.GetDegree());
  return Combine(
      a, b, degree, [&](const Row& ra, const Row& rb, double current, double next, auto& breakpoints, auto& rows) {
        // Widens a constant operand's row to the common degree, as Trimmed expects.
        const auto row_of = [&](const Row& r) { return degree == 0 ? Row{Intercept(r)} : Row{Slope(r), Intercept(r)}; };
        const double ds = Slope(ra) - Slope(rb);
        if (ds == 0) {
          rows.push_back(row_of(Intercept(ra) >= Intercept(rb) ? ra : rb));
          breakpoints.push_back(next);
          return;
        }
        const Row& steeper = Slope(ra) > Slope(rb) ? ra : rb;
        const Row& flatter = Slope(ra) > Slope(rb) ? rb : ra;
        const double crossing = -(Intercept(ra) - Intercept(rb)) / ds;
        // To the right of the crossing the steeper line is on top, to the left the flatter one.
        // For x and the constant 2 on 0 to 5, ds is 1 and the crossing is 2, so the constant is
        // used up to 2 and x after it.
        if (crossing <= current) {
          rows.push_back(row_of(steeper));
        } else if (crossing >= next) {
          rows.push_back(row_of(flatter));
        } else {
          rows.push_back(row_of(flatter));
          breakpoints.push_back(crossing);
          rows.push_back(row_of(steeper));
        }
        breakpoints.push_back(next);
      });
}

// Uses min(a, b) = -max(-a, -b). An operand of degree above 1 becomes empty in Negate, and the
// emptiness carries through to the result.
VekPiecewisePolynomial Min(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b) {
  return Negate(Max(Negate(a), Negate(b)));
}

std::pair<double, double> ArgMax(const VekPiecewisePolynomial& function, double x0, double tolerance) {
  return ArgBest(function, x0, tolerance, true);
}

std::pair<double, double> ArgMin(const VekPiecewisePolynomial& function, double x0, double tolerance) {
  return ArgBest(function, x0, tolerance, false);
}
