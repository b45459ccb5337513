#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/model_file.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/replay.h"
#include "kit/scratch_folder.h"
#include "unfold/torn_tube.h"
#include "unfold/unfold_shapes.h"

namespace {

/// What the transfer service does once a wire is carried: cleaning, lying-on links, reconnection and its records, on
/// the torn tube.
class TransferFinishing : public TornTube {
 protected:
  TransferFinishing() {
    VekListPtrVekCell images;
    unfold->GetCellImage(upper, images, 0);
    if (images.Size() == 1) upper_image = images[1]->As<VekFace>();
  }

  VekFace* upper_image = nullptr;
};

/// How far the p-curve of an edge on a face strays from the edge, at fractions of both.
double PCurveDeviation(const VekEdge& edge, const VekFace& face) {
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span) return std::numeric_limits<double>::infinity();
  const VekEdgeSpan<VekEdgeCurve> own = edge.GetSpan();
  double worst = 0;
  for (int k = 0; k <= 8; ++k) {
    const double fraction = k / 8.0;
    worst = std::max(worst, span->curve->EvalPoint(span->At(fraction)).DistanceTo(edge.GetPoint(own.At(fraction))));
  }
  return worst;
}

bool LiesOn(const VekEdge& edge, const VekFace& face) {
  const std::vector<VekCell*> supports = edge.GetSupports();
  return std::ranges::find(supports, &face) != supports.end();
}

// Cleaned wires lie on the faces they were carried onto, with a p-curve there, both ways; uncleaned ones are left as
// carried, without.
TEST_F(TransferFinishing, CarriedEdgesLieOnTheFacesTheyWereCarriedOnto) {
  ASSERT_NE(upper_image, nullptr);
  VekBody& helix = Segment({2, 2}, {28, 18});
  const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(kVekNewestLevel);
  VekBody* straight = nullptr;
  ASSERT_EQ(service->RunTransfer(&helix, straight, nullptr, 0), 0);
  EXPECT_NEAR(Length(*straight), std::hypot(26.0, 16.0), 1e-4);
  for (const VekEdge* edge : straight->GetEdges()) {
    EXPECT_TRUE(LiesOn(*edge, *upper_image));
    EXPECT_LT(PCurveDeviation(*edge, *upper_image), 1e-6);
  }
  VekBody* back = nullptr;
  ASSERT_EQ(service->RunTransfer(straight, back, nullptr, 1), 0);
  for (const VekEdge* edge : back->GetEdges()) {
    EXPECT_TRUE(LiesOn(*edge, *upper));
    EXPECT_LT(PCurveDeviation(*edge, *upper), 1e-6);
  }
  const std::unique_ptr<VekTopShellUnfoldTransfer> plain = ServiceAt(kVekNewestLevel, false);
  VekBody* uncleaned = nullptr;
  ASSERT_EQ(plain->RunTransfer(&helix, uncleaned, nullptr, 0), 0);
  for (const VekEdge* edge : uncleaned->GetEdges()) {
    EXPECT_TRUE(edge->GetSupports().empty());
    EXPECT_FALSE(edge->GetPCurveOn(*upper_image));
  }
}

// Domains of the input that share a vertex share it again once carried, with or without a journal; where the
// carrying takes the two ends apart they stay apart.
TEST_F(TransferFinishing, JoinsAgainTheVerticesThatDomainsShare) {
  // The L whose far end touches the rectangle's corner, over the tube.
  SharedCornerMarks shared(factory, *cylinder);
  VekBody &across = shared.across, &marks = shared.marks;
  VekTopologicalOperator& joiner = shared.joiner;
  ASSERT_EQ(marks.GetVertices().size(), 6u);
  const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(kVekNewestLevel);
  for (const bool journalled : {false, true}) {
    SCOPED_TRACE(journalled);
    VekNoxJournalList log;
    VekBody* laid = nullptr;
    ASSERT_EQ(service->RunTransfer(&marks, laid, journalled ? &log : nullptr, 0), 0);
    ASSERT_EQ(laid->GetNbDomains(), 3);
    EXPECT_EQ(laid->GetVertices().size(), 6u);  // 2 + 1 + 4, less the two shared
    const VekWire& t1 = *laid->GetDomain(1)->As<VekWire>();
    const VekWire& t2 = *laid->GetDomain(2)->As<VekWire>();
    const VekWire& t3 = *laid->GetDomain(3)->As<VekWire>();
    EXPECT_EQ(t1.GetEndVertex(), t2.GetStartVertex());
    const std::vector<VekVertex*> corners = t3.GetVertices();
    EXPECT_NE(std::ranges::find(corners, t2.GetEndVertex()), corners.end());
    EXPECT_NEAR(Length(*laid), 10 + 10 + 26, 1e-4);
    EXPECT_NEAR(t1.GetStartPoint().DistanceTo(t2.GetEndPoint()), std::hypot(10.0, 10.0), 1e-6);
    if (!journalled) continue;
    // The kept vertex replaces the input's corner as the end of the first side, and the second side's carried start,
    // which it absorbed.
    int replacing = 0;
    for (const VekNoxJournalItem* item : log.GetItems()) {
      const std::vector<VekGeometry*> results = item->GetLastObjects();
      if (std::ranges::find(results, t1.GetEndVertex()) == results.end()) continue;
      EXPECT_EQ(item->GetType(), VekJournalItemType::kModification);
      ++replacing;
    }
    EXPECT_EQ(replacing, 2);
    EXPECT_EQ(log.FindFirsts<VekVertex>(*t1.GetEndVertex()),
              std::vector<VekVertex*>{across.GetSingleWire()->GetEndVertex()});
  }

  // The same corner on the tear: one side ends there from the lower half, the other starts there on the upper half,
  // and the pattern lays the two 20 pi apart.
  VekBody& before = Segment({50, 5}, {20 * kPi, 5});
  VekBody& after = Segment({0, 5}, {10, 15});
  for (VekBody* body : {&before, &after}) body->Unfreeze();
  joiner.MergeVertices(*before.GetSingleWire()->GetEndVertex(), *after.GetSingleWire()->GetStartVertex());
  VekBody& split = *VekBody::Create(factory, std::vector<VekDomain*>{before.GetDomain(1), after.GetDomain(1)});
  VekBody* apart = nullptr;
  ASSERT_EQ(service->RunTransfer(&split, apart, nullptr, 0), 0);
  EXPECT_EQ(apart->GetVertices().size(), 4u);
  EXPECT_NEAR(
      apart->GetDomain(1)->As<VekWire>()->GetEndPoint().DistanceTo(apart->GetDomain(2)->As<VekWire>()->GetStartPoint()),
      20 * kPi, 1e-4);
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each domain that was to be cleaned and came out as carried is traced; a domain that its level does not clean is
// not.
TEST_F(TransferFinishing, TracesEachDomainThatWasNotCleaned) {
  // Two straight pieces with a gap of 3 resolutions in v between them, which the cleaning closes.
  VekBody& gapped = *VekCreateWire(factory, VekTopData(),
                                   {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {10, 6})),
                                    VekSpanOf(*factory.CreatePLine(*cylinder, {10, 6.003}, {18, 4}))});
  VekBody& other = Segment({2, 12}, {18, 16});
  VekBody& both = *VekBody::Create(factory, std::vector<VekDomain*>{gapped.GetDomain(1), other.GetDomain(1)});
  const std::string kTrace = "Cleaning not done, operator fails\n";
  const struct {
    short level;
    bool clean;
    VekBody* wire;
    std::size_t traces;
  } cases[] = {
      {kVekNewestLevel, true, &gapped, 0},
      {kVekNewestLevel, false, &gapped, 1},
      {kVekNewestLevel, false, &both, 2},
      {VekNoxVersionLevel_UnfoldTransfer_MultiDomainCleanCurve - 1, false, &both, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.clean << " " << c.wire->GetNbDomains());
    const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(c.level, c.clean);
    const VekTraceCapture capture;
    VekBody* result = nullptr;
    ASSERT_EQ(service->RunTransfer(c.wire, result, nullptr, 0), 0);
    EXPECT_EQ(CountOf(capture.GetText(), kTrace), c.traces);
    const VekWire& first = *result->GetDomain(1)->As<VekWire>();
    const std::vector<VekEdge*> edges = first.GetEdges();
    ASSERT_EQ(edges.size(), 2u);
    const double gap = edges[0]->GetEndPoint().DistanceTo(edges[1]->GetStartPoint());
    if (c.clean) {
      EXPECT_LT(gap, 1e-9);
    } else {
      EXPECT_NEAR(gap, 0.003, 1e-9);
    }
  }
}

double LengthOf(const VekWire& wire) {
  double length = 0;
  for (const VekEdge* edge : wire.GetEdges()) length += edge->GetLength();
  return length;
}

// A domain that lies on the shell in part is carried where it lies, and warns of it in warning mode; one that does
// not lie on the shell at all has no image; the transfer fails only when no domain lies on it.
TEST_F(TransferFinishing, CarriesWhatLiesOnTheShellDomainByDomain) {
  // A piece 10 long round the tube at height 5, then 5 straight out from the axis; a segment of hypot(16, 4) on the
  // upper half; and a segment beside the tube, 10 out from its wall.
  const VekMathPoint bend = cylinder->EvalPoint({12, 5});
  const VekMathVector outwards = VekMathVector(bend.x, bend.y, 0) * (5 / std::hypot(bend.x, bend.y));
  VekBody& hanging = *VekCreateWire(factory, VekTopData(),
                                    {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 5}, {12, 5})),
                                     VekSpanOf(*factory.CreateLine(bend, bend + outwards))});
  VekBody& on = Segment({2, 12}, {18, 16});
  VekBody& off = *VekCreateWire(factory, VekTopData(),
                                {VekSpanOf(*factory.CreateLine(VekMathPoint(0, 20, 2), VekMathPoint(0, 20, 12)))});
  const auto body_of = [&](const std::vector<VekBody*>& parts) -> VekBody& {
    std::vector<VekDomain*> domains;
    domains.reserve(parts.size());
    for (VekBody* part : parts) domains.push_back(part->GetDomain(1));
    return *VekBody::Create(factory, domains);
  };
  const std::string kPartial = "TopOpInSurfaceUnfoldPartialTransfer_WNG_7670";
  const struct {
    const char* name;
    VekBody* wire;
    VekNoxWarning mode;
    std::vector<double> lengths;  // of the result's domains
    std::size_t warnings;
  } cases[] = {
      {"partial, warned", &hanging, VekNoxWarning::kOn, {10}, 1},
      {"partial, silent", &hanging, VekNoxWarning::kOff, {10}, 0},
      {"partial among two", &body_of({&on, &hanging}), VekNoxWarning::kOn, {std::hypot(16.0, 4.0), 10}, 1},
      {"first off", &body_of({&off, &on}), VekNoxWarning::kOn, {std::hypot(16.0, 4.0)}, 0},
  };
  for (const short level : {kVekNewestLevel, short(VekNoxVersionLevel_UnfoldTransfer_MultiDomainCleanCurve - 1)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << level);
      const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(level);
      service->SetWarningMode(c.mode);
      VekNoxJournalList log;
      VekBody* result = nullptr;
      const auto places = [&] {
        std::vector<std::size_t> counts;
        for (const VekDomain* domain : c.wire->GetDomains()) counts.push_back(domain->GetPlacesInBodies().size());
        return counts;
      };
      const std::vector<std::size_t> before = places();
      ASSERT_EQ(service->RunTransfer(c.wire, result, &log, 0), 0);
      EXPECT_EQ(places(), before);  // the input's domains are held by no body of the run
      ASSERT_EQ(result->GetNbDomains(), static_cast<int>(c.lengths.size()));
      for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        const VekWire& image = *result->GetDomain(static_cast<int>(i) + 1)->As<VekWire>();
        EXPECT_NEAR(LengthOf(image), c.lengths[i], 1e-6);
        EXPECT_EQ(image.GetVertices().size(), 2u);  // the bend became the partial image's end
        EXPECT_EQ(image.GetOrientedEdges().size(), 1u);
      }
      ASSERT_EQ(service->GetWarnings().size(), c.warnings);
      if (c.warnings) {
        EXPECT_EQ(service->GetWarnings().front()->GetKey(), kPartial);
      }
      // The piece on the tube comes from the input's piece round it, and nothing comes from the piece off it.
      const VekEdge& round = *hanging.GetSingleWire()->GetEdges().front();
      const VekEdge& out = *hanging.GetSingleWire()->GetEdges().back();
      if (c.wire->Contains(round)) {
        const std::vector<VekEdge*> images = log.FindLasts<VekEdge>(round);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_TRUE(result->Contains(*images.front()));
        EXPECT_NEAR(Length(*images.front()), 10, 1e-6);
        EXPECT_FALSE(log.IsReported(out));
      }
    }
  }

  // Nothing on the shell.
  const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(kVekNewestLevel);
  // A domain that leaves the shell and comes back lies on it in two parts, which cannot be carried as one.
  const VekMathPoint back = cylinder->EvalPoint({14, 5});
  const VekMathVector back_out = VekMathVector(back.x, back.y, 0) * (5 / std::hypot(back.x, back.y));
  VekBody& looping = *VekCreateWire(factory, VekTopData(),
                                    {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 5}, {12, 5})),
                                     VekSpanOf(*factory.CreateLine(bend, bend + outwards)),
                                     VekSpanOf(*factory.CreateLine(bend + outwards, back + back_out)),
                                     VekSpanOf(*factory.CreateLine(back + back_out, back)),
                                     VekSpanOf(*factory.CreatePLine(*cylinder, {14, 5}, {20, 5}))});
  VekBody* apart = nullptr;
  EXPECT_THAT([&] { service->RunTransfer(&looping, apart, nullptr, 0); }, ThrowsKey("TopOpInNonConnexResult_ERR_7662"));
  EXPECT_EQ(apart, nullptr);
  const VekTraceCapture capture;
  VekBody* result = nullptr;
  EXPECT_THAT([&] { service->RunTransfer(&body_of({&off}), result, nullptr, 0); },
              ThrowsKey("TopOpInLayDownNotOnSkin_ERR_6450"));
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(CountOf(capture.GetText(), "UnfoldERROR (debug) : Laydiag = Non\n"), 1u);
}

// A cleaned result of several domains is a copy that owns all its cells, and the journal leads to it from the input.
TEST_F(TransferFinishing, CopiesACleanedResultOfSeveralDomains) {
  // Two pieces with a gap of 0.003 in v, which the cleaning closes, and a segment apart.
  VekBody& gapped = *VekCreateWire(factory, VekTopData(),
                                   {VekSpanOf(*factory.CreatePLine(*cylinder, {2, 2}, {10, 6})),
                                    VekSpanOf(*factory.CreatePLine(*cylinder, {10, 6.003}, {18, 4}))});
  VekBody& other = Segment({2, 12}, {18, 16});
  VekBody& both = *VekBody::Create(factory, std::vector<VekDomain*>{gapped.GetDomain(1), other.GetDomain(1)});
  const std::vector<VekEdge*> inputs = both.GetEdges();
  for (const short level : {kVekNewestLevel, short(VekNoxVersionLevel_UnfoldTransfer_MultiDomainCleanCurve)}) {
    SCOPED_TRACE(level);
    const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(level);
    VekNoxJournalList log;
    VekBody* result = nullptr;
    ASSERT_EQ(service->RunTransfer(&both, result, &log, 0), 0);
    ASSERT_EQ(result->GetNbDomains(), 2);
    for (const VekDomain* domain : result->GetDomains()) {
      ASSERT_EQ(domain->GetPlacesInBodies().size(), 1u);
      EXPECT_EQ(domain->GetPlacesInBodies().front().holder, result);
    }
    const std::vector<VekEdge*> first = result->GetDomain(1)->As<VekWire>()->GetEdges();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_LT(first[0]->GetEndPoint().DistanceTo(first[1]->GetStartPoint()), 1e-9);  // cleaned
    EXPECT_EQ(result->GetVertices().size(), 5u);
    EXPECT_NEAR(LengthOf(*result->GetDomain(2)->As<VekWire>()), std::hypot(16.0, 4.0), 1e-6);
    // Each input edge leads to result edges only, and each result edge back to input edges only.
    for (const VekEdge* input : inputs) {
      const std::vector<VekEdge*> images = log.FindLasts<VekEdge>(*input);
      ASSERT_FALSE(images.empty());
      for (const VekEdge* image : images) EXPECT_TRUE(result->Contains(*image));
    }
    for (const VekEdge* edge : result->GetEdges()) {
      const std::vector<VekEdge*> origins = log.FindFirsts<VekEdge>(*edge);
      ASSERT_EQ(origins.size(), 1u);
      EXPECT_NE(std::ranges::find(inputs, origins.front()), inputs.end());
    }
  }
}

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
  std::ranges::sort(found);
  return found;
}

// The two debug switches save the wire to transfer, and the wire with its result, for the service and for the
// unfold's own transfer at older levels alike.
TEST_F(TransferFinishing, SavesTheWireAndItsResultWhenTheDebugSwitchesAreOn) {
  const ScratchFolder folder;
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  setenv("VekDebugSave", "Unfold_WireToTransfer,Unfold_TransferResults", 1);
  VekBody& helix = Segment({2, 2}, {28, 18});
  VekBody* carried = nullptr;
  ASSERT_EQ(ServiceAt(kVekNewestLevel)->RunTransfer(&helix, carried, nullptr, 0), 0);

  VekTopData older = top_data;
  older.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_UnfoldTransfer_EdgeOnTear - 1));
  VekListPtrVekEdge tear;
  for (VekEdge* edge : tube->GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear.Append(edge);
  }
  const std::unique_ptr<VekTopShellUnfold> old(
      VekCreateTopShellUnfold(&factory, &older, tube, static_cast<VekListPtrVekFace*>(nullptr), &tear));
  old->Run();
  VekBody* laid = nullptr;
  ASSERT_EQ(old->RunTransfer(&helix, laid, nullptr, 0), 0);
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");

  const std::vector<std::filesystem::path> files = FilesIn((folder / ""));
  ASSERT_EQ(files.size(), 4u);
  int wires = 0, results = 0;
  for (const std::filesystem::path& file : files) {
    const std::string name = file.filename().string();
    const VekBody* saved = VekLoadBody(factory, file.string());
    ASSERT_NE(saved, nullptr);
    if (name.starts_with("Unfold_WireToTransfer_")) {
      ++wires;
      EXPECT_NEAR(Length(*saved), Length(helix), 1e-6);
    } else if (name.starts_with("Unfold_TransferResults_")) {
      ++results;
      // The wire and its flat image, both hypot(26, 16) long.
      EXPECT_NEAR(Length(*saved), 2 * std::hypot(26.0, 16.0), 1e-4);
    }
  }
  EXPECT_EQ(wires, 2);
  EXPECT_EQ(results, 2);
}

// The replay switch is read once a process: each transfer of the service is then recorded to a file of its own in
// the debug folder, although nobody opened a record.
TEST_F(TransferFinishing, RecordsEachTransferToAFileWhenTheReplaySwitchIsSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto records = [&] {
    const ScratchFolder folder;
    setenv("VekNoxReplay", "1", 1);
    setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
    VekBody& helix = Segment({2, 2}, {28, 18});
    VekBody* carried = nullptr;
    int wrong = ServiceAt(kVekNewestLevel)->RunTransfer(&helix, carried, nullptr, 0);
    const std::vector<std::filesystem::path> files = FilesIn((folder / ""));
    if (files.size() != 1 || files.front().filename() != "VekTopShellUnfoldTransfer_1.replay") {
      std::fprintf(stderr, "%zu files\n", files.size());
      ++wrong;
    } else {
      std::ifstream in(files.front(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      if (!ReplaysEqual(bytes.str())) ++wrong;
    }
    // The child ends here with the fixture's factory still alive: leave without the exit handlers.
    std::_Exit(wrong);
  };
  EXPECT_EXIT(records(), testing::ExitedWithCode(0), "");
}

// The older computation of the plane transformations, which the switch at 0 selects for a service given neither a
// table nor placements, maps a cylinder into a plane by its arc length and height from the lower corner of its box;
// before the level of the non-connex fix nothing was computed, and the identity, which is no development of the face,
// is refused. The switch is read once a process, so each setting runs in a process of its own.
TEST_F(TransferFinishing, FindsThePlaneTransformationsByTheOlderComputationWhenTheSwitchIsOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_NE(lower, nullptr);
  const VekSurLimits box = lower->Get2DBoundingBox();
  // The lower half laid by hand where that computation puts it: (u, v) goes to (u - u0, v - v0) on a plane whose
  // parameters are lengths along x and y, 40 below the tube.
  const VekMathPlane below({0, 0, -40}, kX, kY);
  VekPlane& plane = *factory.CreatePlane(below, {{0, box.u.high - box.u.low}, {0, box.v.high - box.v.low}});
  VekBody& sheet = Skin(plane);
  const VekListPtrVekFace folded_faces = {lower}, flat_faces = {sheet.GetFaces().front()};
  VekBody& helix = Segment({box.u.low + 2, box.v.low + 2}, {box.u.low + 12, box.v.low + 8});
  const auto carry = [&](short level, bool reverse_too) {
    VekTopData older = top_data;
    older.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    const std::unique_ptr<VekTopShellUnfoldTransfer> service(
        VekCreateTopShellUnfoldTransfer(&factory, &older, tube, &sheet, folded_faces, flat_faces));
    VekBody* result = nullptr;
    const VekRef<VekError> failure = VekCatch([&] { service->RunTransfer(&helix, result, nullptr, 0); });
    if (failure || !reverse_too) return std::make_pair(failure, result);
    VekBody* back = nullptr;
    service->RunTransfer(result, back, nullptr, 1);
    const VekWire& again = *back->GetSingleWire();
    const VekWire& given = *helix.GetSingleWire();
    if (again.GetStartPoint().DistanceTo(given.GetStartPoint()) > 1e-6 ||
        again.GetEndPoint().DistanceTo(given.GetEndPoint()) > 1e-6) {
      back = nullptr;
    }
    return std::make_pair(failure, back ? result : nullptr);
  };
  const auto older_computation = [&] {
    setenv("UnfoldTransfer_TransfoRefactoring", "0", 1);
    int wrong = 0;
    for (const short level : {short(VekNoxVersionLevel_UnfoldTransfer_NonConnexFix), kVekNewestLevel}) {
      const auto [failure, result] = carry(level, true);
      const VekWire* line = result ? result->GetSingleWire() : nullptr;
      if (!line || line->GetStartPoint().DistanceTo({2, 2, -40}) > 1e-6 ||
          line->GetEndPoint().DistanceTo({12, 8, -40}) > 1e-6) {
        std::fprintf(stderr, "level %d: %s\n", level, failure ? failure->GetMessage().c_str() : "misplaced");
        ++wrong;
      }
    }
    const auto [failure, result] = carry(VekNoxVersionLevel_UnfoldTransfer_NonConnexFix - 1, false);
    if (!failure || failure->GetKey() != "TopOpIntInvalidInput" || result) {
      std::fprintf(stderr, "the identity was not refused\n");
      ++wrong;
    }
    std::_Exit(wrong);
  };
  const auto developments = [&] {
    unsetenv("UnfoldTransfer_TransfoRefactoring");
    const auto [failure, result] = carry(VekNoxVersionLevel_UnfoldTransfer_NonConnexFix - 1, false);
    // The rectangle's outline alone places the development: any of its symmetric placements, on the plane.
    const bool holds = !failure && result && std::abs(Length(*result) - std::hypot(10.0, 6.0)) < 1e-4 &&
                       std::abs(below.SignedDistanceTo(result->GetSingleWire()->GetStartPoint())) < 1e-6;
    std::_Exit(holds ? 0 : 1);
  };
  EXPECT_EXIT(older_computation(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(developments(), testing::ExitedWithCode(0), "");
}

}  // namespace
