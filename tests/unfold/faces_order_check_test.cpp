#include <korvex/unfold/shell_unfold.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

// The shell unfold's output check: with a journal, the flat faces must stand in the order of their folded faces in
// the folded body. Below the face ordering level the flat faces keep the order they were laid in.
class UnfoldFacesOrderCheck : public KernelTest {
 protected:
  /// Three plates 20 high, of widths 10, hypot(10, 5) and 20: their areas alone tell them apart.
  VekBody& Strip() {
    return Extrude(Chain({Line(kOrigin, {10, 0, 0}), Line({10, 0, 0}, {20, 0, 5}), Line({20, 0, 5}, {40, 0, 5})}),
                   {0, 20, 0});
  }

  /// Whether the flat faces are the images of the folded ones, position by position, measured by area.
  static bool AreasFollow(const std::vector<VekFace*>& folded, const VekBody& flat) {
    const std::vector<VekFace*> faces = flat.GetFaces();
    if (faces.size() != folded.size()) return false;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      if (std::abs(Area(*faces[i]) - Area(*folded[i])) > 1e-4 * Area(*folded[i])) return false;
    }
    return true;
  }
};

TEST_F(UnfoldFacesOrderCheck, FailsWhereTheFlatFacesAreNotInTheFoldedBodysOrder) {
  const short newest = GetHDXNoxLevel();
  const short older = VekNoxVersionLevel_ShellUnfold_FaceOrdering - 1;
  struct Case {
    const char* name;
    std::vector<int> given;  // positions among the strip's faces, in the order given to the factory
    short level;
    bool with_journal;
    bool passes;
  };
  const Case cases[] = {
      {"reordered at the newest level", {1, 0, 2}, newest, true, true},
      {"laid from the middle at an older level", {1, 0, 2}, older, true, false},
      {"laid in the body's order at an older level", {0, 1, 2}, older, true, true},
      {"no journal to check by", {1, 0, 2}, older, false, true},
      {"two of three faces, at the newest level", {2, 1}, newest, true, true},
      {"two of three faces, laid backwards at an older level", {2, 1}, older, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekBody& strip = Strip();
    const std::vector<VekFace*> all = strip.GetFaces();
    ASSERT_EQ(all.size(), 3u);
    ASSERT_NEAR(Area(*all[1]), 20 * std::hypot(10, 5), 1e-6);  // the middle plate lies second in the body
    VekListPtrVekFace faces;
    for (const int i : c.given) faces.Append(all[static_cast<std::size_t>(i)]);
    std::vector<VekFace*> folded;  // the unfolded faces in the body's order
    for (VekFace* face : all)
      if (faces.Locate(face) != 0) folded.push_back(face);

    VekTopData data = c.with_journal ? top_data : top_data.WithoutJournal();
    data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    std::unique_ptr<VekTopShellUnfold> unfold(VekCreateTopShellUnfold(&factory, &data, &strip, &faces, nullptr));
    std::string recording;
    {
      const VekNoxReplayRecord record(*unfold);
      ASSERT_EQ(unfold->Run(), 0);
      recording = record.GetBytes();
    }
    std::string said;
    VekNoxOutput output(said);
    const VekNoxOperator::VekCheckDiagnostic diagnostic = unfold->CheckOutput(output);
    const VekBody& flat = *unfold->GetResult();
    // Where there is a journal to check by, the check must agree with the measured order.
    if (c.with_journal) {
      EXPECT_EQ(AreasFollow(folded, flat), c.passes);
    }
    EXPECT_EQ(diagnostic,
              c.passes ? VekNoxOperator::VekCheckDiagnostic::kPassed : VekNoxOperator::VekCheckDiagnostic::kFailed);
    const std::string trace = c.passes ? "<< **** VekTopShellUnfoldImpl::CheckFacesOrder : Succeeded ****>\n"
                                       : "<< **** VekTopShellUnfoldImpl::CheckFacesOrder : Failed ****>\n";
    EXPECT_NE(said.find(trace), std::string::npos) << said;

    // A replay runs the same check on its own run; the check takes no part in its verdict.
    const VekReplayReport report = VekReplay(recording);
    EXPECT_EQ(report.verdict, VekReplayVerdict::kEqual) << report.message << "\n" << report.log;
    EXPECT_EQ(report.checks_passed, c.passes) << report.log;
    EXPECT_NE(report.log.find(trace), std::string::npos) << report.log;
  }
}

}  // namespace
