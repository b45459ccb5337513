// What makes the library known to the kernel when a host loads it.

#include <korvex/host/call_backs.h>
#include <korvex/services/korvex_factory.h>
#include <vek/base/library_registry.h>

namespace {

class VekKorvexFactoryCreate final : public VekICreateInstance {
 public:
  VEK_META_CLASS(VekKorvexFactoryCreate, VekICreateInstance);

  long CreateInstance(void** instance) override {
    VekBaseUnknown* factory = new VekKorvexFactory;
    factory->AddRef();
    *instance = factory;
    return 0;
  }
};

template <class T>
VekRef<VekBaseUnknown> Create(VekBaseUnknown*) {
  return VekMakeRef<T>();
}

const struct CallBackHook {
  CallBackHook() { SetCreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(VekKorvexCallBacks::CreateOrRemove); }
  // The kernel may outlive this library, and must not call into it then.
  ~CallBackHook() { SetCreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(nullptr); }
} kCallBackHook;

const VekNoxDeclareLibraryLoading kLibrary(VekNoxLibraryName::kKorvex);

const VekFillDictionary kEntries[] = {
    {"VekKorvexFactory", "VekINoxStreamFactory", Create<VekKorvexFactory>},
    // The creator answers under its own name, and as an extension of the class that it makes.
    {"VekKorvexFactoryCreate", "VekICreateInstance", Create<VekKorvexFactoryCreate>},
    {"VekKorvexFactory", "VekICreateInstance", Create<VekKorvexFactoryCreate>},
};

}  // namespace
