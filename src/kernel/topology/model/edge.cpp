/*
 * Ties a span of a curve to its start and end vertices and answers geometric and topological
 * questions about it. The curve is held as an edge curve, whose members, p-curves among them,
 * represent the same edge; parameters are kept on the edge curve and mapped to a member when one
 * is asked for. Edge and vertex know each other: each filled vertex slot has one entry in that
 * vertex's edge list, and SetVertex and the destructor keep the two in step. The curve has to be
 * set before CreateBorder or an evaluation is called. Faces are found the other way, through the
 * loops that list the edge.
 */
#include <vek/topology/edge.h>

#include <vek/base/text.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/points.h>
#include <vek/topology/topology.h>

#include <array>

#include "geometry/curves/edge_curve_members.h"
#include "topology/model/cell_collector.h"
#include "topology/model/checks.h"
#include "topology/model/members.h"

using namespace vek::topology;

VEK_REGISTER_GEOMETRY(VekEdge);

namespace {

VekEdgeCurve& CurveOf(const VekEdge& edge) {
  if (!edge.GetCurve()) ThrowIncomplete(edge, "has no curve");
  return *edge.GetCurve();
}

/// An edge covers one turn of a periodic curve at most, and may reach only a little beyond any other.
void RequireSoundRange(const VekCurve& curve, VekCrvParam start, VekCrvParam end) {
  const VekCrvLimits range = VekCrvLimits::Between(start, end);
  const VekCrvLimits domain = curve.GetMaxLimits();
  // With a period of 6 the span may reach 6.006, so a full turn whose ends carry round-off is
  // still accepted.
  const bool fits = curve.GetPeriod() ? range.Span() <= 1.001 * *curve.GetPeriod() && std::abs(start) < VekMathInfinite
                                      : domain.Inflated(domain.Span()).Contains(range);
  // The sum is finite only if neither end is infinite or NaN, so one test covers both parameters.
  if (!std::isfinite(start + end) || !range.IsValid() || !fits) {
    ThrowInvalid(VekText("an edge cannot run from parameter ", start, " to ", end, " of its curve"));
  }
}

// Gives the edge as a span of one member of its curve. ToMemberOriented rewrites both ends in
// place and returns whether the member runs along the edge curve or against it. The resulting
// sense is the product of three signs: an edge of sense -1 on a member that runs against the
// curve, taken with a positive sign, has sense +1 on that member.
template <class Curve>
VekEdgeSpan<Curve> SpanOnMember(const VekEdge& edge, Curve& member, VekOrientation sign) {
  const VekEdgeCurve& curve = CurveOf(edge);
  // Both ends and the sense in one pass, which finds each holder once.
  std::array<VekCrvParam, 2> ends = {edge.GetStartParam(sign), edge.GetEndParam(sign)};
  const VekOrientation along = vek::geometry::ToMemberOriented(curve, member, ends);
  return {&member, ends[0], ends[1], static_cast<VekOrientation>(edge.GetSense() * along * (sign > 0 ? 1 : -1))};
}

/// The distance from a point to a curve near a parameter. Parameter maps may slip along the curve, which is no gap.
double DistanceNear(const VekMathPoint& point, const VekCurve& curve, VekCrvParam param, const VekCrvLimits& limits) {
  double nearest = VekMathInfinite;
  // Each round measures at the current parameter and then moves towards the foot of the point. The
  // smallest distance is kept, so a step that lands farther away does no harm.
  for (int step = 0; step < 3; ++step) {
    const VekCrvEvalResult at = curve.Eval(param);
    nearest = std::min(nearest, at.point.DistanceTo(point));
    // A zero derivative gives no direction to move in and would be divided by below.
    if (nearest == 0 || at.d1.SquareNorm() == 0) break;
    // With a derivative of length 2 and a point 4 ahead along the tangent, the step is 8 / 4 = 2
    // in parameter. The clamp keeps the search on the part of the curve that faces the edge.
    param = limits.Clamp(param + (point - at.point).Dot(at.d1) / at.d1.SquareNorm());
  }
  return nearest;
}

/// Calls `visit(face, side)` for each use of the edge by a face of the context.
template <class Visit>
void ForEachUse(const VekEdge& edge, const VekTopContext& context, Visit visit) {
  // Places in domains other than loops, and loops that bound no face, are skipped. A face whose
  // loop runs along the edge twice is visited twice, once for each place.
  for (const VekPlace<VekDomain>& place : edge.GetPlaces()) {
    const VekLoop* loop = VekCast<VekLoop>(place.holder);
    VekFace* face = loop ? loop->GetFace() : nullptr;
    if (face && context.Contains(*face)) visit(face, loop->GetOrientation(place.rank));
  }
}

}  // namespace

// A member counts if it covers at least 99 percent of the edge's limits. For limits from 0 to 10,
// one that covers 0 to 9.9 is listed and one that covers 0 to 9.8 is not. Because the first member
// is taken regardless, the list is empty only if the curve has no members.
std::vector<VekCurve*> vek::topology::FindMembersAlong(const VekEdge& edge) {
  const VekEdgeCurve& curve = CurveOf(edge);
  const VekEdgeCurveIterator all(curve);
  std::vector<VekCurve*> members;
  members.reserve(all.end() - all.begin());
  const VekCrvLimits limits = edge.GetLimits();
  for (VekCurve* member : all) {
    // The first member always counts, whatever it covers.
    if (members.empty() || curve.GetRange(*member).Intersection(limits).Span() >= 0.99 * limits.Span())
      members.push_back(member);
  }
  return members;
}

// The list is worked out at the first request for an edge and handed out as stored after that, so
// this call does not notice later changes to the edge's curve or limits. The span points into the
// stored vector.
std::span<VekCurve* const> vek::topology::MembersAlong::Of(const VekEdge& edge) {
  const auto [place, is_new] = members_.try_emplace(&edge);
  if (is_new) place->second = FindMembersAlong(edge);
  return place->second;
}

VekEdge::VekEdge(VekGeoFactory& factory) : VekCell(factory) {}

// Each slot takes out one entry. A closed edge fills both slots with the same vertex and is listed
// there twice, so both entries go.
VekEdge::~VekEdge() {
  for (VekVertex* vertex : vertices_) {
    if (vertex) vertex->edges_.erase(std::ranges::find(vertex->edges_, this));
  }
}

VekEdge* VekEdge::Create(VekGeoFactory& factory) { return factory.Make<VekEdge>(); }

// A null vertex is replaced by a new one at that end of the curve. Two nulls give two separate
// vertices even where the curve's ends meet; pass the same vertex twice to get a closed edge. The
// curve comes first because CreateBorder evaluates it.
VekEdge* VekEdge::Create(VekCurve& curve, VekCrvParam start, VekCrvParam end, VekVertex* start_vertex,
                         VekVertex* end_vertex) {
  VekFactoryScope scope(curve.GetFactory());
  VekEdge* edge = Create(curve.GetFactory());
  edge->SetCurve(curve, start, end);
  edge->SetVertex(kVekPositive, start_vertex ? *start_vertex : edge->CreateBorder(kVekPositive));
  edge->SetVertex(kVekNegative, end_vertex ? *end_vertex : edge->CreateBorder(kVekNegative));
  return scope.Keep(edge);
}

VekMathBox VekEdge::GetBoundingBox() const { return CurveOf(*this).GetLeafCurve().GetBox(GetLimits()); }

// The checks run before any member changes, so a refused curve or range leaves the edge as it was.
void VekEdge::SetCurve(VekCurve& curve, VekCrvParam start, VekCrvParam end) {
  RequireEditable();
  RequireSameFactory(*this, curve);
  RequireSoundRange(curve, start, end);
  const VekFactoryScope scope(GetFactory());
  auto* edge_curve = curve.As<VekEdgeCurve>();
  // A plain curve is wrapped, since the edge's other methods rely on holding an edge curve.
  curve_ = edge_curve ? edge_curve : GetFactory().CreateSimCurve(curve);
  // The ends are stored in the order the edge runs, not sorted: an edge from 5 to 2 keeps {5, 2},
  // while its limits are 2 to 5.
  params_ = {start, end};
  NoteEdit();
}

void VekEdge::SetVertex(VekOrientation side, VekVertex& vertex) {
  RequireSign(side);
  VekRef<VekVertex>& slot = vertices_[side > 0 ? 0 : 1];
  // Setting the vertex that is already there is no edit, so it passes even on an edge that may not
  // be edited.
  if (slot.Get() == &vertex) return;
  RequireEditable();
  RequireSameFactory(*this, vertex);
  // The list stays sorted by tag. Inserting first means that if the insertion throws, the edge is
  // still fully linked to its former vertex.
  vertex.edges_.insert(std::ranges::upper_bound(vertex.edges_, this, VekByTag()), this);
  // Only one entry is removed, because a closed edge must stay listed for its other end. This has
  // to happen while the slot still refers to the former vertex.
  if (slot) slot->edges_.erase(std::ranges::find(slot->edges_, this));
  slot = &vertex;
  vertex.Adopt();
  NoteEdit();
}

VekVertex& VekEdge::CreateBorder(VekOrientation side) {
  const VekFactoryScope scope(GetFactory());
  // The start parameter is taken as seen from the given side, so for an edge from 2 to 5 the
  // negative side yields 5, its far end.
  VekVertex& vertex = *VekVertex::Create(*GetFactory().CreatePointOnEdgeCurve(CurveOf(*this), GetStartParam(side)));
  SetVertex(side, vertex);
  return vertex;
}

// On a closed edge this returns the vertex that was passed in; null means that the vertex does not
// bound the edge.
VekVertex* VekEdge::GetOtherVertex(const VekVertex& vertex) const {
  const VekOrientation side = GetSideOf(vertex);
  return side == kVekUnknownOrientation ? nullptr : GetEndVertex(side);
}

// The start is tested first, so the vertex of a closed edge is reported on the positive side, and
// GetParamAt gives the start parameter for it.
VekOrientation VekEdge::GetSideOf(const VekVertex& vertex) const {
  if (GetStartVertex() == &vertex) return kVekPositive;
  return GetEndVertex() == &vertex ? kVekNegative : kVekUnknownOrientation;
}

// A shared vertex alone does not make a pole, as a full circle has one too. Three points inside
// the edge must also lie within the resolution of the start, which the circle's do not. Without a
// curve the answer is false, and GetPoint, which would throw, is not reached.
bool VekEdge::IsPole() const {
  return IsClosed() && curve_ && std::ranges::all_of(std::array{0.25, 0.5, 0.75}, [this](double fraction) {
           return GetPoint(GetLimits().At(fraction)).DistanceTo(GetStartPoint()) <= GetFactory().GetResolution();
         });
}

VekCrvParam VekEdge::GetParamAt(const VekVertex& vertex) const {
  const VekOrientation side = GetSideOf(vertex);
  if (side == kVekUnknownOrientation) ThrowInvalid("the vertex does not bound the edge");
  return GetStartParam(side);
}

VekCrvLimits VekEdge::GetLimits() const { return VekCrvLimits::Between(params_[0], params_[1]); }

VekEdgeSpan<VekEdgeCurve> VekEdge::GetSpan(VekOrientation sign) const {
  return VekEdgeSpan<VekEdgeCurve>{&CurveOf(*this), params_[0], params_[1], GetSense()}.Oriented(sign);
}

// The leaf curve shares the edge curve's parameters, so the ends are passed on unmapped here, as
// they are in GetLength and GetBoundingBox. Other members need the mapping done by GetSpanOn.
VekCurveSpan VekEdge::GetRefSpan(VekOrientation sign) const {
  return VekCurveSpan{&CurveOf(*this).GetLeafCurve(), params_[0], params_[1], GetSense()}.Oriented(sign);
}

std::optional<VekCurveSpan> VekEdge::GetSpanOn(const VekCurve& representation, VekOrientation sign) const {
  if (!CurveOf(*this).Contains(representation)) return std::nullopt;
  return SpanOnMember(*this, const_cast<VekCurve&>(representation), sign);
}

std::optional<VekPCurveSpan> VekEdge::GetPCurveOn(const VekSurface& surface, VekOrientation sign) const {
  VekPCurve* pcurve = CurveOf(*this).GetPCurve(surface, GetLimits());
  if (!pcurve) return std::nullopt;
  return SpanOnMember(*this, *pcurve, sign);
}

std::optional<VekPCurveSpan> VekEdge::GetPCurveOn(const VekFace& face, VekOrientation sign) const {
  return GetPCurveOn(*face.GetSurface(), sign);
}

// The orientation tells how the p-curve runs relative to the edge. All tests come before the curve
// is touched, so a refused p-curve leaves it unchanged. A p-curve that is already a member is
// accepted without being measured again.
void VekEdge::AddPCurve(VekPCurve& pcurve, VekOrientation orientation) {
  RequireSign(orientation);
  RequireSameFactory(*this, pcurve);
  VekEdgeCurve& curve = CurveOf(*this);
  if (curve.Contains(pcurve)) return;
  const double resolution = GetFactory().GetResolution();
  const VekCrvLimits along = pcurve.GetLimits();
  // For a p-curve with limits 0 to 1 and a negative orientation, the point at 1 has to meet the
  // edge's start and the point at 0 its end.
  const VekMathPoint from = pcurve.EvalPoint(orientation > 0 ? along.low : along.high);
  const VekMathPoint to = pcurve.EvalPoint(orientation > 0 ? along.high : along.low);
  if (from.DistanceTo(GetStartPoint()) > resolution || to.DistanceTo(GetEndPoint()) > resolution) {
    ThrowInvalid(VekText("the p-curve does not run between the vertices of edge ", GetPersistentTag()));
  }
  // Inside, each sample of the p-curve has a foot on the edge within the resolution.
  constexpr int kSamples = 32;
  const VekDistanceMinPtCrv feet(curve.GetLeafCurve(), GetLimits());
  // The ends were tested above, so the samples run from 1/32 to 31/32.
  for (int k = 1; k < kSamples; ++k) {
    const VekMathPoint point = pcurve.EvalPoint(along.At(double(k) / kSamples));
    if (feet.Nearest(point).distance > resolution) {
      ThrowInvalid(VekText("the p-curve strays from edge ", GetPersistentTag(), " by more than the resolution"));
    }
  }
  // The edge curve wants the direction relative to itself, not to the edge: a p-curve that follows
  // an edge of sense -1 runs against the curve.
  curve.AddFacingCurve(pcurve, GetLimits(), static_cast<VekOrientation>(orientation * GetSense()));
}

VekMathPoint VekEdge::GetPoint(VekCrvParam param) const { return CurveOf(*this).EvalPoint(param); }

VekMathVector VekEdge::GetTangent(VekCrvParam param, VekOrientation sign) const {
  // At the upper limit the tangent is taken from below and elsewhere from above, so that at a kink
  // on either limit it belongs to the part of the curve the edge covers.
  const VekKnotSide side = param >= GetLimits().high ? VekKnotSide::kBefore : VekKnotSide::kAfter;
  return CurveOf(*this).EvalTangent(param, side) * (sign > 0 ? GetSense() : -GetSense());
}

double VekEdge::GetLength() const { return VekCrvLength(CurveOf(*this).GetLeafCurve(), GetLimits()); }

// The largest distance found between members that run along the edge, measured at sampled
// parameters; zero if there is one member. FindMembersAlong throws when there is no curve, so the
// curve can be dereferenced after it.
double VekEdge::GetGap() const {
  constexpr int kStepsPerSample = 5;
  const std::vector<VekCurve*> members = FindMembersAlong(*this);
  if (members.size() == 1) return 0;
  const std::vector<VekCrvParam> samples = VekSampleCurve(*curve_, GetLimits());
  double gap = 0;
  for (std::size_t i = 1; i < members.size(); ++i) {
    const VekCrvLimits limits = curve_->ToMember(*members[i], GetLimits());
    for (std::size_t k = 1; k < samples.size(); ++k) {
      // Step 0 of an interval is step 5 of the one before, so only the first interval takes it.
      // Three samples thus give 11 parameters.
      for (int step = k == 1 ? 0 : 1; step <= kStepsPerSample; ++step) {
        const VekCrvParam param = VekCrvLimits{samples[k - 1], samples[k]}.At(double(step) / kStepsPerSample);
        const VekCrvParam facing = curve_->ToMember(*members[i], param);
        // Comparing with earlier members only takes each pair once.
        for (std::size_t j = 0; j < i; ++j) {
          const VekMathPoint point = members[j]->EvalPoint(curve_->ToMember(*members[j], param));
          gap = std::max(gap, DistanceNear(point, *members[i], facing, limits));
        }
      }
    }
  }
  return gap;
}

std::vector<VekFace*> VekEdge::GetFaces(const VekTopContext& context) const {
  std::vector<VekFace*> faces;
  ForEachUse(*this, context, [&](VekFace* face, VekOrientation) { AppendOnce(faces, face); });
  context.Sort(faces);
  return faces;
}

std::vector<VekFace*> VekEdge::GetFacesOnSide(VekOrientation side, const VekTopContext& context) const {
  std::vector<VekFace*> faces;
  ForEachUse(*this, context, [&](VekFace* face, VekOrientation own_side) {
    if (own_side == side) AppendOnce(faces, face);
  });
  context.Sort(faces);
  return faces;
}

// If more than two faces meet at the edge, this is the first other one in the context's order.
// Null means that no other face there uses it.
VekFace* VekEdge::GetOtherFace(const VekFace& face, const VekTopContext& context) const {
  for (VekFace* other : GetFaces(context)) {
    if (other != &face) return other;
  }
  return nullptr;
}

// Uses are counted rather than faces, so a seam, which one face uses twice, is not free. A pole is
// used once but is no open border.
bool VekEdge::IsFree(const VekTopContext& context) const {
  int uses = 0;
  ForEachUse(*this, context, [&](VekFace*, VekOrientation) { ++uses; });
  return uses == 1 && !IsPole();
}

VekGeometry* VekEdge::Clone(VekCloneManager& manager) const {
  VekEdge* image = Create(manager.GetFactory());
  if (curve_) image->curve_ = &manager.Image(*curve_);
  image->params_ = params_;
  // Going through SetVertex enters the image in the lists of the cloned vertices. Missing vertices
  // stay missing, so an incomplete edge can be cloned.
  for (const VekOrientation side : {kVekPositive, kVekNegative}) {
    if (const VekVertex* vertex = GetStartVertex(side)) image->SetVertex(side, manager.Image(*vertex));
  }
  image->junction_status_ = junction_status_;
  return image;
}

// Read takes the values back in exactly this order, so the two must change together.
void VekEdge::Write(VekObjectWriter& writer) const {
  if (!IsComplete()) ThrowIncomplete(*this, "cannot be written without its curve and vertices");
  writer.WriteObject(curve_);
  for (const VekCrvParam param : params_) writer.WriteDouble(param);
  for (const VekVertex* vertex : vertices_) writer.WriteObject(vertex);
  writer.WriteInt(static_cast<int>(junction_status_));
  WriteLinks(writer);
}

VekGeometry* VekEdge::Read(VekObjectReader& reader) {
  VekEdge* edge = Create(reader.GetFactory());
  VekEdgeCurve& curve = reader.ReadObject<VekEdgeCurve>();
  // The start is read in a statement of its own because C++ does not fix the order in which call
  // arguments are evaluated.
  const VekCrvParam start = reader.ReadDouble();
  edge->SetCurve(curve, start, reader.ReadDouble());
  for (const VekOrientation side : {kVekPositive, kVekNegative}) edge->SetVertex(side, reader.ReadObject<VekVertex>());
  edge->junction_status_ = static_cast<VekJunctionStatus>(reader.ReadInt(0, 2));
  edge->ReadLinks(reader);
  return edge;
}

// Nulls are left out because IsUnchangedSince dereferences whatever is listed.
void VekEdge::ListUsed(std::vector<const VekGeometry*>& used) const {
  if (curve_) used.push_back(curve_);
  for (const VekVertex* vertex : vertices_) {
    if (vertex) used.push_back(vertex);
  }
}
