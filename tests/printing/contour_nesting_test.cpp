/*
 * Runs the print set-up with contour nesting and measures the outcome with geometry of its own.
 * Each test fills a fresh operator with parts, a tray and options, runs it, and then reads the
 * result. Where positions matter, Placed turns the instances on the tray into outlines seen from
 * above, and ExpectApartInside checks them against the tray and, through Gap, against each other.
 * Those checks need convex outlines listed counterclockwise, as Footprint returns them.
 */
#include <korvex/printing/print_setup.h>
#include <vek/math/constants.h>
#include <vek/modeling/tessellation/tess_body.h>

#include <algorithm>
#include <cmath>

#include "kit/fixtures.h"
#include "printing/footprint.h"

namespace {

// Clamping u to 0..1 measures a point beyond an end to that end: for a = (0, 0), b = (4, 0), p =
// (7, 4), u is 28 / 16, cut to 1, and the distance is 5. The ends must differ, as the squared
// length is the divisor.
double SegmentDistance(const VekMathPoint2D& p, const VekMathPoint2D& a, const VekMathPoint2D& b) {
  const VekMathVector2D ab = b - a;
  const double u = std::clamp((p - a).Dot(ab) / ab.SquareNorm(), 0.0, 1.0);
  return (a + u * ab).DistanceTo(p);
}

// Needs counterclockwise corners: a negative cross product puts p to the right of an edge, so
// outside. A point on an edge gives 0 and counts as inside.
bool Inside(const Outline& convex, const VekMathPoint2D& p) {
  for (std::size_t i = 0; i < convex.size(); ++i)
    if ((convex[(i + 1) % convex.size()] - convex[i]).Cross(p - convex[i]) < 0) return false;
  return true;
}

// The gap between two convex polygons: 0 when they meet, one inside the other included.
double Gap(const Outline& a, const Outline& b) {
  if (Inside(a, b[0]) || Inside(b, a[0])) return 0;
  double gap = 1e300;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) {
      // Between convex polygons that do not meet, the shortest distance starts at a corner of one
      // of them, so corners are measured against edges both ways.
      gap = std::min(gap, SegmentDistance(a[i], b[j], b[(j + 1) % b.size()]));
      gap = std::min(gap, SegmentDistance(b[j], a[i], a[(i + 1) % a.size()]));
    }
  // Crossing edges without a vertex inside the other.
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) {
      const auto &p = a[i], &q = a[(i + 1) % a.size()], &r = b[j], &s = b[(j + 1) % b.size()];
      // Bars of 0..4 by 1..2 and 1..2 by 0..4 form a plus with no corner inside the other; the
      // corner distances alone would give 1.
      if ((q - p).Cross(r - p) * (q - p).Cross(s - p) < 0 && (s - r).Cross(p - r) * (s - r).Cross(q - r) < 0) return 0;
    }
  return gap;
}

class ContourNesting : public KernelTest {
 protected:
  // A prism of about 30 x 20 x 8 on a closed spline through points of an ellipse, not centred on the origin.
  VekBody& SplinePrism() {
    std::vector<VekMathPoint> points;
    for (int i = 0; i < 8; ++i) {
      // The shift of the second point breaks the ellipse's symmetry. The lowest point has y = -3,
      // so a prism left unmoved would fail the tray check.
      const double a = i * VekPI / 4;
      points.emplace_back(40 + 15 * std::cos(a) + (i == 1 ? 1.5 : 0), 7 + 10 * std::sin(a), 0);
    }
    return Extrude(Face(ClosedSpline(points)), {0, 0, 8});
  }

  std::unique_ptr<VekPrintSetup> Make() {
    return std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
  }

  struct Result {
    std::vector<Outline> footprints;
    int placed_statuses = 0;
  };

  // Transformations and statuses run in parallel, one entry per instance, and status 1 marks those
  // on the tray. The single body stands for them all, so the set-up may hold copies of that body
  // only.
  static Result Placed(const VekPrintSetup& op, const VekBody& body) {
    VekListValVekMathTransformation list;
    op.GetTransformations(list);
    VekRawCollint status;
    op.GetTrayStatus(status);
    Result result;
    for (std::size_t i = 0; i < status.Items().size(); ++i) {
      if (status.Items()[i] != 1) continue;
      ++result.placed_statuses;
      EXPECT_TRUE(list.Items()[i].IsIsometry());
      result.footprints.push_back(Footprint(body, list.Items()[i]));
    }
    EXPECT_EQ(op.GetNbPlacedParts(), result.placed_statuses);
    return result;
  }

  static void ExpectApartInside(const std::vector<Outline>& footprints, const VekMathBox& tray, double gap) {
    for (std::size_t i = 0; i < footprints.size(); ++i) {
      for (const VekMathPoint2D& p : footprints[i]) {
        EXPECT_TRUE(p.x >= tray.GetLow().x - 1e-6 && p.x <= tray.GetHigh().x + 1e-6 && p.y >= tray.GetLow().y - 1e-6 &&
                    p.y <= tray.GetHigh().y + 1e-6)
            << "part " << i << " leaves the tray at " << p.x << " " << p.y;
      }
      for (std::size_t j = 0; j < i; ++j) EXPECT_GE(Gap(footprints[i], footprints[j]), gap) << i << " " << j;
    }
  }
};

TEST_F(ContourNesting, SixSplinePrismsKeepTheirSpacing) {
  VekBody& prism = SplinePrism();
  const auto op = Make();
  op->AddPart(VekListPtrVekBody{&prism}, 6, nullptr, nullptr);
  const VekMathBox tray(0, 150, 0, 150, 0, 50);
  op->SetTrayDimensions(tray);
  op->SetNestingOptimizationTarget(1);
  op->SetContourNesting(true);
  op->SetDistanceBetweenParts(2);
  op->SetSag(0.1);
  // Shadows and moved copies are working bodies: the factory is left as it was.
  EXPECT_TRUE(LeavesNothingBehind([&] { ASSERT_EQ(op->Run(), 0); }));
  const Result result = Placed(*op, prism);
  EXPECT_EQ(result.placed_statuses, 6);
  // Each of two neighbours may be off by the sag of 0.1, so parts asked to stay 2 apart must
  // measure at least 1.8.
  ExpectApartInside(result.footprints, tray, 2 - 2 * 0.1);
}

TEST_F(ContourNesting, HolesAreFilledOnlyWhenAsked) {
  // A 60 x 60 frame around a 40 x 40 hole, and four 15 x 15 blocks, on a 62 x 62 tray: the blocks fit only in the hole.
  VekBody& frame = Extrude(Face(Rectangle({0, 0, 0}, 60, 60), {Rectangle({10, 10, 0}, 40, 40)}), {0, 0, 5});
  VekBody& block = Box({0, 0, 0}, {15, 15, 5});
  VekPrintSetupOrientationConstraint fixed;
  fixed.SetFixedOrientation();
  for (const bool fill : {true, false}) {
    const auto op = Make();
    op->AddPart(VekListPtrVekBody{&frame}, 1, nullptr, &fixed);
    op->AddPart(VekListPtrVekBody{&block}, 4, nullptr, &fixed);
    op->SetTrayDimensions(VekMathBox(0, 62, 0, 62, 0, 20));
    op->SetNestingOptimizationTarget(1);
    op->SetContourNesting(true);
    op->SetFillHoles(fill);
    ASSERT_EQ(op->Run(), 0);
    // Two blocks by two take 30 of the hole's 40. Beside the frame at most 2 of the tray is left,
    // so without filling the count drops from 5 to 1.
    EXPECT_EQ(op->GetNbPlacedParts(), fill ? 5 : 1);
  }
}

TEST_F(ContourNesting, ExclusionsAndZonesAreRespected) {
  VekBody& prism = SplinePrism();
  const VekMathBox tray(0, 150, 0, 150, 0, 50);
  {
    // A block in the middle of the tray is closed to the parts, which still all find room.
    VekBody& block = Box({40, 40, 0}, {110, 110, 20});
    const auto op = Make();
    op->AddPart(VekListPtrVekBody{&prism}, 8, nullptr, nullptr);
    op->SetTrayDimensions(tray);
    op->SetNestingOptimizationTarget(1);
    op->SetContourNesting(true);
    op->SetSag(0.1);
    op->AddExclusionBodies(VekListPtrVekBody{&block});
    ASSERT_EQ(op->Run(), 0);
    const Result result = Placed(*op, prism);
    EXPECT_EQ(result.placed_statuses, 8);
    const Outline excluded{{40, 40}, {110, 40}, {110, 110}, {40, 110}};
    for (const Outline& footprint : result.footprints) EXPECT_GE(Gap(footprint, excluded), -1e-9);
    for (const Outline& footprint : result.footprints)
      for (const VekMathPoint2D& p : footprint) EXPECT_FALSE(p.x > 40.2 && p.x < 109.8 && p.y > 40.2 && p.y < 109.8);
    ExpectApartInside(result.footprints, tray, -2 * 0.1);
  }
  {
    // Only a strip along the bottom of the tray is open: what is placed stays in it, and fewer fit.
    VekBody& zone = Box({0, 0, 0}, {150, 45, 1});
    const auto op = Make();
    op->AddPart(VekListPtrVekBody{&prism}, 40, nullptr, nullptr);
    op->SetTrayDimensions(tray);
    op->SetNestingOptimizationTarget(1);
    op->SetContourNesting(true);
    op->SetSag(0.1);
    op->AddNestingZoneBody(&zone);
    ASSERT_EQ(op->Run(), 0);
    const Result result = Placed(*op, prism);
    // The strip has an area of 6750 and a prism covers roughly 470, so 40 of them, near 18800,
    // cannot all go in.
    EXPECT_GE(result.placed_statuses, 4);
    EXPECT_LT(result.placed_statuses, 40);
    ExpectApartInside(result.footprints, VekMathBox(0, 150, 0, 45, 0, 50), -2 * 0.1);
  }
}

}  // namespace
