/*
 * Finds which of a numbered list of faces a p-curve lies on, and projects 3D points onto those
 * faces or onto the boundary that two of them share. Faces are first narrowed down by the surface
 * that the p-curve names, then tested by classifying sample points. Support numbers count from 1
 * in the list of cells, and the public queries bring that list and its index up to date through
 * Prepare before they use a number. Classifiers, projectors and recent answers are kept between
 * calls, so repeated queries don't build them again.
 */
#include <korvex/curve/topological_localizer.h>

#include "curve/level_flags.h"

#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace {

// Support numbers start at 1, which leaves 0 free to mean that no face was found.
constexpr int kNoSupport = 0;
// Ten samples at k / 9 of the stretch, so both of its ends are among them.
constexpr int kNbVotes = 10;
constexpr std::size_t kNbRecentAnswers = 10;

/// The (u, v) of a vertex in a face. Its two edges there may end apart, at a gap or a pole: the end nearer to `point`
/// counts.
std::optional<VekSurParam> FindCorner(const VekFace& face, const VekVertex& vertex, const VekMathPoint& point,
                                      bool tries_every_pcurve) {
  std::optional<VekSurParam> corner;
  double least = std::numeric_limits<double>::max();
  int nb_ends = 0;
  const auto offer = [&](const VekPCurve& pcurve, VekCrvParam param) {
    const double distance = pcurve.EvalPoint(param).DistanceTo(point);
    // An equal distance passes this test, so among equally near ends the later offer wins.
    if (distance > least) return;
    least = distance;
    corner = pcurve.EvalUV(param);
  };
  for (const VekEdge* edge : face.GetEdges()) {
    for (const VekOrientation side : {kVekPositive, kVekNegative}) {
      // The count rises only for ends at this vertex, and goes on past two, but a third end offers
      // no parameter. An edge that closes on the vertex counts once for each side.
      if (edge->GetStartVertex(side) != &vertex || ++nb_ends > 2) continue;
      if (const auto span = edge->GetPCurveOn(face, side)) offer(*span->curve, span->start);
      if (!tries_every_pcurve) continue;
      const VekEdgeCurve& curve = *edge->GetCurve();
      const VekCrvParam param = edge->GetStartParam(side);
      // The edge's curve may have further p-curves on the same surface. One whose range misses the
      // edge's end is passed over, since it can't be evaluated there.
      for (const VekPCurve* pcurve : curve.GetPCurves(*face.GetSurface())) {
        if (curve.GetRange(*pcurve).Contains(param)) offer(*pcurve, curve.ToMember(*pcurve, param));
      }
    }
  }
  // With fewer than two ends at the vertex there is no corner, even if one end gave a parameter.
  return nb_ends >= 2 ? corner : std::nullopt;
}

class VekTopLocalizer2DFrom3D final : public VekLocalizer2DFrom3D {
 public:
  VekTopLocalizer2DFrom3D(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                          const VekList<VekCell*>* cells, const VekList<VekCurve*>* curves)
      : factory_(factory), configuration_(configuration) {
    if (cells) {
      // Null cells are kept too, so that the numbers still match the caller's list. IndexSupports
      // notes them and WhatSupportOfCurve then answers 2.
      for (VekCell* cell : *cells) supports_.emplace_back().cell = cell;
    }
    if (curves) curves_.assign(curves->begin(), curves->end());
  }

  // Returns 0 on success, 1 for a curve that is no p-curve or a missing factory, and 2 when the
  // list holds a null cell. Success with support 0 means that no face carries the curve. On 1,
  // `support` is left untouched.
  int WhatSupportOfCurve(const VekCurve* curve, int& support, const VekCrvLimits* limits) override {
    const VekPCurve* pcurve = VekCast<VekPCurve>(curve);
    if (!pcurve || !factory_) {
      VekNoxnull();
      return 1;
    }
    const bool votes = Levels().uses_max_limits;
    // One p-curve may cross several faces, so an answer holds only for the stretch that was asked about.
    const Question question{pcurve->GetPersistentTag(), votes && limits ? *limits : pcurve->GetLimits()};
    const auto recent = std::ranges::find(recent_answers_, question, &Answer::question);
    if (recent != recent_answers_.end()) {
      support = recent->support;
      return 0;
    }

    Prepare();
    support = kNoSupport;
    if (has_null_cell_) {
      VekNoxnull();
      return 2;
    }
    const auto candidates = supports_by_surface_.find(pcurve->GetSurface().GetPersistentTag());
    // No face lies on the p-curve's surface, which is an answer and not an error.
    if (candidates == supports_by_surface_.end()) return 0;
    support = votes ? Vote(*pcurve, question.limits, candidates->second) : Probe(*pcurve, candidates->second);
    // A miss is not remembered, so the same question is worked out again next time.
    if (support != kNoSupport) Remember({question, support});
    return 0;
  }

  // Returns 1 both when the number names no face and when the nearest point of the surface falls
  // outside the face. In the second case `param` has been written all the same.
  int ProjPoint3DOnSupport(const VekMathPoint& point, int support, VekSurParam& param) override {
    Prepare();
    const VekFace* face = FindFace(support);
    if (!face) {
      VekNoxnull();
      return 1;
    }
    std::optional<VekDistanceMinPtSur>& projector = supports_[support - 1].projector;
    if (!projector) {
      // The face's box narrows the search on a large surface. A face without loops falls back to
      // the surface's own limits.
      const bool uses_box = Levels().uses_max_limits && face->GetNbLoops() > 0;
      projector.emplace(*face->GetSurface(), uses_box ? face->Get2DBoundingBox() : face->GetSurface()->GetLimits());
    }
    param = projector->Nearest(point).param;
    return Carries(support, param) ? 0 : 1;
  }

  // Returns 1 or 2 when the first or second number names no face. Otherwise the code comes from
  // the projection on the shared edges or, when the faces share none, on the nearest shared
  // vertex.
  int ProjPoint3DOnSupportBoundary(const VekMathPoint& point, int first_support, int second_support,
                                   VekSurParam& on_first, VekSurParam& on_second) override {
    Prepare();
    const VekFace* first = FindFace(first_support);
    const VekFace* second = FindFace(second_support);
    if (!first) return 1;
    if (!second) return 2;
    const std::vector<VekEdge*> edges = first->GetCommonEdges(*second);
    if (edges.empty()) return ProjectOnCommonVertex(point, *first, *second, on_first, on_second);
    return ProjectOnEdges(point, edges, *first, *second, on_first, on_second);
  }

  void GetFaces(VekList<VekFace*>& faces) const override {
    faces.RemoveAll();
    for (const Support& support : supports_) AppendIfOfClass(support.cell, faces);
  }

  void GetPCurves(VekList<VekPCurve*>& curves) const override {
    curves.RemoveAll();
    for (VekCurve* curve : curves_) AppendIfOfClass(curve, curves);
  }

 private:
  /// The tools are made when they are first needed.
  struct Support {
    VekRef<VekCell> cell;
    std::unique_ptr<VekFaceClassifier> classifier;
    std::optional<VekDistanceMinPtSur> projector;
  };

  // Equality compares the limits exactly, so a stretch that differs in its last digit is a new
  // question.
  struct Question {
    VekTag pcurve = 0;
    VekCrvLimits limits;
    bool operator==(const Question&) const = default;
  };

  struct Answer {
    Question question;
    int support = kNoSupport;
  };

  template <class T>
  static void AppendIfOfClass(VekGeometry* object, VekList<T*>& list) {
    if (!object) VekNoxnull();
    if (T* typed = VekCast<T>(object)) list.Append(typed);
  }

  korvex::curve::LevelFlags Levels() const { return korvex::curve::LevelFlags(GetNoxLevel(configuration_)); }

  // Must run before a support number is used, because removing duplicates shifts the numbers:
  // cells A, B, A, C become A, B, C, and C goes from 4 to 3. The removal happens at most once, and
  // the index is rebuilt after it since it stores numbers.
  void Prepare() {
    const bool removes_duplicates = !are_duplicates_removed_ && Levels().uses_max_limits;
    if (removes_duplicates) {
      std::set<const VekCell*> seen;
      std::erase_if(supports_, [&](const Support& support) { return !seen.insert(support.cell).second; });
      are_duplicates_removed_ = true;
    }
    if (removes_duplicates || supports_by_surface_.empty()) IndexSupports();
  }

  void IndexSupports() {
    supports_by_surface_.clear();
    for (int support = 1; support <= std::ssize(supports_); ++support) {
      has_null_cell_ |= !supports_[support - 1].cell;
      // Numbers go in ascending, so the candidates on one surface stay in list order, which
      // decides ties in Vote and the first hit in Probe.
      if (const VekFace* face = FindFace(support)) {
        supports_by_surface_[face->GetSurface()->GetPersistentTag()].push_back(support);
      }
    }
  }

  const VekFace* FindFace(int support) const {
    if (support < 1 || support > std::ssize(supports_)) return nullptr;
    return VekCast<VekFace>(supports_[support - 1].cell.Get());
  }

  // The number must name a face, because FindFace's result is dereferenced here. Callers either
  // check it first or take it from the index, which holds faces only.
  bool Carries(int support, const VekSurParam& param) {
    std::unique_ptr<VekFaceClassifier>& classifier = supports_[support - 1].classifier;
    if (!classifier) classifier = std::make_unique<VekFaceClassifier>(*FindFace(support));
    return classifier->Contains(param);
  }

  /// The first of the candidates that carry the most samples of the p-curve, even if that is none.
  int Vote(const VekPCurve& pcurve, const VekCrvLimits& limits, const std::vector<int>& candidates) {
    int best = candidates.front();
    // A lone candidate may be taken without sampling, even if it would carry none of the samples.
    if (candidates.size() == 1 && Levels().takes_single_candidate) return best;
    int most_votes = 0;
    for (const int candidate : candidates) {
      int votes = 0;
      for (int k = 0; k < kNbVotes; ++k) votes += Carries(candidate, pcurve.EvalUV(limits.At(k / (kNbVotes - 1.0))));
      // No later candidate can beat a full score, so the search stops here.
      if (votes == kNbVotes) return candidate;
      // Ties keep the earlier face: with 6, 8 and 8 votes the second candidate wins.
      if (votes <= most_votes) continue;
      most_votes = votes;
      best = candidate;
    }
    return best;
  }

  /// The first candidate that carries the middle of the p-curve, or else a point just after its start.
  int Probe(const VekPCurve& pcurve, const std::vector<int>& candidates) {
    const VekCrvLimits& limits = pcurve.GetLimits();
    // Every candidate is tried at the middle before the point near the start is used. With a
    // resolution of 0.001 that point lies 0.000001 past the low limit.
    for (const VekCrvParam param : {limits.Middle(), limits.low + factory_->GetResolution() / 1000}) {
      for (const int candidate : candidates) {
        if (Carries(candidate, pcurve.EvalUV(param))) return candidate;
      }
    }
    return kNoSupport;
  }

  // The oldest answer makes room for the eleventh. A hit doesn't move an answer back in the queue.
  void Remember(const Answer& answer) {
    if (recent_answers_.size() == kNbRecentAnswers) recent_answers_.pop_front();
    recent_answers_.push_back(answer);
  }

  VekCurveFoot FindFoot(const VekMathPoint& point, const VekEdge& edge, const VekPCurveSpan& span) {
    const std::pair key(edge.GetPersistentTag(), span.curve->GetPersistentTag());
    // The projector is built only when the pair of tags is new, and keeps the limits of that first
    // span.
    return edge_projectors_.try_emplace(key, *span.curve, span.GetLimits()).first->second.Nearest(point);
  }

  // Returns 2 or 3 when a shared edge has no p-curve on the first or second face. An earlier edge
  // may have filled the outputs by then.
  int ProjectOnEdges(const VekMathPoint& point, const std::vector<VekEdge*>& edges, const VekFace& first,
                     const VekFace& second, VekSurParam& on_first, VekSurParam& on_second) {
    double least = std::numeric_limits<double>::infinity();
    for (const VekEdge* edge : edges) {
      const auto first_span = edge->GetPCurveOn(first);
      const auto second_span = edge->GetPCurveOn(second);
      if (!first_span) return 2;
      if (!second_span) return 3;
      const VekCurveFoot foot = FindFoot(point, *edge, *first_span);
      // The nearest edge is judged by its p-curve on the first face alone, and the earlier edge
      // wins a tie.
      if (foot.distance >= least) continue;
      least = foot.distance;
      on_first = first_span->curve->EvalUV(foot.param);
      // The foot is found anew on the second p-curve, because a parameter of the first need not
      // mean the same point there.
      on_second = second_span->curve->EvalUV(FindFoot(point, *edge, *second_span).param);
    }
    return 0;
  }

  int ProjectOnCommonVertex(const VekMathPoint& point, const VekFace& first, const VekFace& second,
                            VekSurParam& on_first, VekSurParam& on_second) const {
    std::vector<VekVertex*> common = first.GetVertices();
    std::erase_if(common, [&](const VekVertex* vertex) { return !second.Includes(*vertex); });
    if (common.empty()) return 1;
    const VekVertex& vertex = **std::ranges::min_element(
        common, {}, [&](const VekVertex* candidate) { return candidate->GetPosition().DistanceTo(point); });

    const bool tries_every_pcurve = Levels().tries_every_pcurve;
    const auto first_corner = FindCorner(first, vertex, point, tries_every_pcurve);
    const auto second_corner = FindCorner(second, vertex, point, tries_every_pcurve);
    // Both corners are needed before either output is written, so a failure leaves both as they
    // were.
    if (!first_corner || !second_corner) return 1;
    on_first = *first_corner;
    on_second = *second_corner;
    return 0;
  }

  // A plain pointer, so the factory must outlive the localizer. Without one, WhatSupportOfCurve
  // returns 1.
  VekGeoFactory* factory_;
  VekRef<VekSoftwareConfiguration> configuration_;
  std::vector<Support> supports_;
  std::vector<VekRef<VekCurve>> curves_;
  bool are_duplicates_removed_ = false;
  bool has_null_cell_ = false;
  // From a surface's tag to the numbers, from 1, of the faces that lie on it.
  std::map<VekTag, std::vector<int>> supports_by_surface_;
  std::deque<Answer> recent_answers_;
  /// By the tags of the edge and of its p-curve: edges that share a p-curve cover different stretches of it.
  std::map<std::pair<VekTag, VekTag>, VekDistanceMinPtCrv> edge_projectors_;
};

}  // namespace

VekLocalizer2DFrom3D* VekCreateLocalizer2DFrom3D(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                                 const VekList<VekCell*>* cells, const VekList<VekCurve*>* curves) {
  return new VekTopLocalizer2DFrom3D(factory, configuration, cells, curves);
}

VekLocalizer2DFrom3D* CreateLocalizer2DFrom3D(VekGeoFactory* factory, const VekList<VekCell*>* cells) {
  return VekCreateLocalizer2DFrom3D(factory, nullptr, cells);
}
