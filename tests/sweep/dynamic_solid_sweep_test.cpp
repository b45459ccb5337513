/*
 * Sweeps closed polygons along a guide curve with the operator that VekDynCreateSweepOstra makes,
 * and checks the solids by volumes worked out by hand. A test builds guide, profile curves and
 * support plane, hands them to the creator, sets its options and only then runs. Operators from
 * the fixture's helper write to one shared journal, so a test that reads it clears it before each
 * case. Unusable inputs must already be refused at creation, before any run.
 */
#include <korvex/sweep/dynamic_solid_sweep.h>
#include <vek/geometry/curves.h>

#include "sweep_fixture.h"

namespace {

class DynamicSolidSweepTest : public SweepFixture {
 protected:
  using DynPtr = std::unique_ptr<VekDynSweep>;

  /// The sides of a polygon.
  VekListPtrVekCurve Sides(const std::vector<VekMathPoint>& corners) {
    VekListPtrVekCurve sides;
    // The modulo joins the last corner back to the first, so the profile is closed without
    // repeating a corner.
    for (std::size_t i = 0; i < corners.size(); ++i)
      sides.Append(factory.CreateLine(corners[i], corners[(i + 1) % corners.size()]));
    return sides;
  }
  /// A 4 x 2 rectangle about a point, with its long side along `a`.
  VekListPtrVekCurve Rectangle(const VekMathPoint& center, const VekMathVector& a, const VekMathVector& b) {
    // The sizes hold only for perpendicular unit vectors: the sides are then 4 and 2 and the area
    // is 8, which the expected volumes build on.
    return Sides({center - 2 * a - b, center + 2 * a - b, center + 2 * a + b, center - 2 * a + b});
  }

  DynPtr Make(VekBody& guide, const VekListPtrVekCurve& profile, VekSurface* support) {
    const VekListPtrVekCurve guides = {&CurveOf(guide)};
    return DynPtr(VekDynCreateSweepOstra(&factory, &guides, nullptr, nullptr, nullptr, &profile, support, &journal));
  }
  DynPtr AlongQ() { return Make(GuideQ(), Rectangle({10, 0, 0}, kX, kZ), factory.CreatePlane({kOrigin, kY})); }

  static testing::AssertionResult RefusesInput(const std::function<void()>& make, const std::string& input) {
    const VekRef<VekError> error = VekCatch(make);
    if (!error) return testing::AssertionFailure() << "no error";
    // The bad input must be the error's sole parameter, so a refusal that blames another input
    // fails as well.
    if (error->GetId() != VekKorvexInputError::kBadInput || error->GetParameters() != std::vector{input})
      return testing::AssertionFailure() << error->GetKey() << ": " << error->GetMessage();
    return testing::AssertionSuccess();
  }
};

TEST_F(DynamicSolidSweepTest, SweepsTheFaceOfItsProfile) {
  const DynPtr q = AlongQ();
  q->SetKeepFaceProfile(1);
  const VekBody& bent = Run(q);
  EXPECT_THAT(bent, IsValidSolid());
  // The rectangle is centred on the guide, so the volume is its area times the guide's length: 8
  // times a quarter circle of radius 10, about 125.7.
  EXPECT_THAT(Volume(bent), IsAbout(8 * 10 * kPi / 2));

  const DynPtr b = Make(GuideB(), Rectangle(kOrigin, kY, kZ), factory.CreatePlane({kOrigin, kX}));
  b->SetKeepFaceProfile(1);
  EXPECT_THAT(Volume(Run(b)), IsAbout(8 * kLengthOfB));
}

TEST_F(DynamicSolidSweepTest, ItsJournalTellsTheCapsAndSidesOnceTheWorkingBodiesAreGone) {
  const VekListPtrVekCurve profile = Rectangle({10, 0, 0}, kX, kZ);
  // Each face tells which part of the guide it stands on: 1 its start, 2 its end, 0 an edge. Q runs from (10, 0, 0)
  // to (0, 10, 0), so that the start cap lies in y = 0 and the end cap in x = 0.
  for (const auto& [keep_face, closed_by_block] : {std::pair{1, false}, {0, false}, {0, true}}) {
    SCOPED_TRACE(testing::Message() << "face kept " << keep_face << ", closed by a block " << closed_by_block);
    journal.Clear();
    const DynPtr q = Make(GuideQ(), profile, factory.CreatePlane({kOrigin, kY}));
    q->SetKeepFaceProfile(static_cast<unsigned char>(keep_face));
    // The block encloses the whole start section, which spans x from 8 to 12 and z from -1 to 1 at
    // y = 0.
    VekBody* block = closed_by_block ? &Box({5, -1, -5}, {15, 1, 5}) : nullptr;
    q->SetBooleanBody(block);
    const VekBody& result = Run(q);
    ASSERT_THAT(result, IsValidSolid());
    int starts = 0, ends = 0, sides = 0;
    for (const VekFace* face : result.GetFaces()) {
      const VekMathPoint corner = face->GetVertices().front()->GetPosition();
      // Area alone tells caps from sides: a cap has 8, while the sides have about 25, 38 and twice
      // 63.
      const bool is_cap = std::abs(Area(*face) - 8) < 1e-6;
      const int expected = !is_cap ? 0 : std::abs(corner.y) < 1e-6 ? 1 : 2;
      EXPECT_EQ(journal.TrackObjectInfo(*face), VekNoxJournalInfo(expected));
      (expected == 1 ? starts : expected == 2 ? ends : sides) += 1;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(sides, 4);
    // The journal speaks only of what lasts: of the cells, those of the result and of the block.
    for (const VekNoxJournalItem* item : journal.GetItems()) {
      for (const VekGeometry* origin : item->GetFirstObjects()) {
        const auto* cell = dynamic_cast<const VekCell*>(origin);
        // Origins that are not cells, such as curves, pass; the null test on the block covers the
        // cases without one.
        EXPECT_TRUE(!cell || result.Contains(*cell) || (block && block->Contains(*cell)));
      }
    }
  }
}

TEST_F(DynamicSolidSweepTest, IsRemovedFromABodyOrLimitedByAPlane) {
  VekBody& block = Box({-20, -20, 0}, {20, 20, 5});
  const DynPtr removed = AlongQ();
  removed->SetKeepFaceProfile(1);
  removed->SetBooleanType(3);
  removed->SetBooleanBody(&block);
  const VekBody& rest = Run(removed);
  EXPECT_THAT(rest, IsValidSolid());
  // The block begins at z = 0, so only the upper half of the section cuts it: 40 x 40 x 5 less an
  // area of 4 along the quarter circle.
  EXPECT_THAT(Volume(rest), IsAbout(8000 - 4 * 10 * kPi / 2));

  const DynPtr limited = AlongQ();
  limited->SetKeepFaceProfile(1);
  // The plane x = y crosses the quarter circle at 45 degrees, so half of the full volume is left.
  limited->SetLimit(1, 1, 0, 0, factory.CreatePlane({kOrigin, kX - kY}), nullptr, 0);
  EXPECT_THAT(Volume(Run(limited)), IsAbout(8 * 10 * kPi / 4));
}

TEST_F(DynamicSolidSweepTest, TakesAProfileOfManyCurves) {
  std::vector<VekMathPoint> corners;
  for (int i = 0; i < 120; ++i) corners.push_back({0, std::cos(i * kPi / 60), std::sin(i * kPi / 60)});
  const DynPtr bar = Make(Line(kOrigin, {10, 0, 0}), Sides(corners), factory.CreatePlane({kOrigin, kX}));
  bar->SetKeepFaceProfile(1);
  // A regular polygon of 120 corners on the unit circle has area 60 sin(pi / 60), about 3.1402, so
  // a true circle's 3.1416 is not what is expected.
  EXPECT_THAT(Volume(Run(bar)), IsAbout(10 * 60 * std::sin(kPi / 60)));
}

TEST_F(DynamicSolidSweepTest, RefusesMissingOrUnusableInputs) {
  const VekListPtrVekCurve guides = {&CurveOf(GuideQ())};
  const VekListPtrVekCurve profile = Rectangle({10, 0, 0}, kX, kZ);
  const VekListPtrVekCurve none;
  VekPlane* support = factory.CreatePlane({kOrigin, kY});
  const auto create = [&](const VekListPtrVekCurve& curves, VekSurface* surface) {
    // The surface is captured by value because the parameter is gone once create returns; the
    // curves still refer to the caller's list.
    return [&, surface] {
      DynPtr(VekDynCreateSweepOstra(&factory, &guides, nullptr, nullptr, nullptr, &curves, surface, nullptr));
    };
  };
  EXPECT_TRUE(RefusesInput(create(profile, nullptr), "Profile support"));
  EXPECT_TRUE(RefusesInput(create(none, support), "Profile"));
  // A curve along the normal of the support has a point for image.
  const VekListPtrVekCurve across = {factory.CreateLine(VekMathPoint(10, 0, 0), VekMathPoint(10, 5, 0))};
  EXPECT_TRUE(RefusesInput(create(across, support), "Profile"));
  // Written out because create passes the fixture's factory, and here the factory itself is null.
  EXPECT_TRUE(RefusesInput(
      [&] { DynPtr(VekDynCreateSweepOstra(nullptr, &guides, nullptr, nullptr, nullptr, &profile, support, nullptr)); },
      "Container"));
}

}  // namespace
