// The gap that the bridge records between an edge's curve and its p-curve, against dense sampling.

#include "occt/trim_curve.h"

#include <gtest/gtest.h>
#include <Geom2d_Line.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <algorithm>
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
