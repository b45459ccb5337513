#pragma once

#include <Bnd_Box.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <memory>
#include <vector>

#include "modeling/hidden_line/screen_arrangement.h"

namespace vek::hidden_line {

/// Visibility codes of the hidden-line computer.
enum class Occlusion { kVisible = 0, kHidden = 3 };

/// The largest tolerance of the vertices, edges and faces of a shape.
double LargestTolerance(const TopoDS_Shape& shape);

/// Answers what the matter of a scene covers or hides, by casting lines through it.
class SceneRays {
 public:
  SceneRays(const TopoDS_Shape& scene, const ScreenView& screen, double size);

  /// The largest tolerance of the scene's cells.
  double GetTolerance() const { return tolerance_; }
  /// Does the line of sight through this screen point meet matter?
  bool Covers(const gp_Pnt2d& screen_point);
  /// Does matter stand between this point of the scene and the observer? With `own`, the faces that the point lies
  /// on, a sliver of them that the line of sight grazes close to the point hides nothing.
  Occlusion Sees(const gp_Pnt& point, const std::vector<TopoDS_Face>* own = nullptr);

 private:
  struct Hit {
    double w;  ///< the parameter along the line
    const TopoDS_Face* face;
  };
  /// The points where the line meets the faces within [low, high], or only whether it meets one.
  std::vector<Hit> Cast(const gp_Lin& line, double low, double high, bool first_only);

  const ScreenView& screen_;
  double size_;
  double tolerance_ = 0;
  // One intersector a face, built when a line first passes through the face's box: most lines of sight cross few.
  std::vector<TopoDS_Face> faces_;
  std::vector<Bnd_Box> boxes_;
  std::vector<std::unique_ptr<IntCurvesFace_Intersector>> intersectors_;
};

/// The candidate outline curves of a scene: the reflect lines of every face, and the edges, or only those where the
/// faces meet at an angle and the free ones.
std::vector<CurvePiece> OutlineCandidates(const TopoDS_Shape& scene, const View& view, bool sharp_edges_only);

}  // namespace vek::hidden_line
