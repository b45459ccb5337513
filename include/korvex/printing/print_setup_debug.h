#pragma once

#include <vek/base/export.h>

/// The debug switches of print set-up.
class KORVEX_API VekPrintSetupDebug {
 public:
  /// Whether the environment variable is set to "true", in any case, or to "1".
  static bool IsEnvVariable(const char* name);
};
