#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kit/fixtures.h"
#include "silhouette/screen/disco_wire.h"

namespace {

using namespace korvex::silhouette;

class DiscoWire : public KernelTest {
 protected:
  VekSurface& screen = *factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{-100, 100}, {-100, 100}});
  const VekBody& screen_skin = Skin(screen);

  VekBody& OnScreen(const VekBody& wires) {
    return Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), wires, screen_skin));
  }
  /// A body with a wire for each edge of `laid`, so that the wires share its vertices.
  VekBody& WirePerEdge(const VekBody& laid) {
    VekBody& body = *VekBody::Create(factory);
    for (VekEdge* edge : laid.GetEdges()) VekCreateTopCreateDomains(body, std::vector<VekCell*>{edge});
    body.Complete();
    return body;
  }
  VekRef<VekTopDiscoWireOper> Disconnect(const VekBody& wires) {
    VekRef<VekTopDiscoWireOper> op = VekTopDiscoWireOper::Create(
        &wires, nullptr, nullptr, &screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
    return op;
  }
};

TEST_F(DiscoWire, FindsARingAndTheHoleInIt) {
  const VekBody& wires = OnScreen(Group({Rectangle({0, 0, 0}, 20, 20), Rectangle({5, 5, 0}, 10, 10)}));
  const VekRef<VekTopDiscoWireOper> op = Disconnect(wires);
  ASSERT_EQ(op->Run(), kVekOk);
  ASSERT_EQ(op->GetNumberOfDomains(), 2);
  // The outside is bounded by the outer square, numbered from 1, and has the outside on the right of its wire.
  VekTopDiscoWireOper::DomainWires boundary;
  ASSERT_EQ(op->GetDomainWires(true, boundary), kVekOk);
  ASSERT_EQ(boundary.wires.size(), 1u);
  EXPECT_EQ(boundary.AsLoops().loop_numbers, std::vector<int>{1});
  const VekWire* outer = boundary.wires.front().wire;
  std::vector<int> loop_counts;
  int index = -1;
  while (op->NextDomain(index) == kVekOk) {
    ASSERT_EQ(op->GetDomainWires(true, boundary), kVekOk);
    loop_counts.push_back(boundary.wires.back().loop + 1);
    if (boundary.wires.size() == 2) {
      // The ring: the outer square first, loop 0, then the hole, loop 1; the other domain is on the hole's far side.
      EXPECT_EQ(boundary.wires.front().wire, outer);
      EXPECT_EQ(boundary.AsLoops().loop_numbers, (std::vector<int>{0, 1}));
      EXPECT_NE(boundary.wires[1].neighbour, index);
      EXPECT_GE(boundary.wires[1].neighbour, 0);
    }
  }
  std::sort(loop_counts.begin(), loop_counts.end());
  EXPECT_EQ(loop_counts, (std::vector<int>{1, 2}));
  EXPECT_TRUE(op->GetHangingWires().empty());
  EXPECT_TRUE(op->GetFreeVertices().empty());
}

TEST_F(DiscoWire, PrunesHangingWiresAndFindsNothingWithoutALoop) {
  // A square, and apart from it a line, which hangs: both its ends are free.
  const VekBody& wires = OnScreen(Group({Rectangle({0, 0, 0}, 10, 10), Line({12, 0, 0}, {20, -5, 0})}));
  const VekRef<VekTopDiscoWireOper> op = Disconnect(wires);
  ASSERT_EQ(op->Run(), kVekOk);
  EXPECT_EQ(op->GetNumberOfDomains(), 1);
  ASSERT_EQ(op->GetHangingWires().size(), 1u);
  EXPECT_EQ(op->GetFreeVertices().size(), 2u);
  std::vector<VekWire*> free;
  std::vector<int> codes;
  ASSERT_EQ(op->GetFreeWires(free, codes, true), kVekOk);
  ASSERT_EQ(free.size(), 1u);
  EXPECT_EQ(codes, std::vector<int>{3});

  const VekBody& open = OnScreen(Line({0, 0, 0}, {10, 0, 0}));
  const VekRef<VekTopDiscoWireOper> none = Disconnect(open);
  EXPECT_EQ(none->Run(), kVekFalse);
  ASSERT_EQ(none->GetFreeWires(free, codes, true), kVekOk);
  EXPECT_EQ(codes, std::vector<int>{3});
}

TEST_F(DiscoWire, AWireEndingInsideALoopHangsButIsNotFree) {
  // A line inside the square: pruned, and its free ends lie inside the outer boundary.
  const VekBody& wires = OnScreen(Group({Rectangle({0, 0, 0}, 10, 10), Line({2, 2, 0}, {8, 5, 0})}));
  const VekRef<VekTopDiscoWireOper> op = Disconnect(wires);
  ASSERT_EQ(op->Run(), kVekOk);
  EXPECT_EQ(op->GetNumberOfDomains(), 1);
  EXPECT_EQ(op->GetHangingWires().size(), 1u);
  std::vector<VekWire*> free;
  std::vector<int> codes;
  for (const bool free_ends_only : {false, true}) {
    ASSERT_EQ(op->GetFreeWires(free, codes, free_ends_only), kVekOk);
    EXPECT_TRUE(free.empty()) << free_ends_only;
  }
}

TEST_F(DiscoWire, LoopsThatTouchOrOverlapWithoutSharingVertices) {
  // Loops that meet only where their points coincide: each bounds its own domain, and one inside another is its hole.
  struct Case {
    const char* name;
    const VekBody& wires;
    std::vector<std::size_t> wires_by_domain;
    int outer_loops;
  };
  const Case cases[] = {
      {"corners touching", OnScreen(Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({10, 10, 0}, 10, 10)})), {1, 1}, 2},
      {"a side shared", OnScreen(Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({10, 0, 0}, 10, 10)})), {1, 1}, 2},
      {"one inside the other, touching",
       OnScreen(Group({Rectangle({0, 0, 0}, 10, 10), Rectangle({0, 0, 0}, 5, 5)})),
       {1, 2},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekRef<VekTopDiscoWireOper> op = Disconnect(c.wires);
    ASSERT_EQ(op->Run(), kVekOk);
    EXPECT_TRUE(op->GetFreeVertices().empty());
    VekTopDiscoWireOper::DomainWires boundary;
    ASSERT_EQ(op->GetDomainWires(false, boundary), kVekOk);
    EXPECT_EQ(boundary.wires.empty() ? 0 : boundary.wires.back().loop, c.outer_loops);
    std::vector<std::size_t> sizes;
    int index = -1;
    while (op->NextDomain(index) == kVekOk) {
      ASSERT_EQ(op->GetDomainWires(true, boundary), kVekOk);
      sizes.push_back(boundary.wires.size());
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.wires_by_domain);
  }
}

TEST_F(DiscoWire, AHangingChainIsFreeThroughItsFreeEnds) {
  // Beside a square, a chain of three wires: the middle one has no free end of its own and is free through the others.
  const VekBody& chain = WirePerEdge(OnScreen(Polyline({{20, 0, 0}, {25, 0, 0}, {25, 5, 0}, {30, 5, 0}})));
  const VekBody& square = OnScreen(Rectangle({0, 0, 0}, 10, 10));
  std::vector<VekWire*> wires = chain.GetWires();
  ASSERT_EQ(wires.size(), 3u);
  wires.push_back(square.GetWires().front());
  for (const bool keep : {false, true}) {
    const VekRef<VekTopDiscoWireOper> op = VekTopDiscoWireOper::Create(
        &chain, &wires, nullptr, &screen, 1, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
    if (keep) op->KeepHangingWires();
    ASSERT_EQ(op->Run(), kVekOk);
    EXPECT_EQ(op->GetNumberOfDomains(), 1);
    EXPECT_EQ(op->GetHangingWires().size(), 3u);
    EXPECT_EQ(op->GetFreeVertices().size(), 2u);
    for (const bool free_ends_only : {false, true}) {
      SCOPED_TRACE(std::string(keep ? "kept" : "left out") + (free_ends_only ? ", free ends only" : ""));
      std::vector<VekWire*> free;
      std::vector<int> codes;
      ASSERT_EQ(op->GetFreeWires(free, codes, free_ends_only), kVekOk);
      std::sort(codes.begin(), codes.end());
      EXPECT_EQ(codes, (std::vector<int>{0, 1, 2}));
    }
  }
}

TEST_F(DiscoWire, FailsWhereItCannotLocateAWireOnTheSupport) {
  // Not laid on the screen, the wires have no curves there: a call-back fails, and so does the run, found or not.
  const VekRef<VekTopDiscoWireOper> op =
      Disconnect(Group({Rectangle({0, 0, 0}, 20, 20), Rectangle({5, 5, 0}, 10, 10)}));
  EXPECT_EQ(op->Run(), kVekFail);
  EXPECT_EQ(op->GetNumberOfDomains(), 0);
  int index = 0;
  EXPECT_NE(op->NextDomain(index), kVekOk);
  VekTopDiscoWireOper::DomainWires boundary;
  EXPECT_EQ(op->GetDomainWires(true, boundary), kVekFail);
}

TEST_F(DiscoWire, TracesItsCallBacksByTheDumpLevel) {
  const VekBody& wires = OnScreen(Group({Rectangle({0, 0, 0}, 20, 20), Rectangle({5, 5, 0}, 10, 10)}));
  // Nothing fails here: level 1 traces nothing, level 2 every call-back.
  for (const char* level : {"0", "1", "2"}) {
    setenv("SilhouetteDiscoWireDumpLevel", level, 1);
    const VekTraceCapture capture;
    ASSERT_EQ(Disconnect(wires)->Run(), kVekOk);
    EXPECT_EQ(capture.GetText().find("DiscoWire Is") != std::string::npos, std::string(level) == "2") << level;
    if (std::string(level) == "2") {
      // Each cell of a set is told by its wire's tag.
      const std::string tag = " #" + std::to_string(wires.GetWires().front()->GetPersistentTag());
      EXPECT_NE(capture.GetText().find(tag), std::string::npos) << capture.GetText();
    }
  }
  unsetenv("SilhouetteDiscoWireDumpLevel");
}

}  // namespace
