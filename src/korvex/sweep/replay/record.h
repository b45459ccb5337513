#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/freeform/swept/section_solver_engine.h>

#include <array>
#include <memory>
#include <vector>

#include "sweep/core/inputs.h"
#include "sweep/core/options.h"
#include "sweep/replay/events.h"

namespace korvex::sweep {

struct Sweep;

inline constexpr short kRecordVersion = 45;

/// A sweep's definition as a recording holds it. The members that an older recording lacks keep their defaults.
/// Nothing in a record that was read has been checked, and its lengths are those of the recorded scale.
struct Record {
  /// In an access slot: the solid options follow, but the inner sweep was never handed to the caller.
  static constexpr int kOptionsWithoutAccess = 1962;

  enum class SolverType : int { kNone = 0, kDebug = 1, kEngine = 2 };

  /// The solid options as they follow an access slot, and the number in that slot.
  struct Access {
    int value = 0;
    VekSweepSolidOptions solid;
  };

  short version = kRecordVersion;
  int type = kVekSweepStandard;
  std::vector<VekRef<VekGeometry>> profiles;
  std::vector<Continuity> profile_continuities;
  std::vector<int> profile_orientations;
  std::vector<GuideInput> guides;
  std::vector<Continuity> guide_continuities;
  VekRef<VekBody> spine;
  bool spine_is_implicit = false;
  VekRef<VekGeometry> reference_element;
  std::vector<LawInput> laws;
  std::vector<VekRef<VekGeometry>> limiting_elements;
  std::vector<VekRef<VekBody>> coupling_guides;
  VekRef<VekBody> origin_guide;
  VekRef<VekGeometry> origin_guide_reference;
  std::vector<VekRef<VekVertex>> cut_starts;
  std::vector<VekRef<VekVertex>> cut_ends;
  std::vector<int> cut_fill_options;

  Options options{GetFrFTopologicalSweepEnvSettings()};
  int dummy_coupling = 0;
  bool simplification = false;
  bool forces_warning_mode = false;
  std::array<Access, 4> accesses;
  int automatic_direction_inversion = 0;

  SolverType solver_type = SolverType::kNone;
  VekSweepSolverEngine* solver = nullptr;                 // The one to write.
  std::unique_ptr<VekSectionSolverEngine> loaded_solver;  // The one that was read.
  bool names_a_solver = false;
  /// The solver's data could not be read, and so nothing after them was.
  bool ends_at_solver = false;

  std::vector<Event> events;
  int level = 0;
  double scale = 0;
};

Record MakeRecord(Sweep& sweep);

}  // namespace korvex::sweep
