/*
 * Checks an operation that thickens a face or shell into a solid lying between two signed offsets.
 * Accepted offsets go through the fixture's helper, and the solid is then judged by Open CASCADE
 * and measured against a volume worked out by hand. Refused offsets run the operation directly, so
 * that the error and the factory's object count can be compared.
 */
#include <vek/base/error.h>
#include <vek/modeling/thick/thick.h>
#include <vek/topology/topology.h>

#include <limits>
#include <memory>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"

namespace {

class ThickTest : public KernelTest {
 protected:
  VekBody& Thick(const VekBody& shell, double offset1, double offset2) {
    return Run(VekCreateThick(factory, top_data, shell, offset1, offset2));
  }

  static void ExpectSoundSolid(const VekBody& solid) {
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
  }
};

TEST_F(ThickTest, RectangleGivesABoxBetweenItsOffsets) {
  struct Case {
    double offset1, offset2, volume;
  };
  // The plate's area is 40 * 30 = 1200, so the volume is 1200 * (offset2 - offset1): 3600 from -1
  // to 2, 2400 from 1 to 3. In the last case the solid leaves the plate's own plane outside.
  for (const Case c : {Case{0, 3, 3600}, Case{-1, 2, 3600}, Case{1, 3, 2400}}) {
    SCOPED_TRACE(testing::Message() << c.offset1 << ", " << c.offset2);
    const VekBody& plate = Face(Rectangle(kOrigin, 40, 30));
    const VekBody& solid = Thick(plate, c.offset1, c.offset2);
    ExpectSoundSolid(solid);
    EXPECT_NEAR(Volume(solid), c.volume, 1e-6 * c.volume);
    EXPECT_EQ(solid.GetFaces().size(), 6u);
    const VekMathBox box = solid.GetBoundingBox();
    EXPECT_NEAR(box.GetLimits()[4], c.offset1, 1e-6);
    EXPECT_NEAR(box.GetLimits()[5], c.offset2, 1e-6);
  }
}

TEST_F(ThickTest, ClosedShellGivesASolidWithAVoid) {
  const VekBody& shell = SkinOf(Sphere(kOrigin, 10));
  const VekBody& solid = Thick(shell, -1, 1);
  ExpectSoundSolid(solid);
  // The walls have radii 11 and 9: 4/3 pi (1331 - 729) is about 2522. The tolerance scales with
  // the outer ball's volume, 5575.
  EXPECT_NEAR(Volume(solid), 4.0 / 3.0 * kPi * (11 * 11 * 11 - 9 * 9 * 9), 1e-6 * 5575);
}

// Offsets that are not numbers, or beyond the model space, are refused by name before anything is built.
TEST_F(ThickTest, UnusableOffsetsAreRefusedByValue) {
  const VekBody& plate = Face(Rectangle(kOrigin, 40, 30));
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double shell1, shell2, face1, face2;
    const char* named;
  };
  // Each row spoils one value and keeps the other three usable, so the message has to name that
  // one.
  for (const Case c : {Case{nan, 2, 0, 1, "shell's offset nan"}, Case{0, -inf, 0, 1, "shell's offset -inf"},
                       Case{0, 1e300, 0, 1, "shell's offset 1e+300"}, Case{0, 2, 0, nan, "face's offset nan"}}) {
    SCOPED_TRACE(c.named);
    const std::size_t objects = factory.GetObjectCount();
    std::unique_ptr<VekThick> thick = VekCreateThick(factory, top_data, plate, c.shell1, c.shell2);
    thick->SetFaceOffsets(*plate.GetFaces().front(), c.face1, c.face2);
    const VekRef<VekError> error = VekCatch([&] { thick->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInInvalidValue");
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr(c.named));
    EXPECT_EQ(factory.GetObjectCount(), objects);
  }
}

}  // namespace
