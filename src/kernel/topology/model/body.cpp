#include <vek/topology/body.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"
#include "topology/model/places.h"

using namespace vek::topology;

VEK_REGISTER_GEOMETRY(VekBody);

namespace {

template <class T>
std::vector<T*> DomainsOfClass(const std::vector<VekRef<VekDomain>>& domains) {
  std::vector<T*> found;
  for (VekDomain* domain : domains) {
    if (T* typed = domain->As<T>()) found.push_back(typed);
  }
  return found;
}

VekDomain& CreateDomainFor(VekCell& cell) {
  VekGeoFactory& factory = cell.GetFactory();
  switch (cell.GetDimension()) {
    case 0:
      return *factory.Make<VekVertexDomain>();
    case 1:
      return *VekWire::Create(factory);
    case 2:
      return *VekShell::Create(factory);
    default:
      return *VekLump::Create(factory);
  }
}

void RequireComplete(const VekFace& face) {
  if (face.GetNbLoops() == 0) ThrowIncomplete(face, "has no loop");
  for (const VekLoop* loop : face.GetLoops()) {
    if (!loop->IsClosed() || !loop->IsConnected()) ThrowIncomplete(face, "has a loop that is not closed");
  }
}

}  // namespace

VekBody::VekBody(VekGeoFactory& factory) : VekGeometry(factory) {}

VekBody::~VekBody() {
  for (std::size_t i = 0; i < domains_.size(); ++i) ErasePlace(domains_[i]->bodies_, this, i + 1);
}

VekBody* VekBody::Create(VekGeoFactory& factory) { return factory.Make<VekBody>(); }

VekBody* VekBody::Create(VekDomain& domain) { return Create(domain.GetFactory(), std::array{&domain}); }

VekBody* VekBody::Create(VekGeoFactory& factory, std::span<VekDomain* const> domains) {
  VekFactoryScope scope(factory);
  VekBody* body = Create(factory);
  for (VekDomain* domain : domains) body->AddDomain(*domain);
  return scope.Keep(body);
}

VekBody* VekBody::Create(VekCell& cell, VekOrientation orientation) {
  VekFactoryScope scope(cell.GetFactory());
  VekDomain& domain = CreateDomainFor(cell);
  domain.AddCell(cell, orientation);
  return scope.Keep(Create(domain));
}

void VekBody::RequireEditable() const {
  if (frozen_) ThrowFrozen(*this);
}

void VekBody::AddDomain(VekDomain& domain) {
  if (GetRank(domain) != 0) return;
  RequireEditable();
  RequireSameFactory(*this, domain);
  if (domain.As<VekLoop>()) ThrowInvalid("a loop belongs in a face, not in a body");
  domains_.push_back(&domain);
  domain.bodies_.push_back({this, GetNbDomains()});
  domain.Adopt();
  NoteEdit();
}

void VekBody::RemoveDomain(VekDomain& domain) {
  RequireEditable();
  const int rank = GetRank(domain);
  if (rank == 0) ThrowInvalid("the domain to remove is not in the body");
  const VekRef<VekGeometry> hold = EraseListed(domains_, rank, this, &VekDomain::bodies_).Get();
  NoteEdit();
  ClaimIfOrphaned(hold);
}

void VekBody::Complete(VekBodyFreezeMode mode) {
  for (const VekEdge* edge : GetEdges()) {
    if (!edge->IsComplete()) ThrowIncomplete(*edge, "lacks its curve or a vertex");
  }
  for (const VekFace* face : GetFaces()) RequireComplete(*face);
  for (const VekVolume* volume : GetVolumes()) {
    if (volume->GetNbShells() == 0) ThrowIncomplete(*volume, "has no shell");
  }
  if (mode == VekBodyFreezeMode::kOn) Freeze();
}

VekDomain* VekBody::GetDomain(int rank) const {
  RequireRank(rank, domains_.size());
  return domains_[rank - 1];
}

int VekBody::GetRank(const VekDomain& domain) const { return FindRank(domain.GetPlacesInBodies(), this); }

std::vector<VekDomain*> VekBody::GetDomains() const { return Pointers(domains_); }

std::vector<VekWire*> VekBody::GetWires() const { return DomainsOfClass<VekWire>(domains_); }

std::vector<VekLump*> VekBody::GetLumps() const { return DomainsOfClass<VekLump>(domains_); }

std::vector<VekShell*> VekBody::GetShells() const {
  std::vector<VekShell*> shells;
  for (VekDomain* domain : domains_) {
    if (auto* shell = domain->As<VekShell>()) shells.push_back(shell);
    if (const auto* lump = domain->As<VekLump>()) std::ranges::copy(lump->GetShells(), std::back_inserter(shells));
  }
  return shells;
}

VekWire* VekBody::GetSingleWire() const { return domains_.size() == 1 ? domains_[0]->As<VekWire>() : nullptr; }

VekShell* VekBody::GetSingleShell() const { return domains_.size() == 1 ? domains_[0]->As<VekShell>() : nullptr; }

std::vector<VekCell*> VekBody::GetCells(int dimension) const {
  CellCollector collector(dimension);
  for (const VekDomain* domain : domains_) collector.Add(*domain);
  return collector.Take();
}

std::vector<VekCell*> VekBody::GetCells() const {
  std::vector<VekCell*> cells;
  for (int dimension = 3; dimension >= 0; --dimension) {
    std::ranges::copy(GetCells(dimension), std::back_inserter(cells));
  }
  return cells;
}

std::vector<VekVertex*> VekBody::GetVertices() const { return Downcast<VekVertex>(GetCells(0)); }

std::vector<VekEdge*> VekBody::GetEdges() const { return Downcast<VekEdge>(GetCells(1)); }

std::vector<VekFace*> VekBody::GetFaces() const { return Downcast<VekFace>(GetCells(2)); }

std::vector<VekVolume*> VekBody::GetVolumes() const { return Downcast<VekVolume>(GetCells(3)); }

std::array<int, 4> VekBody::GetCellCounts() const {
  std::array<int, 4> counts;
  for (int dimension = 0; dimension < 4; ++dimension) counts[dimension] = static_cast<int>(GetCells(dimension).size());
  return counts;
}

std::vector<VekEdge*> VekBody::GetFreeEdges() const {
  std::vector<VekEdge*> edges = GetEdges();
  std::erase_if(edges, [this](const VekEdge* edge) { return !edge->IsFree(*this); });
  return edges;
}

bool VekBody::Contains(const VekCell& cell) const { return VekTopContext(*this).Contains(cell); }

int VekBody::GetDimension() const {
  int highest = -1;
  for (const VekDomain* domain : domains_) highest = std::max(highest, domain->GetDimension());
  return highest;
}

bool VekBody::IsHomogeneous() const {
  const int dimension = GetDimension();
  return !IsEmpty() &&
         std::ranges::all_of(domains_, [=](const VekDomain* domain) { return domain->GetDimension() == dimension; });
}

bool VekBody::IsPolyhedral() const { return !DomainsOfClass<VekPolyDomain>(domains_).empty(); }

VekMathBox VekBody::GetBoundingBox() const {
  VekMathBox box;
  for (const VekDomain* domain : domains_) box.AddInside(domain->GetBoundingBox());
  return box;
}

double VekBody::GetMaxGap() const {
  double gap = 0;
  for (const VekEdge* edge : GetEdges()) gap = std::max(gap, edge->GetGap());
  for (const VekVertex* vertex : GetVertices()) gap = std::max(gap, vertex->GetGap(*this));
  return gap;
}

VekBodyRelation VekBody::GetRelationTo(const VekBody& support) const {
  bool some = false;
  bool all = true;
  for (const VekDomain* domain : domains_) {
    for (const VekOrientedCell entry : domain->GetOrientedCells()) {
      const bool lies_on = !entry->GetSupports(support).empty();
      some = some || lies_on;
      all = all && lies_on;
    }
  }
  if (!some) return VekBodyRelation::kApart;
  return all ? VekBodyRelation::kLyingOn : VekBodyRelation::kPartlyLyingOn;
}

VekGeometry* VekBody::Clone(VekCloneManager& manager) const {
  VekBody* image = Create(manager.GetFactory());
  for (const VekDomain* domain : domains_) image->AddDomain(manager.Image(*domain));
  image->frozen_ = frozen_;
  return image;
}

void VekBody::Write(VekObjectWriter& writer) const {
  writer.WriteCount(domains_.size());
  for (const VekDomain* domain : domains_) writer.WriteObject(domain);
  writer.WriteBool(frozen_);
}

VekGeometry* VekBody::Read(VekObjectReader& reader) {
  VekBody* body = Create(reader.GetFactory());
  for (std::size_t left = reader.ReadCount(); left > 0; --left) body->AddDomain(reader.ReadObject<VekDomain>());
  body->frozen_ = reader.ReadBool();
  return body;
}

void VekBody::ListUsed(std::vector<const VekGeometry*>& used) const {
  used.insert(used.end(), domains_.begin(), domains_.end());
}

void VekBodyPutName(VekBody* body, std::string_view name) {
  if (body) body->SetName(std::string(name));
}

std::string VekBodyGetName(const VekBody* body) { return body ? body->GetName() : std::string(); }
