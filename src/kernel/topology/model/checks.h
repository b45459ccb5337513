#pragma once

#include <vek/base/orientation.h>
#include <vek/geometry/geometry.h>

#include <string>
#include <string_view>

namespace vek::topology {

[[noreturn]] void ThrowFrozen(const VekGeometry& object);
/// `lack` completes "<class> <tag> ...".
[[noreturn]] void ThrowIncomplete(const VekGeometry& object, std::string_view lack);
[[noreturn]] void ThrowInvalid(std::string message);

void RequireSign(VekOrientation sign);
void RequireRank(int rank, std::size_t count);
void RequireSameFactory(const VekGeometry& holder, const VekGeometry& held);

/// Claims an object for the caller if the hold passed in is the last one.
void ClaimIfOrphaned(const VekRef<VekGeometry>& last_hold);

}  // namespace vek::topology
