#include "twist_fixture.h"

namespace {

class FillGuidePiece : public SweepFixture {
 protected:
  VekFrFCompositeCurveRef Curve(const VekBody& wire) { return CreateKVXCompositeCurve(&top_data, &wire, true); }
};

/// A piece breaks its tangency at each corner, the closing one too on a closed piece; the plane at the first break
/// halves the turn there.
TEST_F(FillGuidePiece, BreaksAreTheJunctionsThatAreNotTangent) {
  const struct {
    const char* name;
    VekBody& wire;
    int breaks;
    VekMathPoint origin;
    VekMathVector normal;
  } cases[] = {
      {"two corners", Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 10, 10}}), 2, {10, 0, 0}, {1, 1, 0}},
      {"closed square", Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), 4, {10, 0, 0}, {1, 1, 0}},
      {"line into a tangent arc",
       Chain({Line(kOrigin, {20, 0, 0}), Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -90_deg, 0)}),
       0,
       {},
       {}},
  };
  for (const auto& c : cases) {
    VekMathPlane plane;
    EXPECT_EQ(korvex::sweep::FillTwistFindGuideBreak(*Curve(c.wire), factory.GetTolerance(), &plane), c.breaks)
        << c.name;
    if (c.breaks == 0) continue;
    EXPECT_LT(plane.GetOrigin().DistanceTo(c.origin), 1e-9) << c.name;
    EXPECT_LT(plane.GetNormal().Cross(c.normal.Normalized()).Norm(), 1e-9) << c.name;
  }
}

/// The master piece leads the fill only where it meets both boundary profiles; the side is where it meets them.
TEST_F(FillGuidePiece, TheMasterPieceMustMeetBothProfiles) {
  // Both circles start at y = 5.
  const VekFrFCompositeCurveRef first = Curve(Circle(kOrigin, kX, 5));
  const VekFrFCompositeCurveRef second = Curve(Circle({10, 0, 0}, kX, 5));
  const struct {
    const char* name;
    VekBody& piece;
    std::optional<korvex::sweep::ProfileSide> side;
  } cases[] = {
      {"through their starts", Line({0, 5, 0}, {10, 5, 0}), korvex::sweep::ProfileSide::kStart},
      {"through their other ends", Line({0, -5, 0}, {10, -5, 0}), korvex::sweep::ProfileSide::kEnd},
      {"along their centres", Line(kOrigin, {10, 0, 0}), std::nullopt},
      {"missing the second", Line({0, 5, 0}, {5, 5, 5}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvex::sweep::FillTwistIntersectGuideWithProfiles(*Curve(c.piece), *first, *second), c.side) << c.name;
  }
}

/// A limiting plane runs from the end of the first profile to that of the second, square to the turn of the guide, or
/// to the reference plane's normal, or to the normal of the spline's end tangents.
TEST_F(FillGuidePiece, ALimitPlaneRunsAcrossTheProfilesSquareToTheTurn) {
  // The elbow's bend, with half circles that start above it and end below it.
  const VekFrFCompositeCurveRef bend = Curve(Arc(VekMathPlane({20, 1, 0}, kX, kY), 1, -90_deg, 0));
  const VekFrFCompositeCurveRef before = Curve(Arc(VekMathPlane({20, 0, 0}, kZ, kY), 3, 0, 180_deg));
  const VekFrFCompositeCurveRef after = Curve(Arc(VekMathPlane({21, 1, 0}, kZ, -kX), 3, 0, 180_deg));
  const VekFrFCompositeCurveRef straight = Curve(Line(kOrigin, {10, 0, 0}));
  const VekFrFCompositeCurveRef first_half = Curve(Arc(VekMathPlane(kOrigin, kZ, kY), 3, 0, 180_deg));
  const VekFrFCompositeCurveRef second_half = Curve(Arc(VekMathPlane({10, 0, 0}, kZ, kY), 3, 0, 180_deg));
  const VekMathPlane reference(kOrigin, kX);
  const std::array<VekMathVector, 2> tangents = {kX, kZ};
  const std::array<VekMathVector, 2> parallel = {kX, -kX};
  const struct {
    const char* name;
    bool at_end;
    const VekFrFCompositeCurve& guide;
    const VekFrFCompositeCurve& first;
    const VekFrFCompositeCurve& second;
    const VekMathPlane* reference;
    const std::array<VekMathVector, 2>* tangents;
    std::optional<VekMathPoint> origin;  // None when no plane can be made.
    VekMathVector across;
    VekMathVector normal;
  } cases[] = {
      {"bend, start", false, *bend, *before, *after, nullptr, nullptr, VekMathPoint{20, 0, 3}, {1, 1, 0}, kZ},
      {"bend, end", true, *bend, *before, *after, nullptr, nullptr, VekMathPoint{20, 0, -3}, {1, 1, 0}, kZ},
      {"bend, reference plane",
       false,
       *bend,
       *before,
       *after,
       &reference,
       nullptr,
       VekMathPoint{20, 0, 3},
       {1, 1, 0},
       {1, -1, 0}},
      {"bend, spline tangents",
       false,
       *bend,
       *before,
       *after,
       nullptr,
       &tangents,
       VekMathPoint{20, 0, 3},
       {1, 1, 0},
       {1, -1, 0}},
      {"bend, parallel spline tangents",
       false,
       *bend,
       *before,
       *after,
       nullptr,
       &parallel,
       VekMathPoint{20, 0, 3},
       {1, 1, 0},
       kZ},
      {"straight, mean chord", false, *straight, *first_half, *second_half, nullptr, nullptr, VekMathPoint{0, 0, 3}, kX,
       kZ},
      {"straight, reference plane across it",
       false,
       *straight,
       *first_half,
       *second_half,
       &reference,
       nullptr,
       std::nullopt,
       {},
       {}},
  };
  for (const auto& c : cases) {
    const std::optional<VekMathPlane> plane =
        korvex::sweep::FillTwistComputeLimitPlane(c.at_end, c.guide, c.first, c.second, c.reference, c.tangents);
    ASSERT_EQ(plane.has_value(), c.origin.has_value()) << c.name;
    if (!plane) continue;
    EXPECT_LT(plane->GetOrigin().DistanceTo(*c.origin), 1e-9) << c.name;
    EXPECT_LT((plane->GetFirstDirection() - c.across.Normalized()).Norm(), 1e-9) << c.name;
    EXPECT_LT(plane->GetNormal().Cross(c.normal.Normalized()).Norm(), 1e-9) << c.name;
  }
}

/// Two guides that each break their tangency once lead the spine of a fill through the middle of the segment between
/// their breaks, square to their mean way there; with other breaks, or breaks at one place, they lead nothing.
TEST_F(FillGuidePiece, TwoGuidesLeadTheSpineThroughTheirOneCommonBreak) {
  using korvex::sweep::FillTwistFindCommonBreak;
  const VekTolerance& tolerance = factory.GetTolerance();
  const VekFrFCompositeCurveRef outer = Curve(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
  const VekFrFCompositeCurveRef inner = Curve(Polyline({{0, 2, 0}, {8, 2, 0}, {8, 10, 0}}));
  const std::optional<VekMathPlane> corner = FillTwistFindCommonBreak(*outer, *inner, tolerance, 1e-3);
  ASSERT_TRUE(corner);
  EXPECT_LT(corner->GetOrigin().DistanceTo({9, 1, 0}), 1e-9);
  EXPECT_LT(VekMathVector(corner->GetNormal()).Cross(VekMathVector(1, 1, 0)).Norm(), 1e-9);

  const VekFrFCompositeCurveRef twice = Curve(Polyline({{0, 2, 0}, {8, 2, 0}, {8, 10, 0}, {8, 10, 5}}));
  EXPECT_FALSE(FillTwistFindCommonBreak(*outer, *twice, tolerance, 1e-3));
  EXPECT_FALSE(FillTwistFindCommonBreak(*outer, *Curve(Line(kOrigin, {0, 10, 0})), tolerance, 1e-3));
  EXPECT_FALSE(FillTwistFindCommonBreak(*outer, *outer, tolerance, 1e-3));
}

/// The fill plan follows from the kind of sweep, its guides, its laws and its reference element.
TEST_F(FillGuidePiece, ThePlanFollowsTheKindOfSweepItsGuidesAndItsLaws) {
  using korvex::sweep::FillPlan;
  using korvex::sweep::Inputs;
  using korvex::sweep::LawType;
  using korvex::sweep::ProfileSide;
  using korvex::sweep::TangencySides;
  const korvex::sweep::FillTolerances tolerances =
      korvex::sweep::FillTwistTolerances(factory, korvex::sweep::LevelFlags(kVekNewestLevel));
  const auto wires = [&](int count) {
    VekListPtrVekGeometry list;
    for (int i = 0; i < count; ++i) list.Append(&Line({0, double(i), 0}, {20, double(i), 0}));
    return list;
  };
  const VekListPtrVekGeometry two_profiles = {&Circle(kOrigin, kX, 1), &Circle({20, 0, 0}, kX, 1)};
  const VekListPtrVekGeometry one_profile = {&Circle(kOrigin, kX, 1)};
  const VekListPtrVekGeometry no_profile;
  const struct {
    const char* name;
    VekFrFTopologicalSweepType type;
    int guides;
    const VekListPtrVekGeometry& profiles;
    bool reference;
    std::vector<VekLaw*> lengths;
    FillPlan expected;
  } cases[] = {
      {"loft without guide", kVekSweepLoft, 0, two_profiles, false, {}, {.uses_master_piece = false}},
      {"loft through three guides",
       kVekSweepLoft,
       3,
       two_profiles,
       false,
       {},
       {.guides_to_use = 2, .guide_indices = {1, 3}, .uses_second_guide = true}},
      {"segment without reference",
       kVekSweepSegment,
       1,
       no_profile,
       false,
       {Constant(2), Constant(3)},
       {.uses_master_piece = false}},
      {"segment without length on the first side",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {Constant(0), Constant(3)},
       {.master_side = ProfileSide::kStart, .tangency_mask = TangencySides::kEnd}},
      {"segment without length on the second side",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {Constant(2), Constant(0)},
       {.master_side = ProfileSide::kEnd, .tangency_mask = TangencySides::kStart}},
      {"segment whose lengths lie a few resolutions apart on both sides",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {Constant(0.01), Constant(-0.05)},
       {}},
      {"segment whose lengths change sign",
       kVekSweepSegment,
       1,
       no_profile,
       true,
       {factory.CreateLinearLaw(0, -1, 1, 1), factory.CreateLinearLaw(0, -2, 1, 2)},
       {.uses_master_piece = false}},
      {"blend without condition",
       kVekSweepBlend,
       2,
       no_profile,
       false,
       {},
       {.guides_to_use = 2,
        .uses_second_guide = true,
        .master_side = ProfileSide::kStart,
        .second_side = ProfileSide::kEnd,
        .blends_along_guides = true}},
      {"standard sweep",
       kVekSweepStandard,
       1,
       one_profile,
       false,
       {},
       {.uses_master_piece = false, .checks_master_by_intersection = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs inputs(c.type, wires(c.guides), c.profiles);
    if (c.reference) inputs.reference_element = factory.CreatePlane(VekMathPlane(kOrigin, kZ));
    for (VekLaw* law : c.lengths) inputs.laws.push_back({law, LawType::kLength});
    const FillPlan plan = korvex::sweep::FillTwistAnalysis(inputs, c.guides, tolerances, true);
    EXPECT_EQ(plan.guides_to_use, c.expected.guides_to_use);
    EXPECT_EQ(plan.guide_indices, c.expected.guide_indices);
    EXPECT_EQ(plan.uses_master_piece, c.expected.uses_master_piece);
    EXPECT_EQ(plan.uses_second_guide, c.expected.uses_second_guide);
    EXPECT_EQ(plan.master_side, c.expected.master_side);
    EXPECT_EQ(plan.second_side, c.expected.second_side);
    EXPECT_EQ(plan.tangency_mask, c.expected.tangency_mask);
    EXPECT_EQ(plan.checks_master_by_intersection, c.expected.checks_master_by_intersection);
    EXPECT_EQ(plan.blends_along_guides, c.expected.blends_along_guides);
  }
}

/// A cell is traced as its kind and its persistent tag.
TEST_F(FillGuidePiece, ACellIsTracedAsItsKindAndTag) {
  const VekBody& square = Face(Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  const VekFace* face = square.GetFaces().front();
  const VekEdge* edge = square.GetEdges().front();
  const VekVertex* vertex = square.GetVertices().front();
  const auto traced = [](const VekGeometry* cell, bool blank) {
    std::string text;
    VekNoxOutput out(text);
    korvex::sweep::TraceCellWithTag(out, cell, blank);
    return text;
  };
  EXPECT_EQ(traced(face, false), VekText("f", face->GetPersistentTag()));
  EXPECT_EQ(traced(face, true), VekText("f", face->GetPersistentTag(), " "));
  EXPECT_EQ(traced(edge, false), VekText("e", edge->GetPersistentTag()));
  EXPECT_EQ(traced(vertex, false), VekText("v", vertex->GetPersistentTag()));
  EXPECT_EQ(traced(&square, false), VekText("?", square.GetPersistentTag()));
  EXPECT_EQ(traced(nullptr, true), "0x00000000 ");
}

/// A guide of a fill stands for the whole piece of the master guide it runs beside: each of its edges is made from
/// every edge of the piece, and nothing is reported unless the guide, the piece and the journal are all there.
TEST_F(FillGuidePiece, AFillGuideIsMadeFromEveryEdgeOfItsPiece) {
  const VekBody& piece = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
  const VekBody& guide = Polyline({{0, 1, 0}, {1, 1, 0}, {1.5, 1.5, 0}, {2, 2, 0}});
  VekNoxJournalList report;
  korvex::sweep::FillTwistSplineReportFromGuide(&guide, &piece, nullptr);
  korvex::sweep::FillTwistSplineReportFromGuide(nullptr, &piece, &report);
  korvex::sweep::FillTwistSplineReportFromGuide(&guide, nullptr, &report);
  EXPECT_TRUE(report.GetItems().empty());
  korvex::sweep::FillTwistSplineReportFromGuide(&guide, &piece, &report);
  ASSERT_EQ(report.GetItems().size(), 3u);
  for (const VekEdge* edge : guide.GetEdges())
    EXPECT_THAT(report.FindFirsts<VekEdge>(*edge), testing::UnorderedElementsAreArray(piece.GetEdges()));
}

/// A fill between two open borders counts only where each of its sides joins an end of one border to the same end of
/// the other, however many edges the side has; a strip whose sides cross does not.
TEST_F(FillGuidePiece, AStripJoinsTheSameEndsOfItsBorders) {
  using korvex::sweep::FillTwistJoinsBorderEnds;
  const VekFrFCompositeCurveRef first = Curve(Line({0, 0, 0}, {0, 1, 0}));
  const VekFrFCompositeCurveRef second = Curve(Line({5, 0, 0}, {5, 1, 0}));
  const auto boundary = [&](std::initializer_list<Points> chains) {
    std::vector<const VekEdge*> edges;
    for (const VekBody* border : {&Line({0, 0, 0}, {0, 1, 0}), &Line({5, 0, 0}, {5, 1, 0})})
      edges.push_back(border->GetEdges().front());
    for (const Points& chain : chains) {
      for (const VekEdge* edge : Polyline(chain).GetEdges()) edges.push_back(edge);
    }
    return edges;
  };
  const std::array<const VekFrFCompositeCurve*, 2> borders = {first.Get(), second.Get()};
  EXPECT_TRUE(FillTwistJoinsBorderEnds(boundary({{{0, 0, 0}, {5, 0, 0}}, {{0, 1, 0}, {5, 1, 0}}}), borders, 1e-6));
  EXPECT_TRUE(
      FillTwistJoinsBorderEnds(boundary({{{5, 0, 0}, {2, -1, 0}, {0, 0, 0}}, {{0, 1, 0}, {5, 1, 0}}}), borders, 1e-6));
  EXPECT_FALSE(FillTwistJoinsBorderEnds(boundary({{{0, 0, 0}, {5, 1, 0}}, {{0, 1, 0}, {5, 0, 0}}}), borders, 1e-6));
  // A side that stops short of the other border joins nothing.
  EXPECT_FALSE(FillTwistJoinsBorderEnds(boundary({{{0, 0, 0}, {4, 0, 0}}, {{0, 1, 0}, {5, 1, 0}}}), borders, 1e-6));
}

/// A fill is tried again with fewer guides only for errors that say a guide and the sections do not fit together.
TEST(FillRetry, OnlyAGuideThatTheSectionsMissAsksForFewerGuides) {
  const struct {
    VekRef<VekError> error;
    bool v7;
    bool retried;
  } cases[] = {
      {VekMakeRef<VekTopOpInError>("TopOpInSweepGuidesHomogenization_ERR_7061"), false, true},
      {VekMakeRef<VekTopOpInError>("GeoOpInSweepNoIntersectionWithGuides_ERR_3002"), false, true},
      {VekMakeRef<VekTopOpInError>("TopOpInLoftNoIntersection_ERR_7052"), false, true},
      {VekMakeRef<VekGeoOpInError>("GeoOpInSweepNoIntersectionWithGuides_ERR_3002"), false, true},
      {VekMakeRef<VekTopOpInError>("GeoOpInLoftNoCoplanarIntersect_ERR_3011"), false, false},
      {VekMakeRef<VekTopOpInError>("GeoOpInLoftNoCoplanarIntersect_ERR_3011"), true, true},
      // The kind matters as much as the key.
      {VekMakeRef<VekGeoOpInError>("TopOpInLoftNoIntersection_ERR_7052"), true, false},
      {VekMakeRef<VekTopOpIntError>("TopOpInLoftNoIntersection_ERR_7052"), true, false},
      {VekMakeRef<VekTopOpInError>("TopOpInSweepTopologicalTwist_ERR_7027"), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvex::sweep::FillTwistIsRetryError(*c.error, c.v7), c.retried)
        << c.error->GetKey() << " v7=" << c.v7 << " " << c.error->GetCatalogue();
  }
}

/// A law restricted to the stretch of a fill runs over [0, 1]; across the closure it takes the end of the guide first.
class FillLaw : public KernelTest {};

TEST_F(FillLaw, ALawIsRestrictedToTheFilledStretch) {
  VekLaw& law = *factory.CreateLinearLaw(0, 0, 1, 10);
  const std::size_t objects = factory.GetObjects().size();
  const struct {
    std::array<double, 2> wrap;
    std::array<double, 2> area;
    std::vector<std::pair<double, double>> values;  // At ratios of the fill.
  } cases[] = {
      {{1, 1}, {0, 1}, {{0, 0}, {0.5, 5}, {1, 10}}},
      {{1, 1}, {0.25, 0.75}, {{0, 2.5}, {0.5, 5}, {1, 7.5}}},
      {{1, 1}, {0, 0.4}, {{0, 0}, {1, 4}}},
      {{1, 1}, {0.6, 1}, {{0, 6}, {1, 10}}},
      // From 0.8 to 1 over the first 0.2 of 0.5, then from 0 to 0.3.
      {{0.8, 1}, {-0.2, 0.3}, {{0, 8}, {0.2, 9}, {0.39, 9.95}, {0.7, 1.5}, {1, 3}}},
  };
  for (const auto& c : cases) {
    std::vector<VekLaw*> made;
    VekLaw* restricted = korvex::sweep::FillTwistRestrictLawToArea(factory, c.wrap, c.area, law, made);
    ASSERT_NE(restricted, nullptr);
    EXPECT_EQ(restricted == &law, made.empty()) << c.area[0];
    EXPECT_DOUBLE_EQ(restricted->GetLimits().low, 0);
    EXPECT_DOUBLE_EQ(restricted->GetLimits().high, 1);
    for (const auto& [w, value] : c.values) EXPECT_NEAR(restricted->Eval(w), value, 1e-9) << c.area[0] << " at " << w;
    for (auto piece = made.rbegin(); piece != made.rend(); ++piece) factory.Remove(*piece);
    EXPECT_EQ(factory.GetObjects().size(), objects) << c.area[0];
  }
}

}  // namespace
