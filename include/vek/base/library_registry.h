#pragma once

#include <vek/base/export.h>

/// The libraries that plug into the kernel.
enum class VekNoxLibraryName { kKorvex = 9 };

/// Declares a library loaded, for as long as this object lives; the library keeps it as a static.
class VEK_API VekNoxDeclareLibraryLoading {
 public:
  explicit VekNoxDeclareLibraryLoading(VekNoxLibraryName library);
  VekNoxDeclareLibraryLoading(const VekNoxDeclareLibraryLoading&) = delete;
  VekNoxDeclareLibraryLoading& operator=(const VekNoxDeclareLibraryLoading&) = delete;
  ~VekNoxDeclareLibraryLoading();

  static bool IsLoaded(VekNoxLibraryName library);

 private:
  VekNoxLibraryName library_;
};
