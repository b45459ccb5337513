/*
 * Checks the raster that records which grid cells a polygon's edges pass through, and the
 * candidate search built on it. The first two tests look at the spans in the row and column bands,
 * for convex and for flat polygons. The last one rasters a fixed and a swept moving polygon,
 * collects candidate edges, and compares them with contacts found by brute force. Extra candidates
 * are accepted; a missing one fails.
 */
#include <gmock/gmock.h>
#include <korvex/nesting/nfp_search_structures.h>
#include <vek/math/constants.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using Points = std::vector<VekMathPoint>;

// Counterclockwise from (cx + rx, cy), without repeating the first point at the end.
Points Ellipse(double cx, double cy, double rx, double ry, int n) {
  Points points;
  for (int i = 0; i < n; ++i)
    points.emplace_back(cx + rx * std::cos(2 * VekPI * i / n), cy + ry * std::sin(2 * VekPI * i / n), 0);
  return points;
}

TEST(EdgeRaster, ConvexPolygonsHoldOneSpanPerBand) {
  const EdgeRaster raster(Ellipse(3, -2, 10, 4, 24), 40);
  for (const auto* bands : {&raster.GetRowBands(), &raster.GetColumnBands()}) {
    int used = 0;
    for (const std::vector<RasterSpan>& spans : *bands) {
      // A line crosses a convex outline in one connected stretch, so the cells met in a band can't
      // split into two spans.
      EXPECT_LE(spans.size(), 1u);
      used += !spans.empty();
    }
    EXPECT_EQ(used, 40);  // the last band, beyond the last grid line, stays empty
  }
}

TEST(EdgeRaster, FlatPolygonsAndPointsOnTheLastGridLine) {
  // A polygon of zero height: every point in row 0; its top right corner on the last column line is in the last cell.
  const EdgeRaster flat({{0, 0, 0}, {4, 0, 0}, {2, 0, 0}}, 4);
  ASSERT_EQ(flat.GetRowBands()[0].size(), 1u);
  EXPECT_EQ(flat.GetRowBands()[0][0].first, 0);
  // Four cells have the indices 0 to 3, so a point exactly on the last grid line gets the index 4.
  EXPECT_EQ(flat.GetRowBands()[0][0].last, 4);
  for (std::size_t band = 1; band < flat.GetRowBands().size(); ++band) EXPECT_TRUE(flat.GetRowBands()[band].empty());
}

// Every vertex whose path along the move meets an edge of the other polygon, and that edge, are candidates.
TEST(EdgeRaster, CandidateEdgesHoldEveryContactOfTheMove) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int trial = 0; trial < 40; ++trial) {
    Points fixed = Ellipse(0, 0, 6 + 3 * unit(random), 4, 7 + trial % 9);
    Points moving = Ellipse(14 + 2 * unit(random), 2 * unit(random), 3, 5 + unit(random), 5 + trial % 7);
    // Some notches make them concave.
    fixed[2].x *= 0.3, fixed[2].y *= 0.3;
    moving[1].x = 14, moving[1].y = 0;
    const VekMathPoint t(-20 + 4 * unit(random), 6 * unit(random), 0);
    EdgeRaster swept(moving, 40);
    // The sweep vector has to be set before the search, which otherwise would see the moving
    // polygon only at its starting place.
    swept.SetSweepVector(t);
    std::vector<int> fixed_edges, moving_edges;
    FindCandidateEdges(EdgeRaster(fixed, 40), swept, fixed_edges, moving_edges);
    auto has = [](const std::vector<int>& list, int e) { return std::find(list.begin(), list.end(), e) != list.end(); };
    // Solves p + u * d = a + v * (b - a) by cross products. A contact needs u and v both within 0
    // to 1; a move parallel to the edge has no single solution and is skipped.
    auto hits = [](const VekMathPoint& p, const VekMathVector& d, const VekMathPoint& a, const VekMathPoint& b) {
      const VekMathVector ab = b - a, ap = p - a;
      const double cross = d.x * ab.y - d.y * ab.x;
      if (cross == 0) return false;
      const double u = (ab.x * ap.y - ab.y * ap.x) / cross, v = (d.x * ap.y - d.y * ap.x) / cross;
      return u >= 0 && u <= 1 && v >= 0 && v <= 1;
    };
    const VekMathVector d(t.x, t.y, 0);
    for (std::size_t i = 0; i < moving.size(); ++i)
      for (std::size_t k = 0; k < fixed.size(); ++k)
        if (hits(moving[i], d, fixed[k], fixed[(k + 1) % fixed.size()])) {
          // Candidate edges are numbered from 1, and edge i + 1 starts at point i. Only one of the
          // two edges at the vertex is required here.
          EXPECT_TRUE(has(moving_edges, static_cast<int>(i) + 1)) << trial;
          EXPECT_TRUE(has(fixed_edges, static_cast<int>(k) + 1)) << trial;
        }
    for (std::size_t k = 0; k < fixed.size(); ++k)
      for (std::size_t i = 0; i < moving.size(); ++i)
        if (hits(fixed[k], -1 * d, moving[i], moving[(i + 1) % moving.size()])) {
          // A fixed vertex meeting a moving edge is the same contact seen from the moving polygon,
          // hence the reversed direction.
          EXPECT_TRUE(has(fixed_edges, static_cast<int>(k) + 1)) << trial;
          EXPECT_TRUE(has(moving_edges, static_cast<int>(i) + 1)) << trial;
        }
  }
}

}  // namespace
