/*
 * Nests cubes in a tray and writes the placed ones as a single mesh. The job reports to an
 * observer, which sets an atomic flag at 100 percent; the caller polls that flag and reads the
 * placements only afterwards. Placements and statuses are matched by index.
 */
#include <korvex/printing/print_setup.h>
#include <vek/mesh/conversion.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "families.h"

namespace {

VekRef<VekIPolyMesh> CubeMesh(double side) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  // Each row goes round one face, so the diagonal from a to c splits it into two triangles of
  // equal winding. Neighbouring faces run along their common edge in opposite directions, which
  // keeps the whole surface consistently oriented.
  constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const VekMathPoint& corner : VekMathBox(0, side, 0, side, 0, side).GetCorners()) mesh->AddVertex(corner);
  for (const auto& [a, b, c, d] : kFaces) {
    // The table counts corners from 0 but the mesh counts vertices from 1.
    mesh->AddTriangle(a + 1, b + 1, c + 1);
    mesh->AddTriangle(a + 1, c + 1, d + 1);
  }
  return mesh;
}

// Shows the job's progress when standard error is a terminal (a log gets no line of carriage returns), and tells
// when it has ended.
class ProgressLine : public VekPrintSetupObserver {
 public:
  // Keeps only a reference, so the flag must outlive the observer's use of it.
  explicit ProgressLine(std::atomic<bool>& done) : done_(done) {}
  void OnProgress(double percent) override {
    if (on_terminal_) std::fprintf(stderr, "\rnesting nine cubes: %3.0f%%", percent);
    if (percent >= 100) {
      if (on_terminal_) std::fputs("\r                            \r", stderr);
      // Set after the line has been wiped, so the waiting caller cannot print its row into the
      // progress text.
      done_ = true;
    }
  }
  void OnNewSolution() override {}

 private:
  std::atomic<bool>& done_;
  const bool on_terminal_ = isatty(fileno(stderr)) != 0;
};

}  // namespace

void ShowPrinting(Demo& demo) {
  // Nine cubes of 20 for a tray of 40, given as two parts so that the job also improves their order.
  const std::unique_ptr<VekPrintSetup> setup(
      VekCreatePrintSetup(&demo.factory, demo.top_data.GetSoftwareConfiguration()));
  const VekRef<VekIPolyMesh> cube = CubeMesh(20);
  // 5 + 4 gives nine cubes, but the tray has room for 2 x 2 x 2 = 8, so one is left over.
  setup->AddPart(cube, 5, nullptr, nullptr);
  setup->AddPart(cube, 4, nullptr, nullptr);
  setup->SetTrayDimensions({0, 40, 0, 40, 0, 40});
  setup->SetNestingOptimizationTarget(4);
  setup->SetNesting3DMethod(3);
  std::atomic<bool> done = false;
  setup->SetObserver(std::make_unique<ProgressLine>(done));
  // A zero result does not yet mean that the job has ended, hence the wait for the flag below.
  if (setup->Run() != 0) throw std::runtime_error("print set-up failed");
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The flag is declared after the job and so destroyed before it; detaching ends the observer's
  // use of it in time.
  setup->DetachObserver();

  VekListValVekMathTransformation placements;
  setup->GetTransformations(placements);
  VekRawCollint status;
  setup->GetTrayStatus(status);
  const VekRef<VekIPolyMesh> tray = VekPolyMeshImpl::New();
  for (int i = 1; i <= status.Size(); ++i) {
    // Only cubes with status 1 are copied, each with its own placement.
    if (status[i] == 1) VekPolyMeshCopier::Copy(*cube, *tray, placements[i]);
  }
  demo.Show("tray", "nine cubes of 20 nested in a tray of 40: the eight placed", *tray);
}
