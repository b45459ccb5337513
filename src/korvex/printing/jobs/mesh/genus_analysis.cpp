#include "printing/jobs/mesh/genus_analysis.h"

#include <algorithm>
#include <numeric>
#include <queue>

std::uint32_t VekMeshGenusAnalysis::ComputeGeneratorLoops() {
  loops_.clear();
  const int v_count = mesh_.GetNbVertices();
  const int f_count = mesh_.GetNbTriangles();
  const int e_count = 3 * (f_count / 2);
  const int x = e_count - v_count - f_count + 2;
  if (x < 0 || x % 2 != 0) return kFail;
  genus_ = x / 2;
  if (x == 0) return kOk;

  // Edges sorted by their two vertices; each with the triangles on its two sides.
  struct Edge {
    int a, b;
    int first = -1, second = -1;
  };
  std::vector<Edge> edges;
  std::vector<std::array<int, 3>> triangle_edges(f_count);
  const std::vector<VekPolyTriangle>& triangles = mesh_.GetTriangles();
  for (const VekPolyTriangle& t : triangles) {
    for (int side = 0; side < 3; ++side) {
      const int a = t[side] - 1, b = t[(side + 1) % 3] - 1;
      if (a < b) edges.push_back({a, b});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return std::pair(l.a, l.b) < std::pair(r.a, r.b); });
  if (static_cast<int>(edges.size()) != e_count) return kFail;
  for (int f = 0; f < f_count; ++f) {
    for (int side = 0; side < 3; ++side) {
      const int a = triangles[f][side] - 1, b = triangles[f][(side + 1) % 3] - 1;
      const auto key = std::pair(std::min(a, b), std::max(a, b));
      const auto it =
          std::lower_bound(edges.begin(), edges.end(), key,
                           [](const Edge& e, const std::pair<int, int>& k) { return std::pair(e.a, e.b) < k; });
      if (it == edges.end() || std::pair(it->a, it->b) != key) return kFail;
      (a > b ? it->first : it->second) = f;
      triangle_edges[f][side] = static_cast<int>(it - edges.begin());
    }
  }
  for (const Edge& e : edges) {
    if (e.first < 0 || e.second < 0) return kFail;
  }

  // Vertex tree by breadth-first search.
  std::vector<std::vector<std::pair<int, int>>> around(v_count);  // Neighbour, edge.
  for (int e = 0; e < e_count; ++e) {
    around[edges[e].a].push_back({edges[e].b, e});
    around[edges[e].b].push_back({edges[e].a, e});
  }
  std::vector<int> parent(v_count, -1), parent_edge(v_count, -1), depth(v_count, -1);
  std::vector<bool> marked(e_count, false);
  std::queue<int> queue;
  depth[0] = 0;
  queue.push(0);
  while (!queue.empty()) {
    const int v = queue.front();
    queue.pop();
    for (const auto& [w, e] : around[v]) {
      if (depth[w] >= 0) continue;
      depth[w] = depth[v] + 1;
      parent[w] = v;
      parent_edge[w] = e;
      marked[e] = true;
      queue.push(w);
    }
  }
  if (std::any_of(depth.begin(), depth.end(), [](int d) { return d < 0; })) return kFail;

  // Cotree of triangles across the edges that the tree leaves.
  std::vector<int> seen(f_count, 0);
  seen[0] = 1;
  std::queue<int> faces;
  faces.push(0);
  int reached = 1;
  while (!faces.empty()) {
    const int f = faces.front();
    faces.pop();
    for (const int e : triangle_edges[f]) {
      if (marked[e]) continue;
      const int g = edges[e].first == f ? edges[e].second : edges[e].first;
      if (seen[g]) continue;
      seen[g] = 1;
      marked[e] = true;
      ++reached;
      faces.push(g);
    }
  }
  if (reached != f_count) return kFail;

  // Each edge in neither gives a loop: down the tree from one end, across it, and up from the other.
  auto path_to_root = [&](int v) {
    std::vector<int> path{v};
    while (parent[v] >= 0) path.push_back(v = parent[v]);
    return path;
  };
  for (int e = 0; e < e_count; ++e) {
    if (marked[e]) continue;
    std::vector<int> from_a = path_to_root(edges[e].a);
    std::vector<int> from_b = path_to_root(edges[e].b);
    // Drop the common part above the last common ancestor.
    while (from_a.size() > 1 && from_b.size() > 1 && from_a[from_a.size() - 2] == from_b[from_b.size() - 2]) {
      from_a.pop_back();
      from_b.pop_back();
    }
    std::vector<int> loop(from_a.rbegin(), from_a.rend());      // Ancestor down to a.
    loop.insert(loop.end(), from_b.begin(), from_b.end() - 1);  // Then b up to just below the ancestor.
    std::rotate(loop.begin(), loop.begin() + 1, loop.end());    // End with the ancestor, the loop's start.
    loops_.push_back(std::move(loop));
  }
  if (static_cast<int>(loops_.size()) != 2 * genus_) return kFail;
  return kOk;
}
