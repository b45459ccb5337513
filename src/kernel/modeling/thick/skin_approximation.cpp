/*
 * Replaces the free-form faces of an offset skin by B-spline faces and checks the outcome.
 * ApproximateSkin first has the restriction note which edges touch no free-form face, then runs it
 * through a BRepTools_Modifier, which calls its New... methods back for the faces and edges.
 * Afterwards it walks the input faces again, records their images and measures the free-form ones
 * for continuity and distance. One test of what counts as free-form serves the noting, the
 * callbacks and the checks, so they agree on which faces change. SetApproximation validates the
 * two settings before they are stored.
 */
#include "modeling/thick/skin_approximation.h"

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/math/constants.h>
#include <vek/modeling/thick/thick.h>

#include <BRepTools.hxx>
#include <BRepTools_Modifier.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SweptSurface.hxx>
#include <ShapeCustom_BSplineRestriction.hxx>
#include <ShapeCustom_RestrictionParameters.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>

namespace vek::thick {
namespace {

[[noreturn]] void FailApproximation(const std::string& message) {
  VekThrow<VekTopOpInError>("TopOpInThickApproximationFailed", message);
}

// Peels trims until the downcast gives null, so a trim of a trim is also reduced to the surface
// beneath; a surface without a trim comes back as it is.
Handle(Geom_Surface) Basis(Handle(Geom_Surface) surface) {
  while (const Handle(Geom_RectangularTrimmedSurface) trimmed =
             Handle(Geom_RectangularTrimmedSurface)::DownCast(surface))
    surface = trimmed->BasisSurface();
  return surface;
}

/// Whether the surface is exact and smooth as it is: elementary, or an extrusion or revolution of a line or conic, or
/// an offset of one of these.
bool IsAnalytic(const Handle(Geom_Surface) & given) {
  // Trims come off first, because a trimmed cylinder would otherwise fail the downcasts below. An
  // offset is judged by its basis through recursion, so an offset of an offset of a plane still
  // counts as analytic.
  const Handle(Geom_Surface) surface = Basis(given);
  if (const Handle(Geom_OffsetSurface) offset = Handle(Geom_OffsetSurface)::DownCast(surface))
    return IsAnalytic(offset->BasisSurface());
  // Stays null unless the surface is swept. A swept surface is decided by its profile alone and
  // never reaches the second switch: an extruded circle is accepted, an extruded spline is not.
  Handle(Geom_Curve) profile;
  if (const Handle(Geom_SweptSurface) swept = Handle(Geom_SweptSurface)::DownCast(surface))
    profile = swept->BasisCurve();
  if (!profile.IsNull()) {
    switch (GeomAdaptor_Curve(profile).GetType()) {
      case GeomAbs_Line:
      case GeomAbs_Circle:
      case GeomAbs_Ellipse:
        return true;
      default:
        return false;
    }
  }
  switch (GeomAdaptor_Surface(surface).GetType()) {
    case GeomAbs_Plane:
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_Sphere:
    case GeomAbs_Torus:
      return true;
    default:
      return false;
  }
}

bool IsFreeForm(const TopoDS_Face& face) { return !IsAnalytic(BRep_Tool::Surface(face)); }

/// The approximation of the free-form faces only: the others keep their surfaces, and the edges that bound none of
/// the free-form faces keep their curves.
class FreeFormRestriction final : public ShapeCustom_BSplineRestriction {
 public:
  using ShapeCustom_BSplineRestriction::ShapeCustom_BSplineRestriction;

  /// Notes the edges of `skin` that bound no free-form face.
  void KeepEdgesOf(const TopoDS_Shape& skin) {
    // The map finds an edge regardless of its orientation, so the two opposite uses of an edge
    // shared by two faces fall under one key with both faces listed. An edge with no face has an
    // empty list, for which none_of is true, and is kept as well.
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(skin, TopAbs_EDGE, TopAbs_FACE, faces_of);
    for (int i = 1; i <= faces_of.Extent(); ++i) {
      const TopTools_ListOfShape& faces = faces_of(i);
      if (std::none_of(faces.begin(), faces.end(), [](const TopoDS_Shape& f) { return IsFreeForm(TopoDS::Face(f)); }))
        kept_.Add(faces_of.FindKey(i));
    }
  }

  Standard_Boolean NewSurface(const TopoDS_Face& face, Handle(Geom_Surface) & surface, TopLoc_Location& location,
                              Standard_Real& tolerance, Standard_Boolean& reversed_wires,
                              Standard_Boolean& reversed_face) override {
    // False tells the modifier that the face keeps its surface. The conversion flags alone would
    // not ensure this: they allow extrusions, revolutions and offsets, including those of lines
    // and conics.
    if (!IsFreeForm(face)) return Standard_False;
    return ShapeCustom_BSplineRestriction::NewSurface(face, surface, location, tolerance, reversed_wires,
                                                      reversed_face);
  }

  Standard_Boolean NewCurve(const TopoDS_Edge& edge, Handle(Geom_Curve) & curve, TopLoc_Location& location,
                            Standard_Real& tolerance) override {
    // An edge between a plane and a free-form face is not in the set, so its curve is approximated
    // along with the free-form side.
    if (kept_.Contains(edge)) return Standard_False;
    return ShapeCustom_BSplineRestriction::NewCurve(edge, curve, location, tolerance);
  }

  Standard_Boolean NewCurve2d(const TopoDS_Edge& edge, const TopoDS_Face& face, const TopoDS_Edge& new_edge,
                              const TopoDS_Face& new_face, Handle(Geom2d_Curve) & curve,
                              Standard_Real& tolerance) override {
    // The p-curve stays only where the edge's 3-D curve stays too. On a plane that borders a
    // free-form face it is passed on for approximation, as the shared edge's curve may change.
    if (kept_.Contains(edge) && !IsFreeForm(face)) return Standard_False;
    return ShapeCustom_BSplineRestriction::NewCurve2d(edge, face, new_edge, new_face, curve, tolerance);
  }

 private:
  TopTools_MapOfShape kept_;
};

/// The least continuity of a B-spline surface across its inner knots in either direction: its degree less the
/// knot's multiplicity; a Bezier patch has none and is smooth throughout.
int InnerContinuity(const Handle(Geom_Surface) & surface) {
  // Returns -1 for a surface that is neither a B-spline nor a Bezier patch, which fails whichever
  // continuity is asked.
  const Handle(Geom_BSplineSurface) spline = Handle(Geom_BSplineSurface)::DownCast(Basis(surface));
  if (spline.IsNull()) return Handle(Geom_BezierSurface)::DownCast(Basis(surface)).IsNull() ? -1 : 99;
  // Knots 1 and last are the ends and are skipped, so a spline of a single span keeps 99. Degree 9
  // with an inner knot of multiplicity 7 gives 9 - 7 = 2, enough for C2; multiplicity 8 gives 1,
  // enough for C1 only.
  int least = 99;
  for (int i = 2; i < spline->NbUKnots(); ++i) least = std::min(least, spline->UDegree() - spline->UMultiplicity(i));
  for (int i = 2; i < spline->NbVKnots(); ++i) least = std::min(least, spline->VDegree() - spline->VMultiplicity(i));
  return least;
}

/// The largest distance between the two surfaces at the same parameters, on a grid over the face's bounds.
double Deviation(const TopoDS_Face& face, const Handle(Geom_Surface) & exact,
                 const Handle(Geom_Surface) & approximated) {
  // 24 steps make 25 values each way, both bounds included, so 625 points are compared. As both
  // surfaces are taken at the same (u, v), a shift of the parameters counts as deviation even
  // where the shapes coincide.
  constexpr int kSamples = 24;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  double largest = 0;
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      const double u = u0 + (u1 - u0) * i / kSamples, v = v0 + (v1 - v0) * j / kSamples;
      largest = std::max(largest, exact->Value(u, v).Distance(approximated->Value(u, v)));
    }
  }
  return largest;
}

}  // namespace

TopoDS_Shape ApproximateSkin(const TopoDS_Shape& skin, const SkinApproximation& approximation, double resolution,
                             TopTools_DataMapOfShapeShape& images) {
  const GeomAbs_Shape continuity = approximation.continuity >= 2 ? GeomAbs_C2 : GeomAbs_C1;
  const double tolerance = approximation.tolerance;
  Handle(ShapeCustom_RestrictionParameters) kinds = new ShapeCustom_RestrictionParameters;
  kinds->ConvertPlane() = Standard_False;
  kinds->ConvertCylindricalSurf() = Standard_False;
  kinds->ConvertConicalSurf() = Standard_False;
  kinds->ConvertSphericalSurf() = Standard_False;
  kinds->ConvertToroidalSurf() = Standard_False;
  kinds->ConvertBezierSurf() = Standard_True;
  kinds->ConvertOffsetSurf() = Standard_True;
  kinds->ConvertExtrusionSurf() = Standard_True;
  kinds->ConvertRevolutionSurf() = Standard_True;
  kinds->ConvertCurve3d() = Standard_True;
  kinds->ConvertOffsetCurv3d() = Standard_True;
  kinds->ConvertCurve2d() = Standard_True;
  kinds->ConvertOffsetCurv2d() = Standard_True;
  constexpr int kMaxDegree = 9;
  constexpr int kMaxSegments = 1000;
  // The p-curves keep the surfaces' parameters: they are approximated to the same share of the tolerance.
  const Handle(FreeFormRestriction) restriction = new FreeFormRestriction(
      Standard_True, Standard_True, Standard_True, tolerance, std::min(tolerance, resolution) * 1e-3, continuity,
      continuity, kMaxDegree, kMaxSegments, Standard_True, Standard_False, kinds);
  // Must come before the modifier is constructed: that constructor already performs the
  // modification, and with an empty set every edge would be handed on for approximation.
  restriction->KeepEdgesOf(skin);
  TopoDS_Shape result;
  int number = 0;
  try {
    BRepTools_Modifier modifier(skin, restriction);
    if (!modifier.IsDone()) FailApproximation("Could not approximate the offset skin's faces");
    result = modifier.ModifiedShape(skin);
    for (TopExp_Explorer faces(skin, TopAbs_FACE); faces.More(); faces.Next()) {
      // Counts every face from 1 in explorer order, the analytic ones included, so the number in a
      // message is the face's place in the whole skin.
      ++number;
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      const TopoDS_Face image = TopoDS::Face(modifier.ModifiedShape(face));
      // Bound before the free-form test, so the map also covers the faces that keep their
      // surfaces. When a later face fails, the entries made so far remain in the caller's map.
      images.Bind(face, image);
      if (!IsFreeForm(face)) continue;
      const Handle(Geom_Surface) exact = BRep_Tool::Surface(face), approximated = BRep_Tool::Surface(image);
      const int inner = InnerContinuity(approximated);
      // Checked on the resulting knots, since IsDone does not tell which continuity was reached.
      // With C2 asked, an inner value of 1 throws.
      if (inner < approximation.continuity) {
        FailApproximation(VekText("Face ", number, " of the offset skin could not be approximated by a surface of ",
                                  "continuity C", approximation.continuity));
      }
      const double deviation = Deviation(face, exact, approximated);
      // A deviation equal to the tolerance passes. It is the largest at the sampled points, not a
      // bound between them.
      if (deviation > tolerance) {
        FailApproximation(VekText("Face ", number, " of the offset skin could not be approximated within ", tolerance,
                                  ": its approximation lies ", deviation, " from it"));
      }
    }
  } catch (const Standard_Failure& failure) {
    // Failures raised by the geometry library, in the modification or in the checks, leave under
    // the same error code as the function's own refusals.
    FailApproximation(VekText("Could not approximate the offset skin's faces: ", failure.GetMessageString()));
  }
  return result;
}

}  // namespace vek::thick

void VekThick::SetApproximation(int continuity, double tolerance) {
  if (continuity != 1 && continuity != 2)
    VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                              VekText("an approximation of continuity C", continuity, ": only C1 and C2 are offered"));
  // Written as a negated condition so that NaN, for which every comparison is false, is rejected
  // together with zero, negative and too large values.
  if (!(tolerance > 0 && tolerance <= VekMathInfinite))
    VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("an approximation tolerance of ", tolerance,
                                                             ": it must be a positive finite length"));
  approximation_.emplace(continuity, tolerance);
}
