/*
 * Reads three environment variables into one static record, which Get hands out and Reread
 * overwrites in place, so references from Get stay valid.
 */
#include "support/fillet/fillet_switches.h"

#include <vek/base/environment.h>

#include <cstdlib>

namespace {

VekSupportFilletSwitches Read() {
  VekSupportFilletSwitches switches;
  switches.replay_trace = VekGetEnv("SupportFillet_ExportInput").value_or("");
  const std::optional<std::string> no_copy = VekGetEnv("SupportFillet_NoCopy");
  // An unset variable leaves sharing off; atoi also answers 0 for text without a leading number,
  // which turns it on.
  switches.shares_meshes = no_copy && std::atoi(no_copy->c_str()) == 0;
  switches.saves_models = VekGetEnv("VekCX_NNox").has_value();
  return switches;
}

VekSupportFilletSwitches& Stored() {
  static VekSupportFilletSwitches switches = Read();
  return switches;
}

// Read as the library loads, not on the first run.
[[maybe_unused]] const bool kReadAtLoad = (Stored(), true);

}  // namespace

const VekSupportFilletSwitches& VekSupportFilletSwitches::Get() { return Stored(); }

void VekSupportFilletSwitches::Reread() { Stored() = Read(); }
