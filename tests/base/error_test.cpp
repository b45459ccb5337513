/*
 * Checks that kernel errors are counted objects which survive their handler, that keys yield ids
 * and messages, and that reports return instead of throwing. Lists and files serve as sources of
 * errors with known keys.
 */
#include <vek/base/error.h>
#include <vek/base/file.h>
#include <vek/base/list.h>
#include <vek/base/output.h>

#include "kit/errors.h"

namespace {

using testing::HasSubstr;

TEST(ErrorTest, OutlivesItsHandlerAndIsThrownAgainAsTheSameObject) {
  const VekRef<VekError> kept = VekCatch([] { VekThrow<VekTopOpInError>("TopOpInNotLyingOn_ERR_7040"); });
  ASSERT_TRUE(kept);
  // With the handler left, the caught reference is the only one.
  EXPECT_EQ(kept->GetRefCount(), 1);
  EXPECT_TRUE(kept->IsAKindOf("VekTopOpInError"));
  EXPECT_TRUE(kept->IsAKindOf("VekError"));
  // The two class names differ by a single letter, so a comparison by prefix would fail here.
  EXPECT_FALSE(kept->IsAKindOf("VekTopOpIntError"));
  EXPECT_EQ(kept->GetId(), 7040u);
  EXPECT_EQ(VekCatch([&] { kept->Throw(); }).Get(), kept.Get());
}

TEST(ErrorTest, EveryKeyComesWithAReadableMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"TopOpInNotLyingOn_ERR_7040", "not lying on"},
      {"TopOpIntEmptyResult", "empty result"},
      {"TopOpInInvalidSpine", "invalid spine"},
      {"TopOpInSweepC0Point_ERR_7053", "sweep C0 point"},
  };
  // The class prefix and the number drop out of the key and the rest is split into words, but "C0"
  // stays whole and in capitals.
  for (const auto& [key, message] : cases) EXPECT_EQ(VekMakeRef<VekTopOpInError>(key)->GetMessage(), message);

  const VekRef<VekError> coded = VekCatch([] { VekThrowInput(VekKorvexInputError::kNullInput, {"Run", "VekBody"}); });
  EXPECT_EQ(coded->GetId(), 0x20002u);
  EXPECT_EQ(coded->GetMessage(), "a required input is null (Run, VekBody)");
}

TEST(ErrorTest, ReportsReturnAndReachOnlyAnAttachedSink) {
  EXPECT_FALSE(VekNoxOutput::GetOut().IsActive());
  // With no sink attached this must simply return; the capture below attaches one.
  VekNoxnull();
  const VekTraceCapture trace;
  veknoxerror();
  EXPECT_THAT(trace.GetText(), testing::StartsWith("Internal inconsistency at error_test.cpp:"));
}

TEST(ErrorTest, MisusedListsAndFilesThrow) {
  VekRawCollint list = {4, 5};
  // Positions start at 1, so 3 is just past the two elements and the insertion appends.
  list.InsertAt(3, 6);
  EXPECT_EQ(list[3], 6);
  EXPECT_THAT([&] { list[0]; }, ThrowsKey("ListPositionOutOfRange"));
  EXPECT_THAT([&] { list.RemovePosition(4); }, ThrowsKey("ListPositionOutOfRange"));
  EXPECT_THAT(VekCatch([] { VekReadFile("/no/such.step"); })->GetMessage(), HasSubstr("/no/such.step"));
  EXPECT_THAT([] { VekReadFile("/"); }, ThrowsKey("FileNotReadable"));
  EXPECT_THAT([] { VekWriteFile("/no/such.step", "x"); }, ThrowsKey("FileNotWritable"));
}

}  // namespace
