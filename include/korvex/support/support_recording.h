#pragma once

#include <vek/topology/replay/attribute_replay.h>

// A generator that is created while a VekNoxReplayRecord is open records its runs there, for as long as its observer is
// not replaced. VekReplay and korvex-replay run such a recording again, check the part and the supports, and compare
// the supports with the recorded ones, unless SUPPVOLGENERATOR_DEACTIVATE_CHECK_REFERENCE is set to a non-zero number.

/// Stores a new record and playback extension of the generator, with one hold that the caller releases. Fails only
/// without a place for it.
KORVEX_API VekStatus Vekech_Create_VekAdMfgVolSupportGenerator(VekechExt** extension);

/// The dictionary's creators for the extension's three interfaces: `implementation` itself, or a new extension for
/// null.
KORVEX_API VekRef<VekBaseUnknown> CreateTIEVekechBehaviorVekechExt_VekAdMfgVolSupportGenerator(
    VekBaseUnknown* implementation);
KORVEX_API VekRef<VekBaseUnknown> CreateTIEVekechChannelVekechExt_VekAdMfgVolSupportGenerator(
    VekBaseUnknown* implementation);
KORVEX_API VekRef<VekBaseUnknown> CreateTIEVekechGetVekechExt_VekAdMfgVolSupportGenerator(
    VekBaseUnknown* implementation);
