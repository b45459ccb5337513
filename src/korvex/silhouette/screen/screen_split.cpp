// The shadow as faces of the screen: made from the shadow wires on an infinite screen, cut out of a bounded one.

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/lines_through_bodies.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "silhouette/body_guard.h"
#include "silhouette/failure_cause.h"
#include "silhouette/level_flags.h"
#include "silhouette/screen/screens.h"
#include "silhouette/screen/shadow_disconnection.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

namespace {

/// How the pieces of a split screen relate to the screen's edges and to the shadow wires.
class SplitPieces {
 public:
  /// `inner` tells the wire edges that are inner outlines, with the shadow on both sides; `complete` that the wires
  /// hold the outer borders of the shadow.
  /// `covered`, when given, tells whether the line of sight through a point of a piece meets the matter of the
  /// scene: that settles a piece that no wire bounds.
  SplitPieces(const VekBody& screen, const VekBody& wires, std::function<bool(const VekEdge&)> inner, bool complete,
              std::function<bool(const VekMathPoint&)> covered)
      : inner_(std::move(inner)), complete_(complete), covered_(std::move(covered)) {
    screen_edges_ = screen.GetEdges();
    screen_set_.insert(screen_edges_.begin(), screen_edges_.end());
    for (const VekWire* wire : wires.GetWires()) {
      for (const VekOrientedEdge& edge : wire->GetOrientedEdges()) wire_edges_.try_emplace(edge.cell, edge.orientation);
    }
    wire_list_ = wires.GetWires();
  }

  bool IsScreenEdge(const VekEdge& edge) const { return screen_set_.contains(&edge); }
  bool IsWireEdge(const VekEdge& edge) const { return wire_edges_.contains(&edge); }
  /// In the order of the screen body.
  const std::vector<VekEdge*>& GetScreenEdges() const { return screen_edges_; }

  /// The one screen or wire edge that a piece edge comes from, by the split's reports. Null when none or two different
  /// ones qualify, or when the edge is a screen or wire edge itself.
  VekEdge* OriginOf(VekEdge& edge, const VekNoxJournalList& split) const {
    if (IsScreenEdge(edge) || IsWireEdge(edge)) return nullptr;
    VekEdge* found = nullptr;
    for (VekEdge* first : split.FindFirsts<VekEdge>(edge)) {
      if (!IsScreenEdge(*first) && !IsWireEdge(*first)) continue;
      if (found && found != first) return nullptr;
      found = first;
    }
    return found;
  }

  /// Whether the piece lies in the shadow: on the side of some wire edge that bounds it where that edge has its
  /// matter, `kept_side` giving that side (+1 the left of the wires seen from the piece's normal in its shell, -1 the
  /// right), or an inner outline, which has the shadow on both sides. One such edge settles it, whatever the others
  /// say: an edge whose matter lies on its other side may be the outline of a body seen over another one. A piece
  /// that no wire bounds lies in the shadow where its line of sight meets the matter of the scene, when that is
  /// looked at; else it takes the side of the nearest wire where that settles it, else the side about which the wires
  /// wind round it. Only the line of sight tells a piece in a hole of the shadow from one outside it: both lie on the
  /// light side of the nearest wire and inside the outer one.
  bool OnShadowSide(const VekFace& piece, int sign_in_shell, const std::map<VekEdge*, VekEdge*>& origins,
                    int kept_side) const {
    bool bounded = false;
    const std::vector<VekOrientedEdge> loops = piece.GetOrientedEdges();
    for (const VekOrientedEdge& edge : loops) {
      // An edge that the piece has on both sides, a stretch that ends loose in it, parts it from nothing.
      if (std::count_if(loops.begin(), loops.end(),
                        [&](const VekOrientedEdge& other) { return other.cell == edge.cell; }) > 1)
        continue;
      VekEdge* wire_edge = IsWireEdge(*edge.cell) ? edge.cell : nullptr;
      if (!wire_edge) {
        const auto found = origins.find(edge.cell);
        if (found != origins.end() && found->second && IsWireEdge(*found->second)) wire_edge = found->second;
      }
      if (!wire_edge) continue;
      if (complete_ && inner_(*wire_edge)) return true;
      // The face lies on the left of its loops: it lies on the wire's left where both run the same way.
      const double middle = edge->GetLimits().Middle();
      const VekMathVector along_loop = edge->GetTangent(middle, edge.orientation);
      const std::vector<VekCurveFoot> feet =
          VekCreateProjection(edge->GetPoint(middle), *wire_edge->GetCurve(), wire_edge->GetLimits());
      if (feet.empty()) continue;
      const VekMathVector along_wire = wire_edge->GetTangent(feet.front().param, wire_edges_.at(wire_edge));
      bounded = true;
      if ((along_loop.Dot(along_wire) > 0 ? 1 : -1) * sign_in_shell == kept_side) return true;
    }
    if (bounded) return false;
    if (covered_) return covered_(piece.GetPoint(VekFaceClassifier(piece).FindInnerPoint()));
    // The nearest outline tells only when the wires hold every border of the shadow, the outer ones at least.
    if (complete_) {
      const VekEdge* nearest = nullptr;
      const int side = NearestWireSide(piece, sign_in_shell, nearest);
      if (side == kept_side || (nearest && inner_(*nearest))) return true;
    }
    return WindingSide(piece, sign_in_shell) == kept_side;
  }

 private:
  /// For a piece that no wire bounds: the side of the nearest wire edge on which a point inside it lies, +1 on the
  /// left seen from the piece's normal in its shell. The way from the point to its foot crosses no wire, so where the
  /// point lies on the matter side of that edge, the piece does. A foot at a vertex takes the side of the corner that
  /// the one edge arriving there and the one leaving make; 0 where more edges meet or the side is not clear.
  /// `nearest` gets the nearest wire edge.
  int NearestWireSide(const VekFace& piece, int sign_in_shell, const VekEdge*& nearest) const {
    const VekSurParam inner = VekFaceClassifier(piece).FindInnerPoint();
    const VekMathPoint point = piece.GetPoint(inner);
    const VekMathVector normal = sign_in_shell * piece.GetNormal(inner);
    nearest = nullptr;
    VekCurveFoot best;
    for (const auto& [edge, orientation] : wire_edges_) {
      if (!edge->GetCurve()) continue;
      const VekCurveFoot foot = VekDistanceMinPtCrv(*edge->GetCurve(), edge->GetLimits()).Nearest(point);
      if (!nearest || foot.distance < best.distance) {
        nearest = edge;
        best = foot;
      }
    }
    if (!nearest) return 0;
    const double resolution = piece.GetFactory().GetResolution();
    // +1 when the direction turns to the left of `along`, -1 to its right, 0 along it.
    const auto turn = [&](const VekMathVector& along, const VekMathVector& to) {
      const double amount = along.Normalized().Cross(to).Dot(normal);
      return amount > resolution ? 1 : amount < -resolution ? -1 : 0;
    };
    const VekVertex* corner = nullptr;
    for (const VekVertex* end : nearest->GetVertices())
      if (end && end->GetPosition().DistanceTo(best.point) <= 10 * resolution) corner = end;
    if (!corner)
      return best.is_orthogonal ? turn(nearest->GetTangent(best.param, wire_edges_.at(nearest)), point - best.point)
                                : 0;
    std::vector<VekMathVector> arriving, leaving;
    for (const auto& [edge, orientation] : wire_edges_) {
      if (edge->IsClosed()) continue;
      const VekCrvLimits limits = edge->GetLimits();
      if (edge->GetEndVertex(orientation) == corner)
        arriving.push_back(edge->GetTangent(orientation > 0 ? limits.high : limits.low, orientation));
      if (edge->GetStartVertex(orientation) == corner)
        leaving.push_back(edge->GetTangent(orientation > 0 ? limits.low : limits.high, orientation));
    }
    if (arriving.size() != 1 || leaving.size() != 1) return 0;
    const VekMathVector to = point - corner->GetPosition();
    const int after_in = turn(arriving.front(), to), after_out = turn(leaving.front(), to);
    if (after_in == 0 || after_out == 0) return 0;
    // A left turn bounds the smaller sector on the left, a right turn the larger one.
    if (turn(arriving.front(), leaving.front()) >= 0) return after_in > 0 && after_out > 0 ? 1 : -1;
    return after_in > 0 || after_out > 0 ? 1 : -1;
  }

  /// For a piece that no wire bounds: on the left of the wires that wind round it, on the right of those that wind
  /// the other way. Stretches that end loose, inside the shadow, are left out; 0 when the rest do not close up at
  /// every vertex or do not wind round the piece.
  int WindingSide(const VekFace& piece, int sign_in_shell) const {
    std::vector<VekOrientedEdge> edges;
    for (const VekWire* wire : wire_list_)
      for (const VekOrientedEdge& edge : wire->GetOrientedEdges()) edges.push_back(edge);
    // Loose stretches are peeled off end by end; what is left must arrive at each vertex as often as it leaves.
    for (bool peeled = true; peeled;) {
      peeled = false;
      std::map<const VekVertex*, int> ends;
      for (const VekOrientedEdge& edge : edges)
        if (!edge->IsClosed())
          for (const VekVertex* vertex : edge->GetVertices()) ++ends[vertex];
      const auto loose = [&](const VekOrientedEdge& edge) {
        if (edge->IsClosed()) return false;
        for (const VekVertex* vertex : edge->GetVertices())
          if (ends[vertex] == 1) return true;
        return false;
      };
      const auto first_loose = std::remove_if(edges.begin(), edges.end(), loose);
      peeled = first_loose != edges.end();
      edges.erase(first_loose, edges.end());
    }
    if (edges.empty()) return 0;
    std::map<const VekVertex*, int> balance;
    for (const VekOrientedEdge& edge : edges) {
      if (edge->IsClosed()) continue;
      ++balance[edge->GetEndVertex(edge.orientation)];
      --balance[edge->GetStartVertex(edge.orientation)];
    }
    for (const auto& [vertex, count] : balance)
      if (count != 0) return 0;
    const VekSurParam inner = VekFaceClassifier(piece).FindInnerPoint();
    const VekMathPoint center = piece.GetPoint(inner);
    const VekMathVector normal = sign_in_shell * piece.GetNormal(inner);
    double turn = 0;
    for (const VekOrientedEdge& edge : edges) turn += TurnAbout(*edge.cell, edge.orientation, center, normal);
    const double windings = turn / (2 * VekPI);
    if (windings > 0.5) return 1;
    if (windings < -0.5) return -1;
    return 0;
  }

  /// The angle that the edge sweeps about the point, turning about the normal.
  static double TurnAbout(const VekEdge& edge, VekOrientation orientation, const VekMathPoint& center,
                          const VekMathVector& normal) {
    const VekCrvLimits limits = edge.GetLimits();
    const auto at = [&](double fraction) {
      const double param = orientation > 0 ? limits.At(fraction) : limits.At(1 - fraction);
      return edge.GetPoint(param) - center;
    };
    const auto angle = [&](const VekMathVector& a, const VekMathVector& b) {
      return std::atan2(a.Cross(b).Dot(normal), a.Dot(b) - a.Dot(normal) * b.Dot(normal));
    };
    // Fine enough that no step turns by more than a few degrees.
    constexpr int kSteps = 64;
    double turn = 0;
    const std::function<double(double, double, int)> sweep = [&](double from, double to, int depth) -> double {
      const double step = angle(at(from), at(to));
      if (std::abs(step) <= 0.1 || depth == 0) return step;
      const double middle = (from + to) / 2;
      return sweep(from, middle, depth - 1) + sweep(middle, to, depth - 1);
    };
    for (int k = 0; k < kSteps; ++k) turn += sweep(double(k) / kSteps, double(k + 1) / kSteps, 12);
    return turn;
  }

  std::function<bool(const VekEdge&)> inner_;
  bool complete_;
  std::function<bool(const VekMathPoint&)> covered_;
  std::vector<VekEdge*> screen_edges_;
  std::set<const VekEdge*> screen_set_;
  std::map<const VekEdge*, VekOrientation> wire_edges_;
  std::vector<VekWire*> wire_list_;
};

}  // namespace

bool SilhouetteScreens::MeetsMatter(VekLinesThroughBodies& sight, const VekMathPoint& point) const {
  // The whole line of sight across the scene, on both sides of the screen: a screen through the bodies takes the
  // shadow of all their matter.
  const VekMathBox& box = context_.input_box;
  VekMathBox scene = box;
  for (const VekBody* body : context_.bodies) scene.AddInside(body->GetBoundingBox());
  const double reach = scene.IsEmpty() ? 0 : point.DistanceTo(scene.GetCenter()) + scene.Diagonal();
  if (!(reach > 0)) return false;
  if (context_.view.mode == ViewMode::kConical) {
    const VekMathVector ray = point - context_.view.eye;
    if (!(ray.Norm() > 0)) return false;
    return sight.Meets(context_.view.eye, point + (reach / ray.Norm()) * ray);
  }
  const VekMathVector along = context_.view.direction.Normalized();
  return sight.Meets(point - reach * along, point + reach * along);
}

VekStatus SilhouetteScreens::SplitScreenBySilhBody(const VekBody* wires, VekNoxJournalList* journal, VekBody*& result) {
  result = nullptr;
  no_shadow_region_ = false;
  if (!wires || !context_.screen_body || !context_.factory) return kVekFail;
  VekGeoFactory& factory = *context_.factory;
  // The faces go to the caller only once they are whole; the pieces of the split never do.
  VekSilhBodyGuard temporary(factory);
  VekBody* faces = nullptr;
  const VekBody& screen = *context_.screen_body;
  int orientation = 0;
  int observer = 0;
  VekSurface* surface = GetScreenSurface(screen, &orientation, &observer);
  int in_shell = 0;
  VekFace* screen_face = GetSingleFace(screen, &in_shell);
  VekPlane* plane = surface ? surface->As<VekPlane>() : nullptr;
  if (!plane || observer == 0 || !screen_face) return kVekFail;
  // A screen made from a plane is no cell of the caller's: its faces come from nothing.
  const VekFace* origin_face = context_.screen_from_plane ? nullptr : screen_face;
  const auto report_faces = [&](const VekBody& result) {
    if (!journal) return;
    for (VekFace* face : result.GetFaces()) {
      if (face == origin_face) {
        journal->ReportKeeping(face);  // a screen face that the shadow covers whole
      } else {
        journal->ReportCreation(origin_face, face);
      }
    }
  };

  if (LevelFlags{context_.level}.fills_infinite_screens && VekTopTools::GetInfinite(*screen.GetDomain(1))) {
    VekSilhShadowFaceMaker maker(*wires, *plane, observer, context_.top_data.GetSoftwareConfiguration(),
                                 factory.GetTolerance());
    maker.SetEdgeTypes([this](const VekEdge& edge) { return KnownTypes(edge); });
    const VekStatus made = maker.MakeShadowFaces();
    if (VekFailed(made)) return kVekFail;
    if (made == kVekFalse) {
      no_shadow_region_ = true;  // no region on the shadow side of the wires: no face to give
      return kVekFail;
    }
    VekStatus status = kVekOk;
    const VekRef<VekError> error = VekCatch([&] {
      faces = temporary.Hold(maker.TakeResult());
      if (!faces) {
        status = kVekFail;
        return;
      }
      if (context_.store_output_types) SetOutputDomainTypes(*faces);
      faces->Complete();
      VekBodyPutName(faces, "ShadowFaceResult");
      report_faces(*faces);
    });
    if (error) return kVekFail;
    result = temporary.Release(faces);
    return status;
  }

  // The pieces of the screen on the shadow side: on the left of the wires, seen from the face's normal in its shell,
  // when that normal points to the observer, else on their right.
  const int kept_side = orientation * observer > 0 ? 1 : -1;
  VekNoxJournalList split;
  VekBody* pieces = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    pieces = temporary.Hold(
        &VekCreateTopDisconnectShell(factory, context_.top_data.WithJournal(&split), screen, *wires)->RunForResult());
  });
  // Unlike a split that gives nothing, this says so: the caller has no faces to take.
  if (error || !pieces) {
    if (error) FailureCause::Note("the screen could not be cut along the shadow's outline", *error);
    return kVekFail;
  }

  // The true shadow, holes and all, is where the line of sight meets matter; the outer outline alone also covers
  // its holes, and the inner outlines alone no line of sight tells.
  const bool whole_shadow = (context_.selection_types & (VekExternalSilhType | VekInternalSilhType)) ==
                            (VekExternalSilhType | VekInternalSilhType);
  std::unique_ptr<VekLinesThroughBodies> sight;
  std::function<bool(const VekMathPoint&)> covered;
  if (whole_shadow && !context_.bodies.empty() && context_.view.mode != ViewMode::kUnknown) {
    covered = [&](const VekMathPoint& point) {
      if (!sight) sight = std::make_unique<VekLinesThroughBodies>(context_.bodies);
      return MeetsMatter(*sight, point);
    };
  }
  const SplitPieces relation(
      screen, *wires, [&](const VekEdge& edge) { return KnownTypes(edge) == VekInnerSilhType; },
      (context_.selection_types & VekExternalSilhType) != 0, covered);
  std::map<VekEdge*, VekEdge*> origins;
  for (VekEdge* edge : pieces->GetEdges()) origins.emplace(edge, relation.OriginOf(*edge, split));
  std::vector<VekOrientedCell> kept;
  const VekRef<VekError> sight_error = VekCatch([&] {
    for (const VekShell* shell : pieces->GetShells()) {
      for (const VekOrientedFace& piece : shell->GetOrientedFaces()) {
        if (relation.OnShadowSide(*piece.cell, piece.orientation, origins, kept_side))
          kept.push_back({piece.cell, piece.orientation});
      }
    }
  });
  if (sight_error) {
    FailureCause::Note("the pieces of the screen could not be told in the shadow or in the light", *sight_error);
    return kVekFail;
  }
  if (kept.empty()) {
    no_shadow_region_ = true;  // no piece on the shadow side of the wires: no face to give
    return kVekFail;
  }
  const VekRef<VekError> build_error = VekCatch([&] {
    faces = temporary.Hold(VekBody::Create(factory));
    VekCreateTopCreateDomains(*faces, std::span<const VekOrientedCell>(kept));
  });
  temporary.Remove(pieces);
  if (build_error || !faces) return kVekFail;

  // Each piece edge with the screen or wire edge that it comes from; its types come with it.
  std::vector<std::pair<VekEdge*, VekEdge*>> derived;
  for (VekEdge* edge : faces->GetEdges()) {
    if (VekEdge* origin = origins.contains(edge) ? origins.at(edge) : nullptr) derived.emplace_back(origin, edge);
  }
  if (context_.store_output_types) {
    for (const auto& [origin, edge] : derived) {
      const int types = EdgeTypes(*origin);
      if (types != VekUnknownSilhType && VekFailed(PutType(*edge, types))) return kVekFail;
    }
    SetOutputDomainTypes(*faces);
    RemoveTypeAttributes(*faces, true, false);
    for (const auto& [origin, edge] : derived) edge->RemoveRawAttribute(context_.type_key);  // holes' edges too
  }
  if (journal) {
    report_faces(*faces);
    std::set<const VekEdge*> consumed;
    for (const auto& [origin, edge] : derived) {
      const bool on_screen = relation.IsScreenEdge(*origin);
      if (on_screen) consumed.insert(origin);
      journal->Report(on_screen ? VekJournalItemType::kCreation : VekJournalItemType::kModification, origin, edge);
    }
    // A screen edge that the split neither cut nor dropped with the pieces in the light is the caller's still.
    for (VekEdge* edge : relation.GetScreenEdges())
      if (!consumed.contains(edge) && faces->Contains(*edge)) journal->ReportKeeping(edge);
  }
  faces->Complete();
  VekBodyPutName(faces, "SplitScreenBySilhBody");
  result = temporary.Release(faces);
  return kVekOk;
}

}  // namespace korvex::silhouette
