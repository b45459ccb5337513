#pragma once

#include <vek/geometry/fwd.h>
#include <vek/math/axis.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <string>

namespace korvex::turning {

[[noreturn]] void ThrowInvalidData(std::string message);

// The weeks of the releases that brought the section algorithm, its placement in the plane of the axis and x, and
// the count of canonical edges in the output dump.
inline constexpr const char* kTurningDeveloper = "KorvexTurningProfile";
inline constexpr int kSectionAlgorithmWeek = 7;
inline constexpr int kPlacementWeek = 10;
inline constexpr int kCanonicsDumpWeek = 12;

/// How many edges of a profile lie on each kind of curve.
struct Canonics {
  int edges = 0;
  int lines = 0;
  int circles = 0;
  int splines = 0;
};

Canonics CountProfileCanonics(const VekBody& profile);

/// The profile of a solid, reported to the journal of `top_data`; null when it cannot be computed.
VekBody* ComputeProfile(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solid,
                        const VekMathAxis& axis);

}  // namespace korvex::turning
