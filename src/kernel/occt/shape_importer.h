#pragma once

#include <vek/topology/topology.h>

#include <TopoDS_Shape.hxx>
#include <vector>

namespace vek::occt {

class ShapeExporter;

struct ImportedShape {
  /// A vertex, edge or face, and the shape that it is or is a part of. The vertices and edges that cut closed edges and
  /// faces come from a shape of a higher dimension.
  struct Source {
    VekCell* cell;
    TopoDS_Shape shape;
  };

  VekBody* body = nullptr;  ///< new, claimed and not frozen
  std::vector<Source> sources;
};

/// Turns a shape into a body without seams or closed edges: its solids, then its skins, wires and points.
///
/// What `known` made and the shape still holds comes back as the same cells, surfaces and edge curves, none of which is
/// edited: an edge that comes to bound a face on another surface is replaced, and so are the faces round it.
ImportedShape ImportShape(VekGeoFactory& factory, const TopoDS_Shape& shape, const ShapeExporter* known = nullptr);

}  // namespace vek::occt
