#pragma once

#include <vek/math/plane.h>
#include <vek/modeling/hidden_line/view.h>

class VekBody;
class VekGeoFactory;
class VekNoxJournalList;
class VekSurface;

/// Projects the edges of a body onto a screen plane as a planar arrangement: along the view direction, or on the rays
/// from the eye. The images are split where they cross or where an end of one lies on another, their overlaps fused
/// into one edge, edge-on curves folded into the segments that they sweep and point images dropped; ends closer than
/// `gap` share one vertex. The result is a body of wires on the screen, which end where more than two edges meet; an
/// edge runs as the curve of its first origin does. For each new edge the journal gets one creation whose origins are
/// all the edges whose images run along it. Throws a kernel error when an image cannot be computed, and
/// "TopOpInSilhouetteOperator_ERR_8304" for a point that is not in front of the eye. The body is claimed; null when no
/// edge has an image. Seen from an eye, a positive `sphere_radius` puts the images on the sphere of that radius about
/// the eye instead, each where its ray meets it; the arrangement is the same. With a planar `support` on the screen
/// plane, or with that sphere as `support`, the edges run on their curves in its parameters.
VEK_API VekBody* VekCreateScreenArrangementProjection(VekGeoFactory& factory, const VekBody& edges,
                                                      const VekMathPlane& screen, const VekReflectView& view,
                                                      double gap, VekNoxJournalList& journal,
                                                      VekSurface* support = nullptr, double sphere_radius = 0);
