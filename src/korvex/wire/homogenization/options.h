/*
 * Groups the caller's settings into plain structs whose defaults stand for whatever the caller
 * left unset. Options gathers the groups, and Version turns a single behaviour number into
 * separate switches. The structs check nothing, so code that reads them has to respect the
 * conventions: wire, guide and vertex numbers count from 1 with 0 for none, while the develop
 * sections count from 0.
 */
#pragma once

#include <korvex/wire/wire_homogenization.h>
#include <vek/geometry/laws/law.h>
#include <vek/math/constants.h>
#include <vek/math/interval.h>
#include <vek/topology/body.h>
#include <vek/topology/vertex.h>

#include <array>
#include <optional>
#include <vector>

namespace korvex::homogenization {

using Operator = VekFrFWireHomogenization;
using AutomaticCouplingType = VekFrFWireHomogenization_AutomaticCouplingType;
using Bodies = std::vector<VekRef<const VekBody>>;

/// What the digits of the caller's behaviour number switch on.
struct Version {
  // Digits are compared with >=, so a units digit of 2 also brings what 1 brings. With 110002 the
  // units digit is 2 and the ten-thousands and hundred-thousands digits are 1, which turns on all
  // four switches. A following Set(1) leaves only reports_all_crossings and
  // removes_degenerate_edges on.
  void Set(int value) {
    number = value;
    reports_all_crossings = value % 10 >= 1;
    numbers_crossings_only = value % 10 >= 2;
    maps_precisely = value / 10000 % 10 >= 1;
    removes_degenerate_edges |= value / 100000 % 10 >= 1;
  }

  int number = 0;
  bool reports_all_crossings = false;
  bool numbers_crossings_only = false;
  bool maps_precisely = false;  ///< The precise composite-curve mapping for imposed lines, whatever the level.
  bool removes_degenerate_edges = false;  ///< A later number does not switch it off.
};

struct FrameOptions {
  VekMovingFrameType type = VekMovingFrameType::kOrtho;
  std::optional<VekMathDirection> normal_plane = {};
  std::optional<VekMathDirection> viewing = {};
};

struct AutomaticCouplingOptions {
  AutomaticCouplingType mode = AutomaticCouplingType::kNone;
  bool force_error = false;
  bool firsts = false;
};

struct SnappingOptions {
  bool active = false;
  double maximum = -1;
  bool absolute = false;
  bool iterative = false;
};

struct DevelopOptions {
  int mode = 0;
  std::array<int, 2> relimitation_modes = {0, 0};
  // Since sections count from 0, the default -1 names none.
  std::array<int, 2> sections = {-1, -1};  ///< from 0
};

struct GuideOptions {
  // Kept apart from the lists because a call that passed no guides still counts: replay repeats
  // the call when this is set, even with empty lists.
  bool given = false;
  Bodies guides;
  Bodies coupling_wires;
  VekRef<const VekBody> spine;
  std::optional<double> tolerance;
  std::optional<std::vector<int>> base_orientations;  ///< one for each wire
  bool computes_orientations = false;
};

struct LimitOptions {
  Bodies wires;
  int mode = Operator::kBothLimits;
  int master_guide = 0;  ///< from 1
  VekMathInterval forced_range{-VekMathInfinite, VekMathInfinite};
};

struct LawOptions {
  std::vector<VekRef<VekLaw>> laws;
  bool force_closure = false;
  bool no_scaling = false;
};

/// All that the caller gave.
struct Options {
  std::vector<VekRef<VekBody>> wires;
  std::vector<VekRef<VekBody>> supports;  ///< none, or one for each wire
  Version version;
  int type = Operator::kLimitAndMatch;
  int closure_wire = 0;  ///< from 1; with 0 closed results keep their starts
  FrameOptions frame;
  AutomaticCouplingOptions automatic;
  SnappingOptions snapping;
  DevelopOptions develop;
  GuideOptions guides;
  LimitOptions limits;
  LawOptions laws;
  std::vector<VekRef<VekVertex>> cutting_vertices;
  int closing_vertex = 0;  ///< from 1
  bool has_user_coupling = false;

  // kLimitAndMatch satisfies both this and MatchesVertices, so the two are not alternatives.
  bool Limits() const { return type == Operator::kLimitAndMatch || type == Operator::kLimitOnly; }
  bool MatchesVertices() const { return type == Operator::kLimitAndMatch || type == Operator::kMatchOnly; }
};

}  // namespace korvex::homogenization
