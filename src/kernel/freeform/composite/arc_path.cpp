#include "freeform/composite/arc_path.h"

#include <vek/base/error.h>
#include <vek/geometry/operators/recognition.h>

#include <algorithm>
#include <array>

namespace vek::freeform {

void RequireIndex(int index, std::size_t count, const char* thing) {
  if (index >= 0 && static_cast<std::size_t>(index) < count) return;
  VekThrow<VekFrFOpeInputError>("FrFOpeInBadIndex", VekText("there is no ", thing, " ", index, " among ", count));
}

ArcPath::ArcPath(std::vector<VekFrFArc> arcs, bool closed, const VekTolerance& tolerance)
    : arcs_(std::move(arcs)), closed_(closed), tolerance_(tolerance) {}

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
  if (!pieces_.empty()) return pieces_;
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
  return pieces_ = std::move(pieces);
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
  if (!samples_.empty()) return samples_;
  std::vector<VekMathPoint> points;
  for (const Piece& piece : GetPieces()) {
    if (piece.is_junction) continue;
    for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      points.push_back(EvalPoint({piece.start.index, std::lerp(piece.start.param, piece.end.param, fraction)}));
    }
  }
  return samples_ = std::move(points);
}

bool ArcPath::IsStraight() const {
  if (!is_straight_) is_straight_ = AreAligned(SamplePoints(), tolerance_.Resolution());
  return *is_straight_;
}

const std::optional<VekMathPlane>& ArcPath::FindPlane() const {
  if (!plane_) plane_ = VekRecognizePlane(SamplePoints(), tolerance_.Resolution());
  return *plane_;
}

PieceTree ArcPath::BuildTree(
    VekFunctionRef<VekMathVector(const VekFrFCCvParam&, const VekMathVector&)> direction) const {
  const auto sample = [&](const VekFrFArc& arc, const VekFrFCCvParam& place) {
    return PathSample{arc.EvalPoint(place.param), direction(place, arc.EvalTangent(place.param))};
  };
  std::vector<PathBound> bounds;
  for (const Piece& piece : GetPieces()) {
    if (piece.is_junction) {
      const std::array sides{sample(arcs_[piece.start.index], piece.start), sample(arcs_[piece.end.index], piece.end)};
      bounds.push_back(PathBound::Around(sides));
      continue;
    }
    // The ends are taken from both sides, so that a corner inside the arc is enclosed as a junction is.
    const VekFrFArc& whole = arcs_[piece.start.index];
    const VekFrFArc part = AsArc(piece);
    std::array<PathSample, 7> samples{sample(whole, piece.start)};
    for (int i = 0; i < 5; ++i) {
      samples[i + 1] = sample(part, {piece.start.index, std::lerp(piece.start.param, piece.end.param, i / 4.0)});
    }
    samples.back() = sample(whole, piece.end);
    bounds.push_back(PathBound::Around(samples));
  }
  return PieceTree(bounds);
}

const PieceTree& ArcPath::GetTree() const {
  if (!tree_) tree_ = BuildTree([](const VekFrFCCvParam&, const VekMathVector& tangent) { return tangent; });
  return *tree_;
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
