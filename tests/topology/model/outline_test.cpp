#include <vek/geometry/nurbs_data.h>
#include <vek/topology/tools/topological_operator.h>

#include <functional>
#include <thread>

#include "hand_built.h"

namespace {

// A face keeps its trim loops and boxes once read. These tests read a face, edit something that it is made of, and
// ask again: each answer must be that of the edited face.
class OutlineTest : public HandBuilt {
 protected:
  VekFace& SquareFace() { return *Square().GetFaces().front(); }

  /// The quadratic arc from (0, 0) to (10, 0) that reaches v = bulge / 2 at u = 5.
  static VekPNurbsData Arc(double bulge) { return {VekKnotVector::Bezier(2), {{0, 0}, {5, bulge}, {10, 0}}}; }

  /// The square with its bottom side on that arc.
  VekFace& SquareOnArc(double bulge) {
    VekFace& face = SquareFace();
    face.GetEdges().front()->SetCurve(*factory.CreatePNurbs(*face.GetSurface(), Arc(bulge)), 0, 1);
    return face;
  }

  /// The square whose bottom edge runs on a segment in space, with the arc as its p-curve.
  VekFace& SquareWithArcAsPCurve(double bulge) {
    VekFace& face = SquareFace();
    VekEdgeCurve& curve = *factory.CreateSimCurve(*factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(10, 0, 0)));
    curve.AddCurve(*factory.CreatePNurbs(*face.GetSurface(), Arc(bulge)), VekParamMap::Affine(0.1, 0));
    face.GetEdges().front()->SetCurve(curve, 0, 10);
    return face;
  }

  /// The bilinear patch from (0, 0, 0) to (side, side, 0), in (u, v) the unit square, and one face that covers it.
  static VekNurbsSurfaceData Patch(double side) {
    return {
        VekKnotVector::Bezier(1), VekKnotVector::Bezier(1), {{0, 0, 0}, {0, side, 0}, {side, 0, 0}, {side, side, 0}}};
  }

  VekFace& PatchFace(VekNurbsSurface& surface) {
    const VekSurParam corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<VekOrientedEdge> loop;
    for (int k = 0; k < 4; ++k) {
      VekEdge& edge = Segment(surface, corners[k], corners[(k + 1) % 4]);
      if (k > 0) edge.SetVertex(kVekPositive, *loop.back().cell->GetEndVertex());
      if (k == 3) edge.SetVertex(kVekNegative, *loop.front().cell->GetStartVertex());
      loop.push_back({&edge, kVekPositive});
    }
    return Face(surface, loop);
  }

  /// Twice the signed area inside the segments between the starts of the trims: positive counter-clockwise.
  static double TwiceArea(const VekTrimLoop& loop) {
    double area = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const VekSurParam from = loop[i].GetStartUV(), to = loop[(i + 1) % loop.size()].GetStartUV();
      area += from.u * to.v - to.u * from.v;
    }
    return area;
  }

  /// Reads all that the face keeps.
  static void ReadAll(const VekFace& face) {
    face.GetTrimLoops();
    face.Get2DBoundingBox();
    face.GetBoundingBox();
  }
};

void ExpectBox(const VekSurLimits& box, const VekSurLimits& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(box.u.low, expected.u.low, tolerance);
  EXPECT_NEAR(box.u.high, expected.u.high, tolerance);
  EXPECT_NEAR(box.v.low, expected.v.low, tolerance);
  EXPECT_NEAR(box.v.high, expected.v.high, tolerance);
}

TEST_F(OutlineTest, AnEditOfTheLoopsTheEdgesOrTheirCurvesIsSeen) {
  struct Case {
    const char* edit;
    std::function<VekFace&()> make;
    std::function<void(VekFace&)> change;
    int loops;
    int trims;  ///< in the outer loop
    VekSurLimits box;
  };
  const VekSurLimits square{{0, 10}, {0, 10}};
  const Case cases[] = {
      {"a hole added", [&]() -> VekFace& { return SquareFace(); },
       [&](VekFace& face) {
         VekPCircle& circle = *factory.CreatePCircle(*face.GetSurface(), {5, 5}, 2);
         VekEdge* upper = VekEdge::Create(circle, 0, 2 * VekPI);
         VekEdge* lower = VekEdge::Create(circle, 2 * VekPI, 4 * VekPI, upper->GetEndVertex(), upper->GetStartVertex());
         face.AddLoop(std::vector<VekOrientedEdge>{{lower, -1}, {upper, -1}});
       },
       2, 4, square},
      {"the hole removed", [&]() -> VekFace& { return Washer(); },
       [](VekFace& face) { face.RemoveLoop(*face.GetLoop(2)); }, 1, 4, square},
      {"an edge split in its loop", [&]() -> VekFace& { return SquareFace(); },
       [&](VekFace& face) {
         VekEdge& bottom = *face.GetEdges().front();
         VekTopologicalOperator(factory).SplitEdge(bottom, std::array{bottom.GetLimits().Middle()});
       },
       1, 5, square},
      {"an edge put on another curve",
       [&]() -> VekFace& { return SquareOnArc(0); },
       [&](VekFace& face) {
         face.GetEdges().front()->SetCurve(*factory.CreatePNurbs(*face.GetSurface(), Arc(-8)), 0, 1);
       },
       1,
       4,
       {{0, 10}, {-4, 10}}},
      {"a p-curve redefined",
       [&]() -> VekFace& { return SquareOnArc(0); },
       [](VekFace& face) { face.GetEdges().front()->GetPCurveOn(face)->curve->As<VekPNurbs>()->Redefine(Arc(-6)); },
       1,
       4,
       {{0, 10}, {-3, 10}}},
      {"a p-curve swapped in its edge curve", [&]() -> VekFace& { return SquareWithArcAsPCurve(-6); },
       [&](VekFace& face) {
         VekEdgeCurve& curve = *face.GetEdges().front()->GetCurve();
         curve.RemoveCurve(*curve.GetPCurve(*face.GetSurface()));
         curve.AddCurve(*factory.CreatePLine(*face.GetSurface(), {0, 0}, {10, 0}));
       },
       1, 4, square},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.edit);
    VekFace& face = test.make();
    ReadAll(face);
    test.change(face);
    const std::vector<VekTrimLoop> loops = face.GetTrimLoops();
    ASSERT_EQ(loops.size(), std::size_t(test.loops));
    EXPECT_EQ(loops.front().size(), std::size_t(test.trims));
    ExpectBox(face.Get2DBoundingBox(), test.box, 1e-6);
  }
}

TEST_F(OutlineTest, ReversingTurnsTheLoopsRound) {
  VekFace& washer = Washer();
  ReadAll(washer);
  EXPECT_NEAR(TwiceArea(washer.GetTrimLoops()[0]), 200, 1e-9);
  washer.Reverse();
  EXPECT_NEAR(TwiceArea(washer.GetTrimLoops()[0]), -200, 1e-9);
}

TEST_F(OutlineTest, ALostPCurveFailsTheNextReading) {
  VekFace& face = SquareFace();
  ReadAll(face);
  face.SetSurface(*factory.CreatePlane(VekMathPlane({0, 0, 1}, VekMathK)), 1);
  EXPECT_THAT([&] { face.GetTrimLoops(); }, ThrowsKey("TopObInIncomplete"));
  EXPECT_THAT([&] { face.Get2DBoundingBox(); }, ThrowsKey("TopObInIncomplete"));
}

TEST_F(OutlineTest, ASurfaceEditedInPlaceMovesItsFaces) {
  VekBody& ball = Ball(1);
  const VekFace& near = *ball.GetFaces()[0];
  ReadAll(near);
  near.GetSurface()->SetLimits({{2 * VekPI, 4 * VekPI}, {-VekPIBY2, VekPIBY2}});
  ExpectBox(near.Get2DBoundingBox(), {{2 * VekPI, 2 * VekPI + 1}, {-VekPIBY2, VekPIBY2}});

  VekNurbsSurface& patch = *factory.CreateNurbsSurface(Patch(10));
  const VekFace& face = PatchFace(patch);
  ReadAll(face);
  EXPECT_NEAR(face.GetBoundingBox().GetHigh().x, 10, 1e-9);
  patch.Redefine(Patch(20));
  EXPECT_NEAR(face.GetBoundingBox().GetHigh().x, 20, 1e-9);
  EXPECT_NEAR(face.GetBoundingBox().GetHigh().y, 20, 1e-9);
  ExpectBox(face.Get2DBoundingBox(), {{0, 1}, {0, 1}});
}

// Readers on several threads race to work out and to check the same records. Each thread also edits objects of its
// own factory, so that the clock moves and every reading checks the faces' objects again.
TEST_F(OutlineTest, ThreadsMayReadOneFaceAtOnce) {
  constexpr int kThreads = 4;
  std::vector<const VekFace*> faces;
  for (int k = 0; k < 20; ++k) faces.push_back(&Washer());
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t) {
    readers.emplace_back([&, t] {
      VekGeoFactory own;
      VekLine& line = *own.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(1, 0, 0));
      for (int round = 0; round < 20; ++round) {
        for (const VekFace* face : faces) {
          line.SetLimits({0, 1.0 + round});
          const VekSurLimits box = face->Get2DBoundingBox();
          const VekMathBox space = face->GetBoundingBox();
          const std::vector<VekTrimLoop> loops = face->GetTrimLoops();
          wrong[t] += box.u.high != 10 || space.GetHigh().y != 10 || loops.size() != 2 || loops[1].size() != 2;
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_THAT(wrong, testing::Each(0));
}

}  // namespace
