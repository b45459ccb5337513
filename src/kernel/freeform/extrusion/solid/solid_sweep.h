#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/topology/operator/top_data.h>

#include <array>

#include "freeform/extrusion/solid/profile_shaping.h"
#include "freeform/extrusion/solid/ruler.h"
#include "freeform/extrusion/swept_body.h"

namespace vek::freeform {

/// One run of a sweep with its solid options: shape the profile, sweep it between the offsets, resolve where it runs
/// through itself, end it on the limits, merge its faces, and combine it with the trim body.
class SolidSweep {
 public:
  SolidSweep(const Sweeper& sweeper, const VekBody& profile, const VekSweepSolidOptions& options,
             const VekTopData& top_data);

  /// Everything but the Boolean.
  VekBody& MakeSweep();
  bool HasBoolean() const { return options_.operation != VekTopBooleanType::kNone && !options_.virtual_boolean; }
  VekBody& Combine(const VekBody& swept, VekNoxJournalList* journal) const;
  /// After `MakeSweep`: whether a limit was met only against the direction it was given.
  bool WasAxisInverted() const { return axis_inverted_; }

 private:
  using Limits = std::array<std::optional<VekSweepLimit>, 2>;

  double FindOrigin(const Ruler& center) const;
  VekBody& SweepSeekingLimits(const Ruler& center, double origin) const;
  VekBody& SweepBetween(const Ruler& center, double origin, const Limits& limits, VekNoxJournalList* journal) const;
  VekBody& SweepAlong(std::vector<Course> centers, VekNoxJournalList* journal) const;
  VekBody* UniteCrossingParts(const std::vector<Course>& centers, VekNoxJournalList* journal) const;
  const VekBody& StopAtTrim(const VekBody& swept, VekNoxJournalList& journal) const;

  const Sweeper& sweeper_;
  const VekBody& given_profile_;
  const VekSweepSolidOptions& options_;
  VekTopData top_data_;
  ShapedProfile profile_;
  VekMathPoint origin_;  ///< Where the profile is on the centre, once an option has needed it.
  mutable bool axis_inverted_ = false;
};

}  // namespace vek::freeform
