#include "printing/jobs/mesh/genus_analysis.h"

#include <algorithm>
#include <array>
#include <iterator>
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

  // Cotree of triangles across the edges that the tree leaves; the triangle graph's records are each triangle's
  // three sides in order.
  std::vector<int> t_parent(f_count, -1), t_parent_edge(f_count, -1), t_depth(f_count, -1);
  auto other_side = [&](int e, int f) { return edges[e].first == f ? edges[e].second : edges[e].first; };
  t_depth[0] = 0;
  std::queue<int> faces;
  faces.push(0);
  int reached = 1;
  while (!faces.empty()) {
    const int f = faces.front();
    faces.pop();
    for (const int e : triangle_edges[f]) {
      if (marked[e]) continue;
      const int g = other_side(e, f);
      if (t_depth[g] >= 0) continue;
      t_depth[g] = t_depth[f] + 1;
      t_parent[g] = f;
      t_parent_edge[g] = e;
      marked[e] = true;
      ++reached;
      faces.push(g);
    }
  }
  if (reached != f_count) return kFail;

  // The generators: edges in neither tree, each closing a chain of triangles through the cotree.
  struct Generator {
    int t1, t2, e;
  };
  std::vector<Generator> generators;
  for (int f = 0; f < f_count; ++f) {
    for (const int e : triangle_edges[f]) {
      const int g = other_side(e, f);
      if (f < g && !marked[e]) generators.push_back({f, g, e});
    }
  }
  if (static_cast<int>(generators.size()) != 2 * genus_) return kFail;
  std::vector<std::vector<char>> rows(generators.size(), std::vector<char>(e_count, 0));
  for (std::size_t r = 0; r < generators.size(); ++r) {
    std::vector<char>& row = rows[r];
    row[generators[r].e] = 1;
    int t1 = generators[r].t1, t2 = generators[r].t2;
    while (t1 != t2) {
      const bool move1 = t_depth[t1] >= t_depth[t2], move2 = t_depth[t2] >= t_depth[t1];
      if (move1) row[t_parent_edge[t1]] ^= 1, t1 = t_parent[t1];
      if (move2) row[t_parent_edge[t2]] ^= 1, t2 = t_parent[t2];
    }
  }

  // The shortest loop that crosses each cut an odd number of times, the cuts combined so that every new loop is
  // independent of those found before.
  std::vector<std::vector<int>> pending;
  for (int r = 0; r < 2 * genus_; ++r) pending.push_back({r});
  auto shared_vertex = [&](int e, int f) {
    return edges[e].a == edges[f].a || edges[e].a == edges[f].b ? edges[e].a : edges[e].b;
  };
  for (int iteration = 0; iteration < 2 * genus_; ++iteration) {
    const std::vector<int> combination = std::move(pending.back());
    pending.pop_back();
    if (combination.empty()) {
      loops_.emplace_back();
      continue;
    }
    std::vector<char> cut(e_count, 0);
    for (const int r : combination) {
      for (int e = 0; e < e_count; ++e) cut[e] ^= rows[r][e];
    }
    // Seeds: the vertices met along the chain of cut triangles from the first row's generator.
    std::vector<int> seeds;
    const Generator& start = generators[combination.front()];
    int triangle = start.t2, previous = start.e;
    for (int step = 0; step <= 3 * f_count; ++step) {
      int next = -1;
      for (const int e : triangle_edges[triangle]) {
        if (cut[e] && e != previous) {
          next = e;
          break;
        }
      }
      if (next < 0) break;
      const int v = shared_vertex(previous, next);
      if (seeds.empty() || (v != seeds.back() && v != seeds.front())) seeds.push_back(v);
      previous = next;
      triangle = other_side(next, triangle);
      if (triangle == start.t2) break;
    }
    // Two sheets: a cut edge goes over to the other sheet. A path from (s, 0) to (s, 1) is an odd loop through s.
    auto neighbours = [&](int node, auto&& visit) {
      const int v = node / 2, sheet = node % 2;
      for (const auto& [w, e] : around[v]) visit(2 * w + (sheet ^ cut[e]), e);
    };
    int best_seed = -1, best_measure = 0;
    std::vector<unsigned char> colour(2 * v_count);
    for (const int seed : seeds) {
      std::fill(colour.begin(), colour.end(), 0);
      std::vector<int> level{2 * seed, 2 * seed + 1};
      colour[2 * seed] = 1;
      colour[2 * seed + 1] = 2;
      const int limit = best_seed < 0 ? e_count + 1 : best_measure / 2;
      int measure = -1;
      for (int depth_level = 0; depth_level < limit && measure < 0 && !level.empty(); ++depth_level) {
        std::vector<int> next_level;
        for (std::size_t i = 0; i < level.size() && measure < 0; ++i) {
          const unsigned char c = colour[level[i]];
          neighbours(level[i], [&](int node, int) {
            if (measure >= 0 || (colour[node] & c) != 0) return;
            colour[node] |= c;
            if (colour[node] != 3) {
              next_level.push_back(node);
              return;
            }
            const bool waiting =
                std::find(level.begin() + static_cast<std::ptrdiff_t>(i) + 1, level.end(), node) != level.end();
            measure = waiting ? 2 * depth_level + 1 : 2 * depth_level;
          });
        }
        level = std::move(next_level);
      }
      if (measure >= 0) best_seed = seed, best_measure = measure;
    }
    if (best_seed < 0) {
      loops_.emplace_back();
      continue;
    }
    // The loop itself, by a plain search from one sheet of the seed to the other.
    std::vector<int> from(2 * v_count, -1), by_edge(2 * v_count, -1);
    std::queue<int> queue2;
    from[2 * best_seed] = 2 * best_seed;
    queue2.push(2 * best_seed);
    while (!queue2.empty() && from[2 * best_seed + 1] < 0) {
      const int node = queue2.front();
      queue2.pop();
      neighbours(node, [&](int next, int e) {
        if (from[next] >= 0) return;
        from[next] = node;
        by_edge[next] = e;
        queue2.push(next);
      });
    }
    std::vector<int> loop, loop_edges;
    for (int node = 2 * best_seed + 1; node != 2 * best_seed; node = from[node]) {
      loop.push_back(node / 2);
      loop_edges.push_back(by_edge[node]);
    }
    std::reverse(loop.begin(), loop.end());
    loops_.push_back(std::move(loop));
    // Combinations that the loop crosses an odd number of times take this one in.
    std::vector<int> parity(rows.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (const int e : loop_edges) parity[r] ^= rows[r][e];
    }
    for (std::vector<int>& other : pending) {
      int odd = 0;
      for (const int r : other) odd ^= parity[r];
      if (!odd) continue;
      std::vector<int> merged;
      std::set_symmetric_difference(other.begin(), other.end(), combination.begin(), combination.end(),
                                    std::back_inserter(merged));
      other = std::move(merged);
    }
  }
  return kOk;
}
