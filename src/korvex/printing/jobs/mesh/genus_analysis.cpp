#include "printing/jobs/mesh/genus_analysis.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>
#include <optional>
#include <queue>

namespace {

// An edge by its two vertices, the smaller first, with the triangles on its two sides.
struct Edge {
  int a, b;
  int first = -1, second = -1;
};

// The mesh's edges sorted by their two vertices, each triangle's three sides in order, and each vertex's neighbours
// with the edge that leads to them.
struct EdgeGraph {
  std::vector<Edge> edges;
  std::vector<std::array<int, 3>> triangle_edges;
  std::vector<std::vector<std::pair<int, int>>> around;

  int OtherSide(int e, int f) const { return edges[e].first == f ? edges[e].second : edges[e].first; }
  int SharedVertex(int e, int f) const {
    return edges[e].a == edges[f].a || edges[e].a == edges[f].b ? edges[e].a : edges[e].b;
  }
};

// Empty when an edge is met other than twice, once in each direction.
std::optional<EdgeGraph> BuildEdgeGraph(const std::vector<VekPolyTriangle>& triangles, int v_count, int e_count) {
  const int f_count = static_cast<int>(triangles.size());
  EdgeGraph graph;
  std::vector<Edge>& edges = graph.edges;
  graph.triangle_edges.resize(f_count);
  for (const VekPolyTriangle& t : triangles) {
    for (int side = 0; side < 3; ++side) {
      const int a = t[side] - 1, b = t[(side + 1) % 3] - 1;
      if (a < b) edges.push_back({a, b});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return std::pair(l.a, l.b) < std::pair(r.a, r.b); });
  if (static_cast<int>(edges.size()) != e_count) return std::nullopt;
  for (int f = 0; f < f_count; ++f) {
    for (int side = 0; side < 3; ++side) {
      const int a = triangles[f][side] - 1, b = triangles[f][(side + 1) % 3] - 1;
      const auto key = std::pair(std::min(a, b), std::max(a, b));
      const auto it =
          std::lower_bound(edges.begin(), edges.end(), key,
                           [](const Edge& e, const std::pair<int, int>& k) { return std::pair(e.a, e.b) < k; });
      if (it == edges.end() || std::pair(it->a, it->b) != key) return std::nullopt;
      (a > b ? it->first : it->second) = f;
      graph.triangle_edges[f][side] = static_cast<int>(it - edges.begin());
    }
  }
  for (const Edge& e : edges) {
    if (e.first < 0 || e.second < 0) return std::nullopt;
  }
  graph.around.resize(v_count);
  for (int e = 0; e < e_count; ++e) {
    graph.around[edges[e].a].push_back({edges[e].b, e});
    graph.around[edges[e].b].push_back({edges[e].a, e});
  }
  return graph;
}

// Marks the edges of a vertex tree grown breadth-first from vertex 0; false when a vertex is not reached.
bool MarkVertexTree(const EdgeGraph& graph, std::vector<bool>& marked) {
  std::vector<int> depth(graph.around.size(), -1);
  std::queue<int> queue;
  depth[0] = 0;
  queue.push(0);
  while (!queue.empty()) {
    const int v = queue.front();
    queue.pop();
    for (const auto& [w, e] : graph.around[v]) {
      if (depth[w] >= 0) continue;
      depth[w] = depth[v] + 1;
      marked[e] = true;
      queue.push(w);
    }
  }
  return std::none_of(depth.begin(), depth.end(), [](int d) { return d < 0; });
}

// The cotree: triangles joined across the edges that the vertex tree leaves, each with its parent, the edge to it and
// its depth.
struct Cotree {
  std::vector<int> parent, parent_edge, depth;
};

// Grows the cotree breadth-first from triangle 0, marking its edges; empty when a triangle is not reached.
std::optional<Cotree> GrowCotree(const EdgeGraph& graph, std::vector<bool>& marked) {
  const auto f_count = graph.triangle_edges.size();
  Cotree tree{std::vector<int>(f_count, -1), std::vector<int>(f_count, -1), std::vector<int>(f_count, -1)};
  tree.depth[0] = 0;
  std::queue<int> faces;
  faces.push(0);
  std::size_t reached = 1;
  while (!faces.empty()) {
    const int f = faces.front();
    faces.pop();
    for (const int e : graph.triangle_edges[f]) {
      if (marked[e]) continue;
      const int g = graph.OtherSide(e, f);
      if (tree.depth[g] >= 0) continue;
      tree.depth[g] = tree.depth[f] + 1;
      tree.parent[g] = f;
      tree.parent_edge[g] = e;
      marked[e] = true;
      ++reached;
      faces.push(g);
    }
  }
  if (reached != f_count) return std::nullopt;
  return tree;
}

// An edge in neither tree, between two triangles: it closes a chain of triangles through the cotree.
struct Generator {
  int t1, t2, e;
};

std::vector<Generator> FindGenerators(const EdgeGraph& graph, const std::vector<bool>& marked) {
  std::vector<Generator> generators;
  for (int f = 0; f < static_cast<int>(graph.triangle_edges.size()); ++f) {
    for (const int e : graph.triangle_edges[f]) {
      const int g = graph.OtherSide(e, f);
      if (f < g && !marked[e]) generators.push_back({f, g, e});
    }
  }
  return generators;
}

// Each generator's cut: its own edge and the cotree's edges of the chain it closes, as a 0/1 row over the edges.
std::vector<std::vector<char>> BuildCutRows(const std::vector<Generator>& generators, const Cotree& tree, int e_count) {
  std::vector<std::vector<char>> rows(generators.size(), std::vector<char>(e_count, 0));
  for (std::size_t r = 0; r < generators.size(); ++r) {
    std::vector<char>& row = rows[r];
    row[generators[r].e] = 1;
    int t1 = generators[r].t1, t2 = generators[r].t2;
    while (t1 != t2) {
      const bool move1 = tree.depth[t1] >= tree.depth[t2], move2 = tree.depth[t2] >= tree.depth[t1];
      if (move1) row[tree.parent_edge[t1]] ^= 1, t1 = tree.parent[t1];
      if (move2) row[tree.parent_edge[t2]] ^= 1, t2 = tree.parent[t2];
    }
  }
  return rows;
}

// The mesh doubled into two sheets, a node 2v + sheet for each vertex v: a cut edge goes over to the other sheet, so
// that a path from (s, 0) to (s, 1) is a loop through s that crosses the cut an odd number of times.
struct TwoSheets {
  const EdgeGraph& graph;
  const std::vector<char>& cut;

  template <class Visit>
  void ForEachNeighbour(int node, Visit&& visit) const {
    const int v = node / 2, sheet = node % 2;
    for (const auto& [w, e] : graph.around[v]) visit(2 * w + (sheet ^ cut[e]), e);
  }
};

// The vertices met along the chain of cut triangles from the generator.
std::vector<int> FindSeeds(const EdgeGraph& graph, const std::vector<char>& cut, const Generator& start) {
  std::vector<int> seeds;
  const auto f_count = static_cast<int>(graph.triangle_edges.size());
  int triangle = start.t2, previous = start.e;
  for (int step = 0; step <= 3 * f_count; ++step) {
    int next = -1;
    for (const int e : graph.triangle_edges[triangle]) {
      if (cut[e] && e != previous) {
        next = e;
        break;
      }
    }
    if (next < 0) break;
    const int v = graph.SharedVertex(previous, next);
    if (seeds.empty() || (v != seeds.back() && v != seeds.front())) seeds.push_back(v);
    previous = next;
    triangle = graph.OtherSide(next, triangle);
    if (triangle == start.t2) break;
  }
  return seeds;
}

// The colours of a node in the search from both sheets of a seed: the searches that reached it, one bit each.
constexpr unsigned char kFromFirstSheet = 1;
constexpr unsigned char kFromSecondSheet = 2;
constexpr unsigned char kFromBothSheets = kFromFirstSheet | kFromSecondSheet;

// The length of the shortest odd loop through `seed`, by a search from both of its sheets at once; -1 when there is
// none shorter than `limit` levels.
int MeasureOddLoop(const TwoSheets& sheets, int seed, int limit, std::vector<unsigned char>& colour) {
  std::fill(colour.begin(), colour.end(), 0);
  std::vector<int> level{2 * seed, 2 * seed + 1};
  colour[2 * seed] = kFromFirstSheet;
  colour[2 * seed + 1] = kFromSecondSheet;
  int measure = -1;
  for (int depth_level = 0; depth_level < limit && measure < 0 && !level.empty(); ++depth_level) {
    std::vector<int> next_level;
    for (std::size_t i = 0; i < level.size() && measure < 0; ++i) {
      const unsigned char c = colour[level[i]];
      sheets.ForEachNeighbour(level[i], [&](int node, int) {
        if (measure >= 0 || (colour[node] & c) != 0) return;
        colour[node] |= c;
        if (colour[node] != kFromBothSheets) {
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
  return measure;
}

// The seed with the shortest odd loop; -1 when no seed has one.
int FindBestSeed(const TwoSheets& sheets, const std::vector<int>& seeds, int v_count, int e_count) {
  int best_seed = -1, best_measure = 0;
  std::vector<unsigned char> colour(2 * v_count);
  for (const int seed : seeds) {
    const int limit = best_seed < 0 ? e_count + 1 : best_measure / 2;
    const int measure = MeasureOddLoop(sheets, seed, limit, colour);
    if (measure >= 0) best_seed = seed, best_measure = measure;
  }
  return best_seed;
}

// The odd loop through `seed`, by a plain search from one sheet of the seed to the other: its vertices in order and
// the edges it crosses.
struct OddLoop {
  std::vector<int> vertices, edges;
};

OddLoop TraceOddLoop(const TwoSheets& sheets, int seed, int v_count) {
  std::vector<int> from(2 * v_count, -1), by_edge(2 * v_count, -1);
  std::queue<int> queue;
  from[2 * seed] = 2 * seed;
  queue.push(2 * seed);
  while (!queue.empty() && from[2 * seed + 1] < 0) {
    const int node = queue.front();
    queue.pop();
    sheets.ForEachNeighbour(node, [&](int next, int e) {
      if (from[next] >= 0) return;
      from[next] = node;
      by_edge[next] = e;
      queue.push(next);
    });
  }
  OddLoop loop;
  for (int node = 2 * seed + 1; node != 2 * seed; node = from[node]) {
    loop.vertices.push_back(node / 2);
    loop.edges.push_back(by_edge[node]);
  }
  std::reverse(loop.vertices.begin(), loop.vertices.end());
  return loop;
}

// Combinations that the loop crosses an odd number of times take `combination` in, so that every later loop is
// independent of this one.
void TakeInCombination(const std::vector<std::vector<char>>& rows, const std::vector<int>& loop_edges,
                       const std::vector<int>& combination, std::vector<std::vector<int>>& pending) {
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

}  // namespace

std::uint32_t VekMeshGenusAnalysis::ComputeGeneratorLoops() {
  loops_.clear();
  const int v_count = mesh_.GetNbVertices();
  const int f_count = mesh_.GetNbTriangles();
  const int e_count = 3 * (f_count / 2);
  const int x = e_count - v_count - f_count + 2;
  if (x < 0 || x % 2 != 0) return kFail;
  genus_ = x / 2;
  if (x == 0) return kOk;

  const std::optional<EdgeGraph> graph = BuildEdgeGraph(mesh_.GetTriangles(), v_count, e_count);
  if (!graph) return kFail;
  std::vector<bool> marked(e_count, false);
  if (!MarkVertexTree(*graph, marked)) return kFail;
  const std::optional<Cotree> cotree = GrowCotree(*graph, marked);
  if (!cotree) return kFail;
  const std::vector<Generator> generators = FindGenerators(*graph, marked);
  if (static_cast<int>(generators.size()) != 2 * genus_) return kFail;
  const std::vector<std::vector<char>> rows = BuildCutRows(generators, *cotree, e_count);

  // The shortest loop that crosses each cut an odd number of times, the cuts combined so that every new loop is
  // independent of those found before.
  std::vector<std::vector<int>> pending;
  for (int r = 0; r < 2 * genus_; ++r) pending.push_back({r});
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
    const TwoSheets sheets{*graph, cut};
    const std::vector<int> seeds = FindSeeds(*graph, cut, generators[combination.front()]);
    const int best_seed = FindBestSeed(sheets, seeds, v_count, e_count);
    if (best_seed < 0) {
      loops_.emplace_back();
      continue;
    }
    OddLoop loop = TraceOddLoop(sheets, best_seed, v_count);
    loops_.push_back(std::move(loop.vertices));
    TakeInCombination(rows, loop.edges, combination, pending);
  }
  return kOk;
}
