/*
 * Checks how faces are trimmed, classified and compared with their neighbours, on small HandBuilt
 * bodies whose right answers follow from their coordinates. The classifier takes a point in the
 * (u, v) of a face and says whether it is inside, outside or on a border cell, while the sharpness
 * tools measure the angle between cells that meet. Some tests reverse a face or a shell half way,
 * since some answers must ignore that sign and others must follow it.
 */
#include <vek/topology/tools/check_type.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/tools/sharpness.h>
#include <vek/topology/tools/top_tools.h>

#include "hand_built.h"

namespace {

class FaceTest : public HandBuilt {};

constexpr double kHalfDegree = VekDegreesToRadians(0.5);

TEST_F(FaceTest, LoopsCloseAcrossPolesAndPeriods) {
  for (const double longitude : {0.3, VekPI, 5.5}) {
    SCOPED_TRACE(longitude);
    VekBody& ball = Ball(longitude);
    EXPECT_TRUE(ball.GetFreeEdges().empty());
    // The second turn sees both faces reversed, and every answer must stay the same.
    for (int turn = 0; turn < 2; ++turn) {
      const VekFace& near = *ball.GetFaces()[0];
      const VekFace& far = *ball.GetFaces()[1];
      EXPECT_NEAR(near.Get2DBoundingBox().u.high, longitude, 1e-12);
      // The edge at longitude 0 bounds both faces, but the far face meets it one period later: for
      // 0.3 its box runs from 0.3 to 2 pi.
      EXPECT_NEAR(far.Get2DBoundingBox().u.low, longitude, 1e-12);
      EXPECT_NEAR(far.Get2DBoundingBox().u.high, Vek2PI, 1e-12);
      const VekFaceClassifier in_far(far);
      EXPECT_EQ(in_far.Locate({-0.1, 1.5}).position, VekFacePosition::kInside);
      EXPECT_EQ(in_far.Locate({0.1, 0}).position, VekFacePosition::kOutside);
      // At v = pi / 2 every u is the same pole, so the vertex is found although u = 0.1 belongs to
      // the near face.
      EXPECT_EQ(in_far.Locate({0.1, VekPIBY2}).cell, ball.GetEdges()[0]->GetEndVertex());
      EXPECT_FALSE(VekFaceClassifier(near).Contains(in_far.FindInnerPoint()));
      for (VekFace* face : ball.GetFaces()) face->Reverse();
    }
    EXPECT_TRUE(ball.GetBoundingBox().IsContaining(VekMathBox({-1, -1, -1}, {1, 1, 1}), 1e-6));
  }
}

TEST_F(FaceTest, PointsAreClassifiedAgainstTheTrueCurves) {
  VekFace& washer = Washer();
  const VekFaceClassifier classifier(washer);
  for (double angle = 0.05; angle < Vek2PI; angle += 0.3) {
    const auto at = [&](double radius) {
      return classifier.Locate({5 + radius * std::cos(angle), 5 + radius * std::sin(angle)}, 1e-6).position;
    };
    // The tolerance is 1e-6: 2.00001 clears the rim by 1e-5, 2.0000005 is only 5e-7 away, and
    // 1.99999 is in the hole. A coarse polygon in place of the circle would fail here.
    EXPECT_EQ(at(2.00001), VekFacePosition::kInside);
    EXPECT_EQ(at(2.0000005), VekFacePosition::kOnBorder);
    EXPECT_EQ(at(1.99999), VekFacePosition::kOutside);
  }
  EXPECT_EQ(classifier.Locate({4, -0.0005}).cell, washer.GetEdges()[0]);
  EXPECT_EQ(classifier.Locate({11, 5}).position, VekFacePosition::kOutside);
  // The wide tolerance demands an inner point more than 0.5 away from every border.
  EXPECT_EQ(classifier.Locate(classifier.FindInnerPoint(), 0.5).position, VekFacePosition::kInside);
}

TEST_F(FaceTest, SharpnessDoesNotDependOnTheSignsOfFaces) {
  VekBody& roof = Polyhedron({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, -1}, {2, 1, -1}},
                             {{0, 1, 2}, {0, 2, 3}, {1, 4, 5, 2}});
  const std::vector<VekFace*> faces = roof.GetFaces();
  const VekEdge& diagonal = *faces[0]->GetCommonEdges(*faces[1]).front();
  const VekEdge& ridge = *faces[0]->GetCommonEdges(*faces[2]).front();
  EXPECT_EQ(VekGetConvexity(ridge, roof, kHalfDegree), VekConvexity::kConvex);
  roof.GetSingleShell()->Reverse();
  EXPECT_EQ(VekGetConvexity(ridge, roof, kHalfDegree), VekConvexity::kConcave);
  // Only one face of each pair is flipped now. Its bare normal would give 180 and 135 degrees,
  // where 0 and 45 are wanted.
  faces[0]->Reverse();
  EXPECT_EQ(CheckEdgeSharpness(diagonal, *faces[0], *faces[1], kHalfDegree), VekSharpness::kSmooth);
  EXPECT_NEAR(VekGetCreaseAngle(ridge, *faces[0], *faces[2]), VekPI / 4, 1e-12);

  const VekWire& wire = *Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}).GetSingleWire();
  // Vertices count from 0 and edges from 1, so vertex k joins edges k and k + 1.
  EXPECT_EQ(CheckTangencyContinuity(*wire.GetVertex(1), *wire.GetEdge(2), *wire.GetEdge(1), kHalfDegree),
            VekSharpness::kSmooth);
  EXPECT_NEAR(VekGetTurningAngle(*wire.GetVertex(2), *wire.GetEdge(2), *wire.GetEdge(3)), VekPIBY2, 1e-12);
}

TEST_F(FaceTest, BodiesAreCheckedByKind) {
  VekBody& square = Square();
  EXPECT_TRUE(VekTopCheckType::IsBodyOneDimensionSingleCell(&square, 1, 2, true));
  EXPECT_THAT([&] { VekTopCheckType::IsBodyOneDimensionValid(&square, 1, 1, true); }, ThrowsKey("TopOpInInvalidType"));
  EXPECT_THAT([&] { VekTopCheckType::IsBodyOneDimensionValid(nullptr, 1, 1, true); }, ThrowsKey("TopOpInNull"));
  square.GetSingleShell()->Reverse();
  // The corners run counter-clockwise in x and y, which gives +z, so -1 shows that the shell's
  // reversal is counted.
  EXPECT_EQ(VekTopCheckType::IsBodyShellMonoPlanar(&square)->GetNormal().z, -1);
  EXPECT_FALSE(VekTopCheckType::IsBodyShellMonoPlanar(VekBody::Create(*Ball(1).GetFaces()[0])));
  EXPECT_EQ(VekTopBodyTools::GetDomainBoundingCells(square, 1).size(), 4u);

  VekLine& line = *factory.CreateLine(VekMathO, VekMathI);
  EXPECT_TRUE(
      VekTopTools::GetInfinite(*VekBody::Create(*VekEdge::Create(line, line.GetLimits().low, line.GetLimits().high))));
  EXPECT_FALSE(VekTopTools::GetInfinite(square));
}

}  // namespace
