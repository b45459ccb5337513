/*
 * Bounds a surface with loops and answers for the resulting face's geometry, edges and neighbours.
 * The face lists its loops, and each loop records the face and its rank there, counted from 1;
 * AddLoop, RemoveLoop and the destructor keep both sides in step. Questions about an edge start
 * from the edge's own places, and those about shells or neighbours depend on a context. The
 * bounding box is cached in an outline that is reached under a lock.
 */
#include <vek/topology/face.h>

#include <vek/base/ordered_map.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/topology.h>

#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"
#include "topology/model/face_outline.h"
#include "topology/model/places.h"

using namespace vek::topology;

VEK_REGISTER_GEOMETRY(VekFace);

VekFace::VekFace(VekGeoFactory& factory, VekSurface& surface, VekOrientation sense) : VekCell(factory) {
  SetSurface(surface, sense);
}

VekFace::~VekFace() {
  // Loops can outlive the face, so their records of it are removed. Ranks start at 1, hence i + 1.
  for (std::size_t i = 0; i < loops_.size(); ++i) ErasePlace<VekCell>(loops_[i]->bounded_, this, i + 1);
}

VekFace* VekFace::Create(VekSurface& surface, VekOrientation sense) {
  return surface.GetFactory().Make<VekFace>(surface, sense);
}

// Every point of a ruled face lies on a segment between two points of its border, so the border's box holds it.
VekMathBox VekFace::GetBoundingBox() const {
  // The lock is held until the box has been copied out, because GetOutline may discard the cached
  // parts.
  const std::scoped_lock lock(outline_lock_);
  Outline& outline = GetOutline();
  if (outline.box) return *outline.box;
  VekMathBox box = GetOuterLoop()->GetBoundingBox();
  const bool ruled = surface_->GetIsoShape(VekSurDirection::kU) == VekIsoShape::kLine ||
                     surface_->GetIsoShape(VekSurDirection::kV) == VekIsoShape::kLine;
  // Elsewhere the surface may bulge past its border: a dome over a flat circle has a border box
  // without height. The surface's box over the loops' 2D range brings in that part.
  if (!ruled) box.AddInside(surface_->GetBox(outline.Get2DBoundingBox(*this)));
  return outline.box.emplace(box);
}

void VekFace::SetSurface(VekSurface& surface, VekOrientation sense) {
  RequireEditable();
  RequireSign(sense);
  RequireSameFactory(*this, surface);
  surface_ = &surface;
  sense_ = sense;
  NoteEdit();
}

void VekFace::AddLoop(VekLoop& loop) {
  RequireEditable();
  RequireSameFactory(*this, loop);
  // A loop has one face at most, which lets RemoveLoop take the loop's first place as the one in
  // this face.
  if (loop.GetFace()) ThrowInvalid("a loop can bound only one face");
  loops_.push_back(&loop);
  // The loop is already in the list, so the count is its rank: the third loop added records 3.
  loop.bounded_.push_back({this, GetNbLoops()});
  loop.Adopt();
  NoteEdit();
}

VekLoop& VekFace::AddLoop(std::span<const VekOrientedEdge> edges) {
  RequireEditable();
  VekLoop& loop = *VekLoop::Create(GetFactory(), edges);
  AddLoop(loop);
  return loop;
}

void VekFace::RemoveLoop(VekLoop& loop) {
  RequireEditable();
  if (loop.GetFace() != this) ThrowInvalid("the loop to remove does not bound the face");
  const int rank = loop.GetPlacesInCells().front().rank;
  // The reference keeps the loop at hand after it has left the list, for the call to
  // ClaimIfOrphaned below.
  const VekRef<VekGeometry> hold = EraseListed<VekCell>(loops_, rank, this, &VekDomain::bounded_).Get();
  NoteEdit();
  ClaimIfOrphaned(hold);
}

// The sense and the loops turn together, so that each loop keeps its direction as seen against the
// face's normal.
void VekFace::Reverse() {
  RequireEditable();
  sense_ *= -1;
  NoteEdit();
  for (VekLoop* loop : loops_) loop->Reverse();
}

VekLoop* VekFace::GetLoop(int rank) const {
  // A face without loops is reported as incomplete rather than as a wrong rank. Ranks run from 1
  // to the number of loops.
  if (loops_.empty()) ThrowIncomplete(*this, "has no loop");
  RequireRank(rank, loops_.size());
  return loops_[rank - 1];
}

std::vector<VekLoop*> VekFace::GetLoops() const { return Pointers(loops_); }

// The location follows from the rank alone, so the order in which loops are added matters, and
// Clone, Write and Read preserve it.
VekOrientation VekFace::GetLocationOf(const VekLoop& loop) const {
  return LocationOfRank(FindRank<VekCell>(loop.GetPlacesInCells(), this));
}

std::vector<VekOrientedEdge> VekFace::GetOrientedEdges() const {
  std::vector<VekOrientedEdge> edges;
  for (const VekLoop* loop : loops_) std::ranges::copy(loop->GetOrientedEdges(), std::back_inserter(edges));
  return edges;
}

// The argument is the dimension of the cells wanted: 1 for edges, 0 for vertices.
std::vector<VekEdge*> VekFace::GetEdges() const { return Downcast<VekEdge>(GetBoundingCells(1)); }

std::vector<VekVertex*> VekFace::GetVertices() const { return Downcast<VekVertex>(GetBoundingCells(0)); }

VekOrientation VekFace::GetSideOf(const VekEdge& edge) const {
  const VekLoop* loop = GetLoopOf(edge);
  return loop ? loop->GetOrientationOf(edge) : kVekUnknownOrientation;
}

// Looks through the places of the edge, not the loops of the face, so the cost depends on how
// often the edge is used. Null means that the edge does not bound this face.
VekLoop* VekFace::GetLoopOf(const VekEdge& edge) const {
  for (const VekPlace<VekDomain>& place : edge.GetPlaces()) {
    auto* loop = place.holder->As<VekLoop>();
    if (loop && loop->GetFace() == this) return loop;
  }
  return nullptr;
}

VekMathPoint VekFace::GetPoint(const VekSurParam& uv) const { return surface_->EvalPoint(uv); }

VekMathVector VekFace::GetNormal(const VekSurParam& uv) const { return surface_->EvalNormal(uv) * sense_; }

VekMathVector VekFace::GetOutwardNormal(const VekSurParam& uv, const VekTopContext& context) const {
  const VekOrientation sign = GetOrientationIn(context);
  if (sign == kVekUnknownOrientation) ThrowInvalid("the face is in no shell there, so it has no outward side");
  // Two signs apply to the surface normal: the face's sense within GetNormal and its orientation
  // in the shell here. If both are -1, the result is the surface normal itself.
  return GetNormal(uv) * sign;
}

// The parameter is one of the edge's curve. It is mapped to the p-curve first, since the two may
// be parametrised differently.
VekSurParam VekFace::GetParamOn(const VekEdge& edge, VekCrvParam param) const {
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(*this);
  if (!span) ThrowIncomplete(edge, "has no p-curve on the face");
  return span->curve->EvalUV(edge.GetCurve()->ToMember(*span->curve, param));
}

VekShell* VekFace::GetShell(const VekTopContext& context) const {
  std::vector<VekDomain*> shells;
  for (const VekPlace<VekDomain>& place : GetPlaces()) {
    if (context.Contains(*place.holder)) shells.push_back(place.holder);
  }
  // Sorting makes the choice independent of the order of the places when the context holds several
  // shells with this face.
  context.Sort(shells);
  // The cast is unchecked and relies on a face being held by shells and no other kind of domain.
  return shells.empty() ? nullptr : static_cast<VekShell*>(shells.front());
}

VekOrientation VekFace::GetOrientationIn(const VekTopContext& context) const {
  const VekShell* shell = GetShell(context);
  return shell ? shell->GetOrientationOf(*this) : kVekUnknownOrientation;
}

// Faces that share an edge with this one, each listed once in the order met. A seam leads back to
// the face itself, which is left out.
std::vector<VekFace*> VekFace::GetNeighbours(const VekTopContext& context) const {
  VekOrderedSet<VekFace*> neighbours;
  for (const VekEdge* edge : GetEdges()) {
    for (VekFace* face : edge->GetFaces(context)) {
      if (face != this) neighbours.Insert(face);
    }
  }
  return neighbours.Items();
}

// The edges keep this face's order, and passing the face itself returns all of them.
std::vector<VekEdge*> VekFace::GetCommonEdges(const VekFace& other) const {
  std::vector<VekEdge*> edges = GetEdges();
  std::erase_if(edges, [&](const VekEdge* edge) { return !other.GetLoopOf(*edge); });
  return edges;
}

VekGeometry* VekFace::Clone(VekCloneManager& manager) const {
  VekFace* image = manager.GetFactory().Make<VekFace>(manager.Image(*surface_), sense_);
  // Adding the images in order gives each the rank of its original, and AddLoop records the new
  // face in them.
  for (const VekLoop* loop : loops_) image->AddLoop(manager.Image(*loop));
  return image;
}

void VekFace::Write(VekObjectWriter& writer) const {
  writer.WriteObject(surface_);
  writer.WriteBool(sense_ > 0);
  writer.WriteCount(loops_.size());
  for (const VekLoop* loop : loops_) writer.WriteObject(loop);
  WriteLinks(writer);
}

VekGeometry* VekFace::Read(VekObjectReader& reader) {
  VekSurface& surface = reader.ReadObject<VekSurface>();
  VekFace* face = Create(surface, reader.ReadBool() ? kVekPositive : kVekNegative);
  for (std::size_t left = reader.ReadCount(); left > 0; --left) {
    VekLoop& loop = reader.ReadObject<VekLoop>();
    // AddLoop does not test this, so a broken border has to be stopped here, before the loop joins
    // the face.
    if (!loop.IsClosed() || !loop.IsConnected()) VekObjectReader::Fail("a face has a loop that is not closed");
    face->AddLoop(loop);
  }
  face->ReadLinks(reader);
  return face;
}

// IsUnchangedSince starts from this list and reaches the edges and their curves through the loops.
void VekFace::ListUsed(std::vector<const VekGeometry*>& used) const {
  used.push_back(surface_);
  used.insert(used.end(), loops_.begin(), loops_.end());
}
