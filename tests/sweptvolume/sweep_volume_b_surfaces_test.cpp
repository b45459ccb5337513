/*
 * Samples a polynomial surface and its derivatives at chosen times and parameters, packs each time
 * into a solution front, and checks the NURBS surface built from the fronts against the same
 * polynomial. The fronts stay owned by the test while the builder gets raw pointers to them.
 * Direction of time, degree along the fronts and a lone front are covered.
 */
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/solution_front.h"
#include "sweptvolume/charcurve/region/envelope_surfaces.h"

namespace {

using namespace korvex::sweptvolume;

// P(s, t) = (s, t, s^3 t^2 + s t - t^2): of degree 3 in s and 2 in t, which a quintic (and along s a cubic) Hermite
// patch reproduces exactly from its values and derivatives at the nodes.
VekMathVector P(double s, double t, int ds, int dt) {
  // The d-th derivative of x^n, for instance 3 * 2 * x for n = 3, d = 2. The d > n case must
  // return early: at x = 0, pow would give infinity for the negative exponent, and 0 times that is
  // NaN.
  const auto power = [](double x, int n, int d) {
    double c = 1;
    for (int k = 0; k < d; ++k) c *= n - k;
    return d > n ? 0 : c * std::pow(x, n - d);
  };
  const double x = ds == 0 && dt == 0 ? s : (ds == 1 && dt == 0 ? 1 : 0);
  const double y = ds == 0 && dt == 0 ? t : (ds == 0 && dt == 1 ? 1 : 0);
  const double z =
      power(s, 3, ds) * power(t, 2, dt) + power(s, 1, ds) * power(t, 1, dt) - (ds == 0 ? power(t, 2, dt) : 0);
  return {x, y, z};
}

class SurfaceFromFrontsTest : public KernelTest {
 protected:
  std::vector<std::unique_ptr<NoxVswpSolutionFront>> Fronts(const std::vector<double>& times,
                                                            const std::vector<double>& params) {
    std::vector<std::unique_ptr<NoxVswpSolutionFront>> fronts;
    for (const double t : times) {
      auto front = std::make_unique<NoxVswpSolutionFront>(t);
      for (const double s : params) {
        // orders[m] holds the m-th derivative along s; value, rate and second_rate are its time
        // derivatives of order 0, 1 and 2, so mixed derivatives are supplied too.
        NoxVswpSolutionPtData data(s, t, false);
        for (int m = 0; m < 3; ++m) {
          data.orders[m].value = P(s, t, m, 0);
          data.orders[m].rate = P(s, t, m, 1);
          data.orders[m].second_rate = P(s, t, m, 2);
        }
        front->InsertPoint(data, 1e-12);
      }
      fronts.push_back(std::move(front));
    }
    return fronts;
  }

  // Borrows the fronts in their given order; the owning vector must outlive the view.
  static std::vector<const NoxVswpSolutionFront*> View(const std::vector<std::unique_ptr<NoxVswpSolutionFront>>& all) {
    std::vector<const NoxVswpSolutionFront*> view;
    view.reserve(all.size());
    for (const auto& front : all) view.push_back(front.get());
    return view;
  }
};

TEST_F(SurfaceFromFrontsTest, TheHermitePatchesReproduceALowDegreeSurface) {
  const auto fronts = Fronts({0, 0.4, 1.5}, {-1, 0.25, 2});
  // With the flag off the patches are cubic along s, which still suffices because P has degree 3
  // there.
  for (const bool quintic_along : {true, false}) {
    VekNurbsSurface* surface =
        NoxVswpCreateSurfaceFromFronts(factory.GetTolerance(), View(fronts), factory, quintic_along, true);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetLimits(), (VekSurLimits{{-1, 2}, {0, 1.5}}));
    for (const double s : {-1.0, -0.3, 0.25, 1.1, 2.0}) {
      for (const double t : {0.0, 0.2, 0.4, 0.9, 1.5}) {
        const VekMathVector p = P(s, t, 0, 0);
        EXPECT_LT(surface->EvalPoint({s, t}).DistanceTo({p.x, p.y, p.z}), 1e-9) << s << " " << t;
      }
    }
  }
}

TEST_F(SurfaceFromFrontsTest, FrontsGoingBackInTimeGiveTheSurfaceInNegatedTime) {
  // The surface parameter must grow from front to front, so v is minus the time: 1.5, 0.4, 0
  // become -1.5, -0.4, 0, and the point of time 0.9 is found at v = -0.9.
  const auto fronts = Fronts({1.5, 0.4, 0}, {-1, 0.25, 2});
  VekNurbsSurface* surface = NoxVswpCreateSurfaceFromFronts(factory.GetTolerance(), View(fronts), factory, true, true);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetLimits().v, (VekCrvLimits{-1.5, 0}));
  const VekMathVector p = P(0.7, 0.9, 0, 0);
  EXPECT_LT(surface->EvalPoint({0.7, -0.9}).DistanceTo({p.x, p.y, p.z}), 1e-9);
}

TEST_F(SurfaceFromFrontsTest, OneFrontIsNoSurface) {
  const auto fronts = Fronts({0}, {0, 1});
  EXPECT_EQ(NoxVswpCreateSurfaceFromFronts(factory.GetTolerance(), View(fronts), factory, true, true), nullptr);
}

}  // namespace
