#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/math/plane.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/replay.h"
#include "silhouette/silhouette_test.h"

VEK_LOADER(TopSilhouette);

namespace {

class SilhouetteRerun : public SilhouetteTest {
 protected:
  using Setter = std::function<void(VekTopSilhouette&)>;

  /// A run of the operator; with `recording`, it is recorded into it.
  Outcome RunOnce(VekTopSilhouette& op, std::string* recording = nullptr) {
    std::optional<VekNoxReplayRecord> record;
    if (recording) record.emplace(op);
    const VekRef<VekError> error = VekCatch([&] { op.Run(); });
    if (recording) *recording = record->GetBytes();
    return Measure(op, error);
  }
};

TEST_F(SilhouetteRerun, AStoppedRunLeavesNothingToTheNextRun) {
  // A sphere of radius 10 over the floor z = -20, seen from above. Stopped at each mark, then run again on the same
  // operator: the rerun gives what a fresh operator with the settings left after a run gives (a screen plane is used
  // up by the stopped run too), and a recording of the rerun replays.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& floor = ScreenBody(-20);
  const double circle = 2 * kPi * 10;
  const double disc = kPi * 100;
  struct Case {
    const char* name;
    Setter set;
    double length, area;  // of the rerun
  };
  const Case cases[] = {
      {"a screen plane, used up by the stopped run",
       [](VekTopSilhouette& op) {
         op.SetViewDirection({0, 0, -1});
         op.SetProjectionScreenForShadows(VekMathPlane({0, 0, -20}, kZ), 0, 0);
       },
       circle, 0},
      {"a screen body that gives the view", [&](VekTopSilhouette& op) { op.SetShadowScreen(&floor, 2, 1); }, circle,
       disc},
      {"a screen body and stored wire types",
       [&](VekTopSilhouette& op) {
         op.SetViewDirection({0, 0, -1});
         op.SetShadowScreen(&floor, 1, 1);
         op.SetSilhouetteSelectionMode(0, 1);
       },
       circle, 0},
      {"an outline",
       [](VekTopSilhouette& op) {
         op.SetViewDirection({1, 2, 3});
       },
       circle, 0},
  };
  for (const Case& c : cases) {
    for (const auto& [stop_at, fails] : {std::pair{60, false}, {70, false}, {80, true}, {90, true}}) {
      SCOPED_TRACE(std::string(c.name) + ", stopped at " + std::to_string(stop_at));
      EXPECT_TRUE(LeavesNothingBehind([&] {
        const Operator op = Silhouette({&sphere});
        c.set(*op);
        bool stop = true;
        op->SetProgressBarFunction([&](int progress, int) { return !stop || progress < stop_at; });
        const Outcome stopped = RunOnce(*op);
        EXPECT_EQ(stopped.error, fails ? "TopOpInSilhouetteOperator_ERR_8301" : "no result");
        EXPECT_EQ(op->GetResult(), nullptr);
        stop = false;
        const std::string recording = RecordRun(*op);
        VekBody* result = op->GetResult();
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(Length(*result), c.length, 1e-6 * c.length);
        EXPECT_NEAR(Area(*result), c.area, 1e-6 * (1 + c.area));
        factory.Remove(result);
        EXPECT_TRUE(ReplaysEqual(recording));
      }));
    }
  }
}

TEST_F(SilhouetteRerun, EachSettingChangedInTurnGivesWhatAFreshOperatorGives) {
  // One operator is run after each change; a fresh operator given all the changes so far runs once. Both agree, run
  // after run, whatever the earlier runs made, failed or used up, and each run of the first replays from its
  // recording.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& floor = ScreenBody(-20);
  const VekBody& wall = Skin(*factory.CreatePlane(VekMathPlane({40, 0, 0}, kX)));
  const std::vector<std::pair<const char*, Setter>> steps = {
      {"a view",
       [](VekTopSilhouette& op) {
         op.SetViewDirection({0, 0, -1});
       }},
      {"a screen body", [&](VekTopSilhouette& op) { op.SetShadowScreen(&floor, 2, 1); }},
      {"a view along the screen",
       [](VekTopSilhouette& op) {
         op.SetViewDirection({1, 0, 0});
       }},
      {"another screen body", [&](VekTopSilhouette& op) { op.SetShadowScreen(&wall, 2, -1); }},
      {"the other side", [&](VekTopSilhouette& op) { op.SetShadowScreen(&wall, 2, 1); }},
      {"wires", [](VekTopSilhouette& op) { op.EnableWireMode(); }},
      {"stored outer types", [](VekTopSilhouette& op) { op.SetSilhouetteSelectionMode(1, 1); }},
      {"an eye",
       [](VekTopSilhouette& op) {
         op.SetViewPoint({0, 0, 26});
       }},
      {"a screen plane",
       [](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(VekMathPlane({0, 0, -20}, kZ), 1, 0);
       }},
      {"the default selection", [](VekTopSilhouette& op) { op.SetSilhouetteSelectionMode(0, 0); }},
      {"a view again",
       [](VekTopSilhouette& op) {
         op.SetViewDirection({1, 2, 3});
       }},
      // The outline then follows the edges of the bodies as they are: a sphere has none there.
      {"no reflect lines", [](VekTopSilhouette& op) { op.DisableReflectLineComputation(); }},
  };
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const Operator op = Silhouette({&sphere});
    // The settings that the runs leave, to give the fresh operator.
    std::vector<Setter> left;
    for (const auto& [name, set] : steps) {
      SCOPED_TRACE(name);
      set(*op);
      std::string recording;
      const Outcome again = RunOnce(*op, &recording);
      // The stream does not carry the reflect-line switch: that run replays with the split.
      if (std::string(name) != "no reflect lines") {
        EXPECT_TRUE(ReplaysEqual(recording));
      }
      const Operator fresh = Silhouette({&sphere});
      for (const Setter& earlier : left) earlier(*fresh);
      set(*fresh);
      const Outcome once = RunOnce(*fresh);
      EXPECT_EQ(again.error, once.error);
      EXPECT_NEAR(again.length, once.length, 1e-9 * (1 + once.length));
      EXPECT_NEAR(again.area, once.area, 1e-9 * (1 + once.area));
      if (std::string(name) != "a screen plane") {
        left.push_back(set);
      } else {
        // The plane replaced the screen body, and the run used the plane up: wires, reversed side, no screen.
        left.push_back([](VekTopSilhouette& op) { op.SetShadowScreen(nullptr, 1, -1); });
      }
    }
  }));
}

TEST_F(SilhouetteRerun, ATakenAndRemovedResultWithStoredTypesIsNoBurdenToTheNextRun) {
  // The caller takes the typed result and removes it; the next run and the operator's end must not touch it. On an
  // exact torus and on its mesh, whose run goes through the polyhedral operator.
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  const VekBody& mesh = MeshBody(TorusMesh(30, 10, 48, 24));
  for (const VekBody* body : {&torus, &mesh}) {
    SCOPED_TRACE(body == &mesh ? "mesh" : "exact");
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const Operator op = Silhouette({body});
      for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -20}, kZ), 0, 0);
        op->EnableWireMode();
        op->SetSilhouetteSelectionMode(3, 1);
        op->Run();
        VekBody* result = op->GetResult();
        ASSERT_NE(result, nullptr);
        // Two circles of radii 40 and 20, or the polygons of the mesh close to them.
        EXPECT_NEAR(Length(*result), 2 * kPi * 60, body == &mesh ? 0.01 * 2 * kPi * 60 : 1e-6 * 2 * kPi * 60);
        std::vector<int> types;
        for (const VekDomain* domain : result->GetDomains()) {
          int type = 0;
          op->GetOutputDomainType(domain, type);
          types.push_back(type);
        }
        std::sort(types.begin(), types.end());
        EXPECT_EQ(types, (std::vector<int>{1, 2}));
        factory.Remove(result);
      }
    }));
  }
}

TEST_F(SilhouetteRerun, ANullInputBodyIsRecordedAndFailsEveryRun) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const Operator op = Silhouette({&sphere, nullptr});
    op->SetViewDirection({1, 2, 3});
    for (int run = 0; run < 2; ++run) {
      std::string recording;
      EXPECT_EQ(VekCatch([&] { recording = RecordRun(*op); }), nullptr);
      EXPECT_EQ(RunOnce(*op).error, "TopOpInSilhouetteOperator_ERR_8301");
    }
  }));
}

TEST_F(SilhouetteRerun, GarbageStreamsLoadNothing) {
  // Seeded random bytes, and a whole recording with each byte in turn flipped: the loader gives an operator or
  // nothing, or throws, and never crashes; what it gives can be dumped.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Silhouette({&sphere});
  op->SetProjectionScreenForShadows(VekMathPlane({0, 0, -10}, kZ), 1, 0);
  op->SetSilhouetteSelectionMode(3, 1);
  VekNoxStream written;
  op->WriteInput(written);
  const std::string bytes = written.GetBytes();
  std::vector<std::string> streams;
  std::mt19937 random(9);
  for (int i = 0; i < 50; ++i) {
    std::string noise(1 + random() % (2 * bytes.size()), '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    streams.push_back(noise);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string flipped = bytes;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    streams.push_back(flipped);
  }
  for (const std::string& garbage : streams) {
    VekNoxStream stream(garbage);
    std::unique_ptr<VekNoxOperator> loaded;
    VekCatch([&] { loaded.reset(VekLoadTopSilhouette(stream, 1, 1)); });
    if (loaded) {
      std::string text;
      VekNoxOutput output(text);
      loaded->Dump(output);
      EXPECT_FALSE(text.empty());
    }
  }
}

}  // namespace

namespace {

TEST_F(SilhouetteRerun, ASettingThatTheStreamCannotHoldIsNotRecordedAsAnother) {
  // The stream holds the settings as shorts. A wider value is refused by the recording, which would otherwise replay
  // another run (a dimension of 65538 read back as 2 casts a shadow where the run failed); the run itself is served
  // as without a recording, and the input dump shows the value as it was set.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& floor = ScreenBody(-20);
  struct Case {
    int dimension, side, types;
    const char* shown;  // in the input dump
  };
  for (const Case& c :
       {Case{65538, 1, 0, "Shadow Dim Output = 65538"}, Case{2, 65537, 0, "Observer Shadow Side = 65537"},
        Case{2, -65535, 0, "Observer Shadow Side = -65535"},
        Case{2, 1, 65539, "Selection Mode =  EXTERNAL  INTERNAL "}}) {
    SCOPED_TRACE(c.shown);
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const Operator op = Silhouette({&sphere});
      op->SetViewDirection({0, 0, -1});
      op->SetShadowScreen(&floor, c.dimension, c.side);
      if (c.types != 0) op->SetSilhouetteSelectionMode(c.types, 0);
      std::string text;
      VekNoxOutput output(text);
      op->Dump(output);
      EXPECT_NE(text.find(c.shown), std::string::npos) << text;
      const Outcome alone = RunOnce(*op);
      EXPECT_THAT([&] { RecordRun(*op); }, ThrowsKey("TopOpIntSilhouetteRecord"));
      const Outcome recorded = RunOnce(*op);
      EXPECT_EQ(recorded.error, alone.error);
      EXPECT_NEAR(recorded.area, alone.area, 1e-9 * (1 + alone.area));
      if (VekBody* result = op->GetResult()) factory.Remove(result);
    }));
  }
  // A screen body that is also an input body: the recording holds it twice, and the replay fails as the run did.
  {
    const Operator both = Silhouette({&sphere, &floor});
    both->SetViewDirection({0, 0, -1});
    both->SetShadowScreen(&floor, 2, 1);
    std::string recording;
    EXPECT_EQ(RunOnce(*both, &recording).error, "TopOpInSilhouetteOperator_ERR_8301");
    EXPECT_TRUE(ReplaysEqual(recording));
  }
  // In range, the same settings record and replay.
  const Operator op = Silhouette({&sphere});
  op->SetViewDirection({0, 0, -1});
  op->SetShadowScreen(&floor, 2, -1);
  op->SetSilhouetteSelectionMode(1, 1 << 16);
  EXPECT_TRUE(RunsAndReplays(*op));
}

}  // namespace

namespace {

TEST_F(SilhouetteRerun, BodiesThatTheCallerRemovesBetweenRunsStayWholeForTheOperator) {
  // The operator holds its bodies and its screen body: the caller may let its own go, and the next runs, a recording
  // and the dump still find them whole; they go with the operator. Exact and mesh.
  for (const bool mesh : {false, true}) {
    SCOPED_TRACE(mesh ? "mesh" : "exact");
    VekBody& body = mesh ? MeshBody(TorusMesh(30, 10, 48, 24)) : Torus(kOrigin, kZ, 30, 10);
    VekBody& floor = ScreenBody(-20);
    const VekTag tags[] = {body.GetPersistentTag(), floor.GetPersistentTag()};
    Outcome first, later;
    {
      const Operator op = Silhouette({&body});
      op->SetViewDirection({0, 0, -1});
      op->SetShadowScreen(&floor, 2, 1);
      first = RunOnce(*op);
      factory.Remove(&floor);
      factory.Remove(&body);
      for (const VekTag tag : tags) EXPECT_NE(factory.GetObjectFromTag(tag), nullptr);
      for (int run = 0; run < 2; ++run) {
        std::string recording;
        later = RunOnce(*op, &recording);
        EXPECT_EQ(later.error, first.error);
        EXPECT_NEAR(later.area, first.area, 1e-9 * first.area);
        EXPECT_TRUE(ReplaysEqual(recording));
      }
      std::string text;
      VekNoxOutput output(text);
      op->Dump(output);
      EXPECT_NE(text.find("Shadow Screen body = "), std::string::npos);
    }
    EXPECT_EQ(first.error, "");
    const double annulus = kPi * (40 * 40 - 20 * 20);  // the mesh's polygons lie a little inside
    EXPECT_NEAR(first.area, annulus, mesh ? 0.01 * annulus : 1e-6 * annulus);
    for (const VekTag tag : tags) EXPECT_EQ(factory.GetObjectFromTag(tag), nullptr);
  }
}

}  // namespace
