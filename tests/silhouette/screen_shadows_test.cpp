#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <random>
#include <string>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "kit/validity.h"
#include "silhouette/silhouette_test.h"

namespace {

class ScreenShadows : public SilhouetteTest {
 protected:
  VekBody& Minus(const VekBody& a, const VekBody& b) {
    return Run(VekNoxCreateDynBoolean(factory, top_data, VekDynBooleanType::kRemoval, a, b));
  }
  const VekBody& HoledBox() { return Minus(Box({-10, -10, 0}, {10, 10, 10}), Cylinder({0, 0, -1}, {0, 0, 12}, 3)); }
  const VekBody& Square(double x0, double y0, double x1, double y1) {
    return Face(Polygon({{x0, y0, -50}, {x1, y0, -50}, {x1, y1, -50}, {x0, y1, -50}}));
  }
};

TEST_F(ScreenShadows, ABoundedScreenIsCutByTheWholeShadow) {
  // The shadow of the box on z = -50 is [-10, 10]^2, with the hole's disc of radius 3 for the holed box. A screen
  // wholly inside the shadow, or sharing a stretch of its border, is shadowed whole, with or without a view.
  const VekBody& box = Box({-10, -10, 0}, {10, 10, 10});
  const VekBody& holed = HoledBox();
  struct Case {
    const char* name;
    const VekBody* body;
    const VekBody* screen;
    double area;
  };
  const Case cases[] = {
      {"inside", &box, &Square(1, 1, 9, 9), 64},
      {"on the border", &box, &Square(2, 1, 10, 9), 64},
      {"a quarter", &box, &Square(0, 0, 10, 10), 100},
      {"across the border", &box, &Square(5, -30, 15, 30), 100},
      {"a quarter of the holed box", &holed, &Square(0, 0, 10, 10), 100 - 9 * kPi / 4},
  };
  for (const Case& c : cases) {
    for (const bool view : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (view ? " with a view" : ""));
      const Operator op = Silhouette({c.body});
      op->SetShadowScreen(c.screen, 2, 1);
      if (view) op->SetViewDirection(VekMathDirection(0, 0, -1));
      const VekBody& shadow = Run(op);
      EXPECT_THAT(shadow, IsValidBody());
      EXPECT_NEAR(Area(shadow), c.area, 1e-6 * c.area);
    }
  }
  // Seen askew the shadow runs to x in [40, 70]: it misses the screen, which is no shadow and leaves nothing.
  const VekBody& screen = Square(5, -30, 15, 30);
  EXPECT_TRUE(FailsCleanly(
      [&] {
        const Operator op = Silhouette({&box});
        op->SetShadowScreen(&screen, 2, 1);
        op->SetViewDirection(VekMathDirection(1, 0, -1));
        op->Run();
      },
      "TopOpInSilhouetteOperator_ERR_8301"));
}

TEST_F(ScreenShadows, ABoundedScreenInTheShadowKeepsItAtAnOldLevel) {
  // Below silhouette level 2 the shadow on a bounded screen comes from its simplification. A screen that shares a
  // stretch of the shadow's border is shadow throughout; one that the outline never reaches gives no result at all,
  // never an empty body.
  const VekRef<VekSoftwareConfiguration> configuration =
      GetNoxSoftwareConfiguration(short(VekNoxVersionLevel_Silhouette_Level2 - 1));
  top_data.SetSoftwareConfiguration(configuration.Get());
  const VekBody& box = Box({-10, -10, 0}, {10, 10, 10});
  for (const auto& [screen, area] : {std::pair{&Square(2, 1, 10, 9), 64.0}, std::pair{&Square(0, 0, 10, 10), 100.0}}) {
    const Operator op = Silhouette({&box});
    op->SetShadowScreen(screen, 2, 1);
    EXPECT_NEAR(Area(Run(op)), area, 1e-6 * area);
  }
  const Operator op = Silhouette({&box});
  op->SetShadowScreen(&Square(1, 1, 9, 9), 2, 1);
  const VekRef<VekError> error = VekCatch([&] { op->Run(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
  top_data.SetSoftwareConfiguration(nullptr);
}

TEST_F(ScreenShadows, RepeatedRunsOnOneOperatorForgetTheLastView) {
  const VekBody& holed = HoledBox();
  const Operator op = Silhouette({&holed});
  std::vector<size_t> counts;
  for (const bool across : {false, true, false, true}) {
    const VekMathVector normal = across ? VekMathVector(1, 0, 0) : VekMathVector(0, 0, 1);
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint() - 100 * normal, normal), 0, 0);
    VekBody& shadow = Run(op);
    EXPECT_NEAR(Area(shadow), across ? 200 : 400 - 9 * kPi, 1e-6 * 400);
    factory.Remove(&shadow);
    counts.push_back(factory.GetObjectCount());
  }
  // What a run leaves with the operator replaces what the run before it left.
  EXPECT_EQ(counts[0], counts[2]);
  EXPECT_EQ(counts[1], counts[3]);
}

TEST_F(ScreenShadows, BodiesWithHolesAgreeWithTheShadowOfAFineMesh) {
  const ScratchFolder folder;
  const VekBody& tube = Minus(Cylinder({0, 0, 0}, {0, 0, 20}, 5), Cylinder({0, 0, -1}, {0, 0, 22}, 2));
  const VekBody& crossed = Minus(Cylinder({0, 0, 0}, {0, 0, 20}, 5), Cylinder({-6, 0, 10}, {12, 0, 0}, 2));
  const VekBody& torus = Torus({1, 2, 3}, VekMathVector(1, 2, 2), 20, 6);
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  int index = 0;
  for (const VekBody* body : {&HoledBox(), &tube, &crossed, &torus}) {
    const std::string path = folder / ("body" + std::to_string(index++) + ".stl");
    VekSaveModel(path, *body, 3e-3);
    const VekBody& mesh = *VekLoadBody(factory, path);
    for (int trial = 0; trial < 3; ++trial) {
      const VekMathVector direction(normal(random), normal(random), normal(random));
      for (const unsigned char external_only : {0, 1}) {
        SCOPED_TRACE(testing::Message() << index << " along " << direction.x << ", " << direction.y << ", "
                                        << direction.z << (external_only ? ", external" : ""));
        double areas[2] = {};
        int k = 0;
        for (const VekBody* cast : {body, &mesh}) {
          const Operator op = Silhouette({cast});
          op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint() - 100 * direction, direction), 0,
                                            external_only);
          areas[k++] = Area(Run(op));
        }
        EXPECT_NEAR(areas[0], areas[1], 1e-3 * areas[1]);
      }
    }
  }
}

}  // namespace

TEST_F(ScreenShadows, BelowLevel6ASideFlipWithInnerSilhouettesSelectedFails) {
  // A half cylinder sheet seen along (1, 1, 1) folds along one ruling, where the face turns over both rims and their
  // shadow side flips. Below level 6, with inner silhouettes among the selected types, the flips are refused with
  // 8301 naming the face; without them the edges at the flips are left inner and the shadow is the region the rim
  // sweeps along the view: on z = -50, 50 sqrt 2 + 37.5 + 25 pi / 4.
  const VekRef<VekSoftwareConfiguration> configuration =
      GetNoxSoftwareConfiguration(short(VekNoxVersionLevel_Silhouette_Level6 - 1));
  top_data.SetSoftwareConfiguration(configuration.Get());
  VekBody& sheet = Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, 0, kPi)), {0, 0, 10});
  for (const int selection : {7, 4, 3}) {
    SCOPED_TRACE(selection);
    const Operator op = Silhouette({&sheet});
    op->SetViewDirection({1, 1, 1});
    op->SetSilhouetteSelectionMode(selection, 0);
    op->SetShadowScreen(&ScreenBody(-50), 2, 1);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    if (selection & 4) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
      EXPECT_NE(error->GetMessage().find("the shadow side flips along a silhouette"), std::string::npos);
      EXPECT_NE(error->GetMessage().find("face 1 of input body 1"), std::string::npos) << error->GetMessage();
      EXPECT_EQ(op->GetResult(), nullptr);
      continue;
    }
    ASSERT_FALSE(error) << error->GetMessage();
    const double area = 50 * std::sqrt(2.0) + 37.5 + 25 * kPi / 4;
    ASSERT_NE(op->GetResult(), nullptr);
    EXPECT_NEAR(Area(*op->GetResult()), area, 1e-6 * area);
  }
  top_data.SetSoftwareConfiguration(nullptr);
}
