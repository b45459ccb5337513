#include <dlfcn.h>
#include <vek/base/stream.h>
#include <vek/topology/replay/replay_factory.h>

#include <memory>

VekString VekExtNoxReplay::GetLibraryOf(const VekString& operator_id) {
  char* library = nullptr;
  GetSharedlibOfOperator(operator_id.c_str(), library);
  const std::unique_ptr<char[]> owner(library);
  return library ? library : "";
}

void VekExtNoxReplay::StreamConfig(const VekSoftwareConfiguration* configuration, VekNoxStream& stream) {
  stream.WriteBoolean(configuration != nullptr, "HasConfiguration");
  if (configuration) stream.WriteShort(configuration->GetLevel(), "Level");
}

VekRef<VekSoftwareConfiguration> VekExtNoxReplay::UnStreamConfig(VekNoxStream& stream) {
  if (!stream.ReadBoolean("HasConfiguration")) return nullptr;
  return GetNoxSoftwareConfiguration(stream.ReadShort("Level"));
}

void* VekNoxDynamicFunction(const VekString& library, const VekString& entry) {
  // A host may have loaded the library privately, where a global search does not look. The name may come from a
  // recording, so it is never taken for a path.
  if (library.find('/') == VekString::npos) {
    if (void* handle = dlopen(VekText("lib", library, ".so").c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      void* function = dlsym(handle, entry.c_str());
      dlclose(handle);
      if (function) return function;
    }
  }
  return dlsym(RTLD_DEFAULT, entry.c_str());
}
