/*
 * Builds a box from a corner and its three neighbouring corners by sweeping a filled four-sided
 * profile along the third edge. The wire and the prism run without journal, and the operator then
 * reports the cells of the finished box itself, without origins.
 */
#include <vek/geometry/curves/line.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/solid_cuboid.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/cell.h>
#include <vek/topology/journal/journal.h>

VekSolidCuboid::VekSolidCuboid(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPoint& corner,
                               const std::array<VekMathPoint, 3>& neighbours)
    : VekTopOperator(factory, top_data), corner_(corner), neighbours_(neighbours) {}

int VekSolidCuboid::RunOperator() {
  const VekTopData silent = GetTopData().WithoutJournal();
  // The third point completes the parallelogram: corner (0, 0, 0) with neighbours (2, 0, 0) and
  // (0, 3, 0) gives (2, 3, 0). The points go round the base, so that each line starts where the
  // previous one ended.
  const VekMathPoint base[] = {corner_, neighbours_[0], neighbours_[0] + (neighbours_[1] - corner_), neighbours_[1]};
  std::vector<VekCurveSpan> sides;
  for (int i = 0; i < 4; ++i) sides.push_back(VekSpanOf(*Factory().CreateLine(base[i], base[(i + 1) % 4])));

  const VekMathVector height = neighbours_[2] - corner_;
  // The vector gives the prism its direction only; the length comes from the end value.
  VekTopPrism prism(Factory(), silent, *VekCreateWire(Factory(), silent, sides), height, 0, height.Norm());
  prism.SetProfileFilling(true);
  prism.SetFreezeMode(VekBodyFreezeMode::kOff);
  VekBody& box = prism.RunForResult();

  if (VekNoxJournalList* journal = GetJournal()) {
    int number = 0;
    // Faces are numbered from 1 in the order in which the box lists them.
    for (const VekCell* face : box.GetCells(2)) journal->ReportCreation({}, face, VekNoxJournalInfo(++number));
    for (const int dimension : {1, 0}) journal->ReportCreation({}, box.GetCells(dimension));
  }
  SetResult(&box);
  return 0;
}

std::unique_ptr<VekSolidCuboid> VekTopCreateSolidCuboid(VekGeoFactory& factory, const VekTopData& top_data,
                                                        const VekMathPoint& corner, const VekMathPoint& first,
                                                        const VekMathPoint& second, const VekMathPoint& third) {
  return std::make_unique<VekSolidCuboid>(factory, top_data, corner, std::array{first, second, third});
}
