// Outlines seen from an eye point without a screen, for every selection of types, with and without stored types.

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "silhouette/silhouette_test.h"

namespace {

VekMathVector Unit(const VekMathVector& vector) { return (1 / vector.Norm()) * vector; }

using Normal = std::function<VekMathVector(const VekMathPoint&)>;

class EyeSelection : public SilhouetteTest {
 protected:
  struct Outcome {
    std::string error;
    double length = 0;
    std::map<int, double> length_by_type;  // with stored types
    double worst_tangency = 0;             // |n . sight| along the result, n the outward unit normal
  };

  Outcome RunFromEye(const std::vector<const VekBody*>& bodies, const VekMathPoint& eye, int types, int store,
                     const Normal& normal) {
    Outcome outcome;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      Operator op = Silhouette(bodies);
      op->SetViewPoint(eye);
      op->SetSilhouetteSelectionMode(types, store);
      VekBody* result = nullptr;
      const VekRef<VekError> error = VekCatch([&] { result = &Run(op); });
      if (error) {
        outcome.error = error->GetKey();
        return;
      }
      outcome.length = Length(*result);
      for (const VekDomain* domain : result->GetDomains()) {
        int type = 0;
        op->GetOutputDomainType(domain, type);
        double length = 0;
        for (const VekCell* cell : domain->GetCells(1)) {
          const auto* edge = dynamic_cast<const VekEdge*>(cell);
          if (!edge) continue;
          length += Length(*edge);
          for (int k = 0; k <= 16; ++k) {
            const VekMathPoint point = edge->GetPoint(edge->GetLimits().At(k / 16.0));
            const double nv = std::abs(normal(point).Dot(Unit(point - eye)));
            outcome.worst_tangency = std::max(outcome.worst_tangency, nv);
          }
        }
        outcome.length_by_type[type] += length;
      }
      op.reset();
      factory.Remove(result);
    }));
    return outcome;
  }
};

Normal AwayFromNearest(const std::vector<VekMathPoint>& centers) {
  return [centers](const VekMathPoint& point) {
    const VekMathPoint* nearest = &centers.front();
    for (const VekMathPoint& center : centers)
      if (point.DistanceTo(center) < point.DistanceTo(*nearest)) nearest = &center;
    return Unit(point - *nearest);
  };
}

// The rim of the cone of sight tangent to a ball of radius r whose centre lies at distance d from the eye.
double RimLength(double r, double d) { return 2 * std::numbers::pi * r * std::sqrt(1 - r * r / (d * d)); }

TEST_F(EyeSelection, BallsSeenFromAnEyeGiveTheirRimsAsExternalOutlinesForEverySelection) {
  struct Case {
    std::string name;
    std::vector<VekMathPoint> centers;
    double radius;
    VekMathPoint eye;
  };
  const std::vector<Case> cases = {
      {"a ball", {kOrigin}, 10, {0, 0, 26}},
      {"a ball seen aslant", {{1, 2, 3}}, 10, {14, -9, 30}},
      {"two balls apart", {{-15, 0, 0}, {15, 0, 0}}, 5, {0, 0, 40}},
  };
  for (const Case& c : cases) {
    std::vector<const VekBody*> bodies;
    double expected = 0;
    for (const VekMathPoint& center : c.centers) {
      bodies.push_back(&Sphere(center, c.radius));
      expected += RimLength(c.radius, c.eye.DistanceTo(center));
    }
    for (const int types : {1, 3, 7}) {
      for (const int store : {0, 1}) {
        SCOPED_TRACE(c.name + ", selection " + std::to_string(types) + ", store " + std::to_string(store));
        const Outcome outcome = RunFromEye(bodies, c.eye, types, store, AwayFromNearest(c.centers));
        ASSERT_EQ(outcome.error, "");
        EXPECT_NEAR(outcome.length, expected, 1e-6 * expected);
        EXPECT_LT(outcome.worst_tangency, 1e-6);
        if (store) {
          ASSERT_EQ(outcome.length_by_type.size(), 1u);
          EXPECT_EQ(outcome.length_by_type.begin()->first, kVekExternalSilhType);
        }
      }
    }
  }
}

TEST_F(EyeSelection, ATiltedTorusSeenFromAnEyeSplitsItsOutlineByType) {
  // The tilted ring shows its outer rim, the rim of the hole seen through it and the inner folds in front of the
  // hole. The outline of every selection touches the torus along the lines of sight; the typed pieces of the full
  // selection are the outline of the untyped one, and each narrower selection keeps exactly its types.
  const VekMathVector axis(std::sin(kPi / 6), 0, std::cos(kPi / 6));
  const VekBody& torus = Torus(kOrigin, axis, 30, 10);
  const VekMathPoint eye(0, 0, 150);
  const auto normal = [&](const VekMathPoint& point) {
    const VekMathVector a = Unit(axis);
    const VekMathVector radial = (point - kOrigin) - ((point - kOrigin).Dot(a)) * a;
    return Unit(point - (kOrigin + (30 / radial.Norm()) * radial));
  };
  const Outcome untyped = RunFromEye({&torus}, eye, 7, 0, normal);
  ASSERT_EQ(untyped.error, "");
  Outcome all = RunFromEye({&torus}, eye, 7, 1, normal);
  ASSERT_EQ(all.error, "");
  EXPECT_NEAR(all.length, untyped.length, 1e-6 * untyped.length);
  EXPECT_LT(all.worst_tangency, 1e-6);
  EXPECT_GT(all.length_by_type[kVekExternalSilhType], 0);
  for (const int types : {1, 3}) {
    for (const int store : {0, 1}) {
      SCOPED_TRACE("selection " + std::to_string(types) + ", store " + std::to_string(store));
      const Outcome outcome = RunFromEye({&torus}, eye, types, store, normal);
      ASSERT_EQ(outcome.error, "");
      double expected = 0;
      for (const auto& [type, length] : all.length_by_type)
        if (type & types) expected += length;
      EXPECT_NEAR(outcome.length, expected, 1e-6 * expected);
      EXPECT_LT(outcome.worst_tangency, 1e-6);
      if (store) {
        for (const auto& [type, length] : outcome.length_by_type) EXPECT_NE(type & types, 0) << type;
      }
    }
  }
}

TEST_F(EyeSelection, ABoxSeenAlongItsFacesGivesItsFrontBorderOnce) {
  // Along an axis four faces are seen edge-on, and each edge of the back face lies right behind one of the front
  // face: the outline is the front face's border alone, one external wire.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  struct Case {
    VekMathVector along;
    double perimeter;
  };
  for (const Case& c : {Case{{1, 0, 0}, 100}, Case{{-1, 0, 0}, 100}, Case{{0, 1, 0}, 80}, Case{{0, -1, 0}, 80},
                        Case{{0, 0, 1}, 60}, Case{{0, 0, -1}, 60}}) {
    for (const int store : {0, 1}) {
      SCOPED_TRACE("along " + std::to_string(c.along.x) + ", " + std::to_string(c.along.y) + ", " +
                   std::to_string(c.along.z) + ", store " + std::to_string(store));
      EXPECT_TRUE(LeavesNothingBehind([&] {
        Operator op = Silhouette({&box});
        op->SetViewDirection(VekMathDirection(c.along));
        op->SetSilhouetteSelectionMode(7, store);
        VekBody& result = Run(op);
        EXPECT_NEAR(Length(result), c.perimeter, 1e-9);
        EXPECT_EQ(result.GetDomains().size(), 1u);
        if (store) {
          for (const VekDomain* domain : result.GetDomains()) {
            int type = 0;
            op->GetOutputDomainType(domain, type);
            EXPECT_EQ(type, kVekExternalSilhType);
          }
        }
        op.reset();
        factory.Remove(&result);
      }));
    }
  }
}

}  // namespace
