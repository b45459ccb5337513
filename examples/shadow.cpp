// Casts a model's shadow on the plane through the origin normal to a direction, and writes it as planar faces.
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr char kUsage[] =
    "usage: example-shadow MODEL DX DY DZ OUT.step\n"
    "Casts the shadow of MODEL (a STEP, BREP or STL file) along (DX, DY, DZ) on the plane through the origin normal\n"
    "to that direction, and writes it to OUT.step. Exact models give faces bounded by exact curves.\n";

// True only if the whole text is a number: "1.5x" stops at the x and fails, and so does a text
// without digits. `value` is overwritten even then.
bool ReadNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0';
}

int WriteShadow(const std::string& input, const VekMathVector& direction, const std::string& output) {
  // Declared before the operator, and so destroyed after it.
  VekGeoFactory factory;
  const VekTopData top_data;
  VekBody& model = *VekLoadBody(factory, input);
  const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&model}));
  op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), direction), 0, 0);
  // The view is opposite to the direction that gives the screen its normal; the two calls must
  // keep these signs together.
  op->SetViewDirection(-direction);
  // A reference to the operator's result, so `op` stays in scope until the shadow is saved and
  // counted.
  const VekBody& shadow = op->RunForResult();
  VekSaveModel(output, shadow);
  std::printf("a shadow of %zu faces and %zu edges\n", shadow.GetFaces().size(), shadow.GetEdges().size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  VekMathVector direction;
  // The count is tested first, so that the arguments read after it exist. `!(Norm() > 0)` refuses
  // the zero vector, which has no direction, and also a NaN, for which `Norm() <= 0` would be
  // false.
  if (argc != 6 || !ReadNumber(argv[2], direction.x) || !ReadNumber(argv[3], direction.y) ||
      !ReadNumber(argv[4], direction.z) || !(direction.Norm() > 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return WriteShadow(argv[1], direction, argv[5]);
  } catch (const VekException& caught) {
    // Kernel errors from loading, casting or saving end here with exit code 1; wrong arguments
    // give 2.
    std::fprintf(stderr, "example-shadow: %s\n", caught.Error().GetMessage().c_str());
    return 1;
  }
}
