// This file uses the kernel's headers only, as a host that just loads the library.

#include <gmock/gmock.h>
#include <vek/base/library_registry.h>
#include <vek/topology/replay/replay_factory.h>

namespace {

TEST(Registration, TheDictionaryGivesTheReplayFactory) {
  EXPECT_TRUE(VekNoxDeclareLibraryLoading::IsLoaded(VekNoxLibraryName::kKorvex));
  const auto factory = VekInstantiate<VekINoxStreamFactory>("VekKorvexFactory");
  ASSERT_TRUE(factory);
  VekListValVekString ids;
  EXPECT_EQ(factory->GetAvailableOperators(ids), 0);
  EXPECT_EQ(ids.Size(), 39);
}

TEST(Registration, TheCreatorHandsOverOneHold) {
  const auto creator = VekInstantiate<VekICreateInstance>("VekKorvexFactory");
  ASSERT_TRUE(creator);
  void* instance = nullptr;
  EXPECT_EQ(creator->CreateInstance(&instance), 0);
  auto* factory = static_cast<VekBaseUnknown*>(instance);
  EXPECT_EQ(factory->GetRefCount(), 1);
  EXPECT_EQ(factory->QueryInterface<VekExtNoxReplay>()->GetLibraryOf("SketchGeodesic"), "VekTopologicalOperatorsLight");
  factory->Release();
}

}  // namespace
