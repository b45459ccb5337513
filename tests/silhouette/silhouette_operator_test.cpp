#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/transaction.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/mesh/conversion.h>
#include <vek/occt/model_file.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "kit/replay.h"
#include "kit/scratch_folder.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/silhouette_impl.h"
#include "silhouette/silhouette_test.h"
#include "silhouette/view.h"

namespace {

class SilhouetteOperator : public SilhouetteTest {
 protected:
  static std::string DumpOf(VekNoxOperator& op) {
    std::string text;
    VekNoxOutput output(text);
    op.Dump(output);
    return text;
  }
  static std::string DumpOutputOf(VekNoxOperator& op) {
    std::string text;
    VekNoxOutput output(text);
    op.DumpOutput(output);
    return text;
  }
};

TEST_F(SilhouetteOperator, FactoriesGiveNullForMissingInputs) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const std::vector<const VekBody*> bodies = {&sphere};
  EXPECT_EQ(VekCreateTopSilhouette(nullptr, &top_data, bodies), nullptr);
  EXPECT_EQ(VekCreateTopSilhouette(&factory, nullptr, bodies), nullptr);
  EXPECT_EQ(VekCreateTopSilhouette(&factory, &top_data, static_cast<const VekBody*>(nullptr)), nullptr);
  EXPECT_EQ(VekCreateTopSilhouette(&factory, &top_data, static_cast<const std::vector<const VekBody*>*>(nullptr)),
            nullptr);
  for (VekTopSilhouette* made :
       {VekCreateTopSilhouette(&factory, &top_data, &sphere), VekCreateTopSilhouette(&factory, &top_data, &bodies),
        VekCreateTopSilhouette(&factory, &top_data, std::vector<const VekBody*>{})}) {
    ASSERT_NE(made, nullptr);
    delete made;
  }
}

TEST_F(SilhouetteOperator, DumpShowsWhatTheSettersLeft) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& screen = ScreenBody(-20);
  const VekMathPlane plane(kOrigin, kZ);
  struct Case {
    const char* name;
    std::function<void(VekTopSilhouette&)> set;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"fresh", [](VekTopSilhouette&) {}, {"UnknownMode\n", "\n 3D Wire Output mode. \n", " DEFAULT ", " NO "}},
      {"wires kept by a later plane",
       [&](VekTopSilhouette& op) {
         op.EnableWireMode();
         op.SetProjectionScreenForShadows(plane, 1, 0);
       },
       {"Shadow Screen Plane", "Shadow Dim Output = 1\n", "Observer Shadow Side = -1\n"}},
      {"faces of a screen body kept by a later plane",
       [&](VekTopSilhouette& op) {
         op.SetShadowScreen(&screen, 2, 1);
         op.SetProjectionScreenForShadows(plane, 0, 1);
       },
       {"Shadow Screen Plane", "Shadow Dim Output = 2\n", " EXTERNAL "}},
      {"a screen body replaces the plane",
       [&](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(plane, 0, 0);
         op.SetShadowScreen(&screen, 1, -1);
       },
       {"Shadow Screen Data", "Shadow Screen body = VekBody#", "Shadow Dim Output = 1\n"}},
      {"selection and stored types",
       [](VekTopSilhouette& op) {
         op.SetViewDirection({0, 0, -1});
         op.SetSilhouetteSelectionMode(3, 1);
       },
       {"CylindricalMode\n  View Direction = (0, 0, -1)", " EXTERNAL  INTERNAL ", " YES "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operator op = Silhouette({&sphere});
    c.set(*op);
    const std::string dump = DumpOf(*op);
    for (const std::string& text : c.shown) EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    if (std::string(c.name) == "a screen body replaces the plane") {
      EXPECT_EQ(dump.find("Shadow Screen Plane"), std::string::npos);
    }
  }
}

TEST_F(SilhouetteOperator, WireModeGivesTheSelectedLoopsWithTheirTypes) {
  // The torus seen along its axis: an outer circle of radius 40 and a hole of radius 20.
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  struct Case {
    int selection;
    std::vector<double> lengths;  // of the wires, outer first
    std::vector<int> types;
  };
  for (const Case& c : {Case{0, {2 * kPi * 40, 2 * kPi * 20}, {1, 2}}, Case{1, {2 * kPi * 40}, {1}},
                        Case{2, {2 * kPi * 20}, {2}}, Case{3, {2 * kPi * 40, 2 * kPi * 20}, {1, 2}}}) {
    SCOPED_TRACE(c.selection);
    const Operator op = Silhouette({&torus});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    op->EnableWireMode();
    op->SetSilhouetteSelectionMode(c.selection, 1);
    VekBody& wires = Run(op);
    ASSERT_THAT(wires, IsValidBody());
    ASSERT_EQ(wires.GetWires().size(), c.lengths.size());
    EXPECT_TRUE(wires.GetFaces().empty());
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      const VekWire& wire = *wires.GetWires()[i];
      EXPECT_TRUE(wire.IsClosed());
      double length = 0;
      for (const VekEdge* edge : wire.GetEdges()) length += Length(*edge);
      // Loops come in the faces' order, outer first; match by length.
      const std::size_t at = std::abs(length - c.lengths[0]) < 1e-6 * length ? 0 : c.lengths.size() - 1;
      EXPECT_NEAR(length, c.lengths[at], 1e-6 * c.lengths[at]);
      int type = 0;
      op->GetOutputDomainType(&wire, type);
      EXPECT_EQ(type, c.types[at]);
    }
    const std::string dump = DumpOutputOf(*op);
    EXPECT_NE(dump.find(" VekTopSilhouette::DumpOutput\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("VekExternalSilhType ") != std::string::npos, c.selection != 2) << dump;
  }
}

TEST_F(SilhouetteOperator, OutputTypesOfFacesAndOfASelection) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  {
    // A face of the shadow is bounded outside by the external silhouette.
    const Operator op = Silhouette({&box});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    op->SetSilhouetteSelectionMode(3, 1);
    VekBody& shadow = Run(op);
    EXPECT_NEAR(Area(shadow), 200, 1e-9 * 200);
    int type = 0;
    op->GetOutputDomainType(shadow.GetDomain(1), type);
    EXPECT_EQ(type, 1);
    op->GetOutputDomainType(nullptr, type);
    EXPECT_EQ(type, 8);
    const std::string dump = DumpOutputOf(*op);
    EXPECT_NE(dump.find("Domain[ 1] - Tag = "), std::string::npos) << dump;
    EXPECT_NE(dump.find("- Dim = 2\n                   - SilhouetteType = VekExternalSilhType \n"), std::string::npos)
        << dump;
  }
  {
    // Without stored types, a selection of one type names the type of every domain, and others are unknown.
    const Operator op = Silhouette({&box});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 1);
    VekBody& shadow = Run(op);
    int type = 0;
    op->GetOutputDomainType(shadow.GetDomain(1), type);
    EXPECT_EQ(type, 1);
    op->SetSilhouetteSelectionMode(3, 0);
    op->GetOutputDomainType(shadow.GetDomain(1), type);
    EXPECT_EQ(type, 8);
  }
  {
    // Before a run only the base's part is written.
    const Operator op = Silhouette({&box});
    EXPECT_EQ(DumpOutputOf(*op).find("VekTopSilhouette::DumpOutput"), std::string::npos);
  }
}

TEST_F(SilhouetteOperator, CastsOnAnInfinitePlanarScreenBody) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& screen = ScreenBody(-5);
  // Meshes have their own rules for the view on a screen body: see the mesh shadow tests.
  for (const VekBody* body : {&box}) {
    {
      const Operator op = Silhouette({body});
      op->SetProjectionScreenForShadows(&screen, 0, 0);
      VekBody& shadow = Run(op);
      EXPECT_NEAR(Area(shadow), 200, 1e-9 * 200);
      for (const VekVertex* vertex : shadow.GetVertices()) EXPECT_NEAR(vertex->GetPosition().z, -5, 1e-9);
    }
    {
      const Operator op = Silhouette({body});
      op->SetShadowScreen(&screen, 1, 1);
      op->SetViewDirection({1, 0, -1});
      VekBody& wires = Run(op);
      ASSERT_EQ(wires.GetWires().size(), 1u);
      // Along (1,0,-1) the box sweeps 10 + 30 + 5 wide over z = -5, the top face shifted by 35, the bottom by 5.
      EXPECT_NEAR(Length(wires), 2 * (40 + 20), 1e-9 * 120);
    }
  }
}

TEST_F(SilhouetteOperator, CutsABoundedScreenFaceByTheShadow) {
  // The box 10 x 20 and the torus seen from above cast their footprints on a bounded screen face below them, as faces
  // clipped to the face, or as wires.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& torus = Torus({0, 0, 20}, kZ, 30, 10);
  struct Case {
    const char* name;
    const VekBody& body;
    const VekBody& screen;
    int dimension;
    double measure;  // area of the faces, or length of the wires
  };
  const Case cases[] = {
      {"a face under the whole box", box, Face(Rectangle({-50, -50, -5}, 100, 100)), 2, 200},
      {"a face under half of it", box, Face(Rectangle({5, -50, -5}, 100, 100)), 2, 100},
      {"wires on a face under the whole box", box, Face(Rectangle({-50, -50, -5}, 100, 100)), 1, 60},
      {"a torus with its hole", torus, Face(Rectangle({-50, -50, -5}, 100, 100)), 2, kPi * (40 * 40 - 20 * 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operator op = Silhouette({&c.body});
    op->SetShadowScreen(&c.screen, c.dimension, 1);
    op->SetSilhouetteSelectionMode(3, 1);
    VekBody& shadow = Run(op);
    ASSERT_THAT(shadow, IsValidBody());
    // The outer boundary is external; with the types stored each domain says so.
    int type = 0;
    op->GetOutputDomainType(shadow.GetDomain(1), type);
    EXPECT_EQ(type & 1, 1);
    for (const VekVertex* vertex : shadow.GetVertices()) EXPECT_NEAR(vertex->GetPosition().z, -5, 1e-9);
    if (c.dimension == 2) {
      EXPECT_NEAR(Area(shadow), c.measure, 1e-6 * c.measure);
    } else {
      EXPECT_TRUE(shadow.GetFaces().empty());
      EXPECT_NEAR(Length(shadow), c.measure, 1e-9 * c.measure);
    }
  }
}

TEST_F(SilhouetteOperator, SelectsInnerSilhouettesOnABoundedScreenFace) {
  // Seen along its axis, the torus about (0, 0, 20) has its two equators as silhouettes: the outer one bounds the
  // shadow, the inner one its hole, and none lies inside the shadow. Tilted by 60 degrees, the tube's near side shows
  // its outline over the far side: inner silhouettes, wholly inside the footprint.
  const VekBody& screen = Face(Rectangle({-100, -100, -50}, 200, 200));
  const VekBody& along = Torus({0, 0, 20}, kZ, 30, 10);
  for (const auto& [types, length] : {std::pair{1, 2 * kPi * 40}, {2, 2 * kPi * 20}, {3, 2 * kPi * 60}}) {
    SCOPED_TRACE(types);
    const Operator op = Silhouette({&along});
    op->SetShadowScreen(&screen, 1, 1);
    op->SetSilhouetteSelectionMode(types, 1);
    VekBody& wires = Run(op);
    EXPECT_NEAR(Length(wires), length, 1e-6 * length);
  }
  {
    const Operator op = Silhouette({&along});
    op->SetShadowScreen(&screen, 1, 1);
    op->SetSilhouetteSelectionMode(4, 1);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
    EXPECT_EQ(op->GetResult(), nullptr);
  }
  const VekBody& tilted = Torus({0, 0, 20}, {0, std::sin(kPi / 3), std::cos(kPi / 3)}, 30, 10);
  const Operator op = Silhouette({&tilted});
  op->SetShadowScreen(&screen, 1, 1);
  op->SetSilhouetteSelectionMode(4, 1);
  VekBody& inner = Run(op);
  ASSERT_THAT(inner, IsValidBody());
  EXPECT_GT(Length(inner), 0);
  for (const VekDomain* domain : inner.GetDomains()) {
    int type = 0;
    op->GetOutputDomainType(domain, type);
    EXPECT_EQ(type, 4);
  }
  // Inside the footprint: the tube's discs of radius 10 about the image of its centre circle, an ellipse of half
  // axes 30 and 30 cos 60.
  for (const VekVertex* vertex : inner.GetVertices()) {
    const VekMathPoint p = vertex->GetPosition();
    EXPECT_NEAR(p.z, -50, 1e-9);
    double nearest = 1e9;
    for (int i = 0; i < 7200; ++i) {
      const double t = 2 * kPi * i / 7200;
      nearest = std::min(nearest, std::hypot(p.x - 30 * std::cos(t), p.y - 15 * std::sin(t)));
    }
    EXPECT_LE(nearest, 10 + 1e-3);
  }
}

TEST_F(SilhouetteOperator, GivesTheSameOutlinesAndFootprintsAtEveryKernelLevel) {
  // The kernel level picks the silhouette level: below level 2 the shadow on a screen face is simplified and the
  // outline's side inversions are reported rather than removed.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& screen = Face(Rectangle({-50, -50, -5}, 100, 100));
  for (const short level :
       {short(VekNoxVersionLevel_Silhouette_Level2 - 1), short(VekNoxVersionLevel_Silhouette_Level2),
        short(VekNoxVersionLevel_Silh_Remove3DOrientedErrors - 1), short(kVekNewestLevel)}) {
    SCOPED_TRACE(level);
    const VekRef<VekSoftwareConfiguration> configuration = GetNoxSoftwareConfiguration(level);
    top_data.SetSoftwareConfiguration(configuration.Get());
    {
      const Operator op = Silhouette({&sphere});
      op->SetViewDirection({1, 2, 3});
      VekBody& outline = Run(op);
      ASSERT_EQ(outline.GetWires().size(), 1u);
      EXPECT_NEAR(Length(outline), 62.83185, 1e-5);
    }
    for (const auto& [dimension, measure] : {std::pair{2, 200.0}, {1, 60.0}}) {
      const Operator op = Silhouette({&box});
      op->SetShadowScreen(&screen, dimension, 1);
      VekBody& shadow = Run(op);
      EXPECT_NEAR(dimension == 2 ? Area(shadow) : Length(shadow), measure, 1e-9 * measure);
    }
  }
  top_data.SetSoftwareConfiguration(nullptr);
}

TEST_F(SilhouetteOperator, SelectsTypedOutlinesWithoutAScreen) {
  // Seen along its axis the torus of radii 30 and 10 shows its outer equator as external outline and its inner one as
  // the hole's; no stretch lies inside the shadow.
  const VekBody& torus = Torus({0, 0, 20}, kZ, 30, 10);
  for (const auto& [types, length] : {std::pair{1, 2 * kPi * 40}, {2, 2 * kPi * 20}, {3, 2 * kPi * 60}}) {
    SCOPED_TRACE(types);
    const Operator op = Silhouette({&torus});
    op->SetViewDirection({0, 0, -1});
    op->SetSilhouetteSelectionMode(types, 0);
    VekBody& wires = Run(op);
    EXPECT_NEAR(Length(wires), length, 1e-6 * length);
    for (const VekVertex* vertex : wires.GetVertices()) EXPECT_NEAR(vertex->GetPosition().z, 20, 1e-9);
  }
  {
    // With the types stored each wire says which it is.
    const Operator op = Silhouette({&torus});
    op->SetViewDirection({0, 0, -1});
    op->SetSilhouetteSelectionMode(3, 1);
    VekBody& wires = Run(op);
    ASSERT_EQ(wires.GetWires().size(), 2u);
    for (const VekWire* wire : wires.GetWires()) {
      int type = 0;
      op->GetOutputDomainType(wire, type);
      double radius = 0;
      for (const VekVertex* vertex : wire->GetVertices())
        radius = std::hypot(vertex->GetPosition().x, vertex->GetPosition().y);
      EXPECT_EQ(type, radius > 30 ? 1 : 2) << radius;
    }
  }
  {
    const Operator op = Silhouette({&torus});
    op->SetViewDirection({0, 0, -1});
    op->SetSilhouetteSelectionMode(4, 0);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
    EXPECT_EQ(op->GetResult(), nullptr);
  }
  // Tilted by 30 degrees its outline still has no stretch over the body: the external and the hole's stretches make
  // the whole visible outline.
  const VekBody& tilted = Torus({0, 0, 20}, {0, std::sin(kPi / 6), std::cos(kPi / 6)}, 30, 10);
  double lengths[8] = {};
  for (const int types : {1, 2, 7}) {
    SCOPED_TRACE(types);
    const Operator op = Silhouette({&tilted});
    op->SetViewDirection({0, 0, -1});
    op->SetSilhouetteSelectionMode(types, 0);
    lengths[types] = Length(Run(op));
    EXPECT_GT(lengths[types], 0);
  }
  EXPECT_NEAR(lengths[1] + lengths[2], lengths[7], 1e-6 * lengths[7]);
}

TEST_F(SilhouetteOperator, OrientsTheFootprintForTheObserverOnEitherSideOfABoundedScreen) {
  // The box stands above the screen face. Seen from above (side +1) or from below it (side -1) the footprint is the
  // same, but its wire keeps the shadow on the observer's left: it turns the other way about the face's normal.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& screen = Face(Rectangle({-50, -50, -5}, 100, 100));
  for (const int side : {1, -1}) {
    SCOPED_TRACE(side);
    {
      const Operator op = Silhouette({&box});
      op->SetShadowScreen(&screen, 2, side);
      EXPECT_NEAR(Area(Run(op)), 200, 1e-9 * 200);
    }
    const Operator op = Silhouette({&box});
    op->SetShadowScreen(&screen, 1, side);
    VekBody& wires = Run(op);
    ASSERT_EQ(wires.GetWires().size(), 1u);
    double twice_area = 0;  // about +z
    for (const VekOrientedEdge& edge : wires.GetWires()[0]->GetOrientedEdges()) {
      const VekMathPoint a = edge.cell->GetStartVertex(edge.orientation)->GetPosition();
      const VekMathPoint b = edge.cell->GetEndVertex(edge.orientation)->GetPosition();
      twice_area += a.x * b.y - b.x * a.y;
    }
    EXPECT_NEAR(twice_area / 2, side * 200, 1e-9 * 200);
  }
}

TEST_F(SilhouetteOperator, StopsOnABoundedScreenWhenTheProgressBarAsksIt) {
  // Before the hidden-line body is complete a stop leaves neither result nor error; after the projection, or after
  // the selection on the screen, it fails the run.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& screen = Face(Rectangle({-50, -50, -5}, 100, 100));
  for (const auto& [stop_at, fails] : {std::pair{60, false}, {70, false}, {80, true}, {90, true}}) {
    SCOPED_TRACE(stop_at);
    const Operator op = Silhouette({&box});
    op->SetShadowScreen(&screen, 2, 1);
    op->SetProgressBarFunction([&, stop = stop_at](int progress, int) { return progress < stop; });
    if (fails) {
      EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
    } else {
      EXPECT_EQ(VekCatch([&] { op->Run(); }), nullptr);
    }
    EXPECT_EQ(op->GetResult(), nullptr);
  }
}

TEST_F(SilhouetteOperator, RefusesScreensAndSelectionsItCannotServe) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& screen = ScreenBody(-5);
  const VekBody& bounded = Face(Rectangle({-50, -50, -5}, 100, 100));
  struct Case {
    std::string name;
    std::function<void(VekTopSilhouette&)> set;
    const char* key;
  };
  std::vector<Case> cases;
  // The same refusals hold for an infinite screen body and for a bounded screen face.
  for (const auto& [kind, body] :
       {std::pair<const char*, const VekBody*>{"a screen body", &screen}, {"a bounded screen face", &bounded}}) {
    const VekBody* on = body;
    cases.push_back({std::string(kind) + " without view or side",
                     [on](VekTopSilhouette& op) { op.SetShadowScreen(on, 2, 0); },
                     "TopOpInSilhouetteOperator_ERR_8301"});
    cases.push_back({std::string(kind) + " seen from an eye",
                     [on](VekTopSilhouette& op) {
                       op.SetShadowScreen(on, 2, 1);
                       op.SetViewPoint({0, 0, 100});
                     },
                     "TopOpInSilhouetteOperator_ERR_8301"});
    cases.push_back({std::string("a view parallel to ") + kind,
                     [on](VekTopSilhouette& op) {
                       op.SetShadowScreen(on, 1, 1);
                       op.SetViewDirection({0, 1, 0});
                     },
                     "TopOpInSilhouetteOperator_ERR_8305"});
  }
  const Case others[] = {
      {"a view parallel to the projection screen body",
       [&](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(&screen, 0, 0);
         op.SetViewDirection({1, 0, 0});
       },
       "TopOpInSilhouetteOperator_ERR_8305"},
      {"a bounded screen face as wires of no dimension",
       [&](VekTopSilhouette& op) {
         op.SetShadowScreen(&bounded, 3, 1);
         op.SetViewDirection({0, 0, -1});
       },
       "TopOpInSilhouetteOperator_ERR_8301"},
      {"holes alone as faces",
       [](VekTopSilhouette& op) {
         op.SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
         op.SetSilhouetteSelectionMode(2, 0);
       },
       "TopOpIntSilhouetteSelection"},
  };
  cases.insert(cases.end(), std::begin(others), std::end(others));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operator op = Silhouette({&box});
    c.set(*op);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey(c.key));
    EXPECT_EQ(op->GetResult(), nullptr);
  }
}

TEST_F(SilhouetteOperator, SaysWhichPolyhedralInputsItTakes) {
  const VekBody& mesh = MeshBody(BoxMesh(0, 1, 0, 1, 0, 1));
  const VekBody& box = Box(kOrigin, {1, 1, 1});
  const VekBody& screen = ScreenBody(-5);
  const VekBody& bounded = Face(Rectangle({-50, -50, -5}, 100, 100));
  {
    const Operator op = Silhouette({&mesh});
    EXPECT_FALSE(op->Is_PolyInputs_Allowed());  // no screen
    EXPECT_TRUE(op->Is_MixedPolyExactInputs_Allowed());
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    for (const auto& [selection, allowed] : {std::pair{0, true}, {1, true}, {3, true}, {2, false}, {7, false}}) {
      op->SetSilhouetteSelectionMode(selection, 0);
      EXPECT_EQ(op->Is_PolyInputs_Allowed(), allowed) << selection;
    }
    op->SetSilhouetteSelectionMode(0, 0);
    op->SetProjectionScreenForShadows(&screen, 0, 0);
    EXPECT_TRUE(op->Is_PolyInputs_Allowed());
    op->SetProjectionScreenForShadows(&bounded, 0, 0);
    EXPECT_FALSE(op->Is_PolyInputs_Allowed());
    op->SetProjectionScreenForShadows(&mesh, 0, 0);
    EXPECT_FALSE(op->Is_MixedPolyExactInputs_Allowed());  // a polyhedral screen
  }
  EXPECT_FALSE(Silhouette({&mesh, &box})->Is_MixedPolyExactInputs_Allowed());
  {
    // A polyhedral run that the selection refuses.
    const Operator op = Silhouette({&mesh});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    op->EnableWireMode();
    op->SetSilhouetteSelectionMode(2, 0);
    EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8302"));
  }
}

TEST_F(SilhouetteOperator, WarnsOfAMeshShadowThinnerThanTheResolution) {
  // A box and, apart from it, a sliver seen edge-on: its image is thinner than the resolution and is lost.
  const double thin = factory.GetResolution() / 100;
  const VekBody& mesh = MeshBody(BoxMesh(0, 10, 0, 10, 0, 1));
  const VekBody& sliver = MeshBody(BoxMesh(20, 20 + thin, 0, 10, 0, 1));
  for (const VekNoxWarning mode : {VekNoxWarning::kOn, VekNoxWarning::kOff}) {
    const Operator op = Silhouette({&mesh, &sliver});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, kZ), 0, 0);
    op->SetWarningMode(mode);
    EXPECT_NEAR(Area(Run(op)), 100, 1e-9 * 100);
    if (mode == VekNoxWarning::kOn) {
      ASSERT_EQ(op->GetWarnings().size(), 1u);
      EXPECT_EQ(op->GetWarnings()[0]->GetKey(), "TopOpInSilhouetteOperatorWarning_ERR_8303");
    } else {
      EXPECT_TRUE(op->GetWarnings().empty());
    }
  }
}

TEST_F(SilhouetteOperator, ReplaysWithAScreenBodyWiresAndSelection) {
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  const VekBody& screen = ScreenBody(-20);
  const Operator op = Silhouette({&torus});
  op->SetShadowScreen(&screen, 1, 1);
  op->SetSilhouetteSelectionMode(1, 1);
  EXPECT_TRUE(RunsAndReplays(*op));
  VekBody* wires = op->GetResult();
  ASSERT_NE(wires, nullptr);
  EXPECT_NEAR(Length(*wires), 2 * kPi * 40, 1e-6 * 251.3);
}

}  // namespace

namespace {

using korvex::silhouette::ViewSetup;

TEST(SilhouetteView, GivesTheDirectionOfSightAtAPoint) {
  VekMathVector sight(7, 7, 7);
  EXPECT_EQ(ViewSetup{}.GetViewDirectionAt({1, 2, 3}, sight), kVekFail);
  EXPECT_EQ(sight, VekMathVector(7, 7, 7));
  ASSERT_EQ(ViewSetup::Along({0, 0, -2}).GetViewDirectionAt({1, 2, 3}, sight), kVekOk);
  EXPECT_EQ(sight, VekMathVector(0, 0, -1));
  ASSERT_EQ(ViewSetup::FromEye({0, 0, 10}).GetViewDirectionAt({0, 3, 6}, sight), kVekOk);
  EXPECT_NEAR((sight - VekMathVector(0, 0.6, -0.8)).Norm(), 0, 1e-15);
  ASSERT_EQ(ViewSetup::FromEye({0, 0, 10}).GetViewDirectionAt({0, 0, 10}, sight), kVekOk);
  EXPECT_EQ(sight, VekMathVector(1, 0, 0));
}

}  // namespace

namespace {

class SilhouetteOutline : public KernelTest {};

TEST_F(SilhouetteOutline, IsOneClosedWireWithTheBodyOnTheObserversLeft) {
  // Seen along (1,2,3), and from an eye 26 away: the circle of tangency, turning so that the sphere lies on the left of
  // an observer who looks at it.
  const VekMathPoint centre(1, 2, 3);
  const VekBody& sphere = Sphere(centre, 10);
  const VekMathVector along = VekMathVector(1, 2, 3).Normalized();
  struct Case {
    const char* name;
    bool from_eye;
    double radius;
  };
  for (const Case& c : {Case{"along a direction", false, 10.0}, Case{"from an eye", true, 240.0 / 26}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, &sphere));
    const VekMathPoint eye = centre - 26 * along;
    if (c.from_eye) {
      op->SetViewPoint(eye);
    } else {
      op->SetViewDirection(VekMathDirection(along));
    }
    VekBody& outline = Run(op);
    ASSERT_EQ(outline.GetWires().size(), 1u);
    const VekWire& wire = *outline.GetWires().front();
    EXPECT_TRUE(wire.IsClosed());
    EXPECT_NEAR(Length(outline), 2 * kPi * c.radius, 1e-6 * 2 * kPi * c.radius);
    for (const VekOrientedEdge& oriented : wire.GetOrientedEdges()) {
      const VekEdge& edge = *oriented.cell;
      const VekCrvParam middle = edge.GetLimits().Middle();
      const VekMathPoint p = edge.GetCurve()->EvalPoint(middle);
      const VekMathVector tangent = oriented.orientation * edge.GetCurve()->EvalFirstDeriv(middle);
      const VekMathVector toward_observer = c.from_eye ? eye - p : -1 * along;
      EXPECT_GT(toward_observer.Cross(tangent).Dot(centre - p), 0);
    }
  }
}

}  // namespace

namespace {

TEST_F(SilhouetteOutline, OfSeveralBodiesLeavesOutWhatOneHidesOfAnother) {
  // Two spheres R10 with centres 12 apart, seen across: the arc of each equator inside the other is hidden.
  const VekBody& left = Sphere({-6, 0, 0}, 10);
  const VekBody& right = Sphere({6, 0, 0}, 10);
  std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&left, &right}));
  op->SetViewDirection({0, 0, -1});
  const double hidden = 2 * 10 * std::acos(0.6);
  VekBody& outline = Run(op);
  EXPECT_NEAR(Length(outline), 2 * (2 * kPi * 10 - hidden), 1e-6 * 88.57);
  // The visible arcs of the two bodies meet where the equators cross, and are assembled there into one closed wire.
  ASSERT_THAT(outline, IsValidBody());
  EXPECT_EQ(outline.GetWires().size(), 1u);
}

TEST_F(SilhouetteOutline, OfDisjointBodiesIsAWireForEach) {
  const VekBody& left = Sphere({-30, 0, 0}, 10);
  const VekBody& right = Sphere({30, 0, 0}, 10);
  std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&left, &right}));
  op->SetViewDirection({1, 2, 3});
  VekBody& outline = Run(op);
  ASSERT_THAT(outline, IsValidBody());
  ASSERT_EQ(outline.GetWires().size(), 2u);
  for (const VekWire* wire : outline.GetWires()) {
    double length = 0;
    for (const VekEdge* edge : wire->GetEdges()) length += Length(*edge);
    EXPECT_NEAR(length, 62.83185, 1e-5);
  }
}

}  // namespace

namespace {

class SilhouetteOutlineRun : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopSilhouette>;

  Operator AlongOneTwoThree(const VekBody& body) {
    Operator op(VekCreateTopSilhouette(&factory, &top_data, &body));
    op->SetViewDirection(VekMathDirection(1, 2, 3));
    return op;
  }
};

TEST_F(SilhouetteOutlineRun, FromAnEyeInsideTheBodyThrowsTheHiddenLineError) {
  // The eye lies in the box: part of the scene is behind it. The error that the hidden-line pass finds is the one that
  // leaves the run, with its diagnosis.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  for (const VekMathPoint& eye : {VekMathPoint(5, 10, 15), VekMathPoint(1, 1, 29)}) {
    Operator op(VekCreateTopSilhouette(&factory, &top_data, &box));
    op->SetViewPoint(eye);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8304");
    ASSERT_EQ(error->GetDiagnoses().size(), 1u);
    EXPECT_EQ(error->GetDiagnoses().front()->GetKey(), "TopOpInSilhouetteOperator_ERR_8304");
    EXPECT_EQ(op->GetResult(), nullptr);
    // The next run, from outside, is not haunted by the earlier error.
    op->SetViewPoint({5, 10, 80});
    EXPECT_EQ(Run(op).GetWires().size(), 1u);
  }
}

TEST_F(SilhouetteOutlineRun, MovesTheProgressBarThroughItsMarks) {
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  Operator op = AlongOneTwoThree(sphere);
  std::vector<int> reported;
  op->SetProgressBarFunction([&](int progress, int maximum) {
    EXPECT_EQ(maximum, 100);
    reported.push_back(progress);
    return true;
  });
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    reported.clear();
    Run(op);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    std::vector<int> marks;
    for (int mark : {1, 60, 70, 80, 90, 100}) {
      if (std::find(reported.begin(), reported.end(), mark) != reported.end()) marks.push_back(mark);
    }
    EXPECT_EQ(marks, (std::vector<int>{1, 60, 70, 80, 90, 100}));
    EXPECT_EQ(reported.front(), 1);
    EXPECT_EQ(reported.back(), 100);
  }
}

TEST_F(SilhouetteOutlineRun, StopsWhenTheProgressBarAsksIt) {
  // Before the hidden-line body is complete a stop leaves neither result nor error; later it fails the run.
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  struct Case {
    int stop_at;
    bool fails;
  };
  for (const Case& c : {Case{1, false}, Case{60, false}, Case{70, false}, Case{80, true}, Case{90, true}}) {
    SCOPED_TRACE(c.stop_at);
    Operator op = AlongOneTwoThree(sphere);
    int last = 0;
    op->SetProgressBarFunction([&](int progress, int) {
      last = progress;
      return progress < c.stop_at;
    });
    if (c.fails) {
      EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
    } else {
      EXPECT_EQ(VekCatch([&] { op->Run(); }), nullptr);
      EXPECT_LE(last, 70);
    }
    EXPECT_EQ(op->GetResult(), nullptr);
  }
}

TEST_F(SilhouetteOutlineRun, SwitchesTheFactorysTransactionOffWhileItRuns) {
  // The host's transaction of the silhouette's kind on this factory is off for the length of the run, and on again
  // after it, even when the run fails; one on another factory, or of another kind, is left alone.
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  VekGeoFactory other;
  VekNoxTransaction mine(16384, &factory), elsewhere(16384, &other), unrelated(1, &factory);
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    Operator op = AlongOneTwoThree(sphere);
    std::vector<bool> seen;
    op->SetProgressBarFunction([&](int progress, int) {
      seen.push_back(mine.IsActive() || !elsewhere.IsActive() || !unrelated.IsActive());
      return !(fails && progress == 90);
    });
    if (fails) {
      EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
    } else {
      Run(op);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 0);
    EXPECT_TRUE(mine.IsActive());
  }
  // A transaction that was off stays off.
  mine.SetActive(false);
  Operator op = AlongOneTwoThree(sphere);
  Run(op);
  EXPECT_FALSE(mine.IsActive());
}

TEST_F(SilhouetteOutlineRun, KeepsItsHiddenLineBodiesUntilTheNextRun) {
  // The hidden-line body and its projection stay in the factory, without their bookkeeping, as long as the operator
  // lives; the next run replaces them, and they go with the operator.
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  const auto named = [&](const char* name) {
    int count = 0;
    for (const VekGeometry* object : factory.GetObjects()) {
      const auto* body = dynamic_cast<const VekBody*>(object);
      if (body && body->GetName() == name) ++count;
    }
    return count;
  };
  {
    Operator op = AlongOneTwoThree(sphere);
    for (int run = 0; run < 2; ++run) {
      VekBody& outline = Run(op);
      EXPECT_EQ(named("HLR3DBody"), 1);
      EXPECT_EQ(named("HLR2DBody"), 1);
      for (const VekEdge* edge : outline.GetEdges())
        EXPECT_EQ(korvex::silhouette::VekSilhEdgeBasicAttrib::Find(*edge), nullptr);
    }
  }
  EXPECT_EQ(named("HLR3DBody"), 0);
  EXPECT_EQ(named("HLR2DBody"), 0);
}

TEST_F(SilhouetteOperator, KeepsALensOfLightNarrowerThanTheResolutionsOfItsEnds) {
  // Along this view the far rim of the nut's bore shows between two crossings with the near rim, each 2e-4 from an
  // end of its edge: the stretches shorter than the resolution go to their neighbours instead of failing the cut.
  // The nut needs no split, so the hidden-line pass marks its own edges: they come back clean from every run, even
  // one stopped once the hidden-line body is made.
  VekBody& nut = Model("Pump_Nut.brep");
  const VekBody& screen = Face(Rectangle({-2000, -2000, -400}, 4000, 4000));
  const auto clean = [&] {
    for (const VekCell* cell : nut.GetCells())
      if (korvex::silhouette::VekSilhEdgeBasicAttrib::Find(*cell)) return false;
    return true;
  };
  const VekMathVector along(-0.089986, -0.909326, 1.049504);
  {
    const ScratchFolder folder;
    VekSaveModel(folder / "nut.stl", nut, 3e-3);
    const Operator faceted = Silhouette({VekLoadBody(factory, folder / "nut.stl")});
    faceted->SetProjectionScreenForShadows(VekMathPlane(kOrigin, along), 0, 0);
    const double expected = Area(Run(faceted)) * along.Norm() / along.z;
    const Operator op = Silhouette({&nut});
    op->SetShadowScreen(&screen, 2, 1);
    op->SetViewDirection(-1 * along);
    EXPECT_NEAR(Area(Run(op)), expected, 1e-3 * expected);
    EXPECT_TRUE(clean());
  }
  {
    const Operator op = Silhouette({&nut});
    op->SetShadowScreen(&screen, 2, 1);
    op->SetViewDirection(-1 * along);
    op->SetProgressBarFunction([](int progress, int) { return progress < 70; });
    EXPECT_EQ(VekCatch([&] { op->Run(); }), nullptr);
    EXPECT_TRUE(clean());
  }
  // The next run is not haunted by the stopped one.
  const Operator op = Silhouette({&nut});
  op->SetShadowScreen(&screen, 2, 1);
  op->SetViewDirection({-1, -2, -3});
  const double expected = 1864.41 * std::sqrt(14.0) / 3;
  EXPECT_NEAR(Area(Run(op)), expected, 1e-3 * expected);
  EXPECT_TRUE(clean());
}

TEST(SilhouetteLevel, FollowsTheKernelLevelAndTheSwitches) {
  struct Case {
    short kernel_level;
    bool stitching;
    int forced;
    int level;
  };
  const Case cases[] = {
      {kVekNewestLevel, false, 0, 8},
      {VekNoxVersionLevel_Projection_GapOver100Resolution, false, 0, 8},
      {VekNoxVersionLevel_Projection_GapOver100Resolution - 1, false, 0, 7},
      {VekNoxVersionLevel_Silhouette_Level7, false, 0, 7},
      {VekNoxVersionLevel_Silhouette_Level6, false, 0, 6},
      {VekNoxVersionLevel_Silhouette_Level5, false, 0, 5},
      {VekNoxVersionLevel_Silhouette_Level4, false, 0, 4},
      {VekNoxVersionLevel_Silhouette_Level4, true, 0, 5},
      {VekNoxVersionLevel_Silhouette_Level6, true, 0, 6},
      {VekNoxVersionLevel_Silhouette_Level3, false, 0, 3},
      {VekNoxVersionLevel_Silhouette_Level2, false, 0, 2},
      {VekNoxVersionLevel_Silhouette_Level2 - 1, false, 0, 0},
      {VekNoxVersionLevel_Silhouette_Level2 - 1, true, 0, 5},
      {kVekNewestLevel, false, 1, 1},
      {VekNoxVersionLevel_Silhouette_Level2 - 1, true, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kernel_level << " " << c.stitching << " " << c.forced);
    EXPECT_EQ(VekTopSilhouetteImpl::SilhouetteLevelFor(c.kernel_level, c.stitching, c.forced), c.level);
  }
}

}  // namespace
