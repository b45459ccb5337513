#pragma once

#include <Bnd_Box.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <functional>
#include <memory>
#include <vector>

#include "modeling/hidden_line/border_polygons.h"
#include "modeling/hidden_line/hidden_line.h"
#include "modeling/hidden_line/screen_arrangement.h"
#include "modeling/hidden_line/spline_rays.h"

namespace vek::hidden_line {

/// The lines of sight of a hidden-line computation: what the matter of a scene, or of one part of it, covers on the
/// screen, and what stands between a point and the observer. A B-spline or Bezier face is met through its pieces
/// (`SplineRays`), each point found classified in the face by the polygons of its border (`BorderPolygons`), or where
/// they do not decide by Open CASCADE's line-face intersector; other faces are met by that intersector itself. All are
/// built once for the face; a face is tried only where the line passes through its box, and for a view along a
/// direction the boxes are found on the screen through a grid of their images.
class SightLines {
 public:
  SightLines(const TopoDS_Shape& scene, const ScreenView& screen, double size);
  ~SightLines();

  /// The largest tolerance of the scene's cells.
  double GetTolerance() const { return tolerance_; }
  /// The number of a face of the scene, -1 for another face.
  int IndexOf(const TopoDS_Shape& face) const;
  /// Which faces of the scene belong to this part of it, by their numbers.
  std::vector<char> MembersOf(const TopoDS_Shape& part) const;

  /// Does the line of sight through this screen point meet one of the `members` faces (of all faces when null)?
  /// The faces `first` are tried before the others, `hint` before them; it becomes the face met. The answer does not
  /// depend on these.
  bool Covers(const gp_Pnt2d& screen_point, const std::vector<char>* members, int& hint,
              const std::vector<int>& first = {});
  /// Does matter stand between this point of the scene and the observer? With `own`, the faces that the point lies
  /// on, a sliver of them that the line of sight grazes close to the point hides nothing.
  Occlusion Sees(const gp_Pnt& point, const std::vector<TopoDS_Face>* own = nullptr);
  /// Does the line meet the face within [low, high], a point within the tolerance of its border counting as on it?
  bool Meets(int face, const gp_Lin& line, double low, double high);

 private:
  struct Hit {
    double w;  ///< the parameter along the line
    int face;
  };
  /// Tries one face; the hits are appended. Without `first_only`, the hits are all looked for until one that `decides`
  /// takes, when it is given.
  bool Try(int face, const gp_Lin& line, double low, double high, bool first_only, std::vector<Hit>& hits,
           const std::function<bool(const Hit&)>& decides = {});
  IntCurvesFace_Intersector& IntersectorOf(int face);
  /// The faces that a line of sight through this screen point may meet, in rising numbers.
  const std::vector<int>& Candidates(const gp_Pnt2d& screen_point) const;
  void BuildGrid();

  const ScreenView& screen_;
  double size_;
  double tolerance_ = 0;
  std::vector<TopoDS_Face> faces_;
  std::vector<Bnd_Box> boxes_;
  TopTools_IndexedMapOfShape numbers_;  // the first number of each face
  std::vector<int> number_of_;          // by the map's index
  // Built when a line first passes through the face's box: most lines of sight cross few.
  std::vector<std::unique_ptr<IntCurvesFace_Intersector>> intersectors_;
  std::vector<std::unique_ptr<IntCurvesFace_Intersector>> border_intersectors_;
  std::vector<std::unique_ptr<SplineRays>> splines_;
  std::vector<std::unique_ptr<BorderPolygons>> borders_;  // of the spline faces, where their borders can be bounded
  std::vector<char> spline_tried_;
  // The grid of the boxes' images on the screen; without one every face is a candidate.
  bool gridded_ = false;
  double x0_ = 0, y0_ = 0, cell_ = 1;
  int columns_ = 0, rows_ = 0;
  std::vector<std::vector<int>> cells_;
  std::vector<int> all_, outside_;  // every face; the faces whose image may reach beyond the grid
};

}  // namespace vek::hidden_line
