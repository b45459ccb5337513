#pragma once

#include <IntCurvesFace_ShapeIntersector.hxx>
#include <TopoDS_Shape.hxx>
#include <memory>
#include <vector>

#include "modeling/hidden_line/screen_arrangement.h"

namespace vek::hidden_line {

/// Visibility codes of the hidden-line computer.
enum class Occlusion { kVisible = 0, kHidden = 3 };

/// Answers what the matter of a scene covers or hides, by casting lines through it.
class SceneRays {
 public:
  SceneRays(const TopoDS_Shape& scene, const ScreenView& screen, double size);

  /// The largest tolerance of the scene's cells.
  double GetTolerance() const { return tolerance_; }
  /// Does the line of sight through this screen point meet matter?
  bool Covers(const gp_Pnt2d& screen_point);
  /// Does matter stand between this point of the scene and the observer?
  Occlusion Sees(const gp_Pnt& point);

 private:
  const ScreenView& screen_;
  double size_;
  double tolerance_ = 0;
  IntCurvesFace_ShapeIntersector intersector_;
};

/// Gives every fragment of the arrangement its side: +1 when the shadow lies on its left only, -1 on its right only.
void TakeSides(ScreenArrangement& arrangement, SceneRays& rays);

/// The candidate outline curves of a scene: the reflect lines of every face, and the edges.
std::vector<CurvePiece> OutlineCandidates(const TopoDS_Shape& scene, const View& view, bool turning_edges_only);

}  // namespace vek::hidden_line
