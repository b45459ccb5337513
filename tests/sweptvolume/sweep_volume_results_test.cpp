/*
 * Checks how swept pieces are sewn into one body and how the bodies of successive motion intervals
 * are merged. The first fixture takes boxes apart into loose faces and hands them to a handler, so
 * expected volumes are exact; the second sweeps a capsule through a two-piece motion and also
 * records the joints between the pieces. Handlers refer to bodies held by the shared factory, so
 * the order of removal matters. A successful merge is expected to empty the handler list and leave
 * one body, which the test then removes itself.
 */
#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/sweep_volume_results.h"

namespace {

using namespace korvex::sweptvolume;

/// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  // Unsets the variable, so a value it had before the scope does not come back.
  ~ScopedEnv() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
};

class SweepVolumeResultsTest : public KernelTest {
 protected:
  // A null ingress or egress stands for a missing end. The pointers own nothing; the bodies live
  // in the factory.
  struct Pieces {
    VekBody* ingress = nullptr;
    std::vector<VekBody*> envelopes;
    VekBody* egress = nullptr;
  };

  /// The faces of a box, which is not kept, as loose bodies that share no cell: the one at the low x as ingress, the
  /// one at the high x as egress, the others as envelope regions; all turned inwards with `inwards`, and without the
  /// egress with `leaky`.
  Pieces BoxPieces(const VekMathPoint& low, const VekMathPoint& high, bool inwards = false, bool leaky = false) {
    const VekBody& box = Box(low, high);
    Pieces pieces;
    for (VekFace* face : box.GetFaces()) {
      // Negating the sign of every face keeps neighbours consistent with each other while the
      // whole shell turns inside out.
      const VekOrientation sign = inwards ? -face->GetOrientationIn(box) : face->GetOrientationIn(box);
      VekBody& alone = *VekBody::Create(*face, sign);
      // The move by a zero vector serves as a copy: `alone` is built on the box's own face, while
      // `loose` has its own cells in the same place.
      VekBody& loose = Moved(alone, VekMathVector());
      factory.Remove(&alone, VekRemoveMode::kWithDependants);
      // The centre's x tells the faces apart. For x from 0 to 10 the ends have their centres at 0
      // and 10, and the four sides at 5.
      const VekMathPoint center = Center(loose);
      if (std::abs(center.x - low.x) < 1e-9) {
        pieces.ingress = &loose;
      } else if (std::abs(center.x - high.x) < 1e-9) {
        if (leaky) {
          factory.Remove(&loose, VekRemoveMode::kWithDependants);
        } else {
          pieces.egress = &loose;
        }
      } else {
        pieces.envelopes.push_back(&loose);
      }
    }
    // The box goes last because the loop walks its faces.
    factory.Remove(&box, VekRemoveMode::kWithDependants);
    return pieces;
  }

  std::unique_ptr<SweepVolumeResultHandler> Handler(const Pieces& pieces) {
    return std::make_unique<SweepVolumeResultHandler>(pieces.ingress, pieces.envelopes, pieces.egress, 1e-3, factory,
                                                      top_data);
  }

  // A failed ASSERT returns from this helper only, so the calling test goes on after a null body.
  static void ExpectBox(const VekBody* body, double volume) {
    ASSERT_NE(body, nullptr);
    EXPECT_THAT(*body, IsValidSolid());
    EXPECT_EQ(body->GetDomains().size(), 1u);
    EXPECT_TRUE(CheckWithOcct(*body).valid);
    EXPECT_NEAR(Volume(*body), volume, 1e-9 * volume);
  }
};

TEST_F(SweepVolumeResultsTest, IngressEnvelopeAndEgressCloseIntoTheVolume) {
  for (const bool inwards : {false, true}) {
    SCOPED_TRACE(inwards);
    const auto handler = Handler(BoxPieces(kOrigin, {10, 20, 30}, inwards));
    CurrVswpTraceLevel() = 0;
    testing::internal::CaptureStdout();
    bool complete = true;
    VekBody* volume = handler->GetResultBody(kClosedVolume, &complete);
    const std::string traces = testing::internal::GetCapturedStdout();
    ExpectBox(volume, 6000);
    EXPECT_TRUE(complete);
    // The message must appear exactly when the faces were turned inwards; the volume is the same
    // 10 x 20 x 30 either way.
    EXPECT_EQ(traces.find("Reversing final body orientation") != std::string::npos, inwards) << traces;
    // A second request gives the same body instead of sewing again.
    EXPECT_EQ(handler->GetResultBody(kClosedVolume), volume);
  }
}

TEST_F(SweepVolumeResultsTest, PartialModesGiveOpenShellsAndOnePieceAsItIs) {
  const Pieces pieces = BoxPieces(kOrigin, {10, 10, 10});
  const auto handler = Handler(pieces);
  for (const int mode : {kEnvelopeAndEgress, kIngressAndEnvelope, kEnvelopePieces}) {
    SCOPED_TRACE(mode);
    const VekBody* shell = handler->GetResultBody(mode);
    ASSERT_NE(shell, nullptr);
    EXPECT_THAT(*shell, IsValidShell());
    // Four sides alone, or four sides and one end. Each shell is removed before the next mode is
    // built from the same handler.
    EXPECT_EQ(shell->GetFaces().size(), mode == kEnvelopePieces ? 4u : 5u);
    EXPECT_EQ(shell->GetDomains().size(), 1u);
    factory.Remove(shell);
  }
  VekBody& face = Face(Rectangle(kOrigin, 4, 5));
  const auto lone =
      std::make_unique<SweepVolumeResultHandler>(&face, std::vector<VekBody*>{}, nullptr, 1e-3, factory, top_data);
  // A single piece comes back as the same pointer, even though an open 4 x 5 face encloses
  // nothing.
  EXPECT_EQ(lone->GetResultBody(kClosedVolume), &face);
}

TEST_F(SweepVolumeResultsTest, AnIncompleteVolumeFailsUnlessItIsToBeKept) {
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const auto handler = Handler(BoxPieces(kOrigin, {10, 10, 10}, false, true));
    EXPECT_TRUE(FailsCleanly([&] { handler->GetResultBody(kClosedVolume); }, "VekKVXVolSwpNoSolid_ERR_2100"));
  }));
  for (const char* keep : {"1", "2"}) {
    SCOPED_TRACE(keep);
    const ScopedEnv env("VSWP_KEEP_INCOMPLETE", keep);
    const auto handler = Handler(BoxPieces(kOrigin, {10, 10, 10}, false, true));
    bool complete = true;
    VekBody* open = handler->GetResultBody(kClosedVolume, &complete);
    ASSERT_NE(open, nullptr);
    EXPECT_THAT(*open, IsValidShell());
    EXPECT_EQ(open->GetFaces().size(), 5u);
    // Both settings return the open shell of five faces, but with "1" the flag turns false while
    // with "2" it is still true.
    EXPECT_EQ(complete, std::string(keep) == "2");
    EXPECT_EQ(handler->GetResultBody(kClosedVolume), open);
  }
}

TEST_F(SweepVolumeResultsTest, MergedVolumesSharingAFaceAreUnited) {
  SweepVolumeResults handlers;
  handlers.push_back(Handler(BoxPieces(kOrigin, {10, 10, 10})));
  handlers.push_back(Handler(BoxPieces({10, 0, 0}, {20, 10, 10})));
  // A null entry between closed volumes is passed over: 1000 + 1000 + 500 gives 2500, and the
  // single domain shows that no inner wall remains.
  handlers.push_back(nullptr);
  handlers.push_back(Handler(BoxPieces({20, 0, 0}, {25, 10, 10})));
  VekBody* merged = MergeSweepVolumeResults(handlers, factory, top_data);
  EXPECT_TRUE(handlers.empty());
  ExpectBox(merged, 2500);
  factory.Remove(merged);
}

TEST_F(SweepVolumeResultsTest, WhereTheUnionFailsTheRestIsSewnOn) {
  // The second interval lacks its ingress, so it has no closed volume of its own; its envelope and egress close
  // against the first volume.
  const auto second = [&] {
    Pieces pieces = BoxPieces({10, 0, 0}, {20, 10, 10});
    // The pointer is cleared as the body is removed, so the handler never sees a removed ingress.
    factory.Remove(std::exchange(pieces.ingress, nullptr));
    return Handler(pieces);
  };
  {
    SweepVolumeResults handlers;
    handlers.push_back(Handler(BoxPieces(kOrigin, {10, 10, 10})));
    handlers.push_back(second());
    VekBody* merged = MergeSweepVolumeResults(handlers, factory, top_data);
    EXPECT_TRUE(handlers.empty());
    ExpectBox(merged, 2000);
    factory.Remove(merged);
  }
  {
    SweepVolumeResults handlers;
    handlers.push_back(Handler(BoxPieces(kOrigin, {10, 10, 10})));
    // Here the null entry stands directly before the open interval, and the merge gives null. The
    // list then keeps its three entries and has to be deleted by the caller.
    handlers.push_back(nullptr);
    handlers.push_back(second());
    EXPECT_EQ(MergeSweepVolumeResults(handlers, factory, top_data), nullptr);
    EXPECT_EQ(handlers.size(), 3u);
    DeleteSweepVolumeResults(nullptr, handlers);
  }
}

TEST_F(SweepVolumeResultsTest, DeletingHandlersKeepsOnlyTheResult) {
  EXPECT_TRUE(LeavesNothingBehind([&] {
    SweepVolumeResults handlers;
    handlers.push_back(Handler(BoxPieces(kOrigin, {10, 10, 10})));
    handlers.push_back(Handler(BoxPieces({20, 0, 0}, {30, 10, 10})));
    VekBody* kept = handlers.front()->GetResultBody(kClosedVolume);
    // The second volume is built only to show that deletion removes it too, since just the first
    // is named as kept.
    handlers.back()->GetResultBody(kClosedVolume);
    DeleteSweepVolumeResults(kept, handlers);
    EXPECT_TRUE(handlers.empty());
    ExpectBox(kept, 1000);
    factory.Remove(kept);
  }));
}

// The capsule (radius 5, 30 long along x) along y, in two motion pieces at different speeds: a stadium prism with
// round ends. Its volume is the capsule's and 200 + 25 pi a unit of length.
class SweepVolumeMergeTest : public KernelTest {
 protected:
  // The rounds take 5 off each end of the 30, leaving a cylinder 20 long and two half balls: 500
  // pi + 500 pi / 3, about 2094.4.
  static constexpr double kCapsuleVolume = 25 * std::numbers::pi * 20 + 4.0 / 3 * std::numbers::pi * 125;
  // The shadow along y is a 20 x 10 rectangle and two half discs of radius 5, about 278.5.
  static constexpr double kSection = 200 + 25 * std::numbers::pi;

  /// The handlers of the motion's pieces through the characteristic-curve engine, and its joints.
  SweepVolumeResults Pieces(const VekMathVector& first, const VekMathVector& second, SweepVolumeJoints& joints) {
    const VekRef<VekBodyMotionImpl> impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddTranslation(first, 1);
    impl->AddTranslation(second, 2);
    const VekBodyMotion motion(impl);
    VekVswpIntervalList pieces;
    const VekCrvLimits limits = impl->GetParameterLimits();
    VolumetricSweepSplitMotion(*impl, {limits.low, limits.high}, 1, pieces, factory.GetTolerance().SmallAngle());
    EXPECT_EQ(pieces.size(), 2u);
    std::vector<double> radii = {5};
    const std::unique_ptr<VswpAxisymBodyDef> capsule =
        VolumetricSweepConvertProfileData({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, radii, 1e-3, factory.GetTolerance());
    SweepVolumeResults handlers;
    for (const VekMathInterval& piece : pieces) {
      // The list is empty only for the first piece, so the joint must be added before the handler:
      // two pieces give one joint, at the start of the second.
      if (!handlers.empty()) joints.joints.push_back(VekVswpPieceJoint::At(*impl, piece.low));
      bool complete = false;
      handlers.push_back(VolumetricSweepCreateEnvelopeSweep(factory, top_data, *capsule, motion, piece,
                                                            factory.GetTolerance().SmallAngle(), 1e-3, complete));
      EXPECT_NE(handlers.back(), nullptr);
    }
    // Both pieces contain the tool at the joint, so when the motion goes on the same way their
    // union is the sum less one tool: 2 (C + 40 S) - C = C + 80 S, about 24378.
    joints.tool_volume = kCapsuleVolume;
    return handlers;
  }

  static void ExpectSolid(const VekBody* body, double volume) {
    ASSERT_NE(body, nullptr);
    EXPECT_THAT(*body, IsValidSolid());
    EXPECT_EQ(body->GetLumps().size(), 1u);
    const OcctVerdict verdict = CheckWithOcct(*body);
    EXPECT_TRUE(verdict.valid);
    // Overlapping pieces could be sewn into a body that crosses itself, so this is asked apart
    // from validity. A tool counted twice would put the volume off by over 8 percent, far beyond
    // the tolerance below.
    EXPECT_FALSE(verdict.self_crossing);
    EXPECT_NEAR(Volume(*body), volume, 1e-3 * volume);
  }
};

TEST_F(SweepVolumeMergeTest, PiecesWhereTheToolGoesOnTheSameWayAreSewn) {
  SweepVolumeJoints joints;
  SweepVolumeResults handlers = Pieces({0, 40, 0}, {0, 40, 0}, joints);
  VekBody* merged = MergeSweepVolumeResults(handlers, factory, top_data, &joints);
  EXPECT_TRUE(joints.sewn);
  EXPECT_TRUE(handlers.empty());
  ExpectSolid(merged, kCapsuleVolume + 80 * kSection);
  factory.Remove(merged);
}

TEST_F(SweepVolumeMergeTest, PiecesThatTurnOrDisagreeWithTheToolAreUnited) {
  {
    // The tool comes back over the first piece: the second lies inside it.
    SweepVolumeJoints joints;
    SweepVolumeResults handlers = Pieces({0, 40, 0}, {0, -40, 0}, joints);
    VekBody* merged = MergeSweepVolumeResults(handlers, factory, top_data, &joints);
    EXPECT_FALSE(joints.sewn);
    // The way back adds nothing, so the result is one piece's volume, about 13236, where the sum
    // less one tool would give 24378.
    ExpectSolid(merged, kCapsuleVolume + 40 * kSection);
    factory.Remove(merged);
  }
  {
    // A shared tool of the wrong measure fails the sew's volume check.
    SweepVolumeJoints joints;
    SweepVolumeResults handlers = Pieces({0, 40, 0}, {0, 40, 0}, joints);
    // One percent of the tool is about 21, under 0.1 percent of the merged volume, so the sew's
    // own check has to be finer than the tolerance in ExpectSolid. The union that follows still
    // gives the right volume.
    joints.tool_volume *= 1.01;
    VekBody* merged = MergeSweepVolumeResults(handlers, factory, top_data, &joints);
    EXPECT_FALSE(joints.sewn);
    ExpectSolid(merged, kCapsuleVolume + 80 * kSection);
    factory.Remove(merged);
  }
}

}  // namespace
