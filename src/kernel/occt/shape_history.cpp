#include "occt/shape_history.h"

#include <vek/topology/edge.h>
#include <vek/topology/face.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/loop.h>
#include <vek/topology/vertex.h>

#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <algorithm>
#include <ranges>
#include <unordered_set>

namespace vek::occt {
namespace {

using Cells = VekOrderedSet<VekCell*>;

/// The input cells behind one output cell, each once, in the order they came: a few at most, so a list that is
/// searched, without the hash table of an ordered set for each of the many cells.
class Origins {
 public:
  void Insert(VekCell* cell) {
    if (std::ranges::find(cells_, cell) == cells_.end()) cells_.push_back(cell);
  }
  void InsertAll(const Origins& other) {
    for (VekCell* cell : other.cells_) Insert(cell);
  }
  const std::vector<VekCell*>& Items() const { return cells_; }
  auto begin() const { return cells_.begin(); }
  auto end() const { return cells_.end(); }

 private:
  std::vector<VekCell*> cells_;
};

/// The journal's names of the cells, in their order.
VekJournalObjects NamesOf(const std::vector<VekCell*>& cells) {
  std::vector<VekJournalObject> names;
  names.reserve(cells.size());
  for (const VekCell* cell : cells) names.emplace_back(*cell);
  return names;
}

/// Calls `visit` for each cell of one dimension less that bounds `cell`: those of `GetBoundingCells`, some of them more
/// than once. What is handed down to them is a set, and keeping each once would cost more than all the rest.
template <class Visit>
void ForEachBorder(const VekCell& cell, const Visit& visit) {
  if (const auto* edge = cell.As<VekEdge>()) {
    for (VekVertex* vertex : edge->GetVertices()) {
      if (vertex) visit(vertex);
    }
  } else if (const auto* face = cell.As<VekFace>()) {
    for (int rank = 1; rank <= face->GetNbLoops(); ++rank) {
      for (const auto [border, sign] : face->GetLoop(rank)->GetOrientedCells()) {
        if (border->GetDimension() == 1) visit(border);
      }
    }
  } else {
    for (VekCell* border : cell.GetBoundingCells(cell.GetDimension() - 1)) visit(border);
  }
}

class HistoryReporter {
 public:
  HistoryReporter(const ImportedShape& output, VekNoxJournalList& journal) : output_(output), journal_(journal) {
    // Most output cells get origins in one of the maps.
    const std::size_t cells = output.sources.size();
    for (auto* map : {&replaced_, &creators_, &inherited_}) map->reserve(cells);
    for (const auto& [cell, shape] : output.sources) {
      if (!cells_of_.IsBound(shape)) cells_of_.Bind(shape, {});
      cells_of_(shape).push_back(cell);
    }
  }

  void Trace(VekCell& cell, const TopoDS_Shape& shape, const ShapeHistory& history) {
    TopTools_ListOfShape successors = history.modified(shape);
    successors.Append(shape);
    std::vector<VekCell*> pieces;
    for (VekCell* image : CellsOf(successors)) {
      if (image->GetDimension() == cell.GetDimension()) {
        pieces.push_back(image);
        replaced_[image].Insert(&cell);
      } else {
        creators_[image].Insert(&cell);
      }
    }
    const TopTools_ListOfShape built = history.generated(shape);
    for (VekCell* image : CellsOf(built)) creators_[image].Insert(&cell);
    for (const TopoDS_Shape& image : built) {
      const std::optional<int> number = history.info ? history.info(image) : std::nullopt;
      const std::vector<VekCell*>* made = number ? cells_of_.Seek(image) : nullptr;
      if (!made) continue;
      for (VekCell* one : *made) info_.insert_or_assign(one, VekNoxJournalInfo(*number));
    }

    if (pieces.empty()) {
      if (history.lives_on && history.lives_on(shape)) return;
      journal_.ReportDeletion(cell);
    } else if (pieces.size() > 1) {
      journal_.ReportSubdivision(cell, NamesOf(pieces));
    } else if (pieces.front() != &cell) {
      journal_.ReportModification(cell, NamesOf(pieces));
    }
  }

  // The sources list each cell before those that it bounds, so going backwards hands origins down.
  void ReportCreations() {
    for (const auto& [cell, shape] : output_.sources | std::views::reverse) {
      if (cell->GetDimension() == 0) continue;
      const Origins& origins = OriginsOf(*cell);
      ForEachBorder(*cell, [&](VekCell* border) { inherited_[border].InsertAll(origins); });
    }
    Cells kept;
    // Each origin is looked for in the body once: most are input cells, which it never holds.
    std::unordered_set<const VekCell*> sought;
    for (const auto& [cell, shape] : output_.sources) {
      if (replaced_.contains(cell)) continue;
      const Origins& origins = OriginsOf(*cell);
      const auto info = info_.find(cell);
      journal_.ReportCreation(NamesOf(origins.Items()), cell,
                              info == info_.end() ? VekNoxJournalList::Info() : VekNoxJournalList::Info(info->second));
      for (VekCell* origin : origins) {
        if (sought.insert(origin).second && output_.body->Contains(*origin)) kept.Insert(origin);
      }
    }
    // Without this, a search from such a cell would lead only to what was created from it.
    journal_.ReportKeeping(kept.Items());
  }

 private:
  // In the order of their tags: the algorithms list shapes by address at times.
  std::vector<VekCell*> CellsOf(const TopTools_ListOfShape& shapes) const {
    Cells cells;
    for (const TopoDS_Shape& shape : shapes) {
      if (const auto* found = cells_of_.Seek(shape)) cells.InsertAll(*found);
    }
    std::vector<VekCell*> sorted = cells.Items();
    std::ranges::sort(sorted, VekByTag());
    return sorted;
  }

  // A reference into one of the maps, whose elements stay in place as they grow.
  const Origins& OriginsOf(VekCell& cell) {
    if (replaced_.contains(&cell)) return replaced_[&cell];
    return creators_.contains(&cell) ? creators_[&cell] : inherited_[&cell];
  }

  const ImportedShape& output_;
  VekNoxJournalList& journal_;
  NCollection_DataMap<TopoDS_Shape, std::vector<VekCell*>, TopTools_ShapeMapHasher> cells_of_;
  // The input cells behind each output cell.
  std::unordered_map<VekCell*, Origins> replaced_, creators_, inherited_;
  std::unordered_map<VekCell*, VekNoxJournalInfo> info_;  // of the cells the algorithm numbers
};

}  // namespace

void ReportHistory(std::span<const ShapeExporter::Entry> input, const ImportedShape& output,
                   const ShapeHistory& history, VekNoxJournalList& journal) {
  HistoryReporter reporter(output, journal);
  for (const auto& [cell, shape] : input) reporter.Trace(*cell, shape, history);
  reporter.ReportCreations();
}

}  // namespace vek::occt
