/*
 * Gives the tests an outline of a placed body that is independent of the nesting code, as a
 * counterclockwise convex hull.
 */
#pragma once

#include <vek/math/transformation.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/body.h>

#include <algorithm>
#include <vector>

using Outline = std::vector<VekMathPoint2D>;

/// The test's own footprint of a placed convex body: the hull of its fine tessellation, moved and seen from above.
inline Outline Footprint(const VekBody& body, const VekMathTransformation& transformation) {
  VekNoxTessellateParam param;
  param.sag = 0.005;
  const VekNoxTessBody tessellation = VekNoxCreateTessBody(body, param);
  std::vector<VekMathPoint2D> points;
  const VekIPolyMesh& mesh = *tessellation.GetMesh();
  for (int v = 1; v <= mesh.GetNbVertices(); ++v) {
    const VekMathPoint p = transformation * mesh.GetPosition(v);
    points.emplace_back(p.x, p.y);
  }
  std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Holds the lower and the upper chain; a point enters each at most once, so twice the count is
  // enough.
  Outline hull(2 * points.size());
  std::size_t k = 0;
  auto turn = [](auto& o, auto& a, auto& b) { return (a - o).Cross(b - o); };
  for (const auto& p : points) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // Walks back for the upper chain, and lower keeps the finished one from being popped. It ends on
  // the starting point again, hence the final resize to k - 1.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}
