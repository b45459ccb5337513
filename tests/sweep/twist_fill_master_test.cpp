#include "twist_fixture.h"

namespace {

/// Where the master guide's piece breaks its tangency inside a stretch to refill, the fill first sweeps along the piece
/// and crosses its corner the way the kept surfaces do: the profile of a standard sweep along it, or, for a segment
/// sweep measured from a reference, segments that turn as the sweep's do, between planes through the ends of the
/// boundary profiles.
class FilledAlongTheMaster : public FilledSweep {
 protected:
  VekBody& Corner() { return Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}}); }
  /// Upright segments from 3 below the guide to 2 above it.
  SweepPtr Wall(VekBody& guide) {
    const VekListPtrVekGeometry guides = {&guide};
    SweepPtr sweep(VekCreateFrFTopologicalSegmentSweep(&factory, &top_data, &guides));
    sweep->SetReferenceElement(factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
    sweep->SetAngularLaw(Constant(90_deg));
    VekLaw* lengths[] = {Constant(2), Constant(3)};
    sweep->SetLengthLaws(lengths, 2);
    return sweep;
  }
  /// The types of the fills tried, in order.
  static std::vector<std::string> FillTypes(const std::string& trace) {
    std::vector<std::string> types;
    constexpr std::string_view kType = "Remplissage de type ";
    for (std::size_t at = trace.find(kType); at != std::string::npos; at = trace.find(kType, at + 1)) {
      const std::size_t from = at + kType.size();
      types.push_back(trace.substr(from, trace.find(' ', from) - from));
    }
    return types;
  }
  /// Cuts out the stretch round the corner and refills it. Returns the body of the vertices that bound it.
  VekBody& RefillTheCorner(const SweepPtr& sweep) {
    VekBody& bounds = Eliminate(sweep, {{15, 0, 0}, {20, 5, 0}});
    sweep->SetFillTwist(1);
    return bounds;
  }
};

TEST_F(FilledAlongTheMaster, ACornerIsRefilledBySweepingAlongThePiece) {
  using testing::FieldsAre;
  VekBody& guide = Corner();
  VekBody& profile = Circle(kOrigin, kX, 1);
  const struct {
    const char* type;
    SweepPtr sweep;
    double area;
    std::function<bool(const VekMathPoint&)> on_border;
  } cases[] = {
      {"SweepUnspec", Sweep(profile, guide), 2 * kPi * 40,
       [](const VekMathPoint& p) { return std::abs(p.x) < 1e-3 || std::abs(p.y - 20) < 1e-3; }},
      // A profile beside the guide is carried from where it lies.
      {"SweepUnspec", Sweep(Circle({0, 0, 2}, kX, 1), guide), 2 * kPi * 40,
       [](const VekMathPoint& p) { return std::abs(p.x) < 1e-3 || std::abs(p.y - 20) < 1e-3; }},
      {"SweepSegment", Wall(guide), 40 * 5,
       [](const VekMathPoint& p) {
         return std::abs(p.x) < 1e-3 || std::abs(p.y - 20) < 1e-3 || std::abs(p.z + 3) < 1e-3 ||
                std::abs(p.z - 2) < 1e-3;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string trace;
    const AnalysisTrace tracing(trace);
    VekBody& bounds = RefillTheCorner(c.sweep);
    VekBody& result = Run(c.sweep);
    if (&c == &cases[0]) {
      EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &profile, &bounds}));
    }
    EXPECT_THAT(FillTypes(trace), ElementsAre(c.type));
    EXPECT_THAT(FilledAreasOf(c.sweep), ElementsAre(FieldsAre(DoubleNear(0.375, 1e-9), DoubleNear(0.625, 1e-9), 1)));
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_THAT(Area(result), IsAbout(c.area));
    // No gap: what is free runs along the ends of the guide and the ends of the segments.
    for (const VekEdge* edge : result.GetFreeEdges()) {
      for (const VekMathPoint& point : {edge->GetStartPoint(), edge->GetMidPoint(), edge->GetEndPoint()})
        EXPECT_TRUE(c.on_border(point)) << point.x << " " << point.y << " " << point.z;
    }
  }
}

/// Below the level that brings them, a stretch is refilled by lofts and blends alone; the debug switch lets a segment
/// sweep fill it by a segment sweep all the same.
TEST_F(FilledAlongTheMaster, OlderLevelsFillWithoutThemUnlessTheSwitchAsks) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV9 - 1));
  const auto first_fill = [&](const SweepPtr& sweep) {
    std::string trace;
    const AnalysisTrace tracing(trace);
    RefillTheCorner(sweep);
    Run(sweep);
    const std::vector<std::string> types = FillTypes(trace);
    return types.empty() ? std::string() : types.front();
  };
  EXPECT_EQ(first_fill(Sweep(Circle(kOrigin, kX, 1), Corner())), "Loft");
  EXPECT_EQ(first_fill(Wall(Corner())), "Loft");
  (*CreateKorvexZAP())[VekKorvexSwitch::kFillBySegmentSweep] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  EXPECT_EQ(first_fill(Sweep(Circle(kOrigin, kX, 1), Corner())), "Loft");
  EXPECT_EQ(first_fill(Wall(Corner())), "SweepSegment");
}

/// A stretch without a corner is refilled by a loft, as before.
TEST_F(FilledAlongTheMaster, AStraightPieceIsRefilledByALoft) {
  std::string trace;
  const AnalysisTrace tracing(trace);
  const SweepPtr sweep = Wall(Line(kOrigin, {20, 0, 0}));
  Eliminate(sweep, {{5, 0, 0}, {10, 0, 0}});
  sweep->SetFillTwist(1);
  VekBody& result = Run(sweep);
  EXPECT_THAT(FillTypes(trace), testing::Not(testing::Contains("SweepSegment")));
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_EQ(result.GetNbDomains(), 1);
  EXPECT_THAT(Area(result), IsAbout(20 * 5));
}

/// Similar guides on both sides of an open profile follow the master piece round its corner, and the fill's spine is
/// led through it: the stretch is still refilled into one shell, at the level before the sweeps along the piece.
TEST_F(FilledAlongTheMaster, SimilarGuidesRoundACornerStillRefillTheStretch) {
  top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV9 - 1));
  const SweepPtr sweep = Sweep(Arc(VekMathPlane(kOrigin, kY, kZ), 2, 0, 135_deg), Corner());
  Eliminate(sweep, {{15, 0, 0}, {20, 5, 0}});
  sweep->SetFillTwist(1, 4);
  std::string trace;
  const AnalysisTrace tracing(trace);
  const VekBody& result = Run(sweep);
  // The first attempt, the tangent loft through the two guides on the spine that turns the corner, fills it.
  EXPECT_THAT(FillTypes(trace), ElementsAre("Loft"));
  EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 1);
}

/// A fill's journal leads through the fill's own report and the preparation of its inputs back to what the caller
/// gave: each face of a segment fill round the corner comes from the edge of the guide that it runs beside, and from
/// no other.
TEST_F(FilledAlongTheMaster, EachFaceOfAFillComesFromTheGuideEdgeItRunsBeside) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kFillBySegmentSweep] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  VekBody& guide = Corner();
  const SweepPtr sweep = Wall(guide);
  VekBody& bounds = RefillTheCorner(sweep);
  const VekBody& result = Run(sweep);
  ASSERT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
  EXPECT_TRUE(AccountsForBorders(journal, result, {&guide, &bounds}));
  std::array<int, 2> filled = {0, 0};
  for (const VekFace* face : result.GetFaces()) {
    VekMathVector sum;
    for (const VekEdge* edge : face->GetEdges()) sum += edge->GetMidPoint().AsVector();
    const VekMathPoint middle(sum / double(face->GetEdges().size()));
    const int leg = middle.y < 1e-6 ? 0 : 1;
    if (leg == 0 ? middle.x < 15 + 1e-6 : middle.y > 5 - 1e-6) continue;
    ++filled[leg];
    EXPECT_THAT(journal.FindFirsts<VekEdge>(*face), ElementsAre(guide.GetEdges()[leg])) << middle.x << " " << middle.y;
  }
  EXPECT_THAT(filled, ElementsAre(testing::Ge(1), testing::Ge(1)));
}

/// The far edges of a segment fill keep, in the caller's journal, the information that its sweep gave them, which
/// tells the top edges from the bottom ones as the kept walls do; older levels take it from the edges' first objects,
/// of which these have none.
TEST_F(FilledAlongTheMaster, TheFillsEdgesKeepTheirInformation) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kFillBySegmentSweep] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps);
    if (!keeps)
      top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(VekNoxVersionLevel_Sweep_FillTwistV9 - 1));
    journal.Clear();
    const SweepPtr sweep = Wall(Corner());
    RefillTheCorner(sweep);
    const VekBody& result = Run(sweep);
    int filled = 0;
    for (const VekEdge* edge : result.GetEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      const bool far = std::abs(middle.z - 2) < 1e-6 || std::abs(middle.z + 3) < 1e-6;
      if (!far) continue;
      const bool in_fill = middle.x > 15 + 1e-6 && middle.y < 5 - 1e-6;
      filled += in_fill;
      const VekNoxJournalList::Info info = journal.TrackObjectInfo(*edge);
      if (in_fill && !keeps) {
        EXPECT_FALSE(info) << middle.x << " " << middle.y;
      } else {
        ASSERT_TRUE(info) << middle.x << " " << middle.y;
        EXPECT_EQ(info->GetNumber(), middle.z > 0 ? -1 : -2);
      }
    }
    EXPECT_EQ(filled, 4);
  }
}

/// A segment fill ends its segments on a plane at each side where the sweep's length is a constant other than 0; on
/// the guide where it is 0. A length that varies gives no plane on its side, so that fill misses the profiles' ends, is
/// refused, and a later attempt fills the stretch.
TEST_F(FilledAlongTheMaster, TheLengthsDecideWhereTheSegmentsOfAFillEnd) {
  const struct {
    const char* name;
    VekLaw* second;
    double first;
    bool along_master;
  } cases[] = {
      {"0 and 3", Constant(3), 0, true},
      {"2 and from 3 to 4", factory.CreateLinearLaw(0, 3, 1, 4), 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string trace;
    const AnalysisTrace tracing(trace);
    VekBody& guide = Corner();
    const VekListPtrVekGeometry guides = {&guide};
    const SweepPtr sweep(VekCreateFrFTopologicalSegmentSweep(&factory, &top_data, &guides));
    sweep->SetReferenceElement(factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
    sweep->SetAngularLaw(Constant(90_deg));
    VekLaw* lengths[] = {Constant(c.first), c.second};
    sweep->SetLengthLaws(lengths, 2);
    RefillTheCorner(sweep);
    const VekBody& result = Run(sweep);
    const std::vector<std::string> types = FillTypes(trace);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "SweepSegment");
    EXPECT_EQ(types.size() == 1, c.along_master);
    EXPECT_EQ(std::get<2>(FilledAreasOf(sweep).at(0)), 1);
    EXPECT_EQ(result.GetNbDomains(), 1);
    if (c.along_master) {
      EXPECT_THAT(Area(result), IsAbout(40 * 3));
    }
  }
}

}  // namespace
