#pragma once

// The failures of the region layer of the characteristic-curve engine: the null report, then a kernel error that
// ends the envelope face being built; the envelope-region maker decides what survives.

namespace korvex::sweptvolume {

inline constexpr const char* kVswpEnvelopeRegionFailed = "TopOpIntVswpEnvelopeRegionFailed";

[[noreturn]] void ThrowRegionFailure(const char* what);

}  // namespace korvex::sweptvolume
