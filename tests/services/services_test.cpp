/*
 * Checks three services that need no geometry: the operator list and library names of a factory,
 * the debug switches held in one current block, and the conversion of error objects into thrown
 * catalogue errors. The switch test changes state reached through free functions, so it deletes
 * the block before it ends.
 */
#include <korvex/services/debug_switches.h>
#include <korvex/services/error_converter.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>

#include "kit/errors.h"

namespace {

TEST(ReplayFactory, AppendsItsIdsInOrder) {
  VekListValVekString ids;
  const auto factory = VekMakeRef<VekKorvexFactory>();
  factory->GetAvailableOperators(ids);
  factory->GetAvailableOperators(ids);
  // Two calls on one list give 2 x 39 = 78 ids. Positions count from 1, so the copy of position 1
  // lies at 40 and that of 39 at 78.
  ASSERT_EQ(ids.Size(), 78);
  for (const auto& [position, id] : {std::pair{1, "FrFTopologicalSweep"},
                                     {11, "TopSweep"},
                                     {26, "RemoveFaceG1G2"},
                                     {30, "TopPartingLine"},
                                     {39, "VekVolumeSupportFillet"}}) {
    EXPECT_EQ(ids[position], id);
    EXPECT_EQ(ids[position + 39], id);
  }
  // Locate gives 0 for an id that is not in the list: this operator has an id, but the factory
  // does not offer it.
  EXPECT_EQ(ids.Locate(*VekGetOperatorId(VekKorvexOperatorId::kTopWireContinuity)), 0);
}

TEST(ReplayFactory, NamesTheLibraryOfAnExactId) {
  const auto factory = VekMakeRef<VekKorvexFactory>();
  // The match depends on case: TopExtrapolWire3D has a library of its own, while the spelling with
  // a small d gets VekKorvex.
  for (const auto& [id, library] : {std::pair{"SketchGeodesic", "VekTopologicalOperatorsLight"},
                                    {"TopExtrapolWire3D", "VekTopologicalOperators"},
                                    {"TopExtrapolWireOnSupport", "VekTopologicalOperators"},
                                    {"TopExtrapolWire3d", "VekKorvex"},
                                    {"TopSweep", "VekKorvex"}}) {
    EXPECT_EQ(factory->GetLibraryOf(id), library) << id;
  }
}

TEST(DebugSwitches, ANewBlockStartsWithEverySwitchOff) {
  constexpr auto kSwitch = VekKorvexSwitch::kDumpSweep;
  EXPECT_FALSE(IsKorvexSwitchOn(kSwitch));
  // A value other than 1 also counts as on.
  CreateKorvexZAP()->switches[13] = 7;
  EXPECT_TRUE(IsKorvexSwitchOn(kSwitch));
  // The new block takes the place of the current one, so the 7 written above is no longer seen.
  CreateKorvexZAP();
  EXPECT_FALSE(IsKorvexSwitchOn(kSwitch));
  DeleteCurrentKorvexZAP();
  EXPECT_EQ(GetCurrentKorvexZAP(), nullptr);
}

TEST(ErrorConverter, TurnsCodesIntoCatalogueErrors) {
  struct Case {
    VekRef<VekError> error;
    const char* kind;
    const char* key;
    unsigned number;
  };
  const auto coded = [](unsigned code) { return VekMakeRef<VekKorvexInputError>(code); };
  // The class of the error counts as well as its code: 0x20002 gives TopOpInNull from a
  // VekKorvexInputError but TopOpIntAllTopo from a VekFrFOpeInputError. An error made from a key
  // alone keeps that key, with number 0.
  const Case cases[] = {
      {coded(0x20001), "VekTopOpIntError", "TopOpIntAllTopo", 18},
      {coded(0x20002), "VekTopOpInError", "TopOpInNull", 0},
      {coded(0x20003), "VekTopOpIntError", "TopOpIntAllTopo", 18},
      {coded(0x20004), "VekTopOpInError", "TopOpIntEmptyResult", 53},
      {coded(0x20005), "VekTopOpInError", "TopOpIntEmptyResult", 53},
      {coded(0x20006), "VekTopOpInError", "TopOpIntInvalidType", 52},
      {coded(0x20008), "VekTopOpInError", "TopOpInNotLyingOn", 35},
      {VekMakeRef<VekFrFOpeInputError>("Any", "", 0x20002), "VekTopOpIntError", "TopOpIntAllTopo", 18},
      {VekMakeRef<VekInputError>("ZeroLength"), "VekTopOpInError", "ZeroLength", 0},
  };
  for (const Case& expected : cases) {
    const VekRef<VekError> thrown = VekCatch([&] { VekKorvexErrorConverter(expected.error); });
    ASSERT_TRUE(thrown) << expected.key;
    EXPECT_STREQ(thrown->GetClassName(), expected.kind);
    EXPECT_EQ(thrown->GetKey(), expected.key);
    EXPECT_EQ(thrown->GetId(), expected.number);
    EXPECT_THAT(thrown->GetMessage(), testing::HasSubstr(expected.error->GetMessage()));
  }
}

TEST(ErrorConverter, LetsOtherErrorsPass) {
  VekKorvexErrorConverter(nullptr);
  const auto error = VekMakeRef<VekGeoOpInError>("GeoOpInOther");
  // Comparing the pointers shows that the same error object comes out, not a converted one with
  // equal contents.
  EXPECT_EQ(VekCatch([&] { VekWithConvertedErrors([&] { error->Throw(); }); }).Get(), error.Get());
}

}  // namespace
