#pragma once

#include <vek/freeform/coupling/coupling.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/freeform/swept/section_solver_engine.h>

#include "freeform/swept/engine/section_function.h"

namespace vek::freeform {

/// The sections that a solver engine computes. The path and the solver must outlive them.
class SolvedSections final : public SectionFunction {
 public:
  /// The profile, if any, only names the pieces of the section: its shape is not used.
  SolvedSections(const SweepPath& path, VekSectionSolverEngine& solver, std::span<const VekFrFCompositeCurveRef> guides,
                 const VekFrFCompositeCurve* profile);

  Section Eval(const SweepPlace& place) const override;
  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const override;
  const VekFrFCompositeCurve* GetProfile() const override { return profile_; }

 private:
  Section Solve(const SweepPlace& place) const;

  const SweepPath* path_;
  VekSweepSolverEngine* engine_;
  VekRef<const VekFrFCompositeCurve> profile_;
  VekFrFMovingFrameRef frame_;  // A copy, whose current arc follows the place asked.
  VekFrFCouplingRef coupling_;
  std::vector<LawTrack> laws_;
  double margin_ = 0;  // In w: how far inside its arc a section is asked, to be on its own side of a law's jump.
  std::vector<double> sizes_;  // The greatest chord of each piece, which its parameter spans.
};

/// A sweep of one profile whose sections all come from `input.solver`.
std::unique_ptr<VekCrvUnspecSweep> CreateSolvedSweep(VekGeoFactory& factory, VekCrvUnspecSweepInput input);
/// A sweep through guides whose sections all come from `input.solver`.
std::unique_ptr<VekCrvCrvSweep> CreateSolvedSweep(VekGeoFactory& factory, VekCrvCrvSweepInput input);

}  // namespace vek::freeform
