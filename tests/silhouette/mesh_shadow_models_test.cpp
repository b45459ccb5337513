#include <korvex/silhouette/top_silhouette.h>
#include <vek/mesh/mesh_files.h>

#include <string>

#include "kit/measures.h"
#include "silhouette/projected_area.h"
#include "silhouette/silhouette_test.h"

namespace {

class MeshShadowOfModels : public MeshShadowTest {};

// An open mesh whose triangles are seen edge-on and folded over each other along its axis: the union of their images,
// measured row by row.
TEST_F(MeshShadowOfModels, OfAnOpenBearingIsTheUnionOfItsTriangles) {
  const TestMesh bearing = VekReadMeshFile(std::string(KORVEX_MODELS_DIR) + "/stl/bearing.stl");
  const VekBody& body = MeshBody(bearing);
  for (const VekMathVector& normal : {kZ, kX, VekMathVector{1, 2, 3}}) {
    SCOPED_TRACE(std::to_string(normal.x) + " " + std::to_string(normal.y) + " " + std::to_string(normal.z));
    const double expected = ProjectedArea(*bearing, VekMathPlane(kOrigin, normal), 20000);
    EXPECT_NEAR(Area(Run(OnPlane(body, normal))), expected, 1e-4 * expected);
  }
}

// Many copies of one body in one place cast the shadow of one.
TEST_F(MeshShadowOfModels, OfManyCopiesIsThatOfOne) {
  const TestMesh bearing = VekReadMeshFile(std::string(KORVEX_MODELS_DIR) + "/stl/bearing.stl");
  std::vector<const VekBody*> copies;
  for (int k = 0; k < 50; ++k) copies.push_back(&MeshBody(bearing));
  const Operator one = OnPlane(*copies.front(), {1, 2, 3});
  const Operator many = Silhouette(copies);
  many->SetProjectionScreenForShadows(VekMathPlane(kOrigin, {1, 2, 3}), 0, 0);
  const double area = Area(Run(one));
  EXPECT_NEAR(Area(Run(many)), area, 1e-9 * area);
}

}  // namespace
