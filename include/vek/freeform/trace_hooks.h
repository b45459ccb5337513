#pragma once

#include <vek/base/export.h>

#include <functional>
#include <string_view>

/// The codes of the free-form layer's trace hooks.
enum VekFrFTraceCode : int {
  kVekFrFTraceThrow = 1,  ///< an error is about to leave the method named
  kVekFrFTraceEntry = 2,
  kVekFrFTraceExit = 3,
};

/// The blend operators' trace hook: a method's name with code 2 as it starts and 3 as it ends, and the name followed
/// by " THROW" before an error leaves it. The calls go to the listener when one is set; without one, and with the
/// debug switch "VekFrFBlendDebug" on, each is written to the trace stream as a line "<code> <text>". Otherwise they
/// cost nothing.
VEK_API void vekfrfblenddebug(std::string_view text, int code);

using VekFrFTraceListener = std::function<void(std::string_view text, int code)>;
/// Sets the listener of `vekfrfblenddebug`, or none, and returns the one it replaces. Calls of a listener never
/// overlap; one that throws is not heard.
VEK_API VekFrFTraceListener VekSetFrFBlendDebugListener(VekFrFTraceListener listener);

/// The value with which the comb classes report to their trace hook.
enum VekFrFCombTraceCode : int {
  kVekFrFCombTraceBuilt = 1,  ///< an object of the class named is being built
};

/// The comb classes' trace hook: the edges comb ("VekFrFEdgesComb"), the comb compatibility manager
/// ("VekFrFCombCompatibilityManager") and the comb extraction ("VekExtractComb::VekExtractComb") announce themselves
/// with value 1 as they are built. The calls go to its listener when one is set; without one, and with the debug switch
/// "VekFrFCombDebug" on, each is written to the trace stream as a line "<value> <text>". Otherwise they cost nothing.
VEK_API void vekfrfcombdebug(std::string_view text, int value);
/// Sets the listener of `vekfrfcombdebug`, or none, and returns the one it replaces, as for the blend hook.
VEK_API VekFrFTraceListener VekSetFrFCombDebugListener(VekFrFTraceListener listener);
