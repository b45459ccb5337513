#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>
#include <utility>
#include <vector>

#include "modeling/hidden_line/hidden_line.h"
#include "modeling/hidden_line/prepared_faces.h"
#include "modeling/hidden_line/screen_arrangement.h"
#include "modeling/hidden_line/sight_lines.h"

namespace vek::hidden_line {

/// One use of an edge by a face: the face as it lies in its shell, and the edge as the face runs it.
struct EdgeUse {
  TopoDS_Face face;
  TopoDS_Edge edge;
};

/// What the observer sees at one point of an edge. The code is found later, for whole pieces of the outline.
struct PointState {
  bool silhouette = false;
  int side = 0;
  Occlusion code = Occlusion::kGap;
  bool directed = true;  // false where the image, as the edge runs at the point, has no direction: no side either
  bool operator==(const PointState&) const = default;
};

/// Reads, at points of one edge, whether the edge is on the silhouette and on which side of its image the matter of
/// its body lies.
class EdgeProbe {
 private:
  // One face of the edge as the probe reads it, prepared once.
  struct FaceSide {
    TopoDS_Face forward;
    Handle(Geom2d_Curve) pcurve;
    bool against = false;  // the forward face runs the edge against its p-curve
    bool flipped = false;  // the face is reversed in its shell
    bool edge_on = false;  // seen edge-on within the resolution everywhere
    double step = 0;       // how far inside the face, in (u, v), its facing is looked at
    Handle(BRepAdaptor_Surface) surface;
  };

 public:
  /// `rays` see the scene; the side is looked for `offset` away from the image on the screen, against the matter of
  /// the `body` faces alone (the edge's own body). Without them no side is looked for (the edge only bounds matter
  /// that hides). Screen points within `same_point` of each other are one.
  EdgeProbe(const std::vector<EdgeUse>& uses, const ScreenView& screen, PreparedFaces& prepared, SightLines* rays,
            const std::vector<char>* body, double offset, double same_point);

  /// The state at t; with `sided` false, or without rays for the body, the side is not looked for. Where the edge
  /// runs along the line of sight at t, so that its image would lie within `same_point` of one point if the whole edge
  /// ran as it does there, the image has no direction to tell its sides by (its direction would be rounding noise):
  /// the point is not `directed`, and has no side.
  PointState At(double t, bool sided = true);

  /// The side of the image that the body's matter covers at the first offset, from the farthest, where it covers one
  /// side only; 0 where there is none. Where the image runs close beside another stretch of the outline (the narrow
  /// tip of a see-through region), the body covers both sides at the first offset, and a sliver of matter may cover
  /// neither: the sides are looked at closer and closer. Where both are covered at first, knowing the faces' side s
  /// (0: unknown) saves lines of sight without changing the answer: while s is covered, the answer at that offset is
  /// s or undecided, so the other side is looked at only once s is not covered somewhere closer, for the offsets
  /// skipped on the way.
  int SideBeside(const gp_Pnt2d& image, const gp_Vec2d& along, double length, int faces_side);

  bool LooksForSides() const { return body_rays_ != nullptr; }

  /// The length the image would have if the whole edge ran as it does at t: the image's speed there times the edge's
  /// parameter range. Not above `same_point`, the point is not `directed`.
  double ImageReach(double t) const;

  /// Where the face is seen edge-on at the edge's point at t (the outline of a smooth surface), the side of the image
  /// on which the face folds: moving from the point along the view as it lies in the tangent plane, the surface leaves
  /// that plane by half its normal curvature in that direction times the step squared, toward its normal. 0 where the
  /// face is not edge-on at the scale of the step to `inside`, or does not bend across the view there (a plane, a
  /// cusp of the image).
  int FoldSide(const FaceSide& use, double t, const gp_Pnt& point, const gp_Pnt& inside, const gp_Vec2d& along) const;

  /// The side of the edge's image on which a screen point close to it lies: +1 on the left as the parameter rises,
  /// -1 on the right, 0 on it. The point is measured from the nearest point of the image near t, not from the tangent
  /// at t. Where a face is seen edge-on at the edge (the outline of a smooth surface), a point just inside it lies
  /// beside the image only by the second order of its step, and so does the bend of the image over the part of the
  /// step that runs along the edge; near a cusp, where the image bends sharply, the bend would decide.
  int SideOfImage(const gp_Pnt2d& point, double t) const;

  /// The faces that the edge bounds.
  std::vector<TopoDS_Face> Faces() const;

 private:
  // Whether the face turns toward the observer (+1), away (-1) or is seen edge-on (0) just inside it from the edge's
  // point at t; `inside` is that point.
  int FacingNear(const FaceSide& use, double t, gp_Pnt& inside) const;

  // The span of the parameter around t over which the image's direction is taken.
  std::pair<double, double> Span(double t) const;

  static constexpr int kNearestSteps = 8;  // Newton's steps toward the nearest point of the image

  const std::vector<EdgeUse>& uses_;
  const ScreenView& screen_;
  SightLines* body_rays_;
  const std::vector<char>* body_;
  std::vector<int> own_;     // the numbers of the edge's faces among the rays' faces
  int hints_[2] = {-1, -1};  // the faces last met on the left and on the right
  double offset_;
  double same_point_;
  Handle(Geom_Curve) curve_;
  double first_ = 0, last_ = 0;
  std::vector<FaceSide> faces_;
};

}  // namespace vek::hidden_line
