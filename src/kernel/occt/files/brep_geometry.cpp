/*
 * Reads curve and surface records from the token reader and builds Open CASCADE geometry from
 * them. Each record opens with a type number that picks a case; the case reads its values in the
 * order of the text and hands them to a constructor. One template serves the curves of the plane
 * and those of space, with a traits struct supplying what differs. Trimmed and offset records hold
 * another record and swept surfaces hold a curve, so the readers recurse, to a bounded depth. They
 * share one token reader and move it forward, so a change in the order of reads changes the format
 * that is understood.
 */
#include "occt/files/brep_geometry.h"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <gp_Ax22d.hxx>

namespace vek::occt {
namespace {

// Also Open CASCADE's own limit for Bezier and B-spline degrees. A knot's multiplicity may be one
// more, 26.
constexpr int kMaxDegree = 25;
constexpr int kMaxNesting = 16;
constexpr double kUnitTolerance = 1e-3;

enum class CurveRecord { kLine = 1, kCircle, kEllipse, kParabola, kHyperbola, kBezier, kSpline, kTrimmed, kOffset };
enum class SurfaceRecord {
  kPlane = 1,
  kCylinder,
  kCone,
  kSphere,
  kTorus,
  kExtrusion,
  kRevolution,
  kBezier,
  kSpline,
  kTrimmed,
  kOffset
};

void RequireNear(double value, double expected) {
  if (std::abs(value - expected) > kUnitTolerance) BrepTokens::Reject("a frame is not orthonormal");
}

// Depth counts from 0, so 17 records may lie inside one another and an 18th is refused. Without
// the bound, a long run of trimmed or offset records could exhaust the call stack.
void RequireShallow(int depth) {
  if (depth > kMaxNesting) BrepTokens::Reject("geometry is nested too deeply");
}

gp_Dir ReadDirection(BrepTokens& in) {
  const gp_XYZ direction = ReadPoint(in).XYZ();
  // Leaves room for rounding: a length of 1.0005 passes, 0.9 does not. The conversion to gp_Dir
  // then scales to unit length, and a zero vector, which it could not scale, has been refused
  // here.
  RequireNear(direction.Modulus(), 1);
  return direction;
}

gp_Ax3 ReadFrame(BrepTokens& in) {
  const gp_Pnt origin = ReadPoint(in);
  const gp_Dir z = ReadDirection(in), x = ReadDirection(in), y = ReadDirection(in);
  // For unit vectors this product is 1 or -1 only if all three are perpendicular to one another,
  // so one test covers the three angles.
  RequireNear(std::abs(y.DotCross(z, x)), 1);
  gp_Ax3 frame(origin, z, x);
  // The constructor derives y from z and x: (0, 0, 1) and (1, 0, 0) give (0, 1, 0). If the file
  // says (0, -1, 0), the product is -1 and y is turned round, which keeps the frame left-handed.
  if (y.DotCross(z, x) < 0) frame.YReverse();
  return frame;
}

// What differs between the curves of the plane and those of space.
struct InSpace {
  using Point = gp_Pnt;
  using Curve = Geom_Curve;
  using Line = Geom_Line;
  using Circle = Geom_Circle;
  using Ellipse = Geom_Ellipse;
  using Parabola = Geom_Parabola;
  using Hyperbola = Geom_Hyperbola;
  using Bezier = Geom_BezierCurve;
  using Spline = Geom_BSplineCurve;

  static gp_Pnt Position(BrepTokens& in) { return ReadPoint(in); }
  static gp_Dir Direction(BrepTokens& in) { return ReadDirection(in); }
  static gp_Ax2 Frame(BrepTokens& in) {
    // gp_Ax2 is right-handed by definition, so it takes z and x and derives its own y.
    const gp_Ax3 frame = ReadFrame(in);
    return {frame.Location(), frame.Direction(), frame.XDirection()};
  }
  static Handle(Curve) Offset(BrepTokens& in, double distance, const auto& read_basis) {
    // The direction stands before the basis curve in the text, so it must be read before
    // `read_basis` is called.
    const gp_Dir reference = ReadDirection(in);
    return new Geom_OffsetCurve(read_basis(), distance, reference);
  }
};

struct InPlane {
  using Point = gp_Pnt2d;
  using Curve = Geom2d_Curve;
  using Line = Geom2d_Line;
  using Circle = Geom2d_Circle;
  using Ellipse = Geom2d_Ellipse;
  using Parabola = Geom2d_Parabola;
  using Hyperbola = Geom2d_Hyperbola;
  using Bezier = Geom2d_BezierCurve;
  using Spline = Geom2d_BSplineCurve;

  static gp_Pnt2d Position(BrepTokens& in) { return gp_Pnt2d{in.Real(), in.Real()}; }
  static gp_Dir2d Direction(BrepTokens& in) {
    const gp_XY direction = Position(in).XY();
    RequireNear(direction.Modulus(), 1);
    return direction;
  }
  // gp_Ax22d uses the second direction only to choose the side on which y lies, so a clockwise
  // frame stays clockwise.
  static gp_Ax22d Frame(BrepTokens& in) { return gp_Ax22d{Position(in), Direction(in), Direction(in)}; }
  static Handle(Curve) Offset(BrepTokens&, double distance, const auto& read_basis) {
    return new Geom2d_OffsetCurve(read_basis(), distance);
  }
};

// Callers take `count` from BrepTokens::Count, so the arrays are never sized beyond what the text
// could fill.
struct Knots {
  Knots(BrepTokens& in, int count) : values(1, count), multiplicities(1, count) {
    for (int i = 1; i <= count; ++i) {
      values(i) = in.Real();
      multiplicities(i) = in.Integer(1, kMaxDegree + 1);
    }
  }

  TColStd_Array1OfReal values;
  TColStd_Array1OfInteger multiplicities;
};

template <class Space>
struct Poles {
  Poles(BrepTokens& in, int count, bool rational) : points(1, count), weights(1, count) {
    // A weight follows its own point in the text. Where the record has none, 1 is filled in, so
    // that one constructor serves rational and plain curves alike.
    for (int i = 1; i <= count; ++i) {
      points(i) = Space::Position(in);
      weights(i) = rational ? in.Positive() : 1;
    }
  }

  NCollection_Array1<typename Space::Point> points;
  TColStd_Array1OfReal weights;
};

struct PoleGrid {
  PoleGrid(BrepTokens& in, int rows, int columns, bool rational) {
    // Each side may fit the text while the product does not: 1000 by 1000 poles are 3,000,000
    // numbers of at least a digit and a separator, so 6 characters a pole. The cast keeps the
    // product from overflowing an int, and the arrays are sized only after this test.
    if (static_cast<size_t>(rows) * columns > in.Remaining() / 6) BrepTokens::Reject("a surface has too many poles");
    points.Resize(1, rows, 1, columns, false);
    weights.Resize(1, rows, 1, columns, false);
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) {
        points(i, j) = ReadPoint(in);
        weights(i, j) = rational ? in.Positive() : 1;
      }
    }
  }

  TColgp_Array2OfPnt points;
  TColStd_Array2OfReal weights;
};

// Braced arguments are read from left to right.
template <class Space>
opencascade::handle<typename Space::Curve> ReadCurveIn(BrepTokens& in, int depth) {
  RequireShallow(depth);
  const auto read_basis = [&] { return ReadCurveIn<Space>(in, depth + 1); };
  switch (static_cast<CurveRecord>(in.Integer(1, static_cast<int>(CurveRecord::kOffset)))) {
    case CurveRecord::kLine:
      return new typename Space::Line{Space::Position(in), Space::Direction(in)};
    case CurveRecord::kCircle:
      return new typename Space::Circle{Space::Frame(in), in.Positive()};
    case CurveRecord::kEllipse:
      return new typename Space::Ellipse{Space::Frame(in), in.Positive(), in.Positive()};
    case CurveRecord::kParabola:
      return new typename Space::Parabola{Space::Frame(in), in.Positive()};
    case CurveRecord::kHyperbola:
      return new typename Space::Hyperbola{Space::Frame(in), in.Positive(), in.Positive()};
    case CurveRecord::kBezier: {
      const bool rational = in.Flag();
      // The text gives the degree, and a Bezier curve has one pole more: degree 3 reads 4 poles.
      const Poles<Space> poles(in, in.Integer(1, kMaxDegree) + 1, rational);
      return new typename Space::Bezier(poles.points, poles.weights);
    }
    case CurveRecord::kSpline: {
      const bool rational = in.Flag(), periodic = in.Flag();
      // Declarators are evaluated in order, unlike the arguments of a call. Both counts come
      // before the poles, and the poles before the knots.
      const int degree = in.Integer(1, kMaxDegree), pole_count = in.Count(2), knot_count = in.Count(2);
      const Poles<Space> poles(in, pole_count, rational);
      const Knots knots(in, knot_count);
      return new
          typename Space::Spline(poles.points, poles.weights, knots.values, knots.multiplicities, degree, periodic);
    }
    case CurveRecord::kTrimmed:
      // Edges and faces carry their own limits.
      in.Limit();
      // Limit lets infinite ends pass, which Real would refuse. Both values are dropped and the
      // whole basis curve is returned.
      in.Limit();
      return read_basis();
    case CurveRecord::kOffset:
      break;
  }
  return Space::Offset(in, in.Real(), read_basis);
}

Handle(Geom_Surface) ReadSplineSurface(BrepTokens& in) {
  const bool u_rational = in.Flag(), v_rational = in.Flag(), u_periodic = in.Flag(), v_periodic = in.Flag();
  const int u_degree = in.Integer(1, kMaxDegree), v_degree = in.Integer(1, kMaxDegree);
  const int rows = in.Count(2), columns = in.Count(2), u_count = in.Count(2), v_count = in.Count(2);
  // Weights are present if either direction is rational.
  const PoleGrid poles(in, rows, columns, u_rational || v_rational);
  const Knots u(in, u_count), v(in, v_count);
  return new Geom_BSplineSurface(poles.points, poles.weights, u.values, v.values, u.multiplicities, v.multiplicities,
                                 u_degree, v_degree, u_periodic, v_periodic);
}

Handle(Geom_Surface) ReadNestedSurface(BrepTokens& in, int depth) {
  RequireShallow(depth);
  switch (static_cast<SurfaceRecord>(in.Integer(1, static_cast<int>(SurfaceRecord::kOffset)))) {
    case SurfaceRecord::kPlane:
      return new Geom_Plane(ReadFrame(in));
    case SurfaceRecord::kCylinder:
      return new Geom_CylindricalSurface{ReadFrame(in), in.Positive()};
    case SurfaceRecord::kCone: {
      const gp_Ax3 frame = ReadFrame(in);
      // The text gives the radius before the angle and the constructor takes them the other way
      // round, so the radius is read into a variable first. It may be 0, for a frame at the apex.
      const double radius = in.Real();
      return new Geom_ConicalSurface(frame, in.Real(), radius);
    }
    case SurfaceRecord::kSphere:
      return new Geom_SphericalSurface{ReadFrame(in), in.Positive()};
    case SurfaceRecord::kTorus:
      return new Geom_ToroidalSurface{ReadFrame(in), in.Positive(), in.Positive()};
    case SurfaceRecord::kExtrusion: {
      const gp_Dir direction = ReadDirection(in);
      // The curve starts again at depth 0. Nesting stays bounded, since no curve record leads back
      // to a surface.
      return new Geom_SurfaceOfLinearExtrusion(ReadCurve(in), direction);
    }
    case SurfaceRecord::kRevolution: {
      const gp_Ax1 axis{ReadPoint(in), ReadDirection(in)};
      return new Geom_SurfaceOfRevolution(ReadCurve(in), axis);
    }
    case SurfaceRecord::kBezier: {
      const bool u_rational = in.Flag(), v_rational = in.Flag();
      const int rows = in.Integer(1, kMaxDegree) + 1, columns = in.Integer(1, kMaxDegree) + 1;
      const PoleGrid poles(in, rows, columns, u_rational || v_rational);
      return new Geom_BezierSurface(poles.points, poles.weights);
    }
    case SurfaceRecord::kSpline:
      return ReadSplineSurface(in);
    case SurfaceRecord::kTrimmed:
      for (int limit = 0; limit < 4; ++limit) in.Limit();
      return ReadNestedSurface(in, depth + 1);
    case SurfaceRecord::kOffset:
      break;
  }
  // Read ahead of the call below, whose arguments have no fixed order of evaluation. The `true`
  // there tells Open CASCADE not to check the continuity of the basis surface.
  const double distance = in.Real();
  return new Geom_OffsetSurface(ReadNestedSurface(in, depth + 1), distance, true);
}

}  // namespace

gp_Pnt ReadPoint(BrepTokens& in) { return gp_Pnt{in.Real(), in.Real(), in.Real()}; }
Handle(Geom2d_Curve) ReadCurve2d(BrepTokens& in) { return ReadCurveIn<InPlane>(in, 0); }
Handle(Geom_Curve) ReadCurve(BrepTokens& in) { return ReadCurveIn<InSpace>(in, 0); }
Handle(Geom_Surface) ReadSurface(BrepTokens& in) { return ReadNestedSurface(in, 0); }

}  // namespace vek::occt
