#include <korvex/silhouette/top_silhouette.h>
#include <vek/mesh/mesh_files.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <functional>
#include <string>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "silhouette/projected_area.h"
#include "silhouette/silhouette_test.h"

namespace {

// The interpolants of 2 sin x cos y and 1.5 sin x sin y over [0, 10]^2 are functions of x times functions of y: where
// the factor of y vanishes the sheet holds a straight line along x, and where that of x vanishes one along y. Seen
// along such lines their images are points where the image of the sheet pinches; seen a little off them, short
// segments where the borders of the lenses of the image come close.
class RuledSheetShadow : public SilhouetteTest {
 protected:
  const VekBody& Sheet(const std::function<double(double, double)>& height) { return HeightField(10, height); }

  /// The shadow's area on the plane through the origin across the view, or the run's error.
  Outcome ShadowAlong(const VekBody& body, const VekMathVector& normal) {
    const Operator op = Silhouette({&body});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, normal), 0, 0);
    return Measure(*op, VekCatch([&] { op->Run(); }));
  }
  /// The area of the union of the images of a fine tessellation of the body.
  double RasterArea(const VekBody& body, const VekMathVector& normal) {
    const std::string path = folder / "fine.stl";
    VekSaveModel(path, body, 1e-4 * body.GetBoundingBox().Diagonal());
    return ProjectedArea(*VekReadMeshFile(path), VekMathPlane(kOrigin, normal));
  }
  void ExpectAgreesWithRaster(const VekBody& sheet, const VekMathVector& normal) {
    const Outcome shadow = ShadowAlong(sheet, normal);
    ASSERT_EQ(shadow.error, "") << shadow.message;
    const double raster = RasterArea(sheet, normal);
    EXPECT_NEAR(shadow.area, raster, 2e-3 * raster);
  }
  ScratchFolder folder;
};

TEST_F(RuledSheetShadow, AlongItsStraightLinesAgreesWithARaster) {
  const VekBody& sheet = Sheet([](double x, double y) { return 2 * std::sin(x) * std::cos(y); });
  for (const VekMathVector& normal : {kX, kY}) {
    SCOPED_TRACE(std::to_string(normal.x) + ", " + std::to_string(normal.y));
    ExpectAgreesWithRaster(sheet, normal);
  }
}

// Tilted off the straight lines along x by a small angle, their images are short segments beside which the borders of
// the lenses come close.
TEST_F(RuledSheetShadow, TiltedOffItsStraightLinesAgreesWithARaster) {
  const VekBody& cos_y = Sheet([](double x, double y) { return 2 * std::sin(x) * std::cos(y); });
  const VekBody& sin_y = Sheet([](double x, double y) { return 1.5 * std::sin(x) * std::sin(y); });
  struct Case {
    const VekBody* sheet;
    const char* name;
    double tilt;
  };
  for (const Case& c : {Case{&cos_y, "2 sin x cos y", 1e-2}, Case{&sin_y, "1.5 sin x sin y", 1e-3},
                        Case{&sin_y, "1.5 sin x sin y", 1e-2}}) {
    SCOPED_TRACE(std::string(c.name) + " tilted by " + std::to_string(c.tilt));
    ExpectAgreesWithRaster(*c.sheet, {1, 0, c.tilt});
  }
}

// Closer to the straight lines, the folds that pass beside each crossing of two of them bend round it within a few
// thousandths, and the images of the folds and borders that meet near the pinches lie within a ten-thousandth of
// each other. One test for each sheet and tilt, so that their runs spread over the shards.
struct CloseTilt {
  const char* name;
  double (*height)(double, double);
  double tilt;
};

class RuledSheetCloseTilts : public RuledSheetShadow, public ::testing::WithParamInterface<CloseTilt> {};

TEST_P(RuledSheetCloseTilts, AgreeWithARaster) {
  ExpectAgreesWithRaster(Sheet(GetParam().height), {1, 0, GetParam().tilt});
}

double CosY(double x, double y) { return 2 * std::sin(x) * std::cos(y); }
double SinY(double x, double y) { return 1.5 * std::sin(x) * std::sin(y); }

INSTANTIATE_TEST_SUITE_P(TiltedCloseToItsStraightLines, RuledSheetCloseTilts,
                         ::testing::Values(CloseTilt{"CosYBy1em5", CosY, 1e-5}, CloseTilt{"CosYBy1em4", CosY, 1e-4},
                                           CloseTilt{"CosYBy1em3", CosY, 1e-3}, CloseTilt{"SinYBy1em5", SinY, 1e-5},
                                           CloseTilt{"SinYBy1em4", SinY, 1e-4}),
                         [](const ::testing::TestParamInfo<CloseTilt>& info) { return std::string(info.param.name); });

}  // namespace
