// The three corner kinds: their inputs, orientation passes and circle relations.

#include <korvex/services/operator_ids.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "corner/corner_kinds.h"

namespace korvex::corner {

namespace {

constexpr double kTangentAngle = 0.0087266463;
constexpr int kMaxSolutions = 100;

/// The foot of a point on a wire input, and the unit direction of the wire there.
struct Foot {
  VekMathPoint2D point;
  VekMathVector2D direction;
  VekCell* cell = nullptr;
  /// The pieces that carry it: one, or the two that meet at a vertex without a turn.
  std::vector<std::size_t> pieces;
};

/// The start of a piece along its run, or its end.
double RunEnd(const VekCornerTrack& track, bool end) {
  const VekCrvLimits& limits = track.GetLimits();
  return (track.GetSense() > 0) == end ? limits.high : limits.low;
}

/// Whether a piece's distance to `point` is least about the run's start, or its end.
bool FootAtRunEnd(const VekCornerPiece& piece, const VekMathPoint2D& point, bool end, double resolution) {
  const VekMathPoint2D at = piece.track.Eval(RunEnd(piece.track, end)).point;
  return std::ranges::any_of(piece.track.Feet(point),
                             [&](double t) { return (piece.track.Eval(t).point - at).Norm() <= resolution; });
}

/// The foot of a point on a wire nearest to it, or with `first` the first along the wire: the first point where the
/// distance is least about it, on both sides of a vertex between two pieces.
Foot FootOnWire(const VekCornerInput& wire, const VekMathPoint2D& point, double resolution, bool first = false) {
  const std::size_t count = wire.pieces.size();
  const bool closed = (wire.pieces.front().track.Eval(RunEnd(wire.pieces.front().track, false)).point -
                       wire.pieces.back().track.Eval(RunEnd(wire.pieces.back().track, true)).point)
                          .Norm() <= resolution;
  std::size_t best = 0;
  double best_param = 0;
  bool found = false;
  for (std::size_t k = 0; k < count && first && !found; ++k) {
    const VekCornerTrack& track = wire.pieces[k].track;
    std::vector<double> feet = track.Feet(point);
    if (track.GetSense() < 0) std::ranges::reverse(feet);
    const VekMathPoint2D ends[2] = {track.Eval(RunEnd(track, false)).point, track.Eval(RunEnd(track, true)).point};
    for (const double t : feet) {
      const VekMathPoint2D at = track.Eval(t).point;
      // At a vertex the neighbouring piece must find its least distance there too.
      if ((at - ends[0]).Norm() <= resolution && (k > 0 || closed) &&
          !FootAtRunEnd(wire.pieces[k > 0 ? k - 1 : count - 1], point, true, resolution))
        continue;
      if ((at - ends[1]).Norm() <= resolution && (k + 1 < count || closed) &&
          !FootAtRunEnd(wire.pieces[k + 1 < count ? k + 1 : 0], point, false, resolution))
        continue;
      best = k, best_param = t, found = true;
      break;
    }
  }
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < count && !found; ++k) {
    const double t = wire.pieces[k].track.Foot(point);
    const double distance = (wire.pieces[k].track.Eval(t).point - point).Norm();
    if (distance < best_distance - resolution * 1e-3) best_distance = distance, best = k, best_param = t;
  }
  const VekCornerPiece& piece = wire.pieces[best];
  const VekCornerTrack::Sample at = piece.track.Eval(best_param);
  Foot foot{at.point, piece.track.Direction(best_param), piece.edge, {best}};
  // The foot at an end of its piece lies on a vertex of the wire.
  const VekCrvLimits& limits = piece.track.GetLimits();
  const bool at_low = (piece.track.Eval(limits.low).point - at.point).Norm() <= resolution;
  const bool at_high = (piece.track.Eval(limits.high).point - at.point).Norm() <= resolution;
  if (!at_low && !at_high) {
    // Inside its piece the foot is the zero of the distance's derivative, gap . d1: where Q lies far off, the rounding
    // of that product can move the foot by more than the resolution.
    const VekMathVector2D gap = at.point - point;
    const auto rounding = [](double p, double q, double g, double d) {
      return (std::abs(p) + std::abs(q) + std::abs(g)) * std::abs(d);
    };
    const double slip = 8 * std::numeric_limits<double>::epsilon() *
                        (rounding(at.point.x, point.x, gap.x, at.d1.x) + rounding(at.point.y, point.y, gap.y, at.d1.y));
    const double bend = at.d1.SquareNorm() + gap.Dot(at.d2);
    if (!(bend > 0) || at.d1.Norm() * slip > resolution * bend)
      VekThrow<VekTopOpInError>("TopOpInPointFootImprecise",
                                "the corner's point lies too far from its curve for its foot to be found within the "
                                "resolution");
    return foot;
  }
  // The end of the run: with the sense +1 the high limit.
  const bool at_run_end = piece.track.GetSense() > 0 ? at_high : at_low;
  const std::size_t position = at_run_end ? best + 1 : best;  // 0 .. count along the wire
  if ((position == 0 || position == count) && !closed) return foot;
  // A closed wire on one curve is that curve's closed edge, whatever number of edges it was cut into (the wire builder
  // cuts a closed curve in two): at its seam, either end of the wire, the foot lies at the start of its first edge.
  const VekCurve& first_curve = wire.pieces.front().track.GetCurve();
  const bool one_curve = std::ranges::all_of(
      wire.pieces, [&](const VekCornerPiece& each) { return &each.track.GetCurve() == &first_curve; });
  if ((position == 0 || position == count) && closed && one_curve) {
    const VekCornerPiece& start = wire.pieces.front();
    foot.direction = start.track.Direction(RunEnd(start.track, false));
    foot.cell = start.edge;
    foot.pieces = {0};
    return foot;
  }
  if (position > 0 && position < count) {
    const VekCornerPiece& before = wire.pieces[position - 1];
    const VekCornerPiece& after = wire.pieces[position];
    const VekMathVector2D d1 = before.track.Direction(RunEnd(before.track, true));
    const VekMathVector2D d2 = after.track.Direction(RunEnd(after.track, false));
    if (std::abs(std::atan2(d1.Cross(d2), d1.Dot(d2))) < kTangentAngle) {
      foot.direction = 0.5 * (d1 + d2);
      foot.cell = before.edge;
      foot.pieces = {position - 1, position};
      return foot;
    }
  }
  VekThrow<VekTopOpInError>("TopOpInPointOnVertex_ERR_6312",
                            "the foot of the corner's point is a sharp or closing vertex of its curve");
}

/// The limits of the support's surface, in the support plane's coordinates.
class SurfaceLimits {
 public:
  SurfaceLimits(const VekCornerSupport& support, double resolution)
      : support_(support),
        surface_(static_cast<const VekPlane&>(*support.face->GetSurface())),
        resolution_(resolution) {}

  /// Whether the whole circle lies within them.
  bool Holds(const VekMathPoint2D& center, double radius) const {
    const VekSurParam at = surface_.GetParam(support_.plane.EvalPoint(center));
    const VekSurLimits& limits = surface_.GetLimits();
    const auto within = [&](double value, const VekCrvLimits& range) {
      return value - radius >= range.low - resolution_ && value + radius <= range.high + resolution_;
    };
    return within(at.u, limits.u) && within(at.v, limits.v);
  }

 private:
  const VekCornerSupport& support_;
  const VekPlane& surface_;
  double resolution_;
};

VekCornerCandidate Candidate(const VekCornerCircle& circle) {
  VekCornerCandidate candidate;
  candidate.center = circle.center;
  candidate.radius = circle.radius;
  candidate.contacts = circle.contacts;
  return candidate;
}

short Short(int value) { return static_cast<short>(value); }

/// How a kind refuses an input that its support face does not hold in one part: a point off the face, and a curve on
/// it in several parts (or of several domains). A curve wholly off the face is always "TopOpInNotLyingOn" (35).
struct Refusals {
  const char* point_key;
  int point_number;
  const char* parts_key;
  int parts_number;
};

/// The bi-tangent corner's.
constexpr Refusals kBiTangentRefusals{"TopOpInPtNotLyingOnShell", 37, "TopOpInCornerLayDownMultiDomain_ERR_6321", 0};
/// The point-on-curve and tri-tangent corners': the support face must hold each input in one domain.
constexpr Refusals kOneDomainRefusals{"TopOpInNotLyingOn", 35, "TopOpInNotLyingOn", 35};

/// An input laid on the support face.
struct LaidInput {
  VekCornerInput input;
  /// The face holds all of it: the lay-down gives the input itself back.
  bool whole = false;
};

/// The lay-down of corner inputs on the support face, as far as the corners need it: which parts of a curve lie on the
/// face, found exactly where the curve meets the face's border, and whether a point lies on it.
class FaceLayDown {
 public:
  FaceLayDown(const VekCornerSupport& support, double resolution)
      : support_(support),
        resolution_(resolution),
        classifier_(*support.face),
        surface_(static_cast<const VekPlane&>(*support.face->GetSurface())),
        border_(support.face->GetEdges()) {}

  /// Whether a point of the support plane lies on the face.
  bool Contains(const VekMathPoint2D& point) const {
    return classifier_.Contains(surface_.GetParam(support_.plane.EvalPoint(point)));
  }

  /// The parameter ranges of a piece that lie on the support face, in increasing order. The piece can only pass on or
  /// off the face where it meets the face's border: those meetings cut it, and the middle of each stretch between them
  /// tells on which side it lies. `side` is what the caller knows of a piece that meets no border: whether it is on
  /// the face.
  std::vector<VekCrvLimits> RangesOn(const VekCornerPiece& piece, std::optional<bool>& side) const;

  /// Whether the face holds all of a piece.
  bool Holds(const VekCornerPiece& piece) const {
    std::optional<bool> side;
    const std::vector<VekCrvLimits> ranges = RangesOn(piece, side);
    const VekCrvLimits& limits = piece.track.GetLimits();
    return ranges.size() == 1 && ranges.front().low == limits.low && ranges.front().high == limits.high;
  }

  /// An input laid on the face. A point must lie on it, else `refusals` names the error. Of a curve only the parts on
  /// the face are kept: none is "TopOpInNotLyingOn" (35), and parts that the face does not join into one chain are
  /// refused as `refusals` says. Each piece names the input edge it comes from, or with `by_place` the input edge at
  /// its own place in the wire (none past the last).
  LaidInput Lay(const VekBody& body, const Refusals& refusals, bool by_place) const;

 private:
  const VekCornerSupport& support_;
  double resolution_;
  VekFaceClassifier classifier_;
  const VekPlane& surface_;
  std::vector<VekEdge*> border_;
};

std::vector<VekCrvLimits> FaceLayDown::RangesOn(const VekCornerPiece& piece, std::optional<bool>& side) const {
  const double resolution = resolution_;
  const VekCornerTrack& track = piece.track;
  const VekCrvLimits& limits = track.GetLimits();
  std::vector<double> cuts;
  for (const VekEdge* edge : border_) {
    if (!piece.box.IsIntersecting(edge->GetBoundingBox(), resolution)) continue;
    const VekCurveSpan span = edge->GetRefSpan();
    const VekCurveCurveIntersection meeting =
        VekCreateIntersection(track.GetCurve(), limits, *span.curve, span.GetLimits(), 1e-3 * resolution);
    for (const VekCurveCurveIntersection::Point& point : meeting.points) cuts.push_back(point.first_param);
    for (const VekCurveCurveIntersection::Overlap& overlap : meeting.overlaps) {
      cuts.push_back(overlap.first_limits.low);
      cuts.push_back(overlap.first_limits.high);
    }
  }
  if (cuts.empty()) {
    // Wholly on the face or wholly off it, as the piece before it when the wire runs on from there.
    if (!side) side = Contains(track.Eval(limits.Middle()).point);
    return *side ? std::vector<VekCrvLimits>{limits} : std::vector<VekCrvLimits>{};
  }
  side.reset();
  cuts.push_back(limits.low);
  cuts.push_back(limits.high);
  std::ranges::sort(cuts);
  std::vector<VekCrvLimits> ranges;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    const double low = std::max(cuts[i - 1], limits.low), high = std::min(cuts[i], limits.high);
    if (!(high > low) || !Contains(track.Eval(0.5 * (low + high)).point)) continue;
    if (!ranges.empty() && ranges.back().high == low)
      ranges.back().high = high;
    else
      ranges.push_back({low, high});
  }
  // What only touches the border, or crosses a corner of it, is no part of the input.
  std::erase_if(ranges, [&](const VekCrvLimits& range) {
    if (range.low == limits.low && range.high == limits.high) return false;
    const VekMathPoint2D ends[3] = {track.Eval(range.low).point, track.Eval(range.Middle()).point,
                                    track.Eval(range.high).point};
    return (ends[1] - ends[0]).Norm() + (ends[2] - ends[1]).Norm() < resolution;
  });
  return ranges;
}

LaidInput FaceLayDown::Lay(const VekBody& body, const Refusals& refusals, bool by_place) const {
  const double resolution = resolution_;
  if (body.GetNbDomains() != 1)
    VekThrow<VekTopOpInError>(refusals.parts_key,
                              VekText("a corner input has ", body.GetNbDomains(), " domains, not one"),
                              refusals.parts_number);
  // A point off the plane is off the face, whatever the plane's reading of it would say.
  if (const VekDomain& domain = *body.GetDomain(1); domain.GetDimension() == 0) {
    const VekMathPoint position = static_cast<const VekVertex*>(domain.GetCell(1))->GetPosition();
    if (support_.plane.DistanceTo(position) > resolution || !Contains(support_.plane.GetCoordinates(position)))
      VekThrow<VekTopOpInError>(refusals.point_key, "a corner point does not lie on the support face",
                                refusals.point_number);
    return {VekCornerInput::Read(body, support_, resolution), true};
  }
  VekCornerInput input = VekCornerInput::Read(body, support_, resolution);
  // The parts on the face along the wire, in chains that run on from piece to piece.
  struct Part {
    std::size_t piece;
    VekCrvLimits limits;
    bool from_start;  ///< It starts where its piece starts, along the run.
    bool to_end;      ///< It ends where its piece ends.
  };
  std::vector<std::vector<Part>> chains;
  std::optional<bool> side;
  bool whole = true;
  for (std::size_t k = 0; k < input.pieces.size(); ++k) {
    const VekCornerPiece& piece = input.pieces[k];
    const VekCrvLimits& limits = piece.track.GetLimits();
    std::vector<VekCrvLimits> ranges = RangesOn(piece, side);
    const bool forward = piece.track.GetSense() > 0;
    if (!forward) std::ranges::reverse(ranges);
    whole = whole && ranges.size() == 1 && ranges.front().low == limits.low && ranges.front().high == limits.high;
    for (const VekCrvLimits& range : ranges) {
      const bool at_low = range.low == limits.low, at_high = range.high == limits.high;
      const Part part{k, range, forward ? at_low : at_high, forward ? at_high : at_low};
      const bool runs_on =
          !chains.empty() && chains.back().back().piece + 1 == k && chains.back().back().to_end && part.from_start;
      if (!runs_on) chains.emplace_back();
      chains.back().push_back(part);
    }
  }
  if (whole) return {std::move(input), true};
  // On a closed wire the chain that reaches its end runs on into the one that leaves its start.
  if (chains.size() > 1 && body.GetSingleWire()->IsClosed() && chains.front().front().piece == 0 &&
      chains.front().front().from_start && chains.back().back().piece + 1 == input.pieces.size() &&
      chains.back().back().to_end) {
    chains.back().insert(chains.back().end(), chains.front().begin(), chains.front().end());
    chains.erase(chains.begin());
  }
  if (chains.empty())
    VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "a corner input has no part on the support face", 35);
  if (chains.size() > 1)
    VekThrow<VekTopOpInError>(refusals.parts_key,
                              VekText("a corner input lies on the support face in ", chains.size(), " parts"),
                              refusals.parts_number);
  LaidInput laid;
  for (const Part& part : chains.front()) {
    const VekCornerPiece& piece = input.pieces[part.piece];
    const bool cut = part.limits.low != piece.track.GetLimits().low || part.limits.high != piece.track.GetLimits().high;
    const std::size_t place = laid.input.pieces.size();
    VekEdge* edge = piece.edge.Get();
    if (by_place) edge = place < input.pieces.size() ? input.pieces[place].edge.Get() : nullptr;
    laid.input.pieces.push_back(
        {VekCornerTrack(piece.track.GetCurve(), part.limits, piece.track.GetSense(), support_.plane), edge,
         cut ? piece.track.GetCurve().GetBox(part.limits) : piece.box});
  }
  return laid;
}

/// Reports every edge and wire end of an input, or its vertex when it is a point, as deleted.
void ReportDeleted(VekNoxJournalList& journal, const VekBody& input) {
  const std::vector<VekEdge*> edges = input.GetEdges();
  if (edges.empty()) {
    for (const VekVertex* vertex : input.GetVertices()) journal.ReportDeletion(vertex);
    return;
  }
  for (const VekEdge* edge : edges) journal.ReportDeletion(edge);
  for (const VekWire* wire : input.GetWires()) {
    const VekVertex* ends[2] = {wire->GetStartVertex(), wire->GetEndVertex()};
    if (ends[0]) journal.ReportDeletion(ends[0]);
    if (ends[1] && ends[1] != ends[0]) journal.ReportDeletion(ends[1]);
  }
}

}  // namespace

void CornerCx2::RequireDefinitionOfInputAndOutputObjects() {
  for (int k = 1; k <= 3; ++k) {
    if (GetInput(k)) AddInputBody(GetInput(k));
  }
  AddInputBody(GetSupport());
}

void CornerCx2::SaveForDebug(std::string_view key, std::initializer_list<const VekBody*> bodies) {
  const std::optional<VekCX_NNox> debug = VekCX_NNox::GetDebug(key);
  if (!debug) return;
  std::vector<const VekBody*> saved;
  for (const VekBody* body : bodies) {
    if (body && std::ranges::find(saved, body) == saved.end()) saved.push_back(body);
  }
  debug->Save(saved);
}

void CornerCx2::ShareLayDownJournal(const VekNoxJournalList& lay_down) {
  if (!lay_down.IsEmpty()) InsertInCornerJournals(lay_down);
}

bool CornerCx2::Keep(VekCornerCandidate candidate, std::array<short, 3> orientations, int pass_start) {
  candidate.orientations = orientations;
  if (IsKnown(candidate, {}, pass_start)) return false;
  return AddCorner(candidate);
}

// The bi-tangent corner.

BiTangentCorner::BiTangentCorner(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* support,
                                 double radius, const VekTopData* top_data)
    : CornerCx2(factory, top_data, support, 2), radius_(radius) {
  SetInput(1, first);
  SetInput(2, second);
  SetCurvatureOrientations(1, 1);
}

const VekString* BiTangentCorner::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kTopologicalCornerBiTgtRad);
}

int BiTangentCorner::ComputeCorners() {
  SaveForDebug("CornerBitangent", {GetInput(1), GetInput(2), GetSupport()});
  const double resolution = Resolution();
  const double radius = std::abs(radius_);
  if (!(radius > resolution && std::isfinite(radius)))
    VekThrow<VekTopOpInError>("TopOpIntInvalidInput", VekText("the corner radius ", radius_));
  // A kernel error of the own search is not final: it is kept until the second attempt has had its say.
  Search search;
  VekRef<VekError> kept;
  try {
    SearchOwn(search);
  } catch (const VekException& caught) {
    kept = &caught.Error();
    ClearCorners();
  }
  if (GetCornerCount() == 0) {
    if (const int status = SearchAgain(search); status != 0) return status;
  }
  if (GetCornerCount() > 0) return 0;
  // No corner: unless both sides were to be trimmed, the inputs are reported gone, edges and ends alike.
  if (VekNoxJournalList* journal = GetJournal(); journal && !(GetSupportTrim(1) != 0 && GetSupportTrim(2) != 0))
    ReportInputsDeleted(*journal);
  if (kept) {
    VekTopOpErrorConverter(kept.Get());
    kept->Throw();
  }
  return 0;
}

void BiTangentCorner::SearchOwn(Search& search) {
  const double resolution = Resolution();
  const double radius = std::abs(radius_);
  const bool by_place = !Levels().maps_laid_down_edges;
  const FaceLayDown face(Support(), resolution);
  VekCornerInput inputs[2] = {face.Lay(*GetInput(1), kBiTangentRefusals, by_place).input,
                              face.Lay(*GetInput(2), kBiTangentRefusals, by_place).input};
  if (inputs[0].IsPoint() && inputs[1].IsPoint())
    VekThrow<VekTopOpIntError>("TopOpInNull", "the own bi-tangent corner takes no two points");
  // The point goes first, and the results come back in the caller's order.
  const bool exchanged = inputs[1].IsPoint();
  search.exchanged = exchanged;
  const int orientation[2] = {GetCurvatureOrientation(exchanged ? 2 : 1), GetCurvatureOrientation(exchanged ? 1 : 2)};
  const VekCornerInput& first = inputs[exchanged ? 1 : 0];
  const VekCornerInput& second = inputs[exchanged ? 0 : 1];
  search.ranges = {
      first.IsPoint() ? std::vector<int>{Levels().fixes_point_orientation ? -1 : 1} : Range(orientation[0]),
      Range(orientation[1])};
  for (const int a : (*search.ranges)[0]) {
    for (const int b : (*search.ranges)[1]) {
      const int mark = GetCornerCount();
      for (VekCornerCandidate& candidate : VekFindBiTangentCircles(first, a, second, b, radius, resolution)) {
        if (exchanged) {
          std::swap(candidate.contacts[0], candidate.contacts[1]);
          std::swap(candidate.cells[0], candidate.cells[1]);
          std::swap(candidate.directions[0], candidate.directions[1]);
        }
        Keep(std::move(candidate),
             exchanged ? std::array{Short(b), Short(a), Short(1)} : std::array{Short(a), Short(b), Short(1)}, mark);
      }
      EndTrimmingPass(mark);
    }
  }
}

int BiTangentCorner::SearchAgain(const Search& search) {
  // The kernel's corner reports to a journal of its own, from which each corner's journal is taken.
  VekNoxJournalList operator_journal;
  const VekTopData data = GetTopData().WithJournal(&operator_journal);
  const std::unique_ptr<VekTopCorner> kernel =
      VekCreateTopCorner(*GetFactory(), data, *GetInput(1), *GetInput(2), *GetSupport(), radius_);
  if (!kernel) {
    VekNoxnull();
    return -999;
  }
  const bool is_point[2] = {GetInput(1)->GetDomain(1)->GetDimension() == 0,
                            GetInput(2)->GetDomain(1)->GetDimension() == 0};
  const VekCornerLevelFlags& levels = Levels();
  try {
    kernel->SetCurvatureOrientations(GetCurvatureOrientation(1), GetCurvatureOrientation(2));
    VekCircleMode mode = VekCircleMode::kDirect;
    double start_angle = 0, end_angle = 0;
    GetCircleMode(mode, start_angle, end_angle);
    // Before the trim modes, which would make the kernel's corner refuse a circle mode.
    if (levels.second_attempt_circle_mode) kernel->SetCircleMode(mode, start_angle, end_angle);
    for (const int k : {1, 2}) {
      kernel->SetTangentOrientation(GetTangentOrientation(k), k);
      kernel->SetSupportTrim(k, GetSupportTrim(k));
    }
    const int begin = GetBeginOfCorner();
    kernel->SetBeginOfCorner(begin == 1 || begin == 2 ? begin : 0);
    kernel->Run();
  } catch (const VekException&) {
    // The kernel's failure leaves the own search's outcome standing.
    return 0;
  }
  const bool corner_data = levels.fixes_point_orientation;
  // A trim mode on a point's side trims nothing: the kernel's corners then stay as they are, one by one.
  if (const std::array<bool, 2> cut = TrimmedSides(); cut[0] || cut[1]) {
    // The trimmed corner is the kernel's single result, with all that its journal reports.
    if (VekBody* body = kernel->GetResult()) {
      auto journal = std::make_shared<VekNoxJournalList>();
      journal->InsertJournal(operator_journal);
      AddCornerResult(*kernel, *body, std::move(journal),
                      {Short(GetCurvatureOrientation(1)), Short(GetCurvatureOrientation(2)), 1}, corner_data,
                      std::abs(radius_));
    }
    return 0;
  }
  // Its corners, by the orientations they were found with, in the caller's order of the inputs.
  std::vector<std::array<int, 2>> found;
  for (kernel->BeginningCorner(); kernel->NextCorner();) {
    short o[3];
    kernel->GetCurOrients(o[0], o[1], o[2]);
    std::array<int, 2> orientations{o[0], o[1]};
    for (const int k : {0, 1}) {
      if (is_point[k] && !levels.fixes_point_orientation) orientations[k] = 1;
    }
    found.push_back(orientations);
  }
  // Stored pass by pass in the order of the own search's loops, the point input first.
  const bool exchanged = search.exchanged;
  const std::array<std::vector<int>, 2> ranges =
      search.ranges.value_or(std::array{std::vector<int>{-1, 1}, std::vector<int>{-1, 1}});
  for (const int a : ranges[0]) {
    for (const int b : ranges[1]) {
      const std::array<int, 2> wanted = exchanged ? std::array{b, a} : std::array{a, b};
      std::vector<int> indices;
      for (std::size_t n = 0; n < found.size(); ++n) {
        if (found[n] == wanted) indices.push_back(static_cast<int>(n));
      }
      AddCornerResults(*kernel, indices, {Short(wanted[0]), Short(wanted[1]), 1}, corner_data, std::abs(radius_));
    }
  }
  return 0;
}

void BiTangentCorner::ReportInputsDeleted(VekNoxJournalList& journal) const {
  for (const int k : {1, 2}) ReportDeleted(journal, *GetInput(k));
}

// The corner through a point on a curve.

PointOnCurveCorner::PointOnCurveCorner(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* point,
                                       VekBody* support, const VekTopData* top_data)
    : CornerCx2(factory, top_data, support, 2) {
  SetInput(1, first);
  SetInput(2, second);
  SetInput(3, point);
  SetCurvatureOrientations(0, 0);
}

const VekString* PointOnCurveCorner::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kTopologicalCornerCrvPocCx2);
}

int PointOnCurveCorner::ComputeCorners() {
  SaveForDebug("CornerPtOnWireElem", {GetSupport(), GetInput(1), GetInput(3), GetInput(2)});
  // Without the caller's top data there is no level to follow and no journal to report to.
  if (!HasTopData()) {
    VekNoxnull();
    return Refuse(-999, "TopOpInNull", "the corner was given no top data");
  }
  const double resolution = Resolution();
  const VekCornerSupport& support = Support();
  const FaceLayDown face(support, resolution);
  // The first input is laid on the support face in one part; the circles touch only that part.
  const LaidInput laid_first = face.Lay(*GetInput(1), kOneDomainRefusals, false);
  const VekCornerInput& first = laid_first.input;
  const VekCornerInput second = VekCornerInput::Read(*GetInput(2), support, resolution);
  const std::vector<VekVertex*> points = GetInput(3)->GetVertices();
  if (second.IsPoint() || points.empty() || !GetInput(3)->GetEdges().empty())
    VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "the corner needs a curve and a point on it");
  // The point is only projected: its foot on the curve, in the plane of the curve, is the nearest point in space too.
  const VekMathPoint2D point = support.plane.GetCoordinates(points.front()->GetPosition());
  // Older levels take the first foot along the curve when the first input is a curve.
  const Foot foot = FootOnWire(second, point, resolution, !Levels().projects_to_nearest_foot && !first.IsPoint());
  // The edges of the curve that carry the foot lie wholly on the face, and so does the foot.
  for (const std::size_t k : foot.pieces) {
    if (!face.Holds(second.pieces[k]))
      VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "the curve's edge at the corner's point leaves the support face",
                                35);
  }
  if (!face.Contains(foot.point))
    VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "the corner's point does not lie on the support face", 35);
  // The corner does not keep the first input's lay-down: when the face holds the input whole, that is the input itself,
  // which the journal of every corner then reports deleted. A trimmed side goes on into the corner.
  VekNoxJournalList lay_down;
  if (Levels().names_journal_sources && laid_first.whole && !TrimmedSides()[0]) ReportDeleted(lay_down, *GetInput(1));
  const std::vector<int> second_range = first.IsPoint() ? std::vector<int>{1} : Range(GetCurvatureOrientation(2));
  // The plane's coordinates turn with the support's orientation. Older levels take the side of the first input about
  // the surface's own normal: on a reversed support, the other side in these coordinates.
  const int first_side = Levels().orients_first_side_by_face ? 1 : support.orientation;
  for (const int at_point : Range(GetCurvatureOrientation(1))) {
    for (const int on_first : second_range) {
      const int mark = GetCornerCount();
      auto add = [&](const VekCornerCircle& circle, const VekCornerPiece* piece) {
        VekCornerCandidate candidate = Candidate(circle);
        // The solver gives (P, contact on the first input); the corner lists its inputs in order.
        std::swap(candidate.contacts[0], candidate.contacts[1]);
        candidate.cells = {piece ? static_cast<VekCell*>(piece->edge.Get()) : first.vertex.Get(), foot.cell};
        candidate.directions = {piece ? piece->track.Direction(circle.params[1]) : VekMathVector2D(), foot.direction};
        Keep(std::move(candidate), {Short(at_point), Short(on_first), 1}, mark);
      };
      const VekCircleRelation at_foot = VekCircleRelation::TangentAt(foot.point, foot.direction, at_point);
      if (first.IsPoint()) {
        const VekCircleRelation relations[2] = {at_foot, VekCircleRelation::Through(*first.point)};
        for (const VekCornerCircle& circle : VekSolveCornerCircles(relations, std::nullopt, resolution))
          add(circle, nullptr);
      } else {
        for (const VekCornerPiece& piece : first.pieces) {
          const VekCircleRelation relations[2] = {at_foot,
                                                  VekCircleRelation::Tangent(piece.track, first_side * on_first)};
          for (const VekCornerCircle& circle : VekSolveCornerCircles(relations, std::nullopt, resolution))
            add(circle, &piece);
        }
      }
      EndTrimmingPass(mark);
    }
  }
  ShareLayDownJournal(lay_down);
  return 0;
}

// The tri-tangent corner.

TriTangentCorner::TriTangentCorner(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* third,
                                   VekBody* support, const VekTopData* top_data)
    : CornerCx2(factory, top_data, support, 3) {
  SetInput(1, first);
  SetInput(2, second);
  SetInput(3, third);
  SetCurvatureOrientations(1, 1, 0);
}

const VekString* TriTangentCorner::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kTopologicalCornerTriTgtCx2);
}

bool TriTangentCorner::RepeatsInPass(const VekCornerCandidate& candidate,
                                     std::span<const VekCornerCandidate* const> earlier) const {
  // Older levels judge a corner by the ends of its arc, and below the placing of the contacts never find one equal.
  static constexpr int kEnds[2] = {0, 2};
  const VekCornerLevelFlags& levels = Levels();
  if (!levels.compares_three_contacts && !levels.compares_arc_ends) return false;
  // All the contacts, or the ends of the arc.
  const std::span<const int> compared = levels.compares_three_contacts ? std::span<const int>() : std::span(kEnds);
  const double resolution = Resolution();
  return std::ranges::any_of(earlier, [&](const VekCornerCandidate* other) {
    if ((other->center - candidate.center).Norm() > resolution ||
        std::abs(other->radius - candidate.radius) > resolution)
      return false;
    const std::size_t count = std::min(other->contacts.size(), candidate.contacts.size());
    for (std::size_t k = 0; k < count; ++k) {
      const bool judged = compared.empty() || std::ranges::find(compared, static_cast<int>(k)) != compared.end();
      if (judged && (other->contacts[k] - candidate.contacts[k]).Norm() > resolution) return false;
    }
    return true;
  });
}

int TriTangentCorner::ComputeCorners() {
  SaveForDebug("CornerTritangentEntrees", {GetSupport(), GetInput(1), GetInput(2), GetInput(3)});
  // Without the caller's top data there is none to copy for the run.
  if (!HasTopData()) {
    VekNoxnull();
    return Refuse(99, "TopOpInNull", "the corner was given no top data");
  }
  const double resolution = Resolution();
  const VekCornerSupport& support = Support();
  const FaceLayDown face(support, resolution);
  // Each input is laid on the support face in one part; the circles touch only those parts. An input that the face
  // holds whole is its own lay-down, which the corner does not keep: below the level that keeps it, the journal of
  // every corner reports it deleted. A trimmed side goes on into the corner.
  std::vector<VekCornerInput> inputs;
  VekNoxJournalList lay_down;
  const std::array<int, 2> sides = TrimmedInputs();
  const std::array<bool, 2> trimmed = TrimmedSides();
  for (int k = 1; k <= 3; ++k) {
    LaidInput laid = face.Lay(*GetInput(k), kOneDomainRefusals, false);
    const bool kept = (sides[0] == k && trimmed[0]) || (sides[1] == k && trimmed[1]);
    if (laid.whole && Levels().names_journal_sources && !Levels().keeps_laid_tri_tangent_inputs && !kept)
      ReportDeleted(lay_down, *GetInput(k));
    inputs.push_back(std::move(laid.input));
  }
  // No point may lie on a curve input.
  for (const VekCornerInput& point : inputs) {
    if (!point.IsPoint()) continue;
    for (const VekCornerInput& curve : inputs) {
      for (const VekCornerPiece& piece : curve.pieces) {
        const double t = piece.track.Foot(*point.point);
        if ((piece.track.Eval(t).point - *point.point).Norm() <= resolution)
          VekThrow<VekTopOpInError>("TopOpInTritangentCorner_ERR_6323", "a point input lies on a curve input");
      }
    }
  }
  // Below the level that signed them, three curves are taken on the sides of their own parameters; a point among the
  // inputs takes them along the inputs at every level.
  const bool by_run = Levels().orients_tri_tangent_curves_by_run ||
                      std::ranges::any_of(inputs, [](const VekCornerInput& input) { return input.IsPoint(); });
  const SurfaceLimits surface(support, resolution);
  std::vector<std::vector<int>> ranges;
  for (int k = 0; k < 3; ++k) {
    const int c = GetCurvatureOrientation(k + 1);
    ranges.push_back(c != 0 ? std::vector<int>{c} : inputs[k].IsPoint() ? std::vector<int>{1} : Range(0));
  }
  for (const int o1 : ranges[0]) {
    for (const int o2 : ranges[1]) {
      for (const int o3 : ranges[2]) {
        const int sides[3] = {o1, o2, o3};
        const int mark = GetCornerCount();
        // The corners kept so far and every circle of this pass count against the limit, before any is dropped.
        int found = mark;
        std::vector<VekCornerCandidate> pass;
        // Every combination of one piece of each curve input.
        std::array<std::size_t, 3> counts{};
        for (int k = 0; k < 3; ++k) counts[k] = inputs[k].IsPoint() ? 1 : inputs[k].pieces.size();
        std::array<std::size_t, 3> index{};
        for (index[0] = 0; index[0] < counts[0]; ++index[0]) {
          for (index[1] = 0; index[1] < counts[1]; ++index[1]) {
            for (index[2] = 0; index[2] < counts[2]; ++index[2]) {
              std::vector<VekCircleRelation> relations;
              relations.reserve(3);
              for (int k = 0; k < 3; ++k) {
                if (inputs[k].IsPoint()) {
                  relations.push_back(VekCircleRelation::Through(*inputs[k].point));
                  continue;
                }
                const VekCornerTrack& track = inputs[k].pieces[index[k]].track;
                // Sides along the curve's own parameter, about the surface's normal, in these coordinates.
                const int side = by_run ? sides[k] : sides[k] * track.GetSense() * support.orientation;
                relations.push_back(VekCircleRelation::Tangent(track, side));
              }
              // The search stops once it passes what the limit leaves.
              const std::size_t room = static_cast<std::size_t>(kMaxSolutions - std::min(found, kMaxSolutions));
              for (const VekCornerCircle& circle : VekSolveCornerCircles(relations, std::nullopt, resolution, room)) {
                if (++found > kMaxSolutions)
                  VekThrow<VekTopOpInError>("TopOpIntInvalidInput",
                                            VekText("more than ", kMaxSolutions, " tri-tangent circles"));
                if (!surface.Holds(circle.center, circle.radius))
                  VekThrow<VekTopOpInError>("TopOpInCornerOutsideSupport",
                                            "a tri-tangent circle leaves the limits of the support's surface", 43);
                VekCornerCandidate candidate = Candidate(circle);
                candidate.first_contact = 0;
                candidate.last_contact = 2;
                candidate.through_contact = 1;
                for (int k = 0; k < 3; ++k) {
                  if (inputs[k].IsPoint()) {
                    candidate.cells.push_back(inputs[k].vertex);
                    candidate.directions.push_back({});
                  } else {
                    const VekCornerPiece& piece = inputs[k].pieces[index[k]];
                    candidate.cells.push_back(piece.edge);
                    candidate.directions.push_back(piece.track.Direction(circle.params[k]));
                  }
                }
                candidate.orientations = {Short(o1), Short(o2), Short(o3)};
                pass.push_back(std::move(candidate));
              }
            }
          }
        }
        // Circles of this pass that repeat an earlier one of it are dropped before any is filtered.
        std::vector<const VekCornerCandidate*> kept;
        for (const VekCornerCandidate& candidate : pass) {
          if (pass.size() < 2 || !RepeatsInPass(candidate, kept)) kept.push_back(&candidate);
        }
        for (const VekCornerCandidate* candidate : kept) AddCorner(*candidate);
        EndTrimmingPass(mark);
      }
    }
  }
  ShareLayDownJournal(lay_down);
  return 0;
}

}  // namespace korvex::corner
