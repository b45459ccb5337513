#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/offset_surface.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "kit/errors.h"
#include "kit/measures.h"
#include "kit/meshes.h"
#include "silhouette/silhouette_test.h"

namespace {

constexpr const char* kSwitch = "VekTopSilhouette_ProjectionModeExtendedToPoly";

/// The switch that extends the polyhedral projection is read once a process: each value is tried in a process of its
/// own, where failures are counted and told on the error stream.
class MeshShadowSwitch : public MeshShadowTest {
 protected:
  void Expect(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    ++faults_;
  }
  void ExpectNear(double value, double expected, double tolerance, const std::string& what) {
    Expect(std::abs(value - expected) <= tolerance, what + ": " + std::to_string(value));
  }
  void ExpectKey(const std::function<void()>& run, const std::string& key, const std::string& what) {
    const VekRef<VekError> error = VekCatch(run);
    Expect(error && error->GetKey() == key, what + ": " + (error ? error->GetKey() : std::string("nothing")));
  }
  /// The body's vertices all on the plane z = height.
  void ExpectAtHeight(const VekBody& body, double height, const std::string& what) {
    for (const VekVertex* vertex : body.GetVertices())
      ExpectNear(vertex->GetPosition().z, height, 1e-9, what + " at height");
  }
  /// Runs `check` with the switch at `value`, and requires it to find no fault.
  void WithSwitch(const char* value, const std::function<void()>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [&] {
      setenv(kSwitch, value, 1);
      check();
      // The child leaves with the fixture's factory alive: without the exit handlers, which would take what it holds
      // for leaks.
      std::_Exit(faults_);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "") << value;
  }

  const VekBody& box = MeshBody(BoxMesh(0, 10, 0, 20, 0, 30));
  int faults_ = 0;
};

TEST_F(MeshShadowSwitch, OffRefusesScreensAndSelectionsThatAreNotPlanes) {
  const VekBody& curved = Sphere({0, 0, -50}, 10);
  const Operator on_sphere = Silhouette({&box});
  on_sphere->SetProjectionScreenForShadows(&curved, 0, 0);
  EXPECT_FALSE(on_sphere->Is_PolyInputs_Allowed());
  EXPECT_THAT([&] { on_sphere->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8302"));
  const Operator on_mesh = Silhouette({&box});
  on_mesh->SetProjectionScreenForShadows(&box, 0, 0);
  EXPECT_FALSE(on_mesh->Is_MixedPolyExactInputs_Allowed());
  const Operator bare = Silhouette({&box});
  bare->SetViewDirection({0, 0, -1});
  EXPECT_FALSE(bare->Is_PolyInputs_Allowed());
  EXPECT_THAT([&] { bare->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8302"));
}

TEST_F(MeshShadowSwitch, OneWidensTheSelectionsOnAPlane) {
  WithSwitch("1", [&] {
    // The torus along its axis: its hole alone, as a wire, is the inner 96-gon of radius 20.
    const VekBody& torus = MeshBody(TorusMesh(30, 10, 96, 24));
    const Operator op = OnPlane(torus, kZ);
    op->EnableWireMode();
    op->SetSilhouetteSelectionMode(2, 1);
    Expect(op->Is_PolyInputs_Allowed(), "selection 2 taken");
    VekBody& holes = Run(op);
    Expect(holes.GetWires().size() == 1, "one hole");
    ExpectNear(Length(holes), 96 * 2 * 20 * std::sin(std::numbers::pi / 96), 1e-9 * 126, "the hole's length");
    int type = 0;
    op->GetOutputDomainType(holes.GetDomain(1), type);
    Expect(type == 2, "a hole's type");
    // A union of triangles has no silhouette inside the shadow to give.
    op->SetSilhouetteSelectionMode(7, 0);
    Expect(op->Is_PolyInputs_Allowed(), "selection 7 taken");
    ExpectKey([&] { op->Run(); }, "TopOpIntSilhouetteSelection", "inner silhouettes");
    // Curved screens and no screen still need the switch at 2.
    const Operator on_sphere = Silhouette({&box});
    on_sphere->SetProjectionScreenForShadows(&Sphere({0, 0, -50}, 10), 0, 0);
    ExpectKey([&] { on_sphere->Run(); }, "TopOpInSilhouetteOperator_ERR_8302", "a curved screen");
  });
}

TEST_F(MeshShadowSwitch, TwoOrMoreTakesThePlaneOfAOnePlanarFaceScreen) {
  for (const char* value : {"2", "3"})
    WithSwitch(value, [&] {
      // A bounded face below the box, and a face on a plane offset by 3 above z = -5, a plane in all but its form:
      // their planes take the faces of the shadow, beyond the faces' own borders.
      const VekBody& bounded = Face(Rectangle({2, 2, -5}, 3, 3));
      const VekBody& offset = Skin(*factory.CreateOffsetSurface(*factory.CreatePlane(VekMathPlane({0, 0, -5}, kZ)), 3));
      for (const auto& [screen, height] : {std::pair{&bounded, -5.0}, {&offset, -2.0}}) {
        const std::string what = "a screen at " + std::to_string(height);
        const Operator op = Silhouette({&box});
        op->SetProjectionScreenForShadows(screen, 0, 0);
        Expect(op->Is_PolyInputs_Allowed(), what + " taken");
        VekBody& shadow = Run(op);
        Expect(shadow.GetFaces().size() == 1, what + ": faces");
        ExpectNear(Area(shadow), 200, 1e-9 * 200, what + ": the footprint");
        ExpectAtHeight(shadow, height, what);
      }
    });
}

TEST_F(MeshShadowSwitch, TwoOrMoreCastsWiresOnAPlaneBehindTheBoxWithoutAUsableScreen) {
  for (const char* value : {"2", "3"})
    WithSwitch(value, [&] {
      // Seen down z, the plane behind the box's middle (5, 10, 15) by its height: z = -15. The outline 10 x 20.
      const VekBody& curved = Sphere({0, 0, -50}, 10);
      for (const bool screen : {true, false}) {
        const std::string what = screen ? "a curved screen" : "no screen";
        const Operator op = Silhouette({&box});
        if (screen) op->SetProjectionScreenForShadows(&curved, 0, 0);
        op->SetViewDirection({0, 0, -1});
        op->SetSilhouetteSelectionMode(0, 1);
        Expect(op->Is_PolyInputs_Allowed(), what + " taken");
        VekBody& wires = Run(op);
        Expect(wires.GetFaces().empty() && wires.GetWires().size() == 1, what + ": one wire");
        ExpectNear(Length(wires), 60, 1e-9 * 60, what + ": the outline");
        ExpectAtHeight(wires, -15, what);
        int type = 0;
        op->GetOutputDomainType(wires.GetDomain(1), type);
        Expect(type == 1, what + ": the outline's type");
      }
      {
        // Without a view the bodies are seen along x: the plane x = 5 + 10 takes the 20 x 30 side.
        const Operator op = Silhouette({&box});
        VekBody& wires = Run(op);
        ExpectNear(Length(wires), 100, 1e-9 * 100, "along x");
        for (const VekVertex* vertex : wires.GetVertices()) ExpectNear(vertex->GetPosition().x, 15, 1e-9, "x");
      }
      {
        // From an eye above: the plane faces the eye, through the point behind the box's middle along the ray.
        const Operator op = Silhouette({&box});
        op->SetViewPoint({5, 10, 60});
        VekBody& wires = Run(op);
        // The ray (0, 0, -1) from the eye through the middle: z = -15 again. The top at 30 is 30 from the eye, the
        // plane 75: enlarged 2.5 times.
        ExpectNear(Length(wires), 2.5 * 60, 1e-9 * 150, "from an eye");
        ExpectAtHeight(wires, -15, "from an eye");
      }
      // A polyhedral screen body is no plane either.
      const Operator on_mesh = Silhouette({&box});
      on_mesh->SetProjectionScreenForShadows(&box, 0, 0);
      on_mesh->SetViewDirection({0, 0, -1});
      Expect(on_mesh->Is_MixedPolyExactInputs_Allowed(), "a polyhedral screen taken");
      ExpectNear(Length(Run(on_mesh)), 60, 1e-9 * 60, "on a polyhedral screen");
    });
}

}  // namespace
