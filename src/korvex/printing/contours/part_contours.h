#pragma once

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/geometry/factory.h>
#include <vek/topology/fwd.h>

#include <vector>

/// Footprints of exact bodies on the tray plane: the shadow of the bodies on the XY plane, its loops tessellated within
/// the sag into closed polygons. Chords cut curved boundaries, so a footprint may lie inside the exact shadow by up to
/// the sag. Everything is made on the caller's thread, in the factory given.
class VekPartContours {
 public:
  /// A loop of a shadow face: its outer boundary counter-clockwise, or a hole clockwise.
  struct Loop {
    VekNestingPolygon polygon;
    bool outer = true;
  };

  VekPartContours(VekGeoFactory& factory, const VekSoftwareConfiguration* configuration,
                  const VekNestingGeometryContext& context, double sag)
      : factory_(factory), configuration_(configuration), context_(context), sag_(sag) {}

  /// The loops of the faces of the bodies' shadow on the XY plane, face by face, outer loop first; only outer loops
  /// with `outer_only`. Nothing when the shadow cannot be made (the kernel's error is discarded).
  std::vector<Loop> ComputeShadowLoops(const std::vector<const VekBody*>& bodies, bool outer_only) const;

  /// The contour of the bodies: the union of the outer loops of their shadow, each grown by half the distance between
  /// parts, with, when holes are to be filled, the holes shrunk by that much (a hole that would vanish is kept as it
  /// is). Empty when the shadow has no outer loop.
  VekNestingPolygonSet ComputePartContour(const std::vector<const VekBody*>& bodies, double distance_between_parts,
                                          bool fill_holes) const;

 private:
  VekNestingPolygon TessellateLoop(const VekLoop& loop, const class VekNoxTessBody& tessellation) const;

  VekGeoFactory& factory_;
  const VekSoftwareConfiguration* configuration_;
  const VekNestingGeometryContext& context_;
  double sag_;
};
