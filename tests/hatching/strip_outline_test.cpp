#include <vek/math/tolerance.h>

#include <memory>
#include <vector>

#include "hatching/hatch_results.h"
#include "kit/fixtures.h"

namespace {

using Points = std::vector<VekMathPoint2D>;

/// The start of each dash of the outline of `polygon`, in their order.
Points StartsOfOutline(const VekPolyPolygon2D& polygon) {
  const std::unique_ptr<VekTarnHatchFaceResult> result =
      korvex::hatching::CreateStripOutlineResult(polygon, VekTolerance());
  const std::unique_ptr<VekTarnHatchFaceResultIter> dash(result->CreateIterator(1, 0));
  Points starts;
  for (dash->Begin(); !dash->End(); ++*dash) {
    VekMathPoint2D start;
    VekMathPoint2D end;
    dash->GetDash(start, end);
    starts.push_back(start);
  }
  return starts;
}

VekPolyPolygon2D Faces(const std::vector<Points>& outlines) {
  VekPolyPolygon2D polygon;
  for (const Points& outline : outlines) polygon.AddFace(polygon.AddLoop(outline));
  return polygon;
}

// Each loop starts at its leftmost point, the lowest of those within the resolution m = 0.001 in x, and faces follow
// by the x of their starts beyond m, else by their y beyond m, else in their own order.
TEST(StripOutline, StartsEachLoopLeftmostAndOrdersFacesByTheirStarts) {
  const double m = VekTolerance().Resolution();
  struct Case {
    const char* name;
    std::vector<Points> faces;
    Points first_starts;  // of each face, in the order of the result
  };
  const Case cases[] = {
      {"left corners within m in x", {{{0, 1}, {m / 2, 0}, {1, 0}, {1, 1}}}, {{m / 2, 0}}},
      {"a face farther left comes first", {{{1, 0}, {2, 0}, {2, 1}}, {{0, 5}, {1, 5}, {1, 6}}}, {{0, 5}, {1, 0}}},
      // x apart by exactly m: the lower one first.
      {"within m in x, lower first", {{{0, 5}, {1, 5}, {1, 6}}, {{m, 0}, {1, 0}, {1, 1}}}, {{m, 0}, {0, 5}}},
      {"within m in x and y, in order", {{{m, m}, {1, 0}, {1, 1}}, {{0, 0}, {1, -1}, {1, 2}}}, {{m, m}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Points starts = StartsOfOutline(Faces(c.faces));
    // The faces of a case have as many corners each.
    const std::size_t corners = c.faces.front().size();
    ASSERT_EQ(starts.size(), corners * c.faces.size());
    Points firsts;
    for (std::size_t i = 0; i < starts.size(); i += corners) firsts.push_back(starts[i]);
    EXPECT_EQ(firsts, c.first_starts);
  }
}

TEST(StripOutline, OfNoFaceIsAnEmptyResultThatServesOnlyDashes) {
  const std::unique_ptr<VekTarnHatchFaceResult> result =
      korvex::hatching::CreateStripOutlineResult(VekPolyPolygon2D(), VekTolerance());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::unique_ptr<VekTarnHatchFaceResultIter>(result->CreateIterator(0, 1)), nullptr);
  const std::unique_ptr<VekTarnHatchFaceResultIter> dash(result->CreateIterator(1, 0));
  ASSERT_NE(dash, nullptr);
  EXPECT_TRUE(dash->End());
  dash->Begin();
  EXPECT_TRUE(dash->End());
}

}  // namespace
