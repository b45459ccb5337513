#pragma once

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/geometry/factory.h>
#include <vek/occt/tessellate_param.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekNoxJournalList;

/// Footprints of exact bodies on the tray plane: the shadow of the bodies on the XY plane, its loops tessellated within
/// the sag into closed polygons. Chords cut curved boundaries, so a footprint may lie inside the exact shadow by up to
/// the sag. An outer loop is grown by an exact parallel of its wire on the XY plane before it is tessellated, so that
/// arcs stay arcs; where the kernel cannot make that parallel, the loop's polygon is grown instead. Everything is made
/// on the caller's thread, in the factory given, and what is made is removed again.
class VekPartContours {
 public:
  /// A loop of a shadow face: its outer boundary counter-clockwise, or a hole clockwise.
  struct Loop {
    VekNestingPolygon polygon;
    bool outer = true;
  };

  /// How curved edges become points. By default they give their chords, which cut them by up to the sag. With
  /// `parallel` ("TessellationParallel"), the chords of their parallel at the sag, away from the face, which enclose
  /// them; with `external` ("TessellationExtern"), a polyline of tangents round each of them, which encloses it too.
  struct Switches {
    bool parallel = false;
    bool external = false;
  };
  /// The switches of the process environment, read once.
  static Switches ProcessSwitches();

  VekPartContours(VekGeoFactory& factory, const VekSoftwareConfiguration* configuration,
                  const VekNestingGeometryContext& context, double sag, Switches switches = ProcessSwitches())
      : factory_(factory), configuration_(configuration), context_(context), sag_(sag), switches_(switches) {}

  /// The loops of the faces of the bodies' shadow on the XY plane, face by face, outer loop first; only outer loops
  /// with `outer_only`. Nothing when the shadow cannot be made (the kernel's error is discarded).
  std::vector<Loop> ComputeShadowLoops(const std::vector<const VekBody*>& bodies, bool outer_only) const;

  /// The contour of the bodies: the union of the outer loops of their shadow, each grown by half the distance between
  /// parts, with, when holes are to be filled, the holes shrunk by that much (a hole that would vanish is kept as it
  /// is). Empty when the shadow has no outer loop.
  VekNestingPolygonSet ComputePartContour(const std::vector<const VekBody*>& bodies, double distance_between_parts,
                                          bool fill_holes) const;

  /// The skin of the XY plane, within the plane's own limits, on which wires are offset; null, with a trace, when the
  /// kernel refuses it. It is the caller's to remove.
  VekBody* ProjectionOnXYPlan() const;
  /// The wire body offset on the screen by `distance`, away from the region that the wire bounds when it turns
  /// counter-clockwise seen from +Z (`outwards`), or into it. Null, with a trace, when the kernel's parallel fails. It
  /// is the caller's to remove.
  VekBody* ParallelWireBody(VekBody& wire, const VekBody& screen, double distance, bool outwards,
                            VekNoxJournalList* journal = nullptr) const;
  /// The closed polygon of the wire body's wire of largest XY box, each edge tessellated within the sag as the switches
  /// say; empty, with a trace, when the body has no such wire.
  VekNestingPolygon GetContourPointsFromWireBody(VekBody& wire) const;

  /// The closed wire of straight lines through the points; null when the kernel refuses it. It is the caller's.
  VekBody* CreateWireFromPoints(const std::vector<VekMathPoint>& points) const;
  /// The least distance between two bodies; 0 when the kernel cannot tell.
  static double ComputeWireDistance(const VekBody& a, const VekBody& b);

 private:
  /// The wire of a loop of a shadow face, null when the kernel cannot make it. It is the caller's.
  VekBody* BoundaryWire(const VekBody& shadow, const VekFace& face, const VekLoop& loop) const;
  /// The contour of the older kernel levels: the outer outlines merged one by one into a single wire, which is then
  /// grown; holes never count.
  VekNestingPolygonSet ComputeMergedContour(const std::vector<const VekBody*>& bodies, double d) const;
  /// Calls `visit` with the shadow, the face and each loop of the bodies' shadow, while the shadow lives.
  VekNoxTessellateParam TessellationParam() const;
  /// The closed polygon of a loop or wire, edge by edge in its direction.
  VekNestingPolygon TessellateChain(const VekEdgeChain& chain, const class VekNoxTessBody& tessellation) const;
  /// A polyline from the first point of a curved edge round its tessellation points (in the edge's direction of
  /// travel, with their parameters), up to but not including the last: corners where the tangents of a convex run
  /// meet, points kept where the curve turns back.
  /// The loop's polygon with each curved edge replaced by the chords of its parallel at the sag, away from the face;
  /// empty when the parallel cannot be made.
  VekNestingPolygon TessellateAwayFromFace(const VekBody& shadow, const VekFace& face, const VekLoop& loop,
                                           const VekBody& screen) const;
  /// The polygon of a wire body of one wire, each curved edge replaced by the chords of its parallel at the sag on the
  /// side `outwards` (see `ParallelWireBody`); empty when the parallel cannot be made.
  VekNestingPolygon TessellateWithParallel(VekBody& wire, const VekBody& screen, bool outwards) const;
  struct EdgePoints;
  static std::vector<VekMathPoint> GetExternalContourOfCurve(const EdgePoints& curve);
  template <class Visit>
  void VisitShadowLoops(const std::vector<const VekBody*>& bodies, bool outer_only, Visit visit) const;
  /// The outer loop of a shadow face grown by `distance`, through the parallel of its wire; empty when that fails.
  VekNestingPolygon GrowLoopExactly(const VekBody& shadow, const VekFace& face, const VekLoop& loop,
                                    const VekBody& screen, double distance) const;

  VekGeoFactory& factory_;
  const VekSoftwareConfiguration* configuration_;
  const VekNestingGeometryContext& context_;
  double sag_;
  Switches switches_;
};
