#include "freeform/composite/arc_path.h"

#include <vek/base/error.h>
#include <vek/geometry/curves/conics.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/recognition.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace vek::freeform {
namespace {

bool HaveSameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

/// The same objects, limits to the bit, senses and numbers.
bool AreSameArcs(const VekFrFArc& a, const VekFrFArc& b) {
  return a.curve.Get() == b.curve.Get() && HaveSameBits(a.limits.low, b.limits.low) &&
         HaveSameBits(a.limits.high, b.limits.high) && a.orientation == b.orientation &&
         a.normal_sign == b.normal_sign && a.domain == b.domain && a.edge_curve.Get() == b.edge_curve.Get() &&
         a.pcurve.Get() == b.pcurve.Get();
}

bool HaveSameBits(const VekMathVector& a, const VekMathVector& b) {
  return HaveSameBits(a.x, b.x) && HaveSameBits(a.y, b.y) && HaveSameBits(a.z, b.z);
}

/// Whether a curve evaluates as another does everywhere because it copies its whole definition: conics of the same
/// kind in the same factory, whose shapes and limits agree to the bit.
bool IsExactCopy(const VekCurve& copy, const VekCurve& original) {
  if (&copy == &original) return true;
  const auto* a = copy.As<VekConic>();
  const auto* b = original.As<VekConic>();
  if (!a || !b || a->GetType() != b->GetType() || &a->GetFactory() != &b->GetFactory()) return false;
  const VekConic::Shape &p = a->GetShape(), &q = b->GetShape();
  return HaveSameBits(p.origin.AsVector(), q.origin.AsVector()) && HaveSameBits(p.first, q.first) &&
         HaveSameBits(p.second, q.second) && HaveSameBits(p.scale, q.scale) &&
         HaveSameBits(a->GetLimits().low, b->GetLimits().low) && HaveSameBits(a->GetLimits().high, b->GetLimits().high);
}

/// Whether an arc runs as another does: on an exact copy of its curve, within the same limits to the bit, with the
/// same senses and numbers. What a path finds about its chain reads the arcs' curves alone, not their edge curves.
bool RunsAsCopyOf(const VekFrFArc& copy, const VekFrFArc& original) {
  return IsExactCopy(*copy.curve, *original.curve) && HaveSameBits(copy.limits.low, original.limits.low) &&
         HaveSameBits(copy.limits.high, original.limits.high) && copy.orientation == original.orientation &&
         copy.normal_sign == original.normal_sign && copy.domain == original.domain &&
         copy.pcurve.Get() == original.pcurve.Get();
}

/// Whether no object of the arcs, nor any that they hold, has been edited after the clock read `clock`. Without
/// `with_edge_curves`, the edge curves of the arcs are left out, and so are the other members that they hold.
bool AreUnchangedSince(const std::vector<VekFrFArc>& arcs, std::uint64_t clock, bool with_edge_curves = true) {
  std::vector<const VekGeometry*> pending;
  for (const VekFrFArc& arc : arcs) {
    pending.push_back(arc.curve.Get());
    if (arc.edge_curve && with_edge_curves) pending.push_back(arc.edge_curve.Get());
    if (arc.pcurve) pending.push_back(arc.pcurve.Get());
  }
  std::vector<const VekGeometry*> seen;
  while (!pending.empty()) {
    const VekGeometry* object = pending.back();
    pending.pop_back();
    if (!object || std::ranges::find(seen, object) != seen.end()) continue;
    seen.push_back(object);
    if (object->GetEditStamp() > clock) return false;
    object->ListUsed(pending);
  }
  return true;
}

/// An arc of a path that is gone, which does not keep its objects. What a path works out reads the arcs' curves and
/// never their edge curves, so an arc on the same curve that another edge curve holds finds it as well.
struct HeldArc {
  VekWeak<VekCurve> curve;
  VekCrvLimits limits;
  VekOrientation orientation;
  VekOrientation normal_sign;
  int domain;
  VekWeak<VekPCurve> pcurve;
  bool has_pcurve;

  explicit HeldArc(const VekFrFArc& arc)
      : curve(arc.curve.Get()),
        limits(arc.limits),
        orientation(arc.orientation),
        normal_sign(arc.normal_sign),
        domain(arc.domain),
        pcurve(arc.pcurve.Get()),
        has_pcurve(arc.pcurve.Get() != nullptr) {}

  /// Whether the arc is on the same curve and support, which are still there, the same limits to the bit, senses and
  /// numbers.
  bool Is(const VekFrFArc& arc) const {
    // A weak reference to an object that is gone gives null.
    const auto same = [](const auto& held, bool had, const auto* object) {
      return had == (object != nullptr) && held.Get() == object;
    };
    return same(curve, true, arc.curve.Get()) && HaveSameBits(limits.low, arc.limits.low) &&
           HaveSameBits(limits.high, arc.limits.high) && orientation == arc.orientation &&
           normal_sign == arc.normal_sign && domain == arc.domain && same(pcurve, has_pcurve, arc.pcurve.Get());
  }
};

/// The paths of one thread: those in use, by the first curve of their chains, and what the last ones that went had
/// worked out. A path in use holds its curves, so that no other curve can have the address of one of them; a path
/// that went holds them weakly, which tells when they go.
class PathRegistry {
 public:
  ~PathRegistry() { is_gone = true; }

  std::shared_ptr<const ArcPath> Share(const std::vector<VekFrFArc>& arcs, bool closed, const VekTolerance& tolerance) {
    std::vector<Entry>& entries = in_use_[arcs.front().curve.Get()];
    std::erase_if(entries, [](const Entry& entry) { return entry.path.expired(); });
    for (const Entry& entry : entries) {
      std::shared_ptr<const ArcPath> path = entry.path.lock();
      if (path && path->IsClosed() == closed && path->GetTolerance() == tolerance &&
          std::ranges::equal(path->GetArcs(), arcs, AreSameArcs) && AreUnchangedSince(arcs, entry.clock)) {
        return path;
      }
    }
    const std::uint64_t clock = VekGeometry::GetEditClock();
    auto path = std::make_shared<const ArcPath>(arcs, closed, tolerance, TakeFindings(arcs, closed, tolerance));
    entries.push_back({path, clock});
    if (++added_ >= std::max<std::size_t>(64, 2 * kept_)) Prune();
    return path;
  }

  /// Keeps what a path that goes had worked out, for a while.
  void Keep(const std::vector<VekFrFArc>& arcs, bool closed, const VekTolerance& tolerance, std::uint64_t clock,
            ArcPath::Findings found) {
    if (arcs.empty() || found.pieces.empty()) return;
    std::vector<HeldArc> held;
    held.reserve(arcs.size());
    for (const VekFrFArc& arc : arcs) held.emplace_back(arc);
    left_.push_back({std::move(held), closed, tolerance, clock, std::move(found)});
    if (left_.size() > kLeftCount) left_.pop_front();
  }

  /// The clock that a path which is made now is good since.
  static std::uint64_t Now() { return VekGeometry::GetEditClock(); }

  static inline thread_local bool is_gone = false;

 private:
  static constexpr std::size_t kLeftCount = 32;

  struct Entry {
    std::weak_ptr<const ArcPath> path;
    std::uint64_t clock;  ///< read before the path was made
  };

  struct Left {
    std::vector<HeldArc> arcs;
    bool closed;
    VekTolerance tolerance;
    std::uint64_t clock;  ///< read before the path that went was made
    ArcPath::Findings found;
  };

  ArcPath::Findings TakeFindings(const std::vector<VekFrFArc>& arcs, bool closed, const VekTolerance& tolerance) {
    const auto matches = [&](const Left& left) {
      return left.closed == closed && left.tolerance == tolerance &&
             std::ranges::equal(left.arcs, arcs, [](const HeldArc& a, const VekFrFArc& b) { return a.Is(b); }) &&
             AreUnchangedSince(arcs, left.clock, /*with_edge_curves=*/false);
    };
    const auto found = std::ranges::find_if(left_.rbegin(), left_.rend(), matches);
    if (found == left_.rend()) return {};
    ArcPath::Findings taken = std::move(found->found);
    left_.erase(std::next(found).base());
    return taken;
  }

  void Prune() {
    kept_ = 0;
    for (auto it = in_use_.begin(); it != in_use_.end();) {
      std::erase_if(it->second, [](const Entry& entry) { return entry.path.expired(); });
      kept_ += it->second.size();
      it = it->second.empty() ? in_use_.erase(it) : std::next(it);
    }
    added_ = 0;
  }

  std::unordered_map<const VekCurve*, std::vector<Entry>> in_use_;
  std::deque<Left> left_;
  std::size_t added_ = 0;
  std::size_t kept_ = 0;
};

PathRegistry& GetRegistry() {
  thread_local PathRegistry registry;
  return registry;
}

}  // namespace

std::shared_ptr<const ArcPath> ShareArcPath(const std::vector<VekFrFArc>& arcs, bool closed,
                                            const VekTolerance& tolerance) {
  return GetRegistry().Share(arcs, closed, tolerance);
}

void RequireIndex(int index, std::size_t count, const char* thing) {
  if (index >= 0 && static_cast<std::size_t>(index) < count) return;
  VekThrow<VekFrFOpeInputError>("FrFOpeInBadIndex", VekText("there is no ", thing, " ", index, " among ", count));
}

ArcPath::ArcPath(std::vector<VekFrFArc> arcs, bool closed, const VekTolerance& tolerance, Findings found)
    : arcs_(std::move(arcs)),
      closed_(closed),
      tolerance_(tolerance),
      clock_(PathRegistry::Now()),
      found_(std::move(found)) {}

ArcPath::~ArcPath() {
  // During the end of the thread there is nobody left to hand to.
  if (PathRegistry::is_gone) return;
  try {
    GetRegistry().Keep(arcs_, closed_, tolerance_, clock_, std::move(found_));
  } catch (...) {
    // What cannot be kept is worked out again.
  }
}

const std::vector<double>& ArcPath::GetStarts() const {
  if (!starts_.empty()) return starts_;
  std::vector<VekArcLength> rulers;
  std::vector<double> starts{0};
  rulers.reserve(arcs_.size());
  for (const VekFrFArc& arc : arcs_) {
    starts.push_back(starts.back() + rulers.emplace_back(*arc.curve, arc.limits).GetLength());
  }
  rulers_ = std::move(rulers);
  return starts_ = std::move(starts);
}

const VekArcLength& ArcPath::GetRuler(int index) const {
  GetStarts();
  return rulers_[index];
}

const VekFrFArc& ArcPath::GetArc(int index) const {
  RequireIndex(index, arcs_.size(), "arc");
  return arcs_[index];
}

std::optional<int> ArcPath::GetNeighbor(int index, int step) const {
  const int neighbor = (index + step + GetArcCount()) % GetArcCount();
  if ((neighbor != index + step && !closed_) || arcs_[neighbor].domain != arcs_[index].domain) return std::nullopt;
  return neighbor;
}

double ArcPath::LengthInArc(const VekFrFCCvParam& place) const {
  const VekFrFArc& arc = GetArc(place.index);
  const VekArcLength& ruler = GetRuler(place.index);
  if (place.param == arc.GetStart()) return 0;
  if (place.param == arc.GetEnd()) return ruler.GetLength();
  const double from_low = ruler.LengthAt(place.param);
  return arc.orientation > 0 ? from_low : ruler.GetLength() - from_low;
}

double ArcPath::LengthAt(const VekFrFCCvParam& place) const {
  const double in_arc = LengthInArc(place);
  return GetStarts()[place.index] + in_arc;
}

double ArcPath::FractionInArc(const VekFrFCCvParam& place) const {
  const double in_arc = LengthInArc(place);
  return in_arc > 0 ? in_arc / GetRuler(place.index).GetLength() : 0;
}

VekFrFCCvParam ArcPath::AtFractionOfArc(int index, double fraction) const {
  const VekFrFArc& arc = GetArc(index);
  if (fraction <= 0 || fraction >= 1) return {index, fraction <= 0 ? arc.GetStart() : arc.GetEnd()};
  const VekArcLength& ruler = GetRuler(index);
  return {index, ruler.ParamAt((arc.orientation > 0 ? fraction : 1 - fraction) * ruler.GetLength())};
}

VekMathInterval ArcPath::GetArcInterval(int index) const {
  RequireIndex(index, arcs_.size(), "arc");
  return {Normalize(GetStarts()[index]), Normalize(GetStarts()[index + 1])};
}

double ArcPath::ToW(const VekFrFCCvParam& place) const { return Normalize(LengthAt(place)); }

VekFrFCCvParam ArcPath::ToParam(double w, int preferred_arc) const {
  if (!std::isfinite(w)) VekThrow<VekFrFOpeInputError>("FrFOpeInNotFinite", "a parameter along a curve is not finite");
  if (closed_ && !VekMathInterval{0, 1}.Contains(w, VekMathEpsilon)) w -= std::floor(w);
  w = std::clamp(w, 0.0, 1.0);

  int index = preferred_arc;
  if (index < 0 || !GetArcInterval(index).Contains(w, VekMathEpsilon)) {
    const std::vector<double>& starts = GetStarts();
    const auto after = std::upper_bound(starts.begin() + 1, starts.end() - 1, (w + VekMathEpsilon) * GetLength());
    index = static_cast<int>(after - starts.begin()) - 1;
  }
  const VekMathInterval interval = GetArcInterval(index);
  if (w >= interval.high - VekMathEpsilon) return AtFractionOfArc(index, 1);
  return AtFractionOfArc(index, w <= interval.low + VekMathEpsilon ? 0 : (w - interval.low) / interval.Length());
}

const std::vector<Piece>& ArcPath::GetPieces() const {
  if (!found_.pieces.empty()) return found_.pieces;
  std::vector<Piece> pieces;
  for (int index = 0; index < GetArcCount(); ++index) {
    const VekFrFArc& arc = arcs_[index];
    std::vector<VekCrvParam> params = VekSampleCurve(*arc.curve, arc.limits);
    if (arc.orientation < 0) std::ranges::reverse(params);
    for (std::size_t i = 1; i < params.size(); ++i) pieces.push_back({{index, params[i - 1]}, {index, params[i]}});
    if (const auto next = GetNeighbor(index, 1)) {
      pieces.push_back({{index, arc.GetEnd()}, {*next, arcs_[*next].GetStart()}, true});
    }
  }
  return found_.pieces = std::move(pieces);
}

int ArcPath::FindPiece(const VekFrFCCvParam& place) const {
  const VekFrFArc& arc = GetArc(place.index);
  const auto ends_before = [&](const Piece& piece) {
    if (piece.start.index != place.index) return piece.start.index < place.index;
    if (piece.is_junction || piece.end.param == arc.GetEnd()) return false;
    // An arc evaluates an inner knot on the side of the higher parameters.
    return arc.orientation > 0 ? piece.end.param <= place.param : piece.end.param > place.param;
  };
  return static_cast<int>(std::ranges::partition_point(GetPieces(), ends_before) - GetPieces().begin());
}

VekFrFArc ArcPath::AsArc(const Piece& piece) const {
  VekFrFArc part = arcs_[piece.start.index];
  part.limits = piece.GetLimits();
  return part;
}

const std::vector<VekMathPoint>& ArcPath::SamplePoints() const {
  if (!found_.samples.empty()) return found_.samples;
  std::vector<VekMathPoint> points;
  const Piece* previous = nullptr;
  for (const Piece& piece : GetPieces()) {
    if (piece.is_junction) continue;
    // A piece starts where the one before it on the same arc ends, and a point is the same from either side.
    const bool shares_start =
        previous && previous->start.index == piece.start.index && HaveSameBits(previous->end.param, piece.start.param);
    points.push_back(shares_start ? points.back() : EvalPoint(piece.start));
    for (double fraction : {0.25, 0.5, 0.75, 1.0}) {
      points.push_back(EvalPoint({piece.start.index, std::lerp(piece.start.param, piece.end.param, fraction)}));
    }
    previous = &piece;
  }
  return found_.samples = std::move(points);
}

bool ArcPath::IsStraight() const {
  if (!found_.is_straight) found_.is_straight = AreAligned(SamplePoints(), tolerance_.Resolution());
  return *found_.is_straight;
}

const std::optional<VekMathPlane>& ArcPath::FindPlane() const {
  if (!found_.plane) found_.plane = VekRecognizePlane(SamplePoints(), tolerance_.Resolution());
  return *found_.plane;
}

PieceTree ArcPath::BuildTree(
    VekFunctionRef<VekMathVector(const VekFrFCCvParam&, const VekMathVector&)> direction) const {
  const auto sample = [&](const VekFrFArc& arc, const VekFrFCCvParam& place) {
    return PathSample{arc.EvalPoint(place.param), direction(place, arc.EvalTangent(place.param))};
  };
  // The sample last taken on a whole arc: the piece or junction that follows starts where it was taken.
  std::optional<std::pair<VekFrFCCvParam, PathSample>> last;
  const auto sample_whole = [&](const VekFrFCCvParam& place) {
    if (!last || last->first.index != place.index || !HaveSameBits(last->first.param, place.param)) {
      last.emplace(place, sample(arcs_[place.index], place));
    }
    return last->second;
  };
  std::vector<PathBound> bounds;
  for (const Piece& piece : GetPieces()) {
    if (piece.is_junction) {
      const PathSample start = sample_whole(piece.start);
      const std::array sides{start, sample_whole(piece.end)};
      bounds.push_back(PathBound::Around(sides));
      continue;
    }
    // The ends are taken from both sides, so that a corner inside the arc is enclosed as a junction is. A point does
    // not depend on the side, nor does the tangent at the start where both arcs take it after it.
    const VekFrFArc& whole = arcs_[piece.start.index];
    const VekFrFArc part = AsArc(piece);
    std::array<PathSample, 7> samples{sample_whole(piece.start)};
    const bool same_start = piece.start.param < std::min(whole.limits.high, part.limits.high);
    samples[1] = same_start ? samples[0] : sample(part, piece.start);
    for (int i = 1; i < 5; ++i) {
      samples[i + 1] = sample(part, {piece.start.index, std::lerp(piece.start.param, piece.end.param, i / 4.0)});
    }
    samples.back() = {samples[5].point, direction(piece.end, whole.EvalTangent(piece.end.param))};
    last.emplace(piece.end, samples.back());
    bounds.push_back(PathBound::Around(samples));
  }
  return PieceTree(bounds);
}

const PieceTree& ArcPath::GetTree() const {
  if (!found_.tree)
    found_.tree = BuildTree([](const VekFrFCCvParam&, const VekMathVector& tangent) { return tangent; });
  return *found_.tree;
}

void ArcPath::HandFindingsToCopy(const std::vector<VekFrFArc>& copy, bool closed) const {
  if (found_.pieces.empty() || closed != closed_ || !std::ranges::equal(copy, arcs_, RunsAsCopyOf) ||
      !AreUnchangedSince(arcs_, clock_, /*with_edge_curves=*/false)) {
    return;
  }
  GetRegistry().Keep(copy, closed, tolerance_, PathRegistry::Now(), found_);
}

const VekDistanceMinPtCrv& ArcPath::GetProjector(int index) const {
  projectors_.resize(arcs_.size());
  if (!projectors_[index]) projectors_[index].emplace(*arcs_[index].curve, arcs_[index].limits);
  return *projectors_[index];
}

bool AreAligned(std::span<const VekMathPoint> points, double tolerance) {
  const VekMathPoint farthest =
      std::ranges::max(points, {}, [&](const VekMathPoint& point) { return point.SquareDistanceTo(points[0]); });
  const VekMathLine line(points[0], farthest);
  return std::ranges::all_of(points, [&](const VekMathPoint& point) { return line.DistanceTo(point) <= tolerance; });
}

VekMathVector ComputeAreaVector(std::span<const VekMathPoint> points) {
  VekMathVector area;
  for (std::size_t i = 2; i < points.size(); ++i) area += (points[i - 1] - points[0]).Cross(points[i] - points[0]);
  return area;
}

}  // namespace vek::freeform
