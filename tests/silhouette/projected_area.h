#pragma once

#include <vek/math/plane.h>
#include <vek/mesh/mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

/// The union of the triangles' images on the plane, cast along its normal, as rows of the plane's coordinates: row k
/// at y = low + (k + 0.5) step, each cut exactly by every triangle and its intervals merged, in rising x.
struct ProjectedRows {
  double low = 0, step = 0;
  std::vector<std::vector<std::pair<double, double>>> spans;
};

inline ProjectedRows ProjectRows(const VekIPolyMesh& mesh, const VekMathPlane& plane, int rows = 4000) {
  ProjectedRows result;
  std::vector<std::array<VekMathPoint2D, 3>> images;
  double low = INFINITY, high = -INFINITY;
  for (const auto& [a, b, c] : mesh.GetTriangles()) {
    std::array<VekMathPoint2D, 3>& image = images.emplace_back();
    int k = 0;
    for (const int vertex : {a, b, c}) {
      image[k] = plane.GetCoordinates(mesh.GetPosition(vertex));
      low = std::min(low, image[k].y);
      high = std::max(high, image[k].y);
      ++k;
    }
  }
  if (images.empty() || !(high > low)) return result;
  const double step = (high - low) / rows;
  std::vector<std::vector<std::pair<double, double>>> spans(rows);
  for (const auto& image : images) {
    const double y0 = std::min({image[0].y, image[1].y, image[2].y});
    const double y1 = std::max({image[0].y, image[1].y, image[2].y});
    const int first = std::max(0, static_cast<int>(std::ceil((y0 - low) / step - 0.5)));
    const int last = std::min(rows - 1, static_cast<int>(std::floor((y1 - low) / step - 0.5)));
    for (int row = first; row <= last; ++row) {
      const double y = low + (row + 0.5) * step;
      double x0 = INFINITY, x1 = -INFINITY;
      for (int k = 0; k < 3; ++k) {
        const VekMathPoint2D &p = image[k], &q = image[(k + 1) % 3];
        if ((p.y - y) * (q.y - y) > 0 || p.y == q.y) continue;
        const double x = p.x + (y - p.y) / (q.y - p.y) * (q.x - p.x);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
      if (x1 > x0) spans[row].emplace_back(x0, x1);
    }
  }
  for (std::vector<std::pair<double, double>>& row : spans) {
    std::sort(row.begin(), row.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& [a, b] : row) {
      if (merged.empty() || a > merged.back().second) {
        merged.emplace_back(a, b);
      } else {
        merged.back().second = std::max(merged.back().second, b);
      }
    }
    row = std::move(merged);
  }
  result.low = low;
  result.step = step;
  result.spans = std::move(spans);
  return result;
}

/// The area of the union of the triangles' images on the plane, cast along its normal. An independent measure of a
/// shadow.
inline double ProjectedArea(const VekIPolyMesh& mesh, const VekMathPlane& plane, int rows = 4000) {
  const ProjectedRows projected = ProjectRows(mesh, plane, rows);
  double area = 0;
  for (const auto& row : projected.spans)
    for (const auto& [a, b] : row) area += b - a;
  return area * projected.step;
}
