#pragma once

#include <vek/freeform/swept/road_solver_engine.h>
#include <vek/geometry/laws/law.h>

#include <array>
#include <optional>
#include <vector>

namespace korvex::sweep {

using RoadLaw = VekSweepSolverEngineRoadInt::RoadDesignLawType;
using enum VekSweepSolverEngineRoadInt::RoadDesignLawType;
using enum VekSweepSolverEngineRoadInt::RoadDesignMode;
using enum VekSweepSolverEngineRoadInt::RoadDesignRotate;

/// The laws that may also be lists.
inline constexpr std::array kRoadListLaws = {RoadLawLength1,     RoadLawLength2,     RoadLawExtraWidth1,
                                             RoadLawExtraWidth2, RoadLawExtraAngle1, RoadLawExtraAngle2};

/// The laws of a road, and their values at a parameter w of the spine.
class RoadLaws {
 public:
  using List = std::vector<VekRef<VekLaw>>;

  enum class Kind { kAngle, kLength, kOffset, kCode };

  /// What the values are multiplied by, to make small slopes visible. The offset follows the lengths by default.
  struct DebugFactors {
    double angle = 1;
    double length = 1;
    double offset = 1;
  };

  /// The far end of one piece of an extra zone, from the start of the zone.
  struct Step {
    double width = 0;
    double height = 0;
  };

  static Kind KindOf(RoadLaw type);

  VekRef<VekLaw>& Single(RoadLaw type) { return singles_[type]; }
  const VekRef<VekLaw>& Single(RoadLaw type) const { return singles_[type]; }
  List& ListOf(RoadLaw type) { return lists_[type]; }
  const List& ListOf(RoadLaw type) const { return lists_[type]; }
  bool HasLawOrList(RoadLaw type) const { return Single(type) || !ListOf(type).empty(); }
  /// Those of the given single laws that are there, and then those of all the lists.
  std::vector<VekLaw*> Collect(std::span<const RoadLaw> singles) const;

  /// The value of a law, 0 for none. A list overrides it with its sum, or with the angle that gives the same height.
  double Eval(RoadLaw type, double w) const;
  std::vector<double> EvalListOfLength(RoadLaw type, double w) const;
  /// Nothing unless the two lists are there and have the same size.
  std::optional<std::vector<Step>> EvalMultiPoint(RoadLaw widths, RoadLaw angles, double w) const;
  VekSweepSolverEngineRoadInt::RoadDesignRotate EvalRotateLaw(double w) const;

  /// The stretch of the laws that the spine runs along.
  VekMathInterval domain = {0, 1};
  DebugFactors factors;

 private:
  double EvalLaw(const VekLaw& law, Kind kind, double w) const;

  std::array<VekRef<VekLaw>, RoadLawCrownLength2 + 1> singles_;
  std::array<List, RoadLawCrownLength2 + 1> lists_;
};

}  // namespace korvex::sweep
