#include "silhouette/exact/side_propagation.h"

#include <vek/base/diagnosis.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/screen_projection.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "silhouette/body_guard.h"
#include "silhouette/failure_cause.h"
#include "silhouette/level_flags.h"
#include "silhouette/repair/projection_stitching.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/view.h"
#include "silhouette/wire_body.h"

namespace korvex::silhouette::exact {

namespace {

/// How a projected edge runs against an origin edge it comes from: along it, against it, or not told.
constexpr int kAlongSense = 1;
constexpr int kAgainstSense = -1;
constexpr int kUnknownSense = 0;

// A body of wires on the edges, each reversed when oriented by its side and that side is the right one. Null when the
// edges make no body.
VekBody* BodyOfSidedEdges(VekGeoFactory& factory, const std::vector<SidedEdge>& records, bool oriented) {
  if (records.empty()) return nullptr;
  std::vector<VekOrientedCell> cells;
  cells.reserve(records.size());
  for (const SidedEdge& record : records)
    cells.push_back({record.edge, static_cast<VekOrientation>(oriented && record.side < 0 ? -1 : 1)});
  return MakeWireBody(factory, std::span<const VekOrientedCell>(cells));
}

// The plane of a screen body made of one planar face.
std::optional<VekMathPlane> ScreenPlaneOf(const VekBody& screen) {
  const std::vector<VekFace*> faces = screen.GetFaces();
  if (faces.size() != 1) return std::nullopt;
  const auto* plane = dynamic_cast<const VekPlane*>(faces.front()->GetSurface());
  if (!plane) return std::nullopt;
  return plane->GetMathPlane();
}

VekSurface* ScreenSurfaceOf(const VekBody& screen) {
  const std::vector<VekFace*> faces = screen.GetFaces();
  return faces.size() == 1 ? faces.front()->GetSurface() : nullptr;
}

// Combines one more side into a running one: the first non-zero stays, a different one makes a conflict.
void Combine(int& side, int value) {
  if (value == kUnknownSide) return;
  if (side == kUnknownSide) {
    side = value;
  } else if (side != value) {
    side = kContradictorySide;
  }
}

void MakeInner(VekEdge& edge) {
  if (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(edge, nullptr)) {
    typed->SetPersistentAll(false);
    typed->SetTypesAll(VekInnerSilhType);
  }
}

/// Where a view ray meets an origin edge: the parameter on the edge, the state and the depth along the ray.
struct RayHit {
  VekCrvParam param{};
  VekSilhSidePropagation::RayState state = VekSilhSidePropagation::kInside;
  double depth = 0;
};

std::vector<SidedEdge>::iterator FindSided(std::vector<SidedEdge>& records, const VekCell* cell) {
  return std::find_if(records.begin(), records.end(), [cell](const SidedEdge& record) { return record.edge == cell; });
}

}  // namespace

VekSilhSidePropagation::~VekSilhSidePropagation() = default;

VekBody* VekSilhSidePropagation::TakeHLR2DBody() {
  if (bodies_) bodies_->Release(hlr_2d_body_);
  return std::exchange(hlr_2d_body_, nullptr);
}

VekMathVector VekSilhSidePropagation::TowardObserver(const VekMathPoint& point) const {
  VekMathVector sight;
  run_.view.GetViewDirectionAt(point, sight);
  return -sight;
}

VekStatus VekSilhSidePropagation::EndPoint(const VekEdge& edge, int end, VekMathPoint& point, double& gap) const {
  const VekVertex* vertex = end == 0 ? edge.GetStartVertex() : edge.GetEndVertex();
  gap = 0;
  if (!vertex) return kVekFail;
  const LevelFlags levels{run_.silhouette_level};
  if (levels.measures_vertex_gaps) {
    point = vertex->GetPosition();
    gap = hlr_2d_body_ ? vertex->GetGap(VekTopContext(*hlr_2d_body_)) : 0;
  } else if (edge.GetCurve() && levels.reads_ends_on_curves) {
    point = end == 0 ? edge.GetStartPoint() : edge.GetEndPoint();
  } else {
    point = vertex->GetPosition();
  }
  return kVekOk;
}

// The record of one side propagation: the projected edges with the sides found so far, the stitching's new edges, and
// the status of the steps. A step that fails sets `status`; the later steps do nothing then.
struct VekSilhSidePropagation::Sides {
  Sides(int level, bool no_caller_screen, int& unresolved_)
      : levels{level}, records_crossings(levels.measures_vertex_gaps || no_caller_screen), unresolved(unresolved_) {}

  const LevelFlags levels;
  /// The crossings of the view rays with the origin edges are recorded, and the typed edges keep their origins.
  const bool records_crossings;
  VekStatus status = kVekOk;
  std::vector<SidedEdge> sided, unsided;
  std::vector<VekCell*> created;
  int& unresolved;
};

VekStatus VekSilhSidePropagation::PropagateSilhouetteSides(const VekBody& screen, bool no_caller_screen, VekBody** out,
                                                           int& unresolved) {
  if (out) *out = nullptr;
  unresolved = 0;
  if (!run_.factory || !run_.hlr_3d_body) return kVekFail;
  Sides sides(run_.silhouette_level, no_caller_screen, unresolved);
  VekNoxJournalList journal;
  if (!ProjectOnScreen(screen, journal, sides)) return kVekFail;
  for (const VekNoxJournalItem* item : std::as_const(journal).GetItems()) {
    if (sides.status != kVekOk) break;
    SideProjectedEdge(*item, out != nullptr, sides);
  }
  if (!out || sides.status < 0) return sides.status;
  SideUnsidedEdges(sides);
  StitchProjection(screen, sides);
  SettleSideInversions(sides);
  if (sides.status != kVekOk) return sides.status < 0 ? sides.status : kVekFail;
  return MakeSidedBody(sides, out);
}

// The projection: along the view line in the cylindrical mode, on the rays from the eye in the conical one. A plane
// screen takes the images where they fall; the half sphere about the eye takes them where the rays meet it, as they
// are arranged on the plane of the hidden-line step. False when there is no projection; a cylindrical view without
// the plane of the hidden-line step still projects, but fails the run.
bool VekSilhSidePropagation::ProjectOnScreen(const VekBody& screen, VekNoxJournalList& journal, Sides& sides) {
  if (!bodies_)
    bodies_.emplace(*run_.factory, VekSilhBodyGuard::Removal::kSparingUsed, VekSilhBodyGuard::KeepsWhen(run_.debug));
  bodies_->Remove(hlr_2d_body_);
  const bool conical = run_.view.mode == ViewMode::kConical;
  VekReflectView view = VekReflectView::From(run_.view.eye);
  if (!conical) {
    if (run_.hlr_screen_plane) {
      view = VekReflectView::Along(-1 * VekMathVector(run_.hlr_screen_plane->GetNormal()));
    } else {
      sides.status = kVekFail;
      view = VekReflectView::Along(VekMathVector(1, 0, 0));
    }
  }
  std::optional<VekMathPlane> plane = ScreenPlaneOf(screen);
  double sphere_radius = 0;
  if (!plane && conical && run_.hlr_screen_plane) {
    const auto* sphere = dynamic_cast<const VekSphere*>(ScreenSurfaceOf(screen));
    if (sphere && sphere->GetCenter().DistanceTo(run_.view.eye) <= run_.resolution) {
      plane = run_.hlr_screen_plane;
      sphere_radius = sphere->GetRadius();
    }
  }
  if (!plane) return false;
  if (run_.scene_size <= 0) {
    VekMathBox box = run_.hlr_3d_body->GetBoundingBox();
    run_.scene_size = 2 * std::max(box.Diagonal(), run_.resolution);
  }
  // Below level 5 the images within the projection tolerance of each other are merged; from level 5 on the stitching
  // closes the gaps instead.
  const double gap = !sides.levels.stitches_projections ? run_.projection_tolerance : run_.resolution;
  VekBody* projected = nullptr;
  const VekRef<VekError> failure = VekCatch([&] {
    projected = VekCreateScreenArrangementProjection(*run_.factory, *run_.hlr_3d_body, *plane, view, gap, journal,
                                                     ScreenSurfaceOf(screen), sphere_radius);
  });
  if (failure || !projected) {
    if (failure) {
      FailureCause::Note("the projection of the silhouette on the screen", *failure);
    } else {
      FailureCause::Note("the projection of the silhouette on the screen gave nothing");
    }
    return false;
  }
  hlr_2d_body_ = bodies_->Hold(projected);
  VekBodyPutName(hlr_2d_body_, "HLR2DBody");
  return true;
}

// The side of the one projected edge that a report of the projection makes: the sides of the front-most visible
// origins it comes from, times whether it runs along them, else those of the hidden origins under it. The edge is
// filed as sided or unsided and typed after its origins. With no wire body asked for, an edge of one visible origin
// is sided only when that origin has no side and hidden ones lie under it.
void VekSilhSidePropagation::SideProjectedEdge(const VekNoxJournalItem& item, bool wants_body, Sides& sides) {
  const LevelFlags& levels = sides.levels;
  const std::vector<VekGeometry*> lasts = item.GetLastObjects();
  if (lasts.size() != 1) return;
  auto* edge = dynamic_cast<VekEdge*>(lasts.front());
  if (!edge) return;
  std::vector<VekEdge*> visible, occluded;
  for (VekGeometry* first : item.GetFirstObjects()) {
    auto* origin = dynamic_cast<VekEdge*>(first);
    VekSilh2DEdgeAttrib* attribute = origin ? VekSilh2DEdgeAttrib::Get(*origin) : nullptr;
    if (!attribute) continue;
    if (attribute->occlusion == kVisibleStretch) {
      visible.push_back(origin);
    } else if (attribute->GetSide() != kUnknownSide) {
      occluded.push_back(origin);
    }
  }
  const bool matched =
      visible.size() >= 2 ||
      (visible.size() == 1 &&
       (wants_body || (!occluded.empty() && VekSilh2DEdgeAttrib::Get(*visible.front())->GetSide() == kUnknownSide)));
  if (!matched) return;
  const int record = sides.records_crossings ? 1 : 0;
  std::vector<int> indices, signs;
  bool ambiguous = false;
  sides.status = MatchProjectedEdgeToOrigins(visible, *edge, record, true, indices, signs,
                                             levels.sides_unsided_edges ? &ambiguous : nullptr);
  if (sides.status != kVekOk || indices.empty() || indices.size() != signs.size()) {
    FailureCause::Note("a projected silhouette edge could not be matched with the 3D edges it comes from",
                       OriginCellsOf(visible));
    sides.status = kVekFail;
    return;
  }
  int side = kUnknownSide;
  for (int k = static_cast<int>(visible.size()) - 1; k >= 0; --k) {
    const int origin_side = VekSilh2DEdgeAttrib::Get(*visible[k])->GetSide();
    if (origin_side == kUnknownSide) continue;
    const auto at = std::find(indices.begin(), indices.end(), k + 1);
    if (at == indices.end()) {
      occluded.push_back(visible[k]);
      continue;
    }
    Combine(side, origin_side * signs[at - indices.begin()]);
  }
  if ((side == kUnknownSide || levels.matches_occluded_always) && !occluded.empty()) {
    std::vector<int> behind, behind_signs;
    sides.status = MatchProjectedEdgeToOrigins(occluded, *edge, 0, true, behind, behind_signs, nullptr);
    if (sides.status != kVekOk || behind.size() != behind_signs.size()) {
      FailureCause::Note("a projected silhouette edge could not be matched with the hidden 3D edges under it",
                         OriginCellsOf(occluded));
      sides.status = kVekFail;
      return;
    }
    for (std::size_t k = 0; k < behind.size() && side != kContradictorySide; ++k)
      Combine(side, VekSilh2DEdgeAttrib::Get(*occluded[behind[k] - 1])->GetSide() * behind_signs[k]);
  }
  int filed = side;
  if (ambiguous) {
    sides.unsided.push_back({edge, side});
  } else if (side == kUnknownSide || side == kContradictorySide) {
    sides.unsided.push_back({edge, kUnknownSide});
    filed = kUnknownSide;
  } else {
    sides.sided.push_back({edge, side});
  }
  for (int k = static_cast<int>(indices.size()) - 1; k >= 0; --k) {
    VekEdge* origin = visible[indices[k] - 1];
    VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*origin);
    Cells cells;
    attribute->GetOriginCells(cells);
    VekSilhEdgeBasicAttrib* from = !levels.types_from_origin_always && !sides.records_crossings ? nullptr : attribute;
    VekSilhTypedEdgeAttrib& typed = VekSilhTypedEdgeAttrib::Create(*edge, cells, filed, from);
    if (ambiguous) typed.MarkAll();
  }
}

// The unsided edges take their sides from their sided neighbours along the wires of all the projected edges; those
// that get none are counted as unresolved when a later selection is asked for them.
void VekSilhSidePropagation::SideUnsidedEdges(Sides& sides) {
  const LevelFlags& levels = sides.levels;
  if (sides.unsided.empty() || !levels.sides_unsided_edges) return;
  if (sides.sided.empty()) run_.unsided_edges = true;
  std::vector<SidedEdge> all = sides.sided;
  all.insert(all.end(), sides.unsided.begin(), sides.unsided.end());
  VekSilhBodyGuard guard(*run_.factory);
  VekBody* temporary = guard.Hold(BodyOfSidedEdges(*run_.factory, all, false));
  if (!temporary) {
    sides.status = kVekFail;
    return;
  }
  std::vector<VekEdge*> micro;
  sides.status = PropagateSidesAlongWires(*temporary, sides.unsided, micro);
  if (sides.status < 0) FailureCause::Note("the shadow sides could not be propagated along the projected wires");
  if (!micro.empty()) {
    VekNoxOutput::GetOut() << "Silhouette: " << micro.size() << " 2D edges remain without shadow side\n";
    for (const VekEdge* edge : micro) VekNoxOutput::GetOut() << "  edge " << edge->GetPersistentTag() << "\n";
    if (levels.requests_missing_sides) {
      run_.selection_needed = true;
      sides.unresolved += static_cast<int>(micro.size());
      for (VekEdge* edge : micro) sides.sided.push_back({edge, 0});
    }
  }
  if (sides.status >= 0) sides.sided.insert(sides.sided.end(), sides.unsided.begin(), sides.unsided.end());
}

// The gaps of the projection are stitched on the screen's surface; the edges that the stitching removes leave the
// sided ones as inner silhouettes, and its new edges are kept for the wire body.
void VekSilhSidePropagation::StitchProjection(const VekBody& screen, Sides& sides) {
  if (sides.status < 0 || sides.sided.empty() || !sides.levels.stitches_projections) return;
  VekSurface* surface = ScreenSurfaceOf(screen);
  if (!surface) return;
  VekSilhProjectionStitching stitching(*surface, run_.configuration, run_.projection_tolerance, run_.view,
                                       run_.scene_size);
  {
    // The projection comes frozen: the stitching splits its edges and adds its own, then it is frozen again.
    struct Thaw {
      VekBody& body;
      bool frozen = body.IsFrozen();
      explicit Thaw(VekBody& thawed) : body(thawed) { body.Unfreeze(); }
      ~Thaw() {
        if (frozen) body.Complete();
      }
    } thaw(*hlr_2d_body_);
    stitching.SetProjectedBody(hlr_2d_body_, sides.levels.stitches_on_projected_body);
    stitching.Run();
  }
  std::vector<VekCell*> removed;
  sides.status = stitching.GetResults(sides.created, removed);
  if (sides.status < 0) FailureCause::Note("the gaps of the projected silhouette could not be stitched");
  for (VekCell* cell : removed) {
    const auto at = FindSided(sides.sided, cell);
    if (at == sides.sided.end()) continue;
    sides.sided.erase(at);
    if (auto* edge = dynamic_cast<VekEdge*>(cell)) MakeInner(*edge);
  }
}

// The vertices where the shadow side flips: the edges flipped on their own are turned; below level 6 the edges at the
// other vertices become inner silhouettes until none is left, unless only inner silhouettes are selected, which fails
// with the vertices located, or the recorded sides are trusted. The vertices left count as unresolved.
void VekSilhSidePropagation::SettleSideInversions(Sides& sides) {
  const LevelFlags& levels = sides.levels;
  if (sides.status < 0 || !levels.finds_side_inversions) return;
  const bool trusted = sides.records_crossings && levels.trusts_recorded_sides;
  const bool inner_only = (run_.selection_types & VekInnerSilhType) && !trusted;
  std::vector<SidedEdge>& sided = sides.sided;
  std::vector<VekVertex*> inversions;
  std::vector<VekEdge*> flipped;
  VekStatus found =
      FindSideInversionVertices(*hlr_2d_body_, inversions, levels.turns_flipped_edges ? &flipped : nullptr);
  for (VekEdge* edge : flipped) {
    const auto at = FindSided(sided, edge);
    if (at != sided.end()) at->side *= -1;
  }
  if (found < 0) {
    FailureCause::Note("the vertices where the shadow side flips could not be found");
    sides.status = found;
  }
  while (!levels.keeps_side_inversions && found == kSideInversionsFound) {
    if (inner_only) {
      std::vector<VekCell*> context;
      context.reserve(sided.size());
      for (const SidedEdge& record : sided) context.push_back(record.edge);
      ReportSilhouetteCellsError(context, std::vector<VekCell*>(inversions.begin(), inversions.end()));
      sides.status = kVekFail;
      break;
    }
    if (trusted) {
      sides.status = kVekOk;
      break;
    }
    const std::set<const VekVertex*> at(inversions.begin(), inversions.end());
    for (std::size_t k = sided.size(); k-- > 0;) {
      const std::array<VekVertex*, 2> ends = sided[k].edge->GetVertices();
      if (!at.contains(ends[0]) && !at.contains(ends[1])) continue;
      MakeInner(*sided[k].edge);
      sided.erase(sided.begin() + k);
    }
    if (sided.empty()) {
      sides.status = kVekFail;
      break;
    }
    found = FindSideInversionVertices(*hlr_2d_body_, inversions, nullptr);
    if (found < 0) sides.status = found;
  }
  if (sides.status >= 0) sides.unresolved += static_cast<int>(inversions.size());
}

// The wire body of the sided edges and of the stitching's new ones, oriented by their sides when nothing is unresolved.
VekStatus VekSilhSidePropagation::MakeSidedBody(const Sides& sides, VekBody** out) {
  // The stitching's edges take the sides of their typed attributes, the left one when they have none.
  std::vector<SidedEdge> edges = sides.sided;
  for (VekCell* cell : sides.created) {
    auto* edge = dynamic_cast<VekEdge*>(cell);
    if (!edge) continue;
    const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
    edges.push_back({edge, typed && typed->GetSide() != kUnknownSide ? typed->GetSide() : kLeftSide});
  }
  const bool oriented = sides.unresolved == 0;
  VekBody* body = BodyOfSidedEdges(*run_.factory, edges, oriented);
  if (!body) return kVekFail;
  VekBodyPutName(body, oriented ? "OrientedSilh2D" : "UnorientedSilh2D");
  *out = body;
  return kVekOk;
}

VekStatus VekSilhSidePropagation::MatchProjectedEdgeToOrigins(const std::vector<VekEdge*>& origins, VekEdge& edge,
                                                              int record_crossings, bool keep_front_most,
                                                              std::vector<int>& indices, std::vector<int>& signs,
                                                              bool* ambiguous) {
  indices.clear();
  signs.clear();
  if (ambiguous) *ambiguous = false;
  if (origins.empty() || !run_.configuration) return kVekFail;
  VekVertex* start = edge.GetStartVertex();
  VekVertex* end = edge.GetEndVertex();
  if (!start || !end) return kVekFail;
  const double R = run_.resolution;
  std::array<VekMathPoint, 2> points;
  std::array<double, 2> gaps{};
  if (EndPoint(edge, 0, points[0], gaps[0]) != kVekOk || EndPoint(edge, 1, points[1], gaps[1]) != kVekOk)
    return kVekFail;
  const std::array<VekMathVector, 2> views = {TowardObserver(points[0]), TowardObserver(points[1])};
  const std::size_t n = origins.size();
  // Where the view rays through the edge's two ends meet each origin.
  std::vector<std::array<RayHit, 2>> hits(n);
  VekStatus status = kVekOk;
  for (std::size_t i = 0; i < n && status == kVekOk; ++i) {
    status = LocateViewRayOnEdge(points[0], views[0], origins[i], start, gaps[0], hits[i][0].param, hits[i][0].state,
                                 hits[i][0].depth);
    if (status == kVekOk)
      status = LocateViewRayOnEdge(points[1], views[1], origins[i], end, gaps[1], hits[i][1].param, hits[i][1].state,
                                   hits[i][1].depth);
  }
  if (status != kVekOk) return kVekFail;
  // The front-most candidates at both ends.
  std::vector<std::size_t> candidates;
  if (keep_front_most) {
    candidates.push_back(0);
    for (std::size_t k = 1; k < n; ++k) {
      const std::size_t c = candidates.front();
      if (hits[k][0].depth > hits[c][0].depth + R || hits[k][1].depth > hits[c][1].depth + R) {
        candidates = {k};
      } else if (hits[k][0].depth >= hits[c][0].depth - R && hits[k][1].depth >= hits[c][1].depth - R) {
        candidates.push_back(k);
      }
    }
  } else {
    for (std::size_t k = 0; k < n; ++k) candidates.push_back(k);
  }
  std::vector<std::size_t> retained;
  if (candidates.size() == 1 || !keep_front_most) {
    retained = candidates;
  } else {
    if (!edge.GetCurve()) return kVekFail;
    const VekMathPoint middle = edge.GetPoint(edge.GetLimits().At(0.5));
    const VekMathVector view = TowardObserver(middle);
    std::vector<double> depth(n, 0);
    for (std::size_t k : candidates) {
      VekCrvParam param;
      RayState state;
      if (LocateViewRayOnEdge(middle, view, origins[k], nullptr, 0, param, state, depth[k]) != kVekOk) return kVekFail;
    }
    retained.push_back(candidates.front());
    for (std::size_t c = 1; c < candidates.size(); ++c) {
      const std::size_t j = candidates[c];
      bool decided = false;
      for (std::size_t r = retained.size(); r-- > 0 && !decided;) {
        const std::size_t other = retained[r];
        if (depth[j] > depth[other] + R) {
          retained = {j};
          decided = true;
        } else if (depth[j] >= depth[other] - R) {
          if (run_.input_body_count <= 1) {
            retained.push_back(j);
          } else if (origins[j]->GetPersistentTag() <= origins[other]->GetPersistentTag()) {
            retained = {j};
          }
          decided = true;
        }
      }
    }
  }
  if (retained.empty()) return kVekFail;
  for (std::size_t k : retained) {
    const RayState s1 = hits[k][0].state, s2 = hits[k][1].state;
    const double d = hits[k][1].param - hits[k][0].param;
    int sign = kUnknownSense;
    if (s1 == kMissed || s2 == kMissed) {
      if (ambiguous) *ambiguous = true;
      // Where the view ray misses the edge, the edge's nearest point to it tells how far the image runs along the
      // edge: an image beyond an end comes nearest at that end, one that overlaps the edge (cut where another image
      // crosses it a little off, as across the gaps of loose faces) comes nearest inside it, and then runs along the
      // edge the way its nearest points go.
      const int o = origins[k]->GetSense();
      if (d > R || d < -R) {
        sign = d > 0 ? o : -o;
      } else {
        sign = (s1 == kAtEnd || s2 == kAtStart)   ? kAlongSense
               : (s1 == kAtStart || s2 == kAtEnd) ? kAgainstSense
                                                  : kUnknownSense;
      }
    } else if (s1 < s2) {
      sign = kAlongSense;
    } else if (s2 < s1) {
      sign = kAgainstSense;
    } else if (s1 == kInside) {
      const int o = origins[k]->GetSense();
      sign = d > R ? o : d < -R ? -o : kUnknownSense;
    } else if (ambiguous) {
      *ambiguous = true;
    }
    indices.push_back(static_cast<int>(k) + 1);
    signs.push_back(sign);
    if (record_crossings && s1 != kMissed && s2 != kMissed && sign != kUnknownSense) {
      VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*origins[k]);
      if (!attribute) return kVekFail;
      if (attribute->AddCrossing(edge, sign, {hits[k][0].param, hits[k][1].param}, {s1, s2}, {start, end},
                                 {hits[k][0].depth, hits[k][1].depth}, false) < 0)
        return kVekFail;
    }
  }
  return kVekOk;
}

VekStatus VekSilhSidePropagation::LocateViewRayOnEdge(const VekMathPoint& point, const VekMathVector& view,
                                                      const VekEdge* edge, const VekVertex* key, double gap,
                                                      VekCrvParam& param, RayState& state, double& depth) {
  state = kInside;
  depth = 0;
  if (!edge || !run_.configuration || !run_.factory || !run_.hlr_3d_body) return kVekFail;
  const LevelFlags levels{run_.silhouette_level};
  const double R = run_.resolution;
  if (key) {
    int location = 0;
    double value = 0;
    const VekStatus found = VekSilh2DEdgeAttrib::LocatePoint(*edge, *key, param, location, value);
    if (found < 0) return kVekFail;
    state = static_cast<RayState>(location);
    if (found == kVekOk) {
      depth = value;
      return kVekOk;
    }
  }
  if (!edge->GetStartVertex() || !edge->GetEndVertex() || !edge->GetCurve()) return kVekFail;
  std::array<double, 2> end_gaps{};
  if (levels.measures_vertex_gaps) {
    end_gaps[0] = edge->GetStartVertex()->GetGap(VekTopContext(*run_.hlr_3d_body));
    end_gaps[1] = edge->GetEndVertex()->GetGap(VekTopContext(*run_.hlr_3d_body));
  }
  std::array<bool, 2> tested = {true, true};
  if (!levels.reads_ends_on_curves && state != kBothEnds) {
    tested[0] = state == kAtStart;
    tested[1] = state == kAtEnd;
  }
  std::array<VekMathPoint, 2> ends;
  for (int j = 0; j < 2; ++j) {
    const VekCrvParam at = j == 0 ? edge->GetStartParam() : edge->GetEndParam();
    ends[j] = levels.reads_ends_on_curves ? edge->GetPoint(at)
                                          : (j == 0 ? edge->GetStartVertex() : edge->GetEndVertex())->GetPosition();
    if (!tested[j]) continue;
    const double t = view.Dot(ends[j] - point);
    const VekMathPoint foot = point + t * view;
    if ((ends[j] - foot).SquareNorm() < gap * gap + R * R + end_gaps[j] * end_gaps[j]) {
      depth = t;
      param = at;
      state = j == 0 ? kAtStart : kAtEnd;
      return kVekOk;
    }
  }
  // The nearest approach of the edge to the view ray.
  const double reach = std::max(run_.scene_size, R);
  VekCurveApproach approach;
  const VekRef<VekError> failure =
      VekCatch([&] { approach = ApproachOfSightLine(*run_.factory, *edge, point, view, reach); });
  if (failure) return kVekFail;
  param = approach.first_param;
  depth = view.Dot(approach.second_point - point);
  state = kInside;
  if (levels.reads_ends_on_curves) {
    bool at_end = false;
    for (int j = 0; j < 2 && !at_end; ++j) {
      const VekVertex* vertex = j == 0 ? edge->GetStartVertex() : edge->GetEndVertex();
      const double vertex_gap = std::max(R, vertex->GetGap(VekTopContext(*run_.hlr_3d_body)));
      const double square = (ends[j] - approach.first_point).SquareNorm();
      if (square < run_.square_length_tolerance && square < vertex_gap * vertex_gap) {
        state = j == 0 ? kAtStart : kAtEnd;
        at_end = true;
      }
    }
    if (!at_end && approach.distance > 2 * R) state = kMissed;
  }
  return kVekOk;
}

VekStatus VekSilhSidePropagation::PropagateSidesAlongWires(const VekBody& body, std::vector<SidedEdge>& unsided,
                                                           std::vector<VekEdge*>& micro) {
  const LevelFlags levels{run_.silhouette_level};
  for (const VekWire* wire : body.GetWires()) {
    const auto oriented = wire->GetOrientedEdges();
    const std::vector<VekOrientedEdge> run(oriented.begin(), oriented.end());
    std::vector<std::pair<VekEdge*, int>> pending;  // L, with the orientations
    int candidate = kUnknownSide, previous = kUnknownSide;
    for (std::size_t k = 0; k <= run.size(); ++k) {
      int s = kUnknownSide;
      if (k < run.size()) {
        VekEdge* edge = run[k].cell;
        if (!edge) return kVekFail;
        const int o = run[k].orientation;
        const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
        if (typed && typed->persistent) {
          s = typed->GetSide() * o;
          if (typed->mark || s == kUnknownSide) {
            pending.emplace_back(edge, o);
            if (IsKnownSide(s))
              candidate = candidate == kUnknownSide ? s : (s == -candidate ? kContradictorySide : candidate);
            continue;
          }
        }
      }
      if (pending.empty()) {
        previous = s;
        continue;
      }
      const int side = s != kUnknownSide ? (previous == kUnknownSide || previous == s ? s : kContradictorySide)
                                         : (previous != kUnknownSide ? previous : candidate);
      for (const auto& [edge, o] : pending) {
        const auto at = FindSided(unsided, edge);
        if (at == unsided.end()) return kVekFail;
        VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
        if (!IsKnownSide(side)) {
          unsided.erase(at);
          if (typed) typed->SetPersistentAll(false);
          micro.push_back(edge);
          continue;
        }
        if (typed) {
          typed->SetSideAll(o * side);
          if (levels.measures_vertex_gaps && typed->GetOrigin()) typed->GetOrigin()->SetSide(0);
        }
        at->side = o * side;
      }
      pending.clear();
      candidate = 0;
      previous = s;
    }
  }
  return kVekOk;
}

VekStatus VekSilhSidePropagation::FindSideInversionVertices(const VekBody& wires, std::vector<VekVertex*>& vertices,
                                                            std::vector<VekEdge*>* flipped, const SideCarry& carries) {
  vertices.clear();
  if (flipped) flipped->clear();
  const LevelFlags levels{run_.silhouette_level};
  struct Record {
    int count;
    int value;
  };
  std::map<VekVertex*, Record> ends;
  std::vector<VekVertex*> order;
  auto record = [&](VekVertex* vertex, int value, bool at_end) {
    auto [at, added] = ends.try_emplace(vertex, Record{1, value});
    if (added) {
      order.push_back(vertex);
      return;
    }
    at->second.count += 1;
    if (at_end ? at->second.value == -value : at->second.value != value) at->second.value = kContradictorySide;
  };
  for (const VekWire* wire : wires.GetWires()) {
    const auto oriented = wire->GetOrientedEdges();
    const std::vector<VekOrientedEdge> run(oriented.begin(), oriented.end());
    bool previous_flag = false;
    int previous_value = 0;
    const VekSilhEdgeBasicAttrib* previous_origin = nullptr;
    // While only edges seen end on have been passed, the wire's first side is that of its first sided end.
    bool opening = true;
    for (std::size_t k = 0; k < run.size(); ++k) {
      VekEdge* edge = run[k].cell;
      if (!edge) return kVekFail;
      const int o = run[k].orientation;
      VekVertex* first = edge->GetStartVertex(o);
      VekVertex* last = edge->GetEndVertex(o);
      int start_value = 0, end_value = 0;
      bool start_flag = false, end_flag = false;
      VekSilhTypedEdgeAttrib* typed = nullptr;
      if (const VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*edge)) {
        start_value = attribute->end_sides[o > 0 ? 0 : 1];
        end_value = attribute->end_sides[o > 0 ? 1 : 0];
        start_flag = start_value != kUnknownSide;
        end_flag = end_value != kUnknownSide;
        // An end seen end on is one point of the image with the rest of its edge, or with the edges beyond it.
        const bool start_carried = !start_flag && carries && carries(*edge, o > 0 ? 0 : 1);
        const bool end_carried = !end_flag && carries && carries(*edge, o > 0 ? 1 : 0);
        if (start_carried && end_carried) {
          if (k + 1 == run.size() && previous_flag) record(last, -previous_value, true);
          continue;
        }
        if (start_carried && end_flag) start_value = end_value, start_flag = true;
        if (end_carried && start_flag) end_value = start_value, end_flag = true;
      } else {
        typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
        const int side = typed ? typed->GetSide() : 0;
        if (!levels.keeps_side_inversions && side == kUnknownSide) {
          previous_flag = false;
          previous_origin = nullptr;
          opening = false;
          continue;
        }
        start_value = end_value = side;
        start_flag = end_flag = typed && typed->persistent;
      }
      const VekSilhEdgeBasicAttrib* origin = typed ? typed->GetOrigin() : nullptr;
      if (start_flag) {
        if (k == 0 || opening) {
          record(run.front().cell->GetStartVertex(run.front().orientation), o * start_value, false);
        } else if (previous_flag && o * start_value != previous_value) {
          const VekSilhTypedEdgeAttrib* next =
              k + 1 < run.size() ? VekSilhTypedEdgeAttrib::Next(*run[k + 1].cell, nullptr) : nullptr;
          if (flipped && typed && origin && origin == previous_origin && next && next->GetOrigin() == origin) {
            flipped->push_back(edge);
            typed->SetSideAll(-typed->GetSide());
            start_value = end_value = -start_value;
          } else {
            vertices.push_back(first);
          }
        }
      }
      opening = false;
      if (end_flag) {
        previous_flag = true;
        previous_value = o * end_value;
        if (k + 1 == run.size()) record(last, -previous_value, true);
      } else {
        previous_flag = false;
      }
      previous_origin = origin;
    }
  }
  for (VekVertex* vertex : order) {
    const Record& r = ends.at(vertex);
    if (r.count == 2 && r.value != kContradictorySide) vertices.push_back(vertex);
  }
  return vertices.empty() ? kVekOk : kSideInversionsFound;
}

void VekSilhSidePropagation::ReportSilhouetteCellsError(const std::vector<VekCell*>& context,
                                                        const std::vector<VekCell*>& faults) {
  if (faults.empty() || attached_error_ || !run_.factory || !run_.configuration) return;
  auto body_of = [&](const std::vector<VekCell*>& cells) -> VekBody* {
    return cells.empty() ? nullptr : MakeWireBody(*run_.factory, cells);
  };
  VekNoxDiagnosis::Bodies location, where;
  if (VekBody* body = body_of(faults)) location.emplace_back(body);
  if (VekBody* body = body_of(context)) where.emplace_back(body);
  VekRef<VekNoxDiagnosis> diagnosis = new VekNoxDiagnosis("TopOpInSilhouetteOperator_ERR_8301");
  diagnosis->SetLocation(location, where);
  std::string reason = "the shadow side flips along a silhouette";
  std::vector<VekEdge*> round;
  for (VekCell* fault : faults) {
    if (auto* vertex = dynamic_cast<VekVertex*>(fault)) {
      for (VekEdge* edge : vertex->GetIncidentEdges()) round.push_back(edge);
    } else if (auto* edge = dynamic_cast<VekEdge*>(fault)) {
      round.push_back(edge);
    }
  }
  const Cells origins = OriginCellsOf(round);
  if (const std::string faces = run_.inputs ? NameInputFaces({origins.begin(), origins.end()}, *run_.inputs) : "";
      !faces.empty())
    reason += "; it comes from " + faces;
  VekRef<VekError> error = new VekTopOpInError("TopOpInSilhouetteOperator_ERR_8301", reason.c_str());
  error->AddDiagnosis(diagnosis);
  attached_error_ = error;
}

}  // namespace korvex::silhouette::exact
