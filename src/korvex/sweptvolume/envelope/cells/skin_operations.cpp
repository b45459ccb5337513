#include "sweptvolume/envelope/cells/skin_operations.h"

#include <korvex/fill/top_fill.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/solvers.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "sweptvolume/envelope/functions/envelope_function.h"

namespace korvex::sweptvolume {

namespace {

void Remove(VekGeoFactory& factory, const VekBody* body) {
  if (body) factory.Remove(body, VekRemoveMode::kWithDependants);
}

/// The faces of a body in groups joined across edges that are not pieces of the cutting wire's edges.
std::vector<std::vector<VekFace*>> GroupAcross(const VekBody& body, const std::set<const VekEdge*>& cuts) {
  const std::vector<VekFace*> faces = body.GetFaces();
  std::map<const VekFace*, int> group_of;
  std::vector<std::vector<VekFace*>> groups;
  for (VekFace* seed : faces) {
    if (group_of.count(seed)) continue;
    const int group = static_cast<int>(groups.size());
    groups.emplace_back();
    std::vector<VekFace*> stack = {seed};
    group_of[seed] = group;
    while (!stack.empty()) {
      VekFace* face = stack.back();
      stack.pop_back();
      groups[group].push_back(face);
      for (VekEdge* edge : face->GetEdges()) {
        if (cuts.count(edge)) continue;
        for (VekFace* other : edge->GetFaces(VekTopContext(body))) {
          if (other == face || group_of.count(other)) continue;
          group_of[other] = group;
          stack.push_back(other);
        }
      }
    }
  }
  return groups;
}

/// Boxes round pieces of a surface. On a B-spline surface with positive weights a piece that spans more than one
/// patch gets the box of the control points that act on it (the surface lies in their hull); a smaller piece, or any
/// piece of another surface, gets the surface's own box.
class PieceBoxes {
 public:
  explicit PieceBoxes(const VekSurface& surface) : surface_(surface) {
    const auto* nurbs = surface.As<VekNurbsSurface>();
    if (!nurbs) return;
    VekNurbsSurfaceData data = nurbs->GetData();
    if (data.u_knots.periodic || data.v_knots.periodic) return;
    if (std::ranges::any_of(data.weights, [](double w) { return !(w > 0); })) return;
    u_ = {data.u_knots.degree, data.u_knots.GetSequence()};
    v_ = {data.v_knots.degree, data.v_knots.GetSequence()};
    columns_ = data.v_knots.GetControlPointCount();
    points_ = std::move(data.points);
  }

  VekMathBox Of(const VekSurLimits& limits) const {
    if (points_.empty() || !u_.Spans(limits.u) || !v_.Spans(limits.v)) return surface_.GetBox(limits);
    if (surface_.GetInnerKnots(VekSurDirection::kU, limits.u).empty() &&
        surface_.GetInnerKnots(VekSurDirection::kV, limits.v).empty())
      return surface_.GetBox(limits);
    const auto [u_first, u_last] = u_.Acting(limits.u);
    const auto [v_first, v_last] = v_.Acting(limits.v);
    VekMathBox box;
    for (int i = u_first; i <= u_last; ++i) {
      for (int j = v_first; j <= v_last; ++j)
        box.AddInside(
            points_[(static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_)) + static_cast<std::size_t>(j)]);
    }
    return box;
  }

 private:
  struct Knots {
    int degree = 0;
    std::vector<double> sequence;
    /// Whether the interval lies within the knots, where the control points bound the surface.
    bool Spans(const VekCrvLimits& limits) const {
      const std::size_t count = sequence.size() - static_cast<std::size_t>(degree) - 1;
      return limits.low >= sequence[static_cast<std::size_t>(degree)] && limits.high <= sequence[count];
    }
    /// The first and last control points whose basis functions do not vanish on the interval.
    std::pair<int, int> Acting(const VekCrvLimits& limits) const {
      const int count = static_cast<int>(sequence.size()) - degree - 1;
      int first = count;
      int last = -1;
      for (int i = 0; i < count; ++i) {
        if (sequence[static_cast<std::size_t>(i)] <= limits.high &&
            sequence[static_cast<std::size_t>(i) + static_cast<std::size_t>(degree) + 1] >= limits.low) {
          first = std::min(first, i);
          last = i;
        }
      }
      return {first, last};
    }
  };

  const VekSurface& surface_;
  Knots u_;
  Knots v_;
  int columns_ = 0;
  std::vector<VekMathPoint> points_;
};

}  // namespace

VekBody* VekVswpSkinOperations::ComputeIntersection(VekGeoFactory& factory, const VekTopData& top_data,
                                                    const VekBody& a, const VekBody& b, bool* flag) {
  VekBody* section = nullptr;
  if (VekRef<VekError> error = VekCatch([&] {
        const auto intersect = VekCreateTopIntersect(factory, top_data, a, b);
        intersect->Run();
        section = intersect->GetResult();
      })) {
    VekNoxOutput::GetOut() << "VekVswpUtilities::ComputeIntersection Error"
                           << "\n";
    error->Throw();
  }
  if (!section || section->GetDomains().size() <= 1) {
    if (section && section->IsEmpty()) {
      Remove(factory, section);
      return nullptr;
    }
    return section;
  }
  VekBody* wire = nullptr;
  for (const VekDomain* domain : section->GetDomains()) {
    if (domain->GetLocation() < 2) continue;
    std::vector<VekCurveSpan> spans;
    bool plain = false;
    for (const VekCell* cell : domain->GetCells(1)) {
      const auto* edge = static_cast<const VekEdge*>(cell);
      if (!edge->GetCurve()->As<VekMergedCurve>()) plain = true;
      spans.push_back(edge->GetRefSpan());
    }
    if (plain && !wire) {
      wire = VekCreateWire(factory, top_data, spans);
    } else if (flag) {
      *flag = true;
    }
  }
  Remove(factory, section);
  return wire;
}

VekStatus VekVswpSkinOperations::RelimitByToolAtEnds(VekGeoFactory& factory, const VekTopData& top_data,
                                                     const VekVswpEnvelopeFunction& function, const VekBody& tool,
                                                     const VekMathInterval& interval, std::vector<VekBody*>& bodies,
                                                     bool at_start, bool at_end) {
  if (bodies.size() != 2) {
    VekNoxnull();
    return kVekFail;
  }
  const std::vector<VekBody*> given = bodies;
  const VekTopData quiet = top_data.WithoutJournal();
  for (const bool start : {true, false}) {
    if (start ? !at_start : !at_end) continue;
    VekBody* placed = function.TransformBody(factory, quiet, tool, start ? interval.low : interval.high);
    if (!placed) continue;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      // Only a body that reaches into the tool is cut back to what lies outside it.
      VekBody* inside = nullptr;
      VekCatch([&] {
        inside = &VekDynBoolean(factory, quiet, VekDynBooleanType::kIntersection, *bodies[i], *placed).RunForResult();
      });
      const bool reaches_in = inside && !inside->IsEmpty();
      Remove(factory, inside);
      if (!reaches_in) continue;
      VekBody* outside = nullptr;
      VekCatch([&] {
        outside = &VekDynBoolean(factory, quiet, VekDynBooleanType::kRemoval, *bodies[i], *placed).RunForResult();
      });
      if (!outside || outside->IsEmpty()) {
        Remove(factory, outside);
        continue;
      }
      if (bodies[i] != given[i]) Remove(factory, bodies[i]);
      bodies[i] = outside;
    }
    Remove(factory, placed);
  }
  return kVekOk;
}

VekStatus VekVswpSkinOperations::SplitShell(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wire,
                                            VekBody& shell, std::vector<VekBody*>& output) {
  VekBody* cut = nullptr;
  VekNoxJournalList journal;
  if (VekCatch([&] {
        cut = &VekCreateTopDisconnectShell(factory, top_data.WithJournal(&journal), shell, wire)->RunForResult();
      })) {
    VekNoxOutput::GetOut() << "Vswp: Error in Split"
                           << "\n";
    output.push_back(&shell);
    return kVekFail;
  }
  // The edges of the cut that come from the wire's edges part the pieces.
  std::set<const VekEdge*> cuts;
  for (const VekEdge* edge : wire.GetEdges()) {
    for (VekEdge* piece : journal.FindLasts<VekEdge>(*edge, VekJournalSearch::kAllAndSelf)) cuts.insert(piece);
  }
  const std::vector<std::vector<VekFace*>> groups = GroupAcross(*cut, cuts);
  if (groups.size() < 2) {
    Remove(factory, cut);
    output.push_back(&shell);
    return kVekOk;
  }
  for (const std::vector<VekFace*>& group : groups) {
    VekBody* piece = VekBody::Create(factory);
    VekCreateTopCreateDomains(*piece, group);
    piece->Complete();
    output.push_back(piece);
  }
  Remove(factory, cut);
  return kVekOk;
}

VekStatus VekVswpSkinOperations::SplitSkins(VekGeoFactory& factory, const VekTopData& top_data, double time_a,
                                            double time_b, const VekBody& wire, VekBody& shell_a, VekBody& shell_b,
                                            VekBody*& kept_a, VekBody*& kept_b, const VekFace* reference_a,
                                            const VekFace* reference_b) {
  const auto keep = [&](VekBody& shell, double time, const VekFace* reference, VekBody*& kept) {
    std::vector<VekBody*> pieces;
    if (VekFailed(SplitShell(factory, top_data, wire, shell, pieces))) return false;
    if (pieces.size() == 1) {
      kept = &shell;
      return true;
    }
    if (pieces.size() != 2) {
      for (VekBody* piece : pieces) Remove(factory, piece);
      return false;
    }
    // The piece that holds the reference face, else the one whose face reaches nearer the time.
    int chosen = -1;
    if (reference) {
      for (int i = 0; i < 2; ++i) {
        for (const VekFace* face : pieces[i]->GetFaces()) {
          if (face->GetSurface() == reference->GetSurface() && chosen < 0) chosen = i;
        }
      }
    }
    if (chosen < 0) {
      double distances[2];
      for (int i = 0; i < 2; ++i) {
        const std::vector<VekFace*> faces = pieces[i]->GetFaces();
        if (faces.empty()) return false;
        const VekSurLimits limits = faces.front()->Get2DBoundingBox();
        distances[i] = std::min(std::fabs(time - limits.v.low), std::fabs(time - limits.v.high));
      }
      chosen = distances[1] > distances[0] ? 0 : 1;
    }
    kept = pieces[chosen];
    Remove(factory, pieces[1 - chosen]);
    return true;
  };
  const bool closed = !wire.GetWires().empty() && wire.GetWires().front()->IsClosed();
  if (!keep(shell_a, time_a, reference_a, kept_a)) return kVekFail;
  if (closed) {
    kept_b = &shell_b;
    return kVekOk;
  }
  return keep(shell_b, time_b, reference_b, kept_b) ? kVekOk : kVekFail;
}

VekBody* VekVswpSkinOperations::CreateFill(VekGeoFactory& factory, const VekTopData& top_data,
                                           std::span<VekBody* const> boundaries, int fill_type,
                                           std::span<VekBody* const> supports, bool option) {
  // The fill type and the option choose among the host fill's settings; the fill here has one way to fill, so only
  // whether a boundary has a support changes the result.
  (void)fill_type;
  (void)option;
  std::vector<VekBody*> wires;
  std::vector<VekBody*> held;  // the support of each wire, or null
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    if (!boundaries[i]) continue;
    wires.push_back(boundaries[i]);
    held.push_back(i < supports.size() ? supports[i] : nullptr);
  }
  if (wires.empty()) return nullptr;
  VekBody* fill = nullptr;
  VekCatch([&] {
    const int count = static_cast<int>(wires.size());
    const std::unique_ptr<VekTopologicalFill> filler(
        VekCreateTopologicalFill(&factory, &top_data, count, wires.data(), held.data()));
    filler->SetGapTolerance(10 * factory.GetResolution());
    for (int i = 0; i < count; ++i) {
      if (held[i]) filler->SetTransitionContinuity(i + 1, 1);
    }
    fill = &filler->RunForResult();
  });
  if (fill) fill->SetName("Fill");
  return fill;
}

bool VekVswpSkinOperations::MeetOnlyAtSharedCorners(const VekBody& a, const VekBody& b, double resolution) {
  const std::vector<VekFace*> faces_a = a.GetFaces();
  const std::vector<VekFace*> faces_b = b.GetFaces();
  if (faces_a.size() != 1 || faces_b.size() != 1) return false;
  const VekSurface* surfaces[2] = {faces_a.front()->GetSurface(), faces_b.front()->GetSurface()};
  if (!surfaces[0] || !surfaces[1]) return false;
  std::vector<VekMathPoint> corners;
  for (const VekVertex* vertex : a.GetVertices()) {
    const VekMathPoint point = vertex->GetPosition();
    if (std::ranges::any_of(b.GetVertices(), [&](const VekVertex* other) {
          return point.DistanceTo(other->GetPosition()) <= resolution;
        }))
      corners.push_back(point);
  }
  const PieceBoxes boxes[2] = {PieceBoxes(*surfaces[0]), PieceBoxes(*surfaces[1])};
  struct Piece {
    VekSurLimits limits;
    VekMathBox box;
  };
  const auto halves = [&](int side, const Piece& piece) {
    const VekSurface& surface = *surfaces[side];
    const VekSurLimits& limits = piece.limits;
    // Cut across the direction along which the piece reaches farther through its middle, where no border that
    // collapses to a point can hide its extent.
    const VekSurParam middle = limits.Middle();
    const bool across_u =
        surface.EvalPoint({limits.u.low, middle.v}).DistanceTo(surface.EvalPoint({limits.u.high, middle.v})) >=
        surface.EvalPoint({middle.u, limits.v.low}).DistanceTo(surface.EvalPoint({middle.u, limits.v.high}));
    VekSurLimits first = limits;
    VekSurLimits second = limits;
    if (across_u) {
      first.u.high = second.u.low = limits.u.Middle();
    } else {
      first.v.high = second.v.low = limits.v.Middle();
    }
    return std::array<Piece, 2>{Piece{first, boxes[side].Of(first)}, Piece{second, boxes[side].Of(second)}};
  };
  const auto within = [&](const VekMathBox& box, const VekMathPoint& corner) {
    return std::ranges::all_of(box.GetCorners(),
                               [&](const VekMathPoint& x) { return x.DistanceTo(corner) <= resolution; });
  };
  const auto near_one_corner = [&](const Piece& p, const Piece& q) {
    return std::ranges::any_of(
        corners, [&](const VekMathPoint& corner) { return within(p.box, corner) && within(q.box, corner); });
  };
  // Sheets that cross are found out when the search reaches two pieces within the resolution; a few thousand pairs
  // cost far less than the section that follows.
  constexpr int kBudget = 4000;
  // Each face lies on its surface within its parameter box.
  const VekSurLimits limits[2] = {faces_a.front()->Get2DBoundingBox(), faces_b.front()->Get2DBoundingBox()};
  std::vector<std::array<Piece, 2>> pairs = {
      {Piece{limits[0], boxes[0].Of(limits[0])}, Piece{limits[1], boxes[1].Of(limits[1])}}};
  for (int tested = 0; !pairs.empty(); ++tested) {
    if (tested == kBudget) return false;
    const std::array<Piece, 2> pair = pairs.back();
    pairs.pop_back();
    if (!pair[0].box.IsIntersecting(pair[1].box) || near_one_corner(pair[0], pair[1])) continue;
    // Two pieces within the resolution whose boxes meet away from the shared vertices: the faces meet there.
    if (pair[0].box.Diagonal() <= resolution && pair[1].box.Diagonal() <= resolution) return false;
    const int cut = pair[0].box.Diagonal() >= pair[1].box.Diagonal() ? 0 : 1;
    for (const Piece& half : halves(cut, pair[cut])) {
      std::array<Piece, 2> next = pair;
      next[cut] = half;
      pairs.push_back(next);
    }
  }
  return true;
}

bool VekVswpSkinOperations::LiesInsideSweep(const VekVswpEnvelopeFunction& function, const VekBody& tool,
                                            const VekMathInterval& interval, const VekBody& body, double margin) {
  const std::vector<VekFace*> faces = body.GetFaces();
  if (faces.empty() || !(interval.high > interval.low)) return false;
  const VekDistanceMinPtBody on_tool(tool);
  std::map<const VekFace*, std::unique_ptr<VekDistanceMinPtSur>> on_faces;
  for (const VekFace* face : tool.GetFaces()) {
    if (face->GetSurface())
      on_faces[face] = std::make_unique<VekDistanceMinPtSur>(*face->GetSurface(), face->Get2DBoundingBox());
  }
  // The signed distance of a point to the tool placed at the time: negative inside. The side comes from the foot on
  // each face at the nearest cell (the face itself, or the faces at an edge) and the face's outward normal there; a
  // point counts as inside only when they all agree, and a point nearest to a vertex counts as outside, which can
  // only keep a body.
  const auto signed_distance = [&](const VekMathPoint& point, double time) {
    const VekVswpMotionState state = function.EvalMotion(time);
    const VekMathPoint rest(state.orientation.Transposed() * (point - state.position));
    const VekBodyPoint nearest = on_tool.Nearest(rest);
    const double distance = nearest.point.DistanceTo(rest);
    std::vector<VekFace*> sides;
    if (nearest.support && nearest.support->GetDimension() == 2) {
      sides.push_back(static_cast<VekFace*>(nearest.support));
    } else if (nearest.support && nearest.support->GetDimension() == 1) {
      sides = static_cast<const VekEdge*>(nearest.support)->GetFaces(VekTopContext(tool));
    }
    if (sides.empty()) return distance;
    for (const VekFace* face : sides) {
      const auto found = on_faces.find(face);
      if (found == on_faces.end()) return distance;
      // The foot and its normal belong together where several points are nearest (a point on a cylinder's axis).
      const VekSurParam foot = found->second->Nearest(rest).param;
      const VekMathVector normal = face->GetOutwardNormal(foot, VekTopContext(tool));
      if ((rest - face->GetSurface()->EvalPoint(foot)).Dot(normal) >= 0) return distance;
    }
    return -distance;
  };
  // A point lies inside the swept volume by the margin when the tool holds it that deep at some time: a scan of the
  // interval, then a golden-section refinement about the deepest sample.
  const auto inside = [&](const VekMathPoint& point) {
    constexpr int kScan = 64;
    double best_time = interval.low;
    double best = signed_distance(point, best_time);
    for (int k = 1; k <= kScan && best >= -margin; ++k) {
      const double time = interval.low + (interval.high - interval.low) * k / kScan;
      const double d = signed_distance(point, time);
      if (d < best) {
        best = d;
        best_time = time;
      }
    }
    if (best < -margin) return true;
    const double step = (interval.high - interval.low) / kScan;
    // The search stops once a time holds the point deep enough.
    const auto height = [&](double time, int) -> std::optional<double> {
      if (best < -margin) return std::nullopt;
      const double d = signed_distance(point, time);
      best = std::min(best, d);
      return -d;
    };
    VekNarrowToMaximum(height, {std::max(interval.low, best_time - step), std::min(interval.high, best_time + step)},
                       {.steps = 40});
    return best < -margin;
  };
  // Samples at the middles of a grid of cells over each face's parameter box: that covers the face, and more of its
  // surface when it is trimmed, which can only keep a body. The borders are left out: there a sheet meets the sheets
  // beside it on the swept volume's boundary.
  constexpr int kGrid = 8;
  for (const VekFace* face : faces) {
    const VekSurface* surface = face->GetSurface();
    if (!surface) return false;
    const VekSurLimits box = face->Get2DBoundingBox();
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        if (!inside(surface->EvalPoint(box.At((i + 0.5) / kGrid, (j + 0.5) / kGrid)))) return false;
      }
    }
  }
  return true;
}

}  // namespace korvex::sweptvolume
