// The kernel's corner of a given radius between two inputs, and the bi-tangent circle search it shares.

#include <vek/base/error.h>
#include <vek/freeform/corner/top_corner.h>
#include <vek/geometry/curves/pnurbs.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/geodesic/geodesic_marcher.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

VekCornerCandidate MakeCandidate(const VekCornerCircle& circle, const std::array<const VekCornerPiece*, 2>& pieces,
                                 const std::array<const VekCornerInput*, 2>& inputs) {
  VekCornerCandidate candidate;
  candidate.center = circle.center;
  candidate.radius = circle.radius;
  candidate.contacts = circle.contacts;
  for (int k = 0; k < 2; ++k) {
    if (pieces[k]) {
      const VekMathVector2D d1 = pieces[k]->track.Eval(circle.params[k]).d1;
      candidate.directions.push_back(d1 / std::max(d1.Norm(), 1e-300));
      candidate.cells.push_back(pieces[k]->edge);
    } else {
      candidate.directions.push_back({});
      candidate.cells.push_back(inputs[k]->vertex);
    }
  }
  return candidate;
}

VekCircleRelation RelationOf(const VekCornerInput& input, const VekCornerPiece* piece, int side) {
  return piece ? VekCircleRelation::Tangent(piece->track, side) : VekCircleRelation::Through(*input.point);
}

/// The pieces of `second`, sorted along x, that may hold a circle of the radius tangent to a piece of `first`.
class PieceSweep {
 public:
  PieceSweep(const VekCornerInput& second, double reach) : second_(second), reach_(reach) {
    order_.resize(second.pieces.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return second.pieces[a].box.GetLow().x < second.pieces[b].box.GetLow().x;
    });
    for (const VekCornerPiece& piece : second.pieces) widest_ = std::max(widest_, piece.box.GetSize().x);
  }

  template <class Visit>
  void ForNear(const VekMathBox& box, Visit visit) const {
    const VekMathBox near = box.Inflated(reach_);
    const double from = near.GetLow().x - widest_;
    auto it = std::lower_bound(order_.begin(), order_.end(), from,
                               [&](std::size_t index, double x) { return second_.pieces[index].box.GetLow().x < x; });
    std::vector<std::size_t> found;
    for (; it != order_.end() && second_.pieces[*it].box.GetLow().x <= near.GetHigh().x; ++it) {
      if (near.IsIntersecting(second_.pieces[*it].box)) found.push_back(*it);
    }
    std::sort(found.begin(), found.end());
    for (const std::size_t index : found) visit(second_.pieces[index]);
  }

 private:
  const VekCornerInput& second_;
  double reach_;
  double widest_ = 0;
  std::vector<std::size_t> order_;
};

}  // namespace

std::vector<VekCornerCandidate> VekFindBiTangentCircles(const VekCornerInput& first, int first_side,
                                                        const VekCornerInput& second, int second_side, double radius,
                                                        double resolution) {
  std::vector<VekCornerCandidate> found;
  const std::array<const VekCornerInput*, 2> inputs{&first, &second};
  auto solve = [&](const VekCornerPiece* a, const VekCornerPiece* b) {
    const VekCircleRelation relations[2] = {RelationOf(first, a, first_side), RelationOf(second, b, second_side)};
    for (const VekCornerCircle& circle : VekSolveCornerCircles(relations, radius, resolution))
      found.push_back(MakeCandidate(circle, {a, b}, inputs));
  };
  if (first.IsPoint() && second.IsPoint()) {
    solve(nullptr, nullptr);
  } else if (first.IsPoint()) {
    for (const VekCornerPiece& piece : second.pieces) solve(nullptr, &piece);
  } else if (second.IsPoint()) {
    for (const VekCornerPiece& piece : first.pieces) solve(&piece, nullptr);
  } else {
    const PieceSweep sweep(second, 2.2 * radius);
    for (const VekCornerPiece& piece : first.pieces)
      sweep.ForNear(piece.box, [&](const VekCornerPiece& other) { solve(&piece, &other); });
  }
  return found;
}

namespace {

/// The corners of a radius on a curved face: geodesic circles tangent to two curves on it. The centre of such a circle
/// lies at the radius from each curve along the geodesic that leaves it at a right angle, and the circle is tangent to
/// the curve where that geodesic starts.
class GeodesicCornerSearch {
 public:
  /// Where the geodesic of the radius that leaves an input at a right angle, on one side, arrives.
  struct Reach {
    VekShellPoint center;
    VekMathVector arrival;  ///< The geodesic's tangent at the centre.
    VekMathPoint contact;
    VekMathVector tangent;  ///< The input's, as its wire runs.
  };

  struct Found {
    Reach reaches[2];
    VekCell* cells[2] = {};
  };

  GeodesicCornerSearch(const VekBody& support, VekFace& face, VekOrientation orientation, double radius,
                       double resolution)
      : marcher_(support), face_(face), orientation_(orientation), radius_(radius), resolution_(resolution) {}

  /// The oriented unit normal of the face at a point on it.
  VekMathVector NormalAt(const VekShellPoint& place) const {
    return (face_.GetNormal(place.uv) * (orientation_ * face_.GetSense())).Normalized();
  }
  VekShellPoint Place(const VekMathPoint& point) const { return marcher_.LocateOn(face_, point); }
  const VekGeodesicMarcher& Marcher() const { return marcher_; }

  /// Throws "TopOpInNotLyingOn" when the edge leaves the face.
  void RequireOnFace(const VekOrientedEdge& edge) const {
    for (int i = 0; i <= 8; ++i) {
      const VekMathPoint point = edge->GetPoint(edge->GetSpan().At(i / 8.0));
      if (Place(point).point.DistanceTo(point) > resolution_)
        VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "a corner input does not lie on the support");
    }
  }

  std::optional<Reach> ReachFrom(const VekOrientedEdge& edge, double t, int side) const {
    Reach reach;
    reach.contact = edge->GetPoint(t);
    reach.tangent = edge->GetTangent(t, edge.orientation);
    const VekShellPoint start = Place(reach.contact);
    const VekMathVector across = NormalAt(start).Cross(reach.tangent) * side;
    const VekGeodesicPath path = marcher_.Shoot(start, across, radius_);
    if (path.is_cut_short) return std::nullopt;
    reach.center = path.GetEndPlace();
    reach.arrival = path.GetEnd().tangent;
    return reach;
  }

  /// The circles tangent to an edge of each input on the given sides, by Gauss-Newton on the two contact parameters,
  /// started from the closest pairs of a sampling.
  std::vector<Found> Solve(const VekOrientedEdge& first, int first_side, const VekOrientedEdge& second,
                           int second_side) const {
    const VekCrvLimits limits[2] = {first->GetLimits(), second->GetLimits()};
    const VekOrientedEdge edges[2] = {first, second};
    const int sides[2] = {first_side, second_side};
    // Samples no farther apart than half the radius along each input, so that the reaches of the nearest pair about
    // any corner lie well within the diameter of each other.
    int counts[2];
    for (int k = 0; k < 2; ++k) {
      double length = 0;
      VekMathPoint previous = edges[k]->GetPoint(limits[k].low);
      for (int i = 1; i <= 32; ++i) {
        const VekMathPoint next = edges[k]->GetPoint(limits[k].low + (limits[k].high - limits[k].low) * i / 32);
        length += next.DistanceTo(previous);
        previous = next;
      }
      counts[k] = std::max(12, static_cast<int>(std::ceil(2 * length / radius_)));
    }
    std::vector<std::optional<Reach>> samples[2];
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i <= counts[k]; ++i)
        samples[k].push_back(
            ReachFrom(edges[k], limits[k].low + (limits[k].high - limits[k].low) * i / counts[k], sides[k]));
    }
    const auto gap = [&](int i, int j) {
      if (i < 0 || j < 0 || i > counts[0] || j > counts[1] || !samples[0][i] || !samples[1][j])
        return std::numeric_limits<double>::infinity();
      return samples[0][i]->center.point.DistanceTo(samples[1][j]->center.point);
    };
    std::vector<Found> found;
    for (int i = 0; i <= counts[0]; ++i) {
      for (int j = 0; j <= counts[1]; ++j) {
        const double here = gap(i, j);
        if (!(here < 2 * radius_)) continue;
        // Local minima of the sampled gap only.
        bool least = true;
        for (int di = -1; di <= 1 && least; ++di) {
          for (int dj = -1; dj <= 1 && least; ++dj) {
            if ((di != 0 || dj != 0) && gap(i + di, j + dj) < here) least = false;
          }
        }
        if (!least) continue;
        const double s = limits[0].low + (limits[0].high - limits[0].low) * i / counts[0];
        const double t = limits[1].low + (limits[1].high - limits[1].low) * j / counts[1];
        if (std::optional<Found> solution = Refine(edges, sides, limits, s, t)) {
          const bool known = std::any_of(found.begin(), found.end(), [&](const Found& other) {
            return other.reaches[0].center.point.DistanceTo(solution->reaches[0].center.point) <= resolution_;
          });
          if (!known) found.push_back(*solution);
        }
      }
    }
    return found;
  }

 private:
  std::optional<Found> Refine(const VekOrientedEdge (&edges)[2], const int (&sides)[2], const VekCrvLimits (&limits)[2],
                              double s, double t) const {
    const double steps[2] = {1e-6 * std::max(1.0, limits[0].high - limits[0].low),
                             1e-6 * std::max(1.0, limits[1].high - limits[1].low)};
    double params[2] = {s, t};
    for (int iteration = 0; iteration < 40; ++iteration) {
      std::optional<Reach> reaches[2] = {ReachFrom(edges[0], params[0], sides[0]),
                                         ReachFrom(edges[1], params[1], sides[1])};
      if (!reaches[0] || !reaches[1]) return std::nullopt;
      const VekMathVector residual = reaches[0]->center.point - reaches[1]->center.point;
      if (residual.Norm() < 1e-3 * resolution_) {
        Found solution;
        solution.reaches[0] = *reaches[0];
        solution.reaches[1] = *reaches[1];
        solution.cells[0] = edges[0].cell;
        solution.cells[1] = edges[1].cell;
        return solution;
      }
      // The derivatives of the residual by the two parameters, by differences inside the edges.
      VekMathVector columns[2];
      for (int k = 0; k < 2; ++k) {
        const double h = params[k] + steps[k] <= limits[k].high ? steps[k] : -steps[k];
        const std::optional<Reach> moved = ReachFrom(edges[k], params[k] + h, sides[k]);
        if (!moved) return std::nullopt;
        columns[k] = (moved->center.point - reaches[k]->center.point) * ((k == 0 ? 1.0 : -1.0) / h);
      }
      const double a = columns[0].Dot(columns[0]), b = columns[0].Dot(columns[1]), c = columns[1].Dot(columns[1]);
      const double determinant = a * c - b * b;
      if (!(std::abs(determinant) > 1e-300)) return std::nullopt;
      const double r0 = -columns[0].Dot(residual), r1 = -columns[1].Dot(residual);
      const double delta[2] = {(c * r0 - b * r1) / determinant, (a * r1 - b * r0) / determinant};
      for (int k = 0; k < 2; ++k) params[k] = std::clamp(params[k] + delta[k], limits[k].low, limits[k].high);
    }
    return std::nullopt;
  }

  VekGeodesicMarcher marcher_;
  VekFace& face_;
  VekOrientation orientation_;
  double radius_;
  double resolution_;
};

class KernelCorner final : public VekTopCorner {
 public:
  KernelCorner(VekGeoFactory& factory, const VekTopData& top_data, VekBody& first, VekBody& second, VekBody& support,
               double radius)
      : VekTopCorner(&factory, &top_data, &support, 2), radius_(radius) {
    SetInput(1, &first);
    SetInput(2, &second);
  }

 protected:
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(GetInput(1));
    AddInputBody(GetInput(2));
    AddInputBody(GetSupport());
  }

  bool CanTrim() const override { return true; }

  int ComputeCorners() override {
    // A radius within the resolution gives no arc that an edge could hold.
    if (!(radius_ > Resolution() && std::isfinite(radius_)))
      VekThrow<VekTopOpInError>("TopOpIntInvalidInput", VekText("the corner radius ", radius_));
    if (!VekCornerSupport::IsPlanar(*GetSupport())) return ComputeGeodesicCorners();
    const double resolution = Resolution();
    const VekCornerInput first = VekCornerInput::Read(*GetInput(1), Support(), resolution);
    const VekCornerInput second = VekCornerInput::Read(*GetInput(2), Support(), resolution);
    // A point has no side: it is tried once, with the orientation that the level gives it.
    const std::vector<int> point_range{Levels().fixes_point_orientation ? -1 : 1};
    const std::vector<int> first_range = first.IsPoint() ? point_range : Range(GetCurvatureOrientation(1));
    const std::vector<int> second_range = second.IsPoint() ? point_range : Range(GetCurvatureOrientation(2));
    for (const int a : first_range) {
      for (const int b : second_range) {
        const int mark = GetCornerCount();
        for (VekCornerCandidate& candidate : VekFindBiTangentCircles(first, a, second, b, radius_, resolution)) {
          candidate.orientations = {static_cast<short>(a), static_cast<short>(b), 1};
          if (!IsKnown(candidate)) AddCorner(candidate);
        }
        EndTrimmingPass(mark);
      }
    }
    return 0;
  }

 private:
  /// On a curved face: the geodesic circles of the radius tangent to both inputs, each cut to its arc between the
  /// contacts (the shorter, counter-clockwise about the face's oriented normal; the longer in complementary mode).
  int ComputeGeodesicCorners() {
    const VekBody& support = *GetSupport();
    const VekShell* shell = support.GetNbDomains() == 1 ? support.GetSingleShell() : nullptr;
    if (!shell || shell->GetNbCells() != 1)
      VekThrowInput(VekKorvexInputError::kWrongTopology, {!shell ? "SupportIsNotAShell" : "NbCell_On_Support"});
    VekCircleMode mode = VekCircleMode::kDirect;
    double start_angle = 0, end_angle = 0;
    GetCircleMode(mode, start_angle, end_angle);
    if (mode != VekCircleMode::kDirect && mode != VekCircleMode::kComplementary)
      VekThrow<VekTopOpIntError>("TopOpIntCornerOnCurvedSupport",
                                 "a corner on a curved support is built in the direct and complementary modes only");
    VekFace& face = *shell->GetFaces().front();
    const double resolution = Resolution();
    const GeodesicCornerSearch search(support, face, static_cast<VekOrientation>(shell->GetOrientation(1)), radius_,
                                      resolution);
    std::vector<VekOrientedEdge> inputs[2];
    for (int k = 0; k < 2; ++k) {
      const VekBody& body = *GetInput(k + 1);
      const VekWire* wire = body.GetNbDomains() == 1 ? body.GetSingleWire() : nullptr;
      if (!wire)
        VekThrow<VekTopOpIntError>("TopOpIntCornerOnCurvedSupport",
                                   "a corner on a curved support is built between two curves only");
      for (const VekOrientedEdge edge : wire->GetOrientedEdges()) {
        search.RequireOnFace(edge);
        inputs[k].push_back(edge);
      }
    }
    std::vector<VekMathPoint> centers;
    for (const int a : Range(GetCurvatureOrientation(1))) {
      for (const int b : Range(GetCurvatureOrientation(2))) {
        const int mark = GetCornerCount();
        for (const VekOrientedEdge& first : inputs[0]) {
          for (const VekOrientedEdge& second : inputs[1]) {
            for (const GeodesicCornerSearch::Found& found : search.Solve(first, a, second, b)) {
              const VekMathPoint center = found.reaches[0].center.point;
              if (std::any_of(centers.begin(), centers.end(),
                              [&](const VekMathPoint& other) { return other.DistanceTo(center) <= resolution; }))
                continue;
              if (VekBody* arc = MakeArc(search, found, mode == VekCircleMode::kComplementary)) {
                centers.push_back(center);
                AddCornerBody(*arc, {found.cells[0], found.cells[1]},
                              {found.reaches[0].contact, found.reaches[1].contact},
                              {static_cast<short>(a), static_cast<short>(b), 1}, face);
              }
            }
          }
        }
        EndTrimmingPass(mark);
      }
    }
    return 0;
  }

  /// The arc of a geodesic circle between its contacts as an edge on the face, or null when it does not pass the
  /// settings' filters or leaves the face.
  VekBody* MakeArc(const GeodesicCornerSearch& search, const GeodesicCornerSearch::Found& found, bool complementary) {
    const double resolution = Resolution();
    const VekShellPoint& center = found.reaches[0].center;
    const VekMathVector normal = search.NormalAt(center);
    // The directions from the centre to the two contacts, in its tangent plane.
    VekMathVector towards[2];
    for (int k = 0; k < 2; ++k) {
      const VekMathVector back = -found.reaches[k].arrival;
      towards[k] = (back - normal * back.Dot(normal)).Normalized();
    }
    const double turn = std::atan2(normal.Cross(towards[0]).Dot(towards[1]), towards[0].Dot(towards[1]));
    if (std::abs(turn) * radius_ < resolution) return nullptr;
    // Counter-clockwise from `from` by `sweep`.
    const bool from_first = complementary ? turn < 0 : turn > 0;
    const int from = from_first ? 0 : 1;
    const double sweep = complementary ? Vek2PI - std::abs(turn) : std::abs(turn);
    // The tangent orientations: the counter-clockwise tangent at a contact against the input's direction there.
    for (int k = 0; k < 2; ++k) {
      const int wanted = GetTangentOrientation(k + 1);
      if (wanted == 0) continue;
      const VekMathVector outward = (found.reaches[k].contact - center.point).Normalized();
      const VekMathVector ccw = search.NormalAt(search.Place(found.reaches[k].contact)).Cross(outward);
      if ((ccw.Dot(found.reaches[k].tangent) >= 0 ? 1 : -1) != wanted) return nullptr;
    }
    // The position on the first input: 1 when the direct arc leaves it, 2 when it comes to it.
    if (GetBeginOfCorner() >= 1 && (turn > 0 ? 1 : 2) != GetBeginOfCorner()) return nullptr;

    const VekMathVector e1 = towards[from];
    const VekMathVector e2 = normal.Cross(e1);
    const VekShellPoint ends[2] = {search.Place(found.reaches[from].contact),
                                   search.Place(found.reaches[1 - from].contact)};
    const auto point_at = [&](double angle) -> std::optional<VekShellPoint> {
      const VekGeodesicPath path = search.Marcher().Shoot(center, e1 * std::cos(angle) + e2 * std::sin(angle), radius_);
      if (path.is_cut_short || path.legs.back().face != &face_of(center)) return std::nullopt;
      return path.GetEndPlace();
    };
    VekGeoFactory& factory = *GetFactory();
    VekSurface& surface = *center.face->GetSurface();
    // Finer until the curve keeps to the circle within a tenth of the resolution between its points.
    for (int count = 16; count <= 256; count *= 2) {
      std::vector<VekSurParam> uvs;
      for (int i = 0; i <= count; ++i) {
        if (i == 0 || i == count) {
          uvs.push_back(ends[i == 0 ? 0 : 1].uv);
          continue;
        }
        const std::optional<VekShellPoint> place = point_at(sweep * i / count);
        if (!place) return nullptr;
        uvs.push_back(place->uv);
      }
      VekPNurbs* curve = VekInterpolatePCurve(factory, surface, uvs);
      const VekCrvLimits limits = curve->GetLimits();
      double deviation = 0;
      std::vector<VekMathPoint> exact;
      for (int i = 0; i < count; ++i) {
        const std::optional<VekShellPoint> place = point_at(sweep * (i + 0.5) / count);
        if (!place) return nullptr;
        exact.push_back(place->point);
      }
      // The fitted curve by its length between the samples: compare the nearest of a fine sampling.
      std::vector<VekMathPoint> fitted;
      for (int i = 0; i <= 8 * count; ++i)
        fitted.push_back(curve->EvalPoint(limits.low + (limits.high - limits.low) * i / (8.0 * count)));
      for (const VekMathPoint& point : exact) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const VekMathPoint& other : fitted) nearest = std::min(nearest, other.DistanceTo(point));
        deviation = std::max(deviation, nearest);
      }
      // At its contacts the arc goes on tangent to the inputs.
      const double angle = factory.GetResolution(VekResolutionKind::kAngle);
      bool tangent = true;
      for (int k = 0; k < 2; ++k) {
        const VekMathVector along = curve->EvalFirstDeriv(k == 0 ? limits.low : limits.high).Normalized();
        const VekMathVector input = found.reaches[k == 0 ? from : 1 - from].tangent;
        tangent = tangent && along.Cross(input).Norm() <= std::sin(angle);
      }
      if (deviation <= 0.1 * resolution && tangent)
        return VekCreateWire(factory, GetTopData().WithoutJournal(), {VekSpanOf<VekCurve>(*curve, limits)});
      factory.Remove(curve);
    }
    VekThrow<VekTopOpIntError>("TopOpIntCornerOnCurvedSupport",
                               "the geodesic circle of the corner cannot be followed within the resolution");
  }

  static const VekFace& face_of(const VekShellPoint& place) { return *place.face; }

  double radius_;
};

/// The kernel's corners whose centre is given: on a curve, with the radius given, or at a point, with the radius free.
/// Each circle touches the first input only, so the corner is the whole circle.
class CenteredCorner final : public VekTopCorner {
 public:
  CenteredCorner(VekGeoFactory& factory, const VekTopData& top_data, VekBody& first, VekBody& second, VekBody& support,
                 std::optional<double> radius)
      : VekTopCorner(&factory, &top_data, &support, 2), radius_(radius) {
    SetInput(1, &first);
    SetInput(2, &second);
  }

 protected:
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(GetInput(1));
    AddInputBody(GetInput(2));
    AddInputBody(GetSupport());
  }

  int ComputeCorners() override {
    const double resolution = Resolution();
    if (radius_ && !(*radius_ > resolution && std::isfinite(*radius_)))
      VekThrow<VekTopOpInError>("TopOpIntInvalidInput", VekText("the corner radius ", *radius_));
    VekCircleMode mode = VekCircleMode::kDirect;
    double start_angle = 0, end_angle = 0;
    GetCircleMode(mode, start_angle, end_angle);
    if (mode == VekCircleMode::kComplementary)
      VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "a corner of a whole circle has no complementary arc");
    if (GetTangentOrientation(2) != 0)
      VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "the circle is not tangent to the input that holds its centre");
    if (!VekCornerSupport::IsPlanar(*GetSupport()))
      VekThrow<VekTopOpIntError>("TopOpIntCornerOnCurvedSupport",
                                 "a corner with a given centre is built on a planar support only");
    const VekCornerInput first = VekCornerInput::Read(*GetInput(1), Support(), resolution);
    const VekCornerInput second = VekCornerInput::Read(*GetInput(2), Support(), resolution);
    if (second.IsPoint() == radius_.has_value())
      VekThrow<VekTopOpInError>("TopOpIntInvalidInput", radius_ ? "the centre of the corner must lie on a curve"
                                                                : "the centre of the corner must be a point");
    const std::vector<int> range = first.IsPoint() ? std::vector<int>{1} : Range(GetCurvatureOrientation(1));
    for (const int side : range) {
      const auto solve = [&](const VekCornerPiece* piece, const VekCornerPiece* centre) {
        const VekCircleRelation relations[2] = {
            RelationOf(first, piece, side),
            centre ? VekCircleRelation::CenterOn(centre->track) : VekCircleRelation::CenteredAt(*second.point)};
        for (const VekCornerCircle& circle : VekSolveCornerCircles(relations, radius_, resolution)) {
          VekCornerCandidate candidate = MakeCandidate(circle, {piece, centre}, {&first, &second});
          // The centre's own input has no tangency to be filtered by.
          candidate.directions[1] = {};
          candidate.first_contact = candidate.last_contact = 0;
          candidate.whole_circle = true;
          candidate.orientations = {static_cast<short>(side), 1, 1};
          Check(circle, piece, centre, second);
          if (!IsKnown(candidate)) AddCorner(candidate);
        }
      };
      const std::vector<const VekCornerPiece*> pieces = PiecesOf(first);
      if (!radius_) {
        for (const VekCornerPiece* piece : pieces) solve(piece, nullptr);
        continue;
      }
      // A contact lies at the radius from the centre.
      const PieceSweep sweep(second, 1.1 * *radius_);
      for (const VekCornerPiece* piece : pieces) {
        if (piece) {
          sweep.ForNear(piece->box, [&](const VekCornerPiece& centre) { solve(piece, &centre); });
        } else {
          for (const VekCornerPiece& centre : second.pieces) solve(nullptr, &centre);
        }
      }
    }
    return 0;
  }

 private:
  /// The pieces of an input, or one null piece for a point.
  static std::vector<const VekCornerPiece*> PiecesOf(const VekCornerInput& input) {
    if (input.IsPoint()) return {nullptr};
    std::vector<const VekCornerPiece*> pieces;
    pieces.reserve(input.pieces.size());
    for (const VekCornerPiece& piece : input.pieces) pieces.push_back(&piece);
    return pieces;
  }

  /// Before a circle becomes a corner: tangent to its curve within the angular resolution (or through its point), at
  /// the radius from it and centred within the resolution, else "TopOpIntCornerNotTangent".
  void Check(const VekCornerCircle& circle, const VekCornerPiece* piece, const VekCornerPiece* centre,
             const VekCornerInput& second) const {
    const double resolution = Resolution();
    const double angle = GetFactory()->GetResolution(VekResolutionKind::kAngle);
    const VekMathVector2D arm = circle.contacts[0] - circle.center;
    bool sound = std::abs(arm.Norm() - circle.radius) <= resolution;
    if (piece) {
      const VekCornerTrack::Sample at = piece->track.Eval(circle.params[0]);
      sound = sound && (at.point - circle.contacts[0]).Norm() <= resolution;
      const double speed = at.d1.Norm();
      sound = sound && speed > 0 && std::abs(arm.Dot(at.d1)) <= std::sin(angle) * arm.Norm() * speed;
    }
    const VekMathPoint2D wanted = centre ? centre->track.Eval(circle.params[1]).point : *second.point;
    sound = sound && (wanted - circle.center).Norm() <= resolution;
    if (!sound)
      VekThrow<VekTopOpIntError>("TopOpIntCornerNotTangent",
                                 "a corner circle is not tangent to its input or not centred within the resolution");
  }

  std::optional<double> radius_;
};

/// The factories of the kernel's corners take what the caller gives and refuse what they cannot use.
void RequireFactory(const VekGeoFactory* factory, const VekTopData* top_data) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopCorner", "VekGeoFactory"});
  if (!top_data) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopCorner", "VekTopData"});
}

void RequireBodies(std::initializer_list<const VekBody*> bodies) {
  for (const VekBody* body : bodies)
    if (!body) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopCorner", "VekBody"});
}

}  // namespace

std::unique_ptr<VekTopCorner> VekCreateTopCornerTgtCenterOnCrvRad(VekGeoFactory* factory, const VekTopData* top_data,
                                                                  VekBody* first, VekBody* second, double radius,
                                                                  VekBody* support) {
  RequireFactory(factory, top_data);
  RequireBodies({first, second, support});
  return std::make_unique<CenteredCorner>(*factory, *top_data, *first, *second, *support, std::abs(radius));
}

std::unique_ptr<VekTopCorner> VekCreateTopCornerTgtCenterOnPt(VekGeoFactory* factory, const VekTopData* top_data,
                                                              VekBody* first, VekBody* second, VekBody* support) {
  RequireFactory(factory, top_data);
  RequireBodies({first, second, support});
  return std::make_unique<CenteredCorner>(*factory, *top_data, *first, *second, *support, std::nullopt);
}

std::unique_ptr<VekTopCorner> VekCreateTopCorner(VekGeoFactory& factory, const VekTopData& top_data, VekBody& first,
                                                 VekBody& second, VekBody& support, double radius) {
  return std::make_unique<KernelCorner>(factory, top_data, first, second, support, std::abs(radius));
}
