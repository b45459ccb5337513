#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/topology.h>

#include "support/fixtures.h"
#include "support/validity.h"

namespace {

using Kind = VekBodyFaultKind;
using Outline = std::vector<VekSurParam>;

MATCHER_P(HasFault, kind, "") {
  bool found = false;
  for (const VekBodyFault& fault : VekCheckBody(arg, 0.01)) {
    *result_listener << "\n" << fault.message;
    found |= fault.kind == kind;
  }
  return found;
}

class BodyCheckerTest : public KernelTest {
 protected:
  // A face with straight sides in (u, v), taken as given.
  VekBody& HandBuilt(VekSurface& surface, const std::vector<Outline>& outlines) {
    VekFace& face = *VekFace::Create(surface);
    for (const Outline& corners : outlines) {
      std::vector<VekVertex*> vertices;
      for (const VekSurParam& corner : corners)
        vertices.push_back(VekVertex::Create(factory, surface.EvalPoint(corner)));
      std::vector<VekOrientedEdge> edges;
      for (size_t i = 0, next = 1; i < corners.size(); next = (++i + 1) % corners.size()) {
        VekPLine& line = *factory.CreatePLine(surface, corners[i], corners[next]);
        edges.push_back({VekEdge::Create(line, 0, line.GetLimits().high, vertices[i], vertices[next])});
      }
      face.AddLoop(edges);
    }
    return *VekBody::Create(face);
  }

  VekBody& SolidOf(const std::vector<VekShell*>& shells) { return *VekBody::Create(*VekLump::Create(factory, shells)); }
  VekShell* ShellOf(const std::vector<VekOrientedFace>& faces) { return VekShell::Create(factory, faces); }
  static std::vector<VekOrientedFace> FacesOf(const VekBody& body) {
    return body.GetShells().front()->GetOrientedFaces().ToVector();
  }

  VekSurface& plane = *factory.CreatePlane(VekMathPlane());
  const Outline square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
};

TEST_F(BodyCheckerTest, AcceptsSoundBodies) {
  EXPECT_THAT(HandBuilt(plane, {square, {{2, 2}, {2, 4}, {4, 2}}}), IsValidShell());
  EXPECT_THAT(Group({Sphere(kOrigin, 2), Cone(kOrigin, kZ, 0, 1), Torus(kOrigin, kX, 5, 1)}), IsValidSolid(1e-9));
  EXPECT_THAT(Group({Point(kOrigin), SplineS(), SkinX()}), IsValidBody());
  EXPECT_THAT(SkinX(), testing::Not(IsValidSolid()));
}

TEST_F(BodyCheckerTest, RejectsBadLoops) {
  for (const std::vector<Outline>& loops : std::vector<std::vector<Outline>>{
           {{{0, 0}, {0, 10}, {10, 0}}},                                     // clockwise
           {{{0, 0}, {20, 0}, {20, 10}, {5, -3}, {0, 10}}},                  // crossing itself
           {square, {{2, 2}, {4, 2}, {2, 4}}},                               // a hole counter-clockwise
           {square, {{12, 2}, {12, 4}, {14, 2}}},                            // a hole outside
           {square, {{5, 2}, {5, 4}, {11, 3}}},                              // a hole through the border
           {square, {{1, 1}, {1, 8}, {8, 1}}, {{2, 2}, {2, 3}, {3, 2}}}}) {  // a hole in a hole
    EXPECT_THAT(HandBuilt(plane, loops), HasFault(Kind::kLoop));
  }
  VekBody& open = HandBuilt(plane, {square});
  open.GetFaces().front()->GetOuterLoop()->RemoveCell(*open.GetEdges().back());
  EXPECT_THAT(open, HasFault(Kind::kDisconnected));
  EXPECT_THAT(*VekBody::Create(*VekFace::Create(plane)), HasFault(Kind::kStructure));
}

TEST_F(BodyCheckerTest, RejectsMissingAndStrayPCurves) {
  VekBody& body = HandBuilt(plane, {square});
  VekEdge& edge = *body.GetEdges().front();
  edge.SetCurve(*factory.CreateArc(kOrigin, {5, 0, 1}, {10, 0, 0}), 0, 1);
  edge.SetCurve(*edge.GetCurve(), edge.GetCurve()->GetLimits().low, edge.GetCurve()->GetLimits().high);
  EXPECT_THAT(body, HasFault(Kind::kPCurve));
  edge.GetCurve()->AddCurve(*factory.CreatePLine(plane, {0, 0}, {10, 0}),
                            VekParamMap::Through({edge.GetStartParam(), 0}, {edge.GetEndParam(), 10}));
  EXPECT_THAT(body, HasFault(Kind::kPCurve));
}

TEST_F(BodyCheckerTest, RejectsGapsClosedEdgesAndSeams) {
  const VekBody& broken = Chain({Line(kOrigin, {5, 0, 0}), Line({5, 0.05, 0}, {5, 4, 0})});
  EXPECT_THAT(broken, HasFault(Kind::kGap));
  EXPECT_THAT(broken, IsValidWire(0.06));

  VekVertex* start = VekVertex::Create(factory, {1, 0, 0});
  EXPECT_THAT(*VekBody::Create(*VekEdge::Create(*factory.CreateCircle(VekMathPlane(), 1), 0, 2 * kPi, start, start)),
              HasFault(Kind::kSeam));

  // One ring round a cylinder is closed in space, but bounds nothing.
  VekSurface& tube = *factory.CreateCylinder(VekMathAxis(), 1, {0, 5});
  VekPLine& ring = *factory.CreateIsoPLine(tube, VekSurDirection::kV, 0);
  VekEdge* half = VekEdge::Create(ring, 0, kPi, start);
  VekFace& face = *VekFace::Create(tube);
  face.AddLoop(
      std::vector<VekOrientedEdge>{{half}, {VekEdge::Create(ring, kPi, 2 * kPi, half->GetEndVertex(), start)}});
  EXPECT_THAT(*VekBody::Create(face), HasFault(Kind::kSeam));
}

TEST_F(BodyCheckerTest, RejectsBadShellsAndSolids) {
  const VekBody &box = Box(kOrigin, {4, 4, 4}), &core = Box({1, 1, 1}, {2, 2, 2});
  std::vector<VekOrientedFace> faces = FacesOf(box);
  EXPECT_THAT(SolidOf({ShellOf({faces.begin() + 1, faces.end()})}), HasFault(Kind::kOpenSolid));
  EXPECT_THAT(*VekBody::Create(*ShellOf({faces[0], FacesOf(core)[0]})), HasFault(Kind::kDisconnected));
  EXPECT_THAT(SolidOf({ShellOf(FacesOf(Reversed(SkinOf(box))))}), HasFault(Kind::kOrientation));
  EXPECT_THAT(SolidOf({ShellOf(faces), ShellOf(FacesOf(core))}), HasFault(Kind::kOrientation));
  EXPECT_THAT(SolidOf({ShellOf(faces), ShellOf(FacesOf(Reversed(SkinOf(core))))}), IsValidSolid());

  VekFace& fin = *VekFace::Create(*faces[0]->GetSurface(), faces[0]->GetSense());
  fin.AddLoop(faces[0]->GetOrientedEdges());
  faces.push_back({&fin});
  EXPECT_THAT(*VekBody::Create(*ShellOf(faces)), HasFault(Kind::kNonManifold));
  faces.pop_back();
  faces[0] = faces[0].Reversed();
  EXPECT_THAT(*VekBody::Create(*ShellOf(faces)), HasFault(Kind::kOrientation));
}

}  // namespace

class SelfCrossingTest : public BodyCheckerTest {};

TEST_F(SelfCrossingTest, FindsNoneInSoundBodies) {
  for (const VekBody* body : {&Box(kOrigin, {4, 4, 4}), &Sphere(kOrigin, 2), &Torus(kOrigin, kX, 5, 1),
                              &Cylinder(kOrigin, {0, 0, 5}, 1), &Cone(kOrigin, kZ, 0, 1),
                              // faces that meet at a third of a degree
                              &Extrude(Polygon({kOrigin, {10, 0, 0}, {10, 0.06, 0}}), {0, 0, 3}),
                              &Group({Box(kOrigin, {1, 1, 1}), Box({1, 0, 0}, {2, 1, 1})})}) {
    EXPECT_THAT(VekFindSelfCrossings(*body), testing::IsEmpty()) << testing::PrintToString(*body);
  }
}

TEST_F(SelfCrossingTest, FindsFacesThatPassThroughEachOther) {
  const std::vector<VekBodyFault> faults =
      VekFindSelfCrossings(Group({Box(kOrigin, {4, 4, 4}), Box({1, 1, 1}, {3, 3, 6})}));
  // The top of the tall box crosses nothing; each of its four sides crosses the top of the cube.
  EXPECT_EQ(faults.size(), 4);
  for (const VekBodyFault& fault : faults) EXPECT_EQ(fault.kind, Kind::kSelfCrossing) << fault.message;
}

TEST_F(SelfCrossingTest, FindsAFaceThatPassesThroughItself) {
  const VekBody& figure = Extrude(Spline({kOrigin, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}), {0, 0, 3});
  ASSERT_EQ(figure.GetFaces().size(), 1);
  const std::vector<VekBodyFault> faults = VekFindSelfCrossings(figure);
  ASSERT_EQ(faults.size(), 1);
  EXPECT_EQ(faults[0].cell, figure.GetFaces().front());
  EXPECT_THAT(faults[0].message, testing::HasSubstr("through itself"));
}
