#include "topology/model/checks.h"

#include <vek/base/error.h>
#include <vek/base/list.h>
#include <vek/geometry/factory.h>

namespace vek::topology {
namespace {

constexpr unsigned kIncompleteId = 16;

std::string Describe(const VekGeometry& object) {
  return VekText(object.GetMetaClass().GetName(), ' ', object.GetPersistentTag());
}

}  // namespace

void ThrowFrozen(const VekGeometry& object) {
  VekThrow<VekTopObInError>("TopObInFrozen", Describe(object) + " belongs to a frozen body and cannot be edited");
}

void ThrowIncomplete(const VekGeometry& object, std::string_view lack) {
  VekThrow<VekTopObInError>("TopObInIncomplete", VekText(Describe(object), ' ', lack), kIncompleteId);
}

void ThrowInvalid(std::string message) { VekThrow<VekTopObInError>("TopObInInvalid", std::move(message)); }

void RequireSign(VekOrientation sign) {
  if (sign != kVekPositive && sign != kVekNegative) ThrowInvalid(VekText("a sign must be +1 or -1, not ", sign));
}

void RequireRank(int rank, std::size_t count) {
  if (rank < 1 || rank > static_cast<int>(count)) VekThrowBadPosition(rank, static_cast<int>(count));
}

void RequireSameFactory(const VekGeometry& holder, const VekGeometry& held) {
  if (holder.GetContainer() != held.GetContainer()) ThrowInvalid(Describe(held) + " belongs to another factory");
}

void ClaimIfOrphaned(const VekRef<VekGeometry>& last_hold) {
  if (last_hold->GetRefCount() == 1) last_hold->GetFactory().Claim(last_hold.Get());
}

}  // namespace vek::topology
