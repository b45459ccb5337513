/*
 * Decodes bodies built from fixtures and checks the geometry, sign and limits that come back, or
 * the name of the fault. The VekDecodeTopo overloads return an error, null on success, and fill
 * output arguments; VekDecodeurTopo throws from Run, so its faults go through VekCatch before
 * FaultOf reads them. Output variables are reused from call to call, so the order of the calls
 * within a test matters.
 */
#include <korvex/wire/body_decoding.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>

#include "kit/fixtures.h"

namespace {

using BodyDecodingTest = KernelTest;

// Null gives an empty string, so a call that succeeds unexpectedly fails the comparison with a
// fault name instead of crashing.
std::string FaultOf(const VekError* error) { return error ? error->GetParameters().at(0) : ""; }

TEST_F(BodyDecodingTest, GivesThePointOrTheCurveWithItsSign) {
  VekGeometry* geometry = nullptr;
  VekOrientation sign = 0;
  ASSERT_FALSE(VekDecodeTopo(&Point({1, 2, 3}), geometry, sign));
  EXPECT_THAT(geometry->As<VekPoint>()->GetMathPoint(), IsAt({1, 2, 3}));
  const VekBody& arc = Arc(kOrigin, 5, 90_deg);
  // Reversing the body changes only the sign: the curve is the same object, compared by address.
  ASSERT_FALSE(VekDecodeTopo(&Reversed(arc), geometry, sign));
  EXPECT_EQ(geometry, &CurveOf(arc));
  EXPECT_EQ(sign, -1);

  const std::pair<const VekGeometry*, const char*> faults[] = {{&CurveOf(arc), "InvalidReference"},
                                                               {&Group({arc, SplineS()}), "NbDomain_In_Body"},
                                                               {&SkinX(), "RefIsNotGoodDomain"},
                                                               {&Cut(arc, 2), "NbCell_In_Ref"},
                                                               {&SplineS(), "CurveIsNotAcceptedType"}};
  for (const auto& [body, fault] : faults) {
    EXPECT_EQ(FaultOf(VekDecodeTopo(body, geometry, sign)), fault);
    // On the first pass geometry still holds the arc's curve from above, so this shows that a
    // failure clears it.
    EXPECT_EQ(geometry, nullptr);
  }
}

TEST_F(BodyDecodingTest, GivesThePlaneOfOneFace) {
  VekSurface* surface = nullptr;
  VekFace* face = nullptr;
  VekOrientation sign = 0;
  std::optional<VekSurLimits> limits;
  ASSERT_FALSE(VekDecodeTopo(&Reversed(Face(Rectangle(kOrigin, 10, 20))), surface, face, sign, limits));
  // The sign and the surface normal only have a meaning together; their product is the normal of
  // the reversed face.
  EXPECT_THAT(sign * surface->EvalNormal({}), IsAt({0, 0, -1}));
  // The product of the spans is 10 * 20 whichever parameter runs along which side.
  EXPECT_NEAR(limits->u.Span() * limits->v.Span(), 200, 1e-9);

  VekPlane& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY), {{0, 5}, {0, 5}});
  // The offset moves the plane 3 along X x Y = Z, and the result is a real plane through (0, 0,
  // 3), not an offset surface.
  ASSERT_FALSE(VekDecodeTopo(&Skin(*factory.CreateOffsetSurface(plane, 3)), surface, face, sign, limits));
  ASSERT_TRUE(surface->As<VekPlane>());
  EXPECT_THAT(surface->EvalPoint({}), IsAt({0, 0, 3}));
  // The limits were filled by the first call, so they must have been reset here.
  EXPECT_FALSE(face || limits);

  EXPECT_EQ(FaultOf(VekDecodeTopo(&SkinX(), surface, sign, limits)), "SupportIsNotAPlane");
  EXPECT_EQ(FaultOf(VekDecodeTopo(&SplineS(), surface, sign, limits)), "SupportIsNotAShell");
  // Starts as true so that the false can only come from the call. With this argument a bare plane
  // gives no error, just the flag.
  bool is_plane = true;
  EXPECT_FALSE(VekDecodeTopo(&plane, surface, face, sign, limits, &is_plane));
  EXPECT_FALSE(is_plane);
}

TEST_F(BodyDecodingTest, GivesThePlaceAndDirectionOfAPointOnAnEdge) {
  const VekFace& face = *SkinX().GetFaces()[0];
  const VekEdge& edge = *face.GetEdges()[0];
  const VekCrvParam middle = edge.GetLimits().Middle();
  const VekBody* point = VekBody::Create(*VekVertex::Create(*factory.CreatePointOnEdgeCurve(*edge.GetCurve(), middle)));
  VekSurParam uv;
  VekMathDirection2D direction;
  VekOrientation sign = 0;
  ASSERT_FALSE(VekDecodeTopo(point, *face.GetSurface(), uv, direction, sign));
  const VekSurEvalResult there = face.GetSurface()->Eval(uv);
  EXPECT_THAT(there.point, IsAt(edge.GetPoint(middle)));
  // The direction is in the parameter plane, so the chain rule takes it into space: x * du + y *
  // dv. Its length depends on the parametrization, hence the normalizing before it is compared
  // with the tangent.
  EXPECT_THAT(sign * (direction.x * there.du + direction.y * there.dv).Normalized(),
              IsAt(VekMathPoint(edge.GetCurve()->EvalTangent(middle))));

  EXPECT_EQ(FaultOf(VekDecodeTopo(&Point(kOrigin), *face.GetSurface(), uv, direction, sign)), "CellIsNotAGoodVertex1");
  // The surface must be another one than that of face, on which the same point decodes above.
  EXPECT_EQ(FaultOf(VekDecodeTopo(point, *SkinX().GetFaces()[0]->GetSurface(), uv, direction, sign)),
            "NoPCurve in This");
}

TEST_F(BodyDecodingTest, TheDecoderCollectsCells) {
  using enum VekDecodeurTopo::BodyTypique;
  const VekBody& wire = Reversed(Cut(SplineS(), 2));
  VekDecodeurTopo decoder(&Group({wire, SplineS()}), kWire);
  EXPECT_EQ(FaultOf(VekCatch([&] { decoder.Run(); })), "NbDomain_In_Body");
  // The same decoder runs again after its failure. Two cells of the cut wire and one of the spline
  // make exactly 3, so the failed run leaves none behind.
  decoder.SetNumberOfDomainMax(2);
  decoder.Run();
  ASSERT_EQ(decoder.GetCells().size(), 3u);
  EXPECT_EQ(decoder.GetCells()[0], wire.GetDomain(1)->GetOrientedCells()[0]);

  EXPECT_EQ(FaultOf(VekCatch([&] { VekDecodeurTopo(&Point(kOrigin), kWire).Run(); })), "NotAWire");
  EXPECT_EQ(FaultOf(VekCatch([&] { VekDecodeurTopo(&wire, kVertices).Run(); })), "NotAVertex");
  EXPECT_THAT([] { VekDecodeurTopo(nullptr, kWire).Run(); }, ThrowsId(0x20002));
}

}  // namespace
