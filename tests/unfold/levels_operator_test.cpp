#include <korvex/unfold/shell_unfold.h>
#include <vek/base/configuration.h>
#include <vek/base/diagnosis.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/topology.h>
#include <vek/topology/vertex_domain.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"
#include "unfold/unfold_shapes.h"

namespace {

// The unfold operator at older kernel levels, against the newest.
class UnfoldLevels : public KernelTest {
 protected:
  using Unfold = std::unique_ptr<VekTopShellUnfold>;

  Unfold CreateAt(VekBody& body, short level) {
    VekTopData& data = level_data_.emplace_back(top_data);
    data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    return Unfold(VekCreateTopShellUnfold(&factory, &data, &body, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  }

  static double FreeBorderLength(const VekBody& body) {
    double length = 0;
    for (const VekEdge* edge : body.GetFreeEdges()) length += Length(*edge);
    return length;
  }

  /// Laid into z = 0: every point there, and valid.
  VekBody& RunInGround(VekTopShellUnfold& unfold) {
    unfold.SetUnfoldLocation(factory.CreatePlane(VekMathPlane(kOrigin, kX, kY)), nullptr);
    VekBody& flat = Run(unfold);
    for (const VekMathPoint& point : SamplePoints(flat, 16)) EXPECT_NEAR(point.z, 0, 1e-6);
    const OcctVerdict verdict = CheckWithOcct(flat);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing) << verdict.faults;
    return flat;
  }

  static bool HasVertexAt(const VekBody& body, const VekMathPoint& point) {
    return std::ranges::any_of(body.GetVertices(),
                               [&](const VekVertex* v) { return v->GetPosition().DistanceTo(point) < 1e-4; });
  }

 private:
  std::vector<VekTopData> level_data_;
};

// A plate of 30 x 20 in z = 0 made of two faces that meet along x = 15.
TEST_F(UnfoldLevels, PlacesByAnInitialPlaneOnTwoFacesOnlyFromTheAveragingLevel) {
  VekBody& sheet = Extrude(Chain({Line(kOrigin, {15, 0, 0}), Line({15, 0, 0}, {30, 0, 0})}), {0, 20, 0});
  ASSERT_EQ(sheet.GetFaces().size(), 2u);
  const short newest = GetHDXNoxLevel();
  const short older = VekNoxVersionLevel_Unfold_AveragePositioningOnMulitFaces - 1;
  const auto place = [&](short level, const VekMathPoint& origin) {
    Unfold unfold = CreateAt(sheet, level);
    EXPECT_EQ(unfold->SetInitialLocation(VekMathPlane(origin, kX, kY), nullptr), 0);
    return unfold;
  };
  // On the edge between the faces: the mean of both flat frames, which agree, keeps the plate where it is; the older
  // positioning refuses a second parallel face.
  Unfold averaged = place(newest, {15, 10, 0});
  const VekBody& flat = Run(averaged);
  for (const VekMathPoint& corner : {VekMathPoint(0, 0, 0), VekMathPoint(15, 0, 0), VekMathPoint(30, 20, 0)})
    EXPECT_TRUE(HasVertexAt(flat, corner)) << corner.x << " " << corner.y;
  Unfold refused = place(older, {15, 10, 0});
  EXPECT_TRUE(FailsCleanly([&] { refused->Run(); }, "TopOpInSurfaceUnfoldIniPlaneHasMultiSupport_ERR_7668"));
  // Inside one face both levels place alike.
  for (const short level : {newest, older}) {
    SCOPED_TRACE(level);
    Unfold inside = place(level, {7, 10, 0});
    const VekBody& placed = Run(inside);
    for (const VekMathPoint& corner : {VekMathPoint(0, 0, 0), VekMathPoint(15, 20, 0), VekMathPoint(30, 0, 0)})
      EXPECT_TRUE(HasVertexAt(placed, corner)) << corner.x << " " << corner.y;
  }
}

// z = t (2u - 1)(2v - 1) over a x b, twisted little enough to be laid flat. Its normal is
// (-2 t b (2v - 1), -2 t a (2u - 1), a b): along the lines of constant u the tangent plane turns most at u = 1/2, by
// 2 atan(2t / a), along those of constant v most at v = 1/2, by 2 atan(2t / b). A turn beyond the angular resolution
// (half a degree) while the sheet stays developable within the tolerance, |K| D^3 = (4t / ab)^2 (a^2 + b^2)^(3/2)
// below 1e-4, needs a small sheet: 0.3 x 0.25 with t = 7e-4 turns by 0.535 degrees and has a defect of 8.3e-5.
TEST_F(UnfoldLevels, WarnsOfATwistedRulingFromItsLevel) {
  constexpr double kA = 0.3, kB = 0.25, kTwist = 7e-4;
  VekBody& sheet = Skin(*PolynomialPatch(
      factory, [](double u, double v) { return VekMathPoint(kA * u, kB * v, kTwist * (2 * u - 1) * (2 * v - 1)); }, 1,
      1));
  const auto warnings = [&](short level, VekNoxWarning mode) {
    Unfold unfold = CreateAt(sheet, level);
    unfold->SetWarningMode(mode);
    Run(unfold);
    return unfold->GetWarnings();
  };
  const std::vector<VekRef<VekNoxDiagnosis>> found = warnings(GetHDXNoxLevel(), VekNoxWarning::kOn);
  ASSERT_EQ(found.size(), 1u);
  const VekNoxDiagnosis& warning = *found.front();
  EXPECT_EQ(warning.GetKey(), "TopOpInSurfaceUnfoldRuledNonCstTgtPlaneOnRule_ERR_7669");
  ASSERT_EQ(warning.GetLocation().size(), 1u);
  const std::vector<VekEdge*> ruling = warning.GetLocation().front()->GetEdges();
  ASSERT_EQ(ruling.size(), 1u);
  const VekMathPoint a = ruling.front()->GetStartVertex()->GetPosition();
  const VekMathPoint b = ruling.front()->GetEndVertex()->GetPosition();
  // Both families of iso-curves are straight: the rulings of constant u turn least, and the worst of them runs
  // across the sheet's middle.
  const double expected = 2 * std::atan(2 * kTwist / kA) * 180 / kPi;
  EXPECT_NEAR(a.DistanceTo({kA / 2, 0, 0}) + b.DistanceTo({kA / 2, kB, 0}), 0, 1e-6);
  ASSERT_EQ(warning.GetNLSParameters().size(), 1u);
  EXPECT_NEAR(std::stod(warning.GetNLSParameters().front()), expected, 1e-5 * expected);

  // Below the level, or with warnings off, the sheet is laid silently.
  EXPECT_TRUE(warnings(VekNoxVersionLevel_Unfold_RuledSurface_NonDevelopWarning - 1, VekNoxWarning::kOn).empty());
  EXPECT_TRUE(warnings(GetHDXNoxLevel(), VekNoxWarning::kOff).empty());
  // A sheet whose tangent plane is constant along its rulings gives no warning.
  VekBody& developable = Skin(*ExtrudedBezier(factory, 15));
  Unfold exact = CreateAt(developable, GetHDXNoxLevel());
  exact->SetWarningMode(VekNoxWarning::kOn);
  Run(exact);
  EXPECT_TRUE(exact->GetWarnings().empty());
}

// A plate of 15 x 20 in z = 0 and a second plate rising from its edge x = 15 to x = 30, z = 7, the shell turned so
// that it faces down. Laid flat, the second plate continues the first to x = 15 + hypot(15, 7).
TEST_F(UnfoldLevels, OrientsTheFlatShellAsTheFoldedOneFromItsLevel) {
  VekBody& sheet = Extrude(Chain({Line(kOrigin, {15, 0, 0}), Line({15, 0, 0}, {30, 0, 7})}), {0, 20, 0});
  sheet.Unfreeze();
  sheet.GetShells().front()->Reverse();
  sheet.Complete();
  VekFace* plate = nullptr;
  for (VekFace* face : sheet.GetFaces()) {
    if (std::ranges::all_of(face->GetVertices(), [](const VekVertex* v) { return v->GetPosition().z == 0; }))
      plate = face;
  }
  ASSERT_NE(plate, nullptr);
  ASSERT_EQ(plate->GetOrientationIn(sheet), -1);
  VekVertex* corner = nullptr;
  VekEdge* side = nullptr;
  for (VekVertex* vertex : sheet.GetVertices())
    if (vertex->GetPosition().DistanceTo(kOrigin) < 1e-9) corner = vertex;
  for (VekEdge* edge : sheet.GetEdges())
    if (edge->GetMidPoint().DistanceTo({0, 10, 0}) < 1e-9) side = edge;
  ASSERT_TRUE(corner && side);
  const double far = 15 + std::hypot(15.0, 7.0);
  const auto outward_z = [](const VekBody& flat) {
    std::vector<double> z;
    for (const VekFace* face : flat.GetFaces()) {
      const VekSurLimits box = face->Get2DBoundingBox();
      z.push_back(face->GetOutwardNormal({box.u.Middle(), box.v.Middle()}, flat).Normalized().z);
    }
    return z;
  };
  for (const bool newest : {true, false}) {
    SCOPED_TRACE(newest);
    const short level = newest ? GetHDXNoxLevel() : VekNoxVersionLevel_Unfold_ShellOrientation - 1;
    // Laid where the plate lies: facing down as the folded shell does, or up as the developed normals do.
    Unfold unfold = CreateAt(sheet, level);
    const VekBody& flat = Run(unfold);
    for (const double z : outward_z(flat)) EXPECT_NEAR(z, newest ? -1 : 1, 1e-9);
    const OcctVerdict verdict = CheckWithOcct(flat);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    for (const VekMathPoint& point : {VekMathPoint(0, 0, 0), VekMathPoint(15, 20, 0), VekMathPoint(far, 20, 0)})
      EXPECT_TRUE(HasVertexAt(flat, point)) << point.x << " " << point.y;
    // Wires are carried onto the turned shell as onto any other: across the fold, straight and as long.
    VekBody& wire = Chain({Line({5, 10, 0}, {15, 10, 0}), Line({15, 10, 0}, {22.5, 10, 3.5})});
    VekBody* carried = nullptr;
    ASSERT_EQ(unfold->RunTransfer(&wire, carried, nullptr, 0), 0);
    ASSERT_NE(carried, nullptr);
    EXPECT_NEAR(Length(*carried), 10 + std::hypot(7.5, 3.5), 1e-4);
    EXPECT_TRUE(HasVertexAt(*carried, {5, 10, 0}));
    EXPECT_TRUE(HasVertexAt(*carried, {15 + std::hypot(7.5, 3.5), 10, 0}));
    // Placed at the plate's corner, with the normals matched: on the plate again, or turned over about its side.
    Unfold placed = CreateAt(sheet, level);
    ASSERT_EQ(placed->SetInitialLocation(corner, side, plate), 0);
    const VekBody& moved = Run(placed);
    for (const double z : outward_z(moved)) EXPECT_NEAR(z, -1, 1e-9);
    const double sign = newest ? 1 : -1;
    for (const VekMathPoint& point :
         {VekMathPoint(0, 0, 0), VekMathPoint(sign * 15, 20, 0), VekMathPoint(sign * far, 20, 0)})
      EXPECT_TRUE(HasVertexAt(moved, point)) << point.x << " " << point.y;
  }
}

// Three plates, laid from the middle one on: the flat faces follow the folded body's order from the ordering level,
// and the order in which they were laid before it.
TEST_F(UnfoldLevels, OrdersTheFlatFacesAsTheFoldedOnesFromItsLevel) {
  VekBody& sheet = Extrude(
      Chain({Line(kOrigin, {10, 0, 0}), Line({10, 0, 0}, {20, 0, 5}), Line({20, 0, 5}, {30, 0, 5})}), {0, 20, 0});
  const std::vector<VekFace*> folded = sheet.GetFaces();
  ASSERT_EQ(folded.size(), 3u);
  VekFace* middle = nullptr;
  for (VekFace* face : folded) {
    if (std::ranges::all_of(face->GetVertices(), [](const VekVertex* v) { return v->GetPosition().x >= 10; }) &&
        std::ranges::all_of(face->GetVertices(), [](const VekVertex* v) { return v->GetPosition().x <= 20; }))
      middle = face;
  }
  ASSERT_NE(middle, nullptr);
  ASSERT_NE(folded.front(), middle);  // so that the two orders differ
  for (const bool newest : {true, false}) {
    SCOPED_TRACE(newest);
    VekTopData at_level = top_data;
    at_level.SetSoftwareConfiguration(
        GetNoxSoftwareConfiguration(newest ? GetHDXNoxLevel() : VekNoxVersionLevel_ShellUnfold_FaceOrdering - 1));
    VekListPtrVekFace faces = {middle};
    for (VekFace* face : folded)
      if (face != middle) faces.Append(face);
    Unfold unfold(VekCreateTopShellUnfold(&factory, &at_level, &sheet, &faces, nullptr));
    ASSERT_TRUE(RunsAndReplays(*unfold));
    const std::vector<VekFace*> flat = unfold->GetResult()->GetFaces();
    VekListPtrVekFace laid_folded, laid_flat;
    unfold->GetFacesInAssembleOrder(laid_folded, laid_flat);
    ASSERT_EQ(laid_folded[1], middle);
    ASSERT_EQ(flat.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      VekListPtrVekCell image;
      ASSERT_EQ(unfold->GetCellImage(folded[i], image, 0), 0);
      ASSERT_EQ(image.Size(), 1);
      if (newest) {
        EXPECT_EQ(flat[i], image[1]) << i;
      } else {
        EXPECT_EQ(flat[i], laid_flat[static_cast<int>(i) + 1]) << i;
      }
    }
  }
}

// Below the transfer service's level, a wire that lies along the tear of the tube r 10, h 20 (torn at angle 0) goes
// onto the flat copy of the tear on the face in which the tear runs forwards, whichever face the shell lists first.
// The two half faces share one cylinder, and the wire's parameters on the far half lie a period away from it.
TEST_F(UnfoldLevels, CarriesAWireAlongATearOntoTheFaceItRunsForwardsIn) {
  const short older = VekNoxVersionLevel_UnfoldTransfer_EdgeOnTear - 1;
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped);
    VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
    if (swapped) {
      tube.Unfreeze();
      VekShell& shell = *tube.GetShells().front();
      std::vector<VekOrientedCell> cells;
      for (VekFace* face : shell.GetFaces()) cells.insert(cells.begin(), {face, face->GetOrientationIn(tube)});
      shell.SetCells(cells);
      tube.Complete();
    }
    VekEdge* tear = nullptr;
    for (VekEdge* edge : tube.GetEdges())
      if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear = edge;
    ASSERT_NE(tear, nullptr);
    VekFace* forwards = nullptr;
    for (VekFace* face : tube.GetFaces())
      if (face->GetSideOf(*tear) == 1) forwards = face;
    ASSERT_NE(forwards, nullptr);
    VekListPtrVekEdge tears = {tear};
    VekTopData data = top_data;
    data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(older));
    Unfold unfold(VekCreateTopShellUnfold(&factory, &data, &tube, static_cast<VekListPtrVekFace*>(nullptr), &tears));
    const VekBody& flat = Run(unfold);
    VekListPtrVekCell image;
    ASSERT_EQ(unfold->GetCellImage(forwards, image, 0), 0);
    ASSERT_EQ(image.Size(), 1);
    const VekFace* flat_forwards = image[1]->As<VekFace>();
    VekListPtrVekCell copies;
    ASSERT_EQ(unfold->GetCellImage(tear, copies, 0), 0);
    ASSERT_EQ(copies.Size(), 2);
    const VekEdge* copy = nullptr;
    for (VekCell* cell : copies) {
      if (flat_forwards->GetSideOf(*cell->As<VekEdge>()) != kVekUnknownOrientation) copy = cell->As<VekEdge>();
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetFaces(flat).size(), 1u);

    VekBody& wire = Line({10, 0, 2}, {10, 0, 18});
    VekBody* carried = nullptr;
    ASSERT_EQ(unfold->RunTransfer(&wire, carried, nullptr, 0), 0);
    ASSERT_NE(carried, nullptr);
    EXPECT_NEAR(Length(*carried), 16, 1e-6);
    const std::vector<VekEdge*> edges = carried->GetEdges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_LT(edges.front()->GetMidPoint().DistanceTo(copy->GetMidPoint()), 1e-6);
    // A spot on the tear goes the same way.
    VekVertex& spot = *VekVertex::Create(factory, {10, 0, 10});
    VekBody& mark = *VekBody::Create(factory, std::vector<VekDomain*>{VekVertexDomain::Create(spot)});
    VekBody* marked = nullptr;
    ASSERT_EQ(unfold->RunTransfer(&mark, marked, nullptr, 0), 0);
    ASSERT_NE(marked, nullptr);
    const std::vector<VekVertex*> vertices = marked->GetVertices();
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_LT(vertices.front()->GetPosition().DistanceTo(copy->GetMidPoint()), 1e-6);
  }
}

// Two half tubes of radius 10, one on the other, share the arc at z = 10, which is no ruling of either. From the
// level that spares the only edge that two faces share, they are laid as one rectangle of 10 pi x 20 with the arc
// straight between them; before it the arc must be torn, which splits the two.
TEST_F(UnfoldLevels, SparesTheOnlyEdgeOfTwoCurvedFacesFromItsLevel) {
  VekBody& stack = Sew({Extrude(Arc(kOrigin, 10, kPi), {0, 0, 10}), Extrude(Arc({0, 0, 10}, 10, kPi), {0, 0, 10})});
  ASSERT_EQ(stack.GetFaces().size(), 2u);
  VekListPtrVekEdge arc = EdgesAt(stack, {{0, 10, 10}});
  ASSERT_EQ(arc.Size(), 1);
  for (const short level : {short(VekNoxVersionLevel_CheckEdgeLinearityFix), GetHDXNoxLevel()}) {
    SCOPED_TRACE(level);
    Unfold unfold = CreateAt(stack, level);
    EXPECT_TRUE(unfold->GetEdgesMustToTear().IsEmpty());
    const VekBody& flat = RunInGround(*unfold);
    EXPECT_EQ(flat.GetFaces().size(), 2u);
    EXPECT_EQ(flat.GetEdges().size(), 7u);
    EXPECT_NEAR(Area(flat), 200 * kPi, 1e-4 * 200 * kPi);
    EXPECT_NEAR(FreeBorderLength(flat), 2 * (10 * kPi + 20), 1e-4);
    VekListPtrVekCell image;
    ASSERT_EQ(unfold->GetCellImage(arc[1], image, 0), 0);
    ASSERT_EQ(image.Size(), 1);
    const VekEdge& laid = *image[1]->As<VekEdge>();
    EXPECT_EQ(laid.GetFaces(flat).size(), 2u);
    EXPECT_NEAR(laid.GetStartPoint().DistanceTo(laid.GetEndPoint()), 10 * kPi, 1e-4);
  }
  EXPECT_TRUE(FailsCleanly([&] { CreateAt(stack, VekNoxVersionLevel_CheckEdgeLinearityFix - 1); },
                           "TopOpInTearingLeadsToNonConnexResult_ERR_7660"));
}

// A square tube of side 10 and height 20 whose corner x = y = 0 is two edges, one above the other. From the clustering
// level the two are one tear: naming the lower one tears both, and the tube is laid as a rectangle of 40 x 20; before
// it the lower one alone is torn, one tear is still missing, and the run refuses.
TEST_F(UnfoldLevels, TearsAWholeClusterFromItsLevel) {
  VekBody& tube = Sew({Face(Polygon({{0, 0, 0}, {10, 0, 0}, {10, 0, 20}, {0, 0, 20}, {0, 0, 10}})),
                       Face(Polygon({{10, 0, 0}, {10, 10, 0}, {10, 10, 20}, {10, 0, 20}})),
                       Face(Polygon({{10, 10, 0}, {0, 10, 0}, {0, 10, 20}, {10, 10, 20}})),
                       Face(Polygon({{0, 10, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 20}, {0, 10, 20}}))});
  ASSERT_EQ(tube.GetFaces().size(), 4u);
  const VekListPtrVekEdge lower = EdgesAt(tube, {{0, 0, 5}});
  const VekListPtrVekEdge corner = EdgesAt(tube, {{0, 0, 5}, {0, 0, 15}});
  ASSERT_EQ(corner.Size(), 2);
  const auto laid_as_rectangle = [&](VekTopShellUnfold& unfold) {
    const VekBody& flat = RunInGround(unfold);
    EXPECT_EQ(flat.GetFaces().size(), 4u);
    EXPECT_EQ(flat.GetEdges().size(), tube.GetEdges().size() + 2);
    EXPECT_NEAR(Area(flat), 800, 1e-4 * 800);
    EXPECT_NEAR(FreeBorderLength(flat), 2 * (40 + 20), 1e-4);
    for (VekEdge* edge : corner) {
      VekListPtrVekCell copies;
      ASSERT_EQ(unfold.GetCellImage(edge, copies, 0), 0);
      ASSERT_EQ(copies.Size(), 2);
      EXPECT_NEAR(copies[1]->As<VekEdge>()->GetMidPoint().DistanceTo(copies[2]->As<VekEdge>()->GetMidPoint()), 40,
                  1e-4);
    }
  };
  for (const short level : {short(VekNoxVersionLevel_Unfold_ClusterEdgesToTear), GetHDXNoxLevel()}) {
    SCOPED_TRACE(level);
    Unfold unfold = CreateAt(tube, level);
    int still = -1;
    VekListPtrVekEdge tearable, rejected;
    EXPECT_EQ(unfold->SetEdgesToTear(lower, still, tearable, rejected), 1);
    EXPECT_EQ(still, 0);
    EXPECT_TRUE(tearable.IsEmpty());
    EXPECT_TRUE(rejected.IsEmpty());
    laid_as_rectangle(*unfold);
  }
  const short older = VekNoxVersionLevel_Unfold_ClusterEdgesToTear - 1;
  Unfold unfold = CreateAt(tube, older);
  int still = -1;
  VekListPtrVekEdge tearable, rejected;
  EXPECT_EQ(unfold->SetEdgesToTear(lower, still, tearable, rejected), 1);
  EXPECT_EQ(still, 1);
  EXPECT_TRUE(std::ranges::find(tearable, corner[2]) != tearable.end());
  EXPECT_TRUE(FailsCleanly([&] { unfold->Run(); }, "TopOpInTearingLeadsToNonConnexResult_ERR_7660"));
  EXPECT_EQ(unfold->SetEdgesToTear(corner, still, tearable, rejected), 1);
  EXPECT_EQ(still, 0);
  laid_as_rectangle(*unfold);
}

// A tube of radius 10 and height 20 in two rings of four quarter faces: the four arcs between the rings are no rulings,
// must be torn, and split the tube. From the level that analyses by a selection the factory refuses it; before it the
// analysis only counts the tears, which are enough, and the run refuses the selection.
TEST_F(UnfoldLevels, RefusesMustTearEdgesThatSplitTheShellWhereTheLevelFindsThem) {
  const VekBody& ring = Cut(Circle(kOrigin, kZ, 10), 2);
  VekBody& tube = Sew({Extrude(ring, {0, 0, 10}), Extrude(Moved(ring, VekMathVector{0, 0, 10}), {0, 0, 10})});
  ASSERT_EQ(tube.GetFaces().size(), 8u);
  VekListPtrVekEdge tear = EdgesAt(tube, {{10, 0, 5}, {10, 0, 15}});
  ASSERT_EQ(tear.Size(), 2);
  for (const short level : {short(VekNoxVersionLevel_Unfold_LocateNonUnfoldableInput), GetHDXNoxLevel()}) {
    SCOPED_TRACE(level);
    EXPECT_TRUE(FailsCleanly([&] { CreateAt(tube, level); }, "TopOpInTearingLeadsToNonConnexResult_ERR_7660"));
  }
  Unfold unfold = CreateAt(tube, VekNoxVersionLevel_Unfold_LocateNonUnfoldableInput - 1);
  const VekListPtrVekEdge must = unfold->GetEdgesMustToTear();
  ASSERT_EQ(must.Size(), 4);
  for (const VekEdge* edge : must) EXPECT_NEAR(edge->GetMidPoint().z, 10, 1e-9);
  EXPECT_TRUE(FailsCleanly([&] { unfold->Run(); }, "TopOpInImpossibleEdgeToTearSelection_ERR_7661"));
  EXPECT_EQ(unfold->GetResult(), nullptr);
}

// Below the transfer service's level, the helix from (20, 2) to (50, 18) in the parameters (arc length, height) of the
// tube r 10, h 20 torn at angle 0 crosses the border of its two half faces and is laid straight, hypot(30, 16) long.
// The journal leads from each input cell to its images: the edge to both pieces, and each end to the end it became.
TEST_F(UnfoldLevels, JournalsTheEndsOfAWireInTheOlderTransfer) {
  VekCylinder* cylinder = factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  VekBody& tube = Skin(*cylinder);
  VekListPtrVekEdge tear = EdgesAt(tube, {{10, 0, 10}});
  ASSERT_EQ(tear.Size(), 1);
  VekTopData data = top_data;
  data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_UnfoldTransfer_EdgeOnTear - 1));
  Unfold unfold(VekCreateTopShellUnfold(&factory, &data, &tube, static_cast<VekListPtrVekFace*>(nullptr), &tear));
  Run(unfold);
  VekBody& helix =
      *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, {20, 2}, {50, 18}))});
  const VekWire& given = *helix.GetSingleWire();
  VekNoxJournalList log;
  VekBody* carried = nullptr;
  ASSERT_EQ(unfold->RunTransfer(&helix, carried, &log, 0), 0);
  ASSERT_NE(carried, nullptr);
  const VekWire& made = *carried->GetSingleWire();
  ASSERT_EQ(made.GetNbEdges(), 2);
  EXPECT_NEAR(made.GetLength(), std::hypot(30.0, 16.0), 1e-4);
  EXPECT_NEAR(made.GetStartPoint().DistanceTo(made.GetEndPoint()), std::hypot(30.0, 16.0), 1e-4);
  for (const VekEdge* edge : made.GetEdges())
    EXPECT_EQ(log.FindFirsts<VekEdge>(*edge), std::vector<VekEdge*>{given.GetEdges().front()});
  EXPECT_EQ(log.FindFirsts<VekVertex>(*made.GetStartVertex()), std::vector<VekVertex*>{given.GetStartVertex()});
  EXPECT_EQ(log.FindFirsts<VekVertex>(*made.GetEndVertex()), std::vector<VekVertex*>{given.GetEndVertex()});
}

}  // namespace
