/*
 * Checks that curves, surfaces and curves on surfaces keep their shape on the way to Open CASCADE
 * and back. A conversion yields a handle or an imported object together with a map between the two
 * parameter ranges, and the tests compare both sides at the same fractions of the range through
 * that map. Exact conversions are held to tight tolerances, approximated ones to 2e-6. The last
 * tests cover imported forms with no direct counterpart, the choice of knots, and the translation
 * of exceptions.
 */
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <vek/geometry/clone_manager.h>
#include <vek/math/transformation.h>

#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"
#include "geometry/occt/to_occt.h"
#include "geometry/specimens.h"
#include "kit/errors.h"

namespace {

using namespace vek::geometry;

/// The specimens, and their scaled mirror images.
class OcctGeometryTest : public Specimens {
 protected:
  OcctGeometryTest() {
    VekTransfoManager manager(VekMathTransformation::Reflection(VekMathOIJ) * VekMathTransformation::Scaling({}, 2),
                              factory);
    // Loops over a copy, because push_back on the list being walked would invalidate its
    // iterators. Each list ends up twice as long.
    for (const VekCurve* curve : std::vector(curves)) curves.push_back(manager.ComputeImage(curve));
    for (const VekSurface* surface : std::vector(surfaces)) surfaces.push_back(manager.ComputeImage(surface));
  }

  // Compares the import with the Open CASCADE curve it came from, so an earlier approximation does
  // not count here. Equal fractions of both ranges must correspond under the map.
  void ExpectSameAsImport(const Handle(Geom_Curve) & theirs, const VekCrvLimits& range, double tolerance) {
    const auto [curve, map] = FromOcct(factory, theirs, range);
    for (const double fraction : kFractions) {
      const double t = curve->GetLimits().At(fraction);
      EXPECT_NEAR(map.ToOcct(t), range.At(fraction), 1e-10);
      EXPECT_TRUE(AreNear(curve->EvalPoint(t), FromOcct(theirs->Value(map.ToOcct(t))), tolerance));
    }
  }
};

TEST_F(OcctGeometryTest, CurvesGoThereAndBack) {
  int approximated = 0;
  for (const VekCurve* curve : curves) {
    SCOPED_TRACE(curve->GetPersistentTag());
    const OcctCurve theirs = ToOcct(*curve);
    const CurveAdaptor adaptor = Adapt(*curve, curve->GetLimits());
    approximated += theirs.error > 0;
    for (const double fraction : kFractions) {
      const double t = curve->GetLimits().At(fraction);
      EXPECT_TRUE(AreNear(FromOcct(theirs.handle->Value(theirs.map.ToOcct(t))), curve->EvalPoint(t),
                          theirs.error > 0 ? 2e-6 : 1e-10));
      // The chain rule: their derivative is by their parameter, and the factor is the rate of
      // their parameter against ours. If ours spans 5 while theirs spans 1, the factor is 0.2.
      EXPECT_TRUE(AreNear(FromOcct(adaptor.handle->DN(adaptor.map.ToOcct(t), 1)) * adaptor.map.factor,
                          curve->EvalFirstDeriv(t)));
    }
    ExpectSameAsImport(theirs.handle, theirs.map.ToOcct(curve->GetLimits()), 1e-10);
  }
  // Four in the original list, and the same four among the mirror images.
  EXPECT_EQ(approximated, 2 * 4);  // The helix, the diagonal of the patch and the curves on the torus and the sphere.
}

TEST_F(OcctGeometryTest, SurfacesAndTheirPCurvesGoThereAndBack) {
  for (VekSurface* surface : surfaces) {
    SCOPED_TRACE(surface->GetPersistentTag());
    const VekSurLimits& limits = surface->GetLimits();
    const OcctSurface theirs = ToOcct(*surface);
    const auto [back, back_map] = FromOcct(factory, theirs.handle, theirs.map.ToOcct(limits));
    EXPECT_EQ(back->GetType(), surface->GetType());
    const double tolerance = theirs.error > 0 ? 2e-6 : 1e-9;

    // A line, an ellipse and a rational quadratic with weights 1, 2, 1, placed by fractions of the
    // limits so that they suit each surface.
    const VekPCurve* pcurves[] = {
        factory.CreatePLine(*surface, limits.At(0.9, 0.1), limits.At(0.2, 0.7)),
        factory.CreatePEllipse(*surface, limits.Middle(), 0.5, 1, 0.3),
        factory.CreatePNurbs(
            *surface,
            {VekKnotVector::Bezier(2), {limits.At(0.1, 0.1), limits.At(0.9, 0.2), limits.At(0.5, 0.9)}, {1, 2, 1}})};
    for (const VekPCurve* pcurve : pcurves) {
      const auto [handle, map] = ToOcct2d(*pcurve, theirs.map);
      // Imported onto `back`, not the original surface, so it needs `back_map` to carry the
      // parameters over. The check below therefore maps t twice: to theirs, then to the import's.
      const auto [imported, imported_map] = FromOcct2d(*back, back_map, handle, map.ToOcct(pcurve->GetLimits()));
      for (const double fraction : kFractions) {
        const double t = pcurve->GetLimits().At(fraction);
        const gp_Pnt2d uv = handle->Value(map.ToOcct(t));
        EXPECT_TRUE(AreNear(FromOcct(theirs.handle->Value(uv.X(), uv.Y())), pcurve->EvalPoint(t), tolerance));
        EXPECT_TRUE(
            AreNear(imported->EvalPoint(imported_map.FromOcct(map.ToOcct(t))), pcurve->EvalPoint(t), tolerance));
      }
    }
  }
}

TEST_F(OcctGeometryTest, FormsThatWeLackAreImportedToo) {
  const Handle(Geom_Curve) circle = new Geom_Circle(gp_Ax2(), 3);
  const Handle(Geom_Curve) arc = new Geom_TrimmedCurve(circle, 1, 2);
  // The trimming wrapper is seen through: the arc arrives as a circle, not as a spline.
  EXPECT_TRUE(FromOcct(factory, arc, {1, 2}).curve->As<VekCircle>());
  ExpectSameAsImport(new Geom_OffsetCurve(ToOcct(*spline).handle, 0.2, gp::DY()), {1, 9}, 2e-6);

  TColgp_Array1OfPnt poles(1, 4);
  TColStd_Array1OfReal knots(1, 7);
  TColStd_Array1OfInteger multiplicities(1, 7);
  for (int i = 1; i <= 4; ++i) poles(i) = gp_Pnt(i, i * i, 0);
  for (int i = 1; i <= 7; ++i) knots(i) = i;
  // Single knots throughout, so the ends are not clamped. Four poles of degree 2 need 4 + 2 + 1 =
  // 7 knots, and the curve is defined only from the third knot to the fifth, which is the range 3
  // to 5.
  multiplicities.Init(1);
  ExpectSameAsImport(new Geom_BSplineCurve(poles, knots, multiplicities, 2), {3, 5}, 1e-10);

  const Handle(Geom_Surface) two_nappes = new Geom_ConicalSurface(gp_Ax3(), 0.5, 1);
  // The radius is 1 + v sin 0.5, zero near v = -2.09, so the range from -9 to -4 lies wholly on
  // the far nappe.
  const auto [beyond_apex, map] = FromOcct(factory, two_nappes, {{0, 3}, {-9, -4}});
  EXPECT_TRUE(AreNear(beyond_apex->EvalPoint(map.FromOcct(1, -5)), FromOcct(two_nappes->Value(1, -5))));
}

TEST_F(OcctGeometryTest, ImportedKnotsSpanTheLength) {
  const Handle(Geom_Curve) quarter = ToOcct(*BackwardQuarter()).handle;
  // Their parameter runs from 0 to 1; the default import stretches it to about the length of the
  // arc, while kKept leaves the span at 1.
  EXPECT_NEAR(FromOcct(factory, quarter, {0, 1}).curve->GetLimits().Span(), VekPIBY2, 1e-3);
  EXPECT_EQ(FromOcct(factory, quarter, {0, 1}, Knots::kKept).curve->GetLimits().Span(), 1);
}

// One exception comes from Open CASCADE, which refuses a direction of zero length, the other from
// the standard library, as `at` is out of range.
TEST(OcctGuardTest, ForeignExceptionsBecomeKernelErrors) {
  EXPECT_THAT([] { Guarded("make a direction", [] { return gp_Dir(0, 0, 0); }); }, ThrowsKernelError());
  EXPECT_THAT([] { Guarded("read", [] { return std::vector<int>().at(1); }); }, ThrowsKernelError());
}

}  // namespace
