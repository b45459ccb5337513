/*
 * Gives configuration objects their level and counts how many are alive. A null configuration
 * reads as the newest level, so a caller can ask for a level without having a configuration.
 */
#include <vek/base/configuration.h>
#include <vek/base/levels.h>

namespace {

std::atomic<int> open_count = 0;

}  // namespace

VekSoftwareConfiguration::VekSoftwareConfiguration() : VekSoftwareConfiguration(GetHDXNoxLevel()) {}
// The default constructor delegates to this one, so an object built either way is counted once.
VekSoftwareConfiguration::VekSoftwareConfiguration(short level) : level_(level) { ++open_count; }
VekSoftwareConfiguration::~VekSoftwareConfiguration() { --open_count; }

int VekSoftwareConfiguration::CountOpen() { return open_count; }

short GetHDXNoxLevel() { return kVekNewestLevel; }

short GetNoxLevel(const VekSoftwareConfiguration* configuration, const char*) {
  return configuration ? configuration->GetLevel() : GetHDXNoxLevel();
}

VekRef<VekSoftwareConfiguration> VekCreateSoftwareConfiguration() { return VekMakeRef<VekSoftwareConfiguration>(); }

VekRef<VekSoftwareConfiguration> GetNoxSoftwareConfiguration(short level) {
  return VekMakeRef<VekSoftwareConfiguration>(level);
}

void ForceNoxLevelInSoftwareConfiguration(VekSoftwareConfiguration* configuration, short level) {
  if (configuration) configuration->SetLevel(level);
}

// Gives 1 only for a level above the newest; a null configuration compares the newest level with
// itself and gives 0.
int CheckNoxLevel(const VekSoftwareConfiguration* configuration) {
  return GetNoxLevel(configuration) > GetHDXNoxLevel() ? 1 : 0;
}
