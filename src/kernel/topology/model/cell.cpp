#include <vek/topology/cell.h>

#include <vek/base/ordered_map.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/topology.h>

#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"

using namespace vek::topology;

namespace {

/// Adds the cells of the next dimension up that a cell bounds, in any body.
void AddCellsAbove(const VekCell& cell, VekOrderedSet<VekCell*>& above) {
  if (const auto* vertex = cell.As<VekVertex>()) above.InsertAll(vertex->GetIncidentEdges());
  for (const VekPlace<VekDomain>& place : cell.GetPlaces()) {
    for (const VekPlace<VekCell>& bounded : place.holder->GetPlacesInCells()) above.Insert(bounded.holder);
  }
}

std::vector<VekCell*> FindCellsAbove(const VekCell& cell, int dimension) {
  VekOrderedSet<VekCell*> level;
  if (dimension > cell.GetDimension()) AddCellsAbove(cell, level);
  for (int reached = cell.GetDimension() + 1; reached < dimension && !level.empty(); ++reached) {
    VekOrderedSet<VekCell*> next;
    for (const VekCell* lower : level) AddCellsAbove(*lower, next);
    level = std::move(next);
  }
  return level.Items();
}

}  // namespace

VekCell::VekCell(VekGeoFactory& factory) : VekGeometry(factory) {}

VekCell::~VekCell() = default;

std::vector<VekCell*> VekCell::GetBoundingCells(int dimension) const {
  if (dimension >= GetDimension()) return {};
  CellCollector collector(dimension);
  collector.Add(const_cast<VekCell*>(this));
  return collector.Take();
}

std::vector<VekCell*> VekCell::GetBoundedCells(int dimension, const VekTopContext& context) const {
  std::vector<VekCell*> cells = FindCellsAbove(*this, dimension);
  std::erase_if(cells, [&](const VekCell* cell) { return !context.Contains(*cell); });
  context.Sort(cells);
  return cells;
}

bool VekCell::Includes(const VekCell& other) const {
  if (&other == this) return true;
  const std::vector<VekCell*> above = FindCellsAbove(other, GetDimension());
  return std::ranges::find(above, this) != above.end();
}

bool VekCell::IsFrozen() const {
  if (std::ranges::any_of(places_, [](const auto& place) { return place.holder->IsFrozen(); })) return true;
  const auto* vertex = As<VekVertex>();
  return vertex && std::ranges::any_of(vertex->GetIncidentEdges(), &VekCell::IsFrozen);
}

void VekCell::RequireEditable() const {
  if (IsFrozen()) ThrowFrozen(*this);
}

void VekCell::Adopt() {
  if (!std::exchange(adopted_, true)) GetFactory().Remove(this);
}

void VekCell::AddSupport(const VekCell& support) {
  if (&support == this) return;
  std::erase_if(supports_, [](const VekWeak<VekCell>& link) { return !link.Get(); });
  if (std::ranges::find(supports_, &support, &VekWeak<VekCell>::Get) != supports_.end()) return;
  supports_.emplace_back(const_cast<VekCell*>(&support));
}

void VekCell::UnsetCutting(const VekCell& support) {
  std::erase_if(supports_, [&](const VekWeak<VekCell>& link) { return link.Get() == &support; });
}

void VekCell::UnsetCutting(const VekTopContext& context) {
  std::erase_if(supports_, [&](const VekWeak<VekCell>& link) { return !link.Get() || context.Contains(*link.Get()); });
}

std::vector<VekCell*> VekCell::GetSupports() const {
  std::vector<VekCell*> supports;
  for (const VekWeak<VekCell>& link : supports_) {
    if (VekCell* support = link.Get()) supports.push_back(support);
  }
  return supports;
}

std::vector<VekCell*> VekCell::GetSupports(const VekTopContext& context) const {
  VekOrderedSet<VekCell*> reached;
  reached.Insert(const_cast<VekCell*>(this));
  std::vector<VekCell*> found;
  for (std::size_t next = 0; next < reached.size() && found.empty();) {
    for (const std::size_t level_end = reached.size(); next < level_end; ++next) {
      if (context.Contains(*reached[next])) found.push_back(reached[next]);
      reached.InsertAll(reached[next]->GetSupports());
    }
  }
  return found;
}

VekCell* VekCell::GetSupport(const VekTopContext& context) const {
  const std::vector<VekCell*> supports = GetSupports(context);
  return supports.empty() ? nullptr : *std::ranges::min_element(supports, {}, &VekCell::GetDimension);
}

std::vector<VekFace*> VekCell::GetSupportFaces(const VekTopContext& context) const {
  VekOrderedSet<VekCell*> faces;
  for (VekCell* support : GetSupports(context)) {
    if (support->GetDimension() == 2) faces.Insert(support);
    faces.InsertAll(support->GetBoundedCells(2, context));
  }
  return Downcast<VekFace>(faces.Items());
}

// A copy lies on the copy of its support. Without one it still lies on the support itself, unless it has moved.
void VekCell::CloneLinks(VekGeometry& image, const VekCloneManager& manager) const {
  const bool stays = !manager.GetTransformation() && image.GetContainer() == GetContainer();
  for (const VekCell* support : GetSupports()) {
    const VekCell* target = manager.ReadImage(support);
    if (target || stays) static_cast<VekCell&>(image).AddSupport(target ? *target : *support);
  }
}

void VekCell::WriteLinks(VekObjectWriter& writer) const {
  const std::vector<VekCell*> supports = GetSupports();
  writer.WriteCount(supports.size());
  for (const VekCell* support : supports) writer.WriteLink(support);
}

void VekCell::ReadLinks(VekObjectReader& reader) {
  for (std::size_t left = reader.ReadCount(); left > 0; --left) {
    reader.WhenRead(*this, {reader.ReadLink()}, [this](std::span<VekGeometry* const> targets) {
      const VekCell* support = targets[0] ? targets[0]->As<VekCell>() : nullptr;
      if (!support) VekObjectReader::Fail("a cell lies on something that is not a cell");
      AddSupport(*support);
    });
  }
}
