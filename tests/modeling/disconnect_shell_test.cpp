#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include "support/fixtures.h"
#include "support/measures.h"
#include "support/validity.h"

namespace {

using DisconnectShell = KernelTest;

// On the top of a box: a cut from border to border, and a stretch that stays inside the top and bounds nothing.
TEST_F(DisconnectShell, KeepsTheInternalEdgesOnlyWhenAskedFor) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  const VekBody& cut = Line({3, 0, 10}, {3, 10, 10});
  const VekBody& inside = Line({6, 2, 10}, {6, 8, 10});
  const VekBody& wires = Group({cut, inside});
  for (const bool reports : {false, true}) {
    SCOPED_TRACE(reports);
    const auto split = VekCreateTopDisconnectShell(factory, top_data, box, wires);
    split->ReportInternalEdges(reports);
    const VekBody& result = Run(split);
    EXPECT_EQ(result.GetFaces().size(), 7u);
    EXPECT_NEAR(Volume(result), 1000, 1e-9);
    EXPECT_EQ(result.GetEdges().size(), 12u + 3 + (reports ? 1 : 0));
    std::vector<const VekWire*> wire_domains;
    for (const VekDomain* domain : result.GetDomains())
      if (const auto* wire = domain->As<VekWire>()) wire_domains.push_back(wire);
    ASSERT_EQ(wire_domains.size(), reports ? 1u : 0u);
    if (!reports) continue;
    ASSERT_EQ(wire_domains.front()->GetEdges().size(), 1u);
    VekEdge& edge = *wire_domains.front()->GetEdges().front();
    EXPECT_LT(ShapeDistance(*VekBody::Create(edge), inside), 1e-9);
    const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(edge);
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_TRUE(inside.Contains(*origins.front()));
  }
}

}  // namespace
