#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/sewing/close_operator.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <random>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "kit/validity.h"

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
           {{{0, 0}, {0, 10}, {10, 0}}},                                  // clockwise
           {{{0, 0}, {20, 0}, {20, 10}, {5, -3}, {0, 10}}},               // crossing itself
           {square, {{2, 2}, {4, 2}, {2, 4}}},                            // a hole counter-clockwise
           {square, {{12, 2}, {12, 4}, {14, 2}}},                         // a hole outside
           {square, {{5, 2}, {5, 4}, {11, 3}}},                           // a hole through the border
           {square, {{1, 1}, {1, 8}, {8, 1}}, {{2, 2}, {2, 3}, {3, 2}}},  // a hole in a hole
           {{{0, 0}, {10, 0}, {10, 10}, {0.03, -0.02}}},                  // crossing itself next to a corner
           {square, {{0.02, 1}, {1, 1}, {-0.01, 3}}}}) {                  // a hole just through the border
    const VekBody& face = HandBuilt(plane, loops);
    EXPECT_THAT(face, HasFault(Kind::kLoop));
    EXPECT_FALSE(CheckWithOcct(face, false).valid);
  }
  VekBody& open = HandBuilt(plane, {square});
  open.GetFaces().front()->GetOuterLoop()->RemoveCell(*open.GetEdges().back());
  EXPECT_THAT(open, HasFault(Kind::kDisconnected));
  EXPECT_THAT(*VekBody::Create(*VekFace::Create(plane)), HasFault(Kind::kStructure));
}

// The thin rings of real parts: a polyline round the outer side that lay inside the inner side made it turn backwards.
TEST_F(BodyCheckerTest, AcceptsAThinRingSector) {
  const double from = 16.6_deg, to = 343.4_deg;
  const VekBody& outer = Arc(VekMathPlane(), 20, from, to);
  const VekBody& inner = Arc(VekMathPlane(kOrigin, kX, -kY), 19.95, from, to);  // clockwise
  const auto start = [](const VekBody& wire) { return wire.GetWires().front()->GetStartPoint(); };
  const auto end = [](const VekBody& wire) { return wire.GetWires().front()->GetEndPoint(); };
  const VekBody& ring = Face(Chain({outer, Line(end(outer), start(inner)), inner, Line(end(inner), start(outer))}));
  EXPECT_THAT(ring, IsValidShell());
  const OcctVerdict verdict = CheckWithOcct(ring, false);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

// Two trims may cross by the vertex's gap at a corner: here the bottom edge runs 0.004 past the vertex at (10, 0) and
// the right edge starts 0.003 below it, so they cross 0.004 from the vertex, farther than the resolution.
TEST_F(BodyCheckerTest, AcceptsTrimsCrossingWithinTheGapOfTheirVertex) {
  const double over = 0.004, under = 0.003;
  ASSERT_GT(over, factory.GetResolution());
  const std::array<VekSurParam, 4> corners = {{{0, 0}, {10 + over, 0}, {10, 10}, {0, 10}}};
  std::array<VekVertex*, 4> vertices{};
  for (size_t i = 0; i < corners.size(); ++i) vertices[i] = VekVertex::Create(factory, plane.EvalPoint(corners[i]));
  const std::array<std::pair<VekSurParam, VekSurParam>, 4> sides = {
      {{{0, 0}, {10 + over, 0}}, {{10, -under}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}}};
  std::vector<VekOrientedEdge> edges;
  edges.reserve(sides.size());
  for (size_t i = 0; i < sides.size(); ++i) {
    VekPLine& line = *factory.CreatePLine(plane, sides[i].first, sides[i].second);
    edges.push_back({VekEdge::Create(line, 0, line.GetLimits().high, vertices[i], vertices[(i + 1) % 4])});
  }
  VekFace& face = *VekFace::Create(plane);
  face.AddLoop(edges);
  const VekBody& body = *VekBody::Create(face);
  for (const VekBodyFault& fault : VekCheckBody(body, 0.01)) ADD_FAILURE() << fault.message;
  // The gap is real: with less room than 0.005 it is refused.
  const std::vector<VekBodyFault> tight = VekCheckBody(body, 0.001);
  EXPECT_TRUE(std::ranges::any_of(tight, [](const VekBodyFault& fault) { return fault.kind == Kind::kGap; }));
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
  // A line whose line on the plane crosses it half way: they meet in the middle and part by 0.3 at either end; and
  // one that leaves it at its end only. With the gap allowed at 0.4 the first passes.
  for (const double lean : {-0.3, 0.0}) {
    SCOPED_TRACE(lean);
    VekSimCurve& line = *factory.CreateSimCurve(*factory.CreateLine(VekMathPoint{0, 0, 0}, VekMathPoint{10, 0, 0}));
    line.AddCurve(*factory.CreatePLine(plane, {0, lean}, {10, 0.3}));
    edge.SetCurve(line, 0, 10);
    EXPECT_THAT(body, HasFault(Kind::kPCurve));
    const std::vector<VekBodyFault> loose = VekCheckBody(body, 0.4);
    EXPECT_TRUE(std::ranges::none_of(loose, [](const VekBodyFault& fault) { return fault.kind == Kind::kPCurve; }));
  }
}

TEST_F(BodyCheckerTest, RejectsAnEdgeThatRunsBeyondItsCurve) {
  // A side of the square that runs a ten-thousandth past the end of its line: its end stays within the gap allowed,
  // but the line has no points there. A circle, being periodic, may be run anywhere.
  VekBody& body = HandBuilt(plane, {square});
  VekEdge& edge = *body.GetEdges().front();
  ASSERT_THAT(body, testing::Not(HasFault(Kind::kStructure)));
  edge.SetCurve(*edge.GetCurve(), edge.GetStartParam(), edge.GetCurve()->GetLimits().high + 1e-4);
  EXPECT_THAT(body, HasFault(Kind::kStructure));
  VekVertex* start = VekVertex::Create(factory, {1, 0, 0});
  VekEdge& arc = *VekEdge::Create(*factory.CreateCircle(VekMathPlane(), 1), kPi / 2, 5 * kPi / 2 - 1, start);
  EXPECT_THAT(*VekBody::Create(arc), testing::Not(HasFault(Kind::kStructure)));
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

// A slit from a corner into the square runs in and back out along one edge: the face meets itself there, once.
TEST_F(BodyCheckerTest, RejectsAFaceThatMeetsItselfAlongASlit) {
  const std::array<VekSurParam, 5> points = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}};
  std::array<VekVertex*, 5> vertices{};
  for (size_t i = 0; i < points.size(); ++i) vertices[i] = VekVertex::Create(factory, plane.EvalPoint(points[i]));
  const auto side = [&](size_t from, size_t to) {
    VekPLine& line = *factory.CreatePLine(plane, points[from], points[to]);
    return VekEdge::Create(line, 0, line.GetLimits().high, vertices[from], vertices[to]);
  };
  VekEdge* slit = side(0, 4);
  VekFace& face = *VekFace::Create(plane);
  face.AddLoop(std::vector<VekOrientedEdge>{
      {side(0, 1)}, {side(1, 2)}, {side(2, 3)}, {side(3, 0)}, {slit}, {slit, kVekNegative}});
  std::vector<std::string> seams;
  for (const VekBodyFault& fault : VekCheckBody(*VekBody::Create(face), 0.01)) {
    if (fault.kind == Kind::kSeam) seams.push_back(fault.message);
  }
  EXPECT_THAT(seams, testing::ElementsAre(VekText("face ", face.GetPersistentTag(), " meets itself along edge ",
                                                  slit->GetPersistentTag())));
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

// An edge is degenerate below a tenth of the resolution of length, measured along it.
TEST_F(BodyCheckerTest, FindsEdgesTooShortAlongThem) {
  VekCurve& line = *factory.CreateLine(kOrigin, VekMathPoint{1, 0, 0});
  VekCurve& circle = *factory.CreateCircle(VekMathPlane(), 1);  // its parameter is its length
  const struct {
    VekCurve* curve;
    double length;
    bool degenerate;
  } cases[] = {{&line, 5e-5, true},     {&line, 9.9e-5, true},     {&line, 1.01e-4, false},
               {&circle, 9.9e-5, true}, {&circle, 1.01e-4, false}, {&circle, 3, false}};
  for (const auto& [curve, length, degenerate] : cases) {
    const VekBody& wire =
        *VekBody::Create(*VekEdge::Create(*curve, 0, length, VekVertex::Create(factory, curve->EvalPoint(0)),
                                          VekVertex::Create(factory, curve->EvalPoint(length))));
    EXPECT_EQ(testing::Value(wire, HasFault(Kind::kDegenerate)), degenerate) << length;
  }
}

// The sense of a curved solid and of its voids, which the checker tells from a coarse estimate of what they enclose.
TEST_F(BodyCheckerTest, TellsWhichWayCurvedShellsFace) {
  const VekBody &torus = SkinOf(Torus(kOrigin, kZ, 5, 1)), &ball = SkinOf(Sphere({5, 0, 0}, 0.5));
  const VekBody &thin = SkinOf(Torus(kOrigin, kZ, 50, 0.01)), &hollow = SkinOf(Sphere({50, 0, 0}, 0.005));
  for (const auto& [outer, inner] : {std::pair{&torus, &ball}, std::pair{&thin, &hollow}}) {
    EXPECT_THAT(SolidOf({ShellOf(FacesOf(*outer))}), IsValidSolid());
    EXPECT_THAT(SolidOf({ShellOf(FacesOf(Reversed(*outer)))}), HasFault(Kind::kOrientation));
    EXPECT_THAT(SolidOf({ShellOf(FacesOf(*outer)), ShellOf(FacesOf(*inner))}), HasFault(Kind::kOrientation));
    EXPECT_THAT(SolidOf({ShellOf(FacesOf(*outer)), ShellOf(FacesOf(Reversed(*inner)))}), IsValidSolid());
  }
}

// Walls along a closed spline of many spans, closed by plane caps: whichever way the walls face, the closed solid faces
// away from what it encloses, and the checker tells it turned inside out, from estimates that start on a few spans at a
// time. The volume is the height times the area inside the spline, taken by the shoelace formula over dense samples.
TEST_F(BodyCheckerTest, TellsWhichWayWallsOfManySpansFace) {
  Points points;
  constexpr int kCount = 90;
  for (int k = 0; k < kCount; ++k) {
    const double t = 2 * kPi * k / kCount, radius = 5 + 0.8 * std::sin(7 * t);
    points.push_back({radius * std::cos(t), radius * std::sin(t), 0});
  }
  const VekBody& outline = ClosedSpline(points);
  double twice_area = 0;
  for (const VekCell* cell : outline.GetCells(1)) {
    const VekCurveSpan span = cell->As<VekEdge>()->GetRefSpan();
    constexpr int kSamples = 20000;
    for (int k = 0; k < kSamples; ++k) {
      const VekMathPoint a = span.curve->EvalPoint(span.At(double(k) / kSamples)),
                         b = span.curve->EvalPoint(span.At(double(k + 1) / kSamples));
      twice_area += a.x * b.y - a.y * b.x;
    }
  }
  const double volume = 3 * std::abs(twice_area) / 2;
  VekBody& walls = Extrude(outline, 3 * kZ);
  for (const VekBody* skin : {&walls, &Reversed(walls)}) {
    VekBody& solid = Run(VekCreateCloseOperator(factory, top_data, *skin));
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_NEAR(Volume(solid), volume, 1e-6 * volume);
    // A caller that reads what the check found enclosed has it as closely as the measure.
    double enclosed = 0;
    EXPECT_TRUE(VekCheckBody(solid, {}, enclosed).empty());
    EXPECT_NEAR(enclosed, Volume(solid), 1e-9 * volume);
    std::vector<VekOrientedFace> inside_out;
    for (const VekOrientedFace face : FacesOf(solid)) inside_out.push_back(face.Reversed());
    EXPECT_THAT(SolidOf({ShellOf(inside_out)}), HasFault(Kind::kOrientation));
  }
}

class SelfCrossingTest : public BodyCheckerTest {
 protected:
  /// y = x^3 / 2 for x in [-1, 1], drawn out along z from 0.5 to 2.5: tangent to the plane y = 0 where it crosses it.
  VekBody& TangentSheet() {
    Points cubic;
    for (int k = -8; k <= 8; ++k) cubic.push_back({k / 8.0, std::pow(k / 8.0, 3) / 2, 0.5});
    return Extrude(Spline(cubic), {0, 0, 2});
  }
};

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

// Overlaps just past the resolution, on the curved and flat faces of solids placed apart in one body: the mathematics
// of each placement says which faces cross, and Open CASCADE's search for interfering faces agrees, but where two
// solids only touch, which it counts as interfering.
TEST_F(SelfCrossingTest, FindsShallowOverlaps) {
  const struct {
    const char* name;
    Bodies bodies;
    bool crosses;
    bool touches = false;
  } cases[] = {
      {"spheres 0.03 into each other", {Sphere(kOrigin, 1), Sphere({1.97, 0, 0}, 1)}, true},
      {"spheres 0.03 apart", {Sphere(kOrigin, 1), Sphere({2.03, 0, 0}, 1)}, false},
      {"large spheres 0.03 into each other", {Sphere(kOrigin, 50), Sphere({99.97, 0, 0}, 50)}, true},
      {"boxes 0.002 into each other", {Box(kOrigin, {1, 1, 1}), Box({0.998, 0.2, 0.2}, {2, 0.8, 0.8})}, true},
      {"boxes 0.002 into each other across an edge",
       {Box(kOrigin, {1, 1, 1}), Box({0.998, 0.998, 0.2}, {2, 2, 0.8})},
       true},
      {"boxes side by side", {Box(kOrigin, {1, 1, 1}), Box({1, 0.2, 0.2}, {2, 0.8, 0.8})}, false, true},
      {"boxes 0.002 apart", {Box(kOrigin, {1, 1, 1}), Box({1.002, 0.2, 0.2}, {2, 0.8, 0.8})}, false},
      // Every face of the second box lies on a plane of the first or inside it: nothing passes through.
      {"boxes sharing the planes of four faces", {Box(kOrigin, {2, 2, 2}), Box({1, 0, 0}, {3, 2, 2})}, true},
      {"a box inside another, on its floor", {Box(kOrigin, {4, 4, 4}), Box({1, 1, 0}, {2, 2, 1})}, true},
      {"a sphere on a box", {Box({-2, -2, -2}, {2, 2, 0}), Sphere({0, 0, 1}, 1)}, false, true},
      {"a sphere 0.01 into a box", {Box({-2, -2, -2}, {2, 2, 0}), Sphere({0, 0, 0.99}, 1)}, true},
      {"a sheet tangent to a face where it crosses it", {Box({-2, -2, 0}, {2, 0, 3}), TangentSheet()}, true},
  };
  for (const auto& [name, bodies, crosses, touches] : cases) {
    SCOPED_TRACE(name);
    const VekBody& body = Group(bodies);
    const std::vector<VekBodyFault> faults = VekFindSelfCrossings(body);
    EXPECT_EQ(!faults.empty(), crosses) << testing::PrintToString(faults.size())
                                        << (faults.empty() ? "" : faults.front().message);
    EXPECT_EQ(CheckWithOcct(body, true).self_crossing, crosses || touches);
  }
}

TEST_F(SelfCrossingTest, FindsAFaceThatPassesThroughItself) {
  const VekBody& figure = Extrude(Spline({kOrigin, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}), {0, 0, 3});
  ASSERT_EQ(figure.GetFaces().size(), 1);
  const std::vector<VekBodyFault> faults = VekFindSelfCrossings(figure);
  ASSERT_EQ(faults.size(), 1);
  EXPECT_EQ(faults[0].cell, figure.GetFaces().front());
  EXPECT_THAT(faults[0].message, testing::HasSubstr("through itself"));
}

}  // namespace

namespace {

struct SampleModel {
  const char* name;
  // The file's own tolerance where it is coarser. The hammer's file claims 0.83 for an edge that lies 2.48 off one of
  // its faces, by Open CASCADE's own measure of a curve on a surface, which its checker does not apply.
  double gap = 0.01;
};

class SampleModelCheckTest : public KernelTest, public testing::WithParamInterface<SampleModel> {};

// Each model is sound to Open CASCADE's checker and to ours; the one that Open CASCADE rejects, ours rejects too. Only
// the motor's parts pass through each other, where Open CASCADE's search for interfering faces finds them too.
TEST_P(SampleModelCheckTest, AgreesWithOpenCascade) {
  const VekBody& model = Model(GetParam().name);
  const bool is_valid = CheckWithOcct(model, false).valid;
  EXPECT_EQ(VekCheckBody(model, GetParam().gap).empty(), is_valid) << testing::PrintToString(model);
  EXPECT_EQ(is_valid, std::string(GetParam().name) != "Top.brep");
  // Faces of a file that claims a coarse tolerance may well cross within it.
  const std::optional<double> tolerance = GetParam().gap > 0.01 ? std::optional(GetParam().gap) : std::nullopt;
  const std::vector<VekBodyFault> crossings = VekFindSelfCrossings(model, tolerance);
  EXPECT_EQ(crossings.empty(), std::string(GetParam().name) != "Motor-c.brep")
      << (crossings.empty() ? std::string() : crossings.front().message);
}

INSTANTIATE_TEST_SUITE_P(
    All, SampleModelCheckTest,
    testing::Values(SampleModel{"asahi.brep"}, SampleModel{"Axis_of_bearing.brep"}, SampleModel{"Ball.brep"},
                    SampleModel{"bottle.brep", 0.016}, SampleModel{"Bottom.brep"}, SampleModel{"CrankArm.brep"},
                    SampleModel{"edge.brep"}, SampleModel{"face.brep"}, SampleModel{"face1.brep"},
                    SampleModel{"face2.brep"}, SampleModel{"fuse.brep"}, SampleModel{"hammer.brep", 2.5},
                    SampleModel{"linkrods.step"}, SampleModel{"mal_ecrou.brep"}, SampleModel{"mal_tige.brep"},
                    SampleModel{"mal_vis.brep"}, SampleModel{"MAT.brep"}, SampleModel{"MODERN_Chair_1.brep"},
                    SampleModel{"MODERN_Cooker_1.brep"}, SampleModel{"MODERN_Cooker_1_opened.brep"},
                    SampleModel{"MODERN_Exhaust_1.brep"}, SampleModel{"MODERN_MVCooker_1.brep"},
                    SampleModel{"MODERN_MVCooker_1_opened.brep"}, SampleModel{"MODERN_Refrigerator_1.brep"},
                    SampleModel{"MODERN_Refrigerator_1_opened.brep"}, SampleModel{"MODERN_Sink_1.brep"},
                    SampleModel{"MODERN_Sink_1_opened.brep"}, SampleModel{"MODERN_Table_1.brep"},
                    SampleModel{"Motor-c.brep"}, SampleModel{"Pump_Nut.brep"}, SampleModel{"Pump_TopCover.brep"},
                    SampleModel{"Room.brep"}, SampleModel{"screw.step"}, SampleModel{"shell1.brep"},
                    SampleModel{"solid.brep"}, SampleModel{"terrain.brep"}, SampleModel{"Top.brep"},
                    SampleModel{"wedge_ok.brep"}, SampleModel{"wing.brep"}),
    [](const testing::TestParamInfo<SampleModel>& info) {
      std::string name = info.param.name;
      std::ranges::replace_if(
          name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

class StreamCheckTest : public BodyCheckerTest {};

// A flipped bit may leave a well-formed stream; what it gives must still be sound, or nothing.
TEST_F(StreamCheckTest, DamagedStreamsGiveSoundBodiesOrNone) {
  const std::array<const VekGeometry*, 3> bodies = {&Box(kOrigin, {4, 4, 4}), &Torus(kOrigin, kX, 5, 1),
                                                    &HandBuilt(plane, {square, {{2, 2}, {2, 4}, {4, 2}}})};
  VekNoxStream written;
  WriteGeometryKa(written, bodies);
  const std::string bytes = written.GetBytes();
  std::mt19937 random(7);
  int loaded = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string damaged = bytes;
    damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
    VekGeoFactory other;
    VekNoxStream read(damaged);
    std::vector<VekGeometry*> objects;
    if (VekCatch([&] { objects = ReadGeometryKa(read, other); })) {
      ASSERT_EQ(other.GetObjectCount(), 0u);
      continue;
    }
    ++loaded;
    for (const VekGeometry* object : objects) {
      if (const auto* body = VekCast<VekBody>(object)) {
        ASSERT_THAT(VekCheckBody(*body), testing::IsEmpty());
      }
    }
  }
  EXPECT_GT(loaded, 0);  // some flips only touch numbers that any body may have
}

TEST_F(StreamCheckTest, ABrokenBodyIsRefusedAndLeavesNothing) {
  VekBody& clockwise = HandBuilt(plane, {{{0, 0}, {0, 10}, {10, 0}}});
  ASSERT_THAT(clockwise, HasFault(Kind::kLoop));
  // A flipped bit in an edge's end can take it past the end of its curve, within the gap allowed at its vertex.
  VekBody& overrun = HandBuilt(plane, {square});
  VekEdge& edge = *overrun.GetEdges().front();
  edge.SetCurve(*edge.GetCurve(), edge.GetStartParam(), edge.GetCurve()->GetLimits().high + 1e-4);
  for (const VekBody* body : {&clockwise, &overrun}) {
    VekNoxStream written;
    WriteGeometryKa(written, std::array<const VekGeometry*, 1>{body});
    VekGeoFactory other;
    VekNoxStream read(written.GetBytes());
    EXPECT_TRUE(FailsCleanly([&] { ReadGeometryKa(read, other); }, "StreamInvalidObject"));
    EXPECT_EQ(other.GetObjectCount(), 0u);
  }
}

}  // namespace
