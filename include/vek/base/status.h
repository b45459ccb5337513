#pragma once

#include <cstdint>

/// The outcome of a call that reports failure without throwing, as the mesh layer and its operators do.
using VekStatus = std::int32_t;

inline constexpr VekStatus kVekOk = 0;
inline constexpr VekStatus kVekFalse = 1;  ///< Succeeded, and the answer is no.
inline constexpr VekStatus kVekFail = static_cast<VekStatus>(0x80004005u);
inline constexpr VekStatus kVekNoInterface = static_cast<VekStatus>(0x80004002u);
inline constexpr VekStatus kVekInvalidArgument = static_cast<VekStatus>(0x80070057u);

constexpr bool VekSucceeded(VekStatus status) { return status >= 0; }
constexpr bool VekFailed(VekStatus status) { return status < 0; }
