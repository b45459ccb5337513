#pragma once

#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <vector>

#include "kit/fixtures.h"
#include "silhouette/screen/silhouette_attributes.h"

/// A test of what the silhouette keeps on the cells of its factory, cleaned off after each test.
class ScreenCellsTest : public KernelTest {
 protected:
  void TearDown() override {
    std::vector<VekCell*> cells;
    for (VekGeometry* object : factory.GetObjects())
      if (auto* cell = dynamic_cast<VekCell*>(object)) cells.push_back(cell);
    korvex::silhouette::CleanSilhouetteAttributes(cells);
  }

  /// The screen z = 0, 200 wide.
  VekSurface& ScreenPlane() { return *factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{-100, 100}, {-100, 100}}); }

  /// The wires laid on the screen's skin, each wire's edges with the shadow on the side given for it, or on the left of
  /// every edge when no side is given; `editable` leaves the body open to edits, as the run's own bodies are.
  VekBody& LaidOnScreen(const VekBody& wires, const VekBody& skin, const std::vector<int>& sides = {},
                        bool editable = false) {
    VekBody& laid = Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), wires, skin));
    if (editable) laid.Unfreeze();
    const std::vector<VekWire*> all = laid.GetWires();
    for (std::size_t k = 0; k < all.size(); ++k)
      for (VekEdge* edge : all[k]->GetEdges())
        korvex::silhouette::VekSilhTypedEdgeAttrib::Create(*edge, {}, sides.empty() ? 1 : sides[k], nullptr);
    return laid;
  }

  /// The items of the journal that report the object as a result.
  static std::vector<const VekNoxJournalItem*> ReportsOf(const VekNoxJournalList& list, const VekGeometry& object) {
    std::vector<const VekNoxJournalItem*> found;
    for (const VekNoxJournalItem* item : list.SearchReportsAbout(object)) {
      const std::vector<VekGeometry*> results = item->GetLastObjects();
      if (std::find(results.begin(), results.end(), &object) != results.end()) found.push_back(item);
    }
    return found;
  }
};
