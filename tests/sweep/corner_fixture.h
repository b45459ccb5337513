#pragma once

#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/sweep/sweep_adapter.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves/conics.h>
#include <vek/geometry/curves/curve.h>
#include <vek/topology/edge_chain.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "kit/journal.h"
#include "kit/replay.h"
#include "sweep/corners/c0_vertices.h"
#include "sweep_fixture.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;

/// Sweeps across the vertices at which the guide turns.
/// The warnings of a sweep under one key, in the order given.
inline std::vector<VekRef<VekNoxDiagnosis>> WarningsKeyed(const VekFrFTopologicalSweep& sweep, std::string_view key) {
  std::vector<VekRef<VekNoxDiagnosis>> keyed;
  for (const VekRef<VekNoxDiagnosis>& warning : sweep.GetWarnings()) {
    if (warning->GetKey() == key) keyed.push_back(warning);
  }
  return keyed;
}

class CornerSweep : public SweepFixture {
 protected:
  /// A valid result of one shell, or an error that says where it fails; never anything else.
  void ExpectResultOrLocatedError(VekBody& profile, VekBody& guide) {
    SweepPtr sweep = Sweep(profile, guide);
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] { result = &Run(sweep); });
    if (!error) {
      EXPECT_THAT(*result, IsValidShell());
      return;
    }
    ASSERT_FALSE(error->GetDiagnoses().empty()) << error->GetKey();
    EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty()) << error->GetKey();
  }

  /// The kernel's geometric sweep of `profile` along `guide`, for an extruder to be made on.
  std::unique_ptr<VekGeneralizedSweepSurface> CanonicSweep(VekBody& profile, VekBody& guide) {
    VekCrvUnspecSweepInput input;
    input.guide = CreateKVXCompositeCurve(&top_data, &guide, true);
    input.profile = CreateKVXCompositeCurve(&top_data, &profile, true);
    return CreateCanonicCrvUnspecSweep(factory, std::move(input));
  }

  /// Two right angles, the second out of the plane of the first.
  VekBody& Stair() { return Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}); }

  /// Tells `extruder` the caller's guide and profile, and makes it refuse a spine that is not smooth.
  static void Introduce(VekExtruderBySweep& extruder, VekBody& guide, VekBody& profile) {
    extruder.SpineContinuityDifferError();
    extruder.SetInitialCenterBody(&guide);
    extruder.SetInitialProfileBody(&profile);
  }

  /// An extruder on the geometric sweep of `profile` along `guide`, told of both.
  struct ExtruderOn {
    VekBody& guide;
    VekBody& profile;
    std::unique_ptr<VekGeneralizedSweepSurface> geometry;
    VekExtruderBySweep extruder;
  };
  std::unique_ptr<ExtruderOn> MakeExtruder(VekBody& guide, VekBody& profile) {
    std::unique_ptr<VekGeneralizedSweepSurface> geometry = CanonicSweep(profile, guide);
    VekGeneralizedSweepSurface* surface = geometry.get();
    auto made = std::unique_ptr<ExtruderOn>(
        new ExtruderOn{guide, profile, std::move(geometry), VekExtruderBySweep(&factory, &top_data, nullptr, surface)});
    Introduce(made->extruder, guide, profile);
    return made;
  }
  /// The stair swept by a circle of radius 5.
  std::unique_ptr<ExtruderOn> StairExtruder() { return MakeExtruder(Stair(), Circle(kOrigin, kX, 5)); }

  /// What one request for the corners appends to empty lists.
  struct CornerAnswer {
    std::vector<VekVertex*> vertices;
    std::vector<const VekEdge*> edges;
    std::vector<VekCrvLimits> limits;
    std::vector<double> recoils;
  };
  static CornerAnswer AskCorners(VekExtruderBySweep& extruder, int store_mode = 0, VekBody** body = nullptr) {
    CornerAnswer answer;
    extruder.GetDiscontinuityVerticesOnCenter(store_mode, answer.vertices, answer.edges, answer.limits, answer.recoils,
                                              body);
    return answer;
  }
};

}  // namespace
