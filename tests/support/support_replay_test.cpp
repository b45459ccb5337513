/*
 * Records live runs of the support generator, replays the recorded bytes, and holds the verdict
 * and the log to what the run produced. A record object has to exist before the run that it is to
 * catch; its bytes then go to VekReplay, and CountMatches turns the log into a number of
 * successful comparisons. The other tests drive the extension itself: with a hand-made set whose
 * references are wrong, and with raw codes and a live generator whose settings are read back.
 */
#include <gmock/gmock.h>
#include <korvex/support/support_recording.h>
#include <vek/base/output.h>
#include <vek/mesh/mesh_files.h>
#include <vek/topology/replay/replay.h>

#include "kit/replay.h"

#include "support/support_checks.h"
#include "support/support_shapes.h"

namespace {

using enum VekechMeta::Format;
using testing::HasSubstr;

// The operator's name and the line end are part of the searched text, so a success logged for
// another operator does not count.
int CountMatches(const std::string& log) {
  const std::string line = "Tavrin(VekAdMfgVolSupportGenerator): Comparison with reference successful\n";
  int count = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  return count;
}

// EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a function
// that returns one.
VekRef<VekechExt> NewExtension() {
  VekechExt* extension = nullptr;
  EXPECT_EQ(Vekech_Create_VekAdMfgVolSupportGenerator(&extension), kVekOk);
  return Owned(extension);
}

TEST(SupportReplayTest, RecordedRunsReplayToTheSameVolumes) {
  const TestMesh model = VekReadMeshFile(KORVEX_MODELS_DIR "/stl/sh1.stl");
  const std::pair<TestMesh, SupportOptions> runs[] = {
      {SlabAndRoof(), {}}, {model, {.plane = {{-200, -300, -100}, {1, 2, 0.7}}, .top_angle = 1, .minimum_area = 1}}};
  for (const auto& [part, options] : runs) {
    // Declared before the supports are generated, and anew for each part, so that the bytes hold
    // this run.
    const VekNoxReplayRecord record;
    const std::size_t domains = GenerateSupports(part, options).size();
    KeepAsSeed("VekAdMfgVolSupportGenerator", record.GetBytes());
    const VekReplayReport report = VekReplay(record.GetBytes());
    EXPECT_EQ(report.verdict, VekReplayVerdict::kEqual) << report.message;
    EXPECT_EQ(report.operator_id, "VekAdMfgVolSupportGenerator");
    // Three comparisons succeed for each domain: the slab and roof give two supports, hence six
    // lines.
    EXPECT_EQ(CountMatches(report.log), 3 * domains);
  }
}

TEST(SupportReplayTest, TheRecordHoldsTheLastRunAsItWasMade) {
  // The default filters drop the last two boxes, one for its area and one for its width.
  const TestMesh part = JoinMeshes({SlabAndRoof(), BoxMesh(21, 21.4, 0, 0.4, 2, 3), BoxMesh(22, 22.05, 0, 9, 2, 3)});
  const VekNoxReplayRecord record;
  const std::unique_ptr<VekAdMfgVolSupportGenerator> generator(VekCreateSupportGenerator());
  VekMathPlane plane;
  generator->SetInput(part.Get());
  generator->SetPlane(&plane);
  VekListPtrVekAdMfgVolSupportDomain domains;
  // The last height is neither the lowest nor the highest, so a record of another run would hold a
  // different plane.
  for (double height : {0, 5, 1}) {
    plane.SetOrigin({0, 0, height});
    generator->Run(0, 1, domains);
  }
  EXPECT_EQ(TakeSupports(domains).size(), 4u);
  const VekReplayReport report = VekReplay(record.GetBytes());
  EXPECT_EQ(report.verdict, VekReplayVerdict::kEqual) << report.message;
  EXPECT_EQ(CountMatches(report.log), 2);

  // Every seventh length is tried, from the empty record up to just short of the whole, which is
  // left out.
  for (std::size_t size = 0; size < record.GetBytes().size(); size += 7) {
    EXPECT_EQ(VekReplay(record.GetBytes().substr(0, size)).verdict, VekReplayVerdict::kUnreadable);
  }
}

TEST(SupportReplayTest, ReplayTellsWhatFails) {
  const auto replay = [](const TestMesh& part, VekechBodies reference) {
    const VekRef<VekechExt> extension = NewExtension();
    VekechSet& set = extension->GetSet();
    set.Put({"InputPolyBody", kPolyBody}, VekechBodies{VekPolyBodyFromMeshBuilder::Run(*part)});
    set.Put({"PlaneNormal", kVector}, VekMathVector(0, 0, 1));
    set.Put({"OutputPolyBody", kPolyBody}, std::move(reference));
    EXPECT_EQ(extension->StartReplay(set), kVekOk);
    EXPECT_EQ(extension->StartReplay(set), kVekFail);
    // Opened after both StartReplay calls, so the returned text holds only what Send writes.
    const VekTraceCapture traces;
    EXPECT_EQ(extension->Send(VekechFlux::kReplay), kVekFail);
    return traces.GetText();
  };
  const TestMesh box = BoxMesh(0, 2, 0, 2, 1, 3);
  EXPECT_THAT(replay(box, {}), HasSubstr("failed: Mismatch in number of outputs\n"));
  // One body against one support passes the count; the box itself then differs from the support
  // under it.
  EXPECT_THAT(replay(box, {VekPolyBodyFromMeshBuilder::Run(*box)}), HasSubstr("Comparison with reference failed\n"));
  // The boxes share a block of 1.5 x 0.8 x 1.
  EXPECT_THAT(replay(JoinMeshes({box, BoxMesh(0.5, 3, 1.2, 3, 2, 4)}), {}), HasSubstr("Input check failed\n"));
}

TEST(SupportReplayTest, ExtensionAnswersFluxCodes) {
  const VekRef<VekechExt> extension = NewExtension();
  for (std::uint32_t code : {0x80000000u, 0x08000000u, 0x02000000u, 0x01000000u, 0x20000000u}) {
    EXPECT_EQ(extension->HandleFlux(code, nullptr), kVekFail) << code;
  }
  EXPECT_EQ(extension->HandleFlux(0x10000123, nullptr), kVekOk);
  EXPECT_EQ(extension->HandleFlux(0x04000000, nullptr), static_cast<VekStatus>(0x80004001));

  const std::unique_ptr<VekAdMfgVolSupportGenerator> generator(VekCreateSupportGenerator());
  EXPECT_EQ(generator->GetObserver(), nullptr);
  ASSERT_EQ(extension->Send(VekechFlux::kCreate, generator.get()), kVekOk);
  generator->SetMinimumBox({1, 2, 3, 4});
  EXPECT_EQ(extension->GetSchema().roles.size(), 9u);
  // The second extreme takes the second and fourth numbers of the box, with z = 0.
  EXPECT_EQ(extension->GetValue({"MinimumBoxExtreme2", kPoint}), VekechValue(VekMathPoint(2, 4, 0)));
  EXPECT_EQ(extension->GetValue({"MinimumArea", kDouble}), VekechValue(0.1));
  EXPECT_FALSE(extension->GetValue({"MinimumArea", kDouble, 2}));
}

}  // namespace
