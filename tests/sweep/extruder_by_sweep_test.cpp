#include <korvex/services/debug_switches.h>
#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/sweep/sweep_report.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/check_journal.h>

#include <algorithm>
#include <set>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "sweep_fixture.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Both own what their pointers lead to, so that a copy would free it twice.
static_assert(!std::is_copy_constructible_v<VekExtruderBySweep> && !std::is_copy_assignable_v<VekExtruderBySweep>);
static_assert(!std::is_copy_constructible_v<VekFrFTopologicalSweepReport> &&
              !std::is_copy_assignable_v<VekFrFTopologicalSweepReport>);

/// Drives the kernel's sweep with an extruder, without the operator that prepares its inputs.
class ExtruderBySweepTest : public KernelTest, public VekExtruderOwner {
 protected:
  void SetUpFor(const VekBody& profile, const VekBody& center, VekLaw* scaling = nullptr) {
    VekCrvUnspecSweepInput input;
    input.guide = CreateKVXCompositeCurve(&quiet, &center, true);
    input.profile = CreateKVXCompositeCurve(&quiet, &profile, true);
    input.scaling = scaling;
    geometry = CreateCanonicCrvUnspecSweep(factory, std::move(input));
    VekSweepSettings settings;
    settings.detects_twist = true;
    geometry->SetSettings(settings);
    extruder = std::make_unique<VekExtruderBySweep>(&factory, &top_data, this, geometry.get());
    extruder->SpineContinuityDifferError();
    extruder->SetInitialProfileBody(&profile);
    extruder->SetInitialCenterBody(&center);
    sweep.SetOperands(&profile, &center, extruder.get());
  }

  VekBody& Sweep(const VekBody& profile, const VekBody& center, VekLaw* scaling = nullptr) {
    SetUpFor(profile, center, scaling);
    return Run(sweep);
  }

  void AppendExtruderWarning(VekRef<VekNoxDiagnosis> warning) override { warnings.push_back(warning->GetKey()); }
  void TraceExtruder(std::string_view) override {}
  VekBody* CreateProfileBodyAt(double) override { return nullptr; }

  VekBody& CenteredSquare() { return Polygon({{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}}); }

  static std::vector<std::string> NamesIn(const VekError& error) {
    std::vector<std::string> names;
    for (const VekBody* body : error.GetDiagnoses().at(0)->GetLocation()) names.push_back(VekBodyGetName(body));
    return names;
  }

  const VekTopData quiet;
  std::unique_ptr<VekGeneralizedSweepSurface> geometry;
  std::unique_ptr<VekExtruderBySweep> extruder;
  VekSweep2 sweep{factory, top_data};
  std::vector<std::string> warnings;
};

TEST_F(ExtruderBySweepTest, ASkinWithAHoleGivesAnOutwardSolidWithJournalledCaps) {
  const VekBody& center = Chain({Line({10, -5, 0}, {10, 0, 0}), Arc(kOrigin, 10, kPi / 2)});
  const VekBody& washer = Face(Circle({10, -5, 0}, kY, 2), {Circle({10, -5, 0}, kY, 1)});
  for (const VekBody* profile : {&washer, static_cast<const VekBody*>(&Reversed(washer))}) {
    journal.Clear();
    const VekBody& pipe = Sweep(*profile, center);
    EXPECT_THAT(pipe, IsValidSolid(1e-9));
    EXPECT_NEAR(Volume(pipe), 3 * kPi * (5 + 5 * kPi), 1e-6);
    EXPECT_TRUE(AccountsFor(journal, pipe, {profile, &center}));
    for (const VekEdge* edge : pipe.GetEdges()) {
      EXPECT_TRUE(edge->GetRefSpan().curve->As<VekLine>() || edge->GetRefSpan().curve->As<VekCircle>());
    }
    const VekFace& last_cap = *pipe.GetFaces().back();
    EXPECT_EQ(journal.TrackObjectInfo(last_cap), VekNoxJournalInfo(2));
    EXPECT_THAT(journal.FindFirsts<VekCell>(last_cap),
                UnorderedElementsAre(center.GetSingleWire()->GetEndVertex(), washer.GetFaces()[0]));
  }
}

TEST_F(ExtruderBySweepTest, ABentSkinIsItsOwnCap) {
  const VekBody& roof = Extrude(Polyline({{0, -2, -1}, {1, 0, -1}, {0, 2, -1}}), 2 * kZ);
  const VekBody& center = Line(kOrigin, {10, 0, 0});
  const VekBody& solid = Sweep(roof, center);
  EXPECT_THAT(solid, IsValidSolid());
  EXPECT_NEAR(Volume(solid), 80, 1e-6);
  EXPECT_TRUE(AccountsFor(journal, solid, {&roof, &center}));
}

TEST_F(ExtruderBySweepTest, AHoleRoundAClosedCentreIsAVoid) {
  const VekBody& ring = Sweep(Face(Circle({10, 0, 0}, kY, 2), {Circle({10, 0, 0}, kY, 1)}), Circle(kOrigin, kZ, 10));
  EXPECT_THAT(ring, IsValidSolid());
  EXPECT_EQ(ring.GetVolumes()[0]->GetNbShells(), 2);
  EXPECT_NEAR(Volume(ring), 3 * kPi * 20 * kPi, 1e-6);
}

TEST_F(ExtruderBySweepTest, WhatStandsStillOrShrinksToAPointHasNoEdge) {
  const VekBody& wedge = Sweep(Polyline({{10, 0, 3}, {0, 0, 3}, {0, 0, 0}, {10, 0, 0}}), Arc(kOrigin, 10, kPi / 2));
  EXPECT_THAT(wedge, IsValidShell());
  EXPECT_THAT(wedge.GetCellCounts(), ElementsAre(6, 6, 2, 0));

  const VekBody& cone =
      Sweep(Face(Circle(kOrigin, kX, 3)), Line(kOrigin, {4, 0, 0}), factory.CreateLinearLaw(0, 1, 1, 0));
  EXPECT_THAT(cone, IsValidSolid());
  EXPECT_THAT(cone.GetCellCounts(), ElementsAre(3, 4, 3, 1));
  EXPECT_NEAR(Volume(cone), 12 * kPi, 1e-4);
}

TEST_F(ExtruderBySweepTest, FollowsBodiesThatAreCutOrReversedAndThoseThatChange) {
  const VekBody& profile = Circle(kOrigin, kX, 2);
  const VekBody& center = Bezier({{0, 0, 0}, {30, 0, 0}, {50, 30, 0}, {80, 30, 0}});
  SetUpFor(profile, center);
  const VekBody& recut = Reversed(Cut(center, 3));
  extruder->SetInitialCenterBody(&recut);
  sweep.SetOperands(&profile, &recut, extruder.get());
  const VekBody& tube = Run(sweep);
  EXPECT_EQ(extruder->GetNewMasterGuide(), nullptr);
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_EQ(tube.GetFaces().size(), 6u);
  EXPECT_NEAR(Area(tube), 4 * kPi * Length(center), 0.1);

  const VekBody& two = Group({Circle(kOrigin, kX, 1), Line({0, 2, 0}, {0, 2, 3})});
  sweep.SetOperands(&two, &recut, extruder.get());
  const VekBody& both = Run(sweep);
  ASSERT_EQ(both.GetNbDomains(), 2);
  EXPECT_NEAR(Area(both), (2 * kPi + 3) * Length(center), 0.1);
}

TEST_F(ExtruderBySweepTest, FacesThatDoNotMeetAreAnErrorAtTheirVertex) {
  const VekBody& center = Polyline({kOrigin, {20, 0, 0}, {40, 0, 0}, {20, 0.5, 0}});
  SetUpFor(Circle(kOrigin, kX, 2), center);
  EXPECT_EQ(VekCatch([&] { Run(sweep); })->GetKey(), "TopOpInSweepC0Point_ERR_7053");
  EXPECT_THAT(sweep.GetAllExtrudedCellsInError(), ElementsAre(center.GetSingleWire()->GetVertex(2)));

  // The spine is not checked where its corners are crossed: the error of the crossing stands.
  EXPECT_EQ(VekCatch([&] { extruder->SpineContinuityRaiseError(); }), nullptr);

  // Without the crossing, the corner is the spine's fault.
  SetUpFor(Circle(kOrigin, kX, 2), center);
  extruder->SetWithoutExtrapolation();
  EXPECT_NE(VekCatch([&] { Run(sweep); }), nullptr);
  const VekRef<VekError> error = VekCatch([&] { extruder->SpineContinuityRaiseError(); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetKey(), "TopOpInSweepNonG1Spine_ERR_7022");
  EXPECT_THAT(NamesIn(*error), ElementsAre("NonC1SpineConnexionVertex"));
}

// A debugging aid: the corner then reaches the topological sweep as it is, and no corner is reported.
TEST_F(ExtruderBySweepTest, WithoutExtrapolationTheGuideKeepsItsCorners) {
  const VekBody& center = Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}});
  for (const bool extrapolates : {true, false}) {
    SetUpFor(CenteredSquare(), center);
    if (!extrapolates) extruder->SetWithoutExtrapolation();
    const VekFrFCompositeCurve& given = geometry->GetMasterGuide();
    EXPECT_THAT(Area(Run(sweep)), testing::DoubleNear(8 * 40, 0.01));
    EXPECT_EQ(extruder->GetDiscontinuityVertices().size(), extrapolates ? 1u : 0u);
    EXPECT_EQ(&geometry->GetMasterGuide() == &given, !extrapolates);
  }
}

// A centre that must be planar and is not: an error when asked for, or one warning in warning mode.
TEST_F(ExtruderBySweepTest, ACentreMarkedInvalidIsAnErrorOrOneWarning) {
  SetUpFor(Circle(kOrigin, kX, 1), Spline({kOrigin, {10, 0, 0}, {20, 5, 5}, {30, 0, 10}}));
  Run(sweep);
  extruder->ComputeCenterBodyPlaneity(geometry->GetMasterGuide());
  const VekRef<VekError> error = VekCatch([&] { extruder->SpineContinuityRaiseError(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSweepInvalidCenterCurve_ERR_7003");
  EXPECT_THAT(NamesIn(*error), ElementsAre("NonC1Spine"));
  EXPECT_EQ(VekCatch([&] { extruder->SpineContinuityRaiseError(); }), nullptr);

  extruder->ComputeCenterBodyPlaneity(geometry->GetMasterGuide());
  extruder->FinalRaiseWarning();
  EXPECT_THAT(warnings, IsEmpty());
  extruder->SetWarningMode(true);
  extruder->FinalRaiseWarning();
  extruder->FinalRaiseWarning();
  EXPECT_THAT(warnings, ElementsAre("TopOpInSweepInvalidCenterCurveWarning_ERR_7035"));

  SetUpFor(Circle(kOrigin, kX, 1), Bezier({{0, 0, 0}, {30, 0, 0}, {50, 30, 0}, {80, 30, 0}}));
  Run(sweep);
  extruder->ComputeCenterBodyPlaneity(geometry->GetMasterGuide());
  EXPECT_EQ(VekCatch([&] { extruder->SpineContinuityRaiseError(); }), nullptr);
}

// Asked again, for the same centre or for another body on the same curves, the extruder hands out the surfaces that
// it has.
TEST_F(ExtruderBySweepTest, AskedTwiceItKeepsWhatDidNotChange) {
  const VekBody& profile = Circle(kOrigin, kX, 2);
  SetUpFor(profile, Polyline({kOrigin, {10, 0, 0}, {20, 5, 0}}));
  const auto surfaces = [](const VekBody& body) {
    std::vector<const VekSurface*> all;
    for (const VekFace* face : body.GetFaces()) all.push_back(face->GetSurface());
    return all;
  };
  const std::vector<const VekSurface*> first = surfaces(Run(sweep));
  EXPECT_EQ(surfaces(Run(sweep)), first);

  const VekBody& same = Polyline({kOrigin, {10, 0, 0}, {20, 5, 0}});
  sweep.SetOperands(&profile, &same, extruder.get());
  const VekBody& again = Run(sweep);
  EXPECT_EQ(extruder->GetNewMasterGuide(), nullptr);
  EXPECT_EQ(surfaces(again), first);
  EXPECT_TRUE(AccountsForBorders(journal, again, {&profile, &same}));
}

TEST_F(ExtruderBySweepTest, KeepsAGapOfTheCentre) {
  const VekBody& tube =
      Sweep(Circle(kOrigin, kX, 2), Chain({Line(kOrigin, {10, 0, 0}), Line({10.005, 0, 0}, {20, 0, 0})}));
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_NEAR(tube.GetMaxGap(), 0.005, 1e-6);
}

TEST_F(ExtruderBySweepTest, ATwistIsLocatedOnItsSurfaces) {
  SetUpFor(Circle({-30, 90, 0}, {1, -6, 0}, 10), Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}));
  const VekRef<VekError> error = VekCatch([&] { Run(sweep); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSweepTopologicalTwist_ERR_7027");
  EXPECT_THAT(NamesIn(*error), testing::Contains(testing::StartsWith("TwistedArea____GuideCurve1ProfileCurve")));

  EXPECT_TRUE(extruder->GetRunStatus().ran);

  extruder->InactiveTwistError(false);
  EXPECT_EQ(Run(sweep).GetFaces().size(), 2u);
  EXPECT_THAT(warnings, testing::IsEmpty());

  // Still tested, a twist that does not wrap is no error either.
  SetUpFor(Circle({-30, 90, 0}, {1, -6, 0}, 10), Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}));
  extruder->InactiveTwistError(true);
  extruder->SetWarningMode(true);
  EXPECT_EQ(Run(sweep).GetFaces().size(), 2u);
  EXPECT_THAT(warnings, testing::IsEmpty());

  // Several twisted surfaces of one request give one error, located on each of them.
  SetUpFor(Cut(Circle({-30, 90, 0}, {1, -6, 0}, 10), 4), Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}));
  const VekRef<VekError> several = VekCatch([&] { Run(sweep); });
  ASSERT_TRUE(several);
  EXPECT_EQ(several->GetDiagnoses().size(), 1u);
  std::set<std::string> surfaces;
  for (const std::string& name : NamesIn(*several)) {
    if (name.starts_with("TwistedSurface_")) surfaces.insert(name);
  }
  EXPECT_GE(surfaces.size(), 2u);
}

TEST_F(ExtruderBySweepTest, TheJournalOfALimitedBooleanLeadsToTheInputsAlone) {
  const VekBody& profile = Circle(kOrigin, kX, 2);
  const VekBody& center = Line(kOrigin, {30, 0, 0});
  VekBody& wall = Box({10, -5, -5}, {15, 5, 5});
  SetUpFor(profile, center);
  VekSweepSolidOptions& options = sweep.GetOptions();
  options.profile_closure = true;
  options.trim = &wall;
  options.limits[1].emplace().type = VekSweepLimitType::kNext;
  options.relim_journal_mode = 1;
  const VekBody& peg = Run(sweep);
  EXPECT_TRUE(AccountsFor(journal, peg, {&profile, &center, &wall}));
  const auto is_from_wall = [&](const VekFace* face) {
    return std::ranges::any_of(journal.FindFirsts<VekFace>(*face),
                               [&](VekFace* first) { return wall.Contains(*first); });
  };
  EXPECT_EQ(std::ranges::count_if(peg.GetFaces(), is_from_wall), 1);
  for (const VekFace* face : wall.GetFaces()) EXPECT_FALSE(journal.IsConsumed(*face));

  journal.Clear();
  options.operation = VekTopBooleanType::kUnion;
  const VekBody& joined = Run(sweep);
  EXPECT_NEAR(Volume(joined), 500 + 40 * kPi, 1e-6);
  EXPECT_TRUE(AccountsFor(journal, joined, {&profile, &center, &wall}));
}

}  // namespace

namespace {

/// A centre that leaves its support only by straight edges at its ends keeps the curve that it has on the support, with
/// each straight edge laid on the plane that touches the support at the end that it continues. Any other centre off
/// the support is swept on its curves in space.
TEST_F(ExtruderBySweepTest, ACentreContinuedOffItsSupportByLinesKeepsItsCurveThere) {
  const VekBody& support = Face(Rectangle(kOrigin, 40, 40));
  // From (30, 20, 0) to (20, 30, 0), laid on the support.
  const VekBody& arc = Run(VekCreateTopLayDown(factory, top_data, Arc({20, 20, 0}, 10, kPi / 2), support));
  const VekBody& before = Line({30, -10, 0}, {30, 20, 0});
  const VekBody& after = Line({20, 30, 0}, {-10, 30, 0});
  const VekBody& bent = Arc({20, 40, 0}, 10, kPi / 2);
  const struct {
    const char* name;
    std::vector<const VekBody*> pieces;
    short level;
    bool on_support;
  } cases[] = {
      {"both ends", {&before, &arc, &after}, top_data.GetLevel(), true},
      {"the end", {&arc, &after}, top_data.GetLevel(), true},
      {"older level", {&before, &arc, &after}, VekNoxVersionLevel_Sweep_ExtrapolationDes3Becs - 1, false},
      {"not straight", {&arc, &Reversed(bent)}, top_data.GetLevel(), false},
      {"three more", {&before, &arc, &after, &Line({-10, 30, 0}, {-20, 30, 0})}, top_data.GetLevel(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    SetUpFor(Circle({30, 20, 0}, kY, 1), arc);
    extruder->SetInitialMasterGuide(CreateKVXCompositeCurve(&factory, &quiet, &arc, &support, true));
    extruder->SetMasterGuideSupport(&support, 0);
    Bodies pieces;
    for (const VekBody* piece : c.pieces) pieces.push_back(*piece);
    const VekBody& center = Chain(pieces);
    extruder->SetCenterBody(&center);
    extruder->UpdateGeometricOperator();
    const VekFrFCompositeCurve* guide = extruder->GetNewMasterGuide();
    ASSERT_NE(guide, nullptr);
    ASSERT_EQ(guide->GetNbCurves(), static_cast<int>(c.pieces.size()));
    int laid = 0;
    for (int k = 0; k < guide->GetNbCurves(); ++k) {
      const VekFrFArc& piece = guide->GetArc(k);
      const VekWire& wire = *c.pieces[k]->GetSingleWire();
      EXPECT_LT(piece.GetStartPoint().DistanceTo(wire.GetVertex(0)->GetPosition()), 1e-9);
      EXPECT_LT(piece.GetEndPoint().DistanceTo(wire.GetVertex(wire.GetNbEdges())->GetPosition()), 1e-9);
      EXPECT_EQ(piece.GetSupportCurve() != nullptr, c.on_support);
      laid += piece.curve->As<VekPLine>() != nullptr;
    }
    EXPECT_EQ(laid, c.on_support ? static_cast<int>(c.pieces.size()) - 1 : 0);
  }
}

}  // namespace

namespace {

/// Sweeps through the whole operator, and follows what comes out back to the caller's cells.
class ExtruderReview : public SweepFixture {
 protected:
  static int CountIn(const std::vector<VekEdge*>& edges, const VekBody& body) {
    return static_cast<int>(std::ranges::count_if(edges, [&](const VekEdge* edge) { return body.Contains(*edge); }));
  }

  /// Each face comes from one edge of the profile and from the guide, or is a cap; a face that leaves the profile
  /// where it lies, which the faces along `first_guide_edge` do, starts on the edge that it names.
  void ExpectFacesFollowTheirEdges(const VekBody& result, const VekBody& profile, const VekBody& guide,
                                   const VekEdge& first_guide_edge) {
    EXPECT_TRUE(AccountsForBorders(journal, result, {&profile, &guide}));
    for (VekFace* face : result.GetFaces()) {
      const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*face);
      if (CountIn(origins, guide) == 0) continue;  // A cap.
      ASSERT_EQ(CountIn(origins, profile), 1);
      if (std::ranges::count(origins, &first_guide_edge) == 0) continue;
      const VekEdge& edge = **std::ranges::find_if(origins, [&](VekEdge* edge) { return profile.Contains(*edge); });
      const VekMathPoint middle = edge.GetPoint((edge.GetStartParam() + edge.GetEndParam()) / 2);
      // Within the tolerance of the fitted surfaces; the other edges of the profiles are much further away.
      EXPECT_LT(Distance(middle, *VekBody::Create(*face)), 1e-3) << "a face is journalled to another profile edge";
    }
  }
};

// Two wires of a profile that differ in their numbers of edges: each face must still name an edge of its own wire.
TEST_F(ExtruderReview, EachWireOfAProfileNamesItsOwnFaces) {
  VekBody& guide = Line(kOrigin, {20, 0, 0});
  VekBody& profile =
      Group({Circle(kOrigin, kX, 1), CenteredRectangle({0, 10, 0}, {0, 2, 0}, {0, 0, 1}), Circle({0, -6, 0}, kX, 2)});
  SweepPtr sweep = Sweep(profile, guide);
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 3);
  EXPECT_THAT(Area(result), IsAbout((2 * kPi * 1 + 12 + 2 * kPi * 2) * 20));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

// A guide whose curve runs the other way, and a profile at the guide's start, which is the curve's end.
TEST_F(ExtruderReview, AGuideThatRunsAgainstItsCurve) {
  VekBody& guide = Reversed(GuideB());
  VekBody& profile = Circle({80, 30, 0}, kX, 2);
  SweepPtr sweep = Sweep(profile, guide);
  sweep->SetClosureMode();
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_THAT(Volume(result), IsAbout(4 * kPi * kLengthOfB));
  for (const VekMathPoint& point : SampleEdges(result)) {
    if (point.DistanceTo({80, 30, 0}) > 2.5 && point.DistanceTo(kOrigin) > 2.5) {
      EXPECT_NEAR(Distance(point, guide), 2, 1e-3);
    }
  }
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

// A profile that is a face with a hole: a solid whose caps come from the caller's face.
TEST_F(ExtruderReview, AFaceProfileIsCappedFromItsFace) {
  VekBody& guide = GuideB();
  VekBody& profile = Face(Circle(kOrigin, kX, 3), {Circle(kOrigin, kX, 1)});
  SweepPtr sweep = Sweep(profile, guide);
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_THAT(Volume(result), IsAbout(8 * kPi * kLengthOfB));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
  int caps = 0;
  for (VekFace* face : result.GetFaces()) {
    const std::vector<VekCell*> origins = journal.FindFirsts<VekCell>(*face);
    if (std::ranges::count(origins, profile.GetFaces()[0]) == 0) continue;
    ++caps;
    EXPECT_THAT(Area(*face), IsAbout(8 * kPi));
  }
  EXPECT_EQ(caps, 2);
}

// A closed guide: the faces along each of its edges, and nothing free where it closes.
TEST_F(ExtruderReview, AClosedGuideClosesTheTube) {
  VekBody& guide = Circle(kOrigin, kZ, 10);
  VekBody& profile = Polygon({{9, 0, -1}, {11, 0, -1}, {11, 0, 1}, {9, 0, 1}});
  SweepPtr sweep = Sweep(profile, guide);
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(CountFreeEdges(result), 0);
  // Two annuli and two cylinders.
  EXPECT_THAT(Area(result), IsAbout(2 * kPi * (121 - 81) + 2 * 2 * kPi * (9 + 11)));
  const std::vector<VekEdge*> edges = guide.GetEdges();
  const VekEdge& start = **std::ranges::find_if(edges, [](const VekEdge* edge) {
    return edge->GetPoint(edge->GetStartParam()).DistanceTo({10, 0, 0}) < 1e-9 ||
           edge->GetPoint(edge->GetEndParam()).DistanceTo({10, 0, 0}) < 1e-9;
  });
  ExpectFacesFollowTheirEdges(result, profile, guide, start);
}

// Run, change a law, run again: the second journal explains the second result alone.
TEST_F(ExtruderReview, ASecondRunIsJournalledAfresh) {
  VekBody& guide = GuideB();
  VekBody& profile = Circle(kOrigin, kX, 2);
  SweepPtr sweep = Sweep(profile, guide);
  EXPECT_EQ(sweep->GetResult(), nullptr);
  EXPECT_TRUE(journal.IsEmpty());
  const VekBody& first = Run(sweep);
  EXPECT_THAT(Area(first), IsAbout(4 * kPi * kLengthOfB));
  journal.Clear();
  Adapter(sweep).SetScalingLaw(Linear(1, 2));
  const VekBody& second = Run(sweep);
  EXPECT_GT(Area(second), Area(first) * 1.3);
  ExpectFacesFollowTheirEdges(second, profile, guide, *guide.GetEdges()[0]);
  for (const VekFace* face : second.GetFaces()) EXPECT_FALSE(first.Contains(*face));
}

// A run that fails tells the caller's journal nothing, and the next one still journals its result.
TEST_F(ExtruderReview, AFailedRunLeavesTheJournalEmpty) {
  VekBody& guide = Line(kOrigin, {20, 0, 0});
  VekBody& profile = Circle(kOrigin, kX, 2);
  SweepPtr sweep = Sweep(profile, guide);
  const VekMathDirection along(kX);
  sweep->SetMovingFrameParms(kVekSweepFrameOrtho, &along, nullptr);
  EXPECT_TRUE(FailsCleanly([&] { sweep->Run(); }));
  EXPECT_EQ(sweep->GetResult(), nullptr);
  EXPECT_TRUE(journal.IsEmpty());
  sweep->SetMovingFrameParms(kVekSweepFrameOrtho, nullptr, nullptr);
  const VekBody& result = Run(sweep);
  EXPECT_THAT(Area(result), IsAbout(80 * kPi));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

// The journal rules of every report version, on a face profile along a guide that runs against its curve; and, from
// the version that knows of several wires on, on a face with a hole and on a profile of three wires. (Before it, only
// the outer border of a face with a hole is traced back.)
TEST_F(ExtruderReview, EveryReportVersionExplainsTheseShapes) {
  VekBody& reversed = Reversed(GuideB());
  VekBody& disk = Face(Circle({80, 30, 0}, kX, 3));
  VekBody& washer = Face(Circle({80, 30, 0}, kX, 3), {Circle({80, 30, 0}, kX, 1)});
  VekBody& line = Line(kOrigin, {20, 0, 0});
  VekBody& wires =
      Group({Circle(kOrigin, kX, 1), CenteredRectangle({0, 10, 0}, {0, 2, 0}, {0, 0, 1}), Circle({0, -6, 0}, kX, 2)});
  const auto run = [&](VekBody& profile, VekBody& guide, int version) -> VekBody& {
    journal.Clear();
    SweepPtr sweep = Sweep(profile, guide);
    sweep->ForceReportLevel(version);
    return Run(sweep);
  };
  for (int version = 1; version <= 17; ++version) {
    SCOPED_TRACE(testing::Message() << "report version " << version);
    const VekBody& solid = run(disk, reversed, version);
    EXPECT_THAT(Volume(solid), IsAbout(9 * kPi * kLengthOfB));
    ExpectFacesFollowTheirEdges(solid, disk, reversed, *reversed.GetEdges()[0]);
    if (version < 10) continue;
    ExpectFacesFollowTheirEdges(run(washer, reversed, version), washer, reversed, *reversed.GetEdges()[0]);
    ExpectFacesFollowTheirEdges(run(wires, line, version), wires, line, *line.GetEdges()[0]);
  }
}

// Tracing the wires of the sweep is no reason for a face profile to fail.
TEST_F(ExtruderReview, TracingTheWiresChangesNoResult) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kTraceSweepWires] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  VekBody& guide = GuideB();
  VekBody& profile = Face(Circle(kOrigin, kX, 3), {Circle(kOrigin, kX, 1)});
  SweepPtr sweep = Sweep(profile, guide);
  const VekTraceCapture trace;
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("initial profile body"));
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("center body debug GetDiscontinuityVerticesOnCenter"));
  EXPECT_THAT(Volume(result), IsAbout(8 * kPi * kLengthOfB));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

}  // namespace
