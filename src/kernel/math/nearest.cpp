/*
 * Finds the nearest point of a triangle to a point, and the distance between two segments. Both
 * work from dot products alone: the triangle is handled by testing corners, edges and then the
 * inside, the segments by solving for two parameters and clamping them to 0..1.
 */
#include <vek/math/nearest.h>

#include <vek/math/vector.h>

#include <algorithm>

VekMathPoint VekMathNearestOnTriangle(const VekMathPoint& p, const VekMathPoint& a, const VekMathPoint& b,
                                      const VekMathPoint& c) {
  const VekMathVector ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const VekMathVector bp = p - b;
  const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  // A non-positive vc puts p beyond edge ab. For a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,0),
  // d1 is 4 and d3 is -12, so the fraction is 4 / 16 = 0.25 and the result (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const VekMathVector cp = p - c;
  const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double scale = 1 / (va + vb + vc);
  return a + ab * (vb * scale) + ac * (vc * scale);
}

double VekMathSegmentDistance(const VekMathPoint& p1, const VekMathPoint& q1, const VekMathPoint& p2,
                              const VekMathPoint& q2) {
  const VekMathVector d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const double a = d1.Dot(d1), e = d2.Dot(d2), f = d2.Dot(r);
  double s = 0, t = 0;
  if (a <= 0 && e <= 0) return r.Norm();
  if (a <= 0) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = d1.Dot(r);
    if (e <= 0) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = d1.Dot(d2);
      const double denominator = a * e - b * b;
      // Parallel segments have no single solution, so s starts at 0 and t follows from it.
      s = denominator > 0 ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        // Once t is clamped, the old s is no longer nearest and is solved again for that end.
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  return ((p1 + d1 * s) - (p2 + d2 * t)).Norm();
}
