#pragma once

// The projection of the hidden-line body onto the working screen, and the shadow side of each projected edge: the side
// of the 3D edge that it comes from, times the sign that tells whether the two run the same way. Sides travel along
// the projected wires to the edges that got none, and the vertices where the side flips are found.

#include <vek/base/counted.h>
#include <vek/base/error.h>
#include <vek/base/status.h>
#include <vek/geometry/parameters.h>
#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <functional>
#include <optional>
#include <vector>

#include "silhouette/body_guard.h"
#include "silhouette/view.h"

class VekGeoFactory;
class VekNoxJournalItem;
class VekNoxJournalList;
class VekSoftwareConfiguration;

namespace korvex::silhouette::exact {

/// What the side propagation reads of its run, and what it tells the run back.
struct SidePropagationRun {
  VekGeoFactory* factory = nullptr;
  const VekSoftwareConfiguration* configuration = nullptr;
  int input_body_count = 1;
  /// The input bodies, whose faces the errors name; none named without them.
  const std::vector<VekRef<const VekBody>>* inputs = nullptr;
  /// Along its direction, which points away from the observer, or from its eye.
  ViewSetup view = ViewSetup::Along({0, 0, 1});
  /// The plane of the hidden-line step, its normal toward the observer.
  std::optional<VekMathPlane> hlr_screen_plane;
  VekBody* hlr_3d_body = nullptr;
  int silhouette_level = 8;
  int selection_types = 7;
  double resolution = 1e-3;
  double square_length_tolerance = 1e-6;
  double projection_tolerance = 1e-2;
  double scene_size = 0;
  bool debug = false;
  // Set by the step.
  bool selection_needed = false;
  bool unsided_edges = false;
};

/// The projected 2D body stays in the factory until the next projection or until this object goes, unless it was
/// taken.
/// A projected silhouette edge and the shadow side it has so far: +1 or -1 along the edge, 0 for none yet.
struct SidedEdge {
  VekEdge* edge = nullptr;
  int side = 0;
};

/// What `FindSideInversionVertices` answers when it finds some.
inline constexpr VekStatus kSideInversionsFound = 1;

/// Whether an edge's end (0 its start, 1 its end, in the edge's own direction) has no side because the piece there is
/// seen end on: its image is one point, through which the side beside it carries on.
using SideCarry = std::function<bool(const VekEdge& edge, int end)>;

class VekSilhSidePropagation {
 public:
  explicit VekSilhSidePropagation(SidePropagationRun& run) : run_(run) {}
  ~VekSilhSidePropagation();
  VekSilhSidePropagation(const VekSilhSidePropagation&) = delete;
  VekSilhSidePropagation& operator=(const VekSilhSidePropagation&) = delete;

  /// Projects the hidden-line body onto the planar screen `screen` into the 2D body and sides its edges. When
  /// `out` is given, it receives a new wire body of the sided edges, oriented by their sides ("OrientedSilh2D")
  /// exactly when `unresolved` is 0, else unoriented ("UnorientedSilh2D"); the caller removes it.
  VekStatus PropagateSilhouetteSides(const VekBody& screen, bool no_caller_screen, VekBody** out, int& unresolved);
  /// Which of the origin edges the projected edge comes from: the front-most ones when asked, as 1-based indices,
  /// and for each whether the projected edge runs along it (+1), against it (-1), or unknown (0).
  VekStatus MatchProjectedEdgeToOrigins(const std::vector<VekEdge*>& origins, VekEdge& edge, int record_crossings,
                                        bool keep_front_most, std::vector<int>& indices, std::vector<int>& signs,
                                        bool* ambiguous);
  /// Where a view ray meets an origin edge. The values are those of the ends' signs, so that the order of two states
  /// tells the direction from one to the other; a key cell that is not found yet leaves the location of its ends.
  enum RayState : int {
    kMissed = -2,   ///< the ray passes farther than the resolution from the edge
    kAtStart = -1,  ///< at the edge's start
    kInside = 0,    ///< inside the edge
    kAtEnd = 1,     ///< at the edge's end
    kBothEnds = 2,  ///< a key cell not found, with no vertex attribute at either end
  };
  /// Where the view ray through `point` along `view` (toward the observer) meets the origin edge: its parameter, its
  /// state and its depth along the ray.
  VekStatus LocateViewRayOnEdge(const VekMathPoint& point, const VekMathVector& view, const VekEdge* edge,
                                const VekVertex* key, double gap, VekCrvParam& param, RayState& state, double& depth);
  /// Sides the runs of unsided edges of each wire from the sided edges around them. Edges that get no side leave the
  /// unsided list for `micro`.
  VekStatus PropagateSidesAlongWires(const VekBody& body, std::vector<SidedEdge>& unsided,
                                     std::vector<VekEdge*>& micro);
  /// The vertices where the shadow side flips along a wire, or where two wire ends disagree. 1 when some are found,
  /// else 0, or a failure status. Where `carries` names an end without a side, the sides on either side of it are
  /// compared across it, as if the pieces seen end on there were not in the wire.
  VekStatus FindSideInversionVertices(const VekBody& wires, std::vector<VekVertex*>& vertices,
                                      std::vector<VekEdge*>* flipped, const SideCarry& carries = {});
  /// Attaches "TopOpInSilhouetteOperator_ERR_8301" located at the second cells, in the context of the first.
  void ReportSilhouetteCellsError(const std::vector<VekCell*>& context, const std::vector<VekCell*>& faults);

  VekBody* GetHLR2DBody() const { return hlr_2d_body_; }
  VekBody* TakeHLR2DBody();
  VekError* GetAttachedError() const { return attached_error_.Get(); }

 private:
  struct Sides;
  // The steps of `PropagateSilhouetteSides`, in their order.
  bool ProjectOnScreen(const VekBody& screen, VekNoxJournalList& journal, Sides& sides);
  void SideProjectedEdge(const VekNoxJournalItem& item, bool wants_body, Sides& sides);
  void SideUnsidedEdges(Sides& sides);
  void StitchProjection(const VekBody& screen, Sides& sides);
  void SettleSideInversions(Sides& sides);
  VekStatus MakeSidedBody(const Sides& sides, VekBody** out);

  VekStatus EndPoint(const VekEdge& edge, int end, VekMathPoint& point, double& gap) const;
  VekMathVector TowardObserver(const VekMathPoint& point) const;

  SidePropagationRun& run_;
  /// Holds the projection, which the debug switch keeps for inspection.
  std::optional<VekSilhBodyGuard> bodies_;
  VekBody* hlr_2d_body_ = nullptr;
  VekRef<VekError> attached_error_;
};

}  // namespace korvex::silhouette::exact
