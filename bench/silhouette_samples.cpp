/*
 * Checks the shadow operator's results over many models, with the timing as a by-product. Each
 * model gets its own factory and a fine mesh, written to a scratch folder and read back. For every
 * view the operator and the raster use the same screen, and their areas are compared. An error in
 * one view is caught and counted, so the sweep goes on.
 */
#include <benchmark/benchmark.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/mesh_files.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "silhouette/projected_area.h"

namespace {

// Every exact sample model with faces, along x, y, z and (1, 2, 3): the shadow against a raster of a fine
// tessellation. Counts the runs that agree within 0.2 %, those that disagree and those refused; each refusal and
// disagreement is printed with its cause.
void SampleModelShadows(benchmark::State& state) {
  const std::string models = KORVEX_MODELS_DIR;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(models + "/occ"))
    if (entry.path().extension() == ".brep") paths.push_back(entry.path());
  for (const char* name : {"/step/linkrods.step", "/step/screw.step", "/iges/bearing.iges", "/iges/hammer.iges"})
    paths.push_back(models + name);
  // A directory is listed in no set order; sorting keeps the printed lines of two runs comparable.
  std::sort(paths.begin(), paths.end());
  const VekMathVector views[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}};
  for (auto _ : state) {
    int agreed = 0, disagreed = 0, refused = 0;
    ScratchFolder folder;
    for (const std::string& path : paths) {
      VekGeoFactory factory;
      const VekTopData top_data;
      VekBody* body = nullptr;
      // A model that fails to load, gives no body or has no faces is left out of all three
      // counters. The null test must come before the faces are read.
      if (VekCatch([&] { body = VekLoadBody(factory, path); }) || !body || body->GetFaces().empty()) continue;
      const std::string mesh = folder / "fine.stl";
      // The tolerance follows the size of the model: a diagonal of 50 gives 0.005.
      VekSaveModel(mesh, *body, 1e-4 * body->GetBoundingBox().Diagonal());
      const VekRef<VekIPolyMesh> fine = VekReadMeshFile(mesh);
      for (const VekMathVector& normal : views) {
        const VekMathPlane screen(VekMathPoint(), normal);
        const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {body}));
        op->SetProjectionScreenForShadows(screen, 0, 0);
        double area = 0;
        const auto start = std::chrono::steady_clock::now();
        const VekRef<VekError> error = VekCatch([&] {
          VekBody& shadow = op->RunForResult();
          // The area is taken before the shadow is removed from the factory, and both steps fall
          // within the measured time.
          area = Area(shadow);
          factory.Remove(&shadow);
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string label = std::filesystem::path(path).filename().string() + " along (" +
                                  std::to_string(normal.x) + ", " + std::to_string(normal.y) + ", " +
                                  std::to_string(normal.z) + ")";
        if (error) {
          ++refused;
          std::printf("%s: refused in %.1f s: %s\n", label.c_str(), seconds, error->GetMessage().c_str());
          std::fflush(stdout);
          // After an error the area may still be 0, so going on would count the view as a
          // disagreement too.
          continue;
        }
        const double raster = ProjectedArea(*fine, screen);
        // The bound is relative to the raster: for a raster of 500, an area of 500.9 agrees and
        // 501.1 does not.
        if (std::abs(area - raster) <= 2e-3 * raster) {
          ++agreed;
          std::printf("%s: agreed in %.1f s: area %.6g, raster %.6g\n", label.c_str(), seconds, area, raster);
        } else {
          ++disagreed;
          std::printf("%s: disagreed in %.1f s: area %.6g, raster %.6g\n", label.c_str(), seconds, area, raster);
        }
        // Flushing line by line keeps the report current during a long sweep, even when the output
        // goes to a file.
        std::fflush(stdout);
      }
    }
    state.counters["agreed"] = agreed;
    state.counters["disagreed"] = disagreed;
    state.counters["refused"] = refused;
  }
}

BENCHMARK(SampleModelShadows)->Name("shadow/samples")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
