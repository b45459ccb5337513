/*
 * Builds the wires, skins and solids that tests start from, on the one factory that a Modeler
 * owns. Curve makers hand a curve of the factory to Wire, which turns it into spans for
 * VekCreateWire; skins and solids mostly come from operators run through Result. Makers of several
 * steps pass a lambda to Make, whose scope singles out the final body from what was built on the
 * way. They nest, so the body of an inner maker is an intermediate of the outer one.
 */
#include "kit/modeler.h"

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/solid_cuboid.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/modeling/builders/top_revol.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/occt/model_file.h>

namespace {

// The loop variable unwraps each reference, so the pointers address the bodies themselves and not
// the entries of the list.
std::vector<const VekBody*> Pointers(const Modeler::Bodies& bodies) {
  std::vector<const VekBody*> pointers;
  for (const VekBody& body : bodies) pointers.push_back(&body);
  return pointers;
}

void AppendPieces(const VekCurveSpan& span, int count, std::vector<VekCurveSpan>& pieces) {
  for (int i = 0; i < count; ++i) {
    pieces.push_back({span.curve, span.At(1.0 * i / count), span.At((i + 1.0) / count), span.orientation});
  }
}

// Takes each edge with its sign, so that the pieces follow the direction of their wire. The count
// applies to each edge: a wire of two edges with count 3 gives six spans.
VekBody& JoinPieces(VekGeoFactory& factory, const Modeler::Bodies& bodies, int count) {
  std::vector<VekCurveSpan> pieces;
  for (const VekBody& body : bodies) {
    for (const VekWire* wire : body.GetWires()) {
      for (const auto [edge, sign] : wire->GetOrientedEdges()) AppendPieces(edge->GetRefSpan(sign), count, pieces);
    }
  }
  return *VekCreateWire(factory, {}, pieces);
}

}  // namespace

template <class Maker>
VekBody& Modeler::Make(Maker maker) {
  // Opened before the maker runs, so that its intermediates fall within the scope; the result is
  // frozen and kept before the scope closes.
  VekFactoryScope scope(factory);
  VekBody& body = maker();
  body.Freeze();
  return *scope.Keep(&body);
}

VekBody& Modeler::Point(const VekMathPoint& position) { return *VekCreateVertex(factory, {}, position); }

VekBody& Modeler::PointSet(const Points& positions) {
  return Make([&]() -> VekBody& {
    Bodies points;
    for (const VekMathPoint& position : positions) points.push_back(Point(position));
    return Group(points);
  });
}

VekBody& Modeler::Line(const VekMathPoint& start, const VekMathPoint& end) { return Polyline({start, end}); }

VekBody& Modeler::Arc(const VekMathPoint& center, double radius, double angle) {
  return Arc({center, kX, kY}, radius, 0, angle);
}

VekBody& Modeler::Arc(const VekMathPlane& plane, double radius, double start_angle, double end_angle) {
  return Make([&]() -> VekBody& { return Wire(*factory.CreateCircle(plane, radius, start_angle, end_angle)); });
}

VekBody& Modeler::ArcThrough(const VekMathPoint& start, const VekMathPoint& middle, const VekMathPoint& end) {
  return Make([&]() -> VekBody& { return Wire(*factory.CreateArc(start, middle, end)); });
}

VekBody& Modeler::Circle(const VekMathPoint& center, const VekMathVector& normal, double radius) {
  return Make([&]() -> VekBody& { return Wire(*factory.CreateCircle({center, normal}, radius)); });
}

VekBody& Modeler::Ellipse(const VekMathPlane& plane, double first_radius, double second_radius) {
  return Make([&]() -> VekBody& { return Wire(*factory.CreateEllipse(plane, first_radius, second_radius)); });
}

VekBody& Modeler::Spline(const Points& points) {
  return Make([&]() -> VekBody& { return Wire(*VekInterpolateCurve(factory, points)); });
}

VekBody& Modeler::ClosedSpline(const Points& points) {
  return Make([&]() -> VekBody& { return Wire(*VekInterpolateCurve(factory, points, {.periodic = true})); });
}

VekBody& Modeler::Bezier(const Points& control_points) {
  // The degree is one less than the number of control points, so four points give a cubic.
  const VekNurbsCurveData data{VekKnotVector::Bezier(static_cast<int>(control_points.size()) - 1), control_points};
  return Make([&]() -> VekBody& { return Wire(*factory.CreateNurbsCurve(VekWithLengthLikeKnots(data))); });
}

VekBody& Modeler::Polyline(const Points& points) {
  return Make([&]() -> VekBody& {
    std::vector<VekCurveSpan> sides;
    // Starts at 1 because each side looks back one point: four points give three sides, a single
    // point none.
    for (std::size_t i = 1; i < points.size(); ++i) {
      sides.push_back(VekSpanOf(*factory.CreateLine(points[i - 1], points[i])));
    }
    return *VekCreateWire(factory, {}, sides);
  });
}

// Needs at least one point, for `front`. Three points become four, and so three sides.
VekBody& Modeler::Polygon(const Points& points) {
  Points closed = points;
  closed.push_back(points.front());
  return Polyline(closed);
}

VekBody& Modeler::Rectangle(const VekMathPoint& corner, double width, double height) {
  return Polygon({corner, corner + width * kX, corner + width * kX + height * kY, corner + height * kY});
}

// Opens no scope itself: the makers above create the curve inside Make, so curve and wire share
// that scope.
VekBody& Modeler::Wire(VekCurve& curve, int edge_count) {
  std::vector<VekCurveSpan> pieces;
  AppendPieces(VekSpanOf(curve), edge_count, pieces);
  return *VekCreateWire(factory, {}, pieces);
}

VekBody& Modeler::Chain(const Bodies& wires) { return JoinPieces(factory, wires, 1); }

VekBody& Modeler::Cut(const VekBody& wire, int pieces) { return JoinPieces(factory, {wire}, pieces); }

VekBody& Modeler::SplineS() { return Spline({{0, 0, 0}, {30, 10, 5}, {60, -5, 10}, {100, 0, 0}}); }

VekBody& Modeler::Face(const VekBody& outline, const Bodies& holes) {
  std::vector<const VekBody*> wires = Pointers(holes);
  // The outline goes in front, so the operator gets it first and the holes after it.
  wires.insert(wires.begin(), &outline);
  return Result(VekCreateTopPlanarSkin(factory, {}, wires));
}

VekBody& Modeler::Skin(VekSurface& surface) { return Result(VekCreateTopSkin(factory, {}, surface)); }

VekBody& Modeler::NurbsFace(const std::vector<Points>& rows) {
  // The first row sets the length for all, so there must be a row and the others must match it.
  // Point j of row i lands at i * v_count + j: with rows of 4, row 2 begins at 8.
  VekSurfaceGrid grid{.points = {}, .v_count = static_cast<int>(rows.front().size())};
  for (const Points& row : rows) grid.points.insert(grid.points.end(), row.begin(), row.end());
  return Make([&]() -> VekBody& { return Skin(*VekInterpolateSurface(factory, grid)); });
}

VekBody& Modeler::HeightField(double size, const std::function<double(double, double)>& height) {
  constexpr int kCount = 9;
  VekSurfaceGrid grid{.points = {}, .v_count = kCount};
  // Nine points leave eight steps: size 16 gives 0, 2, 4 and so on to 16. The coordinates double
  // as parameters, so at the grid points u is x and v is y.
  for (int i = 0; i < kCount; ++i) grid.u_parameters.push_back(size * i / (kCount - 1));
  grid.v_parameters = grid.u_parameters;
  for (const double x : grid.u_parameters) {
    for (const double y : grid.v_parameters) grid.points.emplace_back(x, y, height(x, y));
  }
  return Make([&]() -> VekBody& { return Skin(*VekInterpolateSurface(factory, grid)); });
}

VekBody& Modeler::HalfStraightSheet(const VekMathTransformation& placement) {
  // Heights of the poles along y = 0. The first two of the four cubic spans rest on poles 0 to 3
  // and 1 to 4, all at 0, which keeps the border straight up to u = 2; pole 5 lifts the third
  // span.
  const double border[] = {0, 0, 0, 0, 0, 1, 4};
  VekNurbsSurfaceData data{VekKnotVector::Clamped(3, {0, 1, 2, 3, 4}), VekKnotVector::Bezier(3), {}};
  for (int i = 0; i < 7; ++i) {
    // Each step of j adds 4/3 to y and 1 + 0.1 i to z, hence slopes of 1 / (4/3) = 0.75 at i = 0
    // and 1.6 / (4/3) = 1.2 at i = 6.
    for (int j = 0; j < 4; ++j)
      data.points.push_back(placement * VekMathPoint(10.0 * i / 6, 4.0 * j / 3, border[i] + j * (1 + 0.1 * i)));
  }
  return Make([&]() -> VekBody& { return Skin(*factory.CreateNurbsSurface(data)); });
}

VekBody& Modeler::SkinX() {
  return Make([&]() -> VekBody& { return Extrude(SplineS(), 40 * kZ); });
}

VekBody& Modeler::Extrude(const VekBody& profile, const VekMathVector& vector) {
  // The length of the vector is the end limit of the prism, so 40 * kZ sweeps from 0 to 40.
  return Result(VekCreateTopPrism(factory, {}, profile, vector, 0, vector.Norm()));
}

VekBody& Modeler::Revolve(const VekBody& profile, const VekMathPoint& origin, const VekMathVector& axis, double angle) {
  // The operator takes degrees: the default angle of 2 * kPi arrives as 360.
  return Result(
      VekCreateTopRevol(factory, {}, profile, VekMathAxis::FromThird(origin, axis), 0, VekRadiansToDegrees(angle)));
}

VekBody& Modeler::Sew(const Bodies& skins) { return Result(VekCreateNewTopAssemble(factory, {}, Pointers(skins))); }

VekBody& Modeler::SkinOf(const VekBody& solid) {
  return Make([&]() -> VekBody& {
    VekBody& skin = *VekBody::Create(factory);
    for (const VekShell* shell : solid.GetShells()) VekCreateTopToolsDuplicateDomains(*shell, skin);
    return skin;
  });
}

VekBody& Modeler::Box(const VekMathPoint& low, const VekMathPoint& high) {
  // Each of the three further corners differs from `low` in one coordinate: from (0, 0, 0) to (1,
  // 2, 3) they are (1, 0, 0), (0, 2, 0) and (0, 0, 3).
  return Result(VekTopCreateSolidCuboid(factory, {}, low, {high.x, low.y, low.z}, {low.x, high.y, low.z},
                                        {low.x, low.y, high.z}));
}

VekBody& Modeler::Cylinder(const VekMathPoint& base, const VekMathVector& axis, double radius) {
  // The axis is both the normal of the circle and the sweep, so its length is the height.
  return Make([&]() -> VekBody& { return Extrude(Face(Circle(base, axis, radius)), axis); });
}

VekBody& Modeler::Cone(const VekMathPoint& base, const VekMathVector& axis, double base_radius, double top_radius) {
  // Half of the section through the axis: down the axis, then out to the rims. A zero radius
  // leaves its rim point out, which would repeat a point on the axis. Base radius 2, top radius 0
  // and axis 5 * kZ at the origin give the triangle (0, 0, 5), (0, 0, 0), (2, 0, 0). One radius
  // must be positive, or no area is left.
  Points profile = {base + axis, base};
  if (base_radius > 0) profile.push_back(base + base_radius * axis.Orthogonal());
  if (top_radius > 0) profile.push_back(base + axis + top_radius * axis.Orthogonal());
  return Make([&]() -> VekBody& { return Revolve(Face(Polygon(profile)), base, axis); });
}

VekBody& Modeler::Sphere(const VekMathPoint& center, double radius) {
  return Make([&]() -> VekBody& {
    const VekBody& skin = Skin(*factory.CreateSphere(VekMathAxis(center), radius));
    // The sphere closes on itself, so the shells of its skin bound the lump without caps.
    return *VekBody::Create(*VekLump::Create(factory, skin.GetShells()));
  });
}

VekBody& Modeler::Torus(const VekMathPoint& center, const VekMathVector& axis, double major_radius,
                        double minor_radius) {
  return Make([&]() -> VekBody& {
    const VekBody& skin = Skin(*factory.CreateTorus(VekMathAxis::FromThird(center, axis), major_radius, minor_radius));
    return *VekBody::Create(*VekLump::Create(factory, skin.GetShells()));
  });
}

VekBody& Modeler::Model(const std::string& name) { return *VekLoadBody(factory, ModelPath(name)); }

std::string Modeler::ModelPath(const std::string& name) {
  // Without a dot, rfind gives npos and adding 1 wraps to 0, so the whole name counts as the
  // extension. The comparisons below are case-sensitive; "a.stp" and "a.step" both lead to the
  // folder "step".
  const std::string extension = name.substr(name.rfind('.') + 1);
  const std::string folder = extension == "brep" ? "occ" : extension == "stp" ? "step" : extension;
  return std::string(KORVEX_MODELS_DIR) + "/" + folder + "/" + name;
}

VekBody& Modeler::Group(const Bodies& bodies) {
  return Make([&]() -> VekBody& {
    VekBody& group = *VekBody::Create(factory);
    for (const VekBody& body : bodies) {
      // Adds the domains themselves, where SkinOf and Reversed duplicate them.
      for (VekDomain* domain : body.GetDomains()) group.AddDomain(*domain);
    }
    return group;
  });
}

VekBody& Modeler::Reversed(const VekBody& body) {
  return Make([&]() -> VekBody& {
    VekBody& reversed = *VekBody::Create(factory);
    VekCreateTopToolsDuplicateDomains(body, reversed, true);
    return reversed;
  });
}

VekBody& Modeler::Moved(const VekBody& body, const VekMathTransformation& transformation) {
  return Make([&]() -> VekBody& { return *VekTransfoManager(transformation, factory).ComputeImage(&body); });
}

VekBody& Modeler::Moved(const VekBody& body, const VekMathVector& vector) {
  return Moved(body, VekMathTransformation::Translation(vector));
}

// The body must have an edge, for `front`.
VekCurve& Modeler::CurveOf(const VekBody& body) { return body.GetEdges().front()->GetCurve()->GetLeafCurve(); }
