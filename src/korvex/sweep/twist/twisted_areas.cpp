#include "sweep/twist/twisted_areas.h"

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/corners/c0_vertices.h"

namespace korvex::sweep {
namespace {

// Half the width of the area around a vertex.
constexpr double kVertexMargin = 1e-5;

}  // namespace

const VekFrFMovingFrame& TwistedAreas::GetFrame() {
  if (!frame_) frame_ = run_.frames.ComputeMovingFrame();
  if (!frame_) {
    run_.geometry.Get();
    frame_ = CreateOrthoMovingFrame(*run_.curves.GetGuides().front());
  }
  return *frame_;
}

double TwistedAreas::GetTolerance() { return run_.factory.GetResolution() / GetFrame().GetMapping().GetLength(); }

double TwistedAreas::GetMasterLength() {
  const CompositeCurves& guides = run_.curves.GetGuides();
  return !guides.empty() && guides.front() ? guides.front()->GetLength() : GetFrame().GetMapping().GetLength();
}

const CutAreas& TwistedAreas::Get() {
  if (!areas_) run_.calls.Call("ComputeTwistedAreas", [&] { ComputeTwistedAreas(); });
  return *areas_;
}

void TwistedAreas::ComputeTwistedAreas() {
  if (run_.options.twist.reduction) {
    run_.geometry.Get().Run();  // The cut waits for these areas, so the guide is still whole.
  } else {
    run_.topology.RunGeometricOperator();
  }
  areas_ = GetInfoUntwistOnInitialMF();
}

CutAreas TwistedAreas::GetInfoUntwistOnInitialMF() const {
  CutAreas found;
  for (const VekExtrudedSweepSurface* surface : run_.topology.ListSurfaces()) {
    for (const VekMathInterval& area : surface->IsTwisted().areas) found.push_back({area.low, area.high});
  }
  return Merge(found, run_.factory.GetTolerance().RelativeEpsilon());
}

// The recoil lengths found at each corner of the master guide before the run, placed on the frame.
void TwistedAreas::PlaceCornerRecoils() {
  corners_.clear();
  const SweepDiscontinuities& stored = run_.topology.GetSweepDiscontinuities();
  const std::vector<double>& recoils = stored.recoil_lengths;
  const double length = GetMasterLength();
  if (!stored.stored || length <= 0) return;
  for (const C0Parameter& placed : ComputeC0Parameters(stored.vertices, GetFrame())) {
    const std::size_t after = 2 * static_cast<std::size_t>(placed.index) - 1;
    if (after >= recoils.size()) continue;
    corners_.push_back({placed.w, recoils[after - 1] / length, recoils[after] / length});
  }
}

CutAreas TwistedAreas::ComputeCut() {
  const TwistOptions& options = run_.options.twist;
  const CutAreas& areas = Get();
  if (options.uses_c0_recoil_lengths) PlaceCornerRecoils();
  return ComputeCutFromTwistedAreas(
      areas,
      {.recoil = options.recoil_distance / GetMasterLength(),
       .subintervals = options.recoil_subintervals,
       .corners = corners_,
       .wraps = GetFrame().GetCompositeCurve().IsClosed() && run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV5),
       .closure_margin = run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV7) ? kVertexMargin : 0});
}

bool TwistedAreas::AddTwistedAreasAroundVertices(std::span<const VekRef<VekVertex>> corners) {
  std::vector<double> ratios;
  for (const VekVertex* vertex : corners) {
    if (const std::optional<double> ratio = GetFrame().Project(vertex->GetPosition())) ratios.push_back(*ratio);
  }
  return AddAreasAround(ratios);
}

bool TwistedAreas::AddC0VerticesOnInitialMF() {
  const SweepDiscontinuities& stored = run_.topology.GetSweepDiscontinuities();
  if (stored.count <= 0) return false;
  return AddTwistedAreasAroundVertices(stored.vertices);
}

bool TwistedAreas::AddTwistedAreasAroundCorners() {
  std::vector<double> ratios;
  for (const C0Vertex& corner : FindC0Vertices(GetFrame().GetCompositeCurve())) {
    if (const std::optional<double> ratio = GetFrame().Project(corner.point)) ratios.push_back(*ratio);
  }
  return AddAreasAround(ratios);
}

bool TwistedAreas::AddAreasAround(std::span<const double> ratios) {
  CutAreas areas = Get();
  const std::size_t count = areas.size();
  const auto add = [&](double ratio) {
    const CutArea around = {std::max(ratio - kVertexMargin, 0.0), std::min(ratio + kVertexMargin, 1.0),
                            CutReason::kCorner};
    const auto holds = [&](const CutArea& area) { return area.start <= ratio && ratio <= area.end; };
    if (std::ranges::none_of(areas, holds)) areas.push_back(around);
  };
  for (const double ratio : ratios) {
    add(ratio);
    const bool is_at_an_end = ratio < kVertexMargin || ratio > 1 - kVertexMargin;
    if (is_at_an_end && GetFrame().GetCompositeCurve().IsClosed()) add(ratio < 0.5 ? 1 : 0);
  }
  areas_ = Merge(areas, 0);
  return areas.size() > count;
}

void TwistedAreas::AddAreasToEliminate() {
  CutAreas areas = Get();
  for (const CutArea& area : run_.cutter.LocateAreasToEliminate()) areas.push_back({area.start, area.end});
  areas_ = Merge(areas, 0);
}

void TwistedAreas::ControlTwistedAreas(const VekBody& swept) {
  if (!Overlap(Get(), run_.cutter.GetKeptAreas(), GetTolerance())) return;
  VekNoxDiagnosis::Bodies location = run_.diagnostics.KeepBodyForDiagnosis(&swept);
  run_.topology.AddAllTwistedSurfaceBodiesForDiagnosis(location);
  const auto error = VekMakeRef<VekTopOpInError>(kTwistKey, "the sweep runs through itself where the guide is not cut");
  error->Locate(std::move(location));
  error->Throw();
}

}  // namespace korvex::sweep
