#pragma once

#include <string>

class VekBody;

/// What Open CASCADE's own checkers say of a body, after it went through a BREP file: a check that does not rest on
/// the kernel's body checker.
struct OcctVerdict {
  bool valid = false;          ///< BRepCheck_Analyzer finds nothing.
  bool self_crossing = false;  ///< Faces that meet away from the edges they share, by the self-interference mode of
                               ///< BOPAlgo_ArgumentAnalyzer.
  std::string faults;          ///< The kinds of faults found, for a failure's message.
};

/// `crossings` asks for the self-interference analysis too, which takes long on large models.
OcctVerdict CheckWithOcct(const VekBody& body, bool crossings = true);

class VekNoxTessBody;

/// How a tessellation's triangles face against the surfaces of their faces, by Open CASCADE's own evaluation of
/// those surfaces (after the body went through a BREP file) at the point nearest each triangle's centroid.
struct OcctFacing {
  int triangles = 0;    ///< All triangles of the body's faces.
  int folded = 0;       ///< Those whose normal lies more than a right angle from the surface's.
  int unjudged = 0;     ///< Those where the surface has no normal, at a pole or an apex.
  double farthest = 0;  ///< The greatest distance of a triangle's point from its face's surface, over the points of a
                        ///< grid of a quarter of each side on every triangle.
};

OcctFacing CheckFacingWithOcct(const VekBody& body, const VekNoxTessBody& tessellation);

/// What Open CASCADE's own reader makes of an IGES file: its faces (and those in no shell), its shells, its edges (and
/// the degenerate ones among them), its vertices, the area of its faces, and the largest tolerance of its edges: how
/// far apart the file's own curves of an edge are.
struct OcctIgesReading {
  int faces = 0, loose_faces = 0, shells = 0, edges = 0, degenerate_edges = 0, vertices = 0;
  double area = 0;
};

OcctIgesReading ReadIgesWithOcct(const std::string& path);
