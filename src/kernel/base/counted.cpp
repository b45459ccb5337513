/*
 * Deletes a counted object with its last reference: fetch_sub returns the count before the
 * decrement, so 1 means that none remain.
 */
#include <vek/base/counted.h>

VekNoxRefCounted::~VekNoxRefCounted() = default;

void VekNoxRefCounted::Release() const noexcept {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
