/*
 * Fills print trays with copies of simple prisms in the pattern modes and judges the placements by
 * their geometry instead of by stored coordinates. A test sets up tray, target and constraints,
 * calls Run, and only then reads counts, statuses and transformations. The transformations are
 * applied to the part's outline, and the moved outlines must lie in the tray without overlapping.
 * Convex outlines are compared by projection, and concave ones are split into convex pieces or
 * handed to Clipper. Some tests run one setup twice, because the second run has to replace the
 * results of the first. One test calls the edge clipping directly with hand-computed points.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/printing/print_setup.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/math/box2d.h>
#include <vek/math/constants.h>
#include <vek/modeling/tessellation/tess_body.h>

#include <algorithm>
#include <cmath>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "printing/clipper_checks.h"
#include "printing/footprint.h"
#include "printing/patterns/pattern_nesting.h"

namespace {

// How deep two convex outlines overlap: the least overlap of their projections on their edge normals, 0 or less when
// some axis separates them.
double Depth(const Outline& a, const Outline& b) {
  // Starts above any real overlap, so the first axis sets it. The edge normals are enough only for
  // convex outlines: a concave one could be reported as overlapping where a part merely sits in
  // its notch.
  double depth = 1e300;
  for (const Outline* polygon : {&a, &b}) {
    for (std::size_t i = 0; i < polygon->size(); ++i) {
      const VekMathVector2D edge = (*polygon)[(i + 1) % polygon->size()] - (*polygon)[i];
      // Unit length makes the overlaps real distances, which can be compared between edges of
      // different length and with the callers' tolerances.
      const VekMathVector2D normal = VekMathVector2D(-edge.y, edge.x).Normalized();
      double a_min = 1e300, a_max = -1e300, b_min = 1e300, b_max = -1e300;
      for (const auto& p : a)
        a_min = std::min(a_min, normal.Dot(p.AsVector())), a_max = std::max(a_max, normal.Dot(p.AsVector()));
      for (const auto& p : b)
        b_min = std::min(b_min, normal.Dot(p.AsVector())), b_max = std::max(b_max, normal.Dot(p.AsVector()));
      // The smaller of the two ways to push the outlines apart along this axis. For the squares
      // [0,10]x[0,10] and [8,18]x[0,10] the x axis gives min(10 - 8, 18 - 0) = 2 and the y axis
      // 10, so the depth is 2. With a gap between them one of the differences turns negative.
      depth = std::min(depth, std::min(a_max - b_min, b_max - a_min));
    }
  }
  // Outlines that just touch give 0, so callers compare with a small positive tolerance and still
  // accept parts packed edge to edge.
  return depth;
}

// Make prepares a setup with one part and no constraint, leaving the caller free to add settings
// before Run. Check reads a finished run and hands back the footprints for closer tests.
class PatternNesting : public KernelTest {
 protected:
  // A null configuration means the fixture's own one. A configuration passed in is handed on as a
  // raw pointer, so the caller keeps it alive while the setup is in use.
  std::unique_ptr<VekPrintSetup> Make(const VekBody& body, const VekMathBox& tray, int target,
                                      VekSoftwareConfiguration* configuration = nullptr) {
    auto op = std::unique_ptr<VekPrintSetup>(
        VekCreatePrintSetup(&factory, configuration ? configuration : top_data.GetSoftwareConfiguration()));
    // The amount of 1 does not limit the pattern targets: the block test below adds one part this
    // way and expects 25 copies. The cast is there because the part list holds non-const pointers.
    op->AddPart(VekListPtrVekBody{const_cast<VekBody*>(&body)}, 1, nullptr, nullptr);
    op->SetTrayDimensions(tray);
    // In these tests 1 nests the given instances one by one, 2 fills the tray freely and 3 fills
    // it with a regular lattice.
    op->SetNestingOptimizationTarget(target);
    // Curved outlines are nested as chords within this sag, which is why the spline tests pass 2 *
    // 0.05 to Check as tolerance.
    op->SetSag(0.05);
    return op;
  }

  // The placed footprints, checked: rigid, in the tray, apart; the count is the number of placed statuses.
  // Contours are chords of curved outlines, within the sag: parts may come closer by twice the sag.
  static std::vector<Outline> Check(const VekPrintSetup& op, const VekBody& body, const VekMathBox& tray,
                                    double tolerance = 1e-6) {
    // The number of placed parts is read in three ways, from the transformations, the tray
    // statuses and the counter, and they have to agree. A status of 1 counts as placed.
    VekListValVekMathTransformation list;
    op.GetTransformations(list);
    VekRawCollint status;
    op.GetTrayStatus(status);
    const int placed = static_cast<int>(std::count(status.Items().begin(), status.Items().end(), 1));
    EXPECT_EQ(op.GetNbPlacedParts(), placed);
    EXPECT_EQ(static_cast<int>(list.Items().size()), placed);
    std::vector<Outline> footprints;
    // The expectations here do not stop the test, so one run reports every misplaced copy, and the
    // footprints are returned even after a failure.
    for (const VekMathTransformation& t : list.Items()) {
      EXPECT_TRUE(t.IsIsometry());
      footprints.push_back(Footprint(body, t));
      for (const VekMathPoint2D& p : footprints.back()) {
        EXPECT_TRUE(p.x >= tray.GetLow().x - tolerance && p.x <= tray.GetHigh().x + tolerance &&
                    p.y >= tray.GetLow().y - tolerance && p.y <= tray.GetHigh().y + tolerance)
            << p.x << " " << p.y;
      }
    }
    // Takes each pair once. Depth needs convex outlines, so a body with a notch, such as the L
    // prisms below, must not be checked here as a whole.
    for (std::size_t i = 0; i < footprints.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) EXPECT_LE(Depth(footprints[i], footprints[j]), tolerance) << i << " " << j;
    return footprints;
  }

  // Eight points at 45 degree steps on an ellipse with half axes 15 and 10 around (40, 7). The
  // second point is pushed out by 1.5 in x, which breaks the symmetry, so a half turn does not map
  // the points onto themselves. The points reach down to y = 7 - 10 = -3, outside the trays used
  // here, so the part has to be moved to be placed.
  VekBody& SplinePrism() {
    std::vector<VekMathPoint> points;
    for (int i = 0; i < 8; ++i) {
      const double a = i * VekPI / 4;
      points.emplace_back(40 + 15 * std::cos(a) + (i == 1 ? 1.5 : 0), 7 + 10 * std::sin(a), 0);
    }
    return Extrude(Face(ClosedSpline(points)), {0, 0, 8});
  }
};

// The 20 x 10 block goes 5 times into 101 and 5 times into 51, hence 25 copies with 1 left over
// each way. The body starts at (5, 5), so the lattice can start at the tray's corner only if the
// placement takes the part's own offset into account.
TEST_F(PatternNesting, RegularFillingPutsBlocksOnALattice) {
  VekBody& block = Box({5, 5, 0}, {25, 15, 10});
  const VekMathBox tray(0, 101, 0, 51, 0, 20);
  const auto op = Make(block, tray, 3);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_EQ(op->GetNbPlacedParts(), 25);
  const std::vector<Outline> footprints = Check(*op, block, tray);
  for (const Outline& footprint : footprints) {
    VekMathBox2D box;
    for (const auto& p : footprint) box.AddInside(p);
    // std::remainder measures to the nearest multiple: a corner at 19.9999999 gives about -1e-7,
    // where std::fmod would give nearly 20 and fail.
    EXPECT_NEAR(std::remainder(box.GetLow().x, 20), 0, 1e-6);
    EXPECT_NEAR(std::remainder(box.GetLow().y, 10), 0, 1e-6);
  }
}

TEST_F(PatternNesting, FreeFillingOfSplinePrismsIsRepeatable) {
  VekBody& prism = SplinePrism();
  const VekMathBox tray(0, 150, 0, 150, 0, 20);
  const auto op = Make(prism, tray, 2);
  ASSERT_EQ(op->Run(), 0);
  const int first = op->GetNbPlacedParts();
  // Only a lower bound, since the exact number depends on the search. Twenty ellipses of about 471
  // each cover some 42 percent of the 150 x 150 tray.
  EXPECT_GE(first, 20);
  // Two neighbours may each bulge past their chords by up to the sag, so they can overlap by twice
  // that.
  Check(*op, prism, tray, 2 * 0.05);
  VekListValVekMathTransformation before;
  op->GetTransformations(before);
  // A second run gives the same, and does not add to the first one's results.
  ASSERT_EQ(op->Run(), 0);
  EXPECT_EQ(op->GetNbPlacedParts(), first);
  VekListValVekMathTransformation after;
  op->GetTransformations(after);
  // Must hold before the loop, which uses the indices of the second list on the first.
  ASSERT_EQ(after.Items().size(), before.Items().size());
  // Compares the translations position by position, so the same placements in another order fail
  // as well.
  for (std::size_t i = 0; i < after.Items().size(); ++i)
    EXPECT_EQ(after.Items()[i].GetVector(), before.Items()[i].GetVector());
}

TEST_F(PatternNesting, APartLongerThanTheTrayIsRefused) {
  // The tray's diagonal is about 113, so a length of 120 would not fit at any angle.
  VekBody& block = Box({0, 0, 0}, {120, 10, 10});
  for (const int target : {2, 3}) {
    const auto op = Make(block, VekMathBox(0, 101, 0, 51, 0, 20), target);
    EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "TopOpInNestingTrayDimension_ERR_7200"));
  }
}

TEST_F(PatternNesting, AFlatTrayIsTooSmall) {
  VekBody& block = Box({0, 0, 0}, {20, 10, 10});
  for (const int target : {2, 3}) {
    // The tray is 100 wide but has no extent in y, so the block's depth of 10 has no room.
    const auto flat = Make(block, VekMathBox(0, 100, 0, 0, 0, 0), target);
    EXPECT_TRUE(FailsCleanly([&] { flat->Run(); }, "TopOpInNestingTrayDimension_ERR_7200"));
  }
}

TEST_F(PatternNesting, APartThatFitsOnlyTurnedIsPlacedTurned) {
  // 60 long on a tray 50 wide: only the listed quarter turns fit, and every placement carries one.
  VekBody& block = Box({0, 0, 0}, {60, 10, 10});
  const VekMathBox tray(0, 50, 0, 100, 0, 20);
  // Angles in radians. The unturned position is not listed and would not fit either, as 60 exceeds
  // the tray's width of 50.
  const std::vector<double> turns{VekPI / 2, VekPI, 3 * VekPI / 2};
  VekPrintSetupOrientationConstraint constraint;
  constraint.SetRotationList(VekMath3x3Matrix(), &turns, false);
  for (const int target : {2, 3}) {
    // Built by hand because Make adds its part without a constraint.
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->AddPart(VekListPtrVekBody{&block}, 1, nullptr, &constraint);
    op->SetTrayDimensions(tray);
    op->SetNestingOptimizationTarget(target);
    ASSERT_EQ(op->Run(), 0) << target;
    EXPECT_EQ(op->GetNbPlacedParts(), 5) << target;  // five columns of 10 x 60
    Check(*op, block, tray);
    VekListValVekMathTransformation list;
    op->GetTransformations(list);
    // The entry is 1 for a quarter turn and -1 for three quarters, and both are accepted. Unturned
    // or half turned copies would give 0.
    for (const VekMathTransformation& t : list.Items())
      EXPECT_NEAR(std::abs(t.GetMatrix()(1, 0)), 1, 1e-9) << target;  // sin of a quarter turn
  }
}

TEST_F(PatternNesting, SlantedPrismsDoNotOverlap) {
  // A slanted bar and a thin diamond: neighbours along the tray's edges fit, diagonal ones may not.
  const std::vector<std::vector<VekMathPoint>> outlines{
      {{0, 0, 0}, {8, 0, 0}, {38, 24, 0}, {30, 24, 0}},
      {{10, 0, 0}, {20, 14, 0}, {10, 28, 0}, {0, 14, 0}},
  };
  const VekMathBox tray(0, 140, 0, 110, 0, 20);
  for (const std::vector<VekMathPoint>& outline : outlines) {
    VekBody& prism = Extrude(Face(Polygon(outline)), {0, 0, 5});
    for (const int target : {2, 3}) {
      const auto op = Make(prism, tray, target);
      ASSERT_EQ(op->Run(), 0) << target;
      // A modest bound: bounding boxes in a plain grid already give 3 x 4 = 12 bars of 38 x 24, or
      // 7 x 3 = 21 diamonds of 20 x 28.
      EXPECT_GE(op->GetNbPlacedParts(), 10) << target;
      Check(*op, prism, tray);
    }
  }
}

TEST_F(PatternNesting, SpacingKeepsTheBlocksApart) {
  // With spacing 2 the grown 22 x 12 contours fill a 101 x 51 tray 4 by 4, and the blocks keep 2 between them.
  VekBody& block = Box({0, 0, 0}, {20, 10, 10});
  const VekMathBox tray(0, 101, 0, 51, 0, 20);
  const auto op = Make(block, tray, 3);
  op->SetDistanceBetweenParts(2);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_EQ(op->GetNbPlacedParts(), 16);
  const std::vector<Outline> footprints = Check(*op, block, tray);
  for (std::size_t i = 0; i < footprints.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // No turns are allowed here, so each footprint is an upright rectangle and its box describes
      // it exactly.
      VekMathBox2D a, b;
      for (const auto& p : footprints[i]) a.AddInside(p);
      for (const auto& p : footprints[j]) b.AddInside(p);
      // The largest of four signed separations. Blocks at x [0,20] and [22,42] in one row give 2,
      // -42, -10 and -10, so the gap is 2. One axis with enough distance is sufficient.
      const double gap = std::max({b.GetLow().x - a.GetHigh().x, a.GetLow().x - b.GetHigh().x,
                                   b.GetLow().y - a.GetHigh().y, a.GetLow().y - b.GetHigh().y});
      EXPECT_GE(gap, 2 - 1e-6) << i << " " << j;
    }
  }
}

TEST_F(PatternNesting, APatternRunLeavesNoOrientationValueOfAnEarlierRun) {
  // The orientation pass gives the part its value; a pattern run orients nothing, so it reports no value at all.
  VekBody& slab = Extrude(Face(Polygon({{0, 0, 0}, {30, 0, 0}, {30, 10, 0}, {0, 10, 0}})), {0, 0, 5});
  VekPrintSetupOrientationTarget target;
  // Gives the first run something to optimise, so that it yields a value.
  target.SetMinimizeSupportArea();
  auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
  op->AddPart(VekListPtrVekBody{&slab}, 1, &target, nullptr);
  op->SetTrayDimensions({0, 100, 0, 100, 0, 20});
  ASSERT_EQ(op->Run(), 0);
  VekRawColldouble values;
  op->GetOptimizedValues(values);
  // Without a value from the first run, the empty result expected at the end would prove nothing.
  ASSERT_EQ(values.Size(), 1);
  // The same setup is used again on purpose: a fresh one would have no earlier value to forget.
  op->SetNestingOptimizationTarget(2);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_GE(op->GetNbPlacedParts(), 1);
  // The array still holds the first run's value, so the getter has to empty it as well.
  op->GetOptimizedValues(values);
  EXPECT_EQ(values.Size(), 0);
}

TEST_F(PatternNesting, ANestingRunAfterAPatternRunShowsNoPattern) {
  VekBody& slab = Extrude(Face(Polygon({{0, 0, 0}, {30, 0, 0}, {30, 10, 0}, {0, 10, 0}})), {0, 0, 5});
  auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
  op->AddPart(VekListPtrVekBody{&slab}, 2, nullptr, nullptr);
  op->SetTrayDimensions({0, 100, 0, 100, 0, 20});
  op->SetNestingOptimizationTarget(2);
  op->SetNbPartInPattern(2);
  ASSERT_EQ(op->Run(), 0);
  VekListValVekMathTransformation within, patterns;
  op->GetPatternTransformations(within, patterns);
  // Both lists must be filled here, otherwise finding them empty after the second run would say
  // nothing.
  ASSERT_EQ(within.Items().size(), 2u);
  ASSERT_FALSE(patterns.Items().empty());
  // The two-dimensional run places the two instances one by one: it makes no pattern.
  op->SetNestingOptimizationTarget(1);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_EQ(op->GetNbPlacedParts(), 2);
  // Reuses the filled lists, so this also shows that the getter clears what it is given.
  op->GetPatternTransformations(within, patterns);
  EXPECT_TRUE(within.Items().empty());
  EXPECT_TRUE(patterns.Items().empty());
}

TEST_F(PatternNesting, PatternsOfTwoCopiesFillTheTrayApart) {
  // An L-shaped prism, in pairs: with the half turn listed the pair is built by successive copies, with a quarter turn
  // only by the no-fit polygon generator. Every instance is its pattern's placement after its place in the pattern.
  VekBody& l =
      Extrude(Face(Polygon({{0, 0, 0}, {30, 0, 0}, {30, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}})), {0, 0, 5});
  const VekMathBox tray(0, 120, 0, 100, 0, 20);
  for (const double turn : {VekPI, VekPI / 2}) {
    const std::vector<double> turns{turn};
    VekPrintSetupOrientationConstraint constraint;
    constraint.SetRotationList(VekMath3x3Matrix(), &turns, false);
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->AddPart(VekListPtrVekBody{&l}, 1, nullptr, &constraint);
    op->SetTrayDimensions(tray);
    op->SetNestingOptimizationTarget(2);
    op->SetNbPartInPattern(2);
    ASSERT_EQ(op->Run(), 0);
    VekListValVekMathTransformation within, patterns;
    op->GetPatternTransformations(within, patterns);
    ASSERT_EQ(within.Items().size(), 2u);
    // Each pattern brings two copies, and the counter counts copies, not patterns.
    EXPECT_EQ(op->GetNbPlacedParts(), 2 * static_cast<int>(patterns.Items().size()));
    EXPECT_GE(op->GetNbPlacedParts(), 10) << turn;
    // Depth works on convex outlines only, and the L is not convex. The bar is 30 x 10 and the
    // foot the 10 x 10 square above its left end.
    std::vector<Outline> pieces;  // the L as two convex rectangles
    const VekMathBox bar(0, 30, 0, 10, 0, 5), foot(0, 10, 10, 20, 0, 5);
    for (const VekMathTransformation& pattern : patterns.Items()) {
      for (const VekMathTransformation& place : within.Items()) {
        // The right factor acts first: a copy is put in its place within the pattern, then the
        // whole pattern is moved onto the tray.
        const VekMathTransformation t = pattern * place;
        EXPECT_TRUE(t.IsIsometry());
        for (const VekMathBox& box : {bar, foot}) {
          Outline outline;
          // The corners run round the rectangle in order, because Depth takes consecutive points
          // as edges.
          for (const VekMathPoint& corner :
               {box.GetLow(), VekMathPoint(box.GetHigh().x, box.GetLow().y, 0),
                VekMathPoint(box.GetHigh().x, box.GetHigh().y, 0), VekMathPoint(box.GetLow().x, box.GetHigh().y, 0)}) {
            const VekMathPoint p = t * corner;
            outline.emplace_back(p.x, p.y);
            EXPECT_TRUE(tray.IsContaining(VekMathPoint(p.x, p.y, 0), 1e-6)) << p.x << " " << p.y;
          }
          pieces.push_back(outline);
        }
      }
    }
    // Pieces come in pairs, the bar at an even index and the foot after it. For i = 2 this
    // compares 2 and 3 with 0 and 1, so bar and foot of one copy, which share an edge, are never
    // compared with each other.
    for (std::size_t i = 0; i < pieces.size(); i += 2)
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_LE(Depth(pieces[i], pieces[j]), 1e-6) << turn << " " << i << " " << j;
        EXPECT_LE(Depth(pieces[i + 1], pieces[j]), 1e-6) << turn << " " << i + 1 << " " << j;
      }
  }
}

}  // namespace

namespace {

TEST_F(PatternNesting, OlderKernelLevelsStillPlaceInTheTrayApart) {
  // Below the full-edge search the edges are clipped at the tray's sides; below polygon sets the no-fit polygons come
  // from the orbit; below accurate unions short edges are tried too. Every level must place parts apart in the tray.
  VekBody& block = Box({5, 5, 0}, {25, 15, 10});
  VekBody& prism = SplinePrism();
  const VekMathBox tray(0, 101, 0, 51, 0, 20);
  const VekMathBox wide(0, 100, 0, 100, 0, 20);
  // Each level lies one below a threshold, so it is the last one to use the older behaviour.
  const short levels[] = {VekNoxVersionLevel_Nesting_OptimizeFullNFP - 1, VekNoxVersionLevel_Nesting_PolygonSet - 1,
                          VekNoxVersionLevel_Nesting_AccurateUnion - 1};
  for (const short level : levels) {
    // Held here for the whole pass, since Make receives only the raw pointer.
    const VekRef<VekSoftwareConfiguration> configuration = GetNoxSoftwareConfiguration(level);
    for (const int target : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " target " << target);
      const auto op = Make(block, tray, target, configuration.Get());
      ASSERT_EQ(op->Run(), 0);
      // The same 5 by 5 lattice as with the fixture's configuration: the older paths may not lose
      // copies of a plain block.
      EXPECT_EQ(op->GetNbPlacedParts(), 25);
      Check(*op, block, tray);
    }
    SCOPED_TRACE(testing::Message() << "level " << level << " spline prisms");
    const auto op = Make(prism, wide, 2, configuration.Get());
    ASSERT_EQ(op->Run(), 0);
    EXPECT_GE(op->GetNbPlacedParts(), 10);
    Check(*op, prism, wide, 2 * 0.05);
  }
}

TEST(PatternPlacement, OlderLevelsClipAnEdgeWhereItCrossesTheTray) {
  const VekNestingGeometryContext context(VekPolyExactArithmetic(), nullptr, VekTolerance());
  const VekMathBox tray(0, 10, 0, 10, 0, 0);
  const VekPatternNesting nesting(context, nullptr, tray, 1e-9);
  // The part is 2 x 2 with its reference point at the low corner, so it lies inside the tray while
  // the reference point stays within [0, 8] both ways.
  const VekMathBox part(0, 2, 0, 2, 0, 0);
  const VekMathPoint ref(0, 0, 0);
  const auto clip = [&](int fromTop, int vertex, const VekMathPoint& prev, const VekMathPoint& cur) {
    // The boxes are the part's box at both ends of the edge, moved by the same offsets as the
    // reference point.
    return nesting.ClipEdgeToTray({fromTop, VekPlacementCriterion::kSmallestUnitedBox}, vertex, 1e-9, ref, cur, prev,
                                  TranslateBox(part, cur - ref), TranslateBox(part, prev - ref));
  };
  struct Case {
    const char* name;
    int fromTop, vertex;
    VekMathPoint prev, cur;
    VekMathVector expected;
  };
  // The top case shows the part's height at work: it touches the top at 10 when its reference
  // point is at 10 - 2 = 8. On the diagonal both ends are outside, as 9 + 2 = 11 passes the tray,
  // and the result is the point of entry (0, 0), not the exit at (8, 8).
  const Case cases[] = {
      {"entering through the bottom", 0, 2, {4, -5, 0}, {4, 3, 0}, {4, 0, 0}},
      {"entering through a side: the vertex", 0, 2, {12, 4, 0}, {6, 4, 0}, {6, 4, 0}},
      {"leaving through the left side", 0, 2, {4, 3, 0}, {-6, 3, 0}, {0, 3, 0}},
      {"leaving through the top, heights from the top", 1, 2, {4, 3, 0}, {4, 13, 0}, {4, 8, 0}},
      {"leaving through the top, heights from the bottom: the vertex", 0, 2, {4, 3, 0}, {4, 13, 0}, {4, 13, 0}},
      {"the edge into the first vertex is not clipped", 0, 1, {4, -5, 0}, {4, 3, 0}, {4, 3, 0}},
      {"inside all along", 0, 2, {1, 1, 0}, {6, 6, 0}, {6, 6, 0}},
      {"crossing the tray along its diagonal", 0, 2, {-1, -1, 0}, {9, 9, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(clip(c.fromTop, c.vertex, c.prev, c.cur), c.expected) << c.name;
  // The sign tells which corner lies in the tray: 1 for the low corner alone, -1 for the high
  // corner alone, 0 when both do.
  EXPECT_EQ(ClassifyBoxCornersInTray(tray, VekMathBox(8, 12, 8, 12, 0, 0)), 1);
  EXPECT_EQ(ClassifyBoxCornersInTray(tray, VekMathBox(-2, 2, -2, 2, 0, 0)), -1);
  EXPECT_EQ(ClassifyBoxCornersInTray(tray, VekMathBox(2, 4, 2, 4, 0, 0)), 0);
}

TEST_F(PatternNesting, APatternShortOfCopiesIsRefusedOrPlacedAsItIs) {
  // Two L prisms interlock into 40 x 20; a 35 x 25 tray holds one. The newer levels refuse the pattern; older ones
  // place the single copy and count it once.
  VekBody& l =
      Extrude(Face(Polygon({{0, 0, 0}, {30, 0, 0}, {30, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}})), {0, 0, 5});
  // Area alone would not rule out the pair: two L shapes take 800 of the tray's 875. It is the
  // length of 40 against 35 that does.
  const VekMathBox tray(0, 35, 0, 25, 0, 20);
  const std::vector<double> turns{VekPI};
  VekPrintSetupOrientationConstraint constraint;
  constraint.SetRotationList(VekMath3x3Matrix(), &turns, false);
  // The threshold and the level just below it, one for each side of the change.
  for (const short level :
       {short(VekNoxVersionLevel_Nesting_SmallTrayError), short(VekNoxVersionLevel_Nesting_SmallTrayError - 1)}) {
    const VekRef<VekSoftwareConfiguration> configuration = GetNoxSoftwareConfiguration(level);
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, configuration.Get()));
    op->AddPart(VekListPtrVekBody{&l}, 1, nullptr, &constraint);
    op->SetTrayDimensions(tray);
    op->SetNestingOptimizationTarget(2);
    op->SetNbPartInPattern(2);
    if (level >= VekNoxVersionLevel_Nesting_SmallTrayError) {
      EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "TopOpInNestingTrayDimension_ERR_7200"));
      continue;
    }
    ASSERT_EQ(op->Run(), 0);
    VekListValVekMathTransformation within, patterns;
    op->GetPatternTransformations(within, patterns);
    // Two copies were asked for, but the pattern lists only the one that was found, so the count
    // must come from this list and not from the requested number.
    ASSERT_EQ(within.Items().size(), 1u);
    ASSERT_EQ(patterns.Items().size(), 1u);
    EXPECT_EQ(op->GetNbPlacedParts(), 1);
    const VekMathTransformation t = patterns.Items()[0] * within.Items()[0];
    EXPECT_TRUE(t.IsIsometry());
    // The inner corner (10, 10) can be left out: it lies between the others, and the tray is
    // convex. The height is removed from each moved corner, so only the position in the plane is
    // tested.
    for (const VekMathPoint& corner : {VekMathPoint(0, 0, 0), VekMathPoint(30, 0, 0), VekMathPoint(30, 10, 0),
                                       VekMathPoint(10, 20, 0), VekMathPoint(0, 20, 0)})
      EXPECT_TRUE(tray.IsContaining(t * corner - VekMathVector(0, 0, (t * corner).z), 1e-6));
  }
}

TEST_F(PatternNesting, RegularFillingInTwoOrientationsNeverOverlaps) {
  // Columns or rows in two orientations, for turn lists that do not start with the half turn or lack it: the copies,
  // moved by their placements, are checked with Clipper alone.
  const std::vector<std::vector<VekMathPoint>> outlines{
      {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}},
      {{0, 0, 0}, {20, 0, 0}, {3, 14, 0}},
      {{0, 0, 0}, {30, 0, 0}, {30, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}},
  };
  // The first list lacks the half turn, the second has it last and the third in the middle, so
  // code that expects it at the front would pick a wrong angle.
  const std::vector<std::vector<double>> lists{{VekPI / 2}, {VekPI / 3, VekPI}, {VekPI / 2, VekPI, 3 * VekPI / 2}};
  const VekMathBox tray(0, 120, 0, 100, 0, 20);
  for (const std::vector<VekMathPoint>& outline : outlines) {
    VekBody& prism = Extrude(Face(Polygon(outline)), {0, 0, 5});
    for (const std::vector<double>& turns : lists) {
      for (const short criterion : {2, 3}) {
        SCOPED_TRACE(testing::Message() << outline.size() << " corners, " << turns.size() << " turns, criterion "
                                        << criterion);
        VekPrintSetupOrientationConstraint constraint;
        constraint.SetRotationList(VekMath3x3Matrix(), &turns, false);
        const auto op = Make(prism, tray, 3);
        // Make added the part without a constraint, so it is set afterwards on part 0, before Run.
        op->SetOrientationConstraint(0, constraint);
        op->SetNestingCriterion(criterion);
        ASSERT_EQ(op->Run(), 0);
        VekListValVekMathTransformation list;
        op->GetTransformations(list);
        ASSERT_EQ(static_cast<int>(list.Items().size()), op->GetNbPlacedParts());
        // Whole outlines are collected, the concave L included, which the projection test in Depth
        // could not judge.
        std::vector<ClipperLib::Path> placed;
        for (const VekMathTransformation& t : list.Items()) {
          EXPECT_TRUE(t.IsIsometry());
          placed.push_back(clipper_check::Placed(outline, t));
        }
        // Every shape fills the tray with at least a dozen copies in two columns or rows of one orientation.
        EXPECT_GE(placed.size(), 12u);
        EXPECT_EQ(clipper_check::CountOverlaps(placed, tray), 0);
      }
    }
  }
}

}  // namespace
