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
  if (!areas_) run_.calls.Call("ComputeTwistedAreas", [&] { ComputeTwistedAreas(run_.options.twist.reduction); });
  return *areas_;
}

void TwistedAreas::ComputeOnWholeGuide() {
  if (areas_) return;
  run_.calls.Call("ComputeTwistedAreas", [&] {
    // Where the whole guide cannot be swept, what the cut leaves may be: the areas are then those of what is swept.
    if (!VekCatch([&] { run_.geometry.Get().Run(); })) StoreDetectedAreas();
  });
}

void TwistedAreas::ComputeTwistedAreas(bool before_cut) {
  if (before_cut) {
    run_.geometry.Get().Run();  // The cut waits for these areas, so the guide is still whole.
  } else {
    run_.topology.RunGeometricOperator();
    if (areas_) return;  // Its preparation found them on the whole guide, before it cut the guide.
  }
  StoreDetectedAreas();
}

void TwistedAreas::StoreDetectedAreas() {
  CutAreas found = GetInfoUntwistOnInitialMF();
  if (run_.sweep.env.force_fill_twist) MayAddRecoilToTwistedAreas(found);
  areas_ = JoinAtClosure(std::move(found));
}

CutAreas TwistedAreas::GetInfoUntwistOnInitialMF() const {
  CutAreas found;
  for (const VekExtrudedSweepSurface* surface : run_.topology.ListSurfaces()) {
    for (const VekMathInterval& area : surface->IsTwisted().areas) found.push_back({area.low, area.high});
  }
  return Merge(found, run_.factory.GetTolerance().RelativeEpsilon());
}

// On a closed guide, what runs through the closure is one area, which starts above its end. A piece of it that is
// shorter than the tolerance does not count.
CutAreas TwistedAreas::JoinAtClosure(CutAreas areas) {
  const double epsilon = run_.factory.GetTolerance().RelativeEpsilon();
  if (areas.size() < 2 || areas.front().start > epsilon || areas.back().end < 1 - epsilon ||
      !GetFrame().GetCompositeCurve().IsClosed())
    return areas;
  if (run_.levels.fill_twist_v5) {
    if (areas.front().end < epsilon) return {areas.begin() + 1, areas.end()};
    if (1 - areas.back().start < epsilon) return {areas.begin(), areas.end() - 1};
  }
  areas.back().end = areas.front().end;
  areas.back().Inherit(areas.front());
  areas.erase(areas.begin());
  return areas;
}

// Each area takes the room that the extruder would give it if it were a corner: so much is left to a fill. Areas that
// then touch become one, which ends where the later of them does.
void TwistedAreas::MayAddRecoilToTwistedAreas(CutAreas& areas) {
  VekExtruderBySweep* extruder = run_.topology.GetExtruder();
  if (areas.empty() || !extruder) return;
  run_.calls.Call("MayAddRecoilToTwistedAreas", [&] {
    const double epsilon = run_.factory.GetTolerance().RelativeEpsilon();
    for (CutArea& area : areas) {
      const double start = run_.frames.FromInitialParamToFinalParam(area.start);
      const double end = run_.frames.FromInitialParamToFinalParam(area.end);
      double before = 0;
      double after = 0;
      extruder->ComputeRecoilOnTwistedArea(start, end, before, after);
      area.start = run_.frames.FromFinalParamToInitialParam(std::max(start - before, 0.0));
      area.end = std::min(run_.frames.FromFinalParamToInitialParam(std::min(end + after, 1.0)), 1.0);
      if (area.start < epsilon) area.start = 0;
    }
    areas = Merge(areas, epsilon);
  });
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

// The cut drops a boundary that lies within two resolutions of the one before, so that an area narrower than that, as
// the one round a corner in error is without recoil on a guide of a few hundred resolutions or less, would stay in the
// guide: such an area is cut that wide, about its middle, for the corner to be cut out.
CutAreas TwistedAreas::ComputeCut() {
  const TwistOptions& options = run_.options.twist;
  const CutAreas& areas = Get();
  if (options.uses_c0_recoil_lengths) PlaceCornerRecoils();
  CutAreas cut = ComputeCutFromTwistedAreas(
      areas, {.recoil = options.recoil_distance / GetMasterLength(),
              .subintervals = options.recoil_subintervals,
              .corners = corners_,
              .wraps = GetFrame().GetCompositeCurve().IsClosed() && run_.levels.fill_twist_v5,
              .closure_margin = run_.levels.fill_twist_v7 ? kVertexMargin : 0});
  const double least_half_width = 2 * GetTolerance();
  bool widened = false;
  for (CutArea& area : cut) {
    if (area.end - area.start >= 2 * least_half_width) continue;
    const double middle = (area.start + area.end) / 2;
    area.start = std::max(middle - least_half_width, 0.0);
    area.end = std::min(middle + least_half_width, 1.0);
    widened = true;
  }
  return widened ? Merge(cut, 0) : cut;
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

bool TwistedAreas::AddAreasAround(std::span<const double> ratios) {
  CutAreas areas = SplitAtClosure(Get());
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
  areas_ = JoinAtClosure(Merge(areas, 0));
  return areas.size() > count;
}

void TwistedAreas::AddAreasToEliminate() {
  CutAreas areas = Get();
  for (const CutArea& area : run_.cutter.LocateAreasToEliminate()) areas.push_back({area.start, area.end});
  areas_ = JoinAtClosure(Merge(areas, 0));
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
