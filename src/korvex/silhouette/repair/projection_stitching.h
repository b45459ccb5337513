#pragma once

// Closes the gaps that projection leaves between silhouette wires on the screen: the free points of the projected
// wires are joined by short straight stitching edges on the screen surface, to another free point, to a projected
// edge nearby (split at the foot), or to vertices that the caller names.

#include <vek/base/counted.h>
#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <chrono>
#include <ctime>
#include <map>
#include <vector>

#include "silhouette/view.h"

class VekSoftwareConfiguration;

namespace korvex::silhouette {

/// The processor and wall time of a stitching pass since it was made, traced on the kernel's output stream as
/// "\n <heading> : \n <label> CPUTime = c ms, <label> ElapsedTime = e ms\n" when the pass ends normally.
class VekSilhPassTimer {
 public:
  void Trace(const char* heading, const char* label) const;

 private:
  std::clock_t cpu_ = std::clock();
  std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
};

struct VekSilhStitchCandidate {
  double distance = 0;    ///< squared
  bool own_edge = false;  ///< the link lands inside the record's own edge, which is split there
  VekCrvParam param = 0;
  VekSurParam uv;
  VekVertex* vertex = nullptr;
  VekEdge* edge = nullptr;
  int partner = -1;  ///< record index
  double tolerance = 0;
  int number = 0;
};

/// A point where a sided silhouette stretch begins or ends, or a chosen end of a wire.
struct VekSilhFreePoint {
  VekVertex* vertex = nullptr;
  VekEdge* edge = nullptr;         ///< the projected edge that ends there
  VekSurParam uv;                  ///< on the screen
  int code = 0;                    ///< its sign orients the stitching edges
  std::vector<VekVertex*> linked;  ///< joined to, or tried
  std::vector<VekSilhStitchCandidate> candidates;
  bool done = false;
};

/// Cells of at least twice the grid length over the (u, v) box of some elements, each listing the elements within the
/// projection tolerance of it. A grid of one cell stands for all elements.
struct VekSilhBucketGrid {
  VekSurLimits box{};
  int nu = 0;
  int nv = 0;
  bool single = false;
  std::vector<std::vector<int>> cells;  ///< (i, j) from 0 at i + j * nu
  std::vector<int> newest_first;        ///< the cells that hold elements, the last one made first

  /// The cells that hold elements, in the order the passes visit them.
  std::vector<const std::vector<int>*> Visited() const;

  bool IsEmpty() const { return nu == 0; }
  /// The cell at a point, or null outside the grid.
  const std::vector<int>* CellAt(const VekSurParam& uv) const;
  /// Its elements: the listed ones, or all `count` of them for a single cell.
  std::vector<int> Elements(const std::vector<int>& cell, int count) const;
};

class VekSilhProjectionStitching {
 public:
  VekSilhProjectionStitching(VekSurface& screen, const VekSoftwareConfiguration* configuration, double tolerance,
                             const ViewSetup& view, double scene_size);
  virtual ~VekSilhProjectionStitching();
  VekSilhProjectionStitching(const VekSilhProjectionStitching&) = delete;
  VekSilhProjectionStitching& operator=(const VekSilhProjectionStitching&) = delete;

  /// The 2D body of projected silhouette wires. With `oriented_ends` the free points are the ends of its wires;
  /// otherwise they are where sided stretches begin and end.
  void SetProjectedBody(const VekBody* body, bool oriented_ends);
  /// Wires whose ends are free points: per wire 1 its start, 2 its end, 3 both. Created cells get side 1 when
  /// `side` is positive, else 0.
  void SetFreeWires(const std::vector<VekWire*>& wires, const std::vector<int>& ends, int side);
  /// Vertices to which free points are joined, in place of the other passes.
  void SetTargetVertices(const std::vector<VekVertex*>& vertices);

  /// Once; a later call returns the status of the first. 0 or 0x80004005.
  VekStatus Run();
  /// After a run that returned 0: the stitching edges and the pieces of split edges, in creation order, and the
  /// projected edges that were split. They are claimed in the screen's factory. Any other status is returned as is,
  /// with the lists empty.
  VekStatus GetResults(std::vector<VekCell*>& created, std::vector<VekCell*>& split) const;

  const std::vector<VekSilhFreePoint>& GetFreePoints() const { return records_; }

 private:
  struct Entry {
    VekVertex* vertex;
    VekEdge* edge;
    int code;
  };

  VekStatus CollectFreePoints(std::vector<Entry>& entries) const;
  void BuildFreePointRecords(const std::vector<Entry>& entries);
  VekStatus BuildGrid(const std::vector<VekSurLimits>& boxes, VekSilhBucketGrid& grid) const;
  VekStatus BuildWireGrid();
  VekStatus LinkFreePtsToVertices();
  VekStatus LinkFreePtsToProjectedEdgeWithGap();
  /// A free point's link to the foot on another wire's edge: at a vertex of the edge, or inside it until it is split.
  struct GapLink {
    VekCrvParam param;
    VekSurParam uv;
    VekVertex* vertex;
    int record;
  };
  VekStatus JoinAtFeet(const std::vector<VekEdge*>& targets, std::map<VekEdge*, std::vector<GapLink>>& links,
                       std::vector<VekRef<VekEdge>>& replaced);
  VekStatus StitchFreePtsToEachOthers();
  // The steps of the stitching of free points to each other, in order.
  void FindStitchCandidates();
  void KeepClosestLinks();
  void SnapLinksToOneParameter();
  void DropLinksAcrossProjection();
  VekStatus SplitEdgesAtLinks(std::vector<VekRef<VekEdge>>& replaced);
  void JoinLinkedPoints();
  /// The link of record `partner` back to record `record`, or null.
  VekSilhStitchCandidate* FindBackLink(int partner, int record);
  /// A straight edge on the screen from `start` at `a` to `end` at `b`, which inherits the typed attributes of the
  /// source edges.
  VekEdge& MakeStitchingEdge(VekVertex& start, const VekSurParam& a, VekVertex& end, const VekSurParam& b,
                             const std::vector<VekEdge*>& sources);
  /// Splits a projected edge at the points of its p-curve nearest to `feet`: the pieces from its start, or none.
  std::vector<VekEdge*> SplitProjectedEdge(VekEdge& edge, const std::vector<VekSurParam>& feet);
  /// The pieces of a split edge take its typed attributes, and are tied to the silhouette edges it is the image of
  /// where the sight lines through their ends meet those. Failure when a piece lacks a vertex.
  VekStatus TakeOverPieces(VekEdge& edge, const std::vector<VekEdge*>& pieces);
  /// The side that `LocateVertexOnOriginEdge` gives when the sight line misses the edge; below every location.
  static constexpr int kMissedEdge = -2;
  /// Where the sight line through `origin` along `direction` meets a silhouette edge: side `kAtStart` or `kAtEnd` at
  /// its ends, `kInside` inside, `kMissedEdge` when it misses; `abscissa` along the line.
  VekStatus LocateVertexOnOriginEdge(const VekMathPoint& origin, const VekMathVector& direction, const VekEdge* edge,
                                     const VekVertex* key, double reach, VekCrvParam& param, int& side,
                                     double& abscissa) const;
  /// After `edge` was split: it is listed as split, or leaves the created cells when it was a piece of an earlier
  /// split, and the free points on it, and their links, follow the pieces that hold their vertices.
  void FollowSplit(VekEdge& edge, const std::vector<VekEdge*>& pieces);
  /// Ends at `kept` every edge that ends at `absorbed`, across the gap between them, when all of them may still be
  /// edited and none of them ends at both; the free points and their links then name `kept`.
  bool MergeVertices(VekVertex& absorbed, VekVertex& kept);
  std::vector<VekWire*> ProjectedWires() const;
  double GridLength() const;

  VekSurface& screen_;
  VekGeoFactory& factory_;
  const VekSoftwareConfiguration* configuration_;
  double tolerance_;
  ViewSetup view_;
  double scene_size_;

  const VekBody* projected_ = nullptr;
  bool oriented_ends_ = false;
  int side_ = 1;
  std::vector<VekWire*> free_wires_;
  std::vector<int> free_ends_;
  std::vector<VekVertex*> targets_;

  VekStatus status_ = kVekFalse;
  std::vector<VekSilhFreePoint> records_;
  VekSurLimits records_box_{};
  VekSilhBucketGrid point_grid_;
  VekSilhBucketGrid wire_grid_;
  // Held, since a split edge leaves its domain.
  std::vector<VekRef<VekCell>> created_;
  std::vector<VekRef<VekCell>> split_;
  std::vector<VekRef<VekEdge>> stitches_;  ///< the stitching edges among the created cells
};

}  // namespace korvex::silhouette
