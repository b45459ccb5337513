#pragma once

#include <TopAbs_State.hxx>
#include <TopoDS_Face.hxx>
#include <array>
#include <gp_Pnt2d.hxx>
#include <memory>
#include <optional>
#include <vector>

namespace vek::hidden_line {

/// A face's border in its parameters as polygons, each side of which is kept with a proven bound on how far the
/// p-curve that it stands for strays from it: the p-curves are cut into rational Bezier arcs with positive weights,
/// and those are halved until the control points of each lie close to its chord, so that the arc, which lies in the
/// hull of its control points, lies as close. A point farther than that bound from every side lies in the face exactly
/// when its winding number on the polygons is one. Where a point comes that close to a side, the arc is cut finer,
/// down to the classifier's tolerance, and the winding number taken on the finer sides. Nearer the border than that
/// the polygons do not decide, and the caller's own classifier has to answer, unless the point lies within half that
/// tolerance of a straight p-curve of the border, which the caller's classifier calls on it.
class BorderPolygons {
 public:
  /// Null when the border cannot be bounded so: a face without a wire, a p-curve that is not a line, a conic, a
  /// Bezier or a B-spline curve, a loop that does not close in the parameters, or loops whose orientations do not
  /// make one outer loop round its holes. `tolerance` is the tolerance in the parameters that the caller's classifier
  /// is given.
  static std::unique_ptr<BorderPolygons> Of(const TopoDS_Face& face, double tolerance);
  ~BorderPolygons();

  /// IN or OUT; ON within half the tolerance of a straight p-curve of the border, where the caller's classifier, given
  /// the tolerance, calls the point on it; or empty when the point lies too close to the border for the polygons to
  /// say. On a periodic surface the point stands for every point whole periods away: it is IN when one of those that
  /// fall in the polygons' box is.
  std::optional<TopAbs_State> Classify(const gp_Pnt2d& uv) const;

  struct Side {
    double u0, v0, u1, v1;  ///< from (u0, v0) to (u1, v1)
    double reach;           ///< the bound on the border's distance from the side, the tolerance included
    int arc = -1;           ///< the rational Bezier arc that the side stands for, -1 for a segment of the border
    bool straight = false;  ///< a straight p-curve of the border, which the side is
  };
  /// Control points in homogeneous coordinates, (w u, w v, w).
  using Arc = std::vector<std::array<double, 3>>;

 private:
  BorderPolygons() = default;
  void BuildGrid();
  /// The same for a point of the polygons' box, taken as it stands.
  std::optional<TopAbs_State> ClassifyInBox(double u, double v) const;

  /// The sides that an arc's side stands for, made as close to the arc as the tolerance; empty when that cannot be
  /// done. Made the first time a point comes within the coarse side's reach.
  const std::vector<Side>& Fine(int side) const;

  std::vector<Side> sides_;
  std::vector<Arc> arcs_;
  double fine_flatness_ = 0, slack_ = 0, on_border_ = 0;
  mutable std::vector<std::vector<Side>> fine_;  // by side
  mutable std::vector<char> refined_;
  double u0_ = 0, u1_ = 0, v0_ = 0, v1_ = 0;  // the polygons' box, widened by their reach
  // Where the surface is periodic, points this near the ends of the box may stand for points a period away.
  double u_margin_ = -1, v_margin_ = -1;  // negative: not periodic
  double u_period_ = 0, v_period_ = 0;
  // Beyond the box of a periodic surface, the caller's classifier may call points this near it on the border.
  double u_near_ = 0, v_near_ = 0;
  // A grid over the box: the sides whose widened boxes reach into each cell, and into each row.
  int columns_ = 1, rows_ = 1;
  double cell_u_ = 1, cell_v_ = 1;
  std::vector<std::vector<int>> cells_, rows_of_;
};

}  // namespace vek::hidden_line
