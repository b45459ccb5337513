#pragma once

#include <korvex/services/debug_switches.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>

#include <array>
#include <cmath>
#include <set>

#include "analysis_trace.h"
#include "kit/journal.h"
#include "kit/replay.h"
#include "sweep/core/env_settings.h"
#include "sweep/core/inputs.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/twist/fill_twist.h"
#include "sweep_fixture.h"

namespace {

using testing::DoubleNear;

using testing::ElementsAre;

using testing::IsEmpty;

using testing::Pair;

constexpr const char* kTwist = "TopOpInSweepTopologicalTwist_ERR_7027";

inline auto IsArea(double start, double end, double tolerance = 1e-4) {
  return Pair(DoubleNear(start, tolerance), DoubleNear(end, tolerance));
}

class TwistedSweep : public SweepFixture {
 protected:
  static constexpr double kElbowLength = 40 + kPi / 2;
  static constexpr double kGirth = 6 * kPi;

  VekBody& Bend(const VekMathPoint& center, double radius, double start_angle, double end_angle) {
    return Arc(VekMathPlane(center, kX, kY), radius, start_angle, end_angle);
  }
  /// Along x for 20, round a quarter circle of radius 1, and along y for 20.
  VekBody& Elbow() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0})});
  }
  VekBody& Disc() { return Circle(kOrigin, kX, 3); }
  /// y = x * x / 10 for x in [-30, 30].
  VekBody& Parabola() { return Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}); }

  static std::vector<std::pair<double, double>> AreasOf(const SweepPtr& sweep) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    sweep->GetTwistedAreas(starts, ends);
    std::vector<std::pair<double, double>> areas;
    for (int i = 1; i <= starts.Size(); ++i) areas.emplace_back(starts[i], ends[i]);
    return areas;
  }

  /// Returns the body of the vertices.
  VekBody& Eliminate(const SweepPtr& sweep, const Points& starts_and_ends) {
    VekBody& points = PointSet(starts_and_ends);
    VekListPtrVekVertex lists[2];
    for (int i = 0; VekVertex * vertex : points.GetVertices()) lists[i++ % 2].Append(vertex);
    sweep->SetAreasToEliminate(lists[0], lists[1]);
    return points;
  }

  /// A drop: a tight bend of radius 1 about the origin, a wide one of radius 10 about `far`, and the two lines that
  /// touch both.
  struct Drop {
    double angle = std::asin(9.0 / 30);
    VekMathVector up{-std::sin(angle), std::cos(angle), 0};
    VekMathVector down{up.x, -up.y, 0};
    VekMathPoint far{30, 0, 0};
    double tight_bend = kPi - 2 * angle;
    double length = 2 * 30 * std::cos(angle) + tight_bend + 10 * (kPi + 2 * angle);
  };
  /// The drop, starting at piece `start` of: the two halves of the tight bend, the lower line, the two halves of the
  /// wide bend and the upper line.
  VekBody& DropGuide(const Drop& drop, std::size_t start) {
    std::vector<std::reference_wrapper<const VekBody>> parts = {
        Bend(kOrigin, 1, 90_deg + drop.angle, 180_deg),       Bend(kOrigin, 1, 180_deg, 270_deg - drop.angle),
        Line(kOrigin + drop.down, drop.far + 10 * drop.down), Bend(drop.far, 10, -90_deg - drop.angle, 0),
        Bend(drop.far, 10, 0, 90_deg + drop.angle),           Line(drop.far + 10 * drop.up, kOrigin + drop.up)};
    std::ranges::rotate(parts, parts.begin() + static_cast<std::ptrdiff_t>(start));
    return Chain(parts);
  }

  static void ExpectShells(const VekBody& result, int count, double area) {
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), count);
    EXPECT_THAT(Area(result), IsAbout(area));
  }
};

class FilledSweep : public TwistedSweep {
 protected:
  /// The sweep of a profile along a guide, cut about its twists with a recoil of 5 and refilled.
  SweepPtr RefilledSweep(VekBody& profile, VekBody& guide) {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1);
    return sweep;
  }

  /// The analysis trace of the elbow, cut about its twist and refilled.
  std::string TraceOfTheFilledElbow() {
    std::string trace;
    const AnalysisTrace tracing(trace);
    const SweepPtr sweep = RefilledSweep(Disc(), Elbow());
    Run(sweep);
    return trace;
  }

  static std::vector<std::tuple<double, double, int>> FilledAreasOf(const SweepPtr& sweep) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    VekRawCollint results;
    Adapter(sweep).GetFilledAreas(starts, ends, results);
    std::vector<std::tuple<double, double, int>> areas;
    for (int i = 1; i <= starts.Size(); ++i) areas.emplace_back(starts[i], ends[i], results[i]);
    return areas;
  }

  /// The faces of a body that lie wholly where `inside` holds.
  VekBody& FacesWhere(const VekBody& body, const std::function<bool(const VekMathPoint&)>& inside) {
    std::vector<VekOrientedFace> faces;
    for (VekFace* face : body.GetFaces()) {
      if (std::ranges::all_of(SamplePoints(*VekBody::Create(*face)), inside)) faces.push_back({face, 1});
    }
    VekBody& kept = *VekBody::Create(factory);
    kept.AddDomain(*VekShell::Create(factory, faces));
    return kept;
  }

  /// The largest angle, in degrees, between the normal of the nearest face and the plane of `axis`.
  static double WorstTilt(const VekBody& body, const Points& points, const VekMathVector& axis) {
    double worst = 0;
    for (const VekMathPoint& point : points) {
      std::optional<VekSurEvalResult> nearest;
      for (const VekFace* face : body.GetFaces()) {
        const VekSurEvalResult at = face->GetSurface()->Eval(VekCreateDistanceMin(point, *face->GetSurface()).param, 1);
        if (!nearest || at.point.DistanceTo(point) < nearest->point.DistanceTo(point)) nearest = at;
      }
      const double angle = nearest->du.Cross(nearest->dv).Normalized().AngleTo(axis);
      worst = std::max(worst, std::abs(90 - angle));
    }
    return worst;
  }
};

}  // namespace
