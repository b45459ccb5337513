/*
 * Gives a vertex its position through a macro point, and answers questions about its surroundings
 * from the edges that meet there. Parameters on a curve or face are looked up in the edges and
 * stored points first; for a face, a projection is the last resort. Neighbours come in the order
 * of the fans round the vertex, followed by those that no fan holds. The gap is the largest
 * distance between the curve ends that meet at the vertex. Edits check their preconditions first
 * and are noted last.
 */
#include <vek/topology/vertex.h>

#include <vek/base/ordered_map.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/domain.h>
#include <vek/topology/edge.h>
#include <vek/topology/face.h>

#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"
#include "topology/model/members.h"
#include "topology/model/vertex_fan.h"

using namespace vek::topology;

VEK_REGISTER_GEOMETRY(VekVertex);

namespace {

/// A macro point that only the returned hold keeps alive.
VekRef<VekMacroPoint> CreateSetOf(VekPoint& point) {
  const VekFactoryScope scope(point.GetFactory());
  const VekRef<VekMacroPoint> set = point.GetFactory().CreateMacroPoint();
  set->Append(point);
  if (set->GetPoints().empty()) ThrowInvalid("a vertex needs a point");
  return set;
}

/// In a closed wire the last edge arrives at the closure vertex, though it has the highest rank.
void PutArrivingEdgeFirst(std::vector<VekEdge*>& edges, const VekVertex& vertex, const VekTopContext& context) {
  // The partition is stable, so the order is otherwise kept. In a closed wire of edges 1, 2 and 3,
  // the closure vertex has edges 1 and 3; edge 3 arrives there, which gives 3, 1.
  std::ranges::stable_partition(edges, [&](const VekEdge* edge) {
    return std::ranges::any_of(edge->GetPlaces(), [&](const VekPlace<VekDomain>& place) {
      return context.Contains(*place.holder) && edge->GetEndVertex(place.holder->GetOrientation(place.rank)) == &vertex;
    });
  });
}

}  // namespace

// Clone and Read hand over a macro point directly, without CreateSetOf, so the check is needed
// here too.
VekVertex::VekVertex(VekGeoFactory& factory, VekMacroPoint& point) : VekCell(factory), point_(&point) {
  if (point.GetPoints().empty()) ThrowInvalid("a vertex needs a point");
}

VekVertex* VekVertex::Create(VekGeoFactory& factory, const VekMathPoint& position) {
  VekFactoryScope scope(factory);
  return scope.Keep(Create(*factory.CreateCartesianPoint(position)));
}

// The temporary hold lasts until the end of the full expression, so the set outlives the call to
// Make, in which the vertex takes its own hold.
VekVertex* VekVertex::Create(VekPoint& point) { return point.GetFactory().Make<VekVertex>(*CreateSetOf(point)); }

VekMathBox VekVertex::GetBoundingBox() const { return {GetPosition(), GetPosition()}; }

VekMathPoint VekVertex::GetPosition() const { return point_->GetMathPoint(); }

// Copies of a vertex may share its macro point, so a shared one is never changed.
void VekVertex::AddPoint(VekPoint& point) {
  // Both checks come before the set is replaced, so a point that they reject leaves the vertex as
  // it was.
  RequireEditable();
  RequireSameFactory(*this, point);
  if (point_->GetRefCount() > 1) point_ = CreateSetOf(*point_);
  point_->Append(point);
  NoteEdit();
}

// Puts a new set in place of the old one instead of changing it, so other vertices that share the
// old set keep their point.
void VekVertex::SetPoint(VekPoint& point) {
  RequireEditable();
  RequireSameFactory(*this, point);
  point_ = CreateSetOf(point);
  NoteEdit();
}

// The first edge on the curve settles it; a stored point on the curve is asked only if no edge
// lies on it.
std::optional<VekCrvParam> VekVertex::GetParamOn(const VekEdgeCurve& curve) const {
  for (const VekEdge* edge : edges_) {
    if (edge->GetCurve() == &curve) return edge->GetParamAt(*this);
  }
  if (const VekPointOnEdgeCurve* point = point_->GetPointOn(curve)) return point->GetParam();
  return std::nullopt;
}

// Tries four sources in turn: edges that bound the face, a stored point on the surface, other
// edges with a p-curve on the surface, and the nearest point within the face's box. Only the last
// needs the face's loops to be complete. A value from a p-curve is not shifted, so it may lie
// whole periods away from the face's trim loops.
VekSurParam VekVertex::GetParamOn(const VekFace& face) const {
  const VekSurface& surface = *face.GetSurface();
  const auto through_edge = [&](bool of_face) -> std::optional<VekSurParam> {
    for (const VekEdge* edge : edges_) {
      if (!edge->GetCurve() || (of_face && !face.GetLoopOf(*edge))) continue;
      // The side is the one that starts at this vertex, hence the start of the span.
      if (const auto span = edge->GetPCurveOn(surface, edge->GetSideOf(*this))) return span->curve->EvalUV(span->start);
    }
    return std::nullopt;
  };
  if (const auto uv = through_edge(true)) return *uv;
  if (const VekPointOnSurface* point = point_->GetPointOn(surface)) return point->GetParam();
  if (const auto uv = through_edge(false)) return *uv;
  return VekCreateDistanceMin(GetPosition(), surface, face.Get2DBoundingBox()).param;
}

// The set drops repeats: a closed fan with edges 1, 2, 3, 1 gives 1, 2, 3. Edges in no fan, such
// as those of a wire or at a pole, come after them.
std::vector<VekEdge*> VekVertex::GetEdges(const VekTopContext& context) const {
  VekOrderedSet<VekEdge*> edges;
  for (const VertexFan& fan : FindFans(*this, context)) edges.InsertAll(fan.edges);
  std::vector<VekEdge*> all = Downcast<VekEdge>(GetBoundedCells(1, context));
  PutArrivingEdgeFirst(all, *this, context);
  edges.InsertAll(all);
  return edges.Items();
}

std::vector<VekFace*> VekVertex::GetFaces(const VekTopContext& context) const {
  VekOrderedSet<VekFace*> faces;
  for (const VertexFan& fan : FindFans(*this, context)) faces.InsertAll(fan.faces);
  faces.InsertAll(Downcast<VekFace>(GetBoundedCells(2, context)));
  return faces.Items();
}

double VekVertex::GetGap(const VekTopContext& context) const { return GapAt(*this, context, nullptr); }

double vek::topology::GapAt(const VekVertex& vertex, const VekTopContext& context, MembersAlong* known) {
  std::vector<VekMathPoint> ends;
  // As a rule an edge has its own curve and a p-curve on each of its two faces.
  ends.reserve(3 * vertex.GetIncidentEdges().size());
  // Declared outside the loops because `members` may be a view of it.
  std::vector<VekCurve*> found;
  for (const VekEdge* edge : vertex.GetIncidentEdges()) {
    if (!context.Contains(*edge)) continue;
    // Both sides are tried, since a closed edge starts at the vertex on either side and brings
    // both of its ends.
    for (const VekOrientation side : {kVekPositive, kVekNegative}) {
      if (edge->GetStartVertex(side) != &vertex) continue;
      const std::span<VekCurve* const> members = known ? known->Of(*edge) : (found = FindMembersAlong(*edge));
      for (const VekCurve* member : members) {
        // A member has its own parameter, so the edge's parameter is converted before the member
        // is evaluated.
        ends.push_back(member->EvalPoint(edge->GetCurve()->ToMember(*member, edge->GetStartParam(side))));
      }
    }
  }
  // Compares each pair once. Ends at 0, 0.001 and -0.002 along a line give a gap of 0.003; fewer
  // than two ends give 0.
  double gap = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) gap = std::max(gap, ends[i].DistanceTo(ends[j]));
  }
  return gap;
}

VekGeometry* VekVertex::Clone(VekCloneManager& manager) const {
  return manager.GetFactory().Make<VekVertex>(manager.Image(*point_));
}

void VekVertex::Write(VekObjectWriter& writer) const {
  writer.WriteObject(point_);
  WriteLinks(writer);
}

// The point is read before the links, as it was written, because the vertex cannot be made without
// it.
VekGeometry* VekVertex::Read(VekObjectReader& reader) {
  VekVertex* vertex = reader.GetFactory().Make<VekVertex>(reader.ReadObject<VekMacroPoint>());
  vertex->ReadLinks(reader);
  return vertex;
}

void VekVertex::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(point_); }
