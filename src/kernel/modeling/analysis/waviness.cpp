/*
 * Rates how wavy a curve is by one number without a unit. The curve becomes a polyline, a moving
 * average smooths that polyline, and the places where the two cross bound the candidate waves;
 * those short and high enough count towards the result. VekComputeWaviness does the tessellation
 * and passes its points to VekPolylineWaviness, which does the rest. No state is kept between
 * calls.
 */
#include <vek/base/error.h>
#include <vek/geometry/curves/curve.h>
#include <vek/math/constants.h>
#include <vek/modeling/analysis/waviness.h>

#include <GCPnts_TangentialDeflection.hxx>

#include <algorithm>
#include <cmath>

#include "geometry/occt/guard.h"
#include "geometry/occt/own_curve_adaptor.h"

namespace {

/// The parameters on two segments at their closest points, or nothing when they run parallel.
std::optional<std::pair<double, double>> ClosestParams(const VekMathPoint& a0, const VekMathPoint& a1,
                                                       const VekMathPoint& b0, const VekMathPoint& b1) {
  const VekMathVector u = a1 - a0, v = b1 - b0, w = a0 - b0;
  const double uu = u.Dot(u), uv = u.Dot(v), vv = v.Dot(v), uw = u.Dot(w), vw = v.Dot(w);
  const double det = uu * vv - uv * uv;
  // det / (uu * vv) is the squared sine of the angle between the segments, so they count as
  // parallel up to about 1e-6 radians, whatever their lengths. A segment of no length gives
  // nothing either, which keeps the divisions below from dividing by zero.
  if (uu <= 0 || vv <= 0 || det <= 1e-12 * uu * vv) return std::nullopt;
  // The lines' closest point on the first, clamped; the second's nearest to it, clamped; and the first's to that.
  double s = std::clamp((uv * vw - vv * uw) / det, 0.0, 1.0);
  const double t = std::clamp((uv * s + vw) / vv, 0.0, 1.0);
  s = std::clamp((uv * t - uw) / uu, 0.0, 1.0);
  return std::pair{s, t};
}

double Length(std::span<const VekMathPoint> points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += points[i].DistanceTo(points[i - 1]);
  return length;
}

double DistanceToLine(const VekMathPoint& point, const VekMathPoint& a, const VekMathPoint& b) {
  const VekMathVector along = b - a;
  const double norm = along.Norm();
  // Coinciding a and b span no line, so the distance to their common point stands in.
  if (norm <= 0) return point.DistanceTo(a);
  return along.Cross(point - a).Norm() / norm;
}

}  // namespace

// Crossings come in the order of p's segments, and VekPolylineWaviness relies on that when it
// pairs neighbours. A crossing at a vertex shared by two segments can be found once for each.
std::vector<VekPolylineCrossing> VekFindPolylineCrossings(std::span<const VekMathPoint> p,
                                                          std::span<const VekMathPoint> m, double tolerance) {
  std::vector<VekPolylineCrossing> crossings;
  for (std::size_t i = 1; i < p.size(); ++i) {
    for (std::size_t j = 1; j < m.size(); ++j) {
      const auto params = ClosestParams(p[i - 1], p[i], m[j - 1], m[j]);
      if (!params) continue;
      const VekMathPoint on_p = p[i - 1] + params->first * (p[i] - p[i - 1]);
      const VekMathPoint on_m = m[j - 1] + params->second * (m[j] - m[j - 1]);
      if (on_p.DistanceTo(on_m) <= tolerance) crossings.push_back({on_p, i - 1});
    }
  }
  return crossings;
}

std::size_t VekWavinessWindow(std::size_t count, double ratio) {
  // With a ratio of 10, 250 points give 25; 25 points give 2.5, cut to 2 and then raised to 3.
  const double share = std::min(100.0, std::trunc(static_cast<double>(count) * ratio / 100));
  return static_cast<std::size_t>(std::max(3.0, share));
}

double VekPolylineWaviness(std::span<const VekMathPoint> points, const VekWavinessRatios& ratios) {
  const std::size_t window = VekWavinessWindow(points.size(), ratios.moving_points);
  // Happens with fewer than three points, and can happen with a ratio above 100: 50 points at 150
  // ask for a window of 75.
  if (points.size() < window) return 0;
  std::vector<VekMathPoint> average;
  for (std::size_t i = 0; i + window <= points.size(); ++i) {
    VekMathVector sum;
    for (std::size_t k = i; k < i + window; ++k) sum = sum + (points[k] - VekMathPoint());
    average.push_back(VekMathPoint() + sum / static_cast<double>(window));
  }
  const std::vector<VekPolylineCrossing> crossings = VekFindPolylineCrossings(points, average);
  // A crossing needs a segment of some length, so from here on length is above zero and can be
  // divided by.
  if (crossings.empty()) return 0;
  const double length = Length(points);
  const double longest = ratios.wavelength * length / 100;
  int waves = 0;
  double total = 0;
  for (std::size_t i = 1; i < crossings.size(); ++i) {
    const double d = crossings[i - 1].point.DistanceTo(crossings[i].point);
    const std::size_t a = crossings[i - 1].segment, b = crossings[i].segment;
    // At least one whole segment must lie between the two crossings, or there is no inner vertex
    // to measure. For a = 4 and b = 9 the height is that of point 6 over the line through points 4
    // and 9.
    if (d > longest || b <= a + 1) continue;
    const double h = DistanceToLine(points[a + (b - a) / 2], points[a], points[b]);
    if (h >= ratios.amplitude_wavelength * d / 100 || h >= 0.5) {
      total += d;
      ++waves;
    }
  }
  // Five crossings with three waves of total length 6 on a polyline of length 20 give 3 * 6 / (5 *
  // 20) = 0.18.
  return waves * total / (static_cast<double>(crossings.size()) * length);
}

double VekComputeWaviness(const VekCurve& curve, const VekCrvLimits& limits, double resolution,
                          const VekWavinessRatios& ratios) {
  // Written as a negation so that NaN is refused too.
  if (!(resolution > 0)) VekThrow<VekGeoOpIntError>("GeoOpIntInvalidInput", "the waviness needs a positive resolution");
  std::vector<VekMathPoint> points = vek::geometry::Guarded("tessellate a curve", [&] {
    const vek::geometry::OwnCurveAdaptor adaptor(curve, limits);
    const GCPnts_TangentialDeflection tessellation(adaptor, VekPI / 4, resolution);
    std::vector<VekMathPoint> found;
    // Open CASCADE numbers the points from 1.
    for (int i = 1; i <= tessellation.NbPoints(); ++i) {
      const gp_Pnt q = tessellation.Value(i);
      found.emplace_back(q.X(), q.Y(), q.Z());
    }
    return found;
  });
  if (points.size() < 2) VekThrow<VekGeoOpIntError>("GeoOpIntInvalidInput", "the curve's tessellation is empty");
  return VekPolylineWaviness(points, ratios);
}
