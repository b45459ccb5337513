#pragma once

#include <vek/modeling/hidden_line/view.h>

#include <BRepTopAdaptor_FClass2d.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <memory>
#include <optional>
#include <vector>

#include "modeling/hidden_line/border_polygons.h"

namespace vek::hidden_line {

/// The view in Open CASCADE terms.
struct View {
  VekReflectView::Kind kind;
  gp_Vec direction;
  gp_Pnt eye;
  gp_Vec linear, angular;

  explicit View(const VekReflectView& view);
  /// The view vector at a point of the scene, not normalised.
  gp_Vec At(const gp_Pnt& point) const;
};

/// A stretch of a curve between two of its parameters.
struct CurvePiece {
  Handle(Geom_Curve) curve;
  double first = 0, last = 0;
  /// On a traced reflect line: the same curve in the parameters of its surface, with the same parameter.
  Handle(Geom2d_Curve) on_surface = {};
};

/// The reflect lines of one face, trimmed to it. Closed forms on quadrics where they exist, else a traced zero set,
/// without the stretches that run along the face's parameter box within `resolution`.
std::vector<CurvePiece> FaceContours(const TopoDS_Face& face, const View& view, double resolution);

/// Whether, seen along a direction, every one of the `inside` points of the face has its image within `resolution` of
/// the image of the face's border: a face that stands so close to a surface swept by the lines of sight (a plane
/// written as a spline, seen edge-on) adds nothing to the outline that its border does not.
bool LiesOnItsBorderImage(const TopoDS_Face& face, const View& view, const std::vector<gp_Pnt>& inside,
                          double resolution);

/// Whether, seen along a direction, the face is seen edge-on within the resolution although its normal is not exactly
/// across the view: its normal leans so little that its image can be no wider than a few resolutions, and a grid of
/// its points projects within `resolution` of its border's image. A fillet's cylinder whose axis a model file wrote
/// 1e-7 off the view is such a face: its two end arcs have one image, and it covers nothing beyond it.
bool IsSeenEdgeOn(const TopoDS_Face& face, const View& view, double resolution);

/// Where points of a face's parameters lie: by the polygons of its border where they decide, else by Open CASCADE's
/// classifier, with a tolerance of 1e-9 of the face's parameter box, built the first time it is needed. Both bring the
/// points of a periodic surface into the face's period; the polygons call a point on the border only within half that
/// tolerance of a straight p-curve, where the classifier calls it so too.
class FaceInside {
 public:
  explicit FaceInside(const TopoDS_Face& face);
  ~FaceInside();
  FaceInside(const FaceInside&) = delete;
  FaceInside& operator=(const FaceInside&) = delete;

  TopAbs_State Perform(const gp_Pnt2d& uv) const;
  /// The distance in (u, v) within which a point counts as on the border.
  double Tolerance() const { return tolerance_; }

 private:
  TopoDS_Face face_;
  double tolerance_;
  std::unique_ptr<BorderPolygons> polygons_;
  mutable std::optional<BRepTopAdaptor_FClass2d> classifier_;
};

/// The stretches of a curve on the face's surface that lie inside the face.
std::vector<CurvePiece> ClipToFace(const CurvePiece& piece, const TopoDS_Face& face);
/// The same, with the face's classifier given, to be shared by all the curves of the face.
std::vector<CurvePiece> ClipToFace(const CurvePiece& piece, const TopoDS_Face& face, const FaceInside& inside);

}  // namespace vek::hidden_line
