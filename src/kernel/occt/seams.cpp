/*
 * Cuts faces that wrap round their surface into parts that don't. For each face it looks for an
 * edge used twice at different places in UV, or else for an outline as wide as the surface's
 * period, and then tries iso-lines between the two sides until one can be planned. The cut splits
 * the edges that the line crosses, sorts the pieces to either side, closes both sides with new
 * edges along the line and appends the results to the graph as parts of the face. Each part is
 * then searched again, since it may still wrap in the other direction.
 */
#include "occt/seams.h"

#include <Geom2d_Line.hxx>
#include <Precision.hxx>
#include <algorithm>
#include <map>
#include <optional>

#include "occt/failure.h"
#include "occt/graph_loops.h"

namespace vek::occt {
namespace {

using Loop = ShapeGraph::Loop;
using Use = ShapeGraph::Use;

// The line on which the coordinate `axis` (1 for u, 2 for v) has `value`.
struct IsoLine {
  int axis;
  double value;

  // The other coordinate: 3 - 1 gives 2 (v) and 3 - 2 gives 1 (u), matching the 1-based Coord.
  int Along() const { return 3 - axis; }
  double Offset(const gp_Pnt2d& point) const { return point.Coord(axis) - value; }
};

// The two sides of a seam, along the coordinate in which they differ.
struct Seam {
  int axis;
  double low, high;
};

Loop AllUses(const ShapeGraph& graph, const ShapeGraph::Face& face) {
  Loop uses;
  for (const Loop& loop : face.loops) std::ranges::copy(graph.Expanded(loop), std::back_inserter(uses));
  return uses;
}

// Halfway along, both uses of an edge are at the same point of it whichever way they run, so
// differing UV positions there mean that the face meets itself across a seam.
std::optional<Seam> FindSeam(const ShapeGraph& graph, const ShapeGraph::Face& face) {
  const Loop uses = AllUses(graph, face);
  std::map<int, const Use*> seen;
  for (const Use& use : uses) {
    const auto [twin, is_new] = seen.emplace(use.edge, &use);
    if (is_new) continue;
    const gp_Pnt2d a = graph.UvAt(use, 0.5), b = graph.UvAt(*twin->second, 0.5);
    const gp_Vec2d apart = UvMetric(graph, uses).Between(a, b);
    // Both uses lie in the same place in UV, as on a slit inside the face, so there is nothing to
    // unwrap.
    if (apart.Magnitude() < 1e-3) continue;
    const int axis = std::abs(apart.X()) > std::abs(apart.Y()) ? 1 : 2;
    return Seam{axis, std::min(a.Coord(axis), b.Coord(axis)), std::max(a.Coord(axis), b.Coord(axis))};
  }
  return std::nullopt;
}

// A face such as the crest of a thread goes all the way round without meeting itself.
std::optional<Seam> FindFullTurn(const ShapeGraph& graph, const ShapeGraph::Face& face) {
  const Geom_Surface& surface = *face.surface;
  for (const int axis : {1, 2}) {
    if (!(axis == 1 ? surface.IsUPeriodic() : surface.IsVPeriodic())) continue;
    const UvMetric box(graph, face.loops.front());
    // The small slack keeps a full turn from being missed when rounding leaves the box slightly
    // short of the period.
    if (box.Extent(axis) < (1 - 1e-6) * (axis == 1 ? surface.UPeriod() : surface.VPeriod())) continue;
    return Seam{axis, box.Low(axis), box.Low(axis) + box.Extent(axis)};
  }
  return std::nullopt;
}

// Cuts one face along an iso-line. The plan is made first, so that an unsuitable line changes nothing.
class FaceCutter {
 public:
  FaceCutter(ShapeGraph& graph, int face, IsoLine line)
      : graph_(graph), index_(face), face_(graph.faces[face]), line_(line), metric_(graph, AllUses(graph, face_)) {}

  // False if the line grazes the boundary or passes so near a vertex that a sliver would be left.
  bool Plan() {
    // Stops at the first unsuitable use with `cuts_` partly filled, so a cutter whose plan failed
    // must be dropped, and Plan must run just once before Cut.
    return std::ranges::all_of(AllUses(graph_, face_), [&](const Use& use) { return PlanCrossings(use); });
  }

  void Cut() {
    // Edges are split before the loops are expanded, so that each expanded use lies on one side of
    // the line and its midpoint tells which.
    for (const auto& [edge, parameter] : cuts_) CutPartHolding(edge, parameter);
    Loop below, above;
    std::vector<Crossing> crossings;
    for (const Loop& loop : face_.loops) Distribute(graph_.Expanded(loop), below, above, crossings);
    Bridge(std::move(crossings), below, above);
    AddFaces(below);
    AddFaces(above);
  }

 private:
  struct Crossing {
    double position;
    int vertex;
  };

  bool IsOnLine(const gp_Pnt2d& point) const {
    return std::abs(line_.Offset(point)) < kOnLine * metric_.Extent(line_.axis);
  }
  bool IsNearLine(const gp_Pnt2d& point) const {
    return std::abs(line_.Offset(point)) < kClearance * metric_.Extent(line_.axis);
  }
  bool IsAbove(const Use& use, double fraction) const { return line_.Offset(graph_.UvAt(use, fraction)) > 0; }

  // Measured in scaled UV, so that the units of u and v don't skew the angle. The least slope of
  // 0.02 is about 1.1 degrees; a vanishing tangent fails too.
  bool CrossesSquarely(const Use& use, double fraction) const {
    const gp_Vec2d tangent = use.pcurve->DN(graph_.ParameterAt(use, fraction), 1);
    const gp_Vec2d scaled = metric_.Between({0, 0}, tangent.XY());
    return std::abs(scaled.Coord(line_.axis)) > kLeastSlope * scaled.Magnitude();
  }

  bool PlanCrossings(const Use& use) {
    double range[2] = {0, 1};
    for (const int end : {0, 1}) {
      const gp_Pnt2d point = graph_.UvAt(use, end);
      if (!IsNearLine(point)) continue;
      if (!IsOnLine(point) || !CrossesSquarely(use, end)) return false;
      // The line may pass exactly through a vertex, which then needs no cut. Sampling starts or
      // ends at 0.001 or 0.999 of the use, since the side found at the vertex itself would be
      // rounding noise and could plan a cut there.
      range[end] = end == 0 ? kStepOff : 1 - kStepOff;
    }
    const int steps = 4 * SampleCount(graph_, use);
    for (int i = 0; i < steps; ++i) {
      const auto at = [&](double step) { return std::lerp(range[0], range[1], step / steps); };
      if (IsAbove(use, at(i)) != IsAbove(use, at(i + 1))) {
        const double root = Bisect(use, at(i), at(i + 1));
        if (!CrossesSquarely(use, root)) return false;
        // Stored as the edge's own parameter, not as a fraction of the use, so that two uses
        // running in opposite directions give the same cut.
        cuts_.emplace_back(use.edge, graph_.ParameterAt(use, root));
      } else if (IsNearLine(graph_.UvAt(use, at(i + 0.5))) && !CrossesSquarely(use, at(i + 0.5))) {
        return false;
      }
    }
    return true;
  }

  double Bisect(const Use& use, double from, double to) const {
    const bool starts_above = IsAbove(use, from);
    for (int i = 0; i < 60; ++i) {
      const double middle = (from + to) / 2;
      (IsAbove(use, middle) == starts_above ? from : to) = middle;
    }
    return (from + to) / 2;
  }

  // The seam in the other direction is met twice, at the same parameter.
  void CutPartHolding(int edge, double parameter) {
    // Taken from the whole edge before descending, so the tolerance doesn't shrink as the parts
    // get shorter.
    const double same = kOnLine * (graph_.edges[edge].last - graph_.edges[edge].first);
    while (graph_.edges[edge].IsCut()) {
      const double joint = graph_.edges[graph_.edges[edge].low].last;
      if (std::abs(parameter - joint) < same) return;
      edge = parameter < joint ? graph_.edges[edge].low : graph_.edges[edge].high;
    }
    graph_.CutEdge(edge, parameter);
  }

  void Distribute(const Loop& loop, Loop& below, Loop& above, std::vector<Crossing>& crossings) const {
    for (size_t i = 0; i < loop.size(); ++i) {
      const bool is_above = IsAbove(loop[i], 0.5);
      (is_above ? above : below).push_back(loop[i]);
      // The loop is cyclic, so the last use is compared with the first. Changes of side therefore
      // come in even numbers, which the pairing in Bridge relies on.
      if (is_above != IsAbove(loop[(i + 1) % loop.size()], 0.5)) {
        crossings.push_back({graph_.UvAt(loop[i], 1).Coord(line_.Along()), graph_.EndOf(loop[i])});
      }
    }
  }

  // Along the line, the face lies between the first crossing and the second, the third and the fourth...
  void Bridge(std::vector<Crossing> crossings, Loop& below, Loop& above) {
    std::ranges::stable_sort(crossings, {}, &Crossing::position);
    const bool along_v = line_.axis == 1;
    const Handle(Geom_Curve) curve = along_v ? face_.surface->UIso(line_.value) : face_.surface->VIso(line_.value);
    const Handle(Geom2d_Curve) pcurve = along_v ? new Geom2d_Line(gp_Pnt2d(line_.value, 0), gp::DY2d())
                                                : new Geom2d_Line(gp_Pnt2d(0, line_.value), gp::DX2d());
    // Positions serve directly as the ends of the edge: both the iso-curve and the line, which
    // starts at coordinate 0 with unit direction, have the running coordinate as their parameter.
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const Crossing &from = crossings[i], &to = crossings[i + 1];
      const int edge = static_cast<int>(graph_.edges.size());
      graph_.edges.push_back(
          {curve, from.position, to.position, from.vertex, to.vertex, Precision::Confusion(), face_.source, false});
      // Keeps outer loops counter-clockwise. With u fixed, the lower part has the line on its
      // right and follows it towards rising v; with v fixed, it has the line on top and runs back
      // towards falling u. The upper part always goes the opposite way.
      below.push_back({edge, !along_v, pcurve});
      above.push_back({edge, along_v, pcurve});
    }
  }

  void AddFaces(const Loop& uses) {
    std::vector<ShapeGraph::Face> parts;
    std::vector<Loop> holes;
    for (Loop& loop : ChainLoops(graph_, uses)) {
      // Orientation tells the loops apart: positive area is the outline of a new part, anything
      // else a hole.
      if (UvArea(graph_, loop) > 0) {
        parts.push_back({face_.surface, {std::move(loop)}, face_.source, false, {}});
      } else {
        holes.push_back(std::move(loop));
      }
    }
    if (parts.empty()) FailBadShape("a closed face cannot be cut in two");
    for (Loop& hole : holes) {
      const gp_Pnt2d point = graph_.UvAt(hole.front(), 0.5);
      // The last part is not tested but taken when no other encloses the hole. This needs at least
      // one part, hence the check above.
      const auto holder = std::find_if(parts.begin(), parts.end() - 1,
                                       [&](const auto& part) { return Encloses(graph_, part.loops.front(), point); });
      holder->loops.push_back(std::move(hole));
    }
    for (ShapeGraph::Face& part : parts) {
      graph_.faces[index_].parts.push_back(static_cast<int>(graph_.faces.size()));
      graph_.faces.push_back(std::move(part));
    }
  }

  static constexpr double kOnLine = 1e-7;
  static constexpr double kClearance = 2e-3;
  static constexpr double kLeastSlope = 0.02;
  static constexpr double kStepOff = 1e-3;

  ShapeGraph& graph_;
  int index_;
  // A copy, because AddFaces appends to `graph_.faces`, which may move its elements. It must be
  // declared before `metric_`, whose initialiser reads it.
  const ShapeGraph::Face face_;
  IsoLine line_;
  UvMetric metric_;
  std::vector<std::pair<int, double>> cuts_;
};

void CutAcross(ShapeGraph& graph, int face, const Seam& seam) {
  constexpr int kAttempts = 60;
  constexpr double kStride = 0.0137;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Starts in the middle and moves outwards on alternate sides: 0.5, 0.4863, 0.5137, 0.4726 and
    // so on. The last attempt is at 0.089, still between the two sides.
    const double fraction = 0.5 + kStride * ((attempt + 1) / 2) * (attempt % 2 == 0 ? 1 : -1);
    FaceCutter cutter(graph, face, {seam.axis, std::lerp(seam.low, seam.high, fraction)});
    if (cutter.Plan()) return cutter.Cut();
  }
  FailBadShape("a closed face cannot be cut in two");
}

// A torus closed both ways takes two levels: the first cut separates the sides of one seam, and
// each half is then cut across the other.
void CutSeamsOf(ShapeGraph& graph, int face, int depth) {
  constexpr int kMaxDepth = 12;
  std::optional<Seam> seam = FindSeam(graph, graph.faces[face]);
  if (!seam) seam = FindFullTurn(graph, graph.faces[face]);
  if (!seam) return;
  if (depth == kMaxDepth) FailBadShape("a face winds round its surface too often");
  CutAcross(graph, face, *seam);
  // Loops over a copy of the list, as the recursion appends faces and may move the one that owns
  // it.
  for (const int part : std::vector(graph.faces[face].parts)) CutSeamsOf(graph, part, depth + 1);
}

}  // namespace

void CutSeams(ShapeGraph& graph) {
  // Counted beforehand, since the appended parts have already been handled by the recursion.
  const int count = static_cast<int>(graph.faces.size());
  for (int face = 0; face < count; ++face) CutSeamsOf(graph, face, 0);
}

}  // namespace vek::occt
