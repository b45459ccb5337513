#pragma once

#include <vek/freeform/frames/moving_frame.h>

#include "sweep/twist/cut_areas.h"

namespace korvex::sweep {

struct RunData;

/// The stretches of the guide along which no sound face can be made: where the surface folds, and around the corners
/// that a pass failed to cross.
class TwistedAreas {
 public:
  explicit TwistedAreas(RunData& run) : run_(run) {}

  /// In order, and without the recoil; on a closed guide one through the closure comes last. Where the guide is cut
  /// they are those of the whole guide, and otherwise those of what is swept.
  const CutAreas& Get();
  /// Finds them on the whole guide, unless they are known. For a cut to come, which must not hide them.
  void ComputeOnWholeGuide();
  /// What a cut removes for them.
  CutAreas ComputeCut();

  /// Returns whether there is any area that was not there before.
  bool AddTwistedAreasAroundVertices(std::span<const VekRef<VekVertex>> corners);
  /// The same around the corners of the master guide that were found before the run.
  bool AddC0VerticesOnInitialMF();
  /// The caller's areas to eliminate count as twisted from now on.
  void AddAreasToEliminate();
  /// Throws "TopOpInSweepTopologicalTwist_ERR_7027" when `swept` still has a twist in it.
  void ControlTwistedAreas(const VekBody& swept);

  /// The frame whose w all areas are given in. A blend without spine has one on its first guide for the purpose.
  const VekFrFMovingFrame& GetFrame();
  /// The resolution as a ratio.
  double GetTolerance();

 private:
  CutAreas GetInfoUntwistOnInitialMF() const;
  void ComputeTwistedAreas(bool before_cut);
  void StoreDetectedAreas();
  void MayAddRecoilToTwistedAreas(CutAreas& areas);
  CutAreas JoinAtClosure(CutAreas areas);
  bool AddAreasAround(std::span<const double> ratios);
  void PlaceCornerRecoils();
  double GetMasterLength();

  RunData& run_;
  VekFrFMovingFrameRef frame_;
  std::optional<CutAreas> areas_;
  std::vector<CornerRecoil> corners_;
};

}  // namespace korvex::sweep
