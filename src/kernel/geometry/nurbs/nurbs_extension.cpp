#include <vek/geometry/surfaces/nurbs_extension.h>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Extension by blossoming: the polar form of a span's polynomial gives the control points of the same polynomial on a
// longer span.

namespace {

using Homogeneous = std::array<double, 4>;

/// The polar form of the last span of a clamped B-spline of degree p with control points `row` and knots `sequence`
/// (each repeated), at the arguments `x`.
Homogeneous Blossom(const std::vector<Homogeneous>& row, const std::vector<double>& sequence, int p,
                    const std::vector<double>& x) {
  const int n = static_cast<int>(row.size()) - 1;
  std::vector<Homogeneous> d(row.begin() + (n - p), row.end());
  for (int r = 1; r <= p; ++r) {
    for (int k = p; k >= r; --k) {
      const int i = n - p + k;
      const double left = sequence[i], right = sequence[i + p + 1 - r];
      const double alpha = (x[r - 1] - left) / (right - left);
      for (int c = 0; c < 4; ++c) d[k][c] = (1 - alpha) * d[k - 1][c] + alpha * d[k][c];
    }
  }
  return d[p];
}

/// The control points of the same curve with its last knot moved on to `end`: its last span keeps its polynomial.
void ExtendLastSpan(std::vector<Homogeneous>& row, const std::vector<double>& sequence, int p, double end) {
  const int n = static_cast<int>(row.size()) - 1;
  std::vector<Homogeneous> extended = row;
  for (int i = n - p + 1; i <= n; ++i) {
    std::vector<double> x;
    for (int k = i + 1; k <= i + p; ++k) x.push_back(k <= n ? sequence[k] : end);
    extended[i] = Blossom(row, sequence, p, x);
  }
  row = std::move(extended);
}

}  // namespace

VekNurbsSurface* VekExtendNurbsSurface(const VekNurbsSurface& surface, VekSurDirection direction, double fraction) {
  if (!std::isfinite(fraction) || fraction < 0)
    VekThrow<VekInputError>("GeoInBadExtension",
                            "a surface runs on by a share of its span that is finite and not negative");
  VekNurbsSurfaceData data = surface.GetData();
  VekKnotVector& basis = direction == VekSurDirection::kU ? data.u_knots : data.v_knots;
  const int p = basis.degree;
  if (basis.periodic || basis.multiplicities.front() != p + 1 || basis.multiplicities.back() != p + 1) return nullptr;
  const int count_u = data.u_knots.GetControlPointCount(), count_v = data.v_knots.GetControlPointCount();
  const int along = direction == VekSurDirection::kU ? count_u : count_v;
  const int across = direction == VekSurDirection::kU ? count_v : count_u;
  const auto index = [&](int i, int j) { return direction == VekSurDirection::kU ? i * count_v + j : j * count_v + i; };
  const std::vector<double> sequence = basis.GetSequence();
  const double low = basis.knots.front(), high = basis.knots.back();
  const double by = fraction * (high - low);
  // The low end runs on as the high end of the reversed curve, whose high end has run on already.
  std::vector<double> reversed(sequence.rbegin(), sequence.rend());
  for (int k = 0; k <= p; ++k) reversed[k] = high + by;
  for (double& knot : reversed) knot = -knot;
  const bool rational = !data.weights.empty();
  for (int j = 0; j < across; ++j) {
    std::vector<Homogeneous> row;
    for (int i = 0; i < along; ++i) {
      const int k = index(i, j);
      const double w = rational ? data.weights[k] : 1;
      const VekMathPoint& point = data.points[k];
      row.push_back({point[0] * w, point[1] * w, point[2] * w, w});
    }
    ExtendLastSpan(row, sequence, p, high + by);
    std::ranges::reverse(row);
    ExtendLastSpan(row, reversed, p, by - low);
    std::ranges::reverse(row);
    for (int i = 0; i < along; ++i) {
      const int k = index(i, j);
      const Homogeneous& h = row[i];
      if (h[3] <= 0) return nullptr;
      data.points[k] = VekMathPoint(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
      if (rational) data.weights[k] = h[3];
    }
  }
  basis.knots.front() = low - by;
  basis.knots.back() = high + by;
  return surface.GetFactory().CreateNurbsSurface(data);
}
