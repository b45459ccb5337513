#pragma once

#include <vek/base/levels.h>

namespace korvex::services {

/// The base of a set of behaviours that each came with a kernel level: a flag declared as
/// `bool flag = Reaches(VekNoxVersionLevel_...);` is on once the caller's level has reached that change.
struct LevelGate {
  explicit constexpr LevelGate(short kernel_level) : level(kernel_level) {}

  constexpr bool Reaches(VekNoxVersionLevel change) const { return level >= change; }

  short level;
};

}  // namespace korvex::services
