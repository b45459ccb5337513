#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/sweep/sweep_report.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/levels.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/modeling/laydown/lay_down.h>

#include <set>

#include "kit/fixtures.h"
#include "kit/journal.h"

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
