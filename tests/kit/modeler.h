#pragma once

#include <vek/geometry/factory.h>
#include <vek/math/axis.h>
#include <vek/math/constants.h>
#include <vek/math/transformation.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/topology.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr double kPi = VekPI;
inline constexpr VekMathPoint kOrigin;
inline constexpr VekMathVector kX{1, 0, 0};
inline constexpr VekMathVector kY{0, 1, 0};
inline constexpr VekMathVector kZ{0, 0, 1};

/// Degrees as radians.
constexpr double operator""_deg(unsigned long long degrees) {
  return VekDegreesToRadians(static_cast<double>(degrees));
}
constexpr double operator""_deg(long double degrees) { return VekDegreesToRadians(static_cast<double>(degrees)); }

/// A factory, and one-line makers of the bodies that tests and benchmarks start from. Each body is claimed and frozen;
/// making it leaves no other claim and nothing in the journal. Angles are radians.
class Modeler {
 public:
  using Points = std::vector<VekMathPoint>;
  using Bodies = std::vector<std::reference_wrapper<const VekBody>>;

  VekGeoFactory factory;
  VekNoxJournalList journal;
  /// The newest level, reporting to `journal`.
  VekTopData top_data = VekTopData().WithJournal(&journal);

  /// Runs an operator and takes its result; throws when there is none.
  static VekBody& Result(VekTopOperator& op) { return op.RunForResult(); }
  template <class Operator>
  static VekBody& Result(const std::unique_ptr<Operator>& op) {
    return op->RunForResult();
  }
  /// The same for the plain pointer that an exported factory returns, which is deleted.
  static VekBody& Result(VekTopOperator* op) { return Result(std::unique_ptr<VekTopOperator>(op)); }

  // Points and wires.

  VekBody& Point(const VekMathPoint& position);
  /// One vertex domain for each position.
  VekBody& PointSet(const Points& positions);
  VekBody& Line(const VekMathPoint& start, const VekMathPoint& end);
  /// About z, from the x direction.
  VekBody& Arc(const VekMathPoint& center, double radius, double angle);
  /// About the origin of the plane, from its first direction towards its second.
  VekBody& Arc(const VekMathPlane& plane, double radius, double start_angle, double end_angle);
  VekBody& ArcThrough(const VekMathPoint& start, const VekMathPoint& middle, const VekMathPoint& end);
  /// Two edges, counter-clockwise about the normal, from `normal.Orthogonal()`: x for z, y for x, z for y.
  VekBody& Circle(const VekMathPoint& center, const VekMathVector& normal, double radius);
  VekBody& Ellipse(const VekMathPlane& plane, double first_radius, double second_radius);
  /// The cubic spline through the points, on chord lengths: one edge, or two for the closed one.
  VekBody& Spline(const Points& points);
  VekBody& ClosedSpline(const Points& points);
  VekBody& Bezier(const Points& control_points);
  VekBody& Polyline(const Points& points);
  /// Closed; the first point is not repeated.
  VekBody& Polygon(const Points& points);
  /// Counter-clockwise about z from its low corner.
  VekBody& Rectangle(const VekMathPoint& corner, double width, double height);
  /// A curve within its limits, in that many edges of equal parameter range.
  VekBody& Wire(VekCurve& curve, int edge_count = 1);
  /// One wire on the curves of these wires, in their order and direction, across any gaps.
  VekBody& Chain(const Bodies& wires);
  /// A wire on the same curves, with each edge in that many of equal parameter range.
  VekBody& Cut(const VekBody& wire, int pieces);
  /// The spline through (0, 0, 0), (30, 10, 5), (60, -5, 10) and (100, 0, 0).
  VekBody& SplineS();

  // Skins.

  /// The planar face in a closed wire, whose turn gives the normal, less the holes.
  VekBody& Face(const VekBody& outline, const Bodies& holes = {});
  /// A surface within its limits.
  VekBody& Skin(VekSurface& surface);
  /// The NURBS face through a grid of points: u runs from row to row and v along a row.
  VekBody& NurbsFace(const std::vector<Points>& rows);
  /// The NURBS face through 9 x 9 points of z = height(x, y) over [0, size] x [0, size]; its normal points up.
  VekBody& HeightField(double size, const std::function<double(double, double)>& height);
  /// The cubic spline sheet over [0, 10] x [0, 4] whose border y = 0 is the x axis over the first half of its
  /// parameters, then rises to z = 4; across it the sheet rises linearly, three quarters of y at x = 0 and six fifths
  /// at x = 10. Placed by `placement`.
  VekBody& HalfStraightSheet(const VekMathTransformation& placement);
  /// `SplineS` extruded by 40 along z.
  VekBody& SkinX();
  /// A shell from a wire, a solid from a face.
  VekBody& Extrude(const VekBody& profile, const VekMathVector& vector);
  VekBody& Revolve(const VekBody& profile, const VekMathPoint& origin = kOrigin, const VekMathVector& axis = kZ,
                   double angle = 2 * kPi);
  VekBody& Sew(const Bodies& skins);
  /// The shells of a solid as skins.
  VekBody& SkinOf(const VekBody& solid);

  // Solids.

  VekBody& Box(const VekMathPoint& low, const VekMathPoint& high);
  /// `axis` leads from the centre of the base to that of the top.
  VekBody& Cylinder(const VekMathPoint& base, const VekMathVector& axis, double radius);
  /// Either radius may be 0.
  VekBody& Cone(const VekMathPoint& base, const VekMathVector& axis, double base_radius, double top_radius);
  /// With its poles along z.
  VekBody& Sphere(const VekMathPoint& center, double radius);
  VekBody& Torus(const VekMathPoint& center, const VekMathVector& axis, double major_radius, double minor_radius);

  // Any body.

  /// A sample model by its file name, such as "Pump_Nut.brep" or "screw.step".
  VekBody& Model(const std::string& name);
  static std::string ModelPath(const std::string& name);
  /// A body that shares the domains of these.
  VekBody& Group(const Bodies& bodies);
  /// Wires and shells on the same cells, the other way round.
  VekBody& Reversed(const VekBody& body);
  VekBody& Moved(const VekBody& body, const VekMathTransformation& transformation);
  VekBody& Moved(const VekBody& body, const VekMathVector& vector);

  /// The curve that the first edge of a body was made from.
  static VekCurve& CurveOf(const VekBody& body);

 private:
  template <class Maker>
  VekBody& Make(Maker maker);
};
