#include <gmock/gmock.h>
#include <korvex/support/support_fillet.h>
#include <vek/base/output.h>
#include <vek/geometry/curves/curve.h>
#include <vek/math/constants.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"

extern "C" VekNoxOperator* VekLoadVekConeSupportFillet(VekNoxStream& stream, short level, short version);

namespace {

constexpr double kPi = VekPI;

// The first case: a cylinder of radius 5 from the tray to z = 20 with a concave foot of radius 2. Its volume by
// Pappus: the cylinder, and the ring of the square [5, 7] x [0, 2] less the quarter disc about (7, 2).
const double kFilletedCylinder = 500 * kPi + 2 * kPi * (80.0 / 3 - 7 * kPi);

// The same for any cylinder radius r, height h and foot radius R.
double FilletedCylinderVolume(double r, double h, double big_r) {
  const double square = big_r * ((r + big_r) * (r + big_r) - r * r) / 2;
  const double quarter = kPi * big_r * big_r / 4 * (r + big_r - 4 * big_r / (3 * kPi));
  return kPi * r * r * h + 2 * kPi * (square - quarter);
}

double FrustumVolume(double height, double low_radius, double high_radius) {
  return kPi * height / 3 * (low_radius * low_radius + low_radius * high_radius + high_radius * high_radius);
}

// The area under 2 sqrt(r^2 - y^2) from a to b: a chord of the circle swept across the profile.
double ChordIntegral(double r, double a, double b) {
  const auto primitive = [r](double y) { return y * std::sqrt(r * r - y * y) + r * r * std::asin(y / r); };
  return primitive(b) - primitive(a);
}

struct MeshFacts {
  double volume = 0;
  bool closed = true;
};

// Summed signed tetrahedra from the origin, and whether every edge is used once each way.
MeshFacts Measure(const VekIPolyMesh& mesh) {
  MeshFacts facts;
  std::map<std::pair<int, int>, int> uses;
  const auto key = [&](int a, int b) {
    const VekMathPoint& p = mesh.GetPosition(a);
    const VekMathPoint& q = mesh.GetPosition(b);
    (void)p;
    (void)q;
    return std::make_pair(a, b);
  };
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    const auto [a, b, c] = mesh.GetTrianglePositions(t);
    facts.volume += a.AsVector().Dot(b.AsVector().Cross(c.AsVector())) / 6;
    const auto& v = mesh.GetTriangleVertices(t);
    for (int k = 0; k < 3; ++k) ++uses[key(v[k], v[(k + 1) % 3])];
  }
  for (const auto& [edge, count] : uses) {
    const auto back = uses.find({edge.second, edge.first});
    if (count != 1 || back == uses.end() || back->second != 1) facts.closed = false;
  }
  return facts;
}

class ConeSupportFilletTest : public KernelTest {
 protected:
  std::unique_ptr<VekConeSupportFillet> Cone(const VekMathPoint& top, const VekMathPoint& bottom, double angle,
                                             double radius, double fillet_radius, double sag = 0.01) {
    std::unique_ptr<VekConeSupportFillet> cone(
        VekCreateConeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
    cone->SetTopConeDefinition(top, bottom, angle, radius);
    cone->SetFilletRadius(fillet_radius);
    cone->SetOutpuMeshSAG(sag);
    return cone;
  }

  std::unique_ptr<VekConeSupportFillet> FirstCase() { return Cone({0, 0, 20}, {0, 0, 0}, kPi / 2, 5, 2); }

  /// The square x in [-0.5, 0.5], z in [3, 4] in the XZ plane.
  VekBody& SquareProfile() { return Face(Polygon({{-0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 4}, {-0.5, 0, 4}})); }

  static double Volume(VekBody& body) { return VekDynCreateMassProperties3D(body).volume; }
};

TEST_F(ConeSupportFilletTest, FilletedCylinderIsClosedWithItsFootOnTheTray) {
  auto cone = FirstCase();
  const VekTraceCapture trace;
  ASSERT_EQ(cone->Run(), 0) << trace.GetText();
  VekBody* exact = cone->GetExactResult();
  ASSERT_NE(exact, nullptr);
  EXPECT_NEAR(Volume(*exact), kFilletedCylinder, 1e-4 * kFilletedCylinder);
  EXPECT_NEAR(kFilletedCylinder, 1600.1735, 1e-3);
  EXPECT_TRUE(CheckWithOcct(*exact).valid) << CheckWithOcct(*exact).faults;

  // The foot: the face on the tray is the disc of radius 7.
  int tray_faces = 0;
  for (VekFace* face : exact->GetFaces()) {
    const VekMathBox box = face->GetBoundingBox();
    if (std::abs(box.GetHigh().z) > 1e-6) continue;
    ++tray_faces;
    EXPECT_NEAR(box.GetHigh().x, 7, 1e-4);
    EXPECT_NEAR(box.GetLow().y, -7, 1e-4);
  }
  EXPECT_EQ(tray_faces, 1);

  const MeshFacts mesh = Measure(*cone->GetMeshResult());
  EXPECT_TRUE(mesh.closed);
  EXPECT_NEAR(mesh.volume, kFilletedCylinder, 0.01 * kFilletedCylinder);
}

TEST_F(ConeSupportFilletTest, ThickWithoutFilletIsAnOpenTube) {
  auto cone = Cone({0, 0, 10}, {0, 0, 0}, kPi / 3, 2, 0);
  cone->SetThickness(0.5);
  ASSERT_EQ(cone->Run(), 0);
  const double outer = 2 + 10 / std::tan(kPi / 3);
  const double expected = FrustumVolume(10, outer, 2) - FrustumVolume(10, outer - 0.5, 1.5);
  EXPECT_NEAR(expected, 145.6678, 1e-3);
  EXPECT_NEAR(Volume(*cone->GetExactResult()), expected, 1e-4 * expected);
  const MeshFacts mesh = Measure(*cone->GetMeshResult());
  EXPECT_TRUE(mesh.closed);
  EXPECT_NEAR(mesh.volume, expected, 0.01 * expected);
}

TEST_F(ConeSupportFilletTest, OneAxisPerforationDrillsThroughTheWholeSupport) {
  auto cone = FirstCase();
  cone->SetPerforationProfile(&SquareProfile());
  cone->SetOneAxisPerfo({1, 0, 0}, 100);
  cone->SetPerforationStart({0, 0, 0});
  cone->SetPerforationDepth(true, 0);
  ASSERT_EQ(cone->Run(), 0);
  const double expected = kFilletedCylinder - ChordIntegral(5, -0.5, 0.5);
  EXPECT_NEAR(expected, 1590.1902, 1e-3);
  EXPECT_NEAR(Volume(*cone->GetExactResult()), expected, 1e-4 * expected);
  EXPECT_TRUE(Measure(*cone->GetMeshResult()).closed);
}

TEST_F(ConeSupportFilletTest, LeaningCylinderIsCutAtItsTopAndStandsOnTheTray) {
  // A cylinder of radius 3 whose axis leans by 30 degrees towards +x, from (0, 0, 0) to its top center at z = 20.
  const double lean = kPi / 6;
  const VekMathPoint top(20 * std::tan(lean), 0, 20);
  auto cone = Cone(top, {0, 0, 0}, kPi / 2, 3, 0, 0.05);
  const VekTraceCapture trace;
  ASSERT_EQ(cone->Run(), 0) << trace.GetText();
  // Without a fillet the cylinder keeps its round base, which touches the tray where the side opposite the lean
  // meets it, at the axis parameter -3 tan(lean), and dips to -6 sin(lean) below it. Its top is cut at z = 20, where
  // the axis is at 20 / cos(lean): the volume is the section times the axis between the two planes.
  const double expected = kPi * 3 * 3 * (20 / std::cos(lean) + 3 * std::tan(lean));
  VekBody& exact = *cone->GetExactResult();
  EXPECT_NEAR(Volume(exact), expected, 1e-4 * expected);
  const VekMathBox box = exact.GetBoundingBox();
  EXPECT_NEAR(box.GetLow().z, -6 * std::sin(lean), 1e-4);
  EXPECT_NEAR(box.GetHigh().z, 20, 1e-4);
  EXPECT_TRUE(Measure(*cone->GetMeshResult()).closed);
}

TEST_F(ConeSupportFilletTest, LeaningFilletedConeIsAValidSolidCutAtItsTop) {
  auto cone = Cone({4, 3, 20}, {0, 0, 0}, 1.3, 3, 1.5, 0.05);
  const VekTraceCapture trace;
  ASSERT_EQ(cone->Run(), 0) << trace.GetText();
  VekBody& exact = *cone->GetExactResult();
  const OcctVerdict verdict = CheckWithOcct(exact);
  EXPECT_TRUE(verdict.valid && !verdict.self_crossing) << verdict.faults;
  const VekMathBox box = cone->GetMeshResult()->GetBoundingBox();
  EXPECT_NEAR(box.GetLow().z, 0, 1e-6);
  EXPECT_NEAR(box.GetHigh().z, 20, 1e-6);
  const MeshFacts mesh = Measure(*cone->GetMeshResult());
  EXPECT_TRUE(mesh.closed);
  EXPECT_NEAR(mesh.volume, Volume(exact), 0.01 * Volume(exact));
}

TEST_F(ConeSupportFilletTest, LeaningHollowFilletedConeIsOneSoundSolid) {
  auto cone = Cone({4, 3, 20}, {0, 0, 0}, 1.3, 3, 1.5, 0.05);
  cone->SetThickness(0.5);
  const VekTraceCapture trace;
  ASSERT_EQ(cone->Run(), 0) << trace.GetText();
  VekBody& exact = *cone->GetExactResult();
  const OcctVerdict verdict = CheckWithOcct(exact);
  EXPECT_TRUE(verdict.valid && !verdict.self_crossing) << verdict.faults;
  // The hollow holds less than the solid cone with the same foot.
  auto solid = Cone({4, 3, 20}, {0, 0, 0}, 1.3, 3, 1.5, 0.05);
  ASSERT_EQ(solid->Run(), 0);
  EXPECT_LT(Volume(exact), Volume(*solid->GetExactResult()));
  EXPECT_TRUE(Measure(*cone->GetMeshResult()).closed);
}

TEST_F(ConeSupportFilletTest, PerforationPatternsRemoveTheirProfilesFromTheFoot) {
  const double chord = ChordIntegral(5, -0.5, 0.5);  // one square bar across the cylinder of radius 5
  const double depth = 3;
  struct Case {
    const char* what;
    std::function<void(VekSupportFillet&)> pattern;
    double loss;
  };
  const Case cases[] = {
      {"two axes",
       [](VekSupportFillet& f) {
         f.SetTwoAxisPerfo({1, 0, 0}, {0, 1, 0}, 100, 100);
       },
       2 * chord - 1},  // the bars share the unit cube at the axis
      {"minus x",
       [](VekSupportFillet& f) {
         f.SetOneAxisPerfo({-1, 0, 0}, 100);
       },
       chord},
      // Rows every 10 through y = -32 cross the foot at y = -2 only.
      {"start before the first corner",
       [](VekSupportFillet& f) {
         f.SetOneAxisPerfo({1, 0, 0}, 10);
         f.SetPerforationStart({0, -32, 0});
       },
       ChordIntegral(5, -2.5, -1.5)},
      // Blind holes from both sides, each reaching `depth` in from the contour.
      {"depth",
       [&](VekSupportFillet& f) {
         f.SetOneAxisPerfo({1, 0, 0}, 100);
         f.SetPerforationDepth(false, depth);
       },
       chord - 10 + 2 * depth},
      // One hole along the normal of the contour, `depth` deep.
      {"curvilinear",
       [&](VekSupportFillet& f) {
         f.SetCurvilinearPerfo(100);
         f.SetPerforationDepth(false, depth);
       },
       chord / 2 - 5 + depth},
  };
  for (const Case& c : cases) {
    auto cone = FirstCase();
    cone->SetOutpuMeshSAG(0.05);
    cone->SetPerforationProfile(&SquareProfile());
    cone->SetPerforationDepth(true, 0);
    c.pattern(*cone);
    const VekTraceCapture trace;
    ASSERT_EQ(cone->Run(), 0) << c.what << trace.GetText();
    const VekDynMassProperties3D measures = VekDynCreateMassProperties3D(*cone->GetExactResult());
    EXPECT_NEAR(kFilletedCylinder - measures.volume, c.loss, 1e-3) << c.what;
    if (c.what == std::string("start before the first corner")) {
      EXPECT_GT(measures.center.y, 1e-3);  // the hole is on the side of negative y
    }
  }
}

TEST_F(ConeSupportFilletTest, ClosedSplineProfileRemovesItsSweptArea) {
  // A closed spline inside the square, drilled along x: the loss is the integral of the chord 2 sqrt(25 - y^2) over
  // the profile, whose y is the profile's -x.
  const std::vector<VekMathPoint> points = {{0.4, 0, 3.5}, {0, 0, 3.9}, {-0.3, 0, 3.6}, {-0.4, 0, 3.2}, {0.1, 0, 3.1}};
  VekBody& outline = ClosedSpline(points);
  VekBody& profile = Face(outline);
  // Green's theorem on the outline: the integral of f(x) over the profile is the contour integral of F(x) dz, F' = f.
  const auto primitive = [](double x) { return ChordIntegral(5, 0, x); };
  double loss = 0;
  const int samples = 20000;
  for (const auto [edge, sign] : outline.GetSingleWire()->GetOrientedEdges()) {
    const VekCurveSpan span = edge->GetRefSpan(sign);
    VekMathPoint previous = span.curve->EvalPoint(span.start);
    for (int k = 1; k <= samples; ++k) {
      const VekMathPoint next = span.curve->EvalPoint(span.start + (span.end - span.start) * k / samples);
      loss += primitive(0.5 * (previous.x + next.x)) * (next.z - previous.z);
      previous = next;
    }
  }
  loss = std::abs(loss);
  auto cone = FirstCase();
  cone->SetOutpuMeshSAG(0.05);
  cone->SetPerforationProfile(&profile);
  cone->SetOneAxisPerfo({1, 0, 0}, 100);
  cone->SetPerforationDepth(true, 0);
  ASSERT_EQ(cone->Run(), 0);
  EXPECT_NEAR(kFilletedCylinder - Volume(*cone->GetExactResult()), loss, 1e-3);
}

TEST_F(ConeSupportFilletTest, InvalidInputsGiveStatusTwoAndNoResult) {
  struct Case {
    const char* what;
    double angle;
    double thickness;
    double fillet_radius;
  };
  for (const Case& c : {Case{"angle 0", 0, 0, 2}, Case{"negative thickness", kPi / 2, -0.1, 2},
                        Case{"fillet above the top", kPi / 2, 0, 30}, Case{"negative angle", -0.1, 0, 2}}) {
    auto cone = Cone({0, 0, 20}, {0, 0, 0}, c.angle, 5, c.fillet_radius);
    cone->SetThickness(c.thickness);
    EXPECT_EQ(cone->Run(), 2) << c.what;
    EXPECT_EQ(cone->GetExactResult(), nullptr) << c.what;
  }
  // A negative top radius, and a thickness that takes the inner wall across the axis.
  EXPECT_EQ(Cone({0, 0, 20}, {0, 0, 0}, kPi / 2, -1, 2)->Run(), 2);
  // Numbers that are not finite, and a cylinder without radius, are refused before any construction.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Shape {
    const char* what;
    VekMathPoint top;
    double angle, radius, fillet_radius, thickness;
  };
  for (const Shape& c :
       {Shape{"angle nan", {0, 0, 20}, nan, 5, 2, 0}, Shape{"radius nan", {0, 0, 20}, kPi / 2, nan, 2, 0},
        Shape{"fillet nan", {0, 0, 20}, kPi / 2, 5, nan, 0}, Shape{"thickness nan", {0, 0, 20}, kPi / 2, 5, 2, nan},
        Shape{"top nan", {nan, 0, 20}, kPi / 2, 5, 2, 0}, Shape{"top inf", {0, 0, inf}, kPi / 2, 5, 2, 0},
        Shape{"radius inf", {0, 0, 20}, kPi / 2, inf, 2, 0}, Shape{"fillet inf", {0, 0, 20}, kPi / 2, 5, inf, 0},
        Shape{"cylinder of radius 0", {0, 0, 20}, kPi / 2, 0, 2, 0}}) {
    auto cone = Cone(c.top, {0, 0, 0}, c.angle, c.radius, c.fillet_radius);
    cone->SetThickness(c.thickness);
    int status = -1;
    const VekRef<VekError> error = VekCatch([&] { status = cone->Run(); });
    EXPECT_EQ(error, nullptr) << c.what << ": " << error->GetMessage();
    EXPECT_EQ(status, 2) << c.what;
    EXPECT_EQ(cone->GetExactResult(), nullptr) << c.what;
  }
  auto thick = Cone({0, 0, 20}, {0, 0, 0}, kPi / 2, 5, 2);
  thick->SetThickness(6);
  EXPECT_EQ(thick->Run(), 2);
}

// The foot of a wide fillet, and a support a hundred times larger, stand on the tray: the curved faces' boxes reach
// below it, which must not read as a support that sinks into the tray.
TEST_F(ConeSupportFilletTest, WideFeetAndLargeSupportsStandOnTheTray) {
  struct Case {
    double scale, fillet_radius;
  };
  for (const Case& c : {Case{1, 19}, Case{1, 19.99}, Case{100, 2}}) {
    auto cone = Cone({0, 0, 20 * c.scale}, {0, 0, 0}, kPi / 2, 5 * c.scale, c.fillet_radius * c.scale, 0.05 * c.scale);
    const VekTraceCapture trace;
    ASSERT_EQ(cone->Run(), 0) << c.scale << " " << c.fillet_radius << "\n" << trace.GetText();
    const double expected = FilletedCylinderVolume(5 * c.scale, 20 * c.scale, c.fillet_radius * c.scale);
    EXPECT_NEAR(Volume(*cone->GetExactResult()), expected, 1e-4 * expected);
    EXPECT_TRUE(CheckWithOcct(*cone->GetExactResult()).valid);
    const MeshFacts mesh = Measure(*cone->GetMeshResult());
    EXPECT_TRUE(mesh.closed);
    EXPECT_NEAR(mesh.volume, expected, 0.01 * expected);
  }
}

// The first case scaled, in the ordinary factory and in one of the model's own scale: the same support, its volume
// scaled by the cube. A small model used to read the matter behind the cone as outside it ("they do not meet").
TEST_F(ConeSupportFilletTest, FirstCaseHoldsAtEveryScale) {
  for (const double scale : {1e-2, 1e-3, 1e3}) {
    for (const double factory_scale : {1.0, scale}) {
      VekGeoFactory own(factory_scale);
      const VekTopData data;
      std::unique_ptr<VekConeSupportFillet> cone(VekCreateConeSupportFillet(&own, data.GetSoftwareConfiguration()));
      cone->SetTopConeDefinition({0, 0, 20 * scale}, {0, 0, 0}, kPi / 2, 5 * scale);
      cone->SetFilletRadius(2 * scale);
      cone->SetOutpuMeshSAG(0.01 * scale);
      const VekTraceCapture trace;
      ASSERT_EQ(cone->Run(), 0) << scale << " " << factory_scale << "\n" << trace.GetText();
      const double expected = kFilletedCylinder * scale * scale * scale;
      VekBody* exact = cone->GetExactResult();
      EXPECT_NEAR(Volume(*exact), expected, 1e-4 * expected) << scale << " " << factory_scale;
      int tray_faces = 0;
      for (VekFace* face : exact->GetFaces()) {
        const VekMathBox box = face->GetBoundingBox();
        if (std::abs(box.GetHigh().z) > 1e-6 * scale) continue;
        ++tray_faces;
        EXPECT_NEAR(box.GetHigh().x, 7 * scale, 1e-4 * scale);
      }
      EXPECT_EQ(tray_faces, 1) << scale << " " << factory_scale;
      const MeshFacts mesh = Measure(*cone->GetMeshResult());
      EXPECT_TRUE(mesh.closed) << scale << " " << factory_scale;
      EXPECT_NEAR(mesh.volume, expected, 0.01 * expected) << scale << " " << factory_scale;
    }
  }
}

// A side within the angular resolution of the tray's lines meets it in an ellipse hundreds of heights long, or not at
// all: the parabola's refusal. Just off it the fillet ran for ever, or the cone passed the model space and threw.
TEST_F(ConeSupportFilletTest, NearlyParabolicFeetAreRefused) {
  const VekMathPoint top(20 * std::sin(kPi / 3), 0, 20 * std::cos(kPi / 3));  // leaning 60 degrees from vertical
  for (const double off : {0.0, 1e-12, 1e-3, -1e-3, 0.99 * VekDegreesToRadians(0.5)}) {
    auto cone = Cone(top, {0, 0, 0}, kPi / 3 + off, 5, 1, 0.05);
    const VekTraceCapture trace;
    EXPECT_EQ(cone->Run(), 1) << off;
    EXPECT_THAT(trace.GetText(), testing::HasSubstr("unbounded parabola")) << off;
    EXPECT_EQ(cone->GetExactResult(), nullptr);
  }
}

// A step of the order of the resolution or below drills nothing (it used to walk the footprint forever).
TEST_F(ConeSupportFilletTest, PerforationStepsAtTheResolutionBuildNoTool) {
  for (const double step : {1e-30, 1e-9, -1.0, std::nan("")}) {
    auto cone = FirstCase();
    cone->SetPerforationProfile(&SquareProfile());
    cone->SetOneAxisPerfo({1, 0, 0}, step);
    EXPECT_EQ(cone->Run(), 2) << step;
  }
  auto cone = FirstCase();
  cone->SetPerforationProfile(&SquareProfile());
  cone->SetCurvilinearPerfo(1e-12);
  EXPECT_EQ(cone->Run(), 2);
}

TEST_F(ConeSupportFilletTest, RecordedRunReplaysToTheSameSolid) {
  auto cone = FirstCase();
  cone->SetPerforationProfile(&SquareProfile());
  cone->SetOneAxisPerfo({1, 0, 0}, 100);
  cone->SetPerforationDepth(true, 0);
  EXPECT_TRUE(RunsAndReplays(*cone));
  ExpectLoadsOnlyWhole(*cone, VekLoadVekConeSupportFillet, 1, 1);
}

class MultiConeSupportFilletTest : public ConeSupportFilletTest {
 protected:
  std::unique_ptr<VekMultiConeSupportFillet> Multi(const std::vector<VekMathPoint>& bottoms,
                                                   const std::vector<double>& angles) {
    std::unique_ptr<VekMultiConeSupportFillet> multi(
        VekCreateMultiConeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
    std::vector<VekMathPoint> tops;
    tops.reserve(bottoms.size());
    for (const VekMathPoint& bottom : bottoms) tops.push_back(bottom + VekMathVector(0, 0, 20));
    const std::vector<double> radii(bottoms.size(), 5);
    multi->SetTopConesList(static_cast<int>(bottoms.size()), tops.data(), bottoms.data(), angles.data(), radii.data());
    multi->SetFilletRadius(2);
    multi->SetOutpuMeshSAG(0.05);
    return multi;
  }
};

TEST_F(MultiConeSupportFilletTest, EachConeIsComputedAtItsOwnPlace) {
  const std::vector<VekMathPoint> bottoms = {{0, 0, 0}, {30, 0, 0}, {0, 40, 5}};
  auto multi = Multi(bottoms, {kPi / 2, kPi / 2, kPi / 2});
  ASSERT_EQ(multi->Run(), 0);
  EXPECT_EQ(multi->GetNbOfSupports(), 3);
  int index = 0;
  for (multi->BeginningResult(); multi->NextResult(); ++index) {
    VekBody* exact = multi->GetExactResult();
    ASSERT_NE(exact, nullptr);
    const VekDynMassProperties3D measures = VekDynCreateMassProperties3D(*exact);
    EXPECT_NEAR(measures.volume, kFilletedCylinder, 1e-4 * kFilletedCylinder);
    EXPECT_NEAR(measures.center.x, bottoms[index].x, 1e-4);
    EXPECT_NEAR(measures.center.y, bottoms[index].y, 1e-4);
    ASSERT_NE(multi->GetMeshResult(), nullptr);
    EXPECT_TRUE(Measure(*multi->GetMeshResult()).closed);
  }
  EXPECT_EQ(index, 3);
}

TEST_F(MultiConeSupportFilletTest, PerforationsAreThoseOfTheSingleCone) {
  auto multi = Multi({{0, 0, 0}}, {kPi / 2});
  multi->SetPerforationProfile(&SquareProfile());
  multi->SetOneAxisPerfo({1, 0, 0}, 100);
  multi->SetPerforationDepth(true, 0);
  ASSERT_EQ(multi->Run(), 0);
  multi->BeginningResult();
  ASSERT_TRUE(multi->NextResult());
  const double expected = kFilletedCylinder - ChordIntegral(5, -0.5, 0.5);
  EXPECT_NEAR(Volume(*multi->GetExactResult()), expected, 1e-4 * expected);
}

TEST_F(MultiConeSupportFilletTest, AFailedConeIsReportedInEitherOrder) {
  {
    auto multi = Multi({{0, 0, 0}, {30, 0, 0}}, {kPi / 2, 0});
    const VekTraceCapture trace;
    EXPECT_EQ(multi->Run(), 2);
    EXPECT_THAT(trace.GetText(), testing::HasSubstr("Result 1/2\tOK"));
    EXPECT_THAT(trace.GetText(), testing::HasSubstr("Result 2/2\tKO"));
    multi->BeginningResult();
    ASSERT_TRUE(multi->NextResult());
    ASSERT_NE(multi->GetExactResult(), nullptr);
    EXPECT_NEAR(Volume(*multi->GetExactResult()), kFilletedCylinder, 1e-4 * kFilletedCylinder);
    ASSERT_TRUE(multi->NextResult());
    EXPECT_EQ(multi->GetExactResult(), nullptr);
  }
  auto multi = Multi({{0, 0, 0}, {30, 0, 0}}, {0, kPi / 2});
  EXPECT_NE(multi->Run(), 0);
}

}  // namespace
