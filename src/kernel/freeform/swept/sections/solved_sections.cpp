/*
 * Builds sweeps whose sections come from a solver engine rather than from a profile's shape. The
 * two CreateSolvedSweep functions refuse inputs a solver cannot honour and return a sweep, whose
 * MakeSections later creates a SolvedSections. The constructor of that class solves at sample
 * stations along the path to fix the parameter span of each piece. Eval then solves again at the
 * place asked and stretches the knots to those spans. Solving moves the arc of the held frame and
 * sets the frame of the engine, so even const calls change shared state.
 */
#include "freeform/swept/sections/solved_sections.h"

#include <vek/base/error.h>
#include <vek/freeform/coupling/intersect_coupling.h>

#include <algorithm>

#include "freeform/swept/engine/sweep_base.h"
#include "freeform/swept/sections/section_guide.h"

namespace vek::freeform {
namespace {

template <class Interface>
class SolvedSweep : public SweepBase<Interface> {
 public:
  SolvedSweep(VekGeoFactory& factory, VekSectionSolverEngine& solver, std::vector<VekFrFCompositeCurveRef> guides,
              const VekFrFCompositeCurve* master_guide, const VekFrFCompositeCurve* profile)
      : SweepBase<Interface>(factory, master_guide), solver_(solver), guides_(std::move(guides)), profile_(profile) {}

 private:
  std::unique_ptr<SectionFunction> MakeSections(const SweepPath& path, const VekSweepSettings&) final {
    return std::make_unique<SolvedSections>(path, solver_, guides_, profile_);
  }

  void ReplaceProfile(const VekFrFCompositeCurve& profile) final { profile_ = &profile; }

  // Held by reference, so the solver must outlive the sweep as well as its sections.
  VekSectionSolverEngine& solver_;
  std::vector<VekFrFCompositeCurveRef> guides_;
  VekRef<const VekFrFCompositeCurve> profile_;
};

class SolvedLoft final : public SolvedSweep<VekCrvCrvSweep> {
 public:
  using SolvedSweep::SolvedSweep;

  // The index is ignored: one profile, at one w, stands for the whole loft.
  double GetProfileParameter(int) override { return Engine().GetSections().GetProfileW(); }
  Area GetProfileArea(double) override { ThrowUndefinedSection("the area of a solver's section is not known"); }
};

}  // namespace

SolvedSections::SolvedSections(const SweepPath& path, VekSectionSolverEngine& solver,
                               std::span<const VekFrFCompositeCurveRef> guides, const VekFrFCompositeCurve* profile)
    : path_(&path),
      engine_(solver.GetSweepSolverEngine()),
      profile_(profile),
      frame_(CreateMovingFrame(path.GetFrame())) {
  // Checked first, because the laws below are read through the engine.
  if (!engine_) ThrowUndefinedSection("the section solver has no engine");
  if (!guides.empty()) coupling_ = CreateIntersectCoupling(guides, *frame_);
  const double resolution = path.GetTolerance().Resolution();
  for (const VekLaw* law : engine_->GetLaws().laws) {
    laws_.emplace_back(path, law);
    // Dividing by the length turns a distance into w: a resolution of 0.001 on a length of 100
    // gives 1e-7. Without breaks the margin stays 0 and places are asked exactly.
    if (!law->GetBreaks(-1).empty()) margin_ = resolution / 100 / frame_->GetMapping().GetLength();
  }
  for (const SweepPlace& place : SampleStations(path)) {
    const Section section = Solve(place);
    // Only the first station adds entries; Solve holds later ones to the same count. Starting at
    // the resolution keeps a span above zero where the chord of a piece vanishes.
    sizes_.resize(section.size(), resolution);
    for (std::size_t i = 0; i < section.size(); ++i)
      sizes_[i] = std::max(sizes_[i], section[i].points.front().DistanceTo(section[i].points.back()));
  }
}

Section SolvedSections::Solve(const SweepPlace& place) const {
  const VekMathInterval range = frame_->GetMapping().GetArcInterval(place.on_spine.index);
  // At most half the arc, so that the lower bound of the clamp never passes the upper one.
  const double margin = std::min(margin_, range.Length() / 2);
  frame_->SetCurrentArc(place.on_spine.index);
  engine_->SetMovingFrame(frame_, coupling_);
  Section section;
  for (const VekFrFNurbsMultiForm& form :
       engine_->EvalForm(std::clamp(path_->ToW(place), range.low + margin, range.high - margin))) {
    section.push_back(ToCurveData(form.GetSpline()));
  }
  // Without a profile the first station sets the count, and later sections must repeat it.
  const std::size_t expected = profile_ ? profile_->GetArcs().size() : sizes_.empty() ? section.size() : sizes_.size();
  if (section.empty() || section.size() != expected) {
    ThrowUndefinedSection(VekText("the solver gives ", section.size(), " curves where the profile has ", expected));
  }
  return section;
}

Section SolvedSections::Eval(const SweepPlace& place) const {
  Section section = Solve(place);
  // A piece with chords of 5 and 8 at two stations runs from 0 to 8 in both sections.
  for (std::size_t i = 0; i < section.size(); ++i) section[i].knots = section[i].knots.Rescaled({0, sizes_[i]});
  return section;
}

void SolvedSections::AddBreaks(int arc, std::vector<VekKnot>& breaks) const {
  for (const LawTrack& law : laws_) law.AddBreaks(arc, breaks);
}

std::unique_ptr<VekCrvCrvSweep> CreateSolvedSweep(VekGeoFactory& factory, VekCrvCrvSweepInput input) {
  if (input.profiles.size() > 1 || input.area)
    ThrowUndefinedSection("a solver's sections follow neither several profiles nor an area law");
  const auto first = [](const std::vector<VekFrFCompositeCurveRef>& curves) {
    return curves.empty() ? nullptr : curves.front().Get();
  };
  // Functional guides join the coupling too, but the master guide is taken from the plain guides
  // alone and is null without them.
  std::vector<VekFrFCompositeCurveRef> guides = input.guides;
  guides.insert(guides.end(), input.functional_guides.begin(), input.functional_guides.end());
  return std::make_unique<SolvedLoft>(factory, *input.solver, std::move(guides), first(input.guides),
                                      first(input.profiles));
}

std::unique_ptr<VekCrvUnspecSweep> CreateSolvedSweep(VekGeoFactory& factory, VekCrvUnspecSweepInput input) {
  if (input.angle || input.scaling) ThrowUndefinedSection("a solver's sections are neither turned nor scaled");
  // The one guide serves both as coupling guide and as master guide.
  return std::make_unique<SolvedSweep<VekCrvUnspecSweep>>(factory, *input.solver, std::vector{input.guide}, input.guide,
                                                          input.profile);
}

}  // namespace vek::freeform
