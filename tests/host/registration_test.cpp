// This file uses the kernel's headers only, as a host that just loads the library.

#include <gmock/gmock.h>
#include <vek/base/library_registry.h>
#include <vek/base/text.h>
#include <vek/topology/replay/replay_factory.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(Registration, TheDictionaryGivesTheReplayFactory) {
  EXPECT_TRUE(VekNoxDeclareLibraryLoading::IsLoaded(VekNoxLibraryName::kKorvex));
  const auto factory = VekInstantiate<VekINoxStreamFactory>("VekKorvexFactory");
  ASSERT_TRUE(factory);
  VekListValVekString ids;
  EXPECT_EQ(factory->GetAvailableOperators(ids), 0);
  // Pins the number of announced operators, so adding or dropping one means changing it here too.
  EXPECT_EQ(ids.Size(), 39);
}

TEST(Registration, EveryAnnouncedIdOfTheLibraryHasALoaderByItsPlainName) {
  // Announced operators whose loaders come with the operators themselves. Each leaves this list when it lands.
  const std::set<std::string> to_come{"ExtruderC0MeridianCurveComputer", "ExtruderC0PointComputer", "RemoveFaceG1G2",
                                      "SkinExtrapolation", "SkinExtrapolationRelimit"};
  const auto factory = VekInstantiate<VekINoxStreamFactory>("VekKorvexFactory");
  ASSERT_TRUE(factory);
  VekExtNoxReplay* replay = factory->QueryInterface<VekExtNoxReplay>();
  ASSERT_TRUE(replay);
  VekListValVekString ids;
  factory->GetAvailableOperators(ids);
  std::vector<std::string> missing, arrived;
  int checked = 0;
  // The kernel's lists count from 1, so the last rank is the size itself.
  for (int rank = 1; rank <= ids.Size(); ++rank) {
    const VekString id = ids[rank];
    const VekString library = replay->GetLibraryOf(id);
    if (library != "VekKorvex") continue;  // the loader of another library
    ++checked;
    // The loader is looked up by name in the library: "SkinExtrapolation" needs a function
    // "VekLoadSkinExtrapolation".
    const bool resolves = VekNoxDynamicFunction(library, VekText("VekLoad", id)) != nullptr;
    // The list of exceptions is checked both ways: a listed id may lack its loader, but once the
    // loader resolves the test fails until the id is taken off.
    if (!resolves && !to_come.contains(id)) missing.push_back(id);
    if (resolves && to_come.contains(id)) arrived.push_back(id);
  }
  // Without this, a loop that skipped all the ids would leave both lists empty and pass.
  EXPECT_GT(checked, 30);
  EXPECT_THAT(missing, testing::IsEmpty()) << "announced without a loader";
  EXPECT_THAT(arrived, testing::IsEmpty()) << "loaders that have come: take them off the list";
}

TEST(Registration, TheCreatorHandsOverOneHold) {
  const auto creator = VekInstantiate<VekICreateInstance>("VekKorvexFactory");
  ASSERT_TRUE(creator);
  void* instance = nullptr;
  EXPECT_EQ(creator->CreateInstance(&instance), 0);
  // The way back from void* is valid only if the creator stored the pointer as a VekBaseUnknown*.
  auto* factory = static_cast<VekBaseUnknown*>(instance);
  // The count of 1 belongs to the caller, and the single Release at the end gives it up.
  EXPECT_EQ(factory->GetRefCount(), 1);
  // An id may belong to another library, which is the case that the loop over the announced ids
  // skips.
  EXPECT_EQ(factory->QueryInterface<VekExtNoxReplay>()->GetLibraryOf("SketchGeodesic"), "VekTopologicalOperatorsLight");
  factory->Release();
}

}  // namespace
