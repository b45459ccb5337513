#pragma once

#include <vek/base/export.h>

#include <array>

/// The bytes of the debug switch block that the library reads.
enum class VekKorvexSwitch {
  kTraceSweepWires = 0,           ///< The sweep and its extruder trace their intermediate wires.
  kRemoveTwistedSurfaces = 1,     ///< The sweep also makes a body without its twisted faces.
  kFailClean = 2,                 ///< Every clean of a sweep's wire counts as failed.
  kNoLayDownAfterClean = 3,       ///< A failed clean is not followed by a lay-down.
  kDeformSpineByImprovement = 4,  ///< The curves improvement smooths the sweep's spine.
  kDeformSpineBySecondCleaner = 5,
  kMakeSpineC2 = 6,
  kCheckExternalDeviations = 7,  ///< The sweep's warnings also measure the result against the inputs.
  kAssemblyAsLocation = 9,       ///< An error's partial result is a location body, not a context body.
  kCleanAtScale1 = 10,
  kFillBySegmentSweep = 11,              ///< Twisted areas may be filled by a segment sweep at any level.
  kFakeCompositeLaw = 12,                ///< The sweep expects laws that are not composite.
  kDumpSweep = 13,                       ///< The sweep dumps all its settings before it runs.
  kForceHomogenizationOrientation = 14,  ///< The wire homogenization always computes orientations.
  kDumpBlendErrors = 15,                 ///< The blend dumps the errors of its sweep.
};

/// The process-wide block of debug switches; 0 is off. A client sets them before it runs operators.
struct VekKorvexZAP {
  std::array<unsigned char, 16> switches{};

  unsigned char& operator[](VekKorvexSwitch which) { return switches[static_cast<int>(which)]; }
};

/// Replaces the current block by a new one with every switch off. The library owns it.
KORVEX_API VekKorvexZAP* CreateKorvexZAP();
KORVEX_API void DeleteCurrentKorvexZAP();
/// Null until a client creates a block.
KORVEX_API VekKorvexZAP* GetCurrentKorvexZAP();

/// Whether there is a block and the switch is on in it.
KORVEX_API bool IsKorvexSwitchOn(VekKorvexSwitch which);
