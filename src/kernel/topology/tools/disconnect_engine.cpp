#include <vek/topology/tools/disconnect_engine.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <numeric>
#include <set>

struct VekDisconnectEngine::SkinCell {
  void* client = nullptr;
  bool outer = false;
  int index = 0;
  int start = -1;  ///< vertex ids
  int end = -1;
};

struct VekDisconnectEngine::DisconnectCell {
  std::vector<BoundaryCell> boundary;
};

namespace {

/// A closed chain of cells, each forward (+1) or backward (-1).
struct Cycle {
  std::vector<int> cells;
  std::vector<int> orientations;
};

/// The biconnected blocks of the cells that do not hang, each a list of cells: cells on a common cycle share a block.
std::vector<std::vector<int>> Blocks(const std::vector<std::array<int, 2>>& ends, const std::vector<bool>& hanging) {
  const int n = static_cast<int>(ends.size());
  std::map<int, std::vector<int>> at;  // vertex -> cells
  for (int i = 0; i < n; ++i) {
    if (hanging[i]) continue;
    at[ends[i][0]].push_back(i);
    if (ends[i][1] != ends[i][0]) at[ends[i][1]].push_back(i);
  }
  std::map<int, int> order, low;
  std::vector<int> stack;
  std::vector<bool> visited_cell(n, false);
  std::vector<std::vector<int>> blocks;
  int time = 0;
  // Depth first, without recursion: frames of (vertex, cell it was reached by, next incident cell to look at).
  struct Frame {
    int vertex, by, next;
  };
  for (const auto& [root, incident] : at) {
    if (order.count(root)) continue;
    std::vector<Frame> frames{{root, -1, 0}};
    order[root] = low[root] = time++;
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const std::vector<int>& cells = at[frame.vertex];
      if (frame.next < static_cast<int>(cells.size())) {
        const int cell = cells[frame.next++];
        if (cell == frame.by || visited_cell[cell]) continue;
        visited_cell[cell] = true;
        if (ends[cell][0] == ends[cell][1]) {
          blocks.push_back({cell});  // a loop is a block of its own
          continue;
        }
        const int other = ends[cell][0] == frame.vertex ? ends[cell][1] : ends[cell][0];
        stack.push_back(cell);
        if (order.count(other)) {
          low[frame.vertex] = std::min(low[frame.vertex], order[other]);
        } else {
          order[other] = low[other] = time++;
          frames.push_back({other, cell, 0});
        }
        continue;
      }
      const Frame done = frame;
      frames.pop_back();
      if (frames.empty()) break;
      const int parent = frames.back().vertex;
      low[parent] = std::min(low[parent], low[done.vertex]);
      if (low[done.vertex] >= order[parent]) {
        std::vector<int> block;
        while (true) {
          const int cell = stack.back();
          stack.pop_back();
          block.push_back(cell);
          if (cell == done.by) break;
        }
        std::sort(block.begin(), block.end());
        blocks.push_back(block);
      }
    }
  }
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

/// The vertex at which step k of a cycle starts.
int StartOf(const std::vector<std::array<int, 2>>& ends, const Cycle& cycle, std::size_t k) {
  return cycle.orientations[k] > 0 ? ends[cycle.cells[k]][0] : ends[cycle.cells[k]][1];
}

/// The faces of a biconnected block, as cycles that enclose nothing of it, and the cycle round it all, found by adding
/// ears one by one to a first cycle: each ear lies in one face, which it cuts in two. False when the call-backs place a
/// cell where no face can hold it, so that the block does not lie flat as they see it.
bool FacesOfBlock(const std::vector<std::array<int, 2>>& ends, const std::vector<int>& block,
                  const std::function<bool(int, const Cycle&)>& contained, std::vector<Cycle>& faces, Cycle& outer) {
  faces.clear();
  if (block.size() == 1) {
    outer = Cycle{{block.front()}, {1}};
    faces.push_back(outer);
    return true;
  }
  std::map<int, std::vector<int>> at;
  for (const int cell : block) {
    at[ends[cell][0]].push_back(cell);
    at[ends[cell][1]].push_back(cell);
  }
  std::set<int> used_cells, used_vertices;
  // A path of unused cells from `from`, through unused vertices only, to a used vertex other than `from` (any used
  // vertex when `from` is unused); breadth first, so it is short. Starts with `first`.
  const auto path_from = [&](int from, int first, Cycle& path) {
    std::map<int, std::pair<int, int>> reached;  // vertex -> (cell, previous vertex)
    const int second = ends[first][0] == from ? ends[first][1] : ends[first][0];
    path = Cycle{};
    int target = -1;
    if (used_vertices.count(second) && second != from) {
      target = second;
      reached[second] = {first, from};
    } else {
      std::vector<int> queue{second};
      reached[second] = {first, from};
      for (std::size_t q = 0; q < queue.size() && target < 0; ++q) {
        const int vertex = queue[q];
        for (const int cell : at[vertex]) {
          if (used_cells.count(cell) || cell == first) continue;
          const int next = ends[cell][0] == vertex ? ends[cell][1] : ends[cell][0];
          if (reached.count(next) || next == from) {
            if (next == from && used_vertices.empty()) {  // the first cycle closes
              reached[from] = {cell, vertex};
              target = from;
              break;
            }
            continue;
          }
          reached[next] = {cell, vertex};
          if (used_vertices.count(next)) {
            target = next;
            break;
          }
          queue.push_back(next);
        }
      }
    }
    if (target < 0) return false;
    std::vector<int> reversed_cells, reversed_orientations;
    for (int vertex = target;;) {
      const auto [cell, previous] = reached.at(vertex);
      reversed_cells.push_back(cell);
      reversed_orientations.push_back(ends[cell][0] == previous && ends[cell][1] == vertex ? 1 : -1);
      vertex = previous;
      if (vertex == from) break;
    }
    path.cells.assign(reversed_cells.rbegin(), reversed_cells.rend());
    path.orientations.assign(reversed_orientations.rbegin(), reversed_orientations.rend());
    return true;
  };
  const auto use = [&](const Cycle& path) {
    for (std::size_t k = 0; k < path.cells.size(); ++k) {
      used_cells.insert(path.cells[k]);
      used_vertices.insert(ends[path.cells[k]][0]);
      used_vertices.insert(ends[path.cells[k]][1]);
    }
  };
  // The first cycle, through the block's first cell.
  Cycle first;
  if (!path_from(ends[block.front()][0], block.front(), first)) return false;
  use(first);
  faces.push_back(first);
  outer = first;
  // The steps of a cycle from vertex u to vertex v, along it.
  const auto between = [&](const Cycle& cycle, int u, int v) {
    Cycle part;
    const std::size_t n = cycle.cells.size();
    std::size_t k = 0;
    while (StartOf(ends, cycle, k) != u) ++k;
    for (std::size_t step = 0; step < n; ++step, k = (k + 1) % n) {
      if (step > 0 && StartOf(ends, cycle, k) == v) break;
      part.cells.push_back(cycle.cells[k]);
      part.orientations.push_back(cycle.orientations[k]);
    }
    return part;
  };
  const auto joined = [](const Cycle& a, const Cycle& b, bool reverse_b) {
    Cycle cycle = a;
    for (std::size_t k = 0; k < b.cells.size(); ++k) {
      const std::size_t j = reverse_b ? b.cells.size() - 1 - k : k;
      cycle.cells.push_back(b.cells[j]);
      cycle.orientations.push_back(reverse_b ? -b.orientations[j] : b.orientations[j]);
    }
    return cycle;
  };
  const auto passes = [&](const Cycle& cycle, int vertex) {
    for (std::size_t k = 0; k < cycle.cells.size(); ++k)
      if (StartOf(ends, cycle, k) == vertex) return true;
    return false;
  };
  for (bool added = true; added;) {
    added = false;
    for (const int cell : block) {
      if (used_cells.count(cell)) continue;
      const int u = used_vertices.count(ends[cell][0]) ? ends[cell][0] : ends[cell][1];
      if (!used_vertices.count(u)) continue;  // reached later, from another ear
      Cycle ear;
      if (!path_from(u, cell, ear)) continue;
      const int v = ends[ear.cells.back()][ear.orientations.back() > 0 ? 1 : 0];
      // The face that holds the ear: the innermost face through both ends that contains it, else the outside.
      Cycle* face = nullptr;
      for (Cycle& candidate : faces) {
        if (!passes(candidate, u) || !passes(candidate, v) || !contained(ear.cells.front(), candidate)) continue;
        if (!face) face = &candidate;
      }
      Cycle* cut = face ? face : &outer;
      if (!passes(*cut, u) || !passes(*cut, v)) return false;
      const Cycle forward = between(*cut, u, v), backward = between(*cut, v, u);
      // One side of the cut face: its way from u to v, back along the ear; the other: the ear, then on from v to u.
      const Cycle one = joined(forward, ear, true), other = joined(ear, backward, false);
      if (face) {
        *face = one;
        faces.push_back(other);
      } else if (contained(backward.cells.front(), one)) {
        outer = one;
        faces.push_back(other);
      } else {
        outer = other;
        faces.push_back(one);
      }
      use(ear);
      added = true;
    }
  }
  return used_cells.size() == block.size();
}

}  // namespace

struct VekDisconnectEngine::State {
  std::vector<std::unique_ptr<SkinCell>> cells;
  int vertices = 0;
  std::vector<std::unique_ptr<DisconnectCell>> regions;
  std::vector<BoundaryCell> outside;
};

VekDisconnectEngine::VekDisconnectEngine() : state_(std::make_unique<State>()) {}

VekDisconnectEngine::~VekDisconnectEngine() = default;

VekDisconnectEngine::SkinCell* VekDisconnectEngine::AddSkinCell(void* client) {
  auto cell = std::make_unique<SkinCell>();
  cell->client = client;
  cell->index = static_cast<int>(state_->cells.size());
  state_->cells.push_back(std::move(cell));
  return state_->cells.back().get();
}

VekDisconnectEngine::SkinCell* VekDisconnectEngine::AddOuterSkinCell(void* client) {
  SkinCell* cell = AddSkinCell(client);
  cell->outer = true;
  return cell;
}

void VekDisconnectEngine::AddConnection(int count, SkinCell* const* cells, const int* ends) {
  const int vertex = state_->vertices++;
  for (int i = 0; i < count; ++i) {
    if (!cells[i]) continue;
    (ends[i] ? cells[i]->end : cells[i]->start) = vertex;
  }
}

int VekDisconnectEngine::GetNumberOfDisconnectCells() const { return static_cast<int>(state_->regions.size()); }

VekDisconnectEngine::DisconnectCell* VekDisconnectEngine::GetDisconnectCell(int index) const {
  return index >= 0 && index < GetNumberOfDisconnectCells() ? state_->regions[index].get() : nullptr;
}

const std::vector<VekDisconnectEngine::BoundaryCell>& VekDisconnectEngine::GetBoundary(
    const DisconnectCell& region) const {
  return region.boundary;
}

const std::vector<VekDisconnectEngine::BoundaryCell>& VekDisconnectEngine::GetOuterBoundary() const {
  return state_->outside;
}

void* VekDisconnectEngine::GetSkinCellClientId(const SkinCell& cell) const { return cell.client; }

bool VekDisconnectEngine::IsOuterSkinCell(const SkinCell& cell) const { return cell.outer; }

int VekDisconnectEngine::Disconnect() {
  State& state = *state_;
  state.regions.clear();
  state.outside.clear();
  failed_ = false;
  std::vector<SkinCell*> cells;
  for (const auto& cell : state.cells) {
    // An end that meets nothing is a vertex of its own.
    if (cell->start < 0) cell->start = state.vertices++;
    if (cell->end < 0) cell->end = state.vertices++;
    cells.push_back(cell.get());
  }
  const int n = static_cast<int>(cells.size());
  const auto clients = [&](const std::vector<int>& indices) {
    std::vector<void*> result;
    for (const int i : indices) result.push_back(cells[i]->client);
    return result;
  };

  // Cells that hang by an end bound nothing.
  std::vector<bool> hanging(n, false);
  for (bool pruned = true; pruned;) {
    pruned = false;
    std::map<int, int> degree;
    for (int i = 0; i < n; ++i) {
      if (hanging[i]) continue;
      ++degree[cells[i]->start];
      ++degree[cells[i]->end];
    }
    for (int i = 0; i < n; ++i) {
      if (!hanging[i] && cells[i]->start != cells[i]->end &&
          (degree[cells[i]->start] == 1 || degree[cells[i]->end] == 1)) {
        hanging[i] = true;
        pruned = true;
      }
    }
  }

  // The blocks of each part: the cells that lie on common cycles. A cell of a block of its own that is no loop lies on
  // no cycle, and hangs.
  std::vector<std::array<int, 2>> ends;
  for (const SkinCell* cell : cells) ends.push_back({cell->start, cell->end});
  const std::vector<std::vector<int>> blocks = Blocks(ends, hanging);
  const auto contained = [&](int cell, const Cycle& cycle) {
    return IsContainedCB(cells[cell]->client, clients(cycle.cells));
  };
  struct Block {
    std::vector<int> cells;
    std::vector<Cycle> faces;
    Cycle outer;
  };
  std::vector<Block> all;
  for (const std::vector<int>& block : blocks) {
    const bool loop = block.size() == 1 && cells[block.front()]->start == cells[block.front()]->end;
    if (block.size() == 1 && !loop) continue;
    Block& b = all.emplace_back();
    b.cells = block;
    if (!FacesOfBlock(ends, block, contained, b.faces, b.outer) || failed_) return -1;
  }
  const int parts = static_cast<int>(all.size());
  if (failed_) return -1;

  // Each region's outer loop, with the region on the left where the loop's inside is.
  struct Face {
    const Cycle* cycle;
    int part;
    DisconnectCell* region;
    int loops = 1;
  };
  std::vector<Face> faces;
  const auto add_loop = [&](std::vector<BoundaryCell>& boundary, const Cycle& cycle, int loop, bool region_inside) {
    const bool inside_on_left = IsMatterInsideCB(clients(cycle.cells), cycle.orientations);
    for (std::size_t k = 0; k < cycle.cells.size(); ++k) {
      const bool forward = cycle.orientations[k] > 0;
      boundary.push_back({cells[cycle.cells[k]], loop, region_inside == inside_on_left ? forward : !forward});
    }
  };
  for (int p = 0; p < parts; ++p) {
    for (const Cycle& cycle : all[p].faces) {
      state.regions.push_back(std::make_unique<DisconnectCell>());
      add_loop(state.regions.back()->boundary, cycle, 0, true);
      faces.push_back({&cycle, p, state.regions.back().get()});
    }
  }
  // The innermost region of another part that holds a cell, or none.
  const auto holder = [&](int cell, int own_part) -> Face* {
    Face* best = nullptr;
    for (Face& face : faces) {
      if (face.part == own_part || !IsContainedCB(cells[cell]->client, clients(face.cycle->cells))) continue;
      if (!best || IsContainedCB(cells[face.cycle->cells.front()]->client, clients(best->cycle->cells))) best = &face;
    }
    return best;
  };
  int outside_loops = 0;
  for (int p = 0; p < parts; ++p) {
    Face* holding = holder(all[p].cells.front(), p);
    if (holding) {
      add_loop(holding->region->boundary, all[p].outer, holding->loops++, false);
    } else {
      add_loop(state.outside, all[p].outer, ++outside_loops, false);
    }
  }
  // Hanging cells, and those of a part that lie on no cycle, in the region that holds them.
  for (int i = 0; i < n; ++i) {
    bool on_cycle = false;
    if (!hanging[i]) {
      for (const Face& face : faces)
        if (std::find(face.cycle->cells.begin(), face.cycle->cells.end(), i) != face.cycle->cells.end())
          on_cycle = true;
    }
    if (on_cycle) continue;
    Face* holding = holder(i, -1);
    (holding ? holding->region->boundary : state.outside).push_back({cells[i], -1, false});
  }
  if (failed_) return -1;
  return GetNumberOfDisconnectCells();
}
