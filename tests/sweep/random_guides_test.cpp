/*
 * Sweeps random profiles along random guides and accepts two endings: a valid shell, or a sweep
 * error with a key. Both tests draw their numbers from one generator with a fixed seed, so a draw
 * added or moved changes the cases after it. MakeGuide or CorneredChain builds the guide, and
 * MakeProfile sets the profile at its start, normal to the start tangent. The first test also
 * measures the guide's bends and allows no error where they are wide for the profile; the second
 * looks at one hard corner and asks Open CASCADE for a second verdict.
 */
#include <vek/topology/edge_chain.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>

#include "kit/occt_checks.h"
#include "sweep_fixture.h"

namespace {

// Random guides of three kinds, each with a random profile at its start, swept with twist detection on.
class RandomGuides : public SweepFixture {
 protected:
  enum class Kind { kPolyline, kSpline, kMixed };

  struct Guide {
    VekBody* body;
    bool is_smooth;  // Tangent at every vertex.
  };

  double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
  int Count(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // A walk whose steps turn by at most `turn`.
  Points Walk(int count, double turn) {
    Points points = {kOrigin};
    VekMathVector direction = kX;
    for (int i = 1; i < count; ++i) {
      // A cross product with a random vector gives a random direction at right angles to the
      // current one. When the two are almost parallel it comes out near zero; the step then goes
      // straight on, since normalizing it would divide by almost nothing.
      const VekMathVector side = direction.Cross(VekMathVector(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)));
      if (side.Norm() > 1e-3) {
        const double angle = Uniform(0, turn);
        // Both vectors are of length one and at right angles, so the mix turns the direction by
        // exactly the drawn angle.
        direction = (std::cos(angle) * direction + std::sin(angle) * side.Normalized()).Normalized();
      }
      points.push_back(points.back() + Uniform(0.5, 30) * direction);
    }
    return points;
  }

  Guide MakeGuide(Kind kind) {
    switch (kind) {
      case Kind::kPolyline: {
        const Points points = Walk(Count(2, 5), 2.6);
        // Two points make one straight segment, the case that surely has no corner.
        return {&Polyline(points), points.size() == 2};
      }
      case Kind::kSpline:
        return {&Spline(Walk(Count(3, 6), 1.2)), true};
      case Kind::kMixed: {
        Points points = Walk(Count(3, 5), 1.0);
        // The line runs along the first chord of the walk, while the spline may leave its first
        // point in another direction, so the joint does not count as smooth.
        VekBody& line = Line(points.front() - Uniform(1, 20) * (points[1] - points[0]).Normalized(), points.front());
        return {&Chain({line, Spline(points)}), false};
      }
    }
    return {};
  }

  enum class Shape { kCircle, kSquare, kEllipse };

  // Profiles of about `radius` about the origin, normal to `direction`.
  VekBody& MakeProfile(const VekMathPoint& origin, const VekMathVector& direction, double radius) {
    return MakeProfile(static_cast<Shape>(Count(0, 2)), origin, direction, radius);
  }
  VekBody& MakeProfile(Shape shape, const VekMathPoint& origin, const VekMathVector& direction, double radius) {
    const VekMathPlane plane(origin, direction);
    switch (static_cast<int>(shape)) {
      case 0:
        return Circle(origin, direction, radius);
      case 1:
        // Half sides of radius * sqrt(0.5) put the corners at the radius from the centre: a radius
        // of 2 gives half sides of 1.414.
        return CenteredRectangle(origin, radius * std::sqrt(0.5) * plane.GetFirstDirection(),
                                 radius * std::sqrt(0.5) * plane.GetSecondDirection());
      default:
        return Ellipse(plane, radius, radius / 2);
    }
  }

  // The tightest bend of the guide, measured on points along it, and its shortest edge; a corner is a bend of 0.
  static double TightestBend(const Guide& guide) {
    if (!guide.is_smooth) return 0;
    double tightest = std::numeric_limits<double>::infinity();
    for (const VekEdge* edge : guide.body->GetEdges()) {
      const Points points = SampleEdges(*VekBody::Create(const_cast<VekEdge&>(*edge)), 200);
      for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const VekMathVector a = points[i] - points[i - 1];
        const VekMathVector b = points[i + 1] - points[i];
        const double twice_area = a.Cross(b).Norm();
        // The radius of the circle through three points is the product of the sides over four
        // times the triangle's area. For a = (1, 0, 0) and b = (0, 1, 0) that is 1 * 1 * 1.4142 /
        // 2 = 0.7071. Points in a line have no such circle and are passed over.
        if (twice_area > 1e-12) tightest = std::min(tightest, a.Norm() * b.Norm() * (a + b).Norm() / (2 * twice_area));
      }
      // The edge's own length caps the value, so a short edge counts like a tight bend.
      tightest = std::min(tightest, Length(*VekBody::Create(const_cast<VekEdge&>(*edge))));
    }
    return tightest;
  }

  // A line that meets a spline at a corner of 10 to 85 degrees, the spline leaving the line's plane with the line.
  VekBody& CorneredChain() {
    const Points points = Walk(Count(3, 5), 1.0);
    const VekMathVector ahead = (points[1] - points[0]).Normalized();
    const VekMathVector side = ahead.Cross(VekMathVector(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1))).Normalized();
    const double turn = Uniform(0.17, 1.5);
    const VekMathVector arriving = std::cos(turn) * ahead + std::sin(turn) * side;
    return Chain({Line(points.front() - Uniform(5, 20) * arriving, points.front()), Spline(points)});
  }

  // Googletest makes a new fixture for each test, so each starts from this seed again, whatever
  // ran before it.
  std::mt19937 random_{20261228};
};

TEST_F(RandomGuides, GiveAValidBodyOrAKeyedError) {
  constexpr int kCount = 500;
  int valid = 0;
  int errors = 0;
  int easy = 0;
  std::map<std::string, int> keys;
  for (int i = 0; i < kCount; ++i) {
    const auto kind = static_cast<Kind>(i % 3);
    const Guide guide = MakeGuide(kind);
    const auto* wire = dynamic_cast<const VekEdgeChain*>(guide.body->GetDomains().front());
    const double radius = Uniform(0.2, 3);
    VekBody& profile = MakeProfile(wire->GetStartPoint(), wire->GetStartTangent(), radius);
    // A profile of radius 2 is easy when no bend is tighter than 6. A guide with a corner measures
    // 0 and is never easy, because the radius is at least 0.2.
    const bool is_easy = TightestBend(guide) >= 3 * radius;
    easy += is_easy;
    SCOPED_TRACE(VekText("guide ", i, ", radius ", radius));
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, *guide.body);
      sweep->SetTwistDetection(1);
      VekBody* result = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        sweep->Run();
        result = sweep->GetResult();
      });
      if (error) {
        ++errors;
        ++keys[error->GetKey()];
        EXPECT_TRUE(IsSweepError(*error));
        EXPECT_FALSE(is_easy) << error->GetKey() << ": " << error->GetMessage();
        // Leaves the lambda and not the loop, so the guide and the profile are still removed
        // below.
        return;
      }
      ASSERT_NE(result, nullptr);
      EXPECT_THAT(*result, IsValidShell());
      ++valid;
      factory.Remove(result);
    }));
    factory.Remove(guide.body);
    factory.Remove(&profile);
  }
  EXPECT_EQ(valid + errors, kCount);
  // Without enough easy guides the check that forbids errors on them would prove little; more than
  // 50 of the 500 are asked for.
  EXPECT_GT(easy, kCount / 10);
  std::cout << "valid " << valid << ", keyed errors " << errors << ", of which easy " << easy << " all valid\n";
  for (const auto& [key, count] : keys) std::cout << "  " << key << ": " << count << "\n";
}

// Out of plane, the corner of a line into a spline is crossed or refused at its vertex, for every kind of profile; a
// crossed one is sound to an independent checker.
TEST_F(RandomGuides, CornersBetweenALineAndASplineOutOfPlane) {
  // Each shape gets 30 corners, and more than 15 of them must be crossed.
  constexpr int kCount = 90;
  std::map<std::string, int> outcomes;
  for (int i = 0; i < kCount; ++i) {
    const auto shape = static_cast<Shape>(i % 3);
    VekBody& guide = CorneredChain();
    const auto* wire = dynamic_cast<const VekEdgeChain*>(guide.GetDomains().front());
    const double radius = Uniform(0.2, 3);
    VekBody& profile = MakeProfile(shape, wire->GetStartPoint(), wire->GetStartTangent(), radius);
    SCOPED_TRACE(VekText("chain ", i, ", profile ", i % 3, ", radius ", radius));
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, guide);
      VekBody* result = nullptr;
      const VekRef<VekError> error = VekCatch([&] { result = &Run(sweep); });
      if (error) {
        ++outcomes[VekText(i % 3, " ", error->GetKey())];
        EXPECT_TRUE(IsSweepError(*error));
        ASSERT_FALSE(error->GetDiagnoses().empty()) << error->GetKey();
        EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty()) << error->GetKey();
        // A refused crossing keeps the kernel's error at the vertex beside the centre's.
        EXPECT_TRUE(std::ranges::any_of(error->GetDiagnoses(),
                                        [](const VekRef<VekNoxDiagnosis>& diagnosis) {
                                          return diagnosis->GetKey() == "TopOpInSweepC0Point_ERR_7053" ||
                                                 diagnosis->GetKey() == "TopOpInSweepC0MeridianCurve_ERR_7054";
                                        }))
            << error->GetKey() << ": " << error->GetMessage();
        return;
      }
      ++outcomes[VekText(i % 3, " valid")];
      EXPECT_THAT(*result, IsValidShell());
      // The tube is open at both ends, and each end shows one edge for each profile edge: a square
      // leaves 4 + 4 = 8.
      EXPECT_EQ(CountFreeEdges(*result), 2 * std::ssize(profile.GetEdges()));
      // Open CASCADE's checkers, which do not rest on the kernel's own.
      const OcctVerdict verdict = CheckWithOcct(*result);
      EXPECT_TRUE(verdict.valid && !verdict.self_crossing) << verdict.faults;
      factory.Remove(result);
    }));
    factory.Remove(&guide);
    factory.Remove(&profile);
  }
  // Each kind of profile crosses most of these corners.
  for (int kind = 0; kind < 3; ++kind) EXPECT_GT(outcomes[VekText(kind, " valid")], kCount / 3 / 2) << kind;
  for (const auto& [outcome, count] : outcomes) std::cout << "  profile " << outcome << ": " << count << "\n";
}

}  // namespace
