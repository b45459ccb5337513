/*
 * Keeps one bit per library in a shared atomic word; a declaration object sets the bit as it is
 * built and clears it as it is destroyed.
 */
#include <vek/base/library_registry.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::uint64_t> loaded_libraries = 0;

// The library's value is the shift, so it must lie in 0..63.
std::uint64_t BitOf(VekNoxLibraryName library) { return std::uint64_t{1} << static_cast<int>(library); }

}  // namespace

VekNoxDeclareLibraryLoading::VekNoxDeclareLibraryLoading(VekNoxLibraryName library) : library_(library) {
  loaded_libraries |= BitOf(library_);
}

VekNoxDeclareLibraryLoading::~VekNoxDeclareLibraryLoading() { loaded_libraries &= ~BitOf(library_); }

bool VekNoxDeclareLibraryLoading::IsLoaded(VekNoxLibraryName library) {
  return (loaded_libraries & BitOf(library)) != 0;
}
