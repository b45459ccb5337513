/*
 * Exercises the frame round a topological operator: who owns the result, what a failure undoes,
 * and how a run is recorded and replayed. Segment is the operator under test, and its length also
 * selects how it fails. Recording stores its input through WriteInput, and the loader at the end
 * reads that back to build a new Segment, whose outcome is compared with the recorded one. The
 * global length_error is added while running but not recorded, so a test can make the replay
 * differ.
 */
#include <vek/geometry/curves.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <stdexcept>

#include "kit/errors.h"
#include "kit/journal.h"
#include "kit/replay.h"

namespace {

// Names no library and lists no operators, since the loader of Segment is part of this program.
class TestReplayFactory : public VekExtNoxReplay {
  void GetSharedlibOfOperator(const char*, char*& library) override { library = nullptr; }
  long GetAvailableOperators(VekListValVekString&) override { return 0; }
};

/// Stands for a change in the software between a recording and its replay.
double length_error = 0;

/// Draws a segment along x from a vertex. Lengths that are not positive choose a way to fail.
class Segment : public VekTopOperator {
 public:
  VEK_META_CLASS(Segment, VekTopOperator);
  // RunOperator compares these exactly with the length after length_error is added, so an error of
  // -1 turns kThrows into kThrowsForeign.
  static constexpr double kThrows = -1;
  static constexpr double kThrowsForeign = -2;
  static constexpr double kRefuses = -3;

  Segment(VekGeoFactory& factory, const VekTopData& top_data, VekVertex& start, double length)
      : VekTopOperator(factory, top_data), start_(&start), length_(length) {}

  VekRef<VekExtNoxReplay> IsRecordable(short&, short&) override { return VekMakeRef<TestReplayFactory>(); }
  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader();
    // The loader reads in this order, the base's input first and then the length, so both must
    // change together. The bare length_ is written, without length_error.
    stream.WriteDouble(length_);
    stream.CloseWriteStreamHeader();
  }

 private:
  // This makes the vertex input number 1, the index under which the loader asks for it.
  void RequireDefinitionOfInputAndOutputObjects() override { AddInputObject(start_); }

  int RunOperator() override {
    const double length = length_ + length_error;
    VekLine& line = *Factory().CreateLine(start_->GetPosition(), VekMathVector{1, 0, 0});
    VekEdge& edge = *VekEdge::Create(line, 0, std::abs(length), start_);
    if (VekNoxJournalList* journal = GetJournal()) {
      // The start vertex is the origin of the creation and not a product of it, because the edge
      // reuses it.
      journal->ReportCreation(start_, {&edge, edge.GetEndVertex()});
      journal->Tass();
    }
    SetResult(VekBody::Create(edge));
    // The failures come last on purpose: by now the edge, the journal entry and the result exist,
    // so the frame has something to undo.
    if (length == kThrows) VekThrow<VekTopOpInError>("TopOpInNegativeLength");
    if (length == kThrowsForeign) throw std::out_of_range("too short");
    return length == kRefuses ? 3 : 0;
  }

  VekRef<VekVertex> start_;
  double length_;
};

class OperatorFrameTest : public testing::Test {
 protected:
  // The global would otherwise carry over into the next test, even when an assertion ended this
  // one early.
  ~OperatorFrameTest() override { length_error = 0; }

  Segment Make(double length) { return Segment(factory_, VekTopData(nullptr, &journal_), *start_, length); }
  std::string Record(double length) {
    Segment segment = Make(length);
    return RecordRun(segment);
  }

  VekGeoFactory factory_;
  VekNoxJournalList journal_;
  // Declared after factory_, because its initializer builds the vertex there.
  VekVertex* start_ = VekBody::Create(*VekVertex::Create(factory_, {1, 2, 3}))->GetVertices().front();
};

TEST_F(OperatorFrameTest, OnlyATakenResultOutlivesItsOperator) {
  const std::size_t before = factory_.GetObjectCount();
  // The operator is a temporary that dies with this statement, and its untaken result must go with
  // it.
  Make(5).Run();
  EXPECT_EQ(factory_.GetObjectCount(), before);

  VekBody& result = Make(5).RunForResult();
  EXPECT_TRUE(result.IsFrozen());
  EXPECT_TRUE(AccountsFor(journal_, result, {start_}));
  factory_.Remove(&result);
  EXPECT_EQ(factory_.GetObjectCount(), before);
}

TEST_F(OperatorFrameTest, AFailedRunLeavesFactoryAndJournalAsTheyWere) {
  // An entry made beforehand tells a journal that is restored from one that is merely emptied.
  journal_.ReportCreation({}, start_);
  const std::vector<VekNoxJournalItem*> items = journal_.GetItems();
  const std::size_t before = factory_.GetObjectCount();
  EXPECT_THAT([&] { Make(Segment::kThrows).Run(); }, ThrowsKey("TopOpInNegativeLength"));
  EXPECT_THAT([&] { Make(Segment::kThrowsForeign).Run(); }, ThrowsKey("TopOpIntUnexpectedException"));
  EXPECT_EQ(Make(Segment::kRefuses).Run(), 3);
  EXPECT_EQ(journal_.GetItems(), items);
  EXPECT_EQ(factory_.GetObjectCount(), before);
}

TEST_F(OperatorFrameTest, SuccessesAndFailuresReplayAlike) {
  for (const double length : {5.0, Segment::kThrows, Segment::kRefuses}) EXPECT_TRUE(ReplaysEqual(Record(length)));
}

TEST_F(OperatorFrameTest, AChangedResultOrOutcomeIsDifferent) {
  const std::string success = Record(5);
  const std::string failure = Record(Segment::kThrows);
  // A result of 5.0005 still counts as equal to 5, while 5.002 does not, so the replay's tolerance
  // lies between the two errors.
  length_error = 0.0005;
  EXPECT_EQ(VekReplay(success).verdict, VekReplayVerdict::kEqual);
  length_error = 0.002;
  EXPECT_EQ(VekReplay(success).verdict, VekReplayVerdict::kDifferent);
  // The recorded length of -1 becomes -2, so the replay also fails, but with another exception
  // than the recorded one.
  length_error = -1;
  EXPECT_EQ(VekReplay(failure).verdict, VekReplayVerdict::kDifferent);
}

TEST_F(OperatorFrameTest, ADamagedRecordingIsReportedAndLeaksNothing) {
  const std::string recording = Record(5);
  const int configurations = VekSoftwareConfiguration::CountOpen();
  for (std::size_t i = 0; i < recording.size(); ++i) {
    // Every proper prefix is tried, beginning with the empty one.
    EXPECT_EQ(VekReplay(recording.substr(0, i)).verdict, VekReplayVerdict::kUnreadable);
    std::string damaged = recording;
    damaged[i] = '\x7f';
    // Only a message is asked for here, not a certain verdict.
    EXPECT_NE(VekReplay(damaged).message, "");
  }
  EXPECT_EQ(VekSoftwareConfiguration::CountOpen(), configurations);
  EXPECT_EQ(VekReplayFile("no/such/file").verdict, VekReplayVerdict::kUnreadable);
}

TEST_F(OperatorFrameTest, AnOperatorThatIsNotRecordableIsSeenThrough) {
  // Does not override IsRecordable, so each record below has to catch the Segment that runs inside
  // it.
  struct Outer : VekTopOperator {
    explicit Outer(Segment& inner) : VekTopOperator(inner.GetFactory(), nullptr), inner_(inner) {}
    int RunOperator() override { return inner_.Run(); }
    Segment& inner_;
  };
  Segment inner = Make(5);
  {
    const VekNoxReplayRecord outermost;
    Outer(inner).Run();
    EXPECT_TRUE(ReplaysEqual(outermost.GetBytes()));
  }
  {
    Outer outer(inner);
    const VekNoxReplayRecord of_outer(outer);
    outer.Run();
    EXPECT_TRUE(ReplaysEqual(of_outer.GetBytes()));
  }
  {
    Segment other = Make(6);
    // This record waits for an operator that never runs, and the run of inner must not be taken
    // for it.
    const VekNoxReplayRecord of_other(other);
    Outer(inner).Run();
    EXPECT_THAT([&] { of_other.GetBytes(); }, ThrowsKey("ReplayNothingRecorded"));
  }
  const VekNoxReplayRecord by_name("Segment");
  Outer(inner).Run();
  EXPECT_TRUE(ReplaysEqual(by_name.GetBytes()));
}

TEST_F(OperatorFrameTest, ARunMayRunItsOwnOperatorAgain) {
  struct Recursive : VekTopOperator {
    Recursive(VekVertex& cell, const VekTopData& top_data) : VekTopOperator(cell.GetFactory(), top_data), cell_(cell) {}
    int RunOperator() override {
      // The outer run gets status 0 and starts a nested one, which gets 1 and goes no deeper.
      // Being nonzero, that status is a failure, so the nested entry is dropped and only the one
      // with info 0 remains.
      const int status = depth_++;
      if (status == 0) Run();
      GetJournal()->ReportCreation({}, cell_, VekNoxJournalInfo(status));
      return status;
    }
    VekVertex& cell_;
    int depth_ = 0;
  };
  Recursive recursive(*start_, VekTopData(nullptr, &journal_));
  recursive.Run();
  // The nested run must hand the operator its own journal back.
  EXPECT_EQ(recursive.GetJournal(), &journal_);
  ASSERT_EQ(journal_.GetItems().size(), 1u);
  EXPECT_EQ(journal_.TrackObjectInfo(*start_), VekNoxJournalInfo(0));
}

TEST(ProgressBar, AChildFillsItsStretchAndHearsTheInterruption) {
  std::vector<int> seen;
  VekNoxProgressBar parent([&](int progress, int) {
    seen.push_back(progress);
    return progress < 60;
  });
  VekNoxProgressBar child(parent, 20, 60);
  EXPECT_TRUE(child.SetProgress(1, 2));
  EXPECT_TRUE(child.SetProgress(0));
  EXPECT_FALSE(child.SetProgress(100));
  // Half of the stretch from 20 to 60 is 40. Going back to 0 reports 40 again, not 20, and the
  // full 100 gives 60, where the callback returns false.
  EXPECT_THAT(seen, testing::ElementsAre(40, 40, 60));
}

}  // namespace

VEK_LOADER(Segment) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) {
    return std::make_unique<Segment>(*input.factory, input.top_data, input.Input<VekVertex>(1), stream.ReadFinite());
  });
}
