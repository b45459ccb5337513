// The gap that the bridge records between an edge's curve and its p-curve, against dense sampling, and the
// p-curves it projects onto planes.

#include "occt/trim_curve.h"

#include <gtest/gtest.h>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <algorithm>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

namespace {

struct LineCase {
  const char* name;
  gp_Pnt plane_origin;
  gp_Dir plane_normal;
  gp_Pnt line_start;
  gp_Dir line_direction;
  gp_Pnt2d pcurve_start;
  gp_Dir2d pcurve_direction;
};

double SampledGap(const Geom_Curve& curve, const Geom2d_Curve& pcurve, const Geom_Surface& surface, double low,
                  double high) {
  constexpr int kSamples = 20000;
  double gap = 0;
  for (int i = 0; i <= kSamples; ++i) {
    const double t = low + (high - low) * i / kSamples;
    const gp_Pnt2d uv = pcurve.Value(t);
    gap = std::max(gap, surface.Value(uv.X(), uv.Y()).Distance(curve.Value(t)));
  }
  return gap;
}

// A line against a line in a plane's parameters: the gap is greatest at an end, however the two lie, wherever it
// grows, shrinks or passes through nought between them.
TEST(GapMeasureTest, ALineOnAPlaneIsMeasuredExactly) {
  const LineCase cases[] = {
      {"parallel above the plane", {0, 0, 0}, {0, 0, 1}, {0, 0, 0.2}, {1, 0, 0}, {0, 0}, {1, 0}},
      {"drifting away", {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0}, {1, 0.01}},
      {"crossing in the middle", {0, 0, 0}, {0, 0, 1}, {0, 0, -0.3}, {1, 0, 0.06}, {0, 0}, {1, 0}},
      {"crossing off the middle", {0, 0, 0}, {0, 0, 1}, {0, 0.2, 0}, {1, -0.05, 0}, {0, 0}, {1, 0}},
      {"tilted plane", {1, 2, 3}, {1, 1, 1}, {1.1, 2, 2.9}, {1, -1, 0.02}, {0.1, -0.2}, {1, 0.3}},
  };
  for (const LineCase& test : cases) {
    SCOPED_TRACE(test.name);
    const Handle(Geom_Plane) plane = new Geom_Plane(gp_Pln(gp_Ax3(test.plane_origin, test.plane_normal)));
    const Handle(Geom_Line) line = new Geom_Line(test.line_start, test.line_direction);
    const Handle(Geom2d_Line) pcurve = new Geom2d_Line(test.pcurve_start, test.pcurve_direction);
    const double expected = SampledGap(*line, *pcurve, *plane, 0, 10);
    EXPECT_NEAR(vek::occt::MeasureGap(line, pcurve, plane, {0, 10}), expected, 1e-12);
    // A trimmed line is still a line.
    const Handle(Geom_Curve) trimmed = new Geom_TrimmedCurve(line, -5, 15);
    EXPECT_NEAR(vek::occt::MeasureGap(trimmed, pcurve, plane, {0, 10}), expected, 1e-12);
  }
}

}  // namespace

// The curve a plane is given for an edge is the orthogonal projection, point for point at the same parameter, for
// lines in the plane and leaning out of it, polynomial and rational curves, and curves of any other kind.
TEST(GapMeasureTest, ACurveIsProjectedOnAPlaneAtItsOwnParameter) {
  const gp_Pln frame(gp_Ax3(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 1), gp_Dir(1, -1, 0)));
  const Handle(Geom_Plane) plane = new Geom_Plane(frame);
  const gp_Dir x = frame.XAxis().Direction(), y = frame.YAxis().Direction(), normal = frame.Axis().Direction();
  const gp_Pnt origin = frame.Location();
  const auto on_plane = [&](double a, double b, double lift) {
    return origin.Translated(a * gp_Vec(x) + b * gp_Vec(y) + lift * gp_Vec(normal));
  };
  TColgp_Array1OfPnt poles(1, 4);
  poles(1) = on_plane(0, 0, 0.01), poles(2) = on_plane(1, 2, -0.02), poles(3) = on_plane(3, 1, 0.03);
  poles(4) = on_plane(4, 3, 0);
  TColStd_Array1OfReal weights(1, 4);
  weights(1) = 1, weights(2) = 2, weights(3) = 0.5, weights(4) = 1;
  TColStd_Array1OfReal knots(1, 2);
  knots(1) = -1, knots(2) = 2;
  TColStd_Array1OfInteger multiplicities(1, 2);
  multiplicities.Init(4);
  struct Case {
    const char* name;
    Handle(Geom_Curve) curve;
    double first, last;
  };
  const Case cases[] = {
      {"line in the plane", new Geom_Line(on_plane(1, 1, 0), gp_Vec(on_plane(2, 3, 0), origin)), -4, 7},
      {"line leaning out", new Geom_Line(on_plane(1, 1, 0.1), gp_Vec(origin, on_plane(2, 3, 0.3))), -4, 7},
      {"trimmed line", new Geom_TrimmedCurve(new Geom_Line(on_plane(0, 1, 0), gp_Dir(x)), 2, 5), 2, 5},
      {"Bezier", new Geom_BezierCurve(poles), 0, 1},
      {"rational Bezier", new Geom_BezierCurve(poles, weights), 0, 1},
      {"rational B-spline", new Geom_BSplineCurve(poles, weights, knots, multiplicities, 3), -1, 2},
      {"tilted circle", new Geom_Circle(gp_Ax2(on_plane(1, 1, 0.2), gp_Dir(1, 1, 0.9)), 2), 0.3, 2.5},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Handle(Geom2d_Curve) pcurve = vek::occt::ProjectedOnPlane(test.curve, test.first, test.last, *plane);
    ASSERT_FALSE(pcurve.IsNull());
    for (int i = 0; i <= 50; ++i) {
      const double t = test.first + (test.last - test.first) * i / 50;
      const gp_Vec offset(origin, test.curve->Value(t));
      const gp_Pnt2d uv = pcurve->Value(t);
      EXPECT_NEAR(uv.X(), offset.Dot(gp_Vec(x)), 1e-9);
      EXPECT_NEAR(uv.Y(), offset.Dot(gp_Vec(y)), 1e-9);
    }
  }
}

// The gap to the offset of a spline, whose p-curves run along its bounds: a flat patch, tilted, offset to a plane at a
// known height above a line, and a curved one against dense sampling of the offset surface itself.
TEST(GapMeasureTest, TheOffsetOfASplineIsMeasuredAlongItsBounds) {
  const gp_Ax3 frame(gp_Pnt(1, -2, 3), gp_Dir(0.2, -0.3, 1), gp_Dir(1, 0, -0.2));
  const gp_Vec x(frame.XDirection()), y(frame.YDirection()), normal(frame.Direction());
  const auto point = [&](double a, double b, double lift) {
    return frame.Location().Translated(a * x + b * y + lift * normal);
  };
  const auto patch = [&](double bulge) {
    TColgp_Array2OfPnt poles(1, 3, 1, 3);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) poles(i, j) = point(5.0 * (i - 1), 4.0 * (j - 1), i == 2 && j == 2 ? bulge : 0);
    }
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0, knots(2) = 1;
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.Init(3);
    return Handle(Geom_Surface)(new Geom_OffsetSurface(
        new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 2, 2), 1.5));
  };
  struct Run {
    const char* name;
    gp_Pnt2d from, to;
  };
  const Run runs[] = {
      {"along v = 0", {0, 0}, {1, 0}}, {"along u = 1", {1, 0}, {1, 1}}, {"across the middle", {0.2, 0.1}, {0.9, 0.7}}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const Handle(Geom2d_Line) pcurve = new Geom2d_Line(run.from, gp_Vec2d(run.from, run.to));
    const double length = run.from.Distance(run.to);
    // On the flat patch the offset is the plane 1.5 above it: a segment 0.25 above that, on the p-curve's parameter,
    // stays 0.25 away.
    const gp_Pnt start = point(5 * 2 * run.from.X(), 4 * 2 * run.from.Y(), 1.75);
    const gp_Pnt end = point(5 * 2 * run.to.X(), 4 * 2 * run.to.Y(), 1.75);
    TColgp_Array1OfPnt ends(1, 2);
    ends(1) = start, ends(2) = end;
    TColStd_Array1OfReal range(1, 2);
    range(1) = 0, range(2) = length;
    TColStd_Array1OfInteger twice(1, 2);
    twice.Init(2);
    const Handle(Geom_Curve) above = new Geom_BSplineCurve(ends, range, twice, 1);
    EXPECT_NEAR(vek::occt::MeasureGap(above, pcurve, patch(0), {0, length}), 0.25, 1e-12);
    // Over the bulge the gap varies smoothly; the measure's steps find its greatest value closely.
    const Handle(Geom_Surface) curved = patch(2);
    const double expected = SampledGap(*above, *pcurve, *curved, 0, length);
    const double measured = vek::occt::MeasureGap(above, pcurve, curved, {0, length});
    EXPECT_LE(measured, expected + 1e-12);
    EXPECT_GE(measured, expected - 1e-3 * expected);
  }
}
