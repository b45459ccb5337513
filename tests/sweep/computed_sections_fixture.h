#pragma once

#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>

#include <algorithm>
#include <functional>

#include "sweep_fixture.h"

/// For the sweeps that have guides and laws but no profile.
class ComputedSectionsFixture : public SweepFixture {
 protected:
  using Guides = VekListPtrVekGeometry;

  static constexpr const char* kUndefined = "GeoOpInSweepUndefinedSection";
  static constexpr const char* kNoSolution = "GeoOpInSweepNoSolution";
  static constexpr double kResolution = 1e-3;

  SweepPtr Make(VekFrFTopologicalSweep* (*create)(VekGeoFactory*, const VekTopData*, const Guides*),
                const Guides& guides) {
    return SweepPtr(create(&factory, &top_data, &guides));
  }

  VekPlane* Plane(const VekMathPoint& origin, const VekMathVector& normal) {
    return factory.CreatePlane(VekMathPlane(origin, normal));
  }
  /// From x = 0 to x = 20.
  VekBody& Rail(double y, double z) { return Line({0, y, z}, {20, y, z}); }
  /// The same, with its middle control point moved.
  VekBody& BentRail(double y, double z, const VekMathVector& bend) {
    return Bezier({{0, y, z}, VekMathPoint(10, y, z) + bend, {20, y, z}});
  }

  static void SetLengths(const SweepPtr& sweep, std::vector<VekLaw*> laws) {
    sweep->SetLengthLaws(laws.data(), static_cast<int>(laws.size()));
  }
  static void SetAngles(const SweepPtr& sweep, std::vector<VekLaw*> laws) {
    sweep->SetAngularLaws(laws.data(), static_cast<int>(laws.size()));
  }
  static void SetLimiters(const SweepPtr& sweep, std::vector<VekGeometry*> elements) {
    sweep->SetLimitingElements(static_cast<int>(elements.size()), elements.data());
  }

  /// The largest size of a function of the points of a body.
  static double Worst(const VekBody& body, const std::function<double(const VekMathPoint&)>& error) {
    double worst = 0;
    for (const VekMathPoint& point : SamplePoints(body)) worst = std::max(worst, std::abs(error(point)));
    return worst;
  }

  /// The largest angle, in degrees, between the faces of a body and a field of normals, along a wire on them.
  static double WorstTilt(const VekBody& body, const VekBody& wire,
                          const std::function<VekMathVector(const VekMathPoint&)>& normal) {
    double worst = 0;
    for (const VekMathPoint& point : SampleEdges(wire, 11)) {
      const double angle = NormalAt(body, point).AngleTo(normal(point));
      worst = std::max(worst, std::min(angle, 180 - angle));
    }
    return worst;
  }

  /// The derivatives of the surface of the face that is nearest to a point.
  static VekSurEvalResult EvalAt(const VekBody& body, const VekMathPoint& point) {
    std::optional<VekSurEvalResult> nearest;
    for (const VekFace* face : body.GetFaces()) {
      const VekSurface& surface = *face->GetSurface();
      const VekSurEvalResult at = surface.Eval(VekCreateDistanceMin(point, surface).param, 2);
      if (!nearest || at.point.DistanceTo(point) < nearest->point.DistanceTo(point)) nearest = at;
    }
    return *nearest;
  }

  /// The curvature of a body across the y direction, positive when it is hollow from above.
  static double CrossCurvature(const VekBody& body, const VekMathPoint& point) {
    const VekSurEvalResult at = EvalAt(body, point);
    const double u = at.dv.y;
    const double v = -at.du.y;
    const VekMathVector normal = at.du.Cross(at.dv).Normalized();
    return std::copysign(1, normal.z) * (u * u * at.duu + 2 * u * v * at.duv + v * v * at.dvv).Dot(normal) /
           (u * at.du + v * at.dv).SquareNorm();
  }

  static VekMathVector NormalAt(const VekBody& body, const VekMathPoint& point) {
    const VekSurEvalResult at = EvalAt(body, point);
    return at.du.Cross(at.dv).Normalized();
  }

  testing::AssertionResult Fails(const std::function<SweepPtr()>& make, const std::string& key) {
    SweepPtr sweep = make();
    return FailsCleanly([&] { Run(SweepPtr(std::move(sweep))); }, key);
  }
};
