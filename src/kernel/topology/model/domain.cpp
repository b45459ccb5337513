#include <vek/topology/domain.h>

#include <vek/base/text.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/topology.h>

#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"
#include "topology/model/places.h"

using namespace vek::topology;

VekDomain::VekDomain(VekGeoFactory& factory, int dimension) : VekGeometry(factory), dimension_(dimension) {}

VekDomain::~VekDomain() {
  for (std::size_t i = entries_.size(); i > 0; --i) ErasePlace(entries_[i - 1].cell->places_, this, i);
}

VekMathBox VekDomain::GetBoundingBox() const {
  VekMathBox box;
  for (const VekDomainEntry& entry : entries_) box.AddInside(entry.cell->GetBoundingBox());
  return box;
}

std::size_t VekDomain::IndexOfRank(int rank) const {
  RequireRank(rank, entries_.size());
  return rank - 1;
}

VekCell* VekDomain::GetCell(int rank) const { return entries_[IndexOfRank(rank)].cell; }

VekOrientation VekDomain::GetOrientation(int rank) const { return entries_[IndexOfRank(rank)].orientation; }

int VekDomain::GetRank(const VekCell& cell) const { return FindRank(cell.GetPlaces(), this); }

VekOrientation VekDomain::GetOrientationOf(const VekCell& cell) const {
  const int rank = GetRank(cell);
  return rank == 0 ? kVekUnknownOrientation : GetOrientation(rank);
}

bool VekDomain::Contains(const VekCell& cell) const { return VekTopContext(*this).Contains(cell); }

std::vector<VekCell*> VekDomain::GetCells(int dimension) const {
  CellCollector collector(dimension);
  collector.Add(*this);
  return collector.Take();
}

std::vector<VekCell*> VekDomain::GetBorderCells(int dimension) const {
  CellCollector collector(dimension);
  if (const auto* shell = As<VekShell>()) {
    for (const auto [edge, orientation] : shell->GetFreeEdges()) collector.Add(edge, orientation);
  } else if (const auto* chain = As<VekEdgeChain>(); chain && !entries_.empty() && !IsClosed()) {
    collector.Add(chain->GetStartVertex());
    collector.Add(chain->GetEndVertex());
  }
  return collector.Take();
}

void VekDomain::AddCell(VekCell& cell, VekOrientation orientation) {
  Splice(entries_.size(), 0, {{&cell, orientation}});
}

void VekDomain::InsertCell(int rank, VekCell& cell, VekOrientation orientation) {
  RequireRank(rank, entries_.size() + 1);
  Splice(rank - 1, 0, {{&cell, orientation}});
}

void VekDomain::RemoveCell(VekCell& cell) {
  const VekRef<VekGeometry> hold = &cell;
  ReplaceCell(cell, {});
  ClaimIfOrphaned(hold);
}

void VekDomain::ReplaceCell(VekCell& cell, std::span<const VekOrientedCell> replacements) {
  std::vector<int> ranks;
  for (const auto [domain, rank] : cell.GetPlaces()) {
    if (domain == this) ranks.push_back(rank);
  }
  if (ranks.empty()) ThrowInvalid(VekText("cell ", cell.GetPersistentTag(), " is not in domain ", GetPersistentTag()));
  std::ranges::sort(ranks, std::greater());
  for (const int rank : ranks) {
    const VekOrientation sign = GetOrientation(rank);
    std::vector<VekDomainEntry> entries;
    for (const VekOrientedCell& piece : replacements) {
      entries.push_back({piece.cell, static_cast<VekOrientation>(piece.orientation * sign)});
    }
    if (sign < 0 && dimension_ == 1) std::ranges::reverse(entries);
    Splice(rank - 1, 1, std::move(entries));
  }
}

void VekDomain::SetCells(std::span<const VekOrientedCell> cells) {
  std::vector<VekDomainEntry> entries;
  entries.reserve(cells.size());
  for (const auto [cell, orientation] : cells) entries.push_back({cell, orientation});
  Splice(0, entries_.size(), std::move(entries));
}

void VekDomain::SetOrientation(int rank, VekOrientation orientation) {
  Splice(IndexOfRank(rank), 1, {{GetCell(rank), orientation}});
}

void VekDomain::Reverse() {
  std::vector<VekDomainEntry> entries = entries_;
  for (VekDomainEntry& entry : entries) entry.orientation *= -1;
  if (dimension_ == 1) std::ranges::reverse(entries);
  Splice(0, entries_.size(), std::move(entries));
}

void VekDomain::Splice(std::size_t first, std::size_t count, std::vector<VekDomainEntry> entries) {
  RequireEditable();
  for (const VekDomainEntry& entry : entries) RequireAcceptable(entry);

  // The cells after the gap keep their ranks when it is filled exactly.
  const bool tail_moves = entries.size() != count;
  for (std::size_t i = tail_moves ? entries_.size() : first + count; i > first; --i) {
    ErasePlace(entries_[i - 1].cell->places_, this, i);
  }
  if (tail_moves) {
    const auto gap = entries_.erase(entries_.begin() + first, entries_.begin() + first + count);
    entries_.insert(gap, entries.begin(), entries.end());
  } else {
    std::ranges::copy(entries, entries_.begin() + first);
  }
  for (std::size_t i = first; i < (tail_moves ? entries_.size() : first + count); ++i) {
    entries_[i].cell->places_.push_back({this, static_cast<int>(i) + 1});
  }
  for (const VekDomainEntry& entry : entries) entry.cell->Adopt();
  NoteEdit();
}

void VekDomain::RequireAcceptable(const VekDomainEntry& entry) const {
  if (!entry.cell || entry.cell->GetDimension() != dimension_ || IsATypeOf(VekGeometricType::kPolyDomain)) {
    ThrowInvalid(VekText("a ", GetMetaClass().GetName(), " cannot hold that cell"));
  }
  RequireSign(entry.orientation);
  RequireSameFactory(*this, *entry.cell);
}

bool VekDomain::IsFrozen() const {
  const auto is_frozen = [](const auto& place) { return place.holder->IsFrozen(); };
  return std::ranges::any_of(bodies_, is_frozen) || std::ranges::any_of(bounded_, is_frozen);
}

void VekDomain::RequireEditable() const {
  if (IsFrozen()) ThrowFrozen(*this);
}

void VekDomain::Adopt() {
  if (!std::exchange(adopted_, true)) GetFactory().Remove(this);
}

VekDomain* VekDomain::CloneCellsInto(VekDomain& image, VekCloneManager& manager) const {
  std::vector<VekDomainEntry> entries;
  entries.reserve(entries_.size());
  for (const VekDomainEntry& entry : entries_) entries.push_back({&manager.Image(*entry.cell), entry.orientation});
  image.Splice(0, 0, std::move(entries));
  return &image;
}

void VekDomain::Write(VekObjectWriter& writer) const {
  writer.WriteCount(entries_.size());
  for (const VekDomainEntry& entry : entries_) {
    writer.WriteObject(entry.cell);
    writer.WriteBool(entry.orientation > 0);
  }
}

VekDomain* VekDomain::ReadCells(VekObjectReader& reader) {
  for (std::size_t left = reader.ReadCount(); left > 0; --left) {
    VekCell& cell = reader.ReadObject<VekCell>();
    AddCell(cell, reader.ReadBool() ? kVekPositive : kVekNegative);
  }
  return this;
}

void VekDomain::ListUsed(std::vector<const VekGeometry*>& used) const {
  for (const VekDomainEntry& entry : entries_) used.push_back(entry.cell);
}
