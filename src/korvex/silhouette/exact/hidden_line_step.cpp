#include "silhouette/exact/hidden_line_step.h"

#include <korvex/parting/parting_line.h>
#include <vek/base/configuration.h>
#include <vek/base/environment.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/text.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/hidden_line/hlr_silhouette_computer.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/progress_bar.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <numbers>

#include "parting/reflect_split.h"
#include "silhouette/failure_cause.h"
#include "silhouette/inspection.h"
#include "silhouette/level_flags.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette::exact {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kPi = std::numbers::pi;

VekMathVector UnitOr(const VekMathVector& vector) {
  const double norm = vector.Norm();
  return norm > 0 ? vector / norm : VekMathVector(1, 0, 0);
}

// A body of the given edges, which it shares, chained into wires that end where more or fewer than two edges meet.
VekBody* BodyOfEdges(VekGeoFactory& factory, const std::vector<VekEdge*>& edges) {
  std::map<const VekVertex*, std::vector<size_t>> at;
  for (size_t k = 0; k < edges.size(); ++k) {
    for (VekVertex* vertex : edges[k]->GetVertices()) at[vertex].push_back(k);
  }
  std::vector<bool> used(edges.size(), false);
  std::vector<VekDomain*> wires;
  auto through = [&](const VekVertex* vertex) { return at[vertex].size() == 2; };
  auto chain_from = [&](size_t first) {
    std::vector<VekOrientedEdge> run{{edges[first], 1}};
    used[first] = true;
    const VekVertex* end = edges[first]->GetEndVertex();
    while (through(end) && end != edges[first]->GetStartVertex()) {
      const std::vector<size_t>& pair = at[end];
      const size_t next = used[pair[0]] ? pair[1] : pair[0];
      if (used[next]) break;
      used[next] = true;
      const VekOrientation sign = edges[next]->GetStartVertex() == end ? 1 : -1;
      run.push_back({edges[next], sign});
      end = edges[next]->GetEndVertex(sign);
    }
    wires.push_back(VekWire::Create(factory, run));
  };
  // Open chains first, from their ends; then the closed ones.
  for (size_t k = 0; k < edges.size(); ++k) {
    if (!used[k] && !through(edges[k]->GetStartVertex())) chain_from(k);
  }
  for (size_t k = 0; k < edges.size(); ++k) {
    if (!used[k]) chain_from(k);
  }
  return VekBody::Create(factory, wires);
}

/// Debug switch: the input bodies are their own working bodies, as with the reflect lines switched off.
bool SkippingPartingLine() {
  static const bool skipping = VekMathDebug::GetInt("SilhouetteSkippingPartingLine") != 0;
  return skipping;
}

/// The processor and wall time of the split of the input bodies, traced in seconds when the split ends.
class SplitTimer {
 public:
  void Trace() const {
    const double cpu = static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall_);
    VekNoxOutput::GetOut() << "\n VekTopSilhouetteImpl::ComputeSilhouetteInputBodies CPUTime = " << cpu
                           << " s, ElapsedTime = " << static_cast<double>(wall.count()) / 1000 << " s\n";
  }

 private:
  std::clock_t cpu_ = std::clock();
  std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
};

// Drops the visible pieces whose image runs along that of another visible piece in front of them, over their whole
// length: seen along a face edge-on, the edges behind the face's front border draw the same line again, and a line of
// sight that only grazes the border finds nothing in front of them. Samples inside the piece only: at its ends the
// images of its neighbours meet anyway. A piece whose image shrinks to a point somewhere (it runs along the sight
// there) is kept: it runs along nothing, and it links the outline in space.
void DropPiecesSeenThroughOthers(VekGeoFactory& factory, const ViewSetup& view, std::vector<VekEdge*>& kept) {
  const auto visible = [](const VekEdge& edge) {
    const VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(edge);
    return attribute && attribute->occlusion == kVisibleStretch;
  };
  std::vector<VekMathBox> boxes;
  VekMathBox scene;
  for (const VekEdge* edge : kept) {
    boxes.push_back(edge->GetBoundingBox());
    scene.AddInside(boxes.back());
  }
  const double R = factory.GetResolution();
  const double reach = 2 * std::max(scene.Diagonal(), R);
  constexpr int kSamples = 8;
  constexpr double kAcross = 0.0175;  // the sine of about one degree
  std::vector<char> dropped(kept.size(), 0);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (!visible(*kept[k]) || !kept[k]->GetCurve()) continue;
    const VekCrvLimits limits = kept[k]->GetLimits();
    bool covered = true;
    for (int sample = 1; sample < kSamples && covered; ++sample) {
      const VekMathPoint point = kept[k]->GetPoint(limits.At(static_cast<double>(sample) / kSamples));
      VekMathVector sight;
      if (view.GetViewDirectionAt(point, sight) != kVekOk) return;
      // The directions of the images across the sight: a piece's image runs along another's where they are parallel.
      const auto across_sight = [&](const VekMathVector& tangent) {
        const VekMathVector across = tangent - tangent.Dot(sight) * sight;
        const double norm = across.Norm();
        return norm < kAcross * tangent.Norm() ? VekMathVector() : (1 / norm) * across;
      };
      const VekMathVector image = across_sight(kept[k]->GetTangent(limits.At(static_cast<double>(sample) / kSamples)));
      covered = false;
      if (image.Norm() == 0) break;
      for (std::size_t j = 0; j < kept.size() && !covered; ++j) {
        if (j == k || dropped[j] || !visible(*kept[j]) || !kept[j]->GetCurve()) continue;
        // Far from the line of sight: the box's centre is farther from it than the box is wide.
        const VekMathVector to_centre = boxes[j].GetCenter() - point;
        const VekMathVector across = to_centre - to_centre.Dot(sight) * sight;
        if (across.Norm() > boxes[j].Diagonal() / 2 + R) continue;
        const VekCurveApproach approach = ApproachOfSightLine(factory, *kept[j], point, sight, reach);
        // In front: toward the observer, against the sight.
        if (approach.distance > R || (-1 * sight).Dot(approach.first_point - point) <= R) continue;
        const VekMathVector front = across_sight(kept[j]->GetTangent(approach.first_param));
        covered = front.Norm() > 0 && image.Cross(front).Norm() < kAcross;
      }
    }
    if (covered) dropped[k] = 1;
  }
  std::vector<VekEdge*> remaining;
  std::vector<VekCell*> cleaned;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (dropped[k]) {
      cleaned.push_back(kept[k]);
    } else {
      remaining.push_back(kept[k]);
    }
  }
  CleanSilhouetteAttributes(cleaned);
  kept = std::move(remaining);
}

}  // namespace

VekSilhHLRStep::VekSilhHLRStep(HLRRunInput& run) : run_(run) {}

// The hidden-line body goes first, then the working bodies, unless the debug switch keeps them for inspection.
VekSilhHLRStep::~VekSilhHLRStep() = default;

VekSilhBodyGuard& VekSilhHLRStep::Bodies() {
  if (!bodies_)
    bodies_.emplace(*run_.factory, VekSilhBodyGuard::Removal::kSparingUsed, VekSilhBodyGuard::KeepsWhen(run_.debug));
  return *bodies_;
}

bool VekSilhHLRStep::IsInputBody(const VekBody* body) const {
  return std::find(run_.input_bodies.begin(), run_.input_bodies.end(), body) != run_.input_bodies.end();
}

VekBody* VekSilhHLRStep::TakeHLR3DBody() {
  if (bodies_) bodies_->Release(hlr_body_);
  return std::exchange(hlr_body_, nullptr);
}

void VekSilhHLRStep::AttachError(VekRef<VekError> error) { attached_error_ = std::move(error); }

VekStatus VekSilhHLRStep::ComputeSilhouetteInputBodies() {
  // A new run starts from nothing: the bodies of an earlier view go, also when the debug switch keeps bodies.
  for (VekBody* body : working_bodies_) {
    if (bodies_ && !IsInputBody(body)) bodies_->Discard(body);
  }
  working_bodies_.clear();
  if (run_.reflect_line_disabled || SkippingPartingLine()) {
    working_bodies_ = run_.input_bodies;
    return kVekOk;
  }
  if (!run_.factory) return kVekFail;
  VekGeoFactory& factory = *run_.factory;
  const LevelFlags levels{run_.silhouette_level};
  const KernelLevelFlags kernel_levels{
      GetNoxLevel(run_.configuration, "VekTopSilhouetteImpl::ComputeSilhouetteInputBodies")};
  const SplitTimer timer;
  const int n = static_cast<int>(run_.input_bodies.size());
  VekStatus status = kVekOk;
  for (int i = 0; i < n && status == kVekOk; ++i) {
    VekBody* body = run_.input_bodies[i];
    if (!body) {
      FailureCause::Note("an input body is null");
      status = kVekFail;
      break;
    }
    VekBody* split = nullptr;
    if (body->GetFaces().empty() && body->GetEdges().empty()) {
      // A body without cells has no reflect line: as such a body, it is its own working body.
      split = body;
    } else if (!kernel_levels.splits_by_parting_line) {
      const parting::ViewField field = run_.view.mode == ViewMode::kConical
                                           ? parting::ViewField::FromEye(run_.view.eye)
                                           : parting::ViewField::Along(run_.view.direction);
      parting::ReflectLineSwitches switches;
      switches.skip_curves_on_edges = levels.skips_curves_on_edges;
      switches.orient_by_facing = levels.orients_by_facing;
      switches.reports_internal_edges = !levels.drops_internal_edges;
      const parting::ReflectSplit result = parting::SplitAlongReflectLines(
          factory, VekTopData(run_.configuration, run_.journal), *body, field, switches);
      if (result.status != kVekOk || !result.body) {
        // The split's own reason tells what it could not do, and on which face when it knows.
        const std::string reason = VekText("input body ", i + 1, " could not be split along its reflect lines",
                                           result.reason.empty() ? "" : ": ", result.reason);
        if (result.face) {
          FailureCause::Note(reason, {const_cast<VekFace*>(result.face)});
        } else {
          FailureCause::Note(reason);
        }
        status = kVekFail;
        break;
      }
      split = const_cast<VekBody*>(result.body);
    } else {
      VekNoxJournalList journal;
      const VekTopData top_data(run_.configuration, &journal);
      std::unique_ptr<VekTopPartingLine> parting(VekCreateTopPartingLine(&factory, &top_data, body));
      if (!parting) {
        // Nothing can split this body: the step fails rather than go on without it.
        FailureCause::Note(VekText("input body ", i + 1, " could not be split along its parting line"));
        status = kVekFail;
        break;
      }
      if (run_.view.mode == ViewMode::kCylindrical) parting->SetViewDirection(run_.view.direction);
      if (run_.view.mode == ViewMode::kConical) parting->SetViewPoint(run_.view.eye);
      if (run_.progress_bar) {
        // The splits share the first 60 % of the run; body i takes the span from i + 1 to i + 2 (n + 1)-ths of it.
        run_.progress_bar->SetProgress((i + 1) * 60.0 / (n + 1), 100);
        parting->SetParentProgressBar(run_.progress_bar, (i + 1) * 60.0 / (n + 1), (i + 2) * 60.0 / (n + 1));
      }
      const VekRef<VekError> failure = VekCatch([&] {
        if (parting->Run() != 0) {
          if (const VekNoxDiagnosis* refusal = parting->GetRefusal()) {
            const std::string reason = VekText("the parting line of input body ", i + 1, ": ", refusal->GetMessage());
            if (const VekFace* face = parting->GetRefusedFace()) {
              FailureCause::Note(reason, {const_cast<VekFace*>(face)});
            } else {
              FailureCause::Note(reason);
            }
          }
          return;
        }
        split = parting->GetResult();
        if (split && run_.journal) journal.Duplicate(*run_.journal);
      });
      if (failure || !split) {
        const std::string step = VekText("the parting line of input body ", i + 1);
        if (failure) {
          FailureCause::Note(step, *failure);
        } else {
          FailureCause::Note(step + " gave no result");
        }
        Bodies().Discard(split);
        status = kVekFail;
        break;
      }
    }
    working_bodies_.push_back(IsInputBody(split) ? split : Bodies().Hold(split));
    // An input body without reflect lines is its own working body, and is named as the split ones are.
    VekBodyPutName(split, "HLRComputerInputBody");
  }
  if (run_.journal && levels.compacts_split_journal) run_.journal->Tass();
  timer.Trace();
  return status;
}

VekStatus VekSilhHLRStep::ComputeViewReference(VekMathPoint& reference) {
  input_box_ = VekMathBox();
  std::vector<VekMathPoint> samples;
  const std::array<double, 3> fractions = !LevelFlags{run_.silhouette_level}.samples_at_quarters
                                              ? std::array<double, 3>{1.0 / 3, 2.0 / 3, 1.0}
                                              : std::array<double, 3>{0.25, 0.5, 0.75};
  for (const VekBody* body : working_bodies_) {
    if (!body) continue;
    for (const VekVertex* vertex : body->GetVertices()) samples.push_back(vertex->GetPosition());
    for (const VekEdge* edge : body->GetEdges()) {
      const VekEdgeSpan<VekEdgeCurve> span = edge->GetSpan();
      for (double fraction : fractions) samples.push_back(edge->GetPoint(span.At(fraction)));
    }
  }
  for (const VekMathPoint& sample : samples) input_box_.AddInside(sample);
  VekStatus status = kVekOk;
  const bool conical = run_.view.mode == ViewMode::kConical;
  if (conical) {
    status = ComputeConicalViewDirection(samples);
  } else if (!samples.empty()) {
    VekMathVector sum;
    for (const VekMathPoint& sample : samples) sum = sum + (sample - VekMathPoint());
    run_.view.eye = VekMathPoint() + sum / static_cast<double>(samples.size());
  }
  double low = kInfinite, high = -kInfinite;
  const VekMathVector direction = run_.view.direction;
  if (status == kVekOk) {
    for (const VekMathPoint& sample : samples) {
      const double t = (sample - run_.view.eye).Dot(direction);
      // Every sample is tested against both bounds.
      low = std::min(low, t);
      high = std::max(high, t);
    }
  }
  if (conical && (status != kVekOk || low <= 0)) {
    VekNoxDiagnosis::Bodies location;
    if (run_.factory) {
      const VekMathDirection normal = UnitOr(direction);
      const VekRef<VekError> failure = VekCatch([&] {
        VekPlane& plane = *run_.factory->CreatePlane(VekMathPlane(run_.view.eye, normal));
        const VekTopData top_data(run_.configuration);
        std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(*run_.factory, top_data, plane);
        VekBody* body = &skin->RunForResult();
        location.emplace_back(body);  // the diagnosis's: it stays
      });
      (void)failure;  // no skin: the diagnosis is not located
    }
    VekRef<VekNoxDiagnosis> diagnosis = new VekNoxDiagnosis("TopOpInSilhouetteOperator_ERR_8304");
    diagnosis->SetLocation(location);
    VekRef<VekError> error =
        new VekTopOpInError("TopOpInSilhouetteOperator_ERR_8304", "the eye point is not in front of the bodies");
    error->AddDiagnosis(diagnosis);
    AttachError(error);
  }
  if (status == kVekOk && !samples.empty()) {
    reference = run_.view.eye + (1.5 * high - 0.5 * low) * direction;
    reference_point_ = reference;
    if (run_.debug && run_.factory) {
      InspectionKeep::Keep(run_.factory->CreateCartesianPoint(run_.view.eye));
      InspectionKeep::Keep(run_.factory->CreateCartesianPoint(reference));
    }
  } else if (samples.empty()) {
    FailureCause::Note("the bodies have no vertex and no edge: nothing of them can be seen");
    status = kVekFail;
  }
  return status;
}

VekStatus VekSilhHLRStep::ComputeConicalViewDirection(const std::vector<VekMathPoint>& samples) {
  if (!run_.factory) return kVekFail;
  const double epsilon = run_.factory->GetResolution(VekResolutionKind::kAngle);
  const LevelFlags levels{run_.silhouette_level};
  double angle = 0;
  int index = -1;
  if (levels.centres_conical_axis && !input_box_.IsEmpty()) {
    const VekMathPoint middle = input_box_.GetCenter();
    if (GetWidestAngle(middle, samples, -1, angle, index) && 2 * angle < kPi - 2 * epsilon) {
      run_.view.direction = UnitOr(middle - run_.view.eye);
      return kVekOk;
    }
  }
  double best = kInfinite;
  int best_i = -1, best_j = -1;
  const int count = static_cast<int>(samples.size()) - (!levels.centres_conical_axis ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    if (GetWidestAngle(samples[i], samples, i, angle, index) && angle < best) {
      best = angle;
      best_i = i;
      best_j = index;
    }
  }
  if (best_i >= 0) {
    const VekMathVector to_i = samples[best_i] - run_.view.eye;
    run_.view.direction = !levels.centres_conical_axis || 2 * best >= kPi - 2 * epsilon
                              ? UnitOr(to_i + (samples[best_j] - run_.view.eye))
                              : UnitOr(to_i);
  }
  return best > kPi - 2 * epsilon ? kVekFail : kVekOk;
}

bool VekSilhHLRStep::GetWidestAngle(const VekMathPoint& point, const std::vector<VekMathPoint>& samples, int skip,
                                    double& angle, int& index) const {
  angle = -kInfinite;
  index = -1;
  const VekMathVector from = point - run_.view.eye;
  for (int k = 0; k < static_cast<int>(samples.size()); ++k) {
    if (k == skip) continue;
    const double a = from.GetAngleTo(samples[k] - run_.view.eye);
    if (a > angle) {
      angle = a;
      index = k;
    }
  }
  return index != -1;
}

bool VekSilhHLRStep::FindUniqueOrigin(const VekCell& cell, const VekNoxJournalList& journal, int dimension,
                                      VekCell*& origin) {
  origin = nullptr;
  for (VekGeometry* first : journal.FindFirsts(cell)) {
    auto* candidate = dynamic_cast<VekCell*>(first);
    if (!candidate || candidate->GetDimension() != dimension) continue;
    if (!origin) {
      origin = candidate;
    } else if (origin != candidate) {
      origin = nullptr;
      return false;
    }
  }
  return true;
}

bool VekSilhHLRStep::FindInputOrigins(VekCell& cell, const VekBody& body, const VekNoxJournalList* journal,
                                      std::vector<VekCell*>& cells) {
  cells.clear();
  std::vector<VekFace*> candidates;
  if (auto* edge = dynamic_cast<VekEdge*>(&cell)) {
    candidates = edge->GetFaces(body);
    if (candidates.size() == 1) {
      if (!journal) {
        cells.push_back(edge);
        return true;
      }
      VekCell* origin = nullptr;
      const bool ok = FindUniqueOrigin(*edge, *journal, 1, origin);
      cells.push_back(origin);
      return ok;
    }
  } else if (auto* face = dynamic_cast<VekFace*>(&cell)) {
    candidates.push_back(face);
  } else {
    return false;
  }
  for (VekFace* face : candidates) {
    VekCell* origin = face;
    if (journal && !FindUniqueOrigin(*face, *journal, 2, origin)) return false;
    if (std::find(cells.begin(), cells.end(), origin) == cells.end()) cells.push_back(origin);
  }
  return true;
}

VekStatus VekSilhHLRStep::SplitEdgeAtParameters(VekEdge& edge, const std::vector<VekCrvParam>& params, VekBody*& body,
                                                std::vector<VekEdge*>& edges) {
  body = nullptr;
  edges.clear();
  if (!run_.factory || !run_.configuration) return kVekFail;
  std::vector<VekCrvParam> ordered = params;
  std::sort(ordered.begin(), ordered.end());
  if (edge.GetSense() < 0) std::reverse(ordered.begin(), ordered.end());
  const VekRef<VekError> failure = VekCatch([&] {
    // The edge of the working body stays whole: an edge of its own, on the same edge curve and between the same
    // vertices, is cut into the pieces.
    VekEdge* alone = VekEdge::Create(*edge.GetCurve(), edge.GetStartParam(), edge.GetEndParam(), edge.GetStartVertex(),
                                     edge.GetEndVertex());
    edges = VekTopologicalOperator(*run_.factory).SplitEdge(*alone, ordered);
  });
  if (failure || edges.size() != params.size() + 1) {
    edges.clear();
    return kVekFail;
  }
  body = BodyOfEdges(*run_.factory, edges);
  return kVekOk;
}

void VekSilhHLRStep::DropPiecesBelowResolution(const VekEdge& edge, std::vector<VekCrvParam>& cuts,
                                               std::vector<std::pair<int, int>>& pairs) const {
  // A piece shorter than the resolution cannot be an edge of its own: where the description changes twice within it
  // (an outline crossing close to its end), it goes to its neighbours.
  const VekCurve& curve = *edge.GetCurve();
  const double resolution = run_.factory->GetResolution();
  const auto bound = [&](std::size_t k) {
    return k == 0 ? edge.GetStartParam() : k > cuts.size() ? edge.GetEndParam() : cuts[k - 1];
  };
  const auto shorter = [&](VekCrvParam a, VekCrvParam b) {
    // Its middle too, for a piece that runs nearly round a closed curve.
    const VekMathPoint start = curve.EvalPoint(a);
    return start.DistanceTo(curve.EvalPoint(b)) < resolution &&
           start.DistanceTo(curve.EvalPoint((a + b) / 2)) < resolution;
  };
  for (std::size_t p = 0; p < pairs.size() && pairs.size() > 1;) {
    if (!shorter(bound(p), bound(p + 1))) {
      ++p;
      continue;
    }
    if (p == 0) {
      cuts.erase(cuts.begin());
      pairs.erase(pairs.begin());
    } else if (p + 1 == pairs.size()) {
      cuts.pop_back();
      pairs.pop_back();
    } else {
      // Its two ends become one cut at its middle, or none when the pieces on either side agree.
      cuts[p - 1] = (cuts[p - 1] + cuts[p]) / 2;
      cuts.erase(cuts.begin() + static_cast<std::ptrdiff_t>(p));
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(p));
      if (pairs[p - 1] == pairs[p]) {
        cuts.erase(cuts.begin() + static_cast<std::ptrdiff_t>(p - 1));
        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(p));
      }
    }
    p = 0;
  }
}

// One silhouette edge of the computer's answers: its pieces between the parameters where the code or the side changes,
// those kept with their 2D silhouette attribute, cut in a body of `cut_bodies` when there are several.
VekStatus VekSilhHLRStep::TakeSilhouetteEdge(VekHLRSilhouetteComputer& computer, VekEdge& silhouette_edge, int value,
                                             const VekBody& body, const VekNoxJournalList* journal,
                                             VekSilhBodyGuard& cut_bodies, std::vector<VekEdge*>& kept) {
  const LevelFlags levels{run_.silhouette_level};
  VekEdge* edge = &silhouette_edge;
  VekStatus status = kVekOk;
  // The parameters where the description changes, and the pair (code, side) of each piece between them.
  std::vector<VekCrvParam> a;
  std::vector<std::pair<int, int>> pairs;
  int previous_index = 0, index, side, count;
  int last_flag = kAtEnd;
  while (computer.NextSegment(value, index, side, count) == kVekOk) {
    VekCrvParam params[2];
    int flags[2], pair, code;
    bool first_pair = true;
    while (computer.NextPointPair(params, flags, pair, code) == kVekOk) {
      if (first_pair && flags[0] != kAtStart && index != previous_index + 1) {
        a.push_back(params[0]);
        pairs.emplace_back(kSilhouetteGap, kUnknownSide);
      }
      if (flags[1] != kAtEnd) a.push_back(params[1]);
      pairs.emplace_back(code, side);
      last_flag = flags[1];
      first_pair = false;
    }
    previous_index = index;
  }
  if (pairs.empty()) return kVekOk;  // no segment: nothing to keep
  if (!a.empty() && last_flag != kAtEnd) pairs.emplace_back(kSilhouetteGap, kUnknownSide);
  // Only where the pair changes.
  std::vector<VekCrvParam> b;
  std::vector<std::pair<int, int>> reduced{pairs.front()};
  for (size_t p = 1; p < pairs.size(); ++p) {
    if (pairs[p] != pairs[p - 1]) {
      b.push_back(a[p - 1]);
      reduced.push_back(pairs[p]);
    }
  }
  DropPiecesBelowResolution(*edge, b, reduced);
  std::vector<VekCell*> origins;
  if (std::any_of(reduced.begin(), reduced.end(), [](const auto& p) { return p.first == kVisibleStretch; }) &&
      !FindInputOrigins(*edge, body, journal, origins)) {
    FailureCause::Note("a silhouette edge has no unique origin among the faces of the input bodies", {edge});
    return kVekFail;
  }
  auto is_kept = [&](const std::pair<int, int>& piece) {
    if (levels.keeps_visible_pieces_only) return piece.first == kVisibleStretch;
    return piece.first == kVisibleStretch ||
           (reduced.front().first == kHiddenStretch && reduced.front().second != kUnknownSide);
  };
  std::vector<VekEdge*> pieces{edge};
  if (reduced.size() > 1) {
    VekBody* split = nullptr;
    status = SplitEdgeAtParameters(*edge, b, split, pieces);
    if (status != kVekOk) {
      FailureCause::Note("a silhouette edge could not be cut where its visibility or side changes",
                         origins.empty() ? std::vector<VekCell*>{edge} : origins);
      return status;
    }
    cut_bodies.Hold(split);
  }
  for (size_t p = 0; p < pieces.size() && status == kVekOk; ++p) {
    // A piece without a side, a gap between the computer's segments too, asks the later steps for one, kept or not.
    if (levels.requests_missing_sides && reduced[p].second == kUnknownSide) side_requested_ = true;
    if (!is_kept(reduced[p])) continue;
    bool existed = false;
    VekSilh2DEdgeAttrib::Create(*pieces[p], origins, reduced[p].second, reduced[p].first, existed);
    if (!existed) kept.push_back(pieces[p]);
  }
  return status;
}

VekStatus VekSilhHLRStep::ComputeHLRSilhouettes() {
  if (!run_.factory || !run_.configuration) return kVekFail;
  Bodies().Discard(hlr_body_);
  screen_plane_.reset();
  // The bodies that the cut silhouette edges are made in go when the step ends.
  VekSilhBodyGuard cut_bodies(*run_.factory);
  VekStatus status = ComputeViewReference(reference_point_);
  std::vector<VekEdge*> kept;
  for (size_t i = 0; i < working_bodies_.size(); ++i) {
    if (status != kVekOk) break;
    VekBody* body = working_bodies_[i];
    auto computer = VekHLRSilhouetteComputer::CreateHLRSilhouetteComputer(run_.configuration, 0);
    if (!computer) return kVekFail;
    if (run_.view.mode == ViewMode::kCylindrical) computer->SetViewDirection(run_.view.direction);
    if (run_.view.mode == ViewMode::kConical) computer->SetEyePoint(run_.view.eye, 1);
    computer->SetReferencePoint(reference_point_);
    if (computer->AddBody(body) != kVekOk) {
      status = kVekFail;
      break;
    }
    // The other bodies of the scene hide what lies behind them.
    for (size_t j = 0; j < working_bodies_.size() && status == kVekOk; ++j) {
      if (j != i && working_bodies_[j] && working_bodies_[j] != body)
        status = computer->AddOccluder(working_bodies_[j]);
    }
    if (status != kVekOk) break;
    status = computer->Compute();
    if (status != kVekOk) {
      const std::string step = VekText("the hidden-line computation of working body ", i + 1);
      if (const VekError* error = computer->GetError()) {
        FailureCause::Note(step, *error);
      } else {
        FailureCause::Note(step + " failed");
      }
      break;
    }
    const VekNoxJournalList* journal =
        i < run_.input_bodies.size() && body == run_.input_bodies[i] ? nullptr : run_.journal;
    int object, value;
    VekCell* cell = nullptr;
    while (status == kVekOk && computer->NextObject(object) == kVekOk) {
      while (status == kVekOk && computer->NextSilhouetteEdge(cell, value) == kVekOk) {
        auto* edge = dynamic_cast<VekEdge*>(cell);
        if (!edge) {
          FailureCause::Note("the hidden-line computation gave a silhouette cell that is not an edge");
          status = kVekFail;
          break;
        }
        status = TakeSilhouetteEdge(*computer, *edge, value, *body, journal, cut_bodies, kept);
      }
    }
    if (status == kVekOk && i == 0) {
      VekMathPlane plane;
      status = computer->GetScreenPlane(plane);
      if (status >= 0) screen_plane_ = plane;
    }
  }
  if (status == kVekOk && !kept.empty()) {
    const VekRef<VekError> failure = VekCatch([&] { DropPiecesSeenThroughOthers(*run_.factory, run_.view, kept); });
    if (failure) {
      FailureCause::Note("the visible silhouette pieces could not be compared", *failure);
      status = kVekFail;
    }
  }
  if (status == kVekOk) {
    if (kept.empty()) {
      FailureCause::Note("no visible edge of the bodies lies on their silhouette");
      status = kVekFail;
    } else {
      hlr_body_ = Bodies().Hold(BodyOfEdges(*run_.factory, kept));
      VekBodyPutName(hlr_body_, "HLR3DBody");
    }
  }
  if (!hlr_body_) {
    // The marks of a failed step would stay on the working bodies' edges, which may be the caller's own.
    std::vector<VekCell*> marked(kept.begin(), kept.end());
    for (VekEdge* edge : kept)
      for (VekVertex* vertex : edge->GetVertices()) marked.push_back(vertex);
    CleanSilhouetteAttributes(marked);
  }
  return status;
}

}  // namespace korvex::silhouette::exact
