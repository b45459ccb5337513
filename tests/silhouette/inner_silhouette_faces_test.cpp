#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/mesh_files.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "kit/validity.h"
#include "silhouette/projected_area.h"
#include "silhouette/silhouette_test.h"

namespace {

// With the inner type selected, the shadow's faces are cut along the inner silhouettes too: outlines that lie over the
// shadow, with it on both sides. The faces are the same on an infinite screen as on a bounded one around the shadow,
// and together they cover what the outer outlines and the holes' do.
class InnerSilhouetteFaces : public SilhouetteTest {
 protected:
  struct Faces {
    std::string error;
    std::string message;
    std::vector<double> areas;  ///< of the faces, rising
    double Total() const {
      double total = 0;
      for (const double area : areas) total += area;
      return total;
    }
  };
  /// The shadow faces on z = -50, infinite or bounded around the shadow, seen along the view.
  Faces Shadow(const std::vector<const VekBody*>& bodies, const VekMathVector& view, int selection, bool bounded) {
    const Operator op = Silhouette(bodies);
    op->SetViewDirection(view);
    op->SetSilhouetteSelectionMode(selection, 0);
    op->SetShadowScreen(bounded ? &Face(Rectangle({-300, -300, -50}, 600, 600)) : &ScreenBody(-50), 2, 1);
    Faces faces;
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    if (error) {
      faces.error = error->GetKey();
      faces.message = error->GetMessage();
      EXPECT_EQ(op->GetResult(), nullptr);
      return faces;
    }
    const VekBody* result = op->GetResult();
    if (!result) {
      faces.error = "no result";
      return faces;
    }
    EXPECT_THAT(*result, IsValidBody());
    for (const VekFace* face : result->GetFaces()) faces.areas.push_back(Area(*face));
    std::sort(faces.areas.begin(), faces.areas.end());
    return faces;
  }
  /// The shadow on z = -50 along the view of a fine tessellation of the body: the union of its triangles' images
  /// across the view, stretched onto the screen.
  double RasterArea(const VekBody& body, const VekMathVector& view) {
    const std::string path = folder / "fine.stl";
    VekSaveModel(path, body, 1e-4 * body.GetBoundingBox().Diagonal());
    const VekMathDirection across(view);
    return ProjectedArea(*VekReadMeshFile(path), VekMathPlane(kOrigin, across)) / std::abs(across.Dot(kZ));
  }
  ScratchFolder folder;
};

TEST_F(InnerSilhouetteFaces, CutTheShadowAlongTheOutlinesOverIt) {
  // The half cylinder sheet (radius 5 over [0, pi], 10 high) seen along (1, 1, 1) folds along the ruling at 3 pi / 4,
  // which ends on both rims: there the sheet turns over the rims, whose shadow side flips. On the screen (x - z - 50,
  // y - z - 50) the rims sweep along -(10, 10); the bottom rim beyond the fold and the upper part of the end ruling at
  // pi lie over the shadow and cut off the region that the arc over [3 pi / 4, pi] sweeps, of area 50 sqrt 2 - 50.
  VekBody& sheet = Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, 0, kPi)), {0, 0, 10});
  const double total = 50 * std::sqrt(2.0) + 37.5 + 25 * kPi / 4;
  const double swept = 50 * std::sqrt(2.0) - 50;
  // Box a stands over box b, seen from above: its corner over b is an inner outline, and b's edges under it are
  // hidden. The faces are a's square and the rest of b's.
  const VekBody& a = Box({0, 0, 10}, {10, 10, 20});
  const VekBody& b = Box({5, 5, 0}, {15, 15, 5});
  struct Case {
    const char* name;
    std::vector<const VekBody*> bodies;
    VekMathVector view;
    std::vector<double> areas;
  };
  const Case cases[] = {
      {"a sheet whose shadow side flips", {&sheet}, {1, 1, 1}, {swept, total - swept}},
      {"a box over another", {&a, &b}, {0, 0, -1}, {75, 100}},
  };
  for (const Case& c : cases) {
    for (const bool bounded : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (bounded ? " on a bounded screen" : ""));
      const Faces faces = Shadow(c.bodies, c.view, 7, bounded);
      ASSERT_EQ(faces.error, "") << faces.message;
      ASSERT_EQ(faces.areas.size(), c.areas.size());
      for (std::size_t k = 0; k < c.areas.size(); ++k) EXPECT_NEAR(faces.areas[k], c.areas[k], 1e-6 * c.areas[k]);
      // Without the inner type the shadow is one face over the same region.
      const Faces outer = Shadow(c.bodies, c.view, 3, bounded);
      ASSERT_EQ(outer.error, "") << outer.message;
      EXPECT_EQ(outer.areas.size(), 1u);
      EXPECT_NEAR(outer.Total(), faces.Total(), 1e-6 * faces.Total());
    }
  }
}

TEST_F(InnerSilhouetteFaces, CoverTheShadowOfAFineMesh) {
  // Sheets that fold along a line ending on their border, where the shadow side flips, seen askew, and a torus whose
  // near side shows its outline over the far side: the faces with the inner outlines cover the shadow of a fine mesh,
  // holes and all.
  const VekBody& half_cylinder = Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, 0, kPi)), {0, 0, 10});
  const VekBody& half_cone = Revolve(Line({5, 0, 0}, {1, 0, 10}), kOrigin, kZ, kPi);
  const VekBody& saddle = HeightField(10, [](double x, double y) { return 0.1 * (x - 5) * (y - 5); });
  const VekBody& torus = Torus({0, 0, 20}, {0, std::sin(kPi / 3), std::cos(kPi / 3)}, 30, 10);
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector view;
  };
  const Case cases[] = {
      {"half cylinder", &half_cylinder, {1, 2, 1}}, {"half cylinder", &half_cylinder, {-1, 1, 2}},
      {"half cone", &half_cone, {1, 1, 1}},         {"saddle", &saddle, {1, 0.3, 0.2}},
      {"saddle", &saddle, {0.2, -1, 0.4}},          {"tilted torus", &torus, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " along " << c.view.x << ", " << c.view.y << ", " << c.view.z);
    const double raster = RasterArea(*c.body, c.view);
    const Faces faces = Shadow({c.body}, c.view, 7, false);
    ASSERT_EQ(faces.error, "") << faces.message;
    EXPECT_NEAR(faces.Total(), raster, 2e-3 * raster);
  }
}

TEST_F(InnerSilhouetteFaces, AloneBoundNoFace) {
  // The inner outlines of the sheet and of the boxes end on the outer ones: alone they bound no region. As faces that
  // is refused, naming the faces they come from, on either screen; as wires they are given.
  VekBody& sheet = Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, 0, kPi)), {0, 0, 10});
  const VekBody& a = Box({0, 0, 10}, {10, 10, 20});
  const VekBody& b = Box({5, 5, 0}, {15, 15, 5});
  const std::vector<const VekBody*> boxes = {&a, &b};
  for (const auto& [name, bodies, view] :
       {std::tuple{"sheet", std::vector<const VekBody*>{&sheet}, VekMathVector(1, 1, 1)},
        std::tuple{"boxes", boxes, VekMathVector(0, 0, -1)}}) {
    for (const bool bounded : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (bounded ? " on a bounded screen" : ""));
      const Faces faces = Shadow(bodies, view, 4, bounded);
      EXPECT_EQ(faces.error, "TopOpInSilhouetteOperator_ERR_8301");
      EXPECT_NE(faces.message.find("the selected silhouettes bound no region of the shadow on the screen"),
                std::string::npos)
          << faces.message;
      EXPECT_NE(faces.message.find("of input body 1"), std::string::npos) << faces.message;
    }
    const Operator op = Silhouette(bodies);
    op->SetViewDirection(view);
    op->SetSilhouetteSelectionMode(4, 0);
    op->SetShadowScreen(&ScreenBody(-50), 1, 1);
    EXPECT_GT(Length(Run(op)), 0);
  }
}

}  // namespace
