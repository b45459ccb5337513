/*
 * Sews shells, or wires, of several bodies into one body. RunOperator gathers the domains of the
 * inputs; shells may have their edges split and then get matching edges merged, while wires get
 * their free ends merged. Sewer takes its decisions on the unedited body: VertexClasses collects
 * the vertices that are to become one, the affected cells are marked, the duplicator runs, and
 * only then are the images edited. Afterwards Regroup rebuilds the domains by connectivity, and
 * closed shells can be turned into lumps.
 */
#include <vek/base/disjoint_sets.h>
#include <vek/base/ordered_map.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/mesh/box_tree.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <unordered_set>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/sewing/edge_matching.h"

using namespace vek::modeling;

namespace {

/// The vertices of a body, in classes that are to become one vertex each: the earliest.
class VertexClasses {
 public:
  // The sets work on positions in vertices_, so every vertex passed to the other methods must
  // belong to this body. At first each vertex is a class of its own.
  explicit VertexClasses(const VekBody& body) {
    vertices_.InsertAll(body.GetVertices());
    sets_ = VekDisjointSets(vertices_.size());
  }

  // The answer changes with each Unite, so all unions have to be done before Mark and Merge are
  // called.
  VekVertex* Find(VekVertex* vertex) { return vertices_[sets_.Find(vertices_.IndexOf(vertex))]; }
  void Unite(VekVertex* a, VekVertex* b) { sets_.Unite(vertices_.IndexOf(a), vertices_.IndexOf(b)); }

  /// Whether uniting the classes of `a` and `b` brings the ends of an edge together.
  bool WouldCollapse(const VekEdge& edge, VekVertex* a, VekVertex* b) {
    // Nothing is united here. An edge between classes P and Q collapses if a and b stand for P and
    // Q, in either order.
    const std::array ends = {Find(edge.GetStartVertex()), Find(edge.GetEndVertex())};
    return ends == std::array{Find(a), Find(b)} || ends == std::array{Find(b), Find(a)};
  }

  /// Marks the vertices that are merged, so that the copy can be edited there.
  void Mark(VekSmartBodyDuplicator& duplicator) {
    for (VekVertex* vertex : vertices_) {
      // A vertex that represents its class is passed over here, but is marked through the other
      // members. Classes of one vertex stay unmarked.
      if (Find(vertex) == vertex) continue;
      duplicator.Mark(*vertex);
      duplicator.Mark(*Find(vertex));
    }
  }

  void Merge(const VekSmartBodyDuplicator& duplicator, VekTopologicalOperator& editor) {
    // Works on the images, so the duplicator must have run. A class of the vertices 2, 5 and 7
    // takes two merges, 5 with 2 and 7 with 2.
    for (VekVertex* vertex : vertices_) {
      if (Find(vertex) != vertex)
        editor.MergeVertices(*duplicator.GetImage(*Find(vertex)), *duplicator.GetImage(*vertex));
    }
  }

 private:
  VekOrderedSet<VekVertex*> vertices_;
  VekDisjointSets sets_;
};

/// Whether two coinciding edges are at opposite borders of one closed surface, with no period between them.
bool IsAcrossClosure(const VekEdge& first, const VekEdge& second, bool opposite, const VekSurface& surface,
                     double tolerance) {
  // Both edges need a p-curve on this surface; when one has none, they do not close it.
  const auto a = first.GetPCurveOn(surface);
  const auto b = second.GetPCurveOn(surface, opposite ? -1 : 1);
  if (!a || !b) return false;
  const VekSurParam here = a->curve->EvalUV(a->At(0.5));
  // The middles of both edges are compared after whole periods are taken out. On a span of 0 to
  // 10, middles at u = 0 and u = 10 differ by 10, more than 9, so they are across. If u has the
  // period 10, the second moves to 0 and they are not.
  const VekSurParam there = surface.NearestPeriodic(b->curve->EvalUV(b->At(0.5)), here);
  const VekSurLimits limits = surface.GetMaxLimits();
  return std::ranges::any_of(std::array{VekSurDirection::kU, VekSurDirection::kV}, [&](VekSurDirection direction) {
    return std::abs(here[direction] - there[direction]) > std::max(0.9 * limits[direction].Span(), tolerance);
  });
}

/// Puts a face, whose edges are copies, on a copy of its surface.
void GiveOwnSurface(VekFace& face) {
  // The edges must be copies because their curves are replaced here. Each edge gets its p-curve on
  // the new surface before the face moves there, so that the face does not stand on a surface
  // where its edges have none.
  VekSurface& original = *face.GetSurface();
  VekSurface& copy = *VekCloneManager(face.GetFactory()).ComputeImage(&original);
  for (VekEdge* edge : face.GetEdges()) {
    edge->SetCurve(WrapEdgeCurve(*edge->GetCurve()), edge->GetStartParam(), edge->GetEndParam());
    CopyPCurve(*edge, original, copy);
  }
  face.SetSurface(copy, face.GetSense());
}

class Sewer {
 public:
  Sewer(VekGeoFactory& factory, VekNoxJournalList* journal, double tolerance)
      : factory_(factory), journal_(journal), tolerance_(tolerance) {}

  VekBody& SplitEdges(const VekBody& body) const {
    // Cuts are found on the original and applied to the images, so the edges must be marked before
    // the duplicator runs. Splitting helps JoinShells, where an edge takes part in one match at
    // most: a long edge facing two short ones can join both only once it is cut.
    const std::vector<EdgeCuts> all = FindEdgeCuts(body, tolerance_);
    VekBody& copy = *VekBody::Create(factory_);
    VekSmartBodyDuplicator duplicator(copy, body, journal_);
    for (const EdgeCuts& cuts : all) duplicator.Mark(*cuts.edge);
    duplicator.Run();
    VekTopologicalOperator editor(factory_, &copy, journal_);
    for (const EdgeCuts& cuts : all) editor.SplitEdge(*duplicator.GetImage(*cuts.edge), cuts.params);
    return copy;
  }

  /// A copy in which matching edges are one; its domains are still those of the body.
  VekBody& JoinShells(const VekBody& body, bool keep_small_edges) const {
    // ChooseMatches fills the classes as a side effect, so it has to come before everything that
    // reads them.
    VertexClasses classes(body);
    const std::vector<EdgeMatch> matches = ChooseMatches(body, classes, keep_small_edges);
    const VekOrderedSet<VekFace*> wrapping = FindWrappingFaces(body, matches);

    VekBody& copy = *VekBody::Create(factory_);
    VekSmartBodyDuplicator duplicator(copy, body, journal_);
    classes.Mark(duplicator);
    for (const EdgeMatch& match : matches) {
      for (const VekEdge* edge : {match.first, match.second}) duplicator.Mark(*edge);
    }
    // GiveOwnSurface changes all edges of a wrapping face, not just the matched ones, so all of
    // them are marked.
    for (const VekFace* face : wrapping) {
      for (const VekEdge* edge : face->GetEdges()) duplicator.Mark(*edge);
    }
    duplicator.Run();

    // This comes before the merges, while each image still has the edges and p-curves of its
    // original face. The edges to be merged then have their p-curves on two distinct surfaces.
    for (const VekFace* face : wrapping) GiveOwnSurface(*duplicator.GetImage(*face));
    VekTopologicalOperator editor(factory_, &copy, journal_);
    classes.Merge(duplicator, editor);
    for (const EdgeMatch& match : matches) {
      if (classes.Find(match.first->GetStartVertex()) == classes.Find(match.first->GetEndVertex())) continue;
      editor.MergeEdges(*duplicator.GetImage(*match.first), *duplicator.GetImage(*match.second), match.opposite);
    }
    // An open edge whose ends now share a class has shrunk to a point and leaves its loops. The
    // loop above merges only edges with ends in different classes, so no merged edge is dropped
    // here.
    for (const VekEdge* edge : body.GetEdges()) {
      if (!edge->IsClosed() && classes.Find(edge->GetStartVertex()) == classes.Find(edge->GetEndVertex())) {
        DropEdge(*duplicator.GetImage(*edge), copy);
      }
    }
    return copy;
  }

  /// A copy in which the ends of wires that meet are one vertex.
  VekBody& JoinWires(const VekBody& body) const {
    VertexClasses classes(body);
    std::unordered_set<const VekVertex*> joined;
    // The pairs come closest first and each end is used once. If A and B are 0.01 apart and B and
    // C 0.02, A joins B and C stays free.
    for (const EndPair& pair : FindEndPairs(body)) {
      if (joined.contains(pair.first) || joined.contains(pair.second)) continue;
      joined.insert({pair.first, pair.second});
      classes.Unite(pair.first, pair.second);
    }
    VekBody& copy = *VekBody::Create(factory_);
    VekSmartBodyDuplicator duplicator(copy, body, journal_);
    classes.Mark(duplicator);
    duplicator.Run();
    VekTopologicalOperator editor(factory_, &copy, journal_);
    classes.Merge(duplicator, editor);
    return copy;
  }

 private:
  struct EndPair {
    VekVertex* first;
    VekVertex* second;
    double gap;
  };

  /// The pairs of free ends within the tolerance, the closest first.
  std::vector<EndPair> FindEndPairs(const VekBody& body) const {
    std::vector<VekVertex*> ends = body.GetVertices();
    // An end is free when exactly one edge of the body uses it.
    std::erase_if(ends, [&](const VekVertex* end) { return end->GetEdges(body).size() != 1; });
    std::vector<VekMathBox> boxes;
    for (const VekVertex* end : ends) boxes.emplace_back().AddInside(end->GetPosition());
    const VekPolyBoxTree tree(boxes);

    std::vector<EndPair> pairs;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      // The inflated box is only a first filter, since it reaches farther at its corners. With a
      // tolerance of 0.1, an end offset by 0.08 in both x and y meets the box but is 0.113 away,
      // and the gap test refuses it.
      for (const std::size_t j : tree.FindMeeting(boxes[i].Inflated(tolerance_))) {
        const double gap = boxes[i].DistanceTo(boxes[j]);
        // Taking j above i gives each pair once and no end with itself. Comparing the edges keeps
        // the two ends of a single edge from being joined to each other.
        if (j > i && gap <= tolerance_ && ends[i]->GetEdges(body) != ends[j]->GetEdges(body)) {
          pairs.push_back({ends[i], ends[j], gap});
        }
      }
    }
    std::ranges::stable_sort(pairs, {}, &EndPair::gap);
    return pairs;
  }

  /// One match at most for each edge; their ends are united.
  std::vector<EdgeMatch> ChooseMatches(const VekBody& body, VertexClasses& classes, bool keep_small_edges) const {
    std::vector<VekEdge*> protected_edges = body.GetEdges();
    // What remains are the edges to guard from collapse: open ones whose ends lie within twice the
    // tolerance, 0.02 for a tolerance of 0.01. Unless small edges are kept, those that are
    // point-like along their whole length lose the guard and may vanish; one that bulges out and
    // comes back stays guarded.
    std::erase_if(protected_edges, [&](const VekEdge* edge) {
      const double reach = 2 * tolerance_;
      if (edge->IsClosed() || edge->GetStartPoint().DistanceTo(edge->GetEndPoint()) > reach) return true;
      return !keep_small_edges && IsPointLike(*edge->GetCurve(), edge->GetLimits(), reach);
    });

    std::vector<EdgeMatch> chosen;
    std::unordered_set<const VekEdge*> matched;
    // The order of FindEdgeMatches decides: the first match that passes takes both edges, and its
    // unions count when later matches are tested.
    for (const EdgeMatch& match : FindEdgeMatches(body, tolerance_)) {
      if (matched.contains(match.first) || matched.contains(match.second)) continue;
      // For an opposite match the second edge is read backwards, so its end is paired with the
      // start of the first.
      const VekOrientation sign = match.opposite ? -1 : 1;
      const std::array starts = {match.first->GetStartVertex(), match.second->GetStartVertex(sign)};
      const std::array ends = {match.first->GetEndVertex(), match.second->GetEndVertex(sign)};
      const auto collapses = [&](const VekEdge* edge) {
        return classes.WouldCollapse(*edge, starts[0], starts[1]) || classes.WouldCollapse(*edge, ends[0], ends[1]);
      };
      if (std::ranges::any_of(protected_edges, collapses)) continue;
      classes.Unite(starts[0], starts[1]);
      classes.Unite(ends[0], ends[1]);
      matched.insert({match.first, match.second});
      chosen.push_back(match);
    }
    return chosen;
  }

  /// The faces that close a surface on itself where no period can take one p-curve to both borders.
  VekOrderedSet<VekFace*> FindWrappingFaces(const VekBody& body, const std::vector<EdgeMatch>& matches) const {
    VekOrderedSet<VekFace*> faces;
    for (const EdgeMatch& match : matches) {
      // The surface tested is that of the second edge's face. If the first edge has no p-curve on
      // it, the face does not count as wrapping.
      VekFace* const face = match.second->GetFaces(body).front();
      if (IsAcrossClosure(*match.first, *match.second, match.opposite, *face->GetSurface(), tolerance_)) {
        faces.Insert(face);
      }
    }
    return faces;
  }

  void DropEdge(VekEdge& edge, const VekBody& body) const {
    if (journal_) journal_->ReportDeletion(edge);
    for (const VekFace* face : edge.GetFaces(body)) {
      VekLoop& loop = *face->GetLoopOf(edge);
      // A loop has to keep at least two edges. A three-sided face can lose one collapsed side, but
      // losing another stops the assembly.
      if (loop.GetNbEdges() <= 2) ThrowBadGeometry("a face or a hole is smaller than the tolerance of the assembly");
      loop.RemoveCell(edge);
    }
  }

  VekGeoFactory& factory_;
  VekNoxJournalList* journal_;
  double tolerance_;
};

/// A body with a domain for each connected part of another.
VekBody& Regroup(const VekBody& body) {
  // The joined copy still has the domains of the inputs, so cells of different shells are pooled,
  // with their senses, to be grouped anew.
  std::vector<VekOrientedCell> cells;
  for (const VekDomain* domain : body.GetDomains()) {
    for (const VekOrientedCell cell : domain->GetOrientedCells()) cells.push_back(cell);
  }
  VekBody& result = *VekBody::Create(body.GetFactory());
  VekCreateTopCreateDomains(result, cells);
  return result;
}

/// The same domains, each closed shell replaced by a lump that it bounds.
VekBody& WithVolumes(const VekBody& body) {
  std::vector<VekDomain*> domains;
  for (VekDomain* domain : body.GetDomains()) {
    auto* shell = dynamic_cast<VekShell*>(domain);
    // Each closed shell becomes the only boundary of its own lump, even if it lies inside another;
    // no voids are formed here. Open shells and wires pass through as they are.
    if (shell && shell->IsClosed()) {
      VekShell* const boundary[] = {shell};
      domains.push_back(VekLump::Create(body.GetFactory(), boundary));
    } else {
      domains.push_back(domain);
    }
  }
  return *VekBody::Create(body.GetFactory(), domains);
}

}  // namespace

VekHybAssemble::VekHybAssemble(VekGeoFactory& factory, const VekTopData& top_data,
                               const std::vector<const VekBody*>& bodies)
    : VekTopOperator(factory, top_data), bodies_(bodies.begin(), bodies.end()), tolerance_(factory.GetResolution()) {}

int VekHybAssemble::RunOperator() {
  // Written as a negation so that NaN is refused too, along with negative and infinite values.
  // Zero is allowed and is raised to the length epsilon below.
  if (!(tolerance_ >= 0 && std::isfinite(tolerance_))) ThrowBadGeometry("the tolerance cannot be ", tolerance_);
  {
    const VekFactoryScope scope(Factory());
    VekBody* all = VekBody::Create(Factory());
    for (const VekBody* body : bodies_) {
      if (!body) ThrowNull("a body to assemble is null");
      for (VekDomain* domain : body->GetDomains()) all->AddDomain(*domain);
    }
    const int dimension = all->GetDimension();
    // Shells have dimension 2 and wires 1; a mix of the two is not homogeneous. Without inputs of
    // either kind there is nothing that can be sewn.
    if (!all->IsHomogeneous() || all->IsPolyhedral() || (dimension != 1 && dimension != 2)) {
      ThrowInvalidType("an assembly is made of shells only or of wires only");
    }
    const Sewer sewer(Factory(), GetJournal(), std::max(tolerance_, Factory().GetTolerance().LengthEpsilon()));
    if (dimension == 2 && split_edges_) all = &sewer.SplitEdges(*all);
    // Small edges matter only for shells, as joining wires merges vertices and leaves the edges in
    // place.
    VekBody& joined = Regroup(dimension == 1 ? sewer.JoinWires(*all) : sewer.JoinShells(*all, keep_small_edges_));
    SetResult(make_volumes_ && dimension == 2 ? &WithVolumes(joined) : &joined);
  }
  if (VekNoxJournalList* journal = GetJournal()) journal->Tass();
  return 0;
}

void VekHybAssemble::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : bodies_) AddInputBody(body);
}

std::unique_ptr<VekHybAssemble> VekCreateNewTopAssemble(VekGeoFactory& factory, const VekTopData& top_data,
                                                        const std::vector<const VekBody*>& bodies) {
  return std::make_unique<VekHybAssemble>(factory, top_data, bodies);
}
