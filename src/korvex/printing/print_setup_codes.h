#pragma once

/// What a print set-up run optimises. The values are those of the exported setter and of the recorded stream.
enum class VekNestingTarget : int {
  kOrientationOnly = 0,
  kMinimizeLength = 1,                ///< two-dimensional nesting
  kMaximizeNbPart = 2,                ///< pattern nesting, each copy placed against those before it
  kMaximizeNbPartWithRegularity = 3,  ///< pattern nesting in a regular grid
  kNesting3D = 4,
};

/// Whether the target is one of the pattern nestings.
constexpr bool IsPatternTarget(VekNestingTarget target) {
  return target == VekNestingTarget::kMaximizeNbPart || target == VekNestingTarget::kMaximizeNbPartWithRegularity;
}

/// How a nesting in three dimensions is made. The values are those of the exported setter and of the stream.
enum class VekNesting3DMethod : int {
  kDefault = 0,
  kLayerByLayer = 1,
  kCavingDegree = 2,  ///< boxes
  kMeshes = 3,
};

/// Where an instance stands on the tray, with the value that the exported tray status holds.
enum class VekTrayStatus : int {
  kNotRequested = 0,
  kPlaced = 1,
  kNotPlaced = 2,
};

/// How a run ended, when it did not throw.
enum class VekPrintSetupRunCode : int {
  kDone = 0,
  kNothingRun = 1,    ///< nothing could be run: the caller is told by a null result
  kTrayTooSmall = 2,  ///< no copy fits the tray
};
