#include <korvex/printing/print_setup_debug.h>
#include <vek/base/environment.h>

#include <algorithm>
#include <cctype>
#include <string>

bool VekPrintSetupDebug::IsEnvVariable(const char* name) {
  const std::optional<std::string> value = VekGetEnv(name);
  if (!value) return false;
  std::string lower = *value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "true" || lower == "1";
}
