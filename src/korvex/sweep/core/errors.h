#pragma once

#include <vek/base/error.h>

#include <string>

namespace korvex::sweep {

inline constexpr const char* kInternalErrorKey = "TopOpInSweepInternalError_ERR_7504";
inline constexpr const char* kTwistKey = "TopOpInSweepTopologicalTwist_ERR_7027";
inline constexpr const char* kProfilesIntersectKey = "TopOpInLoftProfilesAreIntersecting_ERR_7026";
inline constexpr const char* kNotLyingOnKey = "TopOpInNotLyingOn_ERR_7040";
inline constexpr const char* kNotOnSkinKey = "TopOpInLayDownNotOnSkin_ERR_6450";
inline constexpr const char* kGuidesHomogenizationKey = "TopOpInSweepGuidesHomogenization_ERR_7061";
inline constexpr const char* kProfilesHomogenizationKey = "TopOpInSweepProfilesHomogenization_ERR_7062";
inline constexpr const char* kLevelTooLowKey = "TopOpInHybOpTooLowNoxLevelForOption_ERR_7564";

/// The sweep's answer to a call or a state that it cannot serve. Callers know it as an input error.
inline VekRef<VekError> NewInternalError(std::string message) {
  return VekMakeRef<VekTopOpInError>(kInternalErrorKey, std::move(message));
}

[[noreturn]] inline void ThrowInternalError(std::string message) {
  VekThrow<VekTopOpInError>(kInternalErrorKey, std::move(message));
}

inline bool IsInputError(const VekError& error) { return error.IsAKindOf("VekTopOpInError"); }

/// Which of the failures at a corner of the centre an error is, if any.
struct VekFrFSweepC0ErrorInfo {
  explicit VekFrFSweepC0ErrorInfo(const VekError& error)
      : is_c0_point(IsInputError(error) && error.GetKey() == "TopOpInSweepC0Point_ERR_7053"),
        is_c0_meridian_curve(IsInputError(error) && error.GetKey() == "TopOpInSweepC0MeridianCurve_ERR_7054"),
        is_edge_curve_creation(IsInputError(error) && error.GetKey() == "TopOpInSweepEdgeCurveCreation_ERR_7055") {}

  bool IsC0PointOrMeridian() const { return is_c0_point || is_c0_meridian_curve; }
  bool IsAnyC0Error() const { return IsC0PointOrMeridian() || is_edge_curve_creation; }

  bool is_c0_point;
  bool is_c0_meridian_curve;
  bool is_edge_curve_creation;
};

}  // namespace korvex::sweep
