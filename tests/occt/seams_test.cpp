/*
 * Writes closed shapes to a BREP file, loads them back as bodies, and checks that closed faces and
 * edges arrive cut into pieces with their size unchanged. The fixture's one import step also keeps
 * the area the writer returned, so a test can compare the body with what was written.
 */
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/foreign_shapes.h"
#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "kit/validity.h"

namespace {

using enum ForeignShape;

class SeamsTest : public KernelTest {
 protected:
  VekBody& Imported(ForeignShape shape, ForeignForm form) {
    // Each call overwrites the same file and area, so compare against foreign_area before
    // importing the next shape.
    foreign_area = WriteForeignShape(shape, form, folder / "shape.brep");
    return *VekLoadBody(factory, folder / "shape.brep");
  }

  ScratchFolder folder;
  double foreign_area = 0;
};

TEST_F(SeamsTest, ClosedFacesAreCutWhateverTheirSurface) {
  struct Case {
    ForeignShape shape;
    double volume;
    size_t faces;
  };
  for (const auto& [shape, volume, faces] : {Case{kCylinder, 20 * kPi, 4}, Case{kCone, 18 * kPi, 3},
                                             Case{kSphere, 36 * kPi, 2}, Case{kTorus, 180 * kPi * kPi, 4}}) {
    for (const ForeignForm form : {ForeignForm::kAnalytic, ForeignForm::kNurbs}) {
      SCOPED_TRACE(VekText("shape ", shape, " in form ", form));
      const VekBody& solid = Imported(shape, form);
      EXPECT_THAT(solid, IsValidSolid(1e-3));
      EXPECT_EQ(solid.GetFaces().size(), faces);
      // Relative tolerance: the sphere, of radius 3, has 4/3 x 27 pi = 36 pi and may be off by
      // 1e-7 of that.
      EXPECT_NEAR(Volume(solid), volume, 1e-7 * volume);
    }
  }
}

TEST_F(SeamsTest, HolesAcrossTheSeamAndAcrossTheCutSurvive) {
  for (const ForeignShape shape : {kCylinder, kCone, kSphere, kTorus}) {
    const VekBody& solid = Imported(shape, ForeignForm::kDrilled);
    EXPECT_THAT(solid, IsValidSolid(1e-3));
    EXPECT_NEAR(Area(solid), foreign_area, 1e-5 * foreign_area);
  }
}

TEST_F(SeamsTest, AClosedEdgeBecomesTwoEdgesOnOneCurve) {
  const VekBody& circle = Imported(kCircle, ForeignForm::kAnalytic);
  ASSERT_THAT(circle, IsValidWire());
  // Must stop the test on failure, since the next check indexes edges 0 and 1.
  ASSERT_EQ(circle.GetEdges().size(), 2);
  EXPECT_EQ(circle.GetEdges()[0]->GetCurve(), circle.GetEdges()[1]->GetCurve());
  EXPECT_NEAR(Length(circle), 8 * kPi, 1e-9);
}

}  // namespace
