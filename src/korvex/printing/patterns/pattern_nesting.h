#pragma once

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/geometry/factory.h>
#include <vek/math/box.h>
#include <vek/math/transformation.h>

#include <vector>

/// What a placement loop of pattern nesting placed.
struct VekPatternNestingResult {
  int count = 0;
  VekMathBox box;
  /// The union of the placed copies.
  VekNestingPolygonSet polygonSet;
  /// One per copy, from the input set's position to the copy's.
  std::vector<VekMathTransformation> transformations;
  /// One per copy: the 1-based index of its turn in the rotation list.
  std::vector<int> rotations;
};

/// What a placement occupies, for comparison.
struct VekPlacementFootprint {
  VekMathBox box;
  VekMathPoint centroid;
  double width = 0;
  double height = 0;
};

/// How a placement search ranks the positions it finds, with the values that the stream's criterion maps to.
enum class VekPlacementCriterion : int {
  kNone = 0,  ///< ranks no position above another
  kSmallestUnitedBox = 1,
  kLowestFirst = 3,
  kLeftmostFirst = 4,
  kUnitedBoxKept = 5,  ///< the united box kept, then the lowest and leftmost
};

/// The regular grids of pattern nesting, with the values of the exported nesting criterion.
enum class VekPatternGrid : short {
  kColumns = 1,        ///< columns along Y repeated along X, in one orientation
  kTurnedColumns = 2,  ///< columns along Y, every other one turned by a half turn
  kTurnedRows = 3,     ///< rows along X, every other one turned by a half turn
};

/// What a placement search is asked for: heights measured down from the tray's top, and the criterion.
struct VekPlacementRequest {
  int fromTop = 0;
  VekPlacementCriterion criterion = VekPlacementCriterion::kSmallestUnitedBox;
};

/// Pattern nesting: copies of one polygon set placed one by one on the tray, each touching what is placed already,
/// freely or in a regular grid of columns. It reads only what it is given and keeps no state between runs.
class VekPatternNesting {
 public:
  /// The factory, which may be null, serves the no-fit polygon generator of kernel levels below the polygon sets.
  VekPatternNesting(const VekNestingGeometryContext& context, const VekSoftwareConfiguration* configuration,
                    const VekMathBox& tray, double resolution, const VekGeoFactory* factory = nullptr)
      : context_(context), configuration_(configuration), tray_(tray), resolution_(resolution), factory_(factory) {}

  /// The touching positions of the orbiting set's reference point around the stationary set.
  VekNestingPolygonSet ComputePatternNoFitPolygon(const VekNestingPolygonSet& stationary,
                                                  const VekNestingPolygonSet& orbiting) const;
  /// The best position on the no-fit polygon that keeps the candidate in the tray; false when there is none.
  bool FindBestPlacement(const VekNestingPolygonSet& placed, const VekNestingPolygonSet& candidate,
                         const VekNestingPolygonSet& nfp, const VekPlacementRequest& request,
                         VekNestingPolygonSet& united, VekMathVector& translation, VekMathPoint& centroid,
                         VekMathBox& united_box) const;
  bool IsBetterPlacement(const VekPlacementRequest& request, const VekPlacementFootprint& current,
                         const VekPlacementFootprint& best, const VekPlacementFootprint& candidate) const;
  double OptimizeOnSegment(const VekPlacementRequest& request, const VekPlacementFootprint& current,
                           const VekMathBox& box, const VekMathVector& segment, double preferred) const;

  /// Up to `count` copies, the first in the tray's bottom-left corner, each further one touching the union of those
  /// placed, each in its best turn of the list. A regular list, 0, s, 2s, ... with n s a full turn, reuses the no-fit
  /// polygons of the first copy; any other list computes them afresh.
  void PlaceSuccessiveCopies(const VekNestingPolygonSet& pattern, const std::vector<double>& angles, int count,
                             VekPlacementCriterion criterion, VekPatternNestingResult& result) const;
  /// One copy in the start corner, in its best turn of the list.
  void PlaceNextPattern(const VekNestingPolygonSet& pattern, const std::vector<double>& angles,
                        const VekPlacementRequest& request, VekPatternNestingResult& result) const;
  /// A regular grid: columns of copies stacked by one vector, repeated by a second, in one orientation or two
  /// alternating. A value that names no grid places nothing.
  VekPatternNestingResult FillTrayWithRegularPatterns(const VekNestingPolygonSet& pattern,
                                                      const std::vector<double>& angles, VekPatternGrid grid) const;
  /// The union of the 2n - 1 translates of a set by k v, k from -(n - 1) to n - 1.
  VekNestingPolygonSet RepeatPolygonSet(const VekNestingPolygonSet& set, int n, const VekMathVector& v) const;

  /// The translation for the no-fit polygon edge from `prev` into vertex `vertex` (1-based) of kernel levels before
  /// the whole edge was searched: the vertex itself, or where the candidate's box, moved along the edge, enters or
  /// leaves the tray.
  VekMathVector ClipEdgeToTray(const VekPlacementRequest& request, int vertex, double tolerance,
                               const VekMathPoint& ref, const VekMathPoint& cur, const VekMathPoint& prev,
                               const VekMathBox& box_cur, const VekMathBox& box_prev) const;

  static bool IsRegularRotationList(const std::vector<double>& angles);
  /// Whether the list holds the turn, up to whole turns.
  static bool HoldsTurn(const std::vector<double>& angles, double turn);

 private:
  VekNestingPolygonSet Unite(const VekNestingPolygonSet& a, const VekNestingPolygonSet& b) const;
  VekNestingPolygonSet Moved(const VekNestingPolygonSet& set, const VekMathTransformation& transformation) const;
  bool IsTopHeavy(const VekNestingPolygonSet& set) const;
  // The steps of the regular grid. The turn of the second copy and of the turned column, in the alternating grids.
  struct SecondTurn {
    double angle = 0;
    double column_angle = 0;
  };
  /// The vector that stacks the first copy's neighbour in its column; false when no neighbour keeps the column
  /// straight.
  bool FindStackingVector(const VekPatternNestingResult& first, const VekNestingPolygonSet& n0, int fromTop,
                          VekPatternGrid grid, VekMathVector& v) const;
  /// The column of copies stacked by `v` from the first while they fit in the tray.
  VekPatternNestingResult StackColumn(const VekNestingPolygonSet& pattern, const VekPatternNestingResult& first,
                                      const VekMathVector& v) const;
  /// Adds the candidate to the grid, marked with its orientation, when the grid's box stays in the tray.
  bool ExtendGrid(const VekNestingPolygonSet& candidate, const VekMathTransformation& t, int mark,
                  VekPatternNestingResult& grid) const;
  /// The grid of one orientation: the column repeated by a second vector.
  void RepeatColumn(const VekPatternNestingResult& first, const VekPatternNestingResult& column,
                    const VekNestingPolygonSet& n0, const VekMathVector& v, int fromTop,
                    VekPatternNestingResult& grid) const;
  /// The grid of two orientations: the column and its turned copy in alternation.
  void AlternateColumns(const VekNestingPolygonSet& pattern, const VekPatternNestingResult& first,
                        const VekPatternNestingResult& column, const VekMathVector& v, const SecondTurn& turn,
                        int fromTop, VekPatternGrid kind, VekPatternNestingResult& grid) const;
  /// Every instance of the grid's columns, the whole moved back down when it grew from the top.
  VekPatternNestingResult SpreadGrid(VekPatternNestingResult grid, const VekPatternNestingResult& column,
                                     int fromTop) const;
  /// The start-corner copy: the turn, the copy and its transformation.
  int PlaceInCorner(const std::vector<VekNestingPolygonSet>& turned, const std::vector<double>& angles, int fromTop,
                    VekNestingPolygonSet& copy, VekMathTransformation& transformation) const;

  const VekNestingGeometryContext& context_;
  const VekSoftwareConfiguration* configuration_;
  VekMathBox tray_;
  double resolution_;
  const VekGeoFactory* factory_;
};

/// Whether a box lies in a container, within a tolerance, in X and Y; false for an empty container.
bool IsBoxInsideBox(double tolerance, const VekMathBox& container, const VekMathBox& box);
/// +1 when the tray holds the box's low corner and not its high one, -1 the other way round, else 0 (in X and Y).
int ClassifyBoxCornersInTray(const VekMathBox& tray, const VekMathBox& box);
