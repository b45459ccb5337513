/*
 * Splits silhouette wires on a support surface into domains, decides which of them the bodies
 * cover, and writes the answer to the edges as types and sides. DisconnectWires runs the loop
 * engine, walks the outside and then the domains, and hands the covered flags to the steps that
 * spread openness and fill in sides. The engine stays in last_, so the queries for free wires
 * answer for the latest call. MakeShadowFaces runs an engine of its own over wires already typed
 * and turns the domains on their shadow side into faces.
 */
#include "silhouette/screen/shadow_disconnection.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/hidden_line/lines_through_bodies.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <set>

#include "silhouette/failure_cause.h"
#include "silhouette/inspection.h"
#include "silhouette/level_flags.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {
namespace {

using DomainWires = VekTopDiscoWireOper::DomainWires;

VekSilhTypedEdgeAttrib* FirstTyped(const VekEdge& edge) { return VekSilhTypedEdgeAttrib::Next(edge, nullptr); }

/// The side of an edge as its wire runs; a contradiction stays one.
int SideInWire(const VekOrientedEdge& edge) {
  // The stored side refers to the edge's own direction, so an edge that the wire runs backwards
  // flips it: side 1 with orientation -1 gives -1. An edge without a typed attribute gives 0.
  const VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge.cell);
  const int side = typed ? typed->GetSide() : 0;
  return side == kContradictorySide ? side : side * edge.orientation;
}

// One matching edge is enough. The unknown type is excluded by name, so that bits it may share
// with the asked type do not count as a match.
bool HasType(const VekWire& wire, int type) {
  for (const VekEdge* edge : wire.GetEdges())
    if (const VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge);
        typed && (typed->types & type) && typed->types != VekUnknownSilhType)
      return true;
  return false;
}

/// How many wires of a boundary run forward in it.
std::ptrdiff_t CountForward(const DomainWires& boundary) {
  return std::count_if(boundary.wires.begin(), boundary.wires.end(),
                       [](const VekTopDiscoWireOper::BoundaryWire& wire) { return wire.orientation == 1; });
}

/// Whether a wire of a boundary breaks the rule that the shadow lies on its other side.
bool Violates(const VekTopDiscoWireOper::DomainWires& boundary, std::size_t k) {
  // A hanging wire has the same domain on both sides, so a shadow on just one of them already
  // breaks the rule.
  const bool hanging = boundary.wires[k].orientation == DomainWires::kHanging;
  for (const VekOrientedEdge& edge : boundary.wires[k].wire->GetOrientedEdges()) {
    const int side = SideInWire(edge);
    // For a loop wire the shadow must not lie on the domain's side. With wire orientation 1, an
    // edge run backwards with stored side -1 has side 1 in the wire and violates; an edge of side
    // 0 passes.
    if (hanging ? side != 0 : side == boundary.wires[k].orientation || side == kContradictorySide) return true;
  }
  return false;
}

/// Types the edges of a domain's boundary: on the outer boundary external, with their counts; inside, the hanging
/// wires inner, and the loops internal or inner by how many covered domains they bound. External edges stay so.
void TypeBoundaryEdges(const VekTopDiscoWireOper::DomainWires& boundary, bool outer) {
  for (std::size_t k = 0; k < boundary.wires.size(); ++k) {
    const bool hanging = boundary.wires[k].orientation == DomainWires::kHanging;
    // Leaving the loop here relies on the hanging wires coming last in the list, as the tests of
    // wires.back() do too.
    if (outer && hanging) break;
    for (const VekEdge* edge : boundary.wires[k].wire->GetEdges()) {
      VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge);
      if (!typed) continue;
      if (outer) {
        typed->SetTypesAll(VekExternalSilhType);
        typed->IncrementCount();
      } else if (typed->types != VekExternalSilhType) {
        if (hanging) {
          typed->SetTypesAll(VekInnerSilhType);
        } else {
          typed->IncrementCount();
          // The count must be raised before it is read. From 0, the first covered domain makes it
          // 1 and the edge internal; a covered domain on the other side makes it 2, and the edge
          // becomes inner.
          typed->SetTypesAll(typed->count == 1 ? VekInternalSilhType : VekInnerSilhType);
        }
      }
    }
  }
}

}  // namespace

VekSilhShadowDisconnector::VekSilhShadowDisconnector(VekSilhShadowView view, const VekTolerance& tolerance)
    : view_(std::move(view)), tolerance_(tolerance) {
  // Reads view_, because the parameter has been moved from. Without a factory loops_ stays null,
  // and both DisconnectWires and IsFaceShadowed then return kVekFail.
  if (view_.factory) loops_ = std::make_unique<VekTopLoopUtilOper>(view_.configuration, *view_.factory, tolerance_);
}

// Defined here because the header only forward-declares VekLinesThroughBodies, and the unique_ptr
// needs the complete type to delete it.
VekSilhShadowDisconnector::~VekSilhShadowDisconnector() = default;

VekStatus VekSilhShadowDisconnector::DisconnectWires(const VekBody& wires, bool locked_orientation,
                                                     const VekSurface& support, int sign, int selection_types) {
  last_ = VekTopDiscoWireOper::Create(&wires, nullptr, nullptr, &support, sign, view_.configuration, tolerance_);
  // Set ahead of the early return, so that a call that cannot start is not remembered with the
  // status of the one before.
  last_status_ = kVekFail;
  if (!last_ || !loops_) return kVekFail;
  const DisconnectionDebugFlags debug{GetDebugLevel()};
  if (debug.keeps_hanging_wires) last_->KeepHangingWires();
  last_status_ = last_->Run();
  if (last_status_ != kVekOk) {
    FailureCause::Note("the projected silhouette could not be arranged into loops");
    // Finding no domain is a failure for the caller, so the milder kVekFalse is not passed on.
    if (last_status_ == kVekFalse) last_status_ = kVekFail;
    if (debug.keeps_failed) BuildDebugBodies(support, sign);
    return last_status_;
  }
  DomainCovering covering;
  // Domains start as not covered. If the walk stops early, the ones it has not reached keep that
  // value, and the steps below read them as open.
  covering.covered.assign(last_->GetNumberOfDomains(), false);
  const VekStatus walk = WalkDomains(locked_orientation, support, covering);
  if (walk == kVekOk && (selection_types & VekInnerSilhType)) TypeSidedHangingWires();
  // Runs after a failed walk too, on what was found up to then. It needs the finished covered
  // flags, since it may replace the internal type given in the walk by the external one.
  SpreadOpenness(covering);
  // With a locked orientation the direction of the wires already tells the shadow side, so no side
  // is filled in.
  if (!locked_orientation) SideEdgesAroundCovered(covering);
  // The steps above move the engine's current domain. GetFreeSidedWires later asks for the
  // boundary without choosing a domain and counts on getting the outside.
  last_->ResetCurrentDomain();
  if ((debug.keeps_failed && walk != kVekOk) || debug.keeps_every) BuildDebugBodies(support, sign);
  // A failed walk is what starts the rescue, whatever the later steps gave.
  last_status_ = walk;
  return walk;
}

VekStatus VekSilhShadowDisconnector::WalkDomains(bool locked_orientation, const VekSurface& support,
                                                 DomainCovering& covering) {
  const int domains = static_cast<int>(covering.covered.size());
  // The outside, then each domain.
  for (int domain = -1; domain < domains; ++domain) {
    // Index -1 stands for the outside, which the engine gives when no domain is current.
    domain < 0 ? last_->ResetCurrentDomain() : last_->SetCurrentDomain(domain);
    VekTopDiscoWireOper::DomainWires boundary;
    if (last_->GetDomainWires(true, boundary) != kVekOk || boundary.wires.empty()) {
      FailureCause::Note("a region of the projected silhouette has no boundary");
      return kVekFail;
    }
    if (domain < 0) {
      // Checked before anything is typed, so a wrong outer boundary leaves the types of the edges
      // as they were.
      if (!OuterBoundaryHolds(boundary, locked_orientation)) return kVekFail;
      // Has to come before the domains: JudgeDomain recognises a domain that touches the outside
      // by these external types.
      TypeBoundaryEdges(boundary, true);
      continue;
    }
    if (JudgeDomain(domain, boundary, locked_orientation, support, covering) != kVekOk) return kVekFail;
  }
  return kVekOk;
}

bool VekSilhShadowDisconnector::OuterBoundaryHolds(const VekTopDiscoWireOper::DomainWires& boundary,
                                                   bool locked_orientation) {
  bool violated = false;
  std::size_t culprit = 0;
  if (locked_orientation) {
    // The shadow lies to the left of locked wires, so a wire that runs forward round the outside
    // would put the shadow out there, and a hanging wire would have it on one side within the
    // outside.
    violated = boundary.wires.back().orientation == DomainWires::kHanging || CountForward(boundary) > 0;
  } else {
    for (; culprit < boundary.wires.size() && !violated; ++culprit) violated = Violates(boundary, culprit);
    // The loop steps once more after the wire that fails. A violation at index 2 leaves culprit at
    // 3, and this brings it back to 2.
    --culprit;
  }
  if (!violated) return true;
  // Where, so that the failure says where to look: the middle of the first edge of the wire that breaks it.
  const VekOrientedEdge first = boundary.wires[culprit].wire->GetOrientedEdges().front();
  const VekMathPoint near = first->GetPoint(first->GetSpan().At(0.5));
  // The origin cells go along with the point, so that the note refers to the cells the wire's
  // edges come from and not to the projected edges.
  FailureCause::Note(VekText("the shadow side of the outer outline faces away from the shadow near (", near.x, ", ",
                             near.y, ", ", near.z, ")"),
                     OriginCellsOf(boundary.wires[culprit].wire->GetEdges()));
  return false;
}

// The sides on the boundary decide first, as they cost no sight line. A line is cast only for a
// domain whose boundary does not already put the shadow inside it.
VekStatus VekSilhShadowDisconnector::JudgeDomain(int domain, const VekTopDiscoWireOper::DomainWires& boundary,
                                                 bool locked_orientation, const VekSurface& support,
                                                 DomainCovering& covering) const {
  // With locked wires, one that runs forward has the domain on its left, where the shadow is. A
  // hanging wire lies within the domain, and so does the shadow on its left.
  bool violated =
      locked_orientation && (boundary.wires.back().orientation == DomainWires::kHanging || CountForward(boundary));
  bool has_external = false;
  // Stops at the first violation, which may leave has_external incomplete. That does no harm, as
  // the flag is read only for an open domain, whose wires have then been gone through to the last.
  for (std::size_t k = 0; k < boundary.wires.size() && !violated; ++k) {
    violated = Violates(boundary, k);
    if (!violated && HasType(*boundary.wires[k].wire, VekExternalSilhType)) has_external = true;
  }
  if (violated) {
    covering.covered[domain] = true;
  } else {
    const VekSilhWireLoops loops = boundary.AsLoops();
    VekSurParam inner;
    // The first try wants a point well away from the boundary, where the sight line gives a clear
    // answer. A domain too narrow for that gets a second try with the far smaller clearance of the
    // resolution.
    VekStatus found = loops_->FindInnerPoint(support, loops, tolerance_.CoarseLength(), inner);
    if (found != kVekOk) found = loops_->FindInnerPoint(support, loops, tolerance_.Resolution(), inner);
    // Stays true when neither try finds a point, so a domain too thin to hold one counts as
    // covered.
    bool shadowed = true;
    // A sight line that cannot be asked decides nothing: the domain would pass for open.
    if (found == kVekOk && IsPointShadowed(support.EvalPoint(inner), shadowed) != kVekOk) {
      FailureCause::Note("a line of sight through a region of the screen could not be cast");
      return kVekFail;
    }
    covering.covered[domain] = shadowed;
  }
  if (covering.covered[domain]) {
    TypeBoundaryEdges(boundary, false);
  } else if (has_external) {
    // These are the seeds for SpreadOpenness. An open domain without an external edge is left out
    // here and joins only if the spreading reaches it.
    covering.open_with_external.push_back(domain);
  }
  return kVekOk;
}

// Sets the inner type whatever the walk gave, but only where a side is known; hanging edges
// without one keep their types.
void VekSilhShadowDisconnector::TypeSidedHangingWires() {
  for (VekWire* wire : last_->GetHangingWires())
    for (const VekEdge* edge : wire->GetEdges())
      if (VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge); typed && typed->GetSide() != kUnknownSide)
        typed->SetTypesAll(VekInnerSilhType);
}

// A covered domain next to an open one that is linked to the outside has an outline there, not a
// hole, so the edges between them turn from internal to external. Open domains that the spreading
// does not reach keep internal edges around them.
void VekSilhShadowDisconnector::SpreadOpenness(DomainCovering& covering) {
  // Openness spreads from the open domains that touch the outside; covered neighbours are then external.
  std::vector<int>& open = covering.open_with_external;
  // Wires already crossed from one open domain to another, so that they are not looked at again
  // from the far side.
  std::set<const VekWire*> seen;
  // The list grows while it is walked, so it is read by index, and the domain number is copied
  // before push_back can move the storage.
  for (std::size_t i = 0; i < open.size(); ++i) {
    const int domain = open[i];
    last_->SetCurrentDomain(domain);
    VekTopDiscoWireOper::DomainWires boundary;
    if (last_->GetDomainWires(false, boundary) != kVekOk) break;
    for (std::size_t k = 0; k < boundary.wires.size(); ++k) {
      const int neighbour = boundary.wires[k].neighbour;
      // A negative neighbour is the outside, and a neighbour equal to the domain means that the
      // wire has the domain on both sides. Neither leads anywhere new.
      if (seen.count(boundary.wires[k].wire) || neighbour < 0 || neighbour == domain) continue;
      if (!covering.covered[neighbour]) {
        // The search keeps a domain from being queued twice, which is what ends the loop. From
        // {0}, two wires that both lead to open domain 2 give {0, 2}.
        if (std::find(open.begin(), open.end(), neighbour) == open.end()) open.push_back(neighbour);
        seen.insert(boundary.wires[k].wire);
      } else {
        for (const VekEdge* edge : boundary.wires[k].wire->GetEdges())
          if (VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge)) typed->SetTypesAll(VekExternalSilhType);
      }
    }
  }
}

void VekSilhShadowDisconnector::SideEdgesAroundCovered(const DomainCovering& covering) {
  // The unsided edges between a covered domain and an open one take the side of the covered domain.
  const int domains = static_cast<int>(covering.covered.size());
  for (int domain = 0; domain < domains; ++domain) {
    if (!covering.covered[domain]) continue;
    last_->SetCurrentDomain(domain);
    VekTopDiscoWireOper::DomainWires boundary;
    if (last_->GetDomainWires(false, boundary) != kVekOk) break;
    for (std::size_t k = 0; k < boundary.wires.size(); ++k) {
      const int neighbour = boundary.wires[k].neighbour;
      // Between two covered domains there is no single shadow side. The outside has a negative
      // index and is treated as open.
      if (neighbour >= 0 && covering.covered[neighbour]) continue;
      for (const VekOrientedEdge& edge : boundary.wires[k].wire->GetOrientedEdges()) {
        VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge.cell);
        // The product turns the side back into the edge's own direction, the reverse of
        // SideInWire. A wire of orientation -1 with an edge run backwards stores 1, which
        // SideInWire reads as -1, the side of the covered domain. Sides already known are kept.
        if (typed && typed->GetSide() == kUnknownSide)
          typed->SetSideAll(boundary.wires[k].orientation * edge.orientation);
      }
    }
  }
}

int VekSilhShadowDisconnector::GetDebugLevel() const {
  // The switch is read once, on the first call; a later change to it has no effect, while
  // view_.debug is still looked at for each object.
  static const int level = VekMathDebug::GetInt("ShadowDbgLevel");
  return std::max(level, view_.debug);
}

void VekSilhShadowDisconnector::BuildDebugBodies(const VekSurface& support, int sign) {
  // loops_ exists exactly when the factory does, so this test covers the use of loops_ below as
  // well.
  if (!view_.factory || !last_) return;
  VekGeoFactory& factory = *view_.factory;
  // The error that VekCatch returns is dropped on purpose: trouble with these bodies must not
  // change the status of the disconnection.
  VekCatch([&] {
    // Each domain as a face on the support.
    VekBody& faces = *VekBody::Create(factory);
    for (int domain = 0; domain < last_->GetNumberOfDomains(); ++domain) {
      last_->SetCurrentDomain(domain);
      VekTopDiscoWireOper::DomainWires boundary;
      if (last_->GetDomainWires(false, boundary) != kVekOk || boundary.wires.empty()) continue;
      VekFace* face = nullptr;
      loops_->MakeFace(const_cast<VekSurface&>(support), sign, boundary.AsLoops(), face);
      if (!face) continue;
      VekShell& shell = *VekShell::Create(factory);
      shell.AddCell(*face);
      faces.AddDomain(shell);
    }
    // The loop has moved the current domain, and the queries that follow a disconnection expect
    // the outside.
    last_->ResetCurrentDomain();
    faces.SetName("DisconnectShadowBody");
    InspectionKeep::Keep(&faces);
    VekBody& ends = *VekBody::Create(factory);
    for (VekVertex* vertex : GetFreeWireVertices()) ends.AddDomain(*VekVertexDomain::Create(*vertex));
    ends.SetName("FreeWireVtxBody");
    InspectionKeep::Keep(&ends);
  });
}

VekStatus VekSilhShadowDisconnector::IsPointShadowed(const VekMathPoint& point, bool& shadowed) const {
  shadowed = false;
  VekMathVector direction;
  // The direction is asked at the point itself, since it may differ from point to point.
  if (view_.view.GetViewDirectionAt(point, direction) != kVekOk) return kVekFail;
  const VekRef<VekError> failure = VekCatch([&] {
    // Prepared inside the guarded block, so that an error in the preparation also ends as
    // kVekFail. Later tests use the same object again.
    if (!sight_lines_) sight_lines_ = std::make_unique<VekLinesThroughBodies>(view_.bodies);
    // The segment reaches half_length_ to both sides of the point: with 50, a point at z = 0 and
    // direction (0, 0, -1), it runs from z = 50 to z = -50. The length starts at 0, which shrinks
    // the line to the point, so SetViewLineHalfLength has to be called first.
    shadowed = sight_lines_->Meets(point - half_length_ * direction, point + half_length_ * direction);
  });
  return failure ? kVekFail : kVekOk;
}

VekStatus VekSilhShadowDisconnector::IsFaceShadowed(const VekFace& face, bool& shadowed, VekSurParam* inner) const {
  shadowed = true;
  if (!loops_) return kVekFail;
  VekSurParam point;
  VekStatus found = loops_->FindInnerPoint(face, false, tolerance_.CoarseLength(), point);
  if (found != kVekOk) found = loops_->FindInnerPoint(face, false, tolerance_.Resolution(), point);
  // Success with shadowed still true and inner untouched. Below this line inner is written before
  // the sight line is cast, so it is set even if the cast fails.
  if (found != kVekOk) return kVekOk;
  if (inner) *inner = point;
  return IsPointShadowed(face.GetPoint(point), shadowed);
}

std::vector<VekVertex*> VekSilhShadowDisconnector::GetFreeWireVertices() const {
  if (!last_) return {};
  // Without domains the engine is asked for its free vertices directly, as the free wires are read
  // only from a result with domains.
  if (last_->GetNumberOfDomains() == 0) return last_->GetFreeVertices();
  std::vector<VekWire*> wires;
  std::vector<int> codes;
  last_->GetFreeWires(wires, codes, true);
  std::vector<VekVertex*> vertices;
  for (std::size_t k = 0; k < wires.size(); ++k) {
    std::array<VekVertex*, 2> ends{};
    VekTopLoopUtilOper::GetWireExtremities(*wires[k], ends);
    if (StartIsFree(codes[k])) vertices.push_back(ends[0]);
    if (EndIsFree(codes[k])) vertices.push_back(ends[1]);
  }
  return vertices;
}

// Collects two things: the wires with a sided free end, and the vertices to which such an end may
// be joined. The vertices lie inside wires, along sided edges, and on the outer loops. The output
// lists are emptied first, also when there has been no disconnection.
VekStatus VekSilhShadowDisconnector::GetFreeSidedWires(std::vector<VekWire*>& wires, std::vector<int>& codes,
                                                       std::vector<VekVertex*>& vertices) const {
  wires.clear();
  codes.clear();
  vertices.clear();
  if (!last_) return kVekFalse;
  std::vector<VekWire*> free;
  std::vector<int> free_codes;
  const VekStatus status = last_->GetFreeWires(free, free_codes, true);
  std::vector<VekVertex*> set;
  const auto add = [&](VekVertex* vertex) {
    // Keeps the vertices in the order they are found and drops null and repeated ones.
    if (vertex && std::find(set.begin(), set.end(), vertex) == set.end()) set.push_back(vertex);
  };
  for (std::size_t k = 0; k < free.size(); ++k) {
    const VekWire& wire = *free[k];
    const int count = wire.GetNbEdges();
    std::array<VekVertex*, 2> ends{};
    VekTopLoopUtilOper::GetWireExtremities(wire, ends);
    bool previous_sided = false;
    bool first_sided = false, last_sided = false;
    for (int rank = 1; rank <= count; ++rank) {
      const VekOrientedEdge edge = wire.GetOrientedEdge(rank);
      const VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge.cell);
      const bool sided = typed && typed->GetSide() != kUnknownSide;
      if (rank == 1) first_sided = sided;
      if (rank == count) last_sided = sided;
      if (!sided) {
        previous_sided = false;
        continue;
      }
      VekVertex* near = edge->GetStartVertex(edge.orientation);
      VekVertex* far = edge->GetEndVertex(edge.orientation);
      // The near vertex is added only where a sided run begins, as otherwise it was the far vertex
      // of the edge before. In a wire A-B-C-D with just the middle edge sided, this adds B and the
      // next line C; the wire's own ends A and D stay out.
      if (!previous_sided && near != ends[0] && near != ends[1]) add(near);
      if (far != ends[0] && far != ends[1]) add(far);
      previous_sided = true;
    }
    // An end counts only if it is free and the edge there has a side. A wire free at both ends,
    // with only its last edge sided, gets kFreeEnd.
    const int code = (first_sided && StartIsFree(free_codes[k]) ? kFreeStart : kNoFreeEnd) |
                     (last_sided && EndIsFree(free_codes[k]) ? kFreeEnd : kNoFreeEnd);
    // The wire is dropped, but the vertices it has added above remain as targets for the others.
    if (code == kNoFreeEnd) continue;
    wires.push_back(free[k]);
    codes.push_back(code);
  }
  if (last_->GetNumberOfDomains() > 0 && !wires.empty()) {
    VekTopDiscoWireOper::DomainWires outer;
    // No domain is chosen here; DisconnectWires has left the engine on the outside.
    last_->GetDomainWires(false, outer);
    // At each junction of an outer loop, unless both edges there have the shadow on their right.
    std::vector<VekOrientedEdge> loop;
    const auto flush = [&] {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const VekOrientedEdge& a = loop[i];
        // The modulo closes the loop: of three edges, the last is paired with the first. A loop of
        // one edge is paired with itself.
        const VekOrientedEdge& b = loop[(i + 1) % loop.size()];
        if (!(SideInWire(a) < 0 && SideInWire(b) < 0)) add(a->GetEndVertex(a.orientation));
      }
      loop.clear();
    };
    for (std::size_t k = 0; k < outer.wires.size(); ++k) {
      // The wires of a loop follow one another, so a new loop number means that the one before is
      // complete.
      if (k > 0 && outer.wires[k].loop != outer.wires[k - 1].loop) flush();
      std::vector<VekOrientedEdge> edges(outer.wires[k].wire->GetOrientedEdges().begin(),
                                         outer.wires[k].wire->GetOrientedEdges().end());
      if (outer.wires[k].orientation < 0) {
        // Both the order and each edge are turned: a wire a, b, c used backwards becomes c, b, a
        // with opposite orientations, so that neighbouring edges meet end to start.
        std::reverse(edges.begin(), edges.end());
        for (VekOrientedEdge& edge : edges) edge = edge.Reversed();
      }
      loop.insert(loop.end(), edges.begin(), edges.end());
    }
    // The last loop has no successor to trigger the flush above.
    flush();
  }
  vertices = set;
  return status;
}

// ---- Shadow faces.

VekSilhShadowFaceMaker::VekSilhShadowFaceMaker(const VekBody& wires, VekSurface& support, int sign,
                                               const VekSoftwareConfiguration* configuration,
                                               const VekTolerance& tolerance)
    : wires_(wires),
      support_(support),
      sign_(sign),
      configuration_(configuration),
      tolerance_(tolerance),
      loops_(configuration, *wires.GetContainer(), tolerance) {}

VekSilhShadowFaceMaker::~VekSilhShadowFaceMaker() {
  // The maker owns the body until TakeResult hands it over, and removes it from the factory if
  // nobody has taken it.
  if (result_) wires_.GetContainer()->Remove(result_);
}

VekStatus VekSilhShadowFaceMaker::MakeShadowFaces() {
  std::vector<VekWire*> wires = wires_.GetWires();
  std::vector<int> sides;
  // One entry for each wire, in the same order: -1 for a wire with an external edge, 0 for one
  // that fixes no side.
  for (const VekWire* wire : wires) sides.push_back(HasType(*wire, VekExternalSilhType) ? -1 : 0);
  // A wire of inner silhouettes only: the shadow lies on both its sides, whichever way it runs.
  const auto is_inner = [&](const VekWire& wire) {
    const std::vector<VekEdge*> edges = wire.GetEdges();
    return !edges.empty() && std::all_of(edges.begin(), edges.end(), [&](const VekEdge* edge) {
      const VekSilhTypedEdgeAttrib* typed = FirstTyped(*edge);
      int types = typed ? typed->types : VekUnknownSilhType;
      // The edge's own types come first, and the callback is asked only when they are unknown. The
      // type must be exactly inner, so an edge that is inner and something else does not pass.
      if (types == VekUnknownSilhType && types_) types = types_(*edge);
      return types == VekInnerSilhType;
    });
  };
  const VekRef<VekTopDiscoWireOper> op =
      VekTopDiscoWireOper::Create(&wires_, &wires, &sides, &support_, sign_, configuration_, tolerance_);
  if (!op || VekFailed(op->Run())) return kVekFail;
  VekGeoFactory& factory = *wires_.GetContainer();
  VekStatus status = kVekOk;
  int index = -1;
  while (status == kVekOk && op->NextDomain(index) == kVekOk) {
    VekTopDiscoWireOper::DomainWires boundary;
    if (op->GetDomainWires(false, boundary) != kVekOk || boundary.wires.empty() ||
        boundary.wires.back().orientation == DomainWires::kHanging) {
      status = kVekFail;
      break;
    }
    // The way the wires that are not inner run round the domain; 0 when only inner wires bound it.
    int orientation = 0;
    for (const VekTopDiscoWireOper::BoundaryWire& wire : boundary.wires) {
      if (is_inner(*wire.wire)) continue;
      if (orientation == 0) orientation = wire.orientation;
      // The first wire that is not inner sets the direction, and the others must agree. Wires of 1
      // and -1 round one domain would put it both in and out of the shadow, which fails the run.
      if (wire.orientation != orientation) status = kVekFail;
    }
    if (status != kVekOk) break;
    // The domain lies on the open side of its wires. Both 1 and 0 go on to become a face.
    if (orientation == -1) continue;
    // An external edge belongs to the outer loop of a covered domain; on a hole it contradicts the
    // types, and the run fails.
    for (const VekTopDiscoWireOper::BoundaryWire& wire : boundary.wires)
      if (wire.loop != kOuterLoopNumber && HasType(*wire.wire, VekExternalSilhType)) status = kVekFail;
    if (status != kVekOk) break;
    // Created with the first covered domain, so a result that is still null at the end means that
    // there was none, and the method returns kVekFalse.
    if (!result_) result_ = VekBody::Create(factory);
    VekFace* face = nullptr;
    const VekSilhWireLoops loops = boundary.AsLoops();
    if (loops_.MakeFace(support_, sign_, loops, face) != kVekOk) status = kVekFail;
    if (face) {
      VekShell& shell = *VekShell::Create(factory);
      shell.AddCell(*face);
      result_->AddDomain(shell);
    }
  }
  if (status != kVekOk) {
    // All or nothing: one failed domain also discards the faces made before it. The pointer is
    // cleared so that the destructor does not remove the body again.
    if (result_) factory.Remove(result_);
    result_ = nullptr;
    return status;
  }
  return result_ ? kVekOk : kVekFalse;
}

// The exchange leaves null behind, so the destructor no longer touches the body, and a second call
// returns null.
VekBody* VekSilhShadowFaceMaker::TakeResult() { return std::exchange(result_, nullptr); }

}  // namespace korvex::silhouette
