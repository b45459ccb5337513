/*
 * Writes a silhouette operator's input to a stream, loads an operator back from the bytes and
 * compares the two by their text dumps and by the areas they give. Two kinds of bytes are fed to
 * the loader: those that the operator wrote, whole or cut short, and those whose closing settings
 * block was replaced by hand-written fields of a chosen version. Input that cannot be built must
 * load as null. The fixture's helpers carry this path: an operator is made, its stream is edited,
 * the bytes are loaded and the dump is taken.
 */
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/replay.h"
#include "silhouette/silhouette_stream.h"

VEK_LOADER(TopSilhouette);

namespace {

class SilhouetteReplay : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopSilhouette>;
  Operator Silhouette(const std::vector<const VekBody*>& bodies) {
    return Operator(VekCreateTopSilhouette(&factory, &top_data, bodies));
  }

  static std::string DumpOf(VekNoxOperator& op) {
    std::string text;
    VekNoxOutput output(text);
    op.Dump(output);
    return text;
  }

  /// The common part of the operator's stream followed by a block of its own. `settings` must be those that `op` was
  /// given, so that its own block can be told from the common part.
  static std::string WithBlock(VekTopSilhouette& op, const std::function<void(VekNoxStream&)>& fields,
                               const korvex::silhouette::SilhouetteSettings& settings = {}) {
    // The operator's stream ends with its settings block, so the same settings written alone tell
    // how many bytes to drop. If the whole is 300 bytes and the lone block 80, the first 220 are
    // kept.
    VekNoxStream whole;
    op.WriteInput(whole);
    VekNoxStream fresh;
    korvex::silhouette::WriteSilhouetteRecord(fresh, korvex::silhouette::SilhouetteRecord::Of(settings));
    std::string common = whole.GetBytes();
    // Fails when `settings` differ from those of `op`: the lone block is then no longer the tail
    // of the stream, and the cut below would fall in the wrong place.
    EXPECT_TRUE(common.ends_with(fresh.GetBytes()));
    common.resize(common.size() - fresh.GetBytes().size());
    VekNoxStream own;
    own.OpenWriteStreamHeader();
    fields(own);
    own.CloseWriteStreamHeader();
    return common + own.GetBytes();
  }

  // The stream lives only for this call, so the loaded operator is used after its stream is gone.
  // A refused load stays a null pointer that the tests can compare.
  static std::unique_ptr<VekNoxOperator> Load(std::string bytes) {
    VekNoxStream stream(std::move(bytes));
    return std::unique_ptr<VekNoxOperator>(VekLoadTopSilhouette(stream, 1, 1));
  }
};

TEST_F(SilhouetteReplay, ARecordedShadowLoadsInAFreshFactoryToTheSameArea) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathPlane screen;
    std::optional<VekMathPoint> eye;
    unsigned char reverse_side, external_only;
    double area;
  };
  const VekBody& sphere = Sphere(kOrigin, 10);
  // The areas are worked out by hand. Along (1,1,1) the box shows three faces, (200 + 300 + 600) /
  // sqrt(3), about 635.1. The torus reaches 30 + 10 = 40 from its axis, and its hole of radius 20
  // is not taken off because external_only is 1. The sphere gives a disc of radius 10; seen from
  // the eye at z = 26, its shadow on z = -10 would have radius 36 * 10 / 24 = 15, so the expected
  // area tells the two views apart.
  const Case cases[] = {
      {"box along (1,1,1)", &box, VekMathPlane(kOrigin, {1, 1, 1}), {}, 0, 0, 1100 / std::sqrt(3.0)},
      {"torus, outer silhouette only", &torus, VekMathPlane(kOrigin, kZ), {}, 1, 1, std::numbers::pi * 40 * 40},
      // The screen plane's normal is the view, whatever eye was set.
      {"sphere with an eye", &sphere, VekMathPlane({0, 0, -10}, kZ), VekMathPoint(0, 0, 26), 0, 0,
       std::numbers::pi * 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operator op = Silhouette({c.body});
    op->SetProjectionScreenForShadows(c.screen, c.reverse_side, c.external_only);
    if (c.eye) op->SetViewPoint(*c.eye);
    VekNoxStream stream;
    op->WriteInput(stream);
    const std::unique_ptr<VekNoxOperator> loaded = Load(stream.GetBytes());
    ASSERT_NE(loaded, nullptr);
    auto& copy = dynamic_cast<VekTopSilhouette&>(*loaded);
    // The loaded operator must work in a factory of its own, not on the bodies of the fixture's.
    EXPECT_NE(copy.GetFactory(), &factory);
    // Compared before either operator runs, so the dumps show the inputs as set and as read.
    EXPECT_EQ(DumpOf(copy), DumpOf(*op));
    EXPECT_NEAR(Area(copy.RunForResult()), c.area, 1e-6 * c.area);
    EXPECT_NEAR(Area(Run(op)), c.area, 1e-6 * c.area);
  }
}

TEST_F(SilhouetteReplay, ReplaysThroughItsLoaderFoundByName) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  {
    const Operator op = Silhouette({&sphere});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, {1, 2, 3}), 0, 0);
    EXPECT_TRUE(RunsAndReplays(*op));
  }
  {
    // Without a screen: the visible outline from a view direction.
    const Operator op = Silhouette({&sphere});
    // The same direction as the screen's normal above, so that the two cases differ in having a
    // screen and not in the view.
    op->SetViewDirection(VekMathDirection(1, 2, 3));
    EXPECT_TRUE(RunsAndReplays(*op));
  }
}

TEST_F(SilhouetteReplay, ReadsOlderVersionsAndRefusesWhatItCannotBuild) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Silhouette({&sphere});
  // The six doubles are a view point (0, 0, 50) and then a view direction (0, 0, 1). Both are
  // stored whatever the mode; the dumps below show the direction for mode 1 and the point for mode
  // 2.
  const auto view = [](VekNoxStream& s, short version, short mode, short dim) {
    s.WriteShort(version, "iVersion");
    s.WriteShort(mode, "ViewMode");
    s.WriteShort(dim, "ShadowDim");
    for (double value : {0.0, 0.0, 50.0, 0.0, 0.0, 1.0}) s.WriteDouble(value, "");
  };
  {
    // Version 1: the view only.
    const auto loaded = Load(WithBlock(*op, [&](VekNoxStream& s) { view(s, 1, 1, -1); }));
    ASSERT_NE(loaded, nullptr);
    const std::string dump = DumpOf(*loaded);
    EXPECT_NE(dump.find("CylindricalMode\n  View Direction = (0, 0, 1)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("3D Wire Output mode."), std::string::npos) << dump;
  }
  {
    // Version 3 stored the observer's side with the other sign, and a screen plane without its coordinates.
    const auto loaded = Load(WithBlock(*op, [&](VekNoxStream& s) {
      // ShadowBodyDefined is followed directly by the side, without the nine plane coordinates
      // that a version 6 block has. The side stored as 1 must come back as -1.
      view(s, 3, 1, 2);
      s.WriteShort(2, "ShadowBodyDefined");
      s.WriteShort(1, "ScreenViewSide");
      s.WriteShort(0, "SilhouetteSelectionTypes");
    }));
    ASSERT_NE(loaded, nullptr);
    const std::string dump = DumpOf(*loaded);
    EXPECT_NE(dump.find("Observer Shadow Side = -1"), std::string::npos) << dump;
  }
  // A version to come, and a screen body that the inputs do not hold.
  EXPECT_EQ(Load(WithBlock(*op, [&](VekNoxStream& s) { view(s, 7, 1, -1); })), nullptr);
  // The same fields load as version 1 above, so it is the number 0 alone that is refused: the
  // accepted versions have a lower bound too.
  EXPECT_EQ(Load(WithBlock(*op, [&](VekNoxStream& s) { view(s, 0, 1, -1); })), nullptr);
  // The value 1 asks for a screen body from the inputs, but `op` was given just the sphere.
  EXPECT_EQ(Load(WithBlock(*op,
                           [&](VekNoxStream& s) {
                             view(s, 4, 1, 2);
                             s.WriteShort(1, "ShadowBodyDefined");
                             s.WriteShort(1, "ScreenViewSide");
                             s.WriteShort(0, "SilhouetteSelectionTypes");
                           })),
            nullptr);
  {
    // Fields that a reader does not know, after those of its version, are passed over.
    const auto loaded = Load(WithBlock(*op, [&](VekNoxStream& s) {
      // A version 1 block ends with the six doubles of the view, so the short and the double after
      // them are surplus and must leave the view point as it was read.
      view(s, 1, 2, -1);
      s.WriteShort(2, "ShadowBodyDefined");
      s.WriteDouble(1e300, "");
    }));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(DumpOf(*loaded).find("ConicalMode\n  View Point = (0, 0, 50)"), std::string::npos) << DumpOf(*loaded);
  }
  // A block cut short.
  EXPECT_EQ(Load(WithBlock(*op, [&](VekNoxStream& s) { s.WriteShort(6, "iVersion"); })), nullptr);
}

TEST_F(SilhouetteReplay, ReadsTheOldProjectionBodyAndTheStoredTypes) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& screen = Skin(*factory.CreatePlane(VekMathPlane({0, 0, -20}, kZ)));
  const Operator op = Silhouette({&sphere});
  op->SetShadowScreen(&screen, 2, 1);
  // Repeats what SetShadowScreen was given above. With default settings the tail check in
  // WithBlock would fail, since this operator's block describes a screen body.
  korvex::silhouette::SilhouetteSettings settings;
  settings.screen_body = &screen;
  settings.shadow_dim = 2;
  settings.screen_view_side = 1;
  const auto view = [](VekNoxStream& s, short version) {
    s.WriteShort(version, "iVersion");
    s.WriteShort(1, "ViewMode");
    s.WriteShort(2, "ShadowDim");
    for (double value : {0.0, 0.0, 50.0, 0.0, 0.0, 1.0}) s.WriteDouble(value, "");
  };
  {
    // Version 2: the last input was given to the old projection call, which made wires.
    const auto loaded = Load(WithBlock(
        *op,
        [&](VekNoxStream& s) {
          view(s, 2);
          s.WriteShort(1, "ProjectionBodyDefined");
          s.WriteShort(0, "ShadowBodyDefined");
        },
        settings));
    ASSERT_NE(loaded, nullptr);
    const std::string dump = DumpOf(*loaded);
    // The stream holds two bodies, the sphere and the screen. The last becomes the screen, which
    // leaves one input.
    EXPECT_NE(dump.find("Number of input bodies = 1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Shadow Screen Data"), std::string::npos) << dump;
    // The block stores dimension 2, yet the old projection call made wires, so the loaded operator
    // must report 1, and 0 for the side that this version does not store.
    EXPECT_NE(dump.find("Shadow Dim Output = 1\n        Observer Shadow Side = 0"), std::string::npos) << dump;
  }
  {
    // Version 5 holds the stored types after the selection.
    const auto loaded = Load(WithBlock(
        *op,
        [&](VekNoxStream& s) {
          view(s, 5);
          s.WriteShort(1, "ShadowBodyDefined");
          // Here the sign is kept: -1 is read as -1, whereas version 3 turns it round.
          s.WriteShort(-1, "ScreenViewSide");
          s.WriteShort(3, "SilhouetteSelectionTypes");
          s.WriteShort(1, "StoreOutputDomainTypes");
        },
        settings));
    ASSERT_NE(loaded, nullptr);
    const std::string dump = DumpOf(*loaded);
    EXPECT_NE(dump.find("Observer Shadow Side = -1"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" EXTERNAL  INTERNAL \n Store Silhouette Types for Output Domains  =  YES "), std::string::npos)
        << dump;
  }
}

TEST_F(SilhouetteReplay, AScreenPlaneWithoutTwoDirectionsLoadsNothing) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Silhouette({&sphere});
  const VekMathVector x(1, 0, 0), none(0, 0, 0);
  struct Case {
    const char* name;
    VekMathVector first, second;
  };
  // The loader needs two independent directions to get a plane's normal. (1,0,0) and (-2,0,0) have
  // a zero cross product, and 1e-300, though not zero, has a square that underflows to 0 in a
  // double.
  const Case cases[] = {{"no first direction", none, x},
                        {"no second direction", x, none},
                        {"parallel directions", x, VekMathVector(-2, 0, 0)},
                        {"a direction too short to tell", VekMathVector(1e-300, 0, 0), VekMathVector(0, 1, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = WithBlock(*op, [&](VekNoxStream& s) {
      s.WriteShort(6, "iVersion");
      s.WriteShort(1, "ViewMode");
      s.WriteShort(2, "ShadowDim");
      for (double value : {0.0, 0.0, 0.0, 0.0, 0.0, 1.0}) s.WriteDouble(value, "");
      // In version 6 the value 2 is followed by the plane itself: an origin, here (0, 0, -20),
      // then the two directions under test.
      s.WriteShort(2, "ShadowBodyDefined");
      for (double value : {0.0, 0.0, -20.0}) s.WriteDouble(value, "");
      for (const VekMathVector& v : {c.first, c.second})
        for (double value : {v.x, v.y, v.z}) s.WriteDouble(value, "");
      s.WriteShort(1, "ScreenViewSide");
      s.WriteShort(0, "SilhouetteSelectionTypes");
      s.WriteShort(0, "StoreOutputDomainTypes");
    });
    // The bytes are built beforehand, so that the check covers the load alone.
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(Load(bytes), nullptr); }));
  }
}

TEST_F(SilhouetteReplay, AStreamCutAnywhereLoadsNothing) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Silhouette({&sphere});
  op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -10}, kZ), 0, 0);
  op->SetViewPoint({0, 0, 26});
  VekNoxStream stream;
  op->WriteInput(stream);
  const std::string bytes = stream.GetBytes();
  // Covers each proper prefix, from the empty stream to one byte short. The full load afterwards
  // shows that the refusals come from the cut and not from the content.
  for (std::size_t size = 0; size < bytes.size(); ++size) EXPECT_EQ(Load(bytes.substr(0, size)), nullptr) << size;
  EXPECT_NE(Load(bytes), nullptr);
}

}  // namespace
