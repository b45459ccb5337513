/*
 * Keeps a process-wide list of the transactions alive. A transaction enters itself as it is built
 * and leaves as it is destroyed, and the static functions search the list under its mutex.
 */
#include <vek/base/transaction.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<VekNoxTransaction*> transactions;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

VekNoxTransaction::VekNoxTransaction(std::uint32_t kind, const VekGeoFactory* factory)
    : kind_(kind), factory_(factory) {
  Registry& registry = GetRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.transactions.push_back(this);
}

VekNoxTransaction::~VekNoxTransaction() {
  Registry& registry = GetRegistry();
  const std::lock_guard lock(registry.mutex);
  std::erase(registry.transactions, this);
}

bool VekNoxTransaction::IsRegistryInUse() {
  Registry& registry = GetRegistry();
  const std::lock_guard lock(registry.mutex);
  return !registry.transactions.empty();
}

VekNoxTransaction* VekNoxTransaction::TrueSearch(std::uint32_t kind, int index) {
  Registry& registry = GetRegistry();
  const std::lock_guard lock(registry.mutex);
  for (VekNoxTransaction* transaction : registry.transactions) {
    // The kind is tested first, so index falls only on a match: in a list of kinds 1, 2, 1, index
    // 1 of kind 1 gives the third entry. A negative index finds none.
    if (transaction->kind_ == kind && index-- == 0) return transaction;
  }
  return nullptr;
}

// Compares addresses without following the pointer, so it can be asked about a transaction that is
// already destroyed. A newer transaction at the same address also answers true.
bool VekNoxTransaction::IsRegistered(const VekNoxTransaction* transaction) {
  Registry& registry = GetRegistry();
  const std::lock_guard lock(registry.mutex);
  return std::find(registry.transactions.begin(), registry.transactions.end(), transaction) !=
         registry.transactions.end();
}
