#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <deque>
#include <memory>
#include <vector>

#include "modeling/hidden_line/contours.h"
#include "modeling/hidden_line/sight_lines.h"

namespace vek::hidden_line {

/// What the probes read of a face, prepared once for all its edges.
struct PreparedFace {
  TopoDS_Face forward;
  double step = 0;  // how far inside the face, in (u, v), its facing is looked at
  Handle(BRepAdaptor_Surface) surface;
  bool edge_on = false;  // seen edge-on within the resolution everywhere
};

/// The faces of a scene as the edge probes read them, each prepared on first use. Faces that the lines of sight do
/// not number are prepared at every use.
class PreparedFaces {
 public:
  PreparedFaces(const SightLines& rays, const View& view, double resolution)
      : rays_(rays), view_(view), resolution_(resolution) {}

  const PreparedFace& Of(const TopoDS_Face& face);

 private:
  const PreparedFace& Prepare(const TopoDS_Face& face, PreparedFace& prepared) const;

  const SightLines& rays_;
  const View& view_;
  double resolution_;
  std::vector<std::unique_ptr<PreparedFace>> faces_;
  std::deque<PreparedFace> loose_;
};

}  // namespace vek::hidden_line
