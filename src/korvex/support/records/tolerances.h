#pragma once

// The support algorithm works in the build frame: the build plane is z = 0 and the part grows along +z.
namespace korvex::support {

/// Points whose coordinates all differ by less are one.
inline constexpr double kSamePoint = 1e-5;
/// Two stretches of boundary whose lengths differ by no more end together.
inline constexpr double kSameLength = 1e-4;
/// In radians.
inline constexpr double kSameDirection = 1e-3;
/// What rounding can do to an angle in degrees; a limit is not missed by that much.
inline constexpr double kAngleNoise = 1e-9;
/// In degrees from the vertical: the largest limit angle, and the steepest normal of a surface that can carry a
/// support.
inline constexpr double kSteepestAngle = 89.5;

}  // namespace korvex::support
