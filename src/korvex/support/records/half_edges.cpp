/*
 * Links the edges of a triangle list into pairs of opposite half-edges, and uses the links to
 * follow boundaries, to number fans of corners and to rid a list of folded triangles. The
 * constructor stores the starts first, as the bucketing and PairWithin read them. After that only
 * Cut changes the links.
 */
#include "support/records/half_edges.h"

#include <vek/base/disjoint_sets.h>

#include <algorithm>
#include <numeric>

namespace korvex::support {

// Half-edges are dealt into buckets by their lower vertex, so that the time is linear however large the mesh is.
HalfEdges::HalfEdges(TriangleSpan triangles) : twins_(3 * triangles.size(), kNone) {
  starts_.reserve(twins_.size());
  for (const VekAdMfgSupportTriangle& triangle : triangles) {
    for (int vertex : triangle.GetVertices()) starts_.push_back(vertex);
  }
  // One more than the triangles, so that the modulus is not 0 for an empty list.
  const int buckets = static_cast<int>(triangles.size()) + 1;
  const auto bucket_of = [&](int half) { return std::min(Start(half), End(half)) % buckets; };
  std::vector<int> bounds(buckets + 1);
  for (int half = 0; half < Count(); ++half) ++bounds[bucket_of(half)];
  std::partial_sum(bounds.begin(), bounds.end(), bounds.begin());
  std::vector<int> dealt(Count());
  // The sums hold the end of each bucket, and dealing backwards turns them into starts: counts 2,
  // 1, 0 sum to 2, 3, 3 and end as 0, 2, 3.
  for (int half = 0; half < Count(); ++half) dealt[--bounds[bucket_of(half)]] = half;
  for (int bucket = 0; bucket < buckets; ++bucket) {
    PairWithin({dealt.begin() + bounds[bucket], dealt.begin() + bounds[bucket + 1]});
  }
}

// Different edges can share a bucket, so both ends are compared. If halves 0 and 4 run from vertex
// 1 to 2 and half 8 runs back, 0 and 4 are a repeat, 0 and 8 become twins, and 4 stays on the
// boundary.
void HalfEdges::PairWithin(std::span<int> halves) {
  const auto ends = [&](int half) { return std::pair<int, int>(std::minmax({Start(half), End(half)})); };
  std::ranges::sort(halves, {}, [&](int half) { return std::pair(ends(half), half); });
  for (std::size_t i = 0; i < halves.size(); ++i) {
    const int half = halves[i];
    for (std::size_t j = i + 1; j < halves.size() && ends(halves[j]) == ends(half); ++j) {
      if (Start(halves[j]) == Start(half)) repeats_.emplace_back(half, halves[j]);
      if (Start(halves[j]) == Start(half) || !IsBoundary(half) || !IsBoundary(halves[j])) continue;
      twins_[half] = halves[j];
      twins_[halves[j]] = half;
    }
  }
}

// Each step crosses to the twin and keeps the start vertex. Needs a boundary half-edge: from an
// inner one, a closed fan would be circled for ever.
int HalfEdges::NextOnBoundary(int half) const {
  half = Next(half);
  while (!IsBoundary(half)) half = Next(Twin(half));
  return half;
}

void HalfEdges::Cut(int half) {
  if (!IsBoundary(half)) twins_[std::exchange(twins_[half], kNone)] = kNone;
}

std::vector<int> HalfEdges::NumberFans() const {
  VekDisjointSets fans(Count());
  for (int half = 0; half < Count(); ++half) {
    if (!IsBoundary(half)) fans.Unite(half, Next(Twin(half)));
  }
  std::vector<int> numbers(Count());
  int count = 0;
  for (int corner = 0; corner < Count(); ++corner) {
    const int first = fans.Find(corner);
    // Counts on Find to name the lowest corner of a set, so that its number is there before the
    // other corners read it.
    numbers[corner] = first == corner ? count++ : numbers[first];
  }
  return numbers;
}

void DropFoldedSlivers(Triangles& triangles, Facing facing) {
  std::erase_if(triangles, [&](const VekAdMfgSupportTriangle& triangle) {
    return static_cast<int>(facing) * SignedAreaXY(triangle.GetPositions()) <= 0;
  });
  // Must come after the erasure, because half / 3 is used as a position in the shortened list.
  const HalfEdges halves(triangles);
  std::vector<bool> is_dropped(triangles.size());
  for (const auto& [half, repeat] : halves.GetRepeats()) {
    const int first = half / 3;
    const int second = repeat / 3;
    if (is_dropped[first] || is_dropped[second]) continue;
    is_dropped[triangles[first].GetProjectedArea() < triangles[second].GetProjectedArea() ? first : second] = true;
  }
  Triangles kept;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (!is_dropped[i]) kept.push_back(triangles[i]);
  }
  triangles = std::move(kept);
}

}  // namespace korvex::support
