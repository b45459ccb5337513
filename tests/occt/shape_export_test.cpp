#include <vek/base/file.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <sstream>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "kit/scratch_folder.h"

namespace {

class ShapeExportTest : public KernelTest {
 protected:
  /// The quadratic arc in (u, v) from (0, 0) to (1, 0) that lies `bulge` / 2 off the chord at its middle.
  static VekPNurbsData Arc(double bulge) { return {VekKnotVector::Bezier(2), {{0, 0}, {0.5, bulge}, {1, 0}}}; }

  /// The flat patch (u, v) -> (10 u, 10 v, 0) over the unit square, bounded by a loop whose bottom edge runs along the
  /// x axis in space and on the arc in (u, v), on the same parameter: the two lie up to 5 x `bulge` apart.
  VekBody& PatchWithGap(double bulge) {
    VekFactoryScope scope(factory);
    VekNurbsSurface& patch = *factory.CreateNurbsSurface(
        {VekKnotVector::Bezier(1), VekKnotVector::Bezier(1), {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}}});
    const VekSurParam corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<VekVertex*> vertices;
    for (const VekSurParam& corner : corners) vertices.push_back(VekVertex::Create(factory, patch.EvalPoint(corner)));
    VekEdgeCurve& bottom = *factory.CreateSimCurve(*factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(10, 0, 0)));
    bottom.AddCurve(*factory.CreatePNurbs(patch, Arc(bulge)), VekParamMap::Affine(0.1, 0));
    std::vector<VekOrientedEdge> loop{{VekEdge::Create(bottom, 0, 10, vertices[0], vertices[1]), 1}};
    for (int k = 1; k < 4; ++k) {
      VekPLine& side = *factory.CreatePLine(patch, corners[k], corners[(k + 1) % 4]);
      loop.push_back({VekEdge::Create(side, 0, side.GetLimits().high, vertices[k], vertices[(k + 1) % 4]), 1});
    }
    VekFace& face = *VekFace::Create(patch);
    face.AddLoop(loop);
    return *scope.Keep(VekBody::Create(face));
  }

  /// The largest tolerance of an edge in a BREP file.
  double LargestEdgeTolerance(const std::string& path) {
    std::istringstream lines(VekReadFile(path));
    double largest = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line != "Ed") continue;
      double tolerance = 0;
      lines >> tolerance;
      largest = std::max(largest, tolerance);
    }
    return largest;
  }

  ScratchFolder folder;
};

// An edge's tolerance covers the gap between its curve and its p-curves, 1.2 times over. The gaps of a face are kept
// between exports: an edit of a p-curve must be measured anew.
TEST_F(ShapeExportTest, AnEdgeToleranceFollowsItsPCurveFromOneExportToTheNext) {
  VekBody& square = PatchWithGap(-0.6);
  const std::string path = folder / "square.brep";
  VekSaveModel(path, square);
  EXPECT_NEAR(LargestEdgeTolerance(path), 1.2 * 3, 1e-6);
  VekSaveModel(path, square);
  EXPECT_NEAR(LargestEdgeTolerance(path), 1.2 * 3, 1e-6);
  VekFace& face = *square.GetFaces().front();
  face.GetEdges().front()->GetPCurveOn(face)->curve->As<VekPNurbs>()->Redefine(Arc(-0.2));
  VekSaveModel(path, square);
  EXPECT_NEAR(LargestEdgeTolerance(path), 1.2 * 1, 1e-6);
}

// An edge's range is written with fewer digits than its curve. At parameters of a million and more, a range that ends
// at the curve's last knot could be rounded past it, and the library's own reader would find the range outside the
// curve.
TEST_F(ShapeExportTest, EdgesAtLargeParametersReadBackWithinTheirCurves) {
  struct Span {
    double low, high;
  };
  for (const Span& span :
       {Span{628318.53071795858, 1256637.0614359172}, Span{1234567.8901234567, 2345678.9012345678},
        Span{9876543.2109876543, 19753086.421975309}, Span{-8765432.1098765432, -1234567.8987654321}}) {
    SCOPED_TRACE(span.low);
    for (const int degree : {1, 3}) {
      VekFactoryScope scope(factory);
      std::vector<VekMathPoint> points;
      for (int k = 0; k <= degree; ++k) points.emplace_back(k, k * k % 3, 0);
      VekNurbsCurve& curve = *factory.CreateNurbsCurve({VekKnotVector::Bezier(degree, {span.low, span.high}), points});
      const VekBody& body = *scope.Keep(VekBody::Create(*VekEdge::Create(curve, span.low, span.high)));
      const OcctVerdict verdict = CheckWithOcct(body, false);
      EXPECT_TRUE(verdict.valid) << degree << verdict.faults;
    }
  }
}

}  // namespace
