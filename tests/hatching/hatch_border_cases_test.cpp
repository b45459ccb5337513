#include <korvex/hatching/hatch_face.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <limits>
#include <memory>

#include "hatching/hatch_test.h"
#include "kit/fixtures.h"

namespace {

// Borders that a pattern's lines run along, holes that touch, and strips that cannot be made.
class HatchBorderCases : public HatchTest {
 protected:
  /// Lines through (x, y) along the direction (dx, dy) of the xy plane, one unit apart.
  void AddLines(double x, double y, double dx, double dy) {
    const VekMathVector2D along = UV(x + dx, y + dy) - UV(x, y);
    const double offset[] = {0, 1};
    pattern_->AddLineFamily(std::atan2(along.y, along.x), UV(x, y), offset);
  }
};

// Lines that lie on the border are counted on one side only, so one unit of spacing covers the face's area whatever
// the lines run along.
TEST_F(HatchBorderCases, LinesAlongTheBorderAndAlongTouchingHolesCoverTheAreaOnce) {
  struct Case {
    const char* name;
    double x, y, dx, dy;
  };
  const Case cases[] = {
      {"along x through the corners", 0, 0, 1, 0},
      {"along y through the corners", 0, 0, 0, 1},
      {"against x", 40, 30, -1, 0},
  };
  // Two holes side by side share the side x = 20, and the outer loop's lines fall on the holes' sides.
  VekFace& face =
      PlanarFace(Rectangle(kOrigin, 40, 30), {Rectangle({10, 10, 0}, 10, 10), Rectangle({20, 10, 0}, 10, 10)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pattern_.reset(VekCreateGenericHatchPatternBridge());
    AddLines(c.x, c.y, c.dx, c.dy);
    const Operator op(VekCreateHatchFaceOperatorBridge(&face, nullptr));
    const Hatching hatching = Hatch(*op);
    ASSERT_EQ(hatching.status, kVekOk);
    EXPECT_NEAR(hatching.length, 1200 - 200, 1e-6);
    // No dash crosses the inside of a hole.
    for (const auto& [start, end] : hatching.segments) {
      for (const double fraction : {0.25, 0.5, 0.75}) {
        const VekMathPoint point = plane_.EvalPoint(start + fraction * (end - start));
        const bool in_holes = point.x > 10 + 1e-9 && point.x < 30 - 1e-9 && point.y > 10 + 1e-9 && point.y < 20 - 1e-9;
        EXPECT_FALSE(in_holes) << point.x << " " << point.y;
      }
    }
  }
}

TEST_F(HatchBorderCases, AStripThatCannotBeMadeFailsTheRunAndANewStripMendsIt) {
  const Operator op(VekCreateHatchFaceOperatorBridge(&PlanarFace(Rectangle(kOrigin, 40, 30)), nullptr));
  AddLines(0, 0.5, 1, 0);
  for (const double width : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    for (const unsigned char rounded : {0, 1}) {
      op->DefineALimitingBorderStrip(width, rounded);
      const Hatching hatching = Hatch(*op);
      EXPECT_EQ(hatching.status, kVekFail) << width;
      EXPECT_FALSE(hatching.has_result) << width;
    }
  }
  op->DefineALimitingBorderStrip(1e12, 1);
  EXPECT_NEAR(Hatch(*op).length, 1200, 1e-6);
  op->UnsetLimitingBorderStrip();
  EXPECT_NEAR(Hatch(*op).length, 1200, 1e-6);
}

// Each mode keeps its own outline; the strip and the pattern of the latest call apply to both.
TEST_F(HatchBorderCases, RerunsFollowTheLatestOptionsInEachMode) {
  const Operator op(VekCreateHatchFaceOperatorBridge(&PlanarFace(Rectangle(kOrigin, 40, 30)), nullptr));
  AddLines(0, 0.5, 1, 0);
  EXPECT_NEAR(Hatch(*op).length, 1200, 1e-6);
  op->SetApproximationMode(1);
  EXPECT_NEAR(Hatch(*op).length, 1200, 1e-6);
  op->DefineALimitingBorderStrip(2);
  const double strip = 1200 - 36 * 26;
  EXPECT_NEAR(Hatch(*op).length, strip, 1e-6);
  op->SetApproximationMode(0);
  EXPECT_NEAR(Hatch(*op).length, strip, 1e-6);
  AddLines(0.5, 0, 0, 1);
  EXPECT_NEAR(Hatch(*op).length, 2 * strip, 1e-6);
}

}  // namespace
