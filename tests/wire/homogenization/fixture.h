/*
 * Prepares and checks one run of the wire homogenization at a time. Homogenize stores the inputs
 * and builds the operator, the test may then set more on it, and Results runs it and compares each
 * result with its own input through the journal. Further bodies that may be the origin of a vertex
 * go into other_sources before Results is called. The remaining helpers build rails along x and
 * rings about z, and compare vertices in wire order.
 */
#pragma once

#include <korvex/wire/wire_homogenization.h>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/replay.h"

class HomogenizationTest : public KernelTest {
 protected:
  using Operator = VekFrFWireHomogenization;
  using Coupling = VekFrFWireHomogenization_AutomaticCouplingType;
  using Wires = std::vector<VekBody*>;

  /// The behaviour number that the sweep gives.
  static constexpr int kNewestVersion = 100002;

  /// Makes the operator that the other calls work on.
  Operator& Homogenize(const Wires& wires, int type = Operator::kLimitAndMatch, int reference_wire = 0) {
    // Results needs the inputs for the size of the result array and to check origins, so a test
    // that builds the operator by hand must fill them too.
    inputs = wires;
    // Replaces the former operator, so a reference from an earlier call is no longer valid.
    op = std::make_unique<Operator>(&factory, &top_data, wires.data(), static_cast<int>(wires.size()));
    op->SetHomogenizationType(type, reference_wire);
    return *op;
  }

  /// Runs it, and checks what holds for every run: the replay, valid results, and a journal that explains them.
  Wires Results(bool replays = true) {
    if (replays) {
      EXPECT_TRUE(RunsAndReplays(*op));
    } else {
      EXPECT_EQ(op->Run(), 0);
    }
    // The array belongs to the caller and is freed here; the bodies in it are used after that.
    // They come in the order of the inputs.
    const std::unique_ptr<VekBody*[]> array(op->GetResult());
    const Wires results(array.get(), array.get() + inputs.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      std::vector<const VekGeometry*> sources = other_sources;
      sources.push_back(inputs[i]);
      EXPECT_TRUE(results[i]->GetSingleWire()->IsConnected());
      EXPECT_TRUE(AccountsFor(journal, *results[i], sources)) << "wire " << i + 1;
      for (const VekEdge* edge : results[i]->GetEdges()) ExpectComesFromOneEdge(*edge, *inputs[i]);
    }
    return results;
  }

  // An edge of a result must be a piece of exactly one edge of its own input. Its middle has to
  // lie on that edge, and the journal must lead from either one to the other.
  void ExpectComesFromOneEdge(const VekEdge& edge, const VekBody& input) {
    const std::vector<VekEdge*> firsts = journal.FindFirsts<VekEdge>(edge);
    ASSERT_EQ(firsts.size(), 1u);
    EXPECT_TRUE(input.Contains(*firsts[0]));
    EXPECT_LT(Distance(edge.GetMidPoint(), *VekBody::Create(*firsts[0])), 1e-5);
    EXPECT_THAT(journal.FindLasts<VekEdge>(*firsts[0]), testing::Contains(&edge));
  }

  /// From the start to the end; the closure of a closed wire comes once.
  static Points VerticesOf(const VekBody* body) {
    Points points;
    for (const VekVertex* vertex : body->GetSingleWire()->GetVertices()) points.push_back(vertex->GetPosition());
    return points;
  }

  // Compares both order and number, so a missing or an extra vertex fails as well as one that is
  // out of place.
  static auto AreAt(const Points& expected, double tolerance = 1e-5) {
    std::vector<testing::Matcher<VekMathPoint>> matchers;
    for (const VekMathPoint& point : expected) matchers.push_back(IsAt(point, tolerance));
    return testing::ElementsAreArray(matchers);
  }

  static Points AlongX(const std::vector<double>& abscissas, double y, double z = 0) {
    Points points;
    for (const double x : abscissas) points.emplace_back(x, y, z);
    return points;
  }
  // Falling abscissas give a rail that runs backwards. There is one edge fewer than there are
  // abscissas.
  VekBody* Rail(const std::vector<double>& abscissas, double y, double z = 0) {
    return &Polyline(AlongX(abscissas, y, z));
  }

  static Points Round(double radius, const std::vector<double>& degrees, double z = 0) {
    Points points;
    for (const double angle : degrees) {
      points.emplace_back(radius * std::cos(angle * 1_deg), radius * std::sin(angle * 1_deg), z);
    }
    return points;
  }
  /// Two edges about z, counter-clockwise unless `sense` is -1.
  VekBody* Ring(double radius, double start_degrees, int sense = 1, double z = 0) {
    // A full turn has its vertices at the start and half a turn on: 50 gives 50 and 230. Reversing
    // keeps the closure at the same point.
    VekBody& ring = Arc(VekMathPlane({0, 0, z}, kX, kY), radius, start_degrees * 1_deg, (start_degrees + 360) * 1_deg);
    return sense > 0 ? &ring : &Reversed(ring);
  }

  static int CountEdges(const VekBody* body) { return body->GetSingleWire()->GetNbEdges(); }

  Wires inputs;
  std::vector<const VekGeometry*> other_sources;
  std::unique_ptr<Operator> op;
};
