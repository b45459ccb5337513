/*
 * Records sweeps, loads the recordings and checks that the loaded operator holds the same options
 * and ends the same way. A recorder is opened before the run it is to keep, and its bytes are
 * taken while it still exists; Load turns them into an operator, which OptionFields and OutcomeOf
 * then compare with the original. Several tests go below the recorder: they take a Record from a
 * sweep, alter it, write it behind the base operator's input and hand the stream to the loader.
 * The last two tests deal with the bodies and files of the debug saves.
 */
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/occt/model_file.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>

#include <korvex/sweep/dynamic_solid_sweep.h>
#include <korvex/sweep/road_sweep.h>
#include <korvex/sweep/wire_skin_circle_sweep.h>
#include "kit/scratch_folder.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/replay/record_stream.h"

#include "computed_sections_fixture.h"

VEK_LOADER(FrFTopologicalSweep);
VEK_LOADER(FrFTopologicalSweepEvents);

namespace {

using testing::HasSubstr;

class SweepReplay : public ComputedSectionsFixture {
 protected:
  using OperatorPtr = std::unique_ptr<VekTopOperator>;

  /// How a run ended: its error key, or the faces and the area of its result.
  struct Outcome {
    // Empty after a run that succeeded. A failed run leaves the faces and the area at 0, so two
    // outcomes can be compared field by field in either case.
    std::string error_key;
    std::size_t faces = 0;
    double area = 0;
  };

  static Outcome OutcomeOf(VekTopOperator& op) {
    Outcome outcome;
    const VekRef<VekError> error = VekCatch([&] {
      const VekBody& result = op.RunForResult();
      outcome.faces = result.GetFaces().size();
      outcome.area = Area(result);
    });
    if (error) outcome.error_key = error->GetKey();
    return outcome;
  }

  /// Runs an operator and records that run, or those of the operators with the id `kept` that it makes.
  static std::pair<std::string, Outcome> RecordOutcome(VekTopOperator& op, const char* kept) {
    // The recorder has to exist before the operator runs. An id is used where the operator in hand
    // only makes the sweep that is to be kept; otherwise the recorder is tied to op itself.
    const auto record = kept ? std::make_unique<VekNoxReplayRecord>(kept) : std::make_unique<VekNoxReplayRecord>(op);
    const Outcome outcome = OutcomeOf(op);
    return {record->GetBytes(), outcome};
  }

  static std::string Record(VekNoxOperator& op) {
    const VekNoxReplayRecord record(op);
    // A failing run is recorded as well, so its error is dropped here and the bytes are returned
    // in both cases.
    VekCatch([&] { op.Run(); });
    return record.GetBytes();
  }

  static SweepPtr Load(const std::string& recording, std::optional<double> scale = {}) {
    // The cast is unchecked, so the recording must be that of a sweep. The returned pointer takes
    // over the loaded operator; a scale, when given, multiplies its lengths.
    return SweepPtr(static_cast<VekFrFTopologicalSweep*>(VekLoadRecording(recording, scale).release()));
  }

  static std::string Dump(VekNoxOperator& op) {
    std::string text;
    VekNoxOutput output(text);
    op.Dump(output);
    return text;
  }

  /// The recorded fields alone, without the tags, which a law that was converted does not keep.
  static std::string OptionFields(VekNoxOperator& op) {
    const std::string dump = Dump(op);
    // Keeps the text in front of the moving frame, or all of it when that heading is absent, and
    // turns each "LawTag = 12" into "Law", so that two dumps that differ just in those numbers
    // compare equal.
    return std::regex_replace(dump.substr(0, dump.find("moving frame :")), std::regex("LawTag = [0-9]+"), "Law");
  }

  /// Options of every block of the record that a straight sweep can run with.
  SweepPtr SweepWithManyOptions() {
    // A rectangle of 4 by 2 drawn 50 above the guide; the axis set below brings it onto the line.
    SweepPtr sweep = Sweep(CenteredRectangle({0, 0, 50}, 2 * kX, kY), Line(kOrigin, {20, 0, 0}));
    const VekMathAxis axis({0, 0, 50}, kX, kY, kZ);
    const double deformation = 0.02;
    sweep->SetUpgradedDefaultSettings();
    sweep->SetProfilePosition(&axis);
    sweep->SetReferenceElement(factory.CreatePlane(VekMathOIJ));
    // The upgraded settings are already on at this point, so 45 means degrees.
    sweep->SetAngularLaw(Linear(0, 45));
    sweep->SetCleanGuidesOption(1, &deformation);
    sweep->SetApproximationTolerance(0.002);
    sweep->SetBehaviourMode(kVekSweepCheckOperandsBasic);
    sweep->ForceReportLevel(12);
    sweep->SetClosureMode();
    sweep->SetWarningMode(VekNoxWarning::kOn);
    Adapter(sweep).SetScalingLaw(Linear(1, 1.5));
    Adapter(sweep).UnsetCheckTopoTwist();
    Adapter(sweep).SetRoadWidthOption();
    return sweep;
  }
};

TEST_F(SweepReplay, EveryKindLoadsWithTheSameOptionsAndOutcome) {
  using Road = VekSweepSolverEngineRoad;
  // The bend has a radius of 1 and the circles swept along it a radius of 3, so the inner side of
  // the tube folds over at the elbow. The rows that cut or refill a twist need such a place.
  VekBody& elbow = Chain(
      {Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -90_deg, 0), Line({21, 1, 0}, {21, 21, 0})});
  const struct Case {
    const char* name;
    std::function<OperatorPtr()> make;
    /// The operator that a recording keeps, when it is not the one that runs.
    const char* kept = nullptr;
    /// What shows that the loaded run is of the kind that the row names.
    std::function<void(VekFrFTopologicalSweep&, const Outcome&)> shows = nullptr;
  } cases[] = {
      {"one guide", [&] { return OperatorPtr(Sweep(Circle(kOrigin, kX, 2), GuideB())); }},
      {"many options", [&] { return OperatorPtr(SweepWithManyOptions()); }},
      {"birail",
       [&] {
         const VekListPtrVekGeometry guides = {&Line(kOrigin, {20, 0, 0}), &Line({0, 10, 0}, {20, 20, 0})};
         const VekListPtrVekGeometry profiles = {&ArcThrough(kOrigin, {0, 5, 5}, {0, 10, 0})};
         return OperatorPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
       }},
      {"loft",
       [&] {
         const VekListPtrVekGeometry guides = {&Line({0, 2, 0}, {20, 3, 0})};
         const VekListPtrVekGeometry profiles = {&Circle(kOrigin, kX, 2), &Circle({20, 0, 0}, kX, 3)};
         return OperatorPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles, kVekSweepLoft));
       }},
      {"segment",
       [&] {
         SweepPtr sweep = Make(VekCreateFrFTopologicalSegmentSweep, {&GuideB()});
         sweep->SetReferenceElement(Plane(kOrigin, kZ));
         sweep->SetAngularLaw(Constant(60_deg));
         SetLengths(sweep, {Linear(2, 5)});
         return OperatorPtr(std::move(sweep));
       }},
      {"circle",
       [&] {
         SweepPtr sweep = Make(VekCreateFrFTopologicalCircleSweep, {&GuideB()});
         sweep->SetRadiusLaw(Linear(2, 3));
         return OperatorPtr(std::move(sweep));
       }},
      {"conic",
       [&] {
         SweepPtr sweep = Make(VekCreateFrFTopologicalConicSweep, {&Rail(10, 0), &Rail(0, 10)});
         sweep->SetLimitGuideSlopeCondition(1, Plane({0, 10, 0}, kY), Constant(0));
         sweep->SetLimitGuideSlopeCondition(2, Plane({0, 0, 10}, kZ), Constant(0));
         sweep->SetRhoLaw(Linear(0.3, 0.7));
         return OperatorPtr(std::move(sweep));
       }},
      {"interpolation",
       [&] {
         return OperatorPtr(Make(VekCreateFrFTopologicalInterpolationSweep,
                                 {&GuideB(), &Moved(GuideB(), 10 * kZ + 5 * kY), &Moved(GuideB(), 20 * kZ)}));
       }},
      {"blend",
       [&] {
         SweepPtr sweep = Make(VekCreateFrFTopologicalBlendSweep, {&Rail(0, 0), &BentRail(10, 5, {0, 0, 3})});
         Adapter(sweep).SetNoSpineBlend(1);
         return OperatorPtr(std::move(sweep));
       }},
      {"road",
       [&] {
         VekSweepSolverEngineRoadInt* engine = nullptr;
         OperatorPtr sweep(VekCreateFrFTopologicalRoadSweep(&factory, &top_data, &GuideB(), nullptr,
                                                            &Cut(Line({0, 5, 0}, {0, -5, 0}), 2), engine));
         for (const auto type : {Road::RoadLawLength1, Road::RoadLawLength2}) engine->SetLaw(type, Constant(5));
         for (const auto type : {Road::RoadLawAngle1, Road::RoadLawAngle2}) engine->SetLaw(type, Linear(1, 3));
         return sweep;
       }},
      {"solid",
       [&] {
         SweepPtr sweep = Sweep(Face(CenteredRectangle({10, 0, 0}, 2 * kX, kZ)), GuideQ());
         // The plane through the origin with the normal kX - kY is x = y, which the quarter turn
         // meets after 45 degrees.
         Adapter(sweep).SetExtrudeLimit(VekSweepLimitId::kEnd, VekSweepLimitType::kUntil, false, 0,
                                        Plane(kOrigin, kX - kY));
         Adapter(sweep).SetTrim(&Box({-1, -1, -5}, {4, 12, 5}));
         Adapter(sweep).SetOperation(VekTopBooleanType::kUnion);
         return OperatorPtr(std::move(sweep));
       }},
      {"thin solid",
       [&] {
         SweepPtr sweep = Sweep(Circle(kOrigin, -kX, 2), GuideB());
         const double thicknesses[] = {0.5, 0.1};
         Adapter(sweep).SetThinSolidMode(true, false, thicknesses);
         Adapter(sweep).SetExtrudeLimit(VekSweepLimitId::kEnd, VekSweepLimitType::kOffset, false, 50);
         return OperatorPtr(std::move(sweep));
       }},
      {"wire skin",
       [&] {
         return OperatorPtr(VekCreateTopSweepWireSkinCircleVariable(
             &factory, &top_data, &Rail(0, 3), &Face(Rectangle({-20, -20, 0}, 120, 80)), nullptr, Constant(3)));
       },
       "FrFTopologicalSweepCircle"},
      {"cut twist",
       [&] {
         SweepPtr sweep = Sweep(Circle(kOrigin, kX, 3), elbow);
         Adapter(sweep).SetUntwistMode(kVekSweepUntwistCut, 2, 20);
         return OperatorPtr(std::move(sweep));
       }},
      {"mitred",
       [&] {
         return OperatorPtr(Sweep(CenteredRectangle(kOrigin, kY, kZ), Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}})));
       },
       nullptr,
       [](VekFrFTopologicalSweep&, const Outcome& outcome) {
         // Two straight tubes of a 2 x 2 square, of 20 each along the middle, that meet in a mitre.
         EXPECT_EQ(outcome.faces, 8u);
         EXPECT_THAT(outcome.area, IsAbout(8 * 40));
       }},
      {"refilled",
       [&] {
         SweepPtr sweep = Sweep(Circle(kOrigin, kX, 3), elbow);
         sweep->SetUntwistMode(kVekSweepUntwistCut, 5);
         sweep->SetFillTwist(1);
         return OperatorPtr(std::move(sweep));
       },
       nullptr,
       [](VekFrFTopologicalSweep& sweep, const Outcome& outcome) {
         VekRawColldouble starts;
         VekRawColldouble ends;
         VekRawCollint results;
         GetTopologicalSweepR12Adapter(&sweep)->GetFilledAreas(starts, ends, results);
         // One start means one refilled stretch; without it the row would not show any refilling.
         EXPECT_EQ(starts.Size(), 1) << outcome.faces << " faces";
       }},
      {"pseudo untwist",
       [&] {
         SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
         Adapter(sweep).SetPseudoUntwistModeForC0VerticesInError(1);
         // Handing out the inner sweep is state that a recording keeps, so the call is made before
         // the run although its return value is not used.
         sweep->GetSweep2Operator();
         return OperatorPtr(std::move(sweep));
       }},
      {"failing",
       [&] {
         // The profile crosses the axis that the arc turns about, so the run fails with a key and
         // the recording is that of a failed run.
         SweepPtr sweep = Sweep(Line({-5, 0, 1}, {15, 0, 0}), GuideQ());
         sweep->SetTwistDetection(1);
         return OperatorPtr(std::move(sweep));
       },
       nullptr,
       [](VekFrFTopologicalSweep&, const Outcome& outcome) {
         EXPECT_EQ(outcome.error_key, "TopOpInSweepTopologicalTwist_ERR_7027");
       }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const OperatorPtr op = row.make();
    const auto [recording, recorded] = RecordOutcome(*op, row.kept);

    const OperatorPtr loaded = Load(recording);
    // Read before the loaded operator runs, so these are the options as they came from the
    // recording.
    const std::string fields = OptionFields(*loaded);
    // With an id the recorded operator is another one than op, and their fields cannot be
    // compared.
    if (!row.kept) {
      EXPECT_EQ(fields, OptionFields(*op));
    }
    const Outcome replayed = OutcomeOf(*loaded);
    // Two runs that both missed the point of the row would still agree, so the row's own check
    // looks at what was built.
    if (row.shows) row.shows(static_cast<VekFrFTopologicalSweep&>(*loaded), replayed);
    EXPECT_EQ(replayed.error_key, recorded.error_key);
    EXPECT_EQ(replayed.faces, recorded.faces);
    EXPECT_THAT(replayed.area, IsAbout(recorded.area));

    // A second round: the loaded operator is recorded in its turn, and no field may be lost or
    // altered on the way.
    EXPECT_EQ(OptionFields(*Load(Record(*loaded))), fields);
  }
}

TEST_F(SweepReplay, AtAnotherScaleLengthsGrowAndAnglesStay) {
  const SweepPtr sweep = SweepWithManyOptions();
  // Record also runs the sweep, and the next line relies on that for GetResult.
  const SweepPtr enlarged = Load(Record(*sweep), 10);
  VekBody& expected = Moved(*sweep->GetResult(), VekMathTransformation::Scaling(kOrigin, 10));
  VekBody& result = Run(enlarged);
  EXPECT_THAT(Volume(result), IsAbout(Volume(expected)));
  for (const VekMathPoint& point : SampleEdges(result)) EXPECT_LT(Distance(point, expected), 0.05);
  // The clean's deformation is a length: 0.02 at a scale of 10 becomes 0.2.
  EXPECT_THAT(Dump(*enlarged), HasSubstr("CleanGuidesMaxDeformation = 0.2\n"));

  // A tube of radius 2 to 3 along a line of 20, and a cone of slant 5 at 60 degrees round a circle of radius 10.
  SweepPtr tube = Make(VekCreateFrFTopologicalCircleSweep, {&Line(kOrigin, {20, 0, 0})});
  tube->SetRadiusLaw(Linear(2, 3));
  SweepPtr cone = Make(VekCreateFrFTopologicalSegmentSweep, {&Circle(kOrigin, kZ, 10)});
  cone->SetReferenceElement(Plane(kOrigin, kZ));
  cone->SetAngularLaw(Constant(60_deg));
  SetLengths(cone, {Constant(5)});
  // The tube is a frustum, pi * (2 + 3) * sqrt(20 * 20 + 1 * 1) = 314.55. The cone runs from a
  // radius of 10 to 10 + 5 * cos(60) = 12.5, so its area is pi * 22.5 * 5 = 353.43.
  const std::pair<SweepPtr*, double> cases[] = {{&tube, kPi * 5 * std::hypot(20, 1)}, {&cone, kPi * 22.5 * 5}};
  for (const auto& [original, area] : cases) {
    const SweepPtr loaded = Load(Record(**original), 10);
    // Areas grow by 10 * 10 = 100 only if the lengths in the laws are scaled and the 60 degrees
    // are not.
    EXPECT_THAT(Area(Run(loaded)), IsAbout(100 * area));
  }
}

TEST_F(SweepReplay, TheEventsFormRepeatsTheCallsMadeAfterTheRun) {
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  std::string recording;
  {
    // Bound to an id and not to an operator, the recorder keeps the sweep's run and the calls that
    // follow until its bytes are taken.
    const VekNoxReplayRecord record("FrFTopologicalSweepEvents");
    sweep->Run();
    VekMathPoint point;
    Adapter(sweep).ComputePointFromSweepingRatio(0.5, point);
    // A call that throws is an event as well; the dump below lists it between its neighbours.
    EXPECT_THAT([&] { sweep->GetProfileParameter(0); }, ThrowsKernelError());
    delete sweep->GetAllProfiles(0.25);
    VekRawColldouble starts;
    VekRawColldouble ends;
    VekRawCollint results;
    Adapter(sweep).GetFilledAreas(starts, ends, results);
    sweep->GetTwistedAreas(starts, ends);
    // Taken after the last call and before the recorder goes out of scope.
    recording = record.GetBytes();
  }
  EXPECT_EQ(VekReplay(recording).verdict, VekReplayVerdict::kEqual);

  const SweepPtr loaded = Load(recording);
  {
    const VekTraceCapture trace;
    EXPECT_THAT(Area(Run(loaded)), IsAbout(1088.206));
    EXPECT_THAT(trace.GetText(), testing::Not(HasSubstr("Unexpected null pointer"))) << "every event is repeated";
  }
  const std::string dump = Dump(*loaded);
  // The same six calls in the order in which they were made, with the numbers that went in.
  EXPECT_THAT(dump, testing::ContainsRegex("Recorded events\nRun +\nComputePointFromSweepingRatio "
                                           "+0.5\nGetProfileParameter +0\nGetAllProfiles +0.25\n"
                                           "GetFilledAreas +\nGetTwistedAreas +\n"));
  EXPECT_THAT(dump, HasSubstr("Necessary replay software version  =39 for Events"));
}

TEST_F(SweepReplay, TheDynamicSolidSweepLeavesNoRecording) {
  const VekListPtrVekCurve guides = {&CurveOf(GuideQ())};
  VekListPtrVekCurve profile;
  const VekMathPoint corners[] = {{8, 0, -1}, {12, 0, -1}, {12, 0, 1}, {8, 0, 1}};
  // The index wraps, so the fourth line runs from the last corner back to the first and closes the
  // profile.
  for (int i = 0; i < 4; ++i) profile.Append(factory.CreateLine(corners[i], corners[(i + 1) % 4]));
  const std::unique_ptr<VekDynSweep> dynamic(VekDynCreateSweepOstra(
      &factory, &guides, nullptr, nullptr, nullptr, &profile, factory.CreatePlane({kOrigin, kY}), &journal));
  short level = 0;
  short version = 0;
  // A null id says that this kind of operator cannot be recorded; the recorder below can still be
  // made for it but ends up empty.
  EXPECT_EQ(dynamic->IsRecordable(level, version), nullptr);
  const VekNoxReplayRecord record(*dynamic);
  dynamic->SetKeepFaceProfile(1);
  // The profile is 4 by 2 and its centre follows a quarter turn of radius 10: 8 * 10 * pi / 2 =
  // 125.66.
  EXPECT_THAT(Volume(Run(dynamic)), IsAbout(8 * 10 * kPi / 2));
  EXPECT_FALSE(record.HasRecording());
}

TEST_F(SweepReplay, ThePublicFormLeavesOutWhatOnlyTheAdapterSets) {
  const VekNoxReplayRecord record("FrFTopologicalSweepPublic");
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  Adapter(sweep).SetScalingLaw(Linear(1, 2));
  // 1088.206 is the area of a tube with a constant radius of 2, so the scaling law does not show
  // in this run, and a replay without the law can be equal.
  EXPECT_THAT(Area(Run(sweep)), IsAbout(1088.206));
  EXPECT_EQ(VekReplay(record.GetBytes()).verdict, VekReplayVerdict::kEqual);
}

TEST_F(SweepReplay, RefusesAVersionThatNeverExistedAndAnyTruncation) {
  const SweepPtr sweep = SweepWithManyOptions();
  VekNoxStream version0;
  // The qualified call writes the base operator's part alone; the header that follows takes the
  // place of the sweep's own part, with 0 as the version.
  sweep->VekTopOperator::WriteInput(version0);
  version0.OpenWriteStreamHeader();
  version0.WriteShort(0);
  version0.CloseWriteStreamHeader();
  VekNoxStream stream(version0.GetBytes());
  EXPECT_EQ(VekLoadFrFTopologicalSweep(stream, 2, 45), nullptr);

  VekNoxStream whole;
  sweep->WriteInput(whole);
  // Steps of 37 bytes take a sample of the cuts, from the empty stream up to just short of the
  // whole. The loader has to answer with null and not with an exception.
  for (std::size_t size = 0; size < whole.GetBytes().size(); size += 37) {
    VekNoxStream truncated(whole.GetBytes().substr(0, size));
    EXPECT_EQ(VekLoadFrFTopologicalSweep(truncated, 2, 45), nullptr) << size;
  }
}

TEST_F(SweepReplay, ReadsEveryEntryAndEveryBlockThatIsAnnounced) {
  const SweepPtr sweep = SweepWithManyOptions();
  sweep->SetGuideContinuityCondition(1, &Face(Rectangle({-5, -5, 0}, 40, 10)), kVekSweepTangentContinuity);
  VekNoxStream stream;
  // The base part goes first, and WriteRecord adds the sweep's part behind it, because the loader
  // reads them in that order.
  sweep->VekTopOperator::WriteInput(stream);
  korvex::sweep::Record record = korvex::sweep::MakeRecord(static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep());
  ASSERT_EQ(record.guides.size(), 1u);
  ASSERT_EQ(record.accesses[2].value, korvex::sweep::Record::kOptionsWithoutAccess);
  // A continuity entry beyond the guides, and the solid options behind the first access slot, which gives access.
  record.guide_continuities.push_back({kVekSweepTangentContinuity, Plane(kOrigin, kZ), nullptr});
  std::swap(record.accesses[0], record.accesses[2]);
  record.accesses[0].value = 1;
  record.accesses[0].solid.reverse_polarity = true;
  korvex::sweep::WriteRecord(stream, std::move(record));

  VekNoxStream reading(stream.GetBytes());
  // A reader that took one continuity entry for each guide, and not as many as the record
  // announces, would lose its place and misread the blocks that follow.
  const SweepPtr loaded(static_cast<VekFrFTopologicalSweep*>(VekLoadFrFTopologicalSweep(reading, 2, 45)));
  ASSERT_NE(loaded, nullptr);
  // Puts the original in the state that the altered record describes: the inner sweep handed out
  // and the polarity reversed.
  sweep->GetSweep2Operator();
  Adapter(sweep).SetReversePolarity(true);
  EXPECT_EQ(OptionFields(*loaded), OptionFields(*sweep));
  const Outcome expected = OutcomeOf(*sweep);
  const Outcome replayed = OutcomeOf(*loaded);
  EXPECT_EQ(replayed.error_key, expected.error_key);
  EXPECT_THAT(replayed.area, IsAbout(expected.area));
}

TEST_F(SweepReplay, ADamagedRecordingGivesNullOrAKernelError) {
  const std::string recording = Record(*SweepWithManyOptions());
  int refused = 0;
  // Dump walks over what was loaded, so a damaged value that got through is used at least once. An
  // exception other than a VekException leaves the lambda and fails the test.
  const auto load = [&](const std::string& damaged) {
    try {
      Dump(*VekLoadRecording(damaged));
    } catch (const VekException&) {
      ++refused;
    }
  };
  // A value of the stream is its type mark and its bytes, so a count, a version or a tag can be given any value.
  const std::pair<char, std::vector<std::string_view>> extremes[] = {
      {'s', {"\xff\xff", "\xff\x7f", std::string_view("\x00\x80", 2)}},
      {'l', {"\xff\xff\xff\xff", "\xff\xff\xff\x7f", std::string_view("\x00\x00\x00\x80", 4)}}};
  for (std::size_t i = 0; i < recording.size(); ++i) {
    std::string flipped = recording;
    // Flips the seven low bits, so the byte differs from the original in every case: 0x73 becomes
    // 0x0c.
    flipped[i] ^= '\x7f';
    load(flipped);
    for (const auto& [mark, values] : extremes) {
      // A byte inside a value can equal a mark too; replacing what follows it is then just one
      // more kind of damage.
      if (recording[i] != mark) continue;
      // The views that begin with a zero byte are built with their length, since a plain literal
      // would end at that byte and give an empty view, which changes nothing.
      for (const std::string_view value : values) {
        // Bytes are replaced in place: a value that would run past the end is passed over, so the
        // length stays the same.
        if (i + 1 + value.size() > recording.size()) continue;
        std::string extreme = recording;
        extreme.replace(i + 1, value.size(), value);
        load(extreme);
      }
    }
  }
  // At least one damage must have been noticed, or the loop would have shown nothing.
  EXPECT_GT(refused, 0);
}

TEST_F(SweepReplay, ACodeOutsideItsValuesIsRefused) {
  using korvex::sweep::Record;
  const SweepPtr sweep = SweepWithManyOptions();
  constexpr int kHuge = std::numeric_limits<int>::max();
  const std::pair<const char*, std::function<void(Record&)>> damages[] = {
      {"none", [](Record&) {}},
      {"sweep type", [](Record& record) { record.type = 7; }},
      {"frame type", [](Record& record) { record.options.frame_type = VekFrFTopologicalSweepBehaviour(2); }},
      {"moving frame type",
       [](Record& record) { record.options.frame.type = VekFrFTopologicalSweepMovingFrameType(-1); }},
      {"relimitation", [](Record& record) { record.options.relimitation = kHuge; }},
      {"coupling", [](Record& record) { record.options.profile.coupling = 4; }},
      {"blend end mode", [](Record& record) { record.options.blend.borders[0].end = kHuge; }},
      {"blend start mode", [](Record& record) { record.options.blend.borders[1].start = -1; }},
      {"solution choice", [](Record& record) { record.options.solution_choice = -kHuge; }},
      {"untwist", [](Record& record) { record.options.twist.untwist = korvex::sweep::UntwistState(3); }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    // Made anew for each row, so that one damage does not carry over to the next.
    Record record = korvex::sweep::MakeRecord(static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep());
    damage(record);
    VekNoxStream stream;
    sweep->VekTopOperator::WriteInput(stream);
    korvex::sweep::WriteRecord(stream, std::move(record));
    VekNoxStream reading(stream.GetBytes());
    VekNoxOperator* loaded = nullptr;
    const VekRef<VekError> error = VekCatch([&] { loaded = VekLoadFrFTopologicalSweep(reading, 2, 45); });
    // Takes over the operator that the loader returns; the pointer stays null after an error, and
    // deleting null does nothing.
    const std::unique_ptr<VekNoxOperator> owned(loaded);
    // Only the undamaged row may load, and it shows that the other refusals come from the damage.
    // A refusal can be a null as well as an error.
    EXPECT_EQ(loaded != nullptr, std::string_view(name) == "none") << (error ? error->GetMessage() : "");
  }
  // The setter refuses such a mode too, so that no recording holds one.
  EXPECT_TRUE(FailsCleanly([&] { Adapter(sweep).SetBlendBorderMode(1, 1, kHuge); }));
}

TEST_F(SweepReplay, OlderRecordsLoadWithWhatTheirVersionHolds) {
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  const double area = Area(Run(sweep));
  for (const short version : {1, 2, 8, 22, 23, 38, 39, 45, 46}) {
    SCOPED_TRACE(version);
    korvex::sweep::Record record =
        korvex::sweep::MakeRecord(static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep());
    // The version travels with the record. The sweep is a plain one with no option set, so an
    // older version has nothing to leave out that matters and the area must match.
    record.version = version;
    VekNoxStream stream;
    sweep->VekTopOperator::WriteInput(stream);
    korvex::sweep::WriteRecord(stream, std::move(record));
    VekNoxStream reading(stream.GetBytes());
    const SweepPtr loaded(static_cast<VekFrFTopologicalSweep*>(VekLoadFrFTopologicalSweep(reading, 2, 45)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_THAT(Area(Run(loaded)), IsAbout(area));
  }

  // Inner-sweep options behind the fourth slot: 1962 says that the inner sweep was never handed out, 1 that it was.
  for (const int value : {korvex::sweep::Record::kOptionsWithoutAccess, 1}) {
    korvex::sweep::Record record =
        korvex::sweep::MakeRecord(static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep());
    record.version = 46;
    record.accesses[3] = {value, {}};
    record.accesses[3].solid.reverse_polarity = true;
    VekNoxStream stream;
    sweep->VekTopOperator::WriteInput(stream);
    korvex::sweep::WriteRecord(stream, std::move(record));
    VekNoxStream reading(stream.GetBytes());
    const SweepPtr loaded(static_cast<VekFrFTopologicalSweep*>(VekLoadFrFTopologicalSweep(reading, 2, 45)));
    ASSERT_NE(loaded, nullptr);
    korvex::sweep::Sweep& replayed = static_cast<VekFrFTopologicalSweepCx2&>(*loaded).GetSweep();
    // The two facts are kept apart: the options arrive in both cases, the mark only for the value
    // 1.
    EXPECT_EQ(replayed.inner_sweep_given_out, value == 1) << value;
    EXPECT_TRUE(replayed.GetSolidOptions().reverse_polarity) << value;
  }
}

TEST_F(SweepReplay, AtAnotherScaleThicknessesAndOffsetsGrowAndRatiosStay) {
  // Were the thicknesses or the offset of the limit left as recorded, or rho scaled, the shapes would not be similar.
  SweepPtr thin = Sweep(Circle(kOrigin, -kX, 2), Line(kOrigin, {20, 0, 0}));
  const double thicknesses[] = {0.5, 0.1};
  Adapter(thin).SetThinSolidMode(true, false, thicknesses);
  Adapter(thin).SetExtrudeLimit(VekSweepLimitId::kEnd, VekSweepLimitType::kOffset, false, 5);
  SweepPtr conic = Make(VekCreateFrFTopologicalConicSweep, {&Rail(10, 0), &Rail(0, 10)});
  conic->SetLimitGuideSlopeCondition(1, Plane({0, 10, 0}, kY), Constant(0));
  conic->SetLimitGuideSlopeCondition(2, Plane({0, 0, 10}, kZ), Constant(0));
  conic->SetRhoLaw(Constant(0.5));
  const double conic_area = Area(Run(conic));
  const double tube = Volume(Run(thin));

  // Volumes grow by the cube of the scale and areas by its square: 1000 and 100 for a scale of 10.
  EXPECT_THAT(Volume(Run(Load(Record(*thin), 10))), IsAbout(1000 * tube));
  EXPECT_THAT(Area(Run(Load(Record(*conic), 10))), IsAbout(100 * conic_area));

  // A road keeps its widths in its solver, whose block follows the sweep's options.
  using Road = VekSweepSolverEngineRoad;
  VekSweepSolverEngineRoadInt* engine = nullptr;
  const SweepPtr road(VekCreateFrFTopologicalRoadSweep(&factory, &top_data, &GuideB(), nullptr,
                                                       &Cut(Line({0, 5, 0}, {0, -5, 0}), 2), engine));
  // The widths of 5 must become 50 at a scale of 10, while the values of the angle laws below stay
  // as they are.
  for (const auto type : {Road::RoadLawLength1, Road::RoadLawLength2}) engine->SetLaw(type, Constant(5));
  for (const auto type : {Road::RoadLawAngle1, Road::RoadLawAngle2}) engine->SetLaw(type, Linear(1, 3));
  const double road_area = Area(Run(road));
  EXPECT_THAT(Area(Run(Load(Record(*road), 10))), IsAbout(100 * road_area));
}

TEST_F(SweepReplay, EventsWithFarOrStrangeValuesEndInErrorsThatTheReplayDrops) {
  using korvex::sweep::EventId;
  const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
  korvex::sweep::Record record = korvex::sweep::MakeRecord(static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep());
  constexpr double kFar = 1e300;
  // The run comes first because the later events ask about its result. Far values, a missing
  // argument and an id of 99 stand between it and the last event, which is ordinary and shows that
  // the replay got to the end.
  record.events = {{EventId::kRun, {}},
                   {EventId::kGetFrame, {-kFar}},
                   {EventId::kGetAllProfiles, {kFar}},
                   {EventId::kComputeSweepingRatioFromPoint, {kFar, -kFar, kFar}},
                   {EventId::kComputePointFromSweepingRatio, {kFar}},
                   {EventId::kGetProfileParameter, {kFar}},
                   {EventId::kGetProfileArea, {-kFar}},
                   {EventId::kGetSmoothSweepingDir, {kFar}},
                   {EventId::kGetFrame, {}},
                   {EventId::kGetNonCoupledSectionVertices, {1}},
                   {static_cast<EventId>(99), {}},
                   {EventId::kGetFrame, {0.5}}};
  VekNoxStream stream;
  sweep->VekTopOperator::WriteInput(stream);
  korvex::sweep::WriteRecord(stream, std::move(record));
  VekNoxStream reading(stream.GetBytes());
  const SweepPtr loaded(static_cast<VekFrFTopologicalSweep*>(VekLoadFrFTopologicalSweepEvents(reading, 2, 45)));
  ASSERT_NE(loaded, nullptr);
  // The run reports success although events after it fail, since the errors of the repeated calls
  // are dropped.
  EXPECT_EQ(loaded->Run(), 0);
  ASSERT_NE(loaded->GetResult(), nullptr);
  EXPECT_THAT(Area(*loaded->GetResult()), IsAbout(1088.206));
  // The last event still ran after all the others.
  EXPECT_THAT(Dump(*loaded),
              testing::ContainsRegex("Recorded events\nRun +\nGetFrame +-1e\\+300\n(.*\n)*GetFrame +0.5\n"));
}

TEST_F(SweepReplay, AValueThatCouldNotBeReadBackIsNotRecorded) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinite = std::numeric_limits<double>::infinity();
  const struct Case {
    const char* field;
    std::function<void(const SweepPtr&)> set;
  } cases[] = {
      {"SmoothAngleThreshold", [](const SweepPtr& sweep) { sweep->SetSmoothAngleThreshold(kNaN); }},
      {"Recoil distance", [](const SweepPtr& sweep) { Adapter(sweep).SetRecoilParameters(kInfinite, 0); }},
      {"MinimumMeshTolerance", [](const SweepPtr& sweep) { Adapter(sweep).SetMinimumMeshTolerance(kInfinite); }},
      {"AnchorPoint2",
       [](const SweepPtr& sweep) {
         sweep->SetAnchorPoints(kOrigin, {0, kNaN, 0});
       }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.field);
    const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
    row.set(sweep);
    const VekNoxReplayRecord record(*sweep);
    // The outcome of the run does not matter; the refusal is expected from GetBytes.
    VekCatch([&] { sweep->Run(); });
    const VekRef<VekError> error = VekCatch([&] { record.GetBytes(); });
    ASSERT_NE(error, nullptr) << "a recording that no loader could read";
    EXPECT_THAT(error->GetMessage(), HasSubstr(row.field));
  }
}

TEST_F(SweepReplay, ABodyHandedOverForTheSavesLeavesADuplicateThatGoesWithTheSweep) {
  VekBody& box = Box(kOrigin, {2, 3, 4});
  box.SetName("Handed");
  const std::vector<VekDomain*> domains = box.GetDomains();
  // Finds the bodies in the factory whose names start with the given text and end in the
  // duplicate's suffix; an empty text matches the duplicates of all bodies.
  const auto duplicates = [&](std::string_view of = "Handed") {
    std::vector<const VekBody*> found;
    for (const VekGeometry* object : factory.GetObjects(VekGeometricType::kBody)) {
      const std::string& name = object->GetName();
      if (name.ends_with("_DuplicatedForSave") && name.starts_with(of)) found.push_back(VekCast<VekBody>(object));
    }
    return found;
  };
  {
    const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), GuideB());
    korvex::sweep::DebugSaves& saves = static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().saves;
    const std::size_t bodies = factory.GetObjects(VekGeometricType::kBody).size();
    saves.AddExternalBodyToSave(nullptr);
    EXPECT_EQ(factory.GetObjects(VekGeometricType::kBody).size(), bodies);

    saves.AddExternalBodyToSave(&box);
    const std::vector<const VekBody*> found = duplicates();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0], &box);
    // The duplicate is a second body on the very same domains, compared by pointer, and not a copy
    // of the geometry.
    EXPECT_EQ(found[0]->GetDomains(), domains);
    EXPECT_EQ(box.GetDomains(), domains);
    EXPECT_EQ(box.GetName(), "Handed");
    // The extruder hands over its profile and its centre too.
    EXPECT_EQ(sweep->Run(), 0);
    // The run must not duplicate the box a second time.
    EXPECT_EQ(duplicates().size(), 1u);
    // The box's duplicate plus those of the profile and the centre make three.
    EXPECT_GE(duplicates("").size(), 3u);
  }
  // The sweep has gone with its scope. Its duplicates go too, but the domains they shared with the
  // box must survive.
  EXPECT_TRUE(duplicates("").empty());
  EXPECT_EQ(box.GetDomains(), domains);
}

TEST_F(SweepReplay, DebugSavesOpenAgain) {
  const ScratchFolder folder;
  // The variables belong to the process, so they are set for this one run and removed right after
  // it.
  setenv("VekDebugSave", "SweepAndLoft", 1);
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  Run(Sweep(Circle(kOrigin, kX, 2), GuideB()));
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");

  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator((folder / ""))) {
    EXPECT_FALSE(VekLoadModel(factory, file.path()).empty()) << file;
    const std::string name = file.path().filename();
    // Drops the part after the last underscore, which the test leaves open, and keeps an earlier
    // one: the _Run of the working bodies stays in the name.
    names.push_back(name.substr(0, name.rfind('_')));
  }
  EXPECT_THAT(names, testing::UnorderedElementsAre("SweepAndLoftInput", "SweepAndLoftOutput",
                                                   "SweepAndLoftWorkingBodies_Run", "SweepAndLoftWorkingBodies"));
}

}  // namespace
