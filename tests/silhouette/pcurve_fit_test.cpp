#include <gtest/gtest.h>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Face.hxx>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "modeling/split/pcurve_on_face.h"

namespace {

// A wall far from the origin: a profile of `spans` cubic spans one unit long, x from `kX` at the profile's own pace and
// z a random height at each pole, drawn along y. A curve on it runs along the profile at the same pace and goes off
// along y at a slope of 0.3 each way from `turn`, where it turns at a knot of multiplicity 3: the profile with that
// knot inserted, each pole moved along y by the slope's offset at its Greville abscissa, which a cubic reproduces
// exactly on each side of the knot.
struct Wall {
  static constexpr double kX = 80000, kY = 70000, kSlope = 0.3;
  Handle(Geom_Surface) surface;
  Handle(Geom_BSplineCurve) curve;

  Wall(int spans, double turn) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> height(9990, 10010);
    TColStd_Array1OfReal knots(1, spans + 1);
    TColStd_Array1OfInteger multiplicities(1, spans + 1);
    for (int k = 0; k <= spans; ++k) {
      knots(k + 1) = k;
      multiplicities(k + 1) = k == 0 || k == spans ? 4 : 1;
    }
    const int poles = spans + 3;
    // the Greville abscissae of uniform clamped cubic knots
    const auto greville = [&](int i) {
      const auto knot = [&](int j) { return std::clamp(j - 3, 0, spans); };
      return (knot(i + 1) + knot(i + 2) + knot(i + 3)) / 3.0;
    };
    TColgp_Array1OfPnt profile_poles(1, poles);
    for (int i = 0; i < poles; ++i) profile_poles(i + 1) = gp_Pnt(kX + greville(i), kY, height(random));
    const Handle(Geom_BSplineCurve) profile = new Geom_BSplineCurve(profile_poles, knots, multiplicities, 3);
    surface = new Geom_SurfaceOfLinearExtrusion(profile, gp_Dir(0, 1, 0));
    curve = Handle(Geom_BSplineCurve)::DownCast(profile->Copy());
    curve->InsertKnot(turn, 3);
    TColStd_Array1OfReal flat(1, curve->NbPoles() + 4);
    curve->KnotSequence(flat);
    for (int i = 1; i <= curve->NbPoles(); ++i) {
      const double g = (flat(i + 1) + flat(i + 2) + flat(i + 3)) / 3;
      curve->SetPole(i, curve->Pole(i).Translated(gp_Vec(0, kSlope * std::abs(g - turn), 0)));
    }
  }
};

// The largest distance between the curve and the image of its p-curve at many parameters, none of them the fit's.
double LargestGap(const Wall& wall, const Geom2d_Curve& pcurve, double first, double last) {
  double largest = 0;
  constexpr int kSteps = 20011;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = first + (last - first) * k / kSteps;
    const gp_Pnt2d uv = pcurve.Value(t);
    largest = std::max(largest, wall.surface->Value(uv.X(), uv.Y()).Distance(wall.curve->Value(t)));
  }
  return largest;
}

// A long curve of many spans on a wavy wall far from the origin, turning at a knot that lies on no even division of
// it: its p-curve keeps within a millionth of it, at the curve's own parameters, and turns where the curve does.
// The wall is given as a drawn profile and as the same surface in spline form, whose feet are searched for otherwise.
TEST(PCurveFit, FollowsALongCurveThatTurnsAtAKnot) {
  for (const double turn : {137.0 + 1 / std::sqrt(2.0), 1.0 / 3})
    for (const bool as_spline : {false, true}) {
      SCOPED_TRACE(testing::Message() << turn << (as_spline ? " as a spline" : ""));
      Wall wall(400, turn);
      if (as_spline)
        wall.surface = GeomConvert::SurfaceToBSplineSurface(
            new Geom_RectangularTrimmedSurface(wall.surface, 0.0, 400.0, -1000.0, 1000.0));
      const TopoDS_Face face = BRepBuilderAPI_MakeFace(wall.surface, 0, 400, -1000, 1000, 1e-7);
      const double first = wall.curve->FirstParameter(), last = wall.curve->LastParameter();
      double gap = -1;
      const Handle(Geom2d_Curve) pcurve = vek::split::PCurveOnFace(wall.curve, first, last, face, 1e-6, gap);
      ASSERT_FALSE(pcurve.IsNull());
      EXPECT_LE(gap, 1e-6);
      EXPECT_LE(LargestGap(wall, *pcurve, first, last), 1e-6);
      // on either side of the turn, the p-curve goes off along v at the slope of the curve
      constexpr double kStep = 1e-3;
      const double before = (pcurve->Value(turn).Y() - pcurve->Value(turn - kStep).Y()) / kStep;
      const double after = (pcurve->Value(turn + kStep).Y() - pcurve->Value(turn).Y()) / kStep;
      EXPECT_NEAR(before, -Wall::kSlope, 1e-6);
      EXPECT_NEAR(after, Wall::kSlope, 1e-6);
    }
}

// A curve that leaves the wall by far more than the tolerance gets no p-curve.
TEST(PCurveFit, RefusesACurveOffItsSurface) {
  const Wall wall(40, 17.5);
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(wall.surface, 0, 40, -1000, 1000, 1e-7);
  const Handle(Geom_BSplineCurve) lifted = Handle(Geom_BSplineCurve)::DownCast(wall.curve->Copy());
  lifted->SetPole(20, lifted->Pole(20).Translated(gp_Vec(1e-3, 0, 0)));
  double gap = -1;
  EXPECT_TRUE(
      vek::split::PCurveOnFace(lifted, lifted->FirstParameter(), lifted->LastParameter(), face, 1e-6, gap).IsNull());
  EXPECT_EQ(gap, -1);
}

}  // namespace
