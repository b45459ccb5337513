/*
 * Shared base for the curve cleaning tests: it creates a cleaner that favours the deformation
 * limit, and measures kinks in wires of a single-wire body.
 */
#pragma once

#include <korvex/curve/clean_curve.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/replay.h"

class CleanFixture : public KernelTest {
 protected:
  using Cleaner = VekTopCleanCrvOperator;

  /// With priority to the deformation.
  std::unique_ptr<Cleaner> Clean(VekBody& wire, double max_deformation = 0.1) {
    std::unique_ptr<Cleaner> clean(VekCreateTopCleanCrvOperator(&factory, &top_data, &wire));
    clean->SetPriorityMode(Cleaner::kDeformationFirst);
    clean->SetMaxDeformation(max_deformation);
    return clean;
  }

  static VekWire& WireOf(const VekBody& body) { return *body.GetSingleWire(); }

  /// The angle between the edges at an inner vertex, or at the closure for the last rank, in degrees.
  static double KinkAt(const VekBody& body, int vertex) {
    const VekWire& wire = WireOf(body);
    const auto [before, before_sign] = wire.GetOrientedEdge(vertex);
    // Ranks count from 1 and wrap at the end: in a closed wire of three edges, vertex 3 lies
    // between edge 3 and edge 3 % 3 + 1 = 1.
    const auto [after, after_sign] = wire.GetOrientedEdge(vertex % wire.GetNbEdges() + 1);
    return VekRadiansToDegrees(before->GetEndTangent(before_sign).GetAngleTo(after->GetStartTangent(after_sign)));
  }

  static double WorstKink(const VekBody& body) {
    double worst = 0;
    // An open wire has one inner vertex fewer than edges; going on to the last rank would compare
    // its two loose ends.
    const int count = WireOf(body).GetNbEdges() - (WireOf(body).IsClosed() ? 0 : 1);
    for (int vertex = 1; vertex <= count; ++vertex) worst = std::max(worst, KinkAt(body, vertex));
    return worst;
  }

  static VekMathVector Heading(double angle) { return {std::cos(angle), std::sin(angle), 0}; }
};
