#pragma once

#include <vek/base/counted.h>

#include <atomic>

/// The caller's kernel level, which decides the behaviour of every operator that it is given to (see levels.h).
class VEK_API VekSoftwareConfiguration : public VekNoxRefCounted {
 public:
  /// At the newest level.
  VekSoftwareConfiguration();
  /// At any level.
  explicit VekSoftwareConfiguration(short level);

  short GetLevel() const { return level_; }
  void SetLevel(short level) { level_ = level; }

  /// How many configurations exist in the process.
  static int CountOpen();

 private:
  ~VekSoftwareConfiguration() override;

  std::atomic<short> level_;
};

/// The newest level.
VEK_API short GetHDXNoxLevel();

/// The level of a configuration; the newest for null. The label only documents the query.
VEK_API short GetNoxLevel(const VekSoftwareConfiguration* configuration, const char* label = "");

/// A new configuration, at the newest level or at the given one.
VEK_API VekRef<VekSoftwareConfiguration> VekCreateSoftwareConfiguration();
VEK_API VekRef<VekSoftwareConfiguration> GetNoxSoftwareConfiguration(short level);

/// Changes the level of a configuration, if there is one.
VEK_API void ForceNoxLevelInSoftwareConfiguration(VekSoftwareConfiguration* configuration, short level);

/// Non-zero when the configuration asks for a level that is newer than this kernel's.
VEK_API int CheckNoxLevel(const VekSoftwareConfiguration* configuration);
