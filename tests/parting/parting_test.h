#pragma once

#include <korvex/parting/parting_line.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "kit/measures.h"

/// A test of the parting line made on the bodies of the test's own factory.
class PartingTest : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopPartingLine>;

  Operator Make(const VekBody& body) {
    return Operator(VekCreateTopPartingLine(&factory, &top_data, const_cast<VekBody*>(&body)));
  }

  /// The area of the faces on each side of the last run, and their number.
  struct Sides {
    double ahead = 0, behind = 0, along = 0;
    int faces = 0;
  };
  static Sides SidesOf(VekTopPartingLine& op) {
    VekListPtrVekFace faces;
    VekRawCollint sides;
    op.GetListOfFacesAndSides(faces, sides);
    Sides result;
    result.faces = faces.Size();
    for (int i = 1; i <= faces.Size(); ++i)
      (sides[i] > 0 ? result.ahead : sides[i] < 0 ? result.behind : result.along) += Area(*faces[i]);
    return result;
  }

  /// The ellipsoid x^2/a^2 + y^2/b^2 + z^2/c^2 = 1 as one rational NURBS surface: the unit sphere's, stretched.
  VekBody& NurbsEllipsoid(double a, double b, double c) {
    const double w = std::sqrt(0.5);
    const VekMathPoint circle[9] = {{1, 0, 0},   {1, 1, 0},  {0, 1, 0},  {-1, 1, 0}, {-1, 0, 0},
                                    {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}};
    const double circle_weights[9] = {1, w, 1, w, 1, w, 1, w, 1};
    // The meridian from the south pole to the north one, as (radius, height).
    const double meridian[5][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};
    const double meridian_weights[5] = {1, w, 1, w, 1};
    VekNurbsSurfaceData data;
    data.u_knots = VekKnotVector::Clamped(2, {0, 1, 2, 3, 4}, 2);
    data.v_knots = VekKnotVector::Clamped(2, {0, 1, 2}, 2);
    for (int i = 0; i < 9; ++i) {
      for (int j = 0; j < 5; ++j) {
        const double r = meridian[j][0];
        data.points.push_back({a * r * circle[i].x, b * r * circle[i].y, c * meridian[j][1]});
        data.weights.push_back(circle_weights[i] * meridian_weights[j]);
      }
    }
    return Skin(*factory.CreateNurbsSurface(data));
  }
};
