#include <vek/base/levels.h>
#include <vek/topology/topology.h>

#include <functional>
#include <map>
#include <tuple>

#include "kit/journal.h"
#include "sweep_fixture.h"
#include "twist_fixture.h"

namespace {

TEST_F(FilledSweep, TheTwistOfAnElbowIsRefilledIntoOneTube) {
  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  EXPECT_TRUE(LeavesNothingBehind([&] {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1);
    VekBody& result = Run(sweep);
    EXPECT_THAT(AreasOf(sweep), ElementsAre(IsArea(0.4811, 0.5189)));
    const auto filled = FilledAreasOf(sweep);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(std::get<2>(filled[0]), 1);
    // While the sweep holds its run, the pass holds what it sewed: every surface of the tube.
    const korvex::sweep::InputLock& lock =
        static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().GetRunData().fill.GetLock();
    for (const VekFace* face : result.GetFaces()) EXPECT_TRUE(lock.IsLocked(face->GetSurface()));
    sweep.reset();
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    // Only the two ends of the tube are free.
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_TRUE(std::abs(middle.x) < 0.001 || std::abs(middle.y - 21) < 0.001) << middle.x << " " << middle.y;
    }
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
    factory.Remove(&result);
  }));
}

/// At the newer levels each kept fill is reported from the caller's inputs into a pass journal nested in the run's;
/// below them the fills report into the run's journal themselves, and the borders they start from are reported as
/// clones of the profile. Either way the tube's cells come from the guide and the profile.
TEST_F(FilledSweep, TheFillsAreJournalledAtEveryLevel) {
  std::array<int, 2> clone_items = {0, 0};
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older);
    if (older)
      top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistReportV2 - 1));
    journal.Clear();
    VekBody& guide = Elbow();
    VekBody& profile = Disc();
    const SweepPtr sweep = RefilledSweep(profile, guide);
    VekBody& result = Run(sweep);
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
    korvex::sweep::RunData& run = static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().GetRunData();
    const std::vector<VekEdge*> profile_edges = run.preprocessing.GetProfiles().front()->GetEdges();
    for (const VekNoxJournalItem* item : run.reporting.GetReport().GetPreproReport()->GetItems()) {
      const bool from_profile = std::ranges::any_of(item->GetOrigins(), [&](const VekJournalObject& origin) {
        return std::ranges::find(profile_edges, origin.Get()) != profile_edges.end();
      });
      if (from_profile) ++clone_items[older];
    }
  }
  // Two borders of two edges each, reported as clones of the profile's two edges: below the levels every border of
  // the kept shells, at them the borders that a fill starts from and the sections made.
  EXPECT_THAT(clone_items, testing::Each(testing::Ge(4)));
}

/// Every face of the filled elbow comes, in the caller's journal, from edges of the inputs. The fill between the two
/// borders comes from the profile's edges, as the sections that it joins do: one edge of the disc for each of its
/// faces.
TEST_F(FilledSweep, TheFillsFacesComeFromTheProfilesEdges) {
  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  const SweepPtr sweep = RefilledSweep(profile, guide);
  VekBody& result = Run(sweep);
  ASSERT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  std::vector<VekEdge*> inputs = guide.GetEdges();
  const std::vector<VekEdge*> profile_edges = profile.GetEdges();
  inputs.insert(inputs.end(), profile_edges.begin(), profile_edges.end());
  std::vector<VekEdge*> fill_origins;
  for (const VekFace* face : result.GetFaces()) {
    const std::vector<VekEdge*> firsts = journal.FindFirsts<VekEdge>(*face);
    EXPECT_FALSE(firsts.empty());
    EXPECT_THAT(firsts, testing::Each(testing::AnyOfArray(inputs)));
    // The fill lies round the bend, where no kept face reaches.
    const std::vector<VekEdge*> edges = face->GetEdges();
    const bool in_fill = std::ranges::all_of(edges, [](const VekEdge* edge) {
      const VekMathPoint middle = edge->GetMidPoint();
      return middle.x > 12 && middle.y < 9;
    });
    if (!in_fill) continue;
    EXPECT_THAT(firsts, ElementsAre(testing::AnyOfArray(profile_edges)));
    if (!firsts.empty()) fill_origins.push_back(firsts.front());
  }
  EXPECT_THAT(fill_origins, testing::UnorderedElementsAreArray(profile_edges));
}

/// With the journal dump on, the pass shows its journal before and after it is compacted, and the run's after the
/// fills and after its own compaction; below the level that brings the pass journal there is none to show. The switch
/// is read once a process, so each case runs in a process of its own.
TEST_F(FilledSweep, TheJournalDumpShowsThePassJournalAroundItsCompaction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto dumps_only_when = [&](bool newer) {
    setenv("NOXDUMPJOURNAL", "1", 1);
    if (!newer)
      top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistReportV2 - 1));
    const std::string trace = TraceOfTheFilledElbow();
    int wrong = 0;
    for (const char* title : {"fill report avant tass", "fill report apres tass    ", "external report apres fill",
                              "external report apres tass"}) {
      const bool shown = trace.find(VekText(" ---- \n", title, "\n ---- \n")) != std::string::npos;
      if (shown != newer) {
        std::fprintf(stderr, "%s: %s\n", title, shown ? "shown" : "missing");
        ++wrong;
      }
    }
    // The pass journal is dumped before the run's.
    if (newer && trace.find("fill report avant tass") > trace.find("external report apres fill")) ++wrong;
    // The child ends here with the fixture's factory still alive: leave without the exit handlers, which would take
    // what it holds for leaks.
    std::_Exit(wrong);
  };
  EXPECT_EXIT(dumps_only_when(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(dumps_only_when(false), testing::ExitedWithCode(0), "");
}

TEST_F(FilledSweep, TheFillLeavesTheKeptStretchesAlongThem) {
  const SweepPtr sweep = RefilledSweep(Disc(), Elbow());
  const VekBody& fill = FacesWhere(Run(sweep), [](const VekMathPoint& p) { return p.x > 14.999 && p.y < 6.001; });
  ASSERT_FALSE(fill.GetFaces().empty());
  // Where it meets them, its normals are square to the straight stretches.
  EXPECT_LT(WorstTilt(fill, SampleEdges(Circle({15, 0, 0}, kX, 3), 16), kX), 0.5);
  EXPECT_LT(WorstTilt(fill, SampleEdges(Circle({21, 6, 0}, kY, 3), 16), kY), 0.5);
  EXPECT_TRUE(sweep->GetWarnings().empty());
}

TEST_F(FilledSweep, AClosedGuideIsRefilledIntoAClosedTube) {
  // A rounded rectangle whose corners are tighter than the tube.
  const double straight = 20;
  VekBody& guide = Chain({Line({0, 0, 0}, {straight, 0, 0}), Bend({straight, 1, 0}, 1, -90_deg, 0),
                          Line({straight + 1, 1, 0}, {straight + 1, 11, 0}), Bend({straight, 11, 0}, 1, 0, 90_deg),
                          Line({straight, 12, 0}, {0, 12, 0}), Bend({0, 11, 0}, 1, 90_deg, 180_deg),
                          Line({-1, 11, 0}, {-1, 1, 0}), Bend({0, 1, 0}, 1, 180_deg, 270_deg)});
  VekBody& profile = Circle({10, 0, 0}, kX, 2);
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
  sweep->SetFillTwist(1);
  VekBody& result = Run(sweep);
  EXPECT_EQ(AreasOf(sweep).size(), 4u);
  // The last bend's stretch runs across the closure: it is listed before the others and again at the end.
  const auto filled = FilledAreasOf(sweep);
  EXPECT_EQ(filled.size(), 5u);
  for (const auto& area : filled) EXPECT_EQ(std::get<2>(area), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(result), 0);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

TEST_F(FilledSweep, AFaceProfileIsRefilledIntoOneSolid) {
  VekBody& guide = Elbow();
  VekBody& profile = Face(Disc());
  const SweepPtr sweep = RefilledSweep(profile, guide);
  VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_EQ(result.GetNbDomains(), 1);
  // More than the kept stretches, less than a tube round the outside of the bend.
  EXPECT_GT(Volume(result), 9 * kPi * 30);
  EXPECT_LT(Volume(result), 9 * kPi * 40);
}

TEST_F(FilledSweep, WithoutATwistNothingIsFilled) {
  const SweepPtr sweep = RefilledSweep(Circle(kOrigin, kX, 2), GuideB());
  ExpectShells(Run(sweep), 1, 1088.206);
  EXPECT_THAT(FilledAreasOf(sweep), IsEmpty());
}

/// Fill options 2 and 4 lead the fill along tangency guides similar to the master guide's piece, from the start of one
/// boundary profile to that of the other; options 1 and 3 interpolate them; 5 makes none. On a closed profile only its
/// start side gets one, and without a side from the fill plan options 1 and 2 make no tangency guide either.
TEST_F(FilledSweep, TangencyGuidesLeadTheFillWhereTheOptionAsksForThem) {
  const auto fill_with = [&](int option) -> VekBody& {
    SweepPtr sweep = Sweep(Disc(), Elbow());
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1, option);
    VekBody& result = Run(sweep);
    EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1) << option;
    return result;
  };
  const VekBody& plain = fill_with(5);
  const VekBody& led = fill_with(4);
  EXPECT_THAT(led, IsValidShell());
  EXPECT_EQ(led.GetNbDomains(), 1);
  for (const VekEdge* edge : led.GetFreeEdges()) {
    const VekMathPoint middle = edge->GetMidPoint();
    EXPECT_TRUE(std::abs(middle.x) < 0.001 || std::abs(middle.y - 21) < 0.001) << middle.x << " " << middle.y;
  }
  // The guide divides the fill's faces along it.
  EXPECT_GT(led.GetFaces().size(), plain.GetFaces().size());
  // Without a side, options 0 to 2 make a pseudo guide instead, which only shapes the fill's spine: no face is divided,
  // and the fill differs from the one on the spine of the two sections alone.
  const VekBody& pseudo = fill_with(0);
  EXPECT_EQ(pseudo.GetFaces().size(), plain.GetFaces().size());
  EXPECT_GT(std::abs(Area(pseudo) - Area(plain)), 1e-3);
  for (const int option : {1, 2}) {
    const VekBody& same = fill_with(option);
    EXPECT_EQ(same.GetFaces().size(), plain.GetFaces().size()) << option;
    EXPECT_NEAR(Area(same), Area(pseudo), 1e-9 * Area(pseudo)) << option;
  }
}

/// With the analysis trace on, the pass writes a block for itself, each domain, each profile domain of it and each
/// attempt, with the kind of fill that the attempt tries.
TEST_F(FilledSweep, ThePassTracesItsDomainsAndAttempts) {
  const std::string trace = TraceOfTheFilledElbow();
  for (const char* line : {"{FillTwistPass", "{Remplissage domaine 1/1", "{Domaine de profil 1/1", "{Passe essai1/",
                           "Remplissage de type Loft Tangency: 1 UseGuides: 1 UseFirstGuide: 1 UseMaster: 0",
                           "{----- FillOperator Run --------", "}Remplissage domaine 1/1", "}FillTwistPass"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  // Blocks indent what they hold, by one " - " a level.
  const auto indent_of = [&](std::string_view text, std::size_t from = 0) {
    const std::size_t at = trace.find(text, from);
    const std::size_t line = trace.rfind("Sweep Analysis ", at);
    return at == std::string::npos || line == std::string::npos ? std::string::npos : at - line;
  };
  EXPECT_EQ(indent_of("{Domaine de profil 1/1"), indent_of("{Remplissage domaine 1/1") + 3);
  // A fill's own run nests under the block that runs it.
  const std::size_t fill_run = trace.find("{----- FillOperator Run --------");
  EXPECT_EQ(indent_of("{RunRun", fill_run), indent_of("{----- FillOperator Run --------") + 3);
}

/// A closed guide that starts in the middle of a bend has its twist across the closure: it is cut out and refilled
/// as one stretch, and the tube closes on itself.
TEST_F(FilledSweep, ATwistAcrossTheClosureIsRefilledAsOneStretch) {
  VekBody& guide =
      Chain({Bend({20, 1, 0}, 1, -45_deg, 0), Line({21, 1, 0}, {21, 11, 0}), Bend({20, 11, 0}, 1, 0, 90_deg),
             Line({20, 12, 0}, {0, 12, 0}), Bend({0, 11, 0}, 1, 90_deg, 180_deg), Line({-1, 11, 0}, {-1, 1, 0}),
             Bend({0, 1, 0}, 1, 180_deg, 270_deg), Line({0, 0, 0}, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, -45_deg)});
  VekBody& profile = Circle({10, 0, 0}, kX, 2);
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
  sweep->SetFillTwist(1);
  VekBody& result = Run(sweep);
  // It is listed first from before the closure, at a negative ratio, and last from its start to the closure.
  const auto filled = FilledAreasOf(sweep);
  ASSERT_EQ(filled.size(), 5u);
  EXPECT_LT(std::get<0>(filled.front()), 0);
  EXPECT_GT(std::get<1>(filled.front()), 0);
  EXPECT_NEAR(std::get<0>(filled.back()), std::get<0>(filled.front()) + 1, 1e-12);
  EXPECT_EQ(std::get<1>(filled.back()), 1);
  for (const auto& area : filled) EXPECT_EQ(std::get<2>(area), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(result), 0);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

/// With the warning mode on, a fill attempt that fails on bad input to an operator leaves its error as a warning; one
/// that fails inside the geometry leaves none, and the next attempt is tried either way.
TEST_F(FilledSweep, FailedAttemptsOnBadInputBecomeWarnings) {
  // The guide runs through the bottom of the profile, so its piece leads the first attempts, which twist.
  const SweepPtr sweep = RefilledSweep(Circle({0, 3, 0}, kX, 3), Elbow());
  sweep->SetWarningMode(VekNoxWarning::kOn);
  VekBody& result = Run(sweep);
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
  std::vector<std::string> keys;
  for (const VekRef<VekNoxDiagnosis>& warning : sweep->GetWarnings()) keys.push_back(warning->GetKey());
  EXPECT_THAT(keys, testing::Contains(kTwist));
  EXPECT_THAT(keys, testing::Each(testing::Not(testing::StartsWith("GeoOpIn"))));
}

/// The fill reports its faces to the journal of the run even where the operator's journal may not be asked for while
/// it runs: the filled faces keep their origins.
TEST_F(FilledSweep, TheFillReportsToTheRunsJournalWhenAccessIsControlled) {
  korvex::sweep::VekFrFTopologicalSweepEnvSettings& env = korvex::sweep::GetFrFTopologicalSweepEnvSettings();
  const bool was_on = env.control_top_data_access;
  env.control_top_data_access = true;
  const VekScopeExit restore([&] { env.control_top_data_access = was_on; });
  VekBody& guide = Elbow();
  VekBody& profile = Disc();
  const SweepPtr sweep = RefilledSweep(profile, guide);
  VekBody& result = Run(sweep);
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

/// A fill led by tangency guides, interpolated or similar, still has its faces and borders journalled to the caller's
/// guide and profile.
TEST_F(FilledSweep, AFillLedByTangencyGuidesKeepsItsOrigins) {
  for (const int option : {3, 4}) {
    VekBody& guide = Elbow();
    VekBody& profile = Disc();
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1, option);
    VekBody& result = Run(sweep);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile})) << option;
  }
}

/// A fill option given with an area to eliminate is that area's own; an area given none takes the default option, and
/// does not take another area's.
TEST_F(FilledSweep, AnAreaWithoutAFillOptionTakesTheDefault) {
  // Two left turns of radius 1, 22 apart: each is cut out between straight stretches and refilled.
  const auto fill_areas = [&](std::vector<int> options) {
    VekBody& guide = Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                            Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
    const SweepPtr sweep = Sweep(Disc(), guide);
    sweep->SetFillTwist(1);
    VekBody& points = PointSet({{16, 0, 0}, {21, 5, 0}, {21, 17, 0}, {16, 22, 0}});
    VekListPtrVekVertex starts;
    VekListPtrVekVertex ends;
    for (int i = 0; VekVertex * vertex : points.GetVertices()) (i++ % 2 == 0 ? starts : ends).Append(vertex);
    static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().inputs.SetAreasToEliminate(starts, ends, options);
    const VekBody& result = Run(sweep);
    EXPECT_EQ(result.GetNbDomains(), 1);
    for (const auto& area : FilledAreasOf(sweep)) EXPECT_EQ(std::get<2>(area), 1);
    return std::array{Area(FacesWhere(result, [](const VekMathPoint& p) { return p.x > 10 && p.y < 10; })),
                      Area(FacesWhere(result, [](const VekMathPoint& p) { return p.x > 10 && p.y > 12; }))};
  };
  // Option 5 leads the fill with no guide at all; the default lets a pseudo guide shape its spine.
  const auto first_only = fill_areas({5});
  const auto both = fill_areas({5, 5});
  const auto neither = fill_areas({});
  EXPECT_NEAR(first_only[0], both[0], 1e-9 * both[0]);
  EXPECT_NEAR(first_only[1], neither[1], 1e-9 * neither[1]);
  EXPECT_GT(std::abs(first_only[1] - both[1]), 1e-3);
}

/// A loft whose profile lies in no section plane of its spine fails on bad input, which a loft fill through guides
/// tries again with fewer of them.
TEST_F(FilledSweep, AProfileInNoSectionPlaneIsBadInputToTheLoft) {
  const VekListPtrVekGeometry guides;
  const VekListPtrVekGeometry profiles = {&Circle(kOrigin, kX, 1), &Circle({10, 0, 0}, kX, 1)};
  const SweepPtr loft(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles, kVekSweepLoft));
  loft->SetSpine(&Line(kOrigin, {5, 0, 0}), 0);
  const VekRef<VekError> error = VekCatch([&] { loft->Run(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "GeoOpInLoftNoCoplanarIntersect_ERR_3011");
  EXPECT_TRUE(error->IsAKindOf("VekTopOpInError"));
  EXPECT_TRUE(korvex::sweep::FillTwistIsRetryError(*error, true));
}

/// A profile of two wires is refilled wire by wire, between the borders of its own two tubes: the stretch counts both,
/// each tube is whole, open only at its ends, and each of its faces comes from the wire it was swept from.
TEST_F(FilledSweep, AProfileOfTwoWiresIsRefilledWireByWire) {
  VekBody& guide = Elbow();
  VekBody& profile = Group({Circle(kOrigin, kX, 3), Circle({0, 0, 8}, kX, 2)});
  for (const int option : {3, 5}) {
    SCOPED_TRACE(option);
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
    sweep->SetFillTwist(1, option);
    VekBody& result = Run(sweep);
    const auto filled = FilledAreasOf(sweep);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(std::get<2>(filled[0]), 2);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 2);
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_TRUE(std::abs(middle.x) < 0.001 || std::abs(middle.y - 21) < 0.001) << middle.x << " " << middle.y;
    }
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
    // Each face, the fills' too, comes from an edge of the wire it was swept from: the lower tube lies within 3 of the
    // guide's plane.
    const std::vector<VekEdge*> guide_edges = guide.GetEdges();
    for (const VekFace* face : result.GetFaces()) {
      const std::vector<VekEdge*> edges = face->GetEdges();
      const bool lower =
          std::ranges::all_of(edges, [](const VekEdge* edge) { return std::abs(edge->GetMidPoint().z) < 3 + 0.001; });
      const std::vector<VekEdge*> wire = VekBody::Create(*profile.GetDomains()[lower ? 0 : 1])->GetEdges();
      std::vector<VekEdge*> from_profile = journal.FindFirsts<VekEdge>(*face);
      std::erase_if(from_profile,
                    [&](VekEdge* edge) { return std::ranges::find(guide_edges, edge) != guide_edges.end(); });
      EXPECT_THAT(from_profile, ElementsAre(testing::AnyOfArray(wire))) << edges.front()->GetMidPoint().x;
    }
  }
}

/// Below the level that fills each wire on its own, one fill takes the borders of both wires. The lofts and blends it
/// tries take one connected profile each and refuse them, so the stretch is reported unfilled without an error of the
/// run, and both tubes stay open at the borders of the cut.
TEST_F(FilledSweep, OlderLevelsFillAProfileOfTwoWiresInOneGoAndLeaveItOpen) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV4 - 1));
  VekBody& guide = Elbow();
  VekBody& profile = Group({Circle(kOrigin, kX, 3), Circle({0, 0, 8}, kX, 2)});
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  sweep->SetFillTwist(1, 3);
  sweep->SetWarningMode(VekNoxWarning::kOn);
  std::string trace;
  VekBody* run = nullptr;
  {
    const AnalysisTrace tracing(trace);
    run = &Run(sweep);
  }
  VekBody& result = *run;
  EXPECT_NE(trace.find("Domaine de profil 1/1"), std::string::npos);
  EXPECT_EQ(trace.find("Domaine de profil 1/2"), std::string::npos);
  EXPECT_NE(trace.find("Remplissage de type "), std::string::npos);
  std::vector<std::string> keys;
  for (const VekRef<VekNoxDiagnosis>& warning : sweep->GetWarnings()) keys.push_back(warning->GetKey());
  EXPECT_THAT(keys, testing::Contains("TopOpInSweepNonConnexElement_ERR_7002"));
  const auto filled = FilledAreasOf(sweep);
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(std::get<2>(filled[0]), 0);
  EXPECT_THAT(result, IsValidShell());
  // Two kept stretches of two tubes each, and free edges beside the cut as well as at the ends.
  EXPECT_EQ(result.GetNbDomains(), 4);
  int at_the_cut = 0;
  for (const VekEdge* edge : result.GetFreeEdges()) {
    const VekMathPoint middle = edge->GetMidPoint();
    at_the_cut += std::abs(middle.x) > 0.001 && std::abs(middle.y - 21) > 0.001;
  }
  EXPECT_GE(at_the_cut, 4);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
}

/// A guide that bends twice, each bend tighter than the tube: both twists are cut out and refilled in one run, and a
/// rerun with another fill option refills them afresh, listing each stretch once. With tangency guides on both sides
/// (options 3 and 4), and with none (5), each bend is filled by the first attempt, the loft tangent to what was kept:
/// its tangency guide runs through the closure of both circles, and the loft keeps it there on both.
TEST_F(FilledSweep, EachTwistOfARunIsRefilledAndARerunRefillsThemAfresh) {
  VekBody& guide = Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                          Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
  VekBody& profile = Disc();
  const SweepPtr sweep = Sweep(profile, guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  for (const int option : {0, 5, 1, 2, 3, 4}) {
    SCOPED_TRACE(option);
    sweep->SetFillTwist(1, option);
    std::string trace;
    VekBody* run = nullptr;
    {
      const AnalysisTrace tracing(trace);
      run = &Run(sweep);
    }
    VekBody& result = *run;
    if (option >= 3) {
      std::vector<std::string> tried;
      for (std::size_t at = trace.find("Remplissage de type "); at != std::string::npos;
           at = trace.find("Remplissage de type ", at + 1))
        tried.push_back(trace.substr(at, trace.find(" UseGuides", at) - at));
      EXPECT_THAT(tried, ElementsAre("Remplissage de type Loft Tangency: 1", "Remplissage de type Loft Tangency: 1"));
    }
    const auto filled = FilledAreasOf(sweep);
    ASSERT_EQ(filled.size(), 2u);
    for (const auto& area : filled) EXPECT_EQ(std::get<2>(area), 1);
    EXPECT_LT(std::get<1>(filled[0]), std::get<0>(filled[1]));
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    // Both ends of the tube lie at x = 0, and nothing else is free.
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_LT(std::abs(middle.x), 0.001) << middle.x << " " << middle.y;
    }
    EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile}));
  }
}

/// A fill that its end conditions blow up far beyond its stretch is refused like one that misses its borders: a chain
/// of Beziers cut without recoil gave tangent blends whose faces ran to areas of 1e10 and were sewn in as a valid tube.
TEST_F(FilledSweep, AFillThatRunsFarFromItsStretchIsRefused) {
  const std::vector<Points> arcs = {
      {{0, 0, 0}, {-3.24235, -4.00204, 0}, {-10.129, -6.94205, 0}, {-2.07221, 2.53594, 0}},
      {{-2.07221, 2.53594, 0}, {-8.54177, 3.45341, 0}, {-0.343574, 0.777834, 0}, {-3.09396, -3.31839, 0}},
      {{-3.09396, -3.31839, 0}, {2.04244, -1.65359, 0}, {0.523551, -7.71695, 0}, {-7.77454, -8.54872, 0}}};
  std::vector<std::reference_wrapper<const VekBody>> parts;
  double polygon = 0;  // Longer than the guide.
  for (const Points& arc : arcs) {
    parts.push_back(Bezier(arc));
    for (std::size_t i = 1; i < arc.size(); ++i) polygon += arc[i].DistanceTo(arc[i - 1]);
  }
  constexpr double kRadius = 1.78065;
  VekBody& guide = Chain(parts);
  VekBody& profile = Circle(kOrigin, VekMathVector(-3.24235, -4.00204, 0).Normalized(), kRadius);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 0);
    sweep->SetFillTwist(1);
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] { result = &Run(sweep); });
    sweep.reset();
    if (error) return;  // Keyed, the factory as it was.
    EXPECT_THAT(*result, IsValidShell());
    EXPECT_LT(Area(*result), 2 * 2 * kPi * kRadius * polygon);
    factory.Remove(result);
  }));
}

/// The pass advances the run's bar stretch by stretch over what is left of it once the kept stretches are swept, and
/// adds its sub-sweeps, retries included, to the run's complexity.
TEST_F(FilledSweep, ThePassAdvancesTheBarByStretchAndCountsItsAttempts) {
  VekBody& guide = Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                          Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
  const SweepPtr sweep = Sweep(Disc(), guide);
  sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
  std::vector<int> bar;
  sweep->SetProgressBarFunction([&bar](int progress, int maximum) {
    EXPECT_EQ(maximum, 100);
    bar.push_back(progress);
    return true;
  });
  const auto count = [](const std::string& text, std::string_view line) {
    std::size_t found = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    return found;
  };
  // Each bend is filled by its first attempt with option 3; the defaults try more than one record.
  for (const int option : {3, 0}) {
    SCOPED_TRACE(option);
    sweep->SetFillTwist(1, option);
    bar.clear();
    std::string trace;
    {
      const AnalysisTrace tracing(trace);
      Run(sweep);
    }
    // Half of the last fifth for each of the two stretches, then the end of the run.
    EXPECT_THAT(bar, ElementsAre(20, 80, 90, 100, 100));
    const std::size_t attempts = count(trace, "{Passe essai");
    if (option == 3) {
      EXPECT_EQ(attempts, 2u);
    }
    EXPECT_EQ(count(trace, "Run complexity + "), 1u);
    EXPECT_NE(trace.find(VekText("Run complexity + ", attempts, " = ", attempts, "\n")), std::string::npos) << trace;
  }
}

}  // namespace

namespace {

/// Tubes and strips swept round bends tighter than themselves, cut out where they twist and refilled: whatever the
/// fill option, a run gives a valid body whose refilled stretches are sewn, or a keyed error.
class FillReview : public SweepFixture {
 protected:
  VekBody& Bend(const VekMathPoint& center, double radius, double start_angle, double end_angle) {
    return Arc(VekMathPlane(center, kX, kY), radius, start_angle, end_angle);
  }
  /// Along x for 20, round a quarter circle of radius 1, and along y for 20.
  VekBody& Elbow() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0})});
  }
  /// The elbow and a second bend back along -x.
  VekBody& TwoBends() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                  Bend({20, 21, 0}, 1, 0, 90_deg), Line({20, 22, 0}, {0, 22, 0})});
  }
  /// The elbow, then a bend up along z.
  VekBody& BendsOutOfPlane() {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0}),
                  Arc(VekMathPlane({21, 21, 1}, kY, kZ), 1, -90_deg, 0), Line({21, 22, 1}, {21, 22, 21})});
  }
  /// A rounded rectangle whose corners are tighter than the tube.
  VekBody& RoundedRectangle() {
    return Chain({Line({0, 0, 0}, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 11, 0}),
                  Bend({20, 11, 0}, 1, 0, 90_deg), Line({20, 12, 0}, {0, 12, 0}), Bend({0, 11, 0}, 1, 90_deg, 180_deg),
                  Line({-1, 11, 0}, {-1, 1, 0}), Bend({0, 1, 0}, 1, 180_deg, 270_deg)});
  }
  /// A half circle of radius 3 over the start of the guides, from +y to -y.
  VekBody& Arch() { return Arc(VekMathPlane(kOrigin, kY, kZ), 3, 0, 180_deg); }

  using Areas = std::vector<std::tuple<double, double, int>>;
  static Areas FilledAreasOf(const SweepPtr& sweep) {
    VekRawColldouble starts;
    VekRawColldouble ends;
    VekRawCollint results;
    Adapter(sweep).GetFilledAreas(starts, ends, results);
    Areas areas;
    for (int i = 1; i <= starts.Size(); ++i) areas.emplace_back(starts[i], ends[i], results[i]);
    return areas;
  }

  /// The number of chains that the free edges of a body make.
  static int CountFreeChains(const VekBody& body) {
    std::map<const VekVertex*, const VekVertex*> parent;
    const auto root = [&](const VekVertex* vertex) {
      while (parent.at(vertex) != vertex) vertex = parent.at(vertex);
      return vertex;
    };
    for (const VekEdge* edge : body.GetFreeEdges()) {
      for (const VekVertex* vertex : edge->GetVertices()) parent.emplace(vertex, vertex);
      parent[root(edge->GetStartVertex())] = root(edge->GetEndVertex());
    }
    int chains = 0;
    for (const auto& [vertex, up] : parent) chains += vertex == up ? 1 : 0;
    return chains;
  }
};

}  // namespace

namespace {

/// Each stretch that a run reports refilled is sewn to what was kept on both sides, and a stretch that it reports
/// left open leaves the tube in one more piece; fill modes and options are changed between reruns of one sweep.
TEST_F(FillReview, EveryRefilledStretchIsSewnAndEveryOpenOneIsAGap) {
  struct Case {
    const char* name;
    VekBody& guide;
    VekBody& profile;
    bool closed_guide = false;
    bool open_profile = false;
  };
  const Case cases[] = {
      {"elbow, centred circle", Elbow(), Circle(kOrigin, kX, 3)},
      {"elbow, circle above the guide", Elbow(), Circle({0, 0, 1}, kX, 3)},
      {"elbow, circle inside the bend", Elbow(), Circle({0, 1.5, 0}, kX, 3)},
      {"elbow, circle outside the bend", Elbow(), Circle({0, -1.5, 0}, kX, 3)},
      {"elbow, circle beside the guide", Elbow(), Circle({0, 0, 4}, kX, 3)},
      {"elbow, square", Elbow(), Polygon({{0, -2, -2}, {0, 2, -2}, {0, 2, 2}, {0, -2, 2}})},
      {"two bends", TwoBends(), Circle(kOrigin, kX, 3)},
      {"bends out of plane", BendsOutOfPlane(), Circle(kOrigin, kX, 3)},
      {"bends 3 apart",
       Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Line({21, 1, 0}, {21, 4, 0}),
              Bend({20, 4, 0}, 1, 0, 90_deg), Line({20, 5, 0}, {0, 5, 0})}),
       Circle(kOrigin, kX, 3)},
      {"S of two bends",
       Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, 0), Bend({22, 1, 0}, 1, 90_deg, 180_deg),
              Line({22, 2, 0}, {40, 2, 0})}),
       Circle(kOrigin, kX, 3)},
      {"zigzag",
       Chain({Line(kOrigin, {10, 0, 0}), Bend({10, 1, 0}, 1, -90_deg, 0), Line({11, 1, 0}, {11, 9, 0}),
              Bend({12, 9, 0}, 1, 90_deg, 180_deg), Line({12, 10, 0}, {22, 10, 0})}),
       Circle(kOrigin, kX, 2)},
      {"a turn of a spiral",
       Bezier({{0, 0, 0}, {10, 0, 0}, {11, 1, 0.5}, {10, 2, 1}, {9, 1, 1.5}, {10, 0, 2}, {20, 0, 2}}),
       Circle(kOrigin, kX, 2)},
      {"starts in a bend", Chain({Bend({0, 1, 0}, 1, -60_deg, 0), Line({1, 1, 0}, {1, 21, 0})}),
       Circle({std::cos(-60_deg), 1 + std::sin(-60_deg), 0}, {-std::sin(-60_deg), std::cos(-60_deg), 0}, 3)},
      {"ends in a bend", Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, -30_deg)}),
       Circle(kOrigin, kX, 3)},
      {"parabola", Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}), Circle({-30, 90, 0}, {1, -6, 0}, 10)},
      {"closed guide, circle off centre", RoundedRectangle(), Circle({10, 0, 1.5}, kX, 2), true},
      {"elbow, open arch", Elbow(), Bezier({{0, 3, 0}, {0, 0, 6}, {0, -3, 0}}), false, true},
      {"two bends, segment across", TwoBends(), Line({0, -3, 0}, {0, 3, 0}), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(c.profile, c.guide);
      sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
      for (const int mode : {1, 2}) {
        for (const int option : {0, 1, 2, 3, 4, 5}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " option " << option);
          sweep->SetFillTwist(mode, option);
          VekBody& result = Run(sweep);
          EXPECT_THAT(result, IsValidShell());
          const Areas areas = FilledAreasOf(sweep);
          EXPECT_FALSE(areas.empty());
          // A stretch at an end of the guide that is not refilled only shortens the tube.
          int gaps = 0;
          for (const auto& [start, end, filled] : areas) gaps += filled == 0 && start > 0 && end < 1 ? 1 : 0;
          // A piece of tube is free at its two ends, a piece of strip all round; a closed band at its two sides.
          const int pieces = c.closed_guide ? std::max(gaps, 1) : gaps + 1;
          const int chains = c.closed_guide && gaps == 0 ? (c.open_profile ? 2 : 0) : pieces * (c.open_profile ? 1 : 2);
          EXPECT_EQ(result.GetNbDomains(), pieces);
          EXPECT_EQ(CountFreeChains(result), chains);
          EXPECT_TRUE(AccountsForBorders(journal, result, {&c.guide, &c.profile}));
          factory.Remove(&result);
        }
      }
    }));
  }
}

/// A strip refilled round a bend keeps its two sides apart: each side of the fill runs from the end of one border to
/// the same end of the other, also for half circles, whose chords lie square to each other across a right angle.
TEST_F(FillReview, AnOpenHalfCircleIsRefilledWithoutCrossingItsSides) {
  struct Case {
    const char* name;
    VekBody& guide;
    VekBody& profile;
    std::function<bool(const VekMathPoint&)> inside;  // The side of the guide where the profile starts.
  };
  const Case cases[] = {
      {"elbow", Elbow(), Arch(), [](const VekMathPoint& p) { return p.y > 0 && p.x < 21; }},
      {"closed guide", RoundedRectangle(), Arc(VekMathPlane({10, 0, 0}, kY, kZ), 2, 0, 180_deg),
       [](const VekMathPoint& p) { return p.x > -1 && p.x < 21 && p.y > 0 && p.y < 12; }},
  };
  for (const Case& c : cases) {
    const SweepPtr sweep = Sweep(c.profile, c.guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
    for (const int option : {0, 1, 2, 3, 4, 5}) {
      SCOPED_TRACE(testing::Message() << c.name << " option " << option);
      sweep->SetFillTwist(1, option);
      VekBody* result = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        sweep->Run();
        result = sweep->GetResult();
      });
      EXPECT_FALSE(error) << error->GetMessage();
      if (error) continue;
      for (const auto& area : FilledAreasOf(sweep)) EXPECT_EQ(std::get<2>(area), 1);
      // The sides of the strip lie in the plane of the guide, and each stays on its side of it.
      for (const VekEdge* edge : result->GetFreeEdges()) {
        if (std::abs(edge->GetMidPoint().z) > 1e-6) continue;
        const bool side = c.inside(edge->GetStartPoint());
        EXPECT_EQ(c.inside(edge->GetMidPoint()), side);
        EXPECT_EQ(c.inside(edge->GetEndPoint()), side);
      }
      factory.Remove(result);
    }
  }
}

/// A twist that reaches an end of the guide is refilled from the kept border to the guide's own section at that end,
/// so the tube runs the whole guide: one shell, free only at the guide's ends, and journalled to the caller's inputs.
TEST_F(FillReview, ATwistAtAnEndOfTheGuideIsRefilledToThatEnd) {
  struct Case {
    const char* name;
    VekBody& guide;
    VekBody& profile;
  };
  const Case cases[] = {
      {"starts in a bend", Chain({Bend({0, 1, 0}, 1, -60_deg, 0), Line({1, 1, 0}, {1, 21, 0})}),
       Circle({std::cos(-60_deg), 1 + std::sin(-60_deg), 0}, {-std::sin(-60_deg), std::cos(-60_deg), 0}, 3)},
      {"ends in a bend", Chain({Line(kOrigin, {20, 0, 0}), Bend({20, 1, 0}, 1, -90_deg, -30_deg)}),
       Circle(kOrigin, kX, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepPtr sweep = Sweep(c.profile, c.guide);
    sweep->SetUntwistMode(kVekSweepUntwistCut, 3);
    sweep->SetFillTwist(1);
    VekBody& result = Run(sweep);
    const Areas areas = FilledAreasOf(sweep);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(std::get<2>(areas[0]), 1);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_TRUE(AccountsForBorders(journal, result, {&c.guide, &c.profile}));
    // Both ends of the tube lie on the ends of the guide.
    const VekMathPoint ends[] = {c.guide.GetEdges().front()->GetStartPoint(), c.guide.GetEdges().back()->GetEndPoint()};
    for (const VekEdge* edge : result.GetFreeEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      EXPECT_TRUE(std::ranges::any_of(ends, [&](const VekMathPoint& end) { return middle.DistanceTo(end) < 3.001; }))
          << middle.x << " " << middle.y << " " << middle.z;
    }
  }
}

}  // namespace

namespace {

/// Two half circles whose chords lie square to each other say nothing of how they run; the blend then keeps the way
/// each wire runs, here that of a wire made of a reversed edge.
TEST_F(FillReview, ABlendKeepsTheWayOfSectionsWhoseChordsAreSquare) {
  VekBody& first = Arc(VekMathPlane({17, 0, 0}, kY, kZ), 3, 0, 180_deg);
  VekBody& natural = Arc(VekMathPlane({21, 4, 0}, kX, kZ), 3, 0, 180_deg);
  const std::vector<VekOrientedEdge> reversed = {VekOrientedEdge{natural.GetEdges().front(), 1}.Reversed()};
  VekBody& second = *VekBody::Create(*VekWire::Create(factory, reversed));
  const VekListPtrVekGeometry profiles = {&first, &second};
  const SweepPtr sweep(VekCreateFrFTopologicalBlendSweep(&factory, &top_data, &profiles));
  Adapter(sweep).SetNoSpineBlend(1);
  const VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidShell());
  // The sides join (17, 3, 0) to (18, 4, 0) and (17, -3, 0) to (24, 4, 0).
  const auto joins = [&](const VekMathPoint& a, const VekMathPoint& b) {
    return std::ranges::any_of(result.GetFreeEdges(), [&](const VekEdge* edge) {
      const VekMathPoint s = edge->GetStartPoint();
      const VekMathPoint e = edge->GetEndPoint();
      return (s.DistanceTo(a) < 1e-6 && e.DistanceTo(b) < 1e-6) || (s.DistanceTo(b) < 1e-6 && e.DistanceTo(a) < 1e-6);
    });
  };
  EXPECT_TRUE(joins({17, 3, 0}, {18, 4, 0}));
  EXPECT_TRUE(joins({17, -3, 0}, {24, 4, 0}));
}

}  // namespace

namespace {

/// Whatever the bend's radius, the recoil, the level or the number of wires of the profile, a run either fails with a
/// keyed error and leaves the factory as it was, or gives a valid shell whose free edges are those that its list of
/// filled areas says: every wire's tube is whole across a refilled stretch and open across one reported unfilled.
TEST_F(FillReview, TheFilledAreasMatchTheFreeEdgesOverBendsRecoilsLevelsAndWires) {
  struct Case {
    std::string name;
    VekBody& guide;
    VekBody& profile;
    int wires = 1;
    bool open_profile = false;
    short level = GetHDXNoxLevel();
    bool closed_guide = false;
  };
  const auto elbow = [&](double radius) -> VekBody& {
    return Chain({Line(kOrigin, {20, 0, 0}), Bend({20, radius, 0}, radius, -90_deg, 0),
                  Line({20 + radius, radius, 0}, {20 + radius, 20 + radius, 0})});
  };
  const short older = VekNoxVersionLevel_Sweep_FillTwistV4 - 1;
  std::vector<Case> cases;
  for (const double radius : {0.5, 1.0, 2.5})
    cases.push_back({VekText("elbow of radius ", radius), elbow(radius), Circle(kOrigin, kX, 3)});
  for (const short level : {GetHDXNoxLevel(), older})
    cases.push_back({VekText("two circles at level ", level), elbow(1),
                     Group({Circle(kOrigin, kX, 3), Circle({0, 0, 8}, kX, 2)}), 2, false, level});
  cases.push_back({"segment", elbow(1), Line({0, -3, 0}, {0, 3, 0}), 1, true});
  cases.push_back({"closed guide, two circles", RoundedRectangle(),
                   Group({Circle({10, 0, 0}, kX, 2), Circle({10, 0, 5}, kX, 1.5)}), 2, false, GetHDXNoxLevel(), true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    // The operator keeps its prepared inputs between runs: the factory is compared once it is gone.
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(c.profile, c.guide);
      const bool gathers = c.level < VekNoxVersionLevel_Sweep_FillTwistV4;
      for (const int recoil : {0, 5}) {
        sweep->SetUntwistMode(kVekSweepUntwistCut, recoil);
        for (const int mode : {1, 2}) {
          for (const int option : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "recoil " << recoil << " mode " << mode << " option " << option);
            sweep->SetFillTwist(mode, option);
            {
              VekBody* result = nullptr;
              const VekRef<VekError> error = VekCatch([&] {
                sweep->Run();
                result = sweep->GetResult();
              });
              if (error) {
                EXPECT_FALSE(error->GetKey().empty()) << error->GetMessage();
                continue;
              }
              if (!result) {
                ADD_FAILURE() << "a run without error gives no result";
                continue;
              }
              EXPECT_THAT(*result, IsValidShell());
              int gaps = 0;
              bool across_closure = false;
              for (const auto& [start, end, filled] : FilledAreasOf(sweep)) {
                if (filled != 0) {
                  EXPECT_EQ(filled, gathers ? 1 : c.wires) << start << " " << end;
                }
                // A stretch across the closure of a closed guide starts before 0 and is listed again last.
                across_closure = across_closure || (start < 0 && filled == 0);
                gaps += filled == 0 && (c.closed_guide || (start > 0 && end < 1)) ? 1 : 0;
              }
              if (across_closure) --gaps;
              // A piece of tube is free at its two ends, a piece of strip all round; a closed band at its two sides.
              const int pieces = c.closed_guide ? std::max(gaps, 1) : gaps + 1;
              const int chains =
                  c.closed_guide && gaps == 0 ? (c.open_profile ? 2 : 0) : pieces * c.wires * (c.open_profile ? 1 : 2);
              EXPECT_EQ(result->GetNbDomains(), pieces * c.wires);
              EXPECT_EQ(CountFreeChains(*result), chains);
              EXPECT_TRUE(AccountsForBorders(journal, *result, {&c.guide, &c.profile}));
              factory.Remove(result);
            }
          }
        }
      }
    }));
  }
}

}  // namespace
