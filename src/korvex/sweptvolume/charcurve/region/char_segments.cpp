/*
 * Walks the free edges of a characteristic-zone body and turns them into linked chains of
 * segments. NoxVswpCreateCharSegmentLoop picks a free edge not yet in the used list, advances a
 * walker to a corner and hands it to BuildLoop, which makes one segment per edge and a new chain
 * after each corner. One vertex test, NoxVswpIsSmoothCharVertex, decides both where chains break
 * and which end points look for an inner neighbour edge. Chains own their segments and segments
 * own their point records, while curves and surfaces are borrowed from the body. Seeded segments
 * are joined separately, by matching curve ends in NoxVswpLinkCharSegments.
 */
#include "sweptvolume/charcurve/region/char_segments.h"

#include <vek/base/error.h>
#include <vek/base/list.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

// A null list holds nothing, so callers can pass their optional list straight through.
bool Contains(const VekListPtrVekCell* list, const VekCell* cell) {
  return list && list->Locate(const_cast<VekCell*>(cell)) != 0;
}

/// Whether two surfaces are one surface up to a rigid placement: the same object, or elementary surfaces of one kind
/// with the same defining values.
bool IsSameSurface(const VekSurface& a, const VekSurface& b) {
  if (&a == &b) return true;
  // The casts of b below are dereferenced without a test and rely on this type check.
  if (a.GetType() != b.GetType()) return false;
  const double r = a.GetFactory().GetResolution();
  if (const auto* ca = VekCast<VekCylinder>(&a))
    return std::abs(ca->GetRadius() - VekCast<VekCylinder>(&b)->GetRadius()) < r;
  if (const auto* sa = VekCast<VekSphere>(&a))
    return std::abs(sa->GetRadius() - VekCast<VekSphere>(&b)->GetRadius()) < r;
  if (const auto* ta = VekCast<VekTorus>(&a)) {
    const auto* tb = VekCast<VekTorus>(&b);
    return std::abs(ta->GetMajorRadius() - tb->GetMajorRadius()) < r &&
           std::abs(ta->GetMinorRadius() - tb->GetMinorRadius()) < r;
  }
  if (const auto* ka = VekCast<VekCone>(&a)) {
    const auto* kb = VekCast<VekCone>(&b);
    return std::abs(ka->GetRadius() - kb->GetRadius()) < r && std::abs(ka->GetHalfAngle() - kb->GetHalfAngle()) < 1e-9;
  }
  // Any two planes can be laid on each other, so no values are compared. A surface of a kind not
  // listed here matches only itself, through the pointer test at the top.
  return VekCast<VekPlane>(&a) != nullptr;
}

std::vector<VekEdge*> EdgesAround(const VekVertex& vertex, const VekBody& body) { return vertex.GetEdges(body); }

/// The walk along the free boundary of a characteristic-zone body.
struct NoxVswpFreeEdgeWalker {
  // The value 2 means not set yet; Set reports anything but 1 and -1.
  short edge_orientation = 2;
  const VekEdge* edge = nullptr;
  short face_orientation = 2;
  const VekFace* face = nullptr;
  // The edge at which BuildLoop considers the loop closed. Advance leaves it alone; it has to be
  // assigned after the walker has reached its corner and before BuildLoop runs.
  const VekEdge* start_edge = nullptr;
  // Shell and body must be filled in before the first Set, which asks the shell for the face's
  // orientation.
  const VekShell* shell = nullptr;
  const VekBody* body = nullptr;

  /// The walk goes from the end vertex to the start vertex when the product of the orientations is 1.
  bool Backwards() const { return face_orientation * edge_orientation == 1; }
  // With face orientation 1 and edge side -1 the product is -1 and the walk starts at the edge's
  // start vertex; turning the face over in the shell (-1 and -1) gives 1 and starts it at the end
  // vertex.
  const VekVertex& WalkStart() const { return Backwards() ? *edge->GetEndVertex() : *edge->GetStartVertex(); }
  const VekVertex& WalkEnd() const { return Backwards() ? *edge->GetStartVertex() : *edge->GetEndVertex(); }

  void Set(const VekEdge& next_edge, const VekFace& next_face) {
    edge = &next_edge;
    face = &next_face;
    face_orientation = next_face.GetOrientationIn(*shell);
    edge_orientation = next_face.GetSideOf(next_edge);
    if (face_orientation != 1 && face_orientation != -1) VekNoxnull();
    if (edge_orientation != 1 && edge_orientation != -1) VekNoxnull();
  }

  /// The free edge that continues the boundary through the walk-end vertex.
  void Advance() {
    // Exactly one other free edge may meet the walk-end vertex. An edge that the vertex lists
    // twice counts once, but two different ones make the continuation ambiguous and throw.
    const VekEdge* found = nullptr;
    for (const VekEdge* other : EdgesAround(WalkEnd(), *body)) {
      if (other == edge || !other->IsFree(*body)) continue;
      if (found && found != other) ThrowRegionFailure("two free edges leave one vertex of the characteristic zone");
      found = other;
    }
    if (!found) {
      // A closed edge meets itself.
      if (edge->IsClosed()) return;
      ThrowRegionFailure("the free boundary of the characteristic zone is not closed");
    }
    // A free edge bounds the zone on one side, so its first face is the face the walk continues
    // on.
    const std::vector<VekFace*> faces = found->GetFaces(*body);
    Set(*found, *faces.front());
  }
};

/// The p-curve of an edge on its face, as the edge runs with sign +1.
VekPCurveSpan FacePCurve(const VekEdge& edge, const VekFace& face) {
  // Segments are built on p-curves, so an edge without one cannot be represented and stops the
  // whole construction.
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span || !span->curve) ThrowRegionFailure("a boundary edge of the characteristic zone has no p-curve");
  return *span;
}

struct ChainSurface {
  VekSurface* surface = nullptr;
  short orientation = 1;
  VekSurLimits limits;
};

ChainSurface ChainSurfaceOf(const NoxVswpFreeEdgeWalker& walker) {
  ChainSurface result;
  result.surface = walker.face->GetSurface();
  if (!result.surface) ThrowRegionFailure("a face of the characteristic zone has no surface");
  // Combines the face's orientation in the shell with its sense on the surface: a face reversed in
  // both (-1 and -1) gives 1.
  result.orientation = static_cast<short>(walker.face_orientation * walker.face->GetSense());
  result.limits = walker.face->Get2DBoundingBox();
  return result;
}

/// The point record at a vertex of the current edge, with the inner edge that meets the boundary there at a corner.
NoxVswpCharSegPoint* MakeEndPoint(const NoxVswpFreeEdgeWalker& walker, const VekPCurve& curve, double t,
                                  const VekVertex& vertex, bool corner) {
  auto* point = new NoxVswpCharSegPoint();
  // The position comes from the vertex, not from evaluating the surface at u and v, so two
  // segments that share a vertex get identical end positions.
  point->position = vertex.GetPosition();
  point->t = t;
  const VekSurParam uv = curve.EvalUV(t);
  point->u = uv.u;
  point->v = uv.v;
  if (!corner) return point;
  for (const VekEdge* other : walker.face->GetEdges()) {
    // Skips the boundary edge itself and the free edges, which leaves inner edges of this face.
    // The first one that ends at the vertex and has a p-curve is taken; if there is none, the
    // neighbour stays null even at a corner.
    if (other == walker.edge || other->GetSideOf(vertex) == 0 || other->IsFree(*walker.body)) continue;
    if (other->GetStartVertex() != &vertex && other->GetEndVertex() != &vertex) continue;
    const std::optional<VekPCurveSpan> span = other->GetPCurveOn(*walker.face);
    if (!span || !span->curve) continue;
    point->neighbour = span->curve;
    point->neighbour_low = span->start;
    point->neighbour_high = span->end;
    // The parameter on the neighbour curve that belongs to the shared vertex, so w is one of the
    // two range values stored above.
    point->w = other->GetStartVertex() == &vertex ? span->start : span->end;
    break;
  }
  return point;
}

NoxVswpCharSeg* MakeSegment(const NoxVswpFreeEdgeWalker& walker) {
  const VekPCurveSpan span = FacePCurve(*walker.edge, *walker.face);
  const bool backwards = walker.Backwards();
  // The span follows the edge, so a backwards walk swaps its ends and negates its orientation. A
  // span from 0 to 2 with orientation 1, walked backwards, gives t_start 2, t_end 0 and
  // orientation -1.
  const double t_start = backwards ? span.end : span.start;
  const double t_end = backwards ? span.start : span.end;
  const short orientation = static_cast<short>(backwards ? -span.orientation : span.orientation);
  // These are the limits of the whole p-curve, not of the edge's span on it. The part the edge
  // covers is given by t of the two end points.
  const VekCrvLimits limits = span.curve->GetLimits();
  const VekVertex& from = walker.WalkStart();
  const VekVertex& to = walker.WalkEnd();
  NoxVswpCharSegPoint* start =
      MakeEndPoint(walker, *span.curve, t_start, from, !NoxVswpIsSmoothCharVertex(from, *walker.body));
  NoxVswpCharSegPoint* end = MakeEndPoint(walker, *span.curve, t_end, to, !NoxVswpIsSmoothCharVertex(to, *walker.body));
  return new NoxVswpCharSeg(span.curve, limits, orientation, start, end);
}

void Append(NoxVswpCharSeg*& first, NoxVswpCharSeg*& last, NoxVswpCharSeg* segment) {
  if (last) {
    last->next = segment;
  } else {
    first = segment;
  }
  last = segment;
}

// An edge may become a segment once; meeting it again in the list raises the null report.
void Take(VekListPtrVekCell* used, const VekEdge* edge) {
  if (!used) return;
  if (Contains(used, edge)) VekNoxnull();
  used->Append(const_cast<VekEdge*>(edge));
}

// Makes two passes from start_edge: a probe counts the corners, because the way chains are cut
// depends on the total, then the walker builds the segments. With one_chain it stops after the
// first chain.
NoxVswpCharSegChain* BuildLoop(NoxVswpFreeEdgeWalker walker, bool one_chain, VekListPtrVekCell* used) {
  // Corner count, once round the loop.
  int corners = 0;
  {
    NoxVswpFreeEdgeWalker probe = walker;
    int guard = 0;
    do {
      if (!NoxVswpIsSmoothCharVertex(probe.WalkStart(), *probe.body)) ++corners;
      probe.Advance();
      // A walk that enters a cycle without start_edge would run forever; the count turns that into
      // a failure.
      if (++guard > 100000) ThrowRegionFailure("the free boundary of the characteristic zone does not close");
    } while (probe.edge != walker.start_edge);
  }
  // A loop with no corner or one cannot be divided between two corners. Each of its edges then
  // becomes a chain of its own: four edges with one corner give four chains, while four edges with
  // two corners give two.
  const bool smooth_loop = corners < 2;

  NoxVswpCharSegChain* head = nullptr;
  NoxVswpCharSegChain* tail = nullptr;
  const auto close_chain = [&](const ChainSurface& surface, NoxVswpCharSeg* first) {
    auto* chain = new NoxVswpCharSegChain(surface.surface, surface.orientation, surface.limits, VekSurParamMap{}, first,
                                          smooth_loop);
    if (tail) {
      tail->next = chain;
      chain->previous = tail;
    } else {
      head = chain;
    }
    tail = chain;
  };
  bool done = false;
  while (!done) {
    // Read before the inner loop, because Advance moves the walker on to other faces while the
    // chain still belongs to the surface it began on.
    const ChainSurface surface = ChainSurfaceOf(walker);
    NoxVswpCharSeg* first = nullptr;
    NoxVswpCharSeg* last = nullptr;
    for (;;) {
      Append(first, last, MakeSegment(walker));
      Take(used, walker.edge);
      // Must be evaluated before Advance, which replaces the edge whose end vertex is tested here.
      const bool continues = !smooth_loop && NoxVswpIsSmoothCharVertex(walker.WalkEnd(), *walker.body);
      walker.Advance();
      // Tested ahead of the corner result, so coming back to the start ends the last chain and the
      // loop together. A closed edge gets here at once, since Advance leaves it in place.
      if (walker.edge == walker.start_edge) {
        done = true;
        break;
      }
      if (!continues) break;
    }
    close_chain(surface, first);
    if (one_chain) break;
  }
  // Closes the ring. A single chain becomes its own predecessor and successor, which the deletion
  // loop relies on to recognise the end.
  head->previous = tail;
  tail->next = head;
  return head;
}

}  // namespace

NoxVswpCharSegPoint::NoxVswpCharSegPoint(const VekPCurve& curve, double param) : t(param) {
  const VekSurParam uv = curve.EvalUV(param);
  u = uv.u;
  v = uv.v;
  position = curve.GetSurface().EvalPoint(uv);
}

NoxVswpCharSeg::NoxVswpCharSeg(const VekPCurve* c, const VekCrvLimits& range, short o, NoxVswpCharSegPoint* s,
                               NoxVswpCharSegPoint* e)
    : curve(c), orientation(o), low(range.low), high(range.high), start(s), end(e) {
  // Ends are made only when both are absent. With low 0, high 3 and orientation -1 the start lies
  // at t = 3 and the end at t = 0.
  if (!start && !end && curve) {
    start = new NoxVswpCharSegPoint(*curve, orientation == 1 ? low : high);
    end = new NoxVswpCharSegPoint(*curve, orientation == 1 ? high : low);
  }
}

NoxVswpCharSeg::~NoxVswpCharSeg() {
  delete start;
  // One record may serve as both ends, and must then be freed once.
  if (end != start) delete end;
}

void NoxVswpCharSeg::SetStartPoint(NoxVswpCharSegPoint* point) {
  if (point != start) delete start;
  start = point;
}

void NoxVswpCharSeg::SetEndPoint(NoxVswpCharSegPoint* point) {
  if (point != end) delete end;
  end = point;
}

NoxVswpCharSegChain::NoxVswpCharSegChain(VekSurface* s, short o, const VekSurLimits& l, const VekSurParamMap& map,
                                         NoxVswpCharSeg* f, bool smooth)
    : smooth_loop(smooth), surface(s), orientation(o), limits(l), transformation(map), first(f) {
  if (!surface || !first) VekNoxnull();
}

// Accepts an open list as well as a ring: the walk stops at null or on returning to the first
// segment.
NoxVswpCharSegChain::~NoxVswpCharSegChain() {
  NoxVswpCharSeg* segment = first;
  while (segment) {
    NoxVswpCharSeg* next = segment->next;
    delete segment;
    segment = next == first ? nullptr : next;
  }
}

int NoxVswpCharSegChain::GetNbSegments() const {
  int count = 0;
  for (const NoxVswpCharSeg* s = first; s; s = s->next == first ? nullptr : s->next) ++count;
  return count;
}

const NoxVswpCharSeg& NoxVswpCharSegChain::GetSegment(int i) const {
  const NoxVswpCharSeg* s = first;
  // Stepping back on to the first segment yields null, so in a ring of three, index 3 fails
  // instead of wrapping to segment 0. A negative index skips this loop and is caught below.
  for (int k = 0; s && k < i; ++k) s = s->next == first ? nullptr : s->next;
  if (i < 0 || !s) ThrowRegionFailure("a characteristic segment index lies past the chain");
  return *s;
}

bool NoxVswpCharSegChain::IsSegmentForward(int i) const {
  const short o = GetSegment(i).orientation;
  if (o != 1 && o != -1) VekNoxnull();
  return o == 1;
}

// The outputs keep the walking order, so start is the larger value on a segment that runs against
// its curve.
VekCrvLimits NoxVswpCharSegChain::GetSegmentParameters(int i, double& start, double& end) const {
  const NoxVswpCharSeg& s = GetSegment(i);
  if (!s.start || !s.end) ThrowRegionFailure("a characteristic segment has no end points");
  start = s.start->t;
  end = s.end->t;
  return VekCrvLimits::Between(start, end);
}

VekCrvLimits NoxVswpCharSegChain::GetSegmentRange(int i) const {
  const NoxVswpCharSeg& s = GetSegment(i);
  return {s.low, s.high};
}

void NoxVswpCharSegChain::GetSegmentPoints(int i, VekMathPoint& start, VekMathPoint& end) const {
  const NoxVswpCharSeg& s = GetSegment(i);
  if (!s.start || !s.end) ThrowRegionFailure("a characteristic segment has no end points");
  start = s.start->position;
  end = s.end->position;
}

void NoxVswpCharSegChain::GetSegmentSurfaceParams(int i, VekSurParam& start, VekSurParam& end) const {
  const NoxVswpCharSeg& s = GetSegment(i);
  if (!s.start || !s.end) ThrowRegionFailure("a characteristic segment has no end points");
  start = {s.start->u, s.start->v};
  end = {s.end->u, s.end->v};
}

bool NoxVswpCharSegChain::IsSmoothEnd(bool start_wanted, int i) const {
  const NoxVswpCharSeg& s = GetSegment(i);
  const NoxVswpCharSegPoint* point = start_wanted ? s.start : s.end;
  if (!point) ThrowRegionFailure("a characteristic segment has no end points");
  // Tests the stored neighbour, not the geometry: a corner at which no inner edge was found also
  // counts as smooth here.
  return point->neighbour == nullptr;
}

// At an end without a neighbour the range is 0 to 0 and w is 0, so check the returned pointer
// before using them.
const VekPCurve* NoxVswpCharSegChain::GetEndNeighbour(bool start_wanted, int i, VekCrvLimits& range, double& w) const {
  const NoxVswpCharSeg& s = GetSegment(i);
  const NoxVswpCharSegPoint* point = start_wanted ? s.start : s.end;
  if (!point) ThrowRegionFailure("a characteristic segment has no end points");
  range = {point->neighbour_low, point->neighbour_high};
  w = point->w;
  return point->neighbour;
}

std::vector<double> NoxVswpCharSegChain::GradedBreakTimes(double start, double high, double eps) const {
  std::vector<double> times;
  // An age of zero would never grow by doubling and the loop below would not end.
  if (!(saddle_age > 0)) return times;
  const double opened = start - saddle_age;
  // With start 1.0, age 0.01, high 1.05 and eps 0.001 the saddles opened at 0.99, and the times
  // are 1.01 and 1.03; the next, 1.07, is past the limit.
  for (double age = 2 * saddle_age; opened + age < high - eps; age *= 2) times.push_back(opened + age);
  return times;
}

// Smooth needs exactly two free edges at the vertex, nearly parallel tangents along the boundary,
// and one underlying surface: either both free edges lie on the same surface object, or every
// inner edge there separates matching surfaces.
bool NoxVswpIsSmoothCharVertex(const VekVertex& vertex, const VekBody& body) {
  int free_count = 0;
  std::vector<const VekSurface*> surfaces;
  VekMathVector tangents[2];
  bool same_surface = true;
  for (const VekEdge* edge : EdgesAround(vertex, body)) {
    const std::vector<VekFace*> faces = edge->GetFaces(body);
    if (faces.size() == 1 && edge->IsFree(body)) {
      const VekFace& face = *faces.front();
      if (std::find(surfaces.begin(), surfaces.end(), face.GetSurface()) == surfaces.end()) {
        surfaces.push_back(face.GetSurface());
      }
      if (free_count < 2) {
        // The tangent along the loop of the face, so that both free edges point along the boundary.
        const VekOrientation side = face.GetSideOf(*edge);
        const VekOrientation in_shell = face.GetOrientationIn(body);
        const VekMathVector t = edge->GetTangent(edge->GetParamAt(vertex), side);
        // A face reversed in the shell runs its loop the other way; without the sign change its
        // tangent would oppose the other one and a smooth passage would look like a fold.
        tangents[free_count] = in_shell == -1 ? -t : t;
      }
      ++free_count;
    } else if (faces.size() >= 2) {
      if (!IsSameSurface(*faces[0]->GetSurface(), *faces[1]->GetSurface())) same_surface = false;
    }
  }
  if (free_count != 2) return false;
  if (!same_surface && surfaces.size() != 1) return false;
  const VekMathVector& t1 = tangents[0];
  const VekMathVector& t2 = tangents[1];
  // The tangents need not be unit vectors, so the squared sine of their angle is compared with
  // 0.05, about 12.9 degrees. A turn of 10 degrees (0.030) is smooth, one of 15 (0.067) is a
  // corner. The dot product rejects a boundary that doubles back, whose cross product is small
  // too.
  return t1.Dot(t2) >= 0 && t1.Cross(t2).SquareNorm() < 0.05 * t1.SquareNorm() * t2.SquareNorm();
}

// Each call builds at most one loop. To visit every loop, call it again with the same list until
// it returns null; without a list, each call finds the same first free edge again.
NoxVswpCharSegChain* NoxVswpCreateCharSegmentLoop(const VekBody& body, const VekEdge* start_edge,
                                                  VekListPtrVekCell* used) {
  for (const VekDomain* domain : body.GetDomains()) {
    if (domain->GetDimension() != 2) ThrowRegionFailure("a characteristic zone holds a domain that is not a shell");
    const auto* shell = VekCast<VekShell>(domain);
    if (!shell) ThrowRegionFailure("a characteristic zone holds a domain that is not a shell");
    for (const VekOriented<VekFace> oriented : shell->GetOrientedFaces()) {
      const VekFace& face = *oriented.cell;
      for (const VekOrientedEdge& oriented_edge : face.GetOrientedEdges()) {
        const VekEdge* edge = oriented_edge.cell;
        if (start_edge && edge != start_edge) continue;
        if (Contains(used, edge) || !edge->IsFree(body)) continue;
        if (edge->GetFaces(body).front() != &face) ThrowRegionFailure("a free edge is not on the face that holds it");
        NoxVswpFreeEdgeWalker walker;
        walker.shell = shell;
        walker.body = &body;
        walker.Set(*edge, face);
        // Remembers where the search for a corner began. Returning to this edge means the loop has
        // no corner, and it then serves as the start itself. Otherwise the chain can begin at an
        // edge beyond the one first picked.
        const VekEdge* first = walker.edge;
        // Forward to the start of a chain: the first edge whose walk-start vertex is a corner.
        while (NoxVswpIsSmoothCharVertex(walker.WalkStart(), body)) {
          walker.Advance();
          if (walker.edge == first) break;
        }
        walker.start_edge = walker.edge;
        return BuildLoop(walker, start_edge != nullptr, used);
      }
    }
  }
  return nullptr;
}

void NoxVswpDeleteCharSegmentLoop(NoxVswpCharSegChain* first) {
  NoxVswpCharSegChain* chain = first;
  while (chain) {
    // The successor is read before the chain is freed, and coming round to the first pointer ends
    // the walk.
    NoxVswpCharSegChain* next = chain->next;
    delete chain;
    chain = next == first ? nullptr : next;
  }
}

// Ends are compared as curve points at low and high, not through the point records, so each
// segment's range must already stop at its real ends. A distance equal to the tolerance does not
// link.
bool NoxVswpLinkCharSegments(NoxVswpCharSeg*& head, NoxVswpCharSeg* segment, double tolerance) {
  if (!head || !segment || !segment->curve || !segment->end) {
    VekNoxnull();
    return false;
  }
  const VekMathPoint segment_start =
      segment->curve->EvalPoint(segment->orientation == 1 ? segment->low : segment->high);
  // The segment may bring followers of its own; the end that has to meet the chain is the end of
  // the last of them.
  NoxVswpCharSeg* last = segment;
  while (last->next && last->next != segment) last = last->next;
  const VekMathPoint chain_end = last->curve->EvalPoint(last->orientation == 1 ? last->high : last->low);
  for (NoxVswpCharSeg* g = head; g; g = g->next == head ? nullptr : g->next) {
    const VekMathPoint g_start = g->curve->EvalPoint(g->orientation == 1 ? g->low : g->high);
    const VekMathPoint g_end = g->curve->EvalPoint(g->orientation == 1 ? g->high : g->low);
    if (chain_end.DistanceTo(g_start) < tolerance) {
      // A new piece can go in front of the head alone. Meeting the start of a later segment would
      // mean inserting into the middle, which is refused.
      if (g != head) {
        VswpTrace(0, "\t\tUnexpected sequence of characteristic segments.\n");
        ThrowRegionFailure("seeded characteristic segments arrive out of sequence");
      }
      last->next = g;
      head = segment;
      return true;
    }
    if (segment_start.DistanceTo(g_end) < tolerance) {
      // Likewise a piece can follow only a segment that has no successor yet; head stays unchanged
      // in this case.
      if (g->next) {
        VswpTrace(0, "\t\tUnexpected sequence of characteristic segments.\n");
        ThrowRegionFailure("seeded characteristic segments arrive out of sequence");
      }
      g->next = segment;
      if (last->next == g) VswpTrace(0, "\t\tPeriodic characteristic segment.\n");
      return true;
    }
  }
  return false;
}

}  // namespace korvex::sweptvolume
