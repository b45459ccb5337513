/*
 * Pins down who keeps an object alive in a factory: other objects that use it, claims, scopes,
 * strong references and attributes. The tests remove objects, leave scopes or destroy the factory,
 * then look at weak references and object counts to see what went. A last table of bad inputs
 * shows that a refused creation throws and adds no object.
 */
#include <vek/geometry/clone_manager.h>

#include <functional>

#include "kit/errors.h"
#include "specimens.h"

namespace {

// Makes two objects, the line and the plane it lies on. Callers hold only the line, so the plane
// lives as long as something uses it.
VekPLine* LineOnNewPlane(VekGeoFactory& factory) {
  return factory.CreatePLine(*factory.CreatePlane(VekMathOIJ), {0, 0}, {1, 0});
}

TEST(FactoryTest, RemovalSparesWhatIsStillUsed) {
  VekGeoFactory factory;
  VekPLine* line = LineOnNewPlane(factory);
  const VekWeak<VekSurface> plane = &line->GetSurface();
  const VekTag tag = plane.GetTag();
  // Has no visible effect while the line uses the plane, but the plane then goes together with the
  // line.
  factory.Remove(plane);
  EXPECT_EQ(factory.GetObjectFromTag(tag), plane);
  factory.Remove(line);
  EXPECT_EQ(plane, nullptr);
  EXPECT_EQ(factory.GetObjectCount(), 0u);
  // Tags of removed objects are not handed out again: the new one lies beyond those of the plane
  // and the line.
  EXPECT_GT(factory.CreateMacroPoint()->GetPersistentTag(), tag + 1);
}

TEST(FactoryTest, RemovalWithDependantsTakesOnlyWhatNothingElseUses) {
  VekGeoFactory factory;
  VekPLine* line = LineOnNewPlane(factory);
  VekSimCurve* curve = factory.CreateSimCurve(*line);
  curve->AddCurve(*line->CopyOnto(line->GetSurface()));
  VekPoint* point = factory.CreatePointOnSurface(line->GetSurface(), {});
  // Takes the curve and both lines that it alone uses. The plane stays because the point still
  // lies on it, and goes when the point is removed the same way.
  factory.Remove(curve, VekRemoveMode::kWithDependants);
  EXPECT_THAT(factory.GetObjects(), testing::ElementsAre(testing::Property(&VekGeometry::IsClaimed, true), point));
  factory.Remove(point, VekRemoveMode::kWithDependants);
  EXPECT_EQ(factory.GetObjectCount(), 0u);
}

TEST(FactoryTest, AScopeDropsOnlyItsOwnClaims) {
  VekGeoFactory factory;
  VekPoint* callers = factory.CreateMacroPoint();
  {
    VekFactoryScope outer(factory);
    {
      VekFactoryScope inner(factory);
      factory.CreateMacroPoint();
      // The extra claim made here is what the inner scope passes on. When the outer scope gives it
      // up, the caller's own claim, older than both scopes, still holds the point.
      inner.Keep(factory.Claim(callers));
      inner.Keep(LineOnNewPlane(factory));
    }
    // The caller's point, the kept line and its plane. Keeping the line was enough to save the
    // plane, while the unnamed macro point went with the inner scope.
    EXPECT_EQ(factory.GetObjectCount(), 3u);
  }
  EXPECT_THAT(factory.GetObjects(), testing::ElementsAre(callers));
}

TEST(FactoryTest, ObjectsAndScopesOutliveTheirFactory) {
  auto factory = std::make_unique<VekGeoFactory>();
  // Destroyed at the end of the test, after the factory has gone, so its destructor must cope with
  // that.
  const VekFactoryScope scope(*factory);
  VekRef<VekCurve> line = LineOnNewPlane(*factory);
  const VekWeak<VekPoint> point = factory->CreateMacroPoint();
  factory.reset();
  EXPECT_EQ(point, nullptr);
  EXPECT_EQ(line->GetContainer(), nullptr);
  // Evaluating needs the plane as well, which the strong reference to the line keeps alive.
  EXPECT_TRUE(AreNear(line->GetEndPoint(), {1, 0, 0}));
  EXPECT_THAT([&] { line->GetFactory(); }, ThrowsKernelError());
}

TEST(FactoryTest, AttributesAreFoundByKindAndCannotKeepAClosedFactorysObjectsAlive) {
  // Static because a local class may not use the automatic variables of the function around it.
  static const VekNoxAttrId kBase("Base"), kDerived("Derived", &kBase);
  struct Holder : VekNoxAttribute {
    const VekNoxAttrId& GetAttrId() const override { return kDerived; }
    VekRef<VekGeometry> held;
  };
  VekWeak<VekPoint> point;
  {
    VekGeoFactory factory;
    point = factory.CreateMacroPoint();
    const auto holder = VekMakeRef<Holder>();
    // Closes a cycle: the point owns the attribute and the attribute holds the point. Counting
    // references alone would never free them; closing the factory has to break it.
    holder->held = point.Get();
    point->PutAttribute(holder);
    EXPECT_EQ(point->GetAttribute(kBase), holder.Get());
    const int key = VekGiveUniqueAttributeKey();
    point->PutValue(key, 1.5);
    point->PutValue(key, 2.5);
    EXPECT_EQ(point->GetValue<double>(key), 2.5);
    EXPECT_FALSE(point->GetValue<double>(VekGiveUniqueAttributeKey()));
  }
  EXPECT_EQ(point, nullptr);
}

using BadInputTest = Specimens;

TEST_F(BadInputTest, IsAKernelErrorThatLeavesNothingBehind) {
  const double nan = std::nan("");
  const std::vector<VekMathPoint> three = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
  VekGeoFactory other;
  // Each entry runs one creation that must throw, for example a NaN coordinate, collinear arc
  // points, three poles for a cubic, a zero weight or unordered knots.
  const std::function<void()> cases[] = {
      [&] {
        factory.CreateCartesianPoint({0, nan, 0});
      },
      [&] { factory.CreateLine(VekMathO, VekMathO); },
      [&] { factory.CreateLine(VekMathO, VekMathPoint(nan, 0, 0)); },
      [&] { factory.CreateLine(VekMathO, VekMathVector()); },
      [&] { factory.CreateCircle(slanted, -1); },
      [&] { factory.CreateCircle(slanted, 1, 2, 1); },
      [&] {
        factory.CreateCircle({{}, VekMathVector(nan, 0, 1)}, 1);
      },
      [&] {
        factory.CreateArc({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
      },
      [&] {
        factory.CreatePLine(*plane, {1, 1}, {1, 1});
      },
      [&] { factory.CreateNurbsCurve({}); },
      [&] {
        factory.CreateNurbsCurve({VekKnotVector::Bezier(3), three});
      },
      [&] {
        factory.CreateNurbsCurve({VekKnotVector::Clamped(1, {0, 2, 1}), three});
      },
      [&] {
        factory.CreateNurbsCurve({VekKnotVector::Bezier(2), three, {1, 0, 1}});
      },
      [&] {
        factory.CreateCylinder({{}, VekMathI, VekMathI, VekMathK}, 1, {0, 1});
      },
      [&] {
        factory.CreateCone(frame, 1, 0.5, {-5, 1});
      },
      [&] {
        // Extruding along the profile's own tangent would leave the surface without a normal at
        // the profile's start.
        factory.CreateTabulatedCylinder(*curves[1], curves[1]->EvalFirstDeriv(0), {0, 1});
      },
      [&] { factory.CreateOffsetSurface(*patch, nan); },
      [&] {
        // The second curve's parameters go 0, 2, 1: they turn back, so the map cannot be inverted.
        factory.CreateMergedCurve({spline, curves[1], {{0, 0}, {1, 2}, {2, 1}}, 0});
      },
      [&] { other.CreateSimCurve(*spline); },
  };
  const std::size_t count = factory.GetObjectCount();
  for (const auto& create : cases) EXPECT_THAT(create, ThrowsKernelError()) << &create - cases;
  EXPECT_EQ(factory.GetObjectCount() + other.GetObjectCount(), count);
}

}  // namespace
