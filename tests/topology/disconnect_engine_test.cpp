#include <gtest/gtest.h>

#include <vek/topology/tools/disconnect_engine.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

struct Point {
  double x, y;
  bool operator<(const Point& other) const { return std::tie(x, y) < std::tie(other.x, other.y); }
  bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

struct Segment {
  Point start, end;
};

/// The arrangement of straight segments, meeting where their ends coincide.
class Segments final : public VekDisconnectEngine {
 public:
  explicit Segments(std::vector<Segment> segments) : segments_(std::move(segments)) {
    std::map<Point, std::vector<std::pair<SkinCell*, int>>> at;
    for (Segment& segment : segments_) {
      SkinCell* cell = AddSkinCell(&segment);
      at[segment.start].push_back({cell, 0});
      at[segment.end].push_back({cell, 1});
    }
    for (const auto& [point, uses] : at) {
      std::vector<SkinCell*> cells;
      std::vector<int> ends;
      for (const auto& [cell, end] : uses) {
        cells.push_back(cell);
        ends.push_back(end);
      }
      AddConnection(static_cast<int>(cells.size()), cells.data(), ends.data());
    }
  }

  /// The signed area of a loop as the engine gives it, each cell run forward or backward.
  static double Area(const std::vector<const Segment*>& loop, const std::vector<int>& orientations) {
    double area = 0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const Point a = orientations[k] > 0 ? loop[k]->start : loop[k]->end;
      const Point b = orientations[k] > 0 ? loop[k]->end : loop[k]->start;
      area += (a.x * b.y - b.x * a.y) / 2;
    }
    return area;
  }

 protected:
  bool IsContainedCB(void* cell, const std::vector<void*>& set) override {
    const Segment& segment = *static_cast<Segment*>(cell);
    const Point middle{(segment.start.x + segment.end.x) / 2, (segment.start.y + segment.end.y) / 2};
    bool inside = false;  // crossings of a ray to the right
    for (void* other : set) {
      const Segment& edge = *static_cast<Segment*>(other);
      const Point a = edge.start, b = edge.end;
      if ((a.y > middle.y) != (b.y > middle.y) && middle.x < a.x + (middle.y - a.y) * (b.x - a.x) / (b.y - a.y))
        inside = !inside;
    }
    return inside;
  }
  bool IsSetEnclosingSkinCellsCB(const std::vector<void*>&, const std::vector<int>&,
                                 const std::vector<void*>&) override {
    ADD_FAILURE() << "not asked by the engine";
    return false;
  }
  bool IsMatterInsideCB(const std::vector<void*>& set, const std::vector<int>& orientations) override {
    std::vector<const Segment*> loop;
    for (void* cell : set) loop.push_back(static_cast<Segment*>(cell));
    return Area(loop, orientations) > 0;
  }

 private:
  std::vector<Segment> segments_;
};

/// The area of a region, its outer loop positive and its holes negative, taking each cell as the region sees it.
double RegionArea(const VekDisconnectEngine& engine, const std::vector<VekDisconnectEngine::BoundaryCell>& boundary) {
  double area = 0;
  for (const VekDisconnectEngine::BoundaryCell& cell : boundary) {
    if (cell.loop < 0) continue;
    const Segment& segment = *static_cast<Segment*>(engine.GetSkinCellClientId(*cell.cell));
    area += Segments::Area({&segment}, {cell.on_left ? 1 : -1});
  }
  return area;
}

std::vector<Segment> Grid(int n) {
  std::vector<Segment> segments;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j < n; ++j) {
      segments.push_back({{double(j), double(i)}, {double(j + 1), double(i)}});
      segments.push_back({{double(i), double(j)}, {double(i), double(j + 1)}});
    }
  }
  return segments;
}

TEST(DisconnectEngine, FindsEveryCellOfAGridOfManyCells) {
  for (const int n : {1, 3, 7}) {
    Segments engine(Grid(n));  // 2 n (n + 1) cells in one block: 112 for n = 7
    ASSERT_EQ(engine.Disconnect(), n * n) << n;
    std::set<int> loops;
    for (int r = 0; r < n * n; ++r) {
      const auto& boundary = engine.GetBoundary(*engine.GetDisconnectCell(r));
      EXPECT_EQ(boundary.size(), 4u);
      // Each region is a unit square, on the left of its boundary as the cells are given.
      EXPECT_NEAR(RegionArea(engine, boundary), 1, 1e-12);
    }
    EXPECT_EQ(engine.GetOuterBoundary().size(), static_cast<std::size_t>(4 * n));
    // Outside, the grid is on the right.
    EXPECT_NEAR(RegionArea(engine, engine.GetOuterBoundary()), -double(n * n), 1e-12);
  }
}

TEST(DisconnectEngine, PutsABlockThatTouchesAFaceFromInsideInItAsAHole) {
  // A square, a triangle inside it through one of its corners, and a loose segment hanging from another corner.
  std::vector<Segment> segments = {{{0, 0}, {4, 0}}, {{4, 0}, {4, 4}}, {{4, 4}, {0, 4}}, {{0, 4}, {0, 0}},
                                   {{0, 0}, {2, 1}}, {{2, 1}, {1, 2}}, {{1, 2}, {0, 0}}, {{4, 4}, {3, 3}}};
  Segments engine(segments);
  ASSERT_EQ(engine.Disconnect(), 2);
  std::vector<double> areas;
  int hanging = 0;
  for (int r = 0; r < 2; ++r) {
    const auto& boundary = engine.GetBoundary(*engine.GetDisconnectCell(r));
    areas.push_back(RegionArea(engine, boundary));
    for (const auto& cell : boundary) hanging += cell.loop < 0;
  }
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], 1.5, 1e-12);       // the triangle
  EXPECT_NEAR(areas[1], 16 - 1.5, 1e-12);  // the square round it
  EXPECT_EQ(hanging, 1);
  EXPECT_EQ(engine.GetOuterBoundary().size(), 4u);
}

TEST(DisconnectEngine, KeepsSideBySideBlocksApartAndNestsAPartInsideAnother) {
  // Two squares that share a corner, and a small square inside the first.
  std::vector<Segment> segments = {
      {{0, 0}, {2, 0}},       {{2, 0}, {2, 2}},   {{2, 2}, {0, 2}},   {{0, 2}, {0, 0}},         // first
      {{2, 2}, {4, 2}},       {{4, 2}, {4, 4}},   {{4, 4}, {2, 4}},   {{2, 4}, {2, 2}},         // second
      {{0.5, 0.5}, {1, 0.5}}, {{1, 0.5}, {1, 1}}, {{1, 1}, {0.5, 1}}, {{0.5, 1}, {0.5, 0.5}}};  // inside the first
  Segments engine(segments);
  ASSERT_EQ(engine.Disconnect(), 3);
  std::vector<double> areas;
  for (int r = 0; r < 3; ++r) areas.push_back(RegionArea(engine, engine.GetBoundary(*engine.GetDisconnectCell(r))));
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], 0.25, 1e-12);
  EXPECT_NEAR(areas[1], 4 - 0.25, 1e-12);
  EXPECT_NEAR(areas[2], 4, 1e-12);
  EXPECT_NEAR(RegionArea(engine, engine.GetOuterBoundary()), -8, 1e-12);
}

}  // namespace
