#include <vek/topology/shell.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/loop.h>

#include <unordered_set>

#include "topology/model/cell_collector.h"
#include "topology/model/domain_builder.h"
#include "topology/model/vertex_fan.h"

using namespace vek::topology;

VEK_REGISTER_GEOMETRY(VekShell);

namespace {

/// Chains free edges end to start.
class BorderWalker {
 public:
  BorderWalker(const VekShell& shell, std::span<const VekOrientedEdge> free_edges) : shell_(shell) {
    for (const VekOrientedEdge edge : free_edges) unused_.insert(edge.cell);
  }

  /// The border that starts with this edge; empty when an earlier one has taken it.
  std::vector<VekOrientedEdge> WalkFrom(VekOrientedEdge edge) {
    std::vector<VekOrientedEdge> border;
    for (; unused_.erase(edge.cell) != 0; edge = FindNext(edge)) border.push_back(edge);
    return border;
  }

 private:
  /// The free edge at the other end of the fan of faces that `arriving` bounds. Going by the fan keeps borders apart
  /// that touch at a vertex, and does not rely on the signs of the faces.
  VekOrientedEdge FindNext(VekOrientedEdge arriving) const {
    const VekVertex* vertex = arriving->GetEndVertex(arriving.orientation);
    if (!vertex) return {};
    for (const VertexFan& fan : FindFans(*vertex, shell_)) {
      if (fan.edges.front() != arriving.cell && fan.edges.back() != arriving.cell) continue;
      VekEdge* next = fan.edges.front() == arriving.cell ? fan.edges.back() : fan.edges.front();
      return {next, next->GetSideOf(*vertex)};
    }
    return {};
  }

  const VekShell& shell_;
  std::unordered_set<const VekEdge*> unused_;
};

}  // namespace

VekShell* VekShell::Create(VekGeoFactory& factory, std::span<const VekOrientedFace> faces) {
  return CreateDomain<VekShell>(factory, faces);
}

bool VekShell::IsClosed() const {
  if (GetNbFaces() == 0) return false;
  // The first free edge settles it: an open shell is not searched for the others.
  for (const auto [face, sign] : GetOrientedFaces()) {
    for (const VekOrientedEdge edge : face->GetOrientedEdges()) {
      if (edge->IsFree(*this)) return false;
    }
  }
  return true;
}

std::vector<VekEdge*> VekShell::GetEdges() const { return Downcast<VekEdge>(GetCells(1)); }

std::vector<VekVertex*> VekShell::GetVertices() const { return Downcast<VekVertex>(GetCells(0)); }

std::vector<VekOrientedEdge> VekShell::GetFreeEdges() const {
  std::vector<VekOrientedEdge> free_edges;
  for (const auto [face, sign] : GetOrientedFaces()) {
    for (const VekOrientedEdge edge : face->GetOrientedEdges()) {
      if (edge->IsFree(*this)) free_edges.push_back(sign > 0 ? edge : edge.Reversed());
    }
  }
  return free_edges;
}

std::vector<std::vector<VekOrientedEdge>> VekShell::GetFreeBorders() const {
  const std::vector<VekOrientedEdge> free_edges = GetFreeEdges();
  BorderWalker walker(*this, free_edges);
  std::vector<std::vector<VekOrientedEdge>> borders;
  for (const VekOrientedEdge edge : free_edges) {
    std::vector<VekOrientedEdge> border = walker.WalkFrom(edge);
    if (!border.empty()) borders.push_back(std::move(border));
  }
  return borders;
}

VekDomain* VekShell::CreateLike() const { return GetFactory().Make<VekShell>(); }

// A mirror turns every face's normal inwards. Changing the signs here mends that, and leaves the loops as they are.
VekGeometry* VekShell::Clone(VekCloneManager& manager) const {
  VekDomain* image = CloneCellsInto(*manager.GetFactory().Make<VekShell>(), manager);
  if (manager.IsMirror()) image->Reverse();
  return image;
}

VekGeometry* VekShell::Read(VekObjectReader& reader) { return reader.GetFactory().Make<VekShell>()->ReadCells(reader); }
