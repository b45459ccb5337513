/*
 * Decides which edges shared by the chosen faces must be torn, and which may be, so that the faces
 * can be laid flat and still hang together in one piece. Preparation checks the input, finds how
 * the rulings of each face run, then classes the shared edges; a later proposal of edges is
 * accepted only if a walk over the untorn edges still reaches every face. That walk also leaves
 * the unfolding order behind. The full analysis fills the edge count, the must-tear list and the
 * clusters, so it has to run before any selection is judged.
 */
#include "unfold/shell_unfold_operator.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace korvex::unfold {

void ShellUnfold::Prepare(VekShell* shell, VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
                          VekShellUnfoldMethod method) {
  SetUnfoldMethod(method);
  if (!body_) VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "VekBody"});
  if (body_->GetContainer() != &Factory())
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "body not in factory"});
  std::vector<VekFace*> chosen;
  if (shell) {
    const std::vector<VekShell*> shells = body_->GetShells();
    if (std::ranges::find(shells, shell) == shells.end())
      VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "shell not in body"});
    if (faces) chosen.assign(faces->begin(), faces->end());
    for (VekFace* face : shell->GetFaces()) chosen.push_back(face);
  } else {
    if (faces)
      for (VekFace* face : *faces) AppendUnique(chosen, face);
    // With neither faces nor a shell given, the whole body is taken, but only if it has at most
    // one domain; otherwise the choice would be ambiguous.
    if (chosen.empty()) {
      if (body_->GetNbDomains() > 1)
        VekThrowInput(VekKorvexInputError::kNullInput,
                      {"VekCreateTopShellUnfold", "no face or shell given for a body of several domains"});
      chosen = body_->GetFaces();
      if (chosen.empty())
        VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "the body has no face"});
    }
  }
  // Faces that cannot be developed are gathered first and reported together, so the error gives
  // their full number.
  std::vector<VekFace*> impossible;
  const double tolerance = Factory().GetResolution() / 10;
  for (VekFace* face : chosen) {
    if (!face) VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "VekFace"});
    if (!body_->Contains(*face))
      VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "face not in body"});
    // The three lists grow in step: index i means the same face in faces_, boxes_ and directions_,
    // and DirectionOf depends on it.
    faces_.emplace_back(face);
    boxes_.push_back(face->Get2DBoundingBox());
    directions_.push_back(VekRecognizeDevelopable(*face->GetSurface(), boxes_.back(), tolerance));
    if (directions_.back() == VekRulingDirection::kNone) impossible.push_back(face);
  }
  if (!impossible.empty()) {
    VekThrow<VekTopOpInError>(
        "TopOpInSurfaceUnfoldImpossible_ERR_7664",
        VekText(impossible.size(), " face(s) are not developable: not ruled, or curved along their rulings"));
  }
  // The analysis runs on the shell alone; the caller's edges are proposed afterwards, so that they are not lost.
  int still = 0;
  VekListPtrVekEdge tearable, rejected;
  if (levels_.analyses_by_selection) {
    // An empty proposal still tears the must-tear edges, so a refusal here means that those edges
    // alone disconnect the faces.
    if (!SetEdgesToTear({}, still, tearable, rejected) || still < 0) {
      ThrowTearing("the must-tear edges split the faces apart");
    }
    tearable_.assign(tearable.begin(), tearable.end());
  } else {
    ComputeEdgesToTear(true);
    // A connected layout of F faces keeps F - 1 joining edges, and the rest are torn. For the six
    // faces of a cube with 12 shared edges, nothing forced and no cluster, this gives 12 + 1 - 0 -
    // 6 + 0 = 7 tears.
    still =
        internal_count_ + 1 - static_cast<int>(must_tear_.size()) - static_cast<int>(faces_.size()) + ClusterShare();
    if (still < 0) ThrowTearing("the must-tear edges split the faces apart");
    // The first pass tested each edge alone, before the must-tear list was complete. This second
    // pass tests each one with all the must-tear edges already torn, so its answer replaces the
    // first.
    tearable_ = ComputeEdgesToTear(false);
  }
  if (edges_to_tear && !edges_to_tear->IsEmpty()) SetEdgesToTear(*edges_to_tear, still, tearable, rejected);
}

// A face outside the selection yields kNone, which LiesOnRuling then treats as having no ruling at
// all.
VekRulingDirection ShellUnfold::DirectionOf(const VekFace& face) const {
  for (std::size_t i = 0; i < faces_.size(); ++i)
    if (Face(static_cast<int>(i)) == &face) return directions_[i];
  return VekRulingDirection::kNone;
}

// An edge can stay joined only if it is a ruling on both of its faces. ComputeEdgesToTear asks
// this once for each side, and a false answer, also for a missing p-curve, makes the edge a
// must-tear unless it is spared.
bool ShellUnfold::LiesOnRuling(const VekEdge& edge, const VekFace& face) const {
  const VekRulingDirection direction = DirectionOf(face);
  if (direction == VekRulingDirection::kPlanar) return true;
  if (direction == VekRulingDirection::kNone) return false;
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span) return false;
  if (direction == VekRulingDirection::kSkew) {
    // Rulings across the iso-curves are found by their geometry: on a curved developable surface, a straight edge
    // is a ruling.
    const VekMathPoint start = span->curve->EvalPoint(span->start);
    const VekMathVector chord = span->curve->EvalPoint(span->At(1.0)) - start;
    // A closed or very short edge has no usable chord: normalizing it would divide by a length
    // near zero, so it counts as no ruling.
    if (chord.Norm() <= Factory().GetResolution()) return false;
    const VekMathVector along = chord.Normalized();
    // The 15 inner samples must stay within the resolution of the chord; the ends define it and
    // need no test.
    for (int k = 1; k < 16; ++k) {
      const VekMathVector offset = span->curve->EvalPoint(span->At(k / 16.0)) - start;
      if ((offset - offset.Dot(along) * along).Norm() > Factory().GetResolution()) return false;
    }
    return true;
  }
  const VekSurDirection constant =
      direction == VekRulingDirection::kConstantU ? VekSurDirection::kU : VekSurDirection::kV;
  // With rulings at constant u, an edge from (0.5, 0) to (0.5, 10) keeps u and passes, while one
  // from (0, 3) to (1.6, 3) fails at the first sample, where u is about 0.2.
  const double start = span->curve->EvalUV(span->start)[constant];
  // Parameters are close to arc length, so the resolution serves in the parameter plane too.
  for (int k = 1; k <= 8; ++k) {
    if (std::abs(span->curve->EvalUV(span->At(k / 8.0))[constant] - start) > Factory().GetResolution()) return false;
  }
  return true;
}

// Walks breadth first from face 0 across edges that are not in `torn`. With `record`, order_
// receives each reached face with its parent and the edge between them, parents before children;
// trial calls pass false to leave the order alone. No faces at all counts as not connected.
bool ShellUnfold::AreConnectedWithout(const std::vector<VekEdge*>& torn, bool record) {
  if (record) order_.clear();
  if (faces_.empty()) return false;
  std::vector<bool> reached(faces_.size(), false);
  const auto index_of = [&](const VekFace* face) {
    for (std::size_t i = 0; i < faces_.size(); ++i)
      if (Face(static_cast<int>(i)) == face) return static_cast<int>(i);
    return -1;
  };
  std::vector<int> front = {0};
  reached[0] = true;
  if (record) order_.push_back({0, -1, nullptr});
  std::size_t count = 1;
  while (!front.empty()) {
    std::vector<int> next;
    for (const int f : front) {
      for (VekFace* neighbour : Face(f)->GetNeighbours(*body_)) {
        const int n = index_of(neighbour);
        // Neighbours outside the selection cannot carry the layout, and a face already reached
        // keeps its first parent, so the recorded links form a tree.
        if (n < 0 || reached[n]) continue;
        for (VekEdge* edge : Face(f)->GetCommonEdges(*neighbour)) {
          if (Contains(torn, edge)) continue;
          reached[n] = true;
          ++count;
          next.push_back(n);
          if (record) order_.push_back({n, f, edge});
          // One untorn common edge is enough to hang the neighbour; going on would count and
          // record the same face twice.
          break;
        }
      }
    }
    front = std::move(next);
  }
  return count == faces_.size();
}

// With `compute` the analysis starts afresh and fills the must-tear list, the edge count and the
// clusters. Without it those stay as they are, and the answer holds the edges that can still be
// torn, one at a time, on top of the must-tear edges and the current selection.
std::vector<VekEdge*> ShellUnfold::ComputeEdgesToTear(bool compute) {
  std::vector<VekEdge*> answer;
  std::vector<VekEdge*> base;
  if (compute) {
    internal_count_ = 0;
    must_tear_.clear();
    clusters_.clear();
  } else {
    base = must_tear_;
    base.insert(base.end(), edges_to_tear_.begin(), edges_to_tear_.end());
  }
  const std::size_t count = faces_.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      const std::vector<VekEdge*> common = Face(static_cast<int>(i))->GetCommonEdges(*Face(static_cast<int>(j)));
      std::size_t alone = 0;  // the common edges that can be torn alone
      for (VekEdge* edge : common) {
        bool must = false;
        if (compute) {
          // Two faces joined by a single edge would fall apart if it were torn, so at levels with
          // this flag it is never forced.
          const bool spared = levels_.spares_single_shared_edge && count == 2 && common.size() == 1;
          must = !spared &&
                 (!LiesOnRuling(*edge, *Face(static_cast<int>(i))) || !LiesOnRuling(*edge, *Face(static_cast<int>(j))));
        }
        if (Contains(must_tear_, edge)) continue;
        // The edge is added only for the trial and taken out again, so the trials do not build on
        // one another.
        base.push_back(edge);
        const bool can = AreConnectedWithout(base, false);
        base.pop_back();
        if (can) ++alone;
        if (Contains(edges_to_tear_, edge)) continue;
        if (must) {
          if (!can && levels_.throws_on_impossible_must_tear) {
            ThrowTearing("an edge that must be torn splits the faces apart");
          }
          must_tear_.push_back(edge);
        } else if (can) {
          AppendUnique(answer, edge);
        }
      }
      if (compute) {
        internal_count_ += static_cast<int>(common.size());
        // Edges are candidates for a cluster only when the pair shares several and each could be
        // torn alone; the smoothness of their joins is checked in the call.
        if (levels_.clusters_edges_to_tear && common.size() > 1 && alone == common.size()) {
          ClusterTheEdgesIfPossible(common);
        }
      }
    }
  }
  return answer;
}

unsigned char ShellUnfold::SetEdgesToTear(const VekListPtrVekEdge& edges, int& still_to_tear,
                                          VekListPtrVekEdge& tearable, VekListPtrVekEdge& rejected) {
  tearable.RemoveAll();
  std::vector<VekEdge*> proposal;
  for (VekEdge* edge : edges) AppendUnique(proposal, edge);
  // A negative count marks an analysis that has not run yet. Its answer becomes the list against
  // which proposals are checked.
  if (internal_count_ < 0) tearable_ = ComputeEdgesToTear(true);
  // Counted afresh for each selection, so that the same proposal always gets the same answer.
  const int mates = levels_.clusters_edges_to_tear ? ClubClusterEdges(proposal) : 0;

  std::vector<VekEdge*> accepted;
  for (VekEdge* edge : proposal) {
    if (Contains(tearable_, edge) || Contains(must_tear_, edge)) {
      accepted.push_back(edge);
    } else {
      rejected.Append(edge);
    }
  }
  // Must-tear edges are torn whether or not they were proposed, so the connection test has to
  // include them.
  for (VekEdge* edge : must_tear_) AppendUnique(accepted, edge);

  const int faces = static_cast<int>(faces_.size());
  if (AreConnectedWithout(accepted, true)) {
    // The selection must be stored before the next call, which reads it to find what can still be
    // torn.
    edges_to_tear_ = accepted;
    const std::vector<VekEdge*> still = ComputeEdgesToTear(false);
    tearable = VekListPtrVekEdge(still);
    // Each internal edge beyond a tree joins a closed chain that one more tear must open.
    still_to_tear = internal_count_ + 1 - static_cast<int>(edges_to_tear_.size()) - faces + mates + ClusterShare();
    if (still_to_tear < 0) return 0;
    if (still_to_tear == 0 && levels_.clusters_edges_to_tear) tearable.RemoveAll();
    return 1;
  }
  rejected = VekListPtrVekEdge(std::vector<VekEdge*>(edges.begin(), edges.end()));
  tearable = VekListPtrVekEdge(tearable_);
  still_to_tear = internal_count_ + 1 - static_cast<int>(must_tear_.size()) - faces + mates + ClusterShare();
  // A refused proposal also drops the selection accepted before it, leaving only the must-tear
  // edges in force.
  edges_to_tear_.clear();
  return 0;
}

int ShellUnfold::ClusterShare() const {
  // Each cluster of n edges holds n - 1 edges beyond the one tear it stands for.
  int share = 0;
  // Clusters of 3 and 2 edges give -2 - 1 = -3.
  for (const std::vector<VekEdge*>& cluster : clusters_) share -= static_cast<int>(cluster.size()) - 1;
  return share;
}

// Extends the proposal to whole clusters and returns the number of mates, so that a cluster costs
// one tear. For 3 edges, proposing one or all of them returns 2, and 3 torn edges less 2 mates
// count as 1.
int ShellUnfold::ClubClusterEdges(std::vector<VekEdge*>& edges) const {
  int mates = 0;
  std::vector<VekEdge*> added;
  std::vector<bool> walked(clusters_.size(), false);
  for (VekEdge* edge : edges) {
    for (std::size_t c = 0; c < clusters_.size(); ++c) {
      if (walked[c] || !Contains(clusters_[c], edge)) continue;
      walked[c] = true;
      for (VekEdge* mate : clusters_[c]) {
        if (mate == edge) continue;
        ++mates;
        // Mates are collected aside because inserting into `edges` during the loop could
        // invalidate its iterators. They count even when already proposed.
        if (!Contains(edges, mate)) AppendUnique(added, mate);
      }
    }
  }
  edges.insert(edges.end(), added.begin(), added.end());
  return mates;
}

void ShellUnfold::ClusterTheEdgesIfPossible(const std::vector<VekEdge*>& edges) {
  if (!treats_as_cluster_) return;
  // The edges must make one chain whose joins are smooth: grow it from the first edge at both ends.
  const double angle = Factory().GetResolution(VekResolutionKind::kAngle);
  std::vector<VekEdge*> left(edges.begin() + 1, edges.end());
  struct End {
    VekVertex* vertex;
    VekEdge* edge;
  };
  // Both ends start on the same edge, one at each of its vertices, and move outwards as edges are
  // attached.
  std::array<End, 2> ends = {End{edges.front()->GetStartVertex(), edges.front()},
                             End{edges.front()->GetEndVertex(), edges.front()}};
  const auto tangent_at = [](const VekEdge& edge, const VekVertex& vertex) {
    return edge.GetTangent(edge.GetParamAt(vertex)).Normalized();
  };
  for (bool grew = true; grew && !left.empty();) {
    grew = false;
    // By position: the edge taken is erased, which would leave an iterator to it dangling.
    for (std::size_t next = 0; next < left.size() && !grew; ++next) {
      for (End& end : ends) {
        VekEdge& edge = *left[next];
        if (edge.GetSideOf(*end.vertex) == kVekUnknownOrientation) continue;
        const VekMathVector a = tangent_at(*end.edge, *end.vertex), b = tangent_at(edge, *end.vertex);
        // For unit tangents the cross product's length is the sine of their angle, so edges
        // running in opposite directions still join smoothly.
        if (a.Cross(b).Norm() > std::sin(angle)) return;  // a sharp join: no cluster
        end = {edge.GetOtherVertex(*end.vertex), &edge};
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(next));
        // Ends this scan and starts another from the first remaining edge, since one passed over
        // before may touch the end that has just moved.
        grew = true;
        break;
      }
    }
  }
  // Edges left over touch neither end, so the set is not one chain and stays a group of separate
  // tears.
  if (left.empty()) clusters_.push_back(edges);
}

}  // namespace korvex::unfold
