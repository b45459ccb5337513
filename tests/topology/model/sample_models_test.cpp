/*
 * Checks rules that relate the parts of a body to one another, on models from files, so that no
 * expected numbers have to be listed. Each test takes the body named by its parameter, walks its
 * faces or vertices, and holds the trim loops, the classifier and the edge splitting against each
 * other.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/tools/topological_operator.h>

#include "kit/fixtures.h"

namespace {

class SampleModelTest : public KernelTest, public testing::WithParamInterface<const char*> {
 protected:
  const VekBody& body = Model(GetParam());
};

/// The area that a loop encloses in (u, v), positive when it turns counter-clockwise.
double SignedArea(const VekTrimLoop& loop) {
  double area = 0;
  // Starting from the end of the last trim closes the polygon, so the first step adds no stray
  // area.
  VekSurParam reached = loop.back().GetEndUV();
  for (const VekTrim& trim : loop) {
    for (int step = 0; step <= 64; ++step) {
      const VekSurParam next = trim.GetUV(trim.span.At(step / 64.0));
      area += std::exchange(reached, next).Cross(next) / 2;
    }
  }
  return area;
}

TEST_P(SampleModelTest, OutlinesHaveTheirFaceOnTheLeft) {
  for (const VekFace* face : body.GetFaces()) {
    const std::vector<VekTrimLoop> loops = face->GetTrimLoops();
    // Multiplying by the sense undoes the turn of a reversed face: the first loop must then be
    // positive and each later one, a hole, must not.
    for (std::size_t i = 0; i < loops.size(); ++i) EXPECT_EQ(SignedArea(loops[i]) * face->GetSense() > 0, i == 0);
    const VekFaceClassifier classifier(*face);
    EXPECT_EQ(classifier.Locate(classifier.FindInnerPoint(), 1e-5).position, VekFacePosition::kInside);
    for (const VekEdge* edge : face->GetEdges()) {
      EXPECT_EQ(classifier.Locate(face->GetParamOn(*edge, edge->GetLimits().Middle())).cell, edge);
    }
  }
}

TEST_P(SampleModelTest, EachFaceRoundAVertexLiesBetweenConsecutiveEdges) {
  for (const VekVertex* vertex : body.GetVertices()) {
    const std::vector<VekEdge*> edges = vertex->GetEdges(body);
    const std::vector<VekFace*> faces = vertex->GetFaces(body);
    // The loop below indexes both lists with k, so a mismatch has to stop the test.
    ASSERT_EQ(edges.size(), faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k) {
      EXPECT_EQ(faces[k]->GetSideOf(*edges[k]) * faces[k]->GetOrientationIn(body), edges[k]->GetSideOf(*vertex));
      // The modulo closes the ring: of three faces, the last must include edges 2 and 0.
      EXPECT_TRUE(faces[k]->Includes(*edges[(k + 1) % edges.size()]));
    }
  }
}

TEST_P(SampleModelTest, PiecesOfADiagonalAreWhollyOnOrOffTheirFace) {
  for (const VekFace* face : body.GetFaces()) {
    const VekSurLimits box = face->Get2DBoundingBox();
    VekPLine& diagonal = *factory.CreatePLine(*face->GetSurface(), box.At(0, 0.1), box.At(1, 0.8));
    const VekFaceClassifier classifier(*face);
    VekEdge& whole = *VekEdge::Create(diagonal, 0, diagonal.GetLimits().high);
    for (const VekEdgePiece& piece : VekTopologicalOperator(factory).SplitEdge(whole, *face)) {
      for (int step = 0; step <= 20; ++step) {
        // The pieces keep the parameters of the diagonal, so it can be evaluated at their limits.
        // Their ends lie where the diagonal meets the border, hence kOnBorder is accepted too.
        const VekFacePosition found =
            classifier.Locate(diagonal.EvalUV(piece.edge->GetLimits().At(step / 20.0)), 0.002).position;
        EXPECT_THAT(found, testing::AnyOf(piece.position, VekFacePosition::kOnBorder));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, SampleModelTest, testing::Values("screw.step", "Pump_Nut.brep", "bottle.brep"));

}  // namespace
