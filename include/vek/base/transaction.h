#pragma once

#include <vek/base/export.h>

#include <cstdint>

class VekGeoFactory;

/// A transaction of the host, registered for its lifetime: operators that must not be recorded while they run find
/// it by kind and switch it off for their length.
class VEK_API VekNoxTransaction {
 public:
  /// Registers the transaction, active, for the factory.
  VekNoxTransaction(std::uint32_t kind, const VekGeoFactory* factory);
  ~VekNoxTransaction();
  VekNoxTransaction(const VekNoxTransaction&) = delete;
  VekNoxTransaction& operator=(const VekNoxTransaction&) = delete;

  std::uint32_t GetKind() const { return kind_; }
  const VekGeoFactory* GetFactory() const { return factory_; }
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

  /// Whether any transaction is registered.
  static bool IsRegistryInUse();
  /// The `index`-th (from 0) registered transaction of the kind, in order of registration; null when there is none.
  static VekNoxTransaction* TrueSearch(std::uint32_t kind, int index);
  /// Whether the transaction is still registered.
  static bool IsRegistered(const VekNoxTransaction* transaction);

 private:
  std::uint32_t kind_;
  const VekGeoFactory* factory_;
  bool active_ = true;
};
