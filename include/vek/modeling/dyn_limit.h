#pragma once

/// Which end of the extent of a dynamic operator a limit bounds. The values are those of the caller's platform.
enum class VekDynLimit : int {};
/// How a limit bounds that end. The values are those of the caller's platform.
enum class VekDynLimitType : int {};
