// The exact simple forms of a blend surface: planes, cylinders, cones and ruled surfaces.

#include "freeform/blend/canonic_blend.h"

#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/axis.h>
#include <vek/math/circle.h>
#include <vek/math/constants.h>
#include <vek/math/plane.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vek::freeform {

namespace {

// The grid on which a blend is compared with a form: sections across, points along each.
constexpr int kSections = 48;
constexpr int kAcross = 12;

class Grid {
 public:
  explicit Grid(const VekSurface& surface) : limits_(surface.GetLimits()) {
    for (int i = 0; i <= kSections; ++i) {
      for (int j = 0; j <= kAcross; ++j) points_.push_back(surface.EvalPoint(ParamAt(i, j)));
    }
  }

  const VekMathPoint& At(int i, int j) const { return points_[i * (kAcross + 1) + j]; }
  VekSurParam ParamAt(int i, int j) const { return limits_.At(double(i) / kSections, double(j) / kAcross); }

 private:
  VekSurLimits limits_;
  std::vector<VekMathPoint> points_;
};

double DistanceToSegment(const VekMathPoint& point, const VekMathPoint& a, const VekMathPoint& b) {
  const VekMathVector ab = b - a;
  const double t = std::clamp((point - a).Dot(ab) / ab.SquareNorm(), 0.0, 1.0);
  return point.DistanceTo(a + t * ab);
}

// Whether every section runs straight from one border to the other.
bool IsRuled(const Grid& grid, double tolerance) {
  for (int i = 0; i <= kSections; ++i) {
    const VekMathPoint &a = grid.At(i, 0), &b = grid.At(i, kAcross);
    if (a.DistanceTo(b) <= tolerance) return false;
    for (int j = 1; j < kAcross; ++j) {
      if (DistanceToSegment(grid.At(i, j), a, b) > tolerance) return false;
    }
  }
  return true;
}

// A rectangle of a plane, u along its first side: the blend of two straight borders of one length side by side.
VekRef<VekSurface> FindPlane(VekGeoFactory& factory, const Grid& grid, double tolerance) {
  const VekMathPoint &a0 = grid.At(0, 0), &a1 = grid.At(kSections, 0);
  const VekMathPoint &b0 = grid.At(0, kAcross), &b1 = grid.At(kSections, kAcross);
  const VekMathVector along = a1 - a0, across = b0 - a0;
  const double length = along.Norm(), width = across.Norm();
  if (length <= tolerance || width <= tolerance) return nullptr;
  if ((b1 - b0 - along).Norm() > tolerance || std::abs(across.Dot(along)) / length > tolerance) return nullptr;
  VekMathPlane frame;
  if (!frame.Set(a0, along, across)) return nullptr;
  // The whole blend lies in the plane, between straight borders, and its sections run square across: they are the
  // plane's own.
  for (int i = 0; i <= kSections; ++i) {
    if (DistanceToSegment(grid.At(i, 0), a0, a1) > tolerance ||
        DistanceToSegment(grid.At(i, kAcross), b0, b1) > tolerance ||
        (grid.At(i, kAcross) - grid.At(i, 0) - across).Norm() > tolerance) {
      return nullptr;
    }
    for (int j = 0; j <= kAcross; ++j) {
      if (std::abs(frame.SignedDistanceTo(grid.At(i, j))) > tolerance) return nullptr;
    }
  }
  VekPlane* plane = factory.CreatePlane(frame, {{0, length}, {0, width}});
  VekRef<VekSurface> held = plane;
  factory.Remove(plane);
  return held;
}

std::optional<VekMathCircle> BorderCircle(const Grid& grid, int j, double tolerance) {
  const std::optional<VekMathCircle> circle =
      VekMathCircle::Through(grid.At(0, j), grid.At(kSections / 3, j), grid.At(2 * kSections / 3, j));
  if (!circle || circle->GetRadius() <= tolerance) return std::nullopt;
  for (int i = 0; i <= kSections; ++i) {
    if (circle->DistanceTo(grid.At(i, j)) > tolerance) return std::nullopt;
  }
  return circle;
}

// A cylinder or a cone round the common axis of two circular borders, whose rulings each lie in a plane of the axis.
VekRef<VekSurface> FindSurfaceOfRevolution(VekGeoFactory& factory, const Grid& grid, double tolerance) {
  const std::optional<VekMathCircle> first = BorderCircle(grid, 0, tolerance);
  const std::optional<VekMathCircle> second = BorderCircle(grid, kAcross, tolerance);
  if (!first || !second) return nullptr;
  const VekMathPoint& origin = first->GetCenter();
  const VekMathVector axis = second->GetCenter() - origin;
  const double height = axis.Norm();
  if (height <= tolerance) return nullptr;  // concentric in one plane: a ring, which is no rectangle of a plane
  const VekMathVector up = axis * (1 / height);
  const double r0 = first->GetRadius(), r1 = second->GetRadius();
  // Both circles square to the axis.
  if (first->GetPlane().GetNormal().Cross(up).Norm() * r0 > tolerance ||
      second->GetPlane().GetNormal().Cross(up).Norm() * r1 > tolerance) {
    return nullptr;
  }
  // The frame turns with wire 1: angle 0 at its start, growing along u.
  const VekMathVector start = (grid.At(0, 0) - origin).Rejection(up);
  const VekMathVector x = start * (1 / start.Norm());
  const VekMathVector ahead = first->EvalTangent(0);
  const VekMathVector y = ahead.Rejection(up).Rejection(x).Normalized();
  const auto angle_of = [&](const VekMathVector& radial) { return std::atan2(radial.Dot(y), radial.Dot(x)); };
  std::vector<double> angles;
  for (int i = 0; i <= kSections; ++i) {
    double angle = angle_of((grid.At(i, 0) - origin).Rejection(up));
    if (i > 0) {
      while (angle < angles.back()) angle += Vek2PI;
      if (!(angle > angles.back())) return nullptr;
    }
    angles.push_back(angle);
  }
  const double sweep = angles.back();
  if (sweep > Vek2PI + tolerance / r0) return nullptr;
  const double slope = (r1 - r0) / height;
  const bool cylinder = std::abs(r1 - r0) <= tolerance;
  const VekMathAxis frame(origin, VekMathDirection(x), VekMathDirection(y), VekMathDirection(up));
  VekElementarySurface* surface = nullptr;
  double ruling = height;
  if (cylinder) {
    surface = factory.CreateCylinder(frame, r0, {0, height});
  } else {
    ruling = std::hypot(height, r1 - r0);
    surface = factory.CreateCone(frame, r0, std::atan(slope), {0, ruling});
  }
  VekRef<VekSurface> held = surface;
  factory.Remove(surface);
  const double scale = surface->GetScale(VekSurDirection::kU);
  surface->SetLimits({{0, sweep * scale}, {0, ruling}});
  // The whole blend lies on the form, each point at the angle of its section and the height it has on the axis.
  for (int i = 0; i <= kSections; ++i) {
    for (int j = 0; j <= kAcross; ++j) {
      const VekMathPoint& point = grid.At(i, j);
      const double along_axis = (point - origin).Dot(up);
      if (along_axis < -tolerance || along_axis > height + tolerance) return nullptr;
      const VekSurParam expected{angles[i] * scale, std::clamp(along_axis, 0.0, height) * ruling / height};
      if (surface->EvalPoint(expected).DistanceTo(point) > tolerance) return nullptr;
    }
  }
  return held;
}

// The same blend with straight sections, as a NURBS of degree 1 across between its two borders.
VekRef<VekSurface> MakeRuled(VekGeoFactory& factory, const VekNurbsSurface& blend) {
  if (blend.GetKnotVector(VekSurDirection::kV).degree == 1) return nullptr;
  const VekSurLimits limits = blend.GetLimits();
  const VekNurbsCurveData low = blend.GetIsoData(VekSurDirection::kV, limits.v.low);
  const VekNurbsCurveData high = blend.GetIsoData(VekSurDirection::kV, limits.v.high);
  VekNurbsSurfaceData data;
  data.u_knots = low.knots;
  data.v_knots = VekKnotVector::Bezier(1, limits.v);
  for (std::size_t i = 0; i < low.points.size(); ++i) {
    data.points.push_back(low.points[i]);
    data.points.push_back(high.points[i]);
    if (!low.weights.empty() || !high.weights.empty()) {
      data.weights.push_back(low.weights.empty() ? 1.0 : low.weights[i]);
      data.weights.push_back(high.weights.empty() ? 1.0 : high.weights[i]);
    }
  }
  VekNurbsSurface* ruled = factory.CreateNurbsSurface(data);
  VekRef<VekSurface> held = ruled;
  factory.Remove(ruled);
  ruled->SetLimits({limits.u, limits.v});
  return held;
}

}  // namespace

VekRef<VekSurface> FindCanonicBlendSurface(VekGeoFactory& factory, const VekSurface& blend, double tolerance) {
  const Grid grid(blend);
  if (!IsRuled(grid, tolerance)) return nullptr;
  if (VekRef<VekSurface> plane = FindPlane(factory, grid, tolerance)) return plane;
  if (VekRef<VekSurface> revolved = FindSurfaceOfRevolution(factory, grid, tolerance)) return revolved;
  const auto* nurbs = blend.As<VekNurbsSurface>();
  if (!nurbs) return nullptr;
  VekRef<VekSurface> ruled = MakeRuled(factory, *nurbs);
  if (!ruled) return nullptr;
  // Its sections are the blend's, reached at other v: each point of the blend lies on its own section.
  for (int i = 0; i <= kSections; ++i) {
    const VekSurParam uv = grid.ParamAt(i, 0);
    const VekMathPoint a = ruled->EvalPoint(uv), b = ruled->EvalPoint(grid.ParamAt(i, kAcross));
    if (a.DistanceTo(grid.At(i, 0)) > tolerance || b.DistanceTo(grid.At(i, kAcross)) > tolerance) return nullptr;
    for (int j = 1; j < kAcross; ++j) {
      if (DistanceToSegment(grid.At(i, j), a, b) > tolerance) return nullptr;
    }
  }
  return ruled;
}

}  // namespace vek::freeform
