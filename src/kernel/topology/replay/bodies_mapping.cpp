#include <vek/base/text.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/mesh/poly_body.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/replay/bodies_mapping.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {

using Difference = std::optional<std::string>;
using Images = std::unordered_map<const VekCell*, const VekCell*>;
using Triangle = std::array<VekMathPoint, 3>;

constexpr int kEdgeSamples = 15;
constexpr int kFaceSamples = 7;

std::string Describe(const VekMathPoint& point) { return VekText("(", point.x, ", ", point.y, ", ", point.z, ")"); }

// A place for each thing, which is the same within the tolerance for equal things.

VekMathPoint PlaceOf(const VekVertex* vertex) { return vertex->GetPosition(); }

VekMathPoint PlaceOf(const VekEdge* edge) { return edge->GetStartPoint().Midpoint(edge->GetEndPoint()); }

VekMathPoint PlaceOf(const VekFace* face) {
  const std::vector<VekVertex*> vertices = face->GetVertices();
  VekMathVector sum;
  for (const VekVertex* vertex : vertices) sum += vertex->GetPosition().AsVector();
  return VekMathPoint(sum / static_cast<double>(std::max<std::size_t>(vertices.size(), 1)));
}

VekMathPoint PlaceOf(const Triangle& corners) {
  return VekMathPoint((corners[0].AsVector() + corners[1].AsVector() + corners[2].AsVector()) / 3);
}

/// Gives each of `firsts` a partner of its own among `seconds`, the earliest that `try_pair` accepts. Returns the place
/// of the first one that gets none.
template <class Thing, class TryPair>
std::optional<VekMathPoint> PairUp(const std::vector<Thing>& firsts, const std::vector<Thing>& seconds,
                                   double tolerance, TryPair try_pair) {
  // Heights along an oblique unit vector, so that things in a row or in a plane do not all have the same one.
  const auto height = [](const Thing& thing) { return PlaceOf(thing).AsVector().Dot({0.6211, 0.5443, 0.5638}); };
  std::multimap<double, std::size_t> unpaired;
  for (std::size_t i = 0; i < seconds.size(); ++i) unpaired.emplace(height(seconds[i]), i);
  for (const Thing& first : firsts) {
    const double level = height(first);
    std::vector<decltype(unpaired.begin())> candidates;
    for (auto next = unpaired.lower_bound(level - tolerance); next != unpaired.end(); ++next) {
      if (next->first > level + tolerance) break;
      candidates.push_back(next);
    }
    std::ranges::sort(candidates, {}, [](auto candidate) { return candidate->second; });
    const auto partner =
        std::ranges::find_if(candidates, [&](auto candidate) { return try_pair(first, seconds[candidate->second]); });
    if (partner == candidates.end()) return PlaceOf(first);
    unpaired.erase(*partner);
  }
  return std::nullopt;
}

std::vector<Triangle> TrianglesOf(const VekBody& body) {
  std::vector<Triangle> triangles;
  for (const VekDomain* domain : body.GetDomains()) {
    const auto* poly = dynamic_cast<const VekPolyDomain*>(domain);
    for (int face = 1; poly && face <= poly->GetPolyBody().GetNbFaces(); ++face) {
      const VekIPolyMesh& mesh = poly->GetPolyBody().GetFaceMesh(face);
      for (int i = 1; i <= mesh.GetNbTriangles(); ++i) triangles.push_back(mesh.GetTrianglePositions(i));
    }
  }
  return triangles;
}

/// What can be counted in a body: its cells, then its domains and its closed domains of each dimension.
std::vector<std::pair<std::string, std::size_t>> CensusOf(const VekBody& body) {
  const auto [vertices, edges, faces, volumes] = body.GetCellCounts();
  std::vector<std::pair<std::string, std::size_t>> census = {
      {"volumes", volumes}, {"faces", faces}, {"edges", edges}, {"vertices", vertices}};
  for (int dimension = 0; dimension <= 3; ++dimension) {
    const auto has_dimension = [&](const VekDomain* domain) { return domain->GetDimension() == dimension; };
    census.emplace_back(VekText("domains of dimension ", dimension),
                        std::ranges::count_if(body.GetDomains(), has_dimension));
  }
  return census;
}

class Comparison {
 public:
  Comparison(const VekBody& first, const VekBody& second, double tolerance, Images& images)
      : first_(first), second_(second), tolerance_(tolerance), images_(images) {}

  Difference Run() {
    if (Difference difference = CompareCounts()) return difference;
    if (Difference difference = PairCells("vertex", first_.GetVertices(), second_.GetVertices())) return difference;
    if (Difference difference = PairCells("edge", first_.GetEdges(), second_.GetEdges())) return difference;
    if (Difference difference = PairCells("face", first_.GetFaces(), second_.GetFaces())) return difference;
    if (Difference difference = CompareWires()) return difference;
    return CompareTriangles();
  }

 private:
  Difference CompareCounts() const {
    const auto firsts = CensusOf(first_);
    const auto seconds = CensusOf(second_);
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      if (firsts[i] != seconds[i])
        return VekText(firsts[i].second, " ", firsts[i].first, " against ", seconds[i].second);
    }
    return std::nullopt;
  }

  template <class Cell>
  Difference PairCells(const char* name, const std::vector<Cell*>& firsts, const std::vector<Cell*>& seconds) {
    const auto lonely = PairUp(firsts, seconds, tolerance_, [&](const Cell* first, const Cell* second) {
      return AreEqual(*first, *second) && images_.emplace(first, second).second;
    });
    return lonely ? Difference(VekText("the ", name, " near ", Describe(*lonely), " has no equal")) : std::nullopt;
  }

  bool AreNear(const VekMathPoint& a, const VekMathPoint& b) const { return a.DistanceTo(b) <= tolerance_; }

  bool AreEqual(const VekVertex& first, const VekVertex& second) const {
    return AreNear(first.GetPosition(), second.GetPosition());
  }

  bool AreEqual(const VekEdge& first, const VekEdge& second) const {
    return RunAlike(first, 1, second, 1) || RunAlike(first, 1, second, -1);
  }

  /// Whether two edges, each run with its sign, go the same way through the same points.
  bool RunAlike(const VekEdge& first, VekOrientation first_sign, const VekEdge& second,
                VekOrientation second_sign) const {
    if (!AreNear(first.GetStartPoint(first_sign), second.GetStartPoint(second_sign))) return false;
    if (!AreNear(first.GetEndPoint(first_sign), second.GetEndPoint(second_sign))) return false;
    const auto from = first.GetSpan(first_sign);
    const auto onto = second.GetSpan(second_sign);
    for (int i = 1; i <= kEdgeSamples; ++i) {
      const double fraction = i / (kEdgeSamples + 1.0);
      const VekMathPoint point = first.GetPoint(from.At(fraction));
      if (AreNear(point, second.GetPoint(onto.At(fraction)))) continue;
      const VekCurveFoot foot = VekCreateDistanceMin(point, *onto.curve, onto.GetLimits());
      const VekMathVector tangent = first.GetTangent(from.At(fraction), first_sign);
      if (foot.distance > tolerance_ || tangent.Dot(second.GetTangent(foot.param, second_sign)) < 0) return false;
    }
    return true;
  }

  bool AreEqual(const VekFace& first, const VekFace& second) const {
    return HaveEqualBorders(first, second) && LiesOn(first, second);
  }

  /// Loops have their face on the left, so this also compares the sides that the faces show.
  bool HaveEqualBorders(const VekFace& first, const VekFace& second) const {
    const std::vector<VekOrientedEdge> firsts = first.GetOrientedEdges();
    const std::vector<VekOrientedEdge> seconds = second.GetOrientedEdges();
    if (firsts.size() != seconds.size() || first.GetNbLoops() != second.GetNbLoops()) return false;
    const VekOrientation flip = first.GetOrientationIn(first_) * second.GetOrientationIn(second_);
    return std::ranges::all_of(firsts, [&](const VekOrientedEdge& use) {
      const auto runs_alike = [&](const VekOrientedEdge& other) {
        return RunAlike(*use.cell, use.orientation, *other.cell, other.orientation * flip);
      };
      // An edge that has a twin at the same place may have been paired with the twin's equal.
      auto* image = const_cast<VekEdge*>(static_cast<const VekEdge*>(images_.at(use.cell)));
      const VekOrientation side = second.GetSideOf(*image);
      return (side != kVekUnknownOrientation && runs_alike({image, side})) || std::ranges::any_of(seconds, runs_alike);
    });
  }

  bool LiesOn(const VekFace& first, const VekFace& second) const {
    const VekFaceClassifier classifier(first);
    const VekSurLimits box = first.Get2DBoundingBox();
    std::vector<VekSurParam> samples = {classifier.FindInnerPoint()};
    for (int i = 1; i <= kFaceSamples; ++i) {
      for (int j = 1; j <= kFaceSamples; ++j) {
        const VekSurParam uv = box.At(i / (kFaceSamples + 1.0), j / (kFaceSamples + 1.0));
        if (classifier.Contains(uv)) samples.push_back(uv);
      }
    }
    const VekSurLimits other_box = second.Get2DBoundingBox();
    std::optional<VekDistanceMinPtSur> projector;
    return std::ranges::all_of(samples, [&](const VekSurParam& uv) {
      const VekMathPoint point = first.GetPoint(uv);
      if (AreNear(point, second.GetPoint(other_box.Clamp(uv)))) return true;
      if (!projector) projector.emplace(*second.GetSurface(), other_box);
      return projector->Nearest(point).distance <= tolerance_;
    });
  }

  Difference CompareWires() const {
    std::unordered_set<const VekDomain*> paired;
    for (const VekWire* wire : first_.GetWires()) {
      if (wire->GetNbEdges() == 0) continue;
      const auto is_equal = [&](const VekDomain* domain) {
        const auto* other = dynamic_cast<const VekWire*>(domain);
        return other && second_.GetRank(*other) > 0 && !paired.contains(other) && RunAlike(*wire, *other) &&
               paired.insert(other).second;
      };
      const auto places = images_.at(wire->GetEdge(1))->GetPlaces();
      if (std::ranges::any_of(places, is_equal, &VekPlace<VekDomain>::holder)) continue;
      if (std::ranges::any_of(second_.GetWires(), is_equal)) continue;
      return VekText("the wire that starts at ", Describe(wire->GetStartPoint()), " has no equal");
    }
    return std::nullopt;
  }

  bool RunAlike(const VekWire& first, const VekWire& second) const {
    const auto run_alike = [&](VekOrientedEdge a, VekOrientedEdge b) {
      return RunAlike(*a.cell, a.orientation, *b.cell, b.orientation);
    };
    return first.IsClosed() == second.IsClosed() &&
           std::ranges::equal(first.GetOrientedEdges().ToVector(), second.GetOrientedEdges().ToVector(), run_alike);
  }

  Difference CompareTriangles() const {
    const std::vector<Triangle> firsts = TrianglesOf(first_);
    const std::vector<Triangle> seconds = TrianglesOf(second_);
    if (firsts.size() != seconds.size()) return VekText(firsts.size(), " triangles against ", seconds.size());
    const auto lonely = PairUp(firsts, seconds, tolerance_, [&](const Triangle& a, const Triangle& b) {
      return std::ranges::any_of(std::array{0, 1, 2}, [&](int turn) {
        return AreNear(a[0], b[turn]) && AreNear(a[1], b[(turn + 1) % 3]) && AreNear(a[2], b[(turn + 2) % 3]);
      });
    });
    return lonely ? Difference(VekText("the triangle near ", Describe(*lonely), " has no equal")) : std::nullopt;
  }

  const VekBody& first_;
  const VekBody& second_;
  double tolerance_;
  Images& images_;
};

}  // namespace

VekBodiesMapping::VekBodiesMapping(const VekBody& first, const VekBody& second)
    : first_(&first), second_(&second), tolerance_(first.GetFactory().GetResolution()) {}

VekBodiesMapping::~VekBodiesMapping() = default;

void VekBodiesMapping::Run() {
  images_.clear();
  difference_ = Comparison(*first_, *second_, tolerance_, images_).Run();
}

const VekCell* VekBodiesMapping::GetImage(const VekCell& cell) const {
  const auto found = images_.find(&cell);
  return found == images_.end() ? nullptr : found->second;
}

std::unique_ptr<VekBodiesMapping> VekCreateBodiesMapping(const VekBody& first, const VekBody& second) {
  return std::make_unique<VekBodiesMapping>(first, second);
}

std::optional<std::string> VekFindDifference(const VekBody* first, const VekBody* second, double tolerance) {
  if (!first || !second) return first == second ? std::nullopt : Difference("only one of them has a body");
  VekBodiesMapping mapping(*first, *second);
  if (tolerance != 0) mapping.SetTolerance(tolerance);
  mapping.Run();
  return mapping.AreDifferent() ? Difference(mapping.GetDifference()) : std::nullopt;
}
