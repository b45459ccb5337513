/*
 * Checks that SpanCachedSurface gives exactly the points and first derivatives of
 * BRepAdaptor_Surface, on a moved B-spline face and on a sphere. One list of parameters drives
 * both evaluators in step, and its order matters because the span used near a knot can depend on
 * the call before. Reordering the list or the calls changes what is tested.
 */
#include <gtest/gtest.h>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <random>
#include <vector>

#include "modeling/hidden_line/span_cached_surface.h"

namespace {

using vek::hidden_line::SpanCachedSurface;

// A rational bicubic patch of 4 x 3 spans, with a double knot inside, on a face moved off its surface's frame.
TopoDS_Face SplineFace() {
  const int nu = 8, nv = 6;
  TColgp_Array2OfPnt poles(1, nu, 1, nv);
  TColStd_Array2OfReal weights(1, nu, 1, nv);
  for (int i = 1; i <= nu; ++i) {
    for (int j = 1; j <= nv; ++j) {
      poles(i, j) = gp_Pnt(i, j, std::sin(i) * std::cos(1.3 * j));
      // The weights cycle through 1, 1.1 and 1.2, so they do not cancel out and the patch stays
      // truly rational.
      weights(i, j) = 1 + 0.1 * ((i + 2 * j) % 3);
    }
  }
  TColStd_Array1OfReal u_knots(1, 4), v_knots(1, 4);
  TColStd_Array1OfInteger u_mults(1, 4), v_mults(1, 4);
  const double u_values[] = {0, 1.5, 2.25, 4}, v_values[] = {-1, 0.5, 0.75, 3};
  // The multiplicities must agree with the pole counts: their sum less the degree less one. In u
  // that is 12 - 3 - 1 = 8, in v 10 - 3 - 1 = 6; otherwise the surface's constructor throws.
  const int u_counts[] = {4, 2, 2, 4}, v_counts[] = {4, 1, 1, 4};
  for (int k = 0; k < 4; ++k) {
    u_knots(k + 1) = u_values[k];
    v_knots(k + 1) = v_values[k];
    u_mults(k + 1) = u_counts[k];
    v_mults(k + 1) = v_counts[k];
  }
  const Handle(Geom_BSplineSurface) surface =
      new Geom_BSplineSurface(poles, weights, u_knots, v_knots, u_mults, v_mults, 3, 3);
  // Trimmed inside the knot range, so the face's sides fall within spans while the inner knots
  // stay on the face.
  TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, 0.5, 3.5, -0.5, 2.5, 1e-7);
  gp_Trsf placement;
  placement.SetTransformation(gp_Ax3(gp_Pnt(1, -2, 3), gp_Dir(1, 1, 1), gp_Dir(1, -1, 0)));
  return TopoDS::Face(face.Moved(TopLoc_Location(placement)));
}

// Parameters that jump between spans, land on knots and the face's sides, and come within roundings of a knot from
// either side, where which span evaluates them depends on the span evaluated before.
std::vector<std::pair<double, double>> Walk(const BRepAdaptor_Surface& surface) {
  // A fixed seed, so that a failing point comes up again on the next run.
  std::mt19937 random(7);
  const double u0 = surface.FirstUParameter(), u1 = surface.LastUParameter();
  const double v0 = surface.FirstVParameter(), v1 = surface.LastVParameter();
  std::uniform_real_distribution<double> u(u0, u1), v(v0, v1);
  std::vector<std::pair<double, double>> walk;
  // Room for 2000 random points, 2 * 3 * 5 = 30 around the knots and 5 on the sides.
  walk.reserve(2040);
  for (int k = 0; k < 2000; ++k) walk.emplace_back(u(random), v(random));
  // The inner u knots of SplineFace; 0.75 below is one of its v knots. nextafter gives the
  // neighbouring double on either side of the knot.
  for (const double knot : {1.5, 2.25}) {
    for (const double at : {knot, std::nextafter(knot, 0.0), std::nextafter(knot, 9.0)}) {
      walk.emplace_back(at, 0.6);
      // Steps back into the span below, so that the next entry reaches `at` from there; for 1.5
      // this goes to 1.2 and back.
      walk.emplace_back(at - 0.3, 0.6);
      walk.emplace_back(at, 0.6);
      walk.emplace_back(at, 0.75);
      walk.emplace_back(at + 0.1, std::nextafter(0.75, 0.0));
    }
  }
  for (const double u_side : {u0, u1}) walk.emplace_back(u_side, 1.0);
  for (const double v_side : {v0, v1}) walk.emplace_back(2.0, v_side);
  walk.emplace_back(u0, v1);
  return walk;
}

TEST(SpanCachedSurfaceTest, EvaluatesEveryPointAsTheAdaptorDoes) {
  const TopoDS_Face spline = SplineFace();
  // A surface without spans, which must give equal results through the same class.
  const TopoDS_Face sphere = BRepBuilderAPI_MakeFace(
      new Geom_SphericalSurface(gp_Ax3(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 1)), 2), 0.1, 4, -1, 1, 1e-7);
  for (const TopoDS_Face& face : {spline, sphere}) {
    // Two adaptors, so that evaluating one cannot change any state that the other keeps between
    // calls.
    const BRepAdaptor_Surface reference(face), evaluated(face);
    const SpanCachedSurface spans(evaluated);
    for (const auto& [u, v] : Walk(reference)) {
      gp_Pnt expected, point;
      gp_Vec expected_du, expected_dv, du, dv;
      reference.D1(u, v, expected, expected_du, expected_dv);
      spans.D1(u, v, point, du, dv);
      // Bit for bit: the tracer's results must not move.
      ASSERT_EQ(point.X(), expected.X()) << u << " " << v;
      ASSERT_EQ(point.Y(), expected.Y()) << u << " " << v;
      ASSERT_EQ(point.Z(), expected.Z()) << u << " " << v;
      for (int c = 1; c <= 3; ++c) {
        ASSERT_EQ(du.Coord(c), expected_du.Coord(c)) << u << " " << v;
        ASSERT_EQ(dv.Coord(c), expected_dv.Coord(c)) << u << " " << v;
      }
      // Entries with v exactly 0.6 are the ones placed around the u knots. Shifting u by 0.2 there
      // makes Value move away from the point that D1 has just evaluated, for instance from 1.5 to
      // 1.7, and both evaluators make the same move.
      const gp_Pnt value = spans.Value(v == 0.6 ? u + 0.2 : u, v),
                   expected_value = reference.Value(v == 0.6 ? u + 0.2 : u, v);
      ASSERT_EQ(value.X(), expected_value.X());
      ASSERT_EQ(value.Y(), expected_value.Y());
      ASSERT_EQ(value.Z(), expected_value.Z());
    }
  }
}

}  // namespace
