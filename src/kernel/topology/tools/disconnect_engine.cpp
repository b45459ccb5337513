#include <vek/topology/tools/disconnect_engine.h>

#include <algorithm>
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

  // The parts: cells joined through their vertices.
  std::vector<int> part(n, -1);
  int parts = 0;
  for (int i = 0; i < n; ++i) {
    if (hanging[i] || part[i] >= 0) continue;
    std::vector<int> stack = {i};
    part[i] = parts;
    while (!stack.empty()) {
      const int c = stack.back();
      stack.pop_back();
      for (int j = 0; j < n; ++j) {
        if (hanging[j] || part[j] >= 0) continue;
        const bool touches = cells[j]->start == cells[c]->start || cells[j]->start == cells[c]->end ||
                             cells[j]->end == cells[c]->start || cells[j]->end == cells[c]->end;
        if (touches) {
          part[j] = parts;
          stack.push_back(j);
        }
      }
    }
    ++parts;
  }

  struct Part {
    std::vector<int> cells;
    std::vector<Cycle> faces;
    std::vector<Cycle> outer;
  };
  std::vector<Part> all(parts);
  for (int i = 0; i < n; ++i)
    if (part[i] >= 0) all[part[i]].cells.push_back(i);

  for (Part& p : all) {
    if (static_cast<int>(p.cells.size()) > kMaxCellsPerPart) return -1;
    // Every simple cycle, once: from its lowest cell, run forward.
    std::vector<Cycle> cycles;
    for (const int first : p.cells) {
      Cycle path{{first}, {1}};
      std::set<int> seen = {cells[first]->start};
      const std::function<void(int)> extend = [&](int at) {
        if (at == cells[first]->start) {
          cycles.push_back(path);
          return;
        }
        if (seen.count(at)) return;
        seen.insert(at);
        for (const int next : p.cells) {
          if (next <= first || std::find(path.cells.begin(), path.cells.end(), next) != path.cells.end()) continue;
          for (const int sense : {1, -1}) {
            const int from = sense > 0 ? cells[next]->start : cells[next]->end;
            const int to = sense > 0 ? cells[next]->end : cells[next]->start;
            if (from != at || (cells[next]->start == cells[next]->end && sense < 0)) continue;
            path.cells.push_back(next);
            path.orientations.push_back(sense);
            extend(to);
            path.cells.pop_back();
            path.orientations.pop_back();
          }
        }
        seen.erase(at);
      };
      extend(cells[first]->end);
    }
    for (const Cycle& cycle : cycles) {
      bool empty = true;
      bool encloses_all = true;
      for (const int other : p.cells) {
        if (std::find(cycle.cells.begin(), cycle.cells.end(), other) != cycle.cells.end()) continue;
        const bool inside = IsContainedCB(cells[other]->client, clients(cycle.cells));
        empty = empty && !inside;
        encloses_all = encloses_all && inside;
      }
      if (empty) p.faces.push_back(cycle);
      // The outer loops: cycles that no other cycle of the part holds any of.
      bool outermost = true;
      for (const Cycle& other : cycles) {
        if (&other == &cycle) continue;
        for (const int c : cycle.cells) {
          if (std::find(other.cells.begin(), other.cells.end(), c) != other.cells.end()) continue;
          if (IsContainedCB(cells[c]->client, clients(other.cells))) outermost = false;
          break;
        }
        if (!outermost) break;
      }
      if (outermost || encloses_all) p.outer.push_back(cycle);
    }
  }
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
    for (const Cycle& cycle : all[p].outer) {
      if (holding) {
        add_loop(holding->region->boundary, cycle, holding->loops++, false);
      } else {
        add_loop(state.outside, cycle, ++outside_loops, false);
      }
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
