// The canonical curves of the sides of each wall, and the kinds of wall they allow.

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces.h>

#include <BRep_Tool.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopLoc_Location.hxx>
#include <algorithm>
#include <cmath>

#include "geometry/occt/from_occt.h"
#include "geometry/occt/to_occt.h"
#include "modeling/thick/side_surf_rep.h"

namespace vek::thick {
namespace {

// Peels off trim after trim, since a type test on a trimmed curve would see the wrapper and not
// the line or circle beneath. The bounds go with the trims, so a caller that needs a range must
// take it from elsewhere. A null handle comes back null.
Handle(Geom2d_Curve) Unwrapped(Handle(Geom2d_Curve) curve) {
  while (const Handle(Geom2d_TrimmedCurve) trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve))
    curve = trimmed->BasisCurve();
  return curve;
}

Handle(Geom_Curve) Unwrapped(Handle(Geom_Curve) curve) {
  while (const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve))
    curve = trimmed->BasisCurve();
  return curve;
}

Handle(Geom_Surface) Unwrapped(Handle(Geom_Surface) surface) {
  while (const Handle(Geom_RectangularTrimmedSurface) trimmed =
             Handle(Geom_RectangularTrimmedSurface)::DownCast(surface))
    surface = trimmed->BasisSurface();
  return surface;
}

/// Whether a profile curve lies in a plane whose normal is along `direction`.
bool IsPlanarAcross(const Handle(Geom_Curve) & profile, const gp_Dir& direction, double tolerance) {
  const Handle(Geom_Curve) curve = Unwrapped(profile);
  // A straight profile passes even when it is oblique to the direction: its extrusion is flat, so
  // the surface normals along it are parallel.
  if (curve->IsKind(STANDARD_TYPE(Geom_Line))) return true;
  // A planar curve: every sample at one height along the direction.
  constexpr int kSamples = 32;
  // The range comes from the profile as given, because unwrapping drops its bounds. An infinite
  // end would make the sample points meaningless.
  const double first = profile->FirstParameter(), last = profile->LastParameter();
  if (Precision::IsInfinite(first) || Precision::IsInfinite(last)) return false;
  const gp_XYZ base = profile->Value(first).XYZ();
  for (int i = 1; i <= kSamples; ++i) {
    const gp_XYZ point = profile->Value(first + (last - first) * i / kSamples).XYZ();
    if (std::abs((point - base).Dot(direction.XYZ())) > tolerance) return false;
  }
  return true;
}

}  // namespace

// Returns 0, 1 or 2, the number of sides left with a positive tolerance. A side without edges is
// skipped and keeps its earlier state.
int VekSideSurfRep::ComputeCurveApproximations(const SideContext& context) {
  int found = 0;
  for (short side = 0; side < 2; ++side) {
    if (GetNbEdges(side) > 0 && ComputeCurveApproximation(side, context)) ++found;
  }
  return found;
}

// Fills the side's curve, p-curve, ranges and support, which `ComputeSurfaceType` then reads. The
// result is whether the side's tolerance is positive; here only a canonical curve found raises it,
// and an early exit returns what the tolerance already implied.
bool VekSideSurfRep::ComputeCurveApproximation(short k, const SideContext& context) {
  SideApproximation& side = sides[k];
  const int n = GetNbEdges(k);
  if (n < 1) return side.tolerance > 0;
  // Every edge of the side must lie on one edge curve; the range is what they cover of it.
  TopoDS_Face face;
  Handle(Geom_Curve) shared;
  TopLoc_Location shared_location;
  double low = 0, high = 0;
  for (int i = 0; i < n; ++i) {
    // Cleared before any later exit, so that no curve of an earlier run survives and the null test
    // at the end can tell whether the search succeeded.
    side.best_curve.Nullify();
    const TopoDS_Edge edge = GetEdge(k, i);
    face = context.face_along(edge);
    if (face.IsNull()) FailSideFace(50103, "a side edge bounds no face of the skins");
    TopLoc_Location location;
    double first = 0, last = 0;
    const Handle(Geom_Curve) own = BRep_Tool::Curve(edge, location, first, last);
    if (own.IsNull()) FailSideFace(50103, "a side edge has no curve");
    // Handles are compared, not geometry: two equal but separate curves do not count as shared.
    // The location must match too, as one curve placed twice lies in two places.
    if (i > 0 && (own != shared || !(location == shared_location))) return side.tolerance > 0;
    shared = own;
    shared_location = location;
    // Edges over [0, 2] and [2, 5] give [0, 5]. The inner min and max also take in a range given
    // backwards.
    low = i == 0 ? std::min(first, last) : std::min({low, first, last});
    high = i == 0 ? std::max(first, last) : std::max({high, first, last});
  }
  const TopoDS_Edge last_edge = GetEdge(k, n - 1);
  double pfirst = 0, plast = 0;
  // The last edge's p-curve stands for the whole side, over low to high and not over its own
  // range, since all the edges share one curve.
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(last_edge, face, pfirst, plast);
  const Handle(Geom_Surface) surface = Unwrapped(BRep_Tool::Surface(face));
  side.horizontal_pcurve = pcurve;
  side.wall_support = surface;
  side.orientation = 1;  // a p-curve shares its edge's parameter
  const Handle(Geom2d_Curve) basis = pcurve.IsNull() ? pcurve : Unwrapped(pcurve);
  const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface);
  // Lines and circles are canonical already, and the search needs a planar support, so it runs
  // only for other curves on a plane.
  if (!pcurve.IsNull() && !plane.IsNull() && !basis->IsKind(STANDARD_TYPE(Geom2d_Line)) &&
      !basis->IsKind(STANDARD_TYPE(Geom2d_Circle))) {
    VekGeoFactory& factory = context.factory;
    VekFactoryScope scope(factory);  // the imported and canonical curves go with it
    // A plane is unbounded, so it is imported with large finite limits.
    const geometry::ImportedSurface support = geometry::FromOcct(factory, plane, {{-1e9, 1e9}, {-1e9, 1e9}});
    geometry::ImportedCurve input;
    if (context.levels.simplifies_pcurve) {
      const geometry::ImportedPCurve on_plane =
          geometry::FromOcct2d(*support.surface, support.map, pcurve, {low, high});
      input = {on_plane.curve, on_plane.map};
    } else {
      input = geometry::FromOcct(factory, BRep_Tool::Curve(last_edge, pfirst, plast), {low, high});
    }
    const std::unique_ptr<VekCurveToCanonic> canonic =
        VekCreateCurveToCanonic(factory, nullptr, *input.curve, input.curve->GetLimits(), support.surface, 1);
    canonic->Run();
    if (const VekCurve* best = canonic->GetResult()) {
      const geometry::OcctCurve exact = geometry::ToOcct(*best);
      side.best_curve = exact.handle;
      // The exported curve may run on another parameter than the kernel's, so the limits go
      // through its map before they are stored.
      side.best_first = exact.map.ToOcct(best->GetLimits().low);
      side.best_last = exact.map.ToOcct(best->GetLimits().high);
      side.tolerance = context.resolution;
      int orientation = 2;
      VekCrvLimits limits;
      if (const VekPCurve* best_pcurve = canonic->GetPResult(orientation, limits)) {
        const geometry::OcctCurve2d flat = geometry::ToOcct2d(*best_pcurve, support.map);
        side.best_pcurve = flat.handle;
        side.best_pfirst = flat.map.ToOcct(limits.low);
        side.best_plast = flat.map.ToOcct(limits.high);
        side.orientation = orientation;
      }
    }
  }
  // Without a canonical curve the original p-curve serves, over the edge range, which fits because
  // both share one parameter. The tolerance stays as it was.
  if (side.best_curve.IsNull()) {
    side.best_pcurve = pcurve;
    side.best_pfirst = low;
    side.best_plast = high;
  }
  return side.tolerance > 0;
}

// Compares only the end points, which settles the matter for a straight p-curve. A span of (0, 5)
// gives 1, constant u; (3, 0) gives 2, constant v; (3, 5) gives 0. A span of no length gives 1, as
// u is tested first.
int VekSideSurfRep::GetIsoParametricKind(const Handle(Geom2d_Curve) & pcurve, double first, double last,
                                         double tolerance) {
  if (pcurve.IsNull()) FailSideFace(50157, "no p-curve");
  const gp_Vec2d span(pcurve->Value(first), pcurve->Value(last));
  if (std::abs(span.X()) < tolerance) return 1;
  if (std::abs(span.Y()) < tolerance) return 2;
  return 0;
}

// Needs the support and p-curve that `ComputeCurveApproximation` stores. It only ever sets flags,
// so a side that matches no case keeps those it had.
void VekSideSurfRep::ComputeSurfaceType(short k, const SideContext& context) {
  SideApproximation& side = sides[k];
  if (!side.best_curve.IsNull() && Unwrapped(side.best_curve)->IsKind(STANDARD_TYPE(Geom_Line))) {
    side.is_plane = true;
    return;
  }
  if (side.best_pcurve.IsNull()) return;
  const Handle(Geom_Surface)& support = side.wall_support;
  const Handle(Geom2d_Curve) pcurve = Unwrapped(side.best_pcurve);
  const bool on_plane = support->IsKind(STANDARD_TYPE(Geom_Plane));
  // A bent p-curve gives a wall type only on a plane, whose constant normal sweeps it into a
  // cylinder over that curve, circular when the curve is a circle.
  if (!pcurve->IsKind(STANDARD_TYPE(Geom2d_Line))) {
    if (on_plane) {
      side.is_tab_cylinder = true;
      side.is_cylinder = pcurve->IsKind(STANDARD_TYPE(Geom2d_Circle));
    }
    return;
  }
  // The same small length as every other test of the thickening that a value is 0.
  const int kind = GetIsoParametricKind(side.best_pcurve, side.best_pfirst, side.best_plast,
                                        context.factory.GetTolerance().SmallLength());
  if (on_plane) {
    side.is_plane = true;
  } else if (support->IsKind(STANDARD_TYPE(Geom_CylindricalSurface))) {
    // Along a ruling the cylinder's normal is constant, and round a circle of constant v the
    // normals stay in the circle's plane. A helix, of kind 0, has neither property.
    side.is_plane = kind == 1 || kind == 2;
  } else if (support->IsKind(STANDARD_TYPE(Geom_ConicalSurface)) ||
             support->IsKind(STANDARD_TYPE(Geom_SphericalSurface)) ||
             support->IsKind(STANDARD_TYPE(Geom_ToroidalSurface))) {
    // The normals along a meridian, of constant u, lie in the meridian's plane. Along a circle of
    // constant v they generally sweep a cone, so kind 2 is left out.
    side.is_plane = kind == 1;
  } else if (const Handle(Geom_SurfaceOfLinearExtrusion) extrusion =
                 Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(support)) {
    // Constant u is a straight generator with one normal. Constant v is a copy of the profile,
    // whose normals are square to the extrusion direction and so share a plane only if the profile
    // is flat across it.
    side.is_plane =
        kind == 1 || (kind == 2 && IsPlanarAcross(extrusion->BasisCurve(), extrusion->Direction(), context.resolution));
  }
}

}  // namespace vek::thick
