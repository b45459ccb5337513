/*
 * Reads strip-packing instances from text files, nests their shapes on a strip and checks the
 * layout that comes back. A test parameter pairs a file name with a length: the length sizes the
 * tray and the grid's coordinate range, while the file supplies the strip's width and the parts.
 * The placements then go through ExpectSoundLayout, and density and running time are reported but
 * not judged.
 */
#include "nesting/placement_checks.h"

#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/math/constants.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// A strip-packing instance: the strip's width, then per shape its copies, allowed angles in degrees and points.
struct Instance {
  double width = 0;
  struct Shape {
    int copies = 0;
    std::vector<double> angles;
    std::vector<VekMathPoint> points;
  };
  std::vector<Shape> shapes;
};

std::optional<Instance> ReadInstance(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Instance instance;
  int nb_shapes = 0;
  in >> instance.width >> nb_shapes;
  // The stream is tested before each shape, so a file that breaks off does not add shapes up to
  // the announced count. Once reading has failed, the counts below keep their initial 0 and the
  // inner loops do not run.
  for (int s = 0; s < nb_shapes && in; ++s) {
    Instance::Shape& shape = instance.shapes.emplace_back();
    int nb_angles = 0, nb_points = 0;
    in >> shape.copies >> nb_angles;
    for (int a = 0; a < nb_angles; ++a) {
      double degrees = 0;
      in >> degrees;
      shape.angles.push_back(degrees * VekPI / 180);
    }
    in >> nb_points;
    for (int p = 0; p < nb_points; ++p) {
      double x = 0, y = 0;
      in >> x >> y;
      shape.points.emplace_back(x, y, 0);
    }
  }
  // One check covers all the reads above, because a failed extraction leaves the stream failed.
  // Reaching the end of the file right after the last number is no failure, so a missing final
  // newline does no harm.
  if (!in) return std::nullopt;
  return instance;
}

// The folder that holds the instances, given when the build is configured.
const std::filesystem::path kData = KORVEX_NESTING_INSTANCES_DIR;

class PublishedInstanceTest : public ::testing::TestWithParam<std::pair<const char*, double>> {};

// On a strip twice the shortest published length, every piece is placed without overlap.
TEST_P(PublishedInstanceTest, EveryPieceFitsOnADoubleStrip) {
  const auto [name, record] = GetParam();
  const std::optional<Instance> instance = ReadInstance(kData / (std::string(name) + ".txt"));
  ASSERT_TRUE(instance) << "no readable " << name << ".txt in " << kData;
  const VekMathBox tray(0, 2 * record, 0, instance->width, 0, 0);
  // The coordinate range is twice the tray's length: for jakobs1 the tray is 21.96 long and the
  // range 43.92.
  const VekNestingGeometryContext context = nesting_test::GridContext(static_cast<float>(4 * record));
  std::vector<VekNesting2DPart> parts;
  int pieces = 0;
  double area = 0;
  for (const Instance::Shape& shape : instance->shapes) {
    const VekNestingPolygonSet contour = MakePolygonSetFromPoints(shape.points);
    // The part's number is read before the part is added, so it equals the index that the part
    // gets: 0 for the first shape.
    parts.emplace_back(context, contour, shape.angles, static_cast<int>(parts.size()), shape.copies);
    pieces += shape.copies;
    area += shape.copies * contour.GetArea();
  }
  const auto start = std::chrono::steady_clock::now();
  // The parts are moved away here, so pieces and area have to be summed before. The strategy gets
  // the context by address, and the context, declared earlier, is destroyed after it.
  auto strategy = VekCreateNesting2DStrategy(&context, tray, {}, std::move(parts));
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(static_cast<int>(placements.size()), pieces);
  nesting_test::ExpectSoundLayout(*strategy, placements);
  const VekMathBox used = strategy->GetPlacedBox(placements);
  // The density relates to the box around the placed pieces, not to the tray, which is
  // deliberately too long.
  RecordProperty("density", std::to_string(area / GetBoxXYArea(used)));
  RecordProperty("seconds", std::to_string(seconds));
  std::printf("%s: %d pieces, length %.3f, density %.1f %%, %.2f s\n", name, pieces, GetBoxXLength(used),
              100 * area / GetBoxXYArea(used), seconds);
}

INSTANTIATE_TEST_SUITE_P(Esicup, PublishedInstanceTest,
                         ::testing::Values(std::pair{"jakobs1", 10.980}, std::pair{"shirts", 59.393},
                                           std::pair{"swim", 5541.653}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
