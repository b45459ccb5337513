#pragma once

#include <vector>

#include "occt/shape_graph.h"

namespace vek::occt {

/// How the records of a shape graph make up the domains of a body.
struct ShapeDomains {
  struct FaceUse {
    int face;
    bool reversed;
  };
  using Shell = std::vector<FaceUse>;
  using Solid = std::vector<Shell>;  ///< the outer shell first

  std::vector<Solid> solids;
  std::vector<Shell> skins;             ///< each connected
  std::vector<ShapeGraph::Loop> wires;  ///< each a chain without branches
  std::vector<int> points;
};

/// Reads a shape into `graph` and cuts its seams and closed edges. The domains name only records that are not cut.
ShapeDomains ReadDomains(const TopoDS_Shape& shape, ShapeGraph& graph);

}  // namespace vek::occt
