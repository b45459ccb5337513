/*
 * Builds a target body from a source body, copying all cells or just the marked ones and the cells
 * they bound. Run copies the domains, which visit their cells, and copying a cell visits its
 * borders in turn. The maps cells_ and domains_ remember what became of each original, so a cell
 * shared by two others is still shared afterwards. Cells that need no copy stand for themselves
 * and are shared by both bodies.
 */
#include <vek/topology/tools/body_duplicator.h>

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

VekSmartBodyDuplicator::VekSmartBodyDuplicator(VekBody& target, const VekBody& source, VekNoxJournalList* journal)
    : target_(&target), source_(&source), journal_(journal) {}

VekSmartBodyDuplicator::~VekSmartBodyDuplicator() = default;

VekBody* VekSmartBodyDuplicator::Duplicate(const VekBody& source, VekNoxJournalList* journal) {
  VekFactoryScope scope(source.GetFactory());
  VekBody* copy = VekBody::Create(source.GetFactory());
  VekSmartBodyDuplicator duplicator(*copy, source, journal);
  // Must precede Run: Visit settles each cell once and does not reconsider it.
  duplicator.SetFullDuplication(true);
  duplicator.Run();
  return scope.Keep(copy);
}

void VekSmartBodyDuplicator::Run() {
  const VekFactoryScope scope(target_->GetFactory());
  for (const VekDomain* domain : source_->GetDomains()) target_->AddDomain(Copy(*domain));
  for (const VekCell* original : source_->GetCells()) {
    VekCell* image = FindImage(*original);
    if (image == original) continue;
    // Links wait until the domains are copied, because a cell's support may get its image later
    // than the cell itself.
    CopyLinks(*original, *image);
    if (journal_ && original->GetDimension() < 3) journal_->ReportModification(original, image);
  }
}

VekCell* VekSmartBodyDuplicator::FindImage(const VekCell& cell) const {
  const auto found = cells_.find(&cell);
  // A cell without an entry is its own image.
  return found == cells_.end() ? const_cast<VekCell*>(&cell) : found->second.Get();
}

VekDomain* VekSmartBodyDuplicator::FindImage(const VekDomain& domain) const {
  const auto found = domains_.find(&domain);
  return found == domains_.end() ? const_cast<VekDomain*>(&domain) : found->second.Get();
}

VekCell& VekSmartBodyDuplicator::Visit(VekCell& cell) {
  if (!cells_.contains(&cell)) {
    VekCell& image = MustCopy(cell) ? Copy(cell) : cell;
    cells_.emplace(&cell, &image);
  }
  return *FindImage(cell);
}

bool VekSmartBodyDuplicator::MustCopy(VekCell& cell) {
  if (full_ || marked_.contains(&cell)) return true;
  if (marked_.empty() || cell.GetDimension() == 0) return false;
  // A cell must be copied when one of its borders is, since it has to refer to the new border.
  // Marking one edge thus copies the faces it bounds and the volumes behind them, while faces
  // without it stay shared.
  return std::ranges::any_of(cell.GetBoundingCells(cell.GetDimension() - 1),
                             [this](VekCell* border) { return &Visit(*border) != border; });
}

VekCell& VekSmartBodyDuplicator::Copy(const VekCell& cell) {
  VekGeoFactory& factory = target_->GetFactory();
  if (const auto* vertex = cell.As<VekVertex>()) {
    return *factory.Make<VekVertex>(const_cast<VekMacroPoint&>(vertex->GetMacroPoint()));
  }
  if (const auto* edge = cell.As<VekEdge>()) {
    VekEdge& copy = *VekEdge::Create(factory);
    // The new edge lies on the same curve with the same parameters; the geometry itself is not
    // duplicated.
    if (edge->GetCurve()) copy.SetCurve(*edge->GetCurve(), edge->GetStartParam(), edge->GetEndParam());
    for (const VekOrientation side : {kVekPositive, kVekNegative}) {
      if (VekVertex* vertex = edge->GetStartVertex(side)) copy.SetVertex(side, static_cast<VekVertex&>(Visit(*vertex)));
    }
    copy.SetJunctionStatus(edge->GetJunctionStatus());
    return copy;
  }
  if (const auto* face = cell.As<VekFace>()) {
    VekFace& copy = *VekFace::Create(*face->GetSurface(), face->GetSense());
    for (const VekLoop* loop : face->GetLoops()) copy.AddLoop(static_cast<VekLoop&>(Copy(*loop)));
    return copy;
  }
  VekVolume& copy = *VekVolume::Create(factory);
  for (const VekShell* shell : cell.As<VekVolume>()->GetShells()) copy.AddShell(static_cast<VekShell&>(Copy(*shell)));
  return copy;
}

VekDomain& VekSmartBodyDuplicator::Copy(const VekDomain& domain) {
  // A domain met again yields its first copy.
  if (domains_.contains(&domain)) return *FindImage(domain);
  std::vector<VekOrientedCell> cells;
  for (const auto [cell, orientation] : domain.GetOrientedCells()) cells.push_back({&Visit(*cell), orientation});
  VekDomain* copy = domain.CreateLike();
  if (!cells.empty()) copy->SetCells(cells);
  domains_.emplace(&domain, copy);
  return *copy;
}

void VekSmartBodyDuplicator::CopyLinks(const VekCell& original, VekCell& copy) const {
  for (const VekCell* support : original.GetSupports()) copy.AddSupport(*FindImage(*support));
}
