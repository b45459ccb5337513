#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <vector>

#include "modeling/hidden_line/screen_arrangement.h"

namespace vek::hidden_line {

/// Visibility codes of the hidden-line computer: a stretch that is seen, one that is not on the silhouette (a gap),
/// and one that the matter of the scene hides.
enum class Occlusion { kVisible = 0, kGap = 1, kHidden = 3 };

/// The largest tolerance of the vertices, edges and faces of a shape.
double LargestTolerance(const TopoDS_Shape& shape);

/// The candidate outline curves of a scene: the reflect lines of every face, and the edges, or only those where the
/// faces meet at an angle and the free ones. Reflect lines are traced to `resolution`.
std::vector<CurvePiece> OutlineCandidates(const TopoDS_Shape& scene, const View& view, bool sharp_edges_only,
                                          double resolution);

}  // namespace vek::hidden_line
