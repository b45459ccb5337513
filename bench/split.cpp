#include <benchmark/benchmark.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/occt/model_file.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The split of Pump_Nut.brep along its reflect lines for the view (1,2,3), as the exact shadow makes it: the lines are
// found once, and each round splits the faces along them with a journal. The exact shadow tells the split which face
// each line lies on; without that, every line is intersected with every face.
template <bool kFacesKnown>
void SplitNutAlongReflectLines(benchmark::State& state) {
  VekGeoFactory factory;
  VekBody& nut = *VekLoadBody(factory, std::string(KORVEX_MODELS_DIR) + "/occ/Pump_Nut.brep");
  VekTopReflectLineCx engine(factory, nut, VekReflectView::Along({1, 2, 3}));
  engine.ShareEndVertices();
  engine.SkipCurvesOnEdges();
  engine.OrientByFacing();
  VekBody& lines = *engine.Run();
  const std::vector<const VekFace*> faces = engine.GetSourceFaces();
  std::size_t pieces = 0;
  for (auto _ : state) {
    VekNoxJournalList journal;
    const VekTopData top_data(VekCreateSoftwareConfiguration(), &journal);
    const std::unique_ptr<VekHybDisconnect> split = VekCreateTopDisconnectShell(factory, top_data, nut, lines);
    if (kFacesKnown) split->SetFacesOfWireEdges(faces);
    VekBody& result = split->RunForResult();
    pieces = result.GetFaces().size();
    factory.Remove(&result, VekRemoveMode::kWithDependants);
  }
  state.counters["faces"] = static_cast<double>(nut.GetFaces().size());
  state.counters["lines"] = static_cast<double>(lines.GetEdges().size());
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(SplitNutAlongReflectLines<true>)->Name("split/nut")->Unit(benchmark::kMillisecond);
BENCHMARK(SplitNutAlongReflectLines<false>)->Name("split/nut/general")->Unit(benchmark::kMillisecond);

}  // namespace
