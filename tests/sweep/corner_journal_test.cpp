#include <korvex/sweep/topological_sweep.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/top_tools.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "sweep_fixture.h"

namespace {

using Points = std::vector<VekMathPoint>;

/// The journal of a sweep across the corners of its guide: every cell of the result names the cells of the caller's
/// guide and profile that it runs beside, which the test finds by geometry alone.
class CornerJournal : public SweepFixture {
 protected:
  /// The rank, from 1, of the leg of the polyline through `corners` that is nearest to `point`.
  static int NearestLeg(const Points& corners, const VekMathPoint& point) {
    int nearest = 0;
    double least = std::numeric_limits<double>::max();
    for (int leg = 0; leg + 1 < std::ssize(corners); ++leg) {
      const VekMathVector along = corners[leg + 1] - corners[leg];
      const double t = std::clamp((point - corners[leg]).Dot(along) / along.SquareNorm(), 0.0, 1.0);
      const double distance = point.DistanceTo(corners[leg] + t * along);
      if (distance < least) least = distance, nearest = leg + 1;
    }
    return nearest;
  }

  static VekMathPoint MidPoint(const VekFace& face) {
    const VekSurLimits box = face.Get2DBoundingBox();
    return face.GetPoint({(box.u.low + box.u.high) / 2, (box.v.low + box.v.high) / 2});
  }
  static VekMathPoint MidPoint(const VekCell& cell) { return cell.GetBoundingBox().GetCenter(); }

  /// The caller's cells that the journal gives as origins of a cell, sorted into those of the guide and the profile.
  struct Named {
    std::vector<int> guide_edges;     // Ranks from 1.
    std::vector<int> guide_vertices;  // Ranks from 0.
    std::vector<int> profile_edges;   // Ranks from 1.
    int profile_faces = 0;
    int others = 0;
  };
  Named NamesOf(const VekCell& cell, const VekBody& guide, const VekBody& profile) const {
    const auto rank = [](const auto& cells, const VekCell* cell) {
      return static_cast<int>(std::ranges::find(cells, cell) - cells.begin());
    };
    const std::vector<VekEdge*> guide_edges = guide.GetEdges();
    const std::vector<VekVertex*> guide_vertices = guide.GetVertices();
    const std::vector<VekEdge*> profile_edges = profile.GetEdges();
    const std::vector<VekFace*> profile_faces = profile.GetFaces();
    Named named;
    for (const VekCell* origin : journal.FindFirsts<VekCell>(cell)) {
      if (origin == &cell) continue;
      if (const int k = rank(guide_edges, origin); k < std::ssize(guide_edges)) {
        named.guide_edges.push_back(k + 1);
      } else if (const int v = rank(guide_vertices, origin); v < std::ssize(guide_vertices)) {
        named.guide_vertices.push_back(v);
      } else if (const int p = rank(profile_edges, origin); p < std::ssize(profile_edges)) {
        named.profile_edges.push_back(p + 1);
      } else if (rank(profile_faces, origin) < std::ssize(profile_faces)) {
        ++named.profile_faces;
      } else {
        ++named.others;
      }
    }
    return named;
  }

  /// Checks every face, end section and cap of the sweep of `profile` along the polyline through `corners`.
  /// The profile lies at the first of the corners; a reversed guide runs from the last of them to it.
  void ExpectNamesBySide(VekBody& profile, const Points& corners, int treatment, bool reversed = false) {
    VekBody& guide = Polyline(reversed ? Points(corners.rbegin(), corners.rend()) : corners);
    SweepPtr sweep = Sweep(profile, guide);
    if (treatment != 0) sweep->SetDiscontinuityTreatment(treatment);
    VekBody& result = Run(sweep);
    const int legs = static_cast<int>(corners.size()) - 1;
    const bool solid = !profile.GetFaces().empty();
    const std::vector<VekEdge*> outline = profile.GetEdges();
    // The ranks on the guide of the leg and of the end of the polyline that the test finds.
    const auto rank_of_leg = [&](int leg) { return reversed ? legs + 1 - leg : leg; };
    const auto rank_of_end = [&](bool first) { return first != reversed ? 0 : legs; };

    // A swept face names its leg and one edge of the profile; the faces of one profile edge follow each other.
    std::map<std::pair<int, int>, const VekFace*> swept;  // By leg and profile edge.
    int caps = 0;
    for (const VekFace* face : result.GetFaces()) {
      const Named named = NamesOf(*face, guide, profile);
      EXPECT_EQ(named.others, 0);
      if (named.profile_faces > 0) {
        // A cap lies across one end of the guide and names that end.
        ++caps;
        const int end = rank_of_end(NearestLeg(corners, MidPoint(*face)) == 1);
        EXPECT_THAT(named.guide_vertices, testing::ElementsAre(end)) << "cap " << caps;
        EXPECT_TRUE(named.guide_edges.empty());
        continue;
      }
      const int leg = NearestLeg(corners, MidPoint(*face));
      EXPECT_THAT(named.guide_edges, testing::ElementsAre(rank_of_leg(leg))) << "a face of leg " << leg;
      ASSERT_EQ(named.profile_edges.size(), 1u) << "a face of leg " << leg;
      EXPECT_TRUE(swept.emplace(std::pair(leg, named.profile_edges[0]), face).second);
    }
    EXPECT_EQ(caps, solid ? 2 : 0);
    ASSERT_EQ(swept.size(), static_cast<std::size_t>(legs) * outline.size());
    for (int leg = 1; leg < legs; ++leg) {
      for (int edge = 1; edge <= std::ssize(outline); ++edge)
        EXPECT_FALSE(swept[std::pair(leg, edge)]->GetCommonEdges(*swept[std::pair(leg + 1, edge)]).empty())
            << leg << " " << edge;
    }

    // An end section names the end of the guide where it lies and the profile edge whose face it bounds; at the start
    // it is that edge where the caller put it.
    const std::vector<VekCell*> borders = VekTopBodyTools::GetDomainBoundingCells(result, 1);
    if (solid) {
      EXPECT_TRUE(borders.empty());
      return;
    }
    ASSERT_EQ(borders.size(), 2 * outline.size());
    for (const VekCell* border : borders) {
      const Named named = NamesOf(*border, guide, profile);
      const int leg = NearestLeg(corners, MidPoint(*border));
      const bool at_start =
          leg == 1 && MidPoint(*border).DistanceTo(corners.front()) < MidPoint(*border).DistanceTo(corners.back());
      EXPECT_THAT(named.guide_vertices, testing::ElementsAre(rank_of_end(at_start)));
      ASSERT_EQ(named.profile_edges.size(), 1u);
      const int edge = named.profile_edges[0];
      const VekFace* face = swept[std::pair(at_start ? 1 : legs, edge)];
      const std::vector<VekEdge*> bounding = face->GetEdges();
      EXPECT_NE(std::ranges::find(bounding, border), bounding.end()) << "the section of profile edge " << edge;
      if (at_start) {
        EXPECT_LT(MidPoint(*border).DistanceTo(MidPoint(*outline[edge - 1])), 1e-6);
      }
    }
  }
};

TEST_F(CornerJournal, EveryCellNamesTheGuideEdgeThatItRunsBeside) {
  const struct {
    const char* name;
    Points corners;
  } guides[] = {
      {"L", {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}}},
      {"Z", {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {40, 20, 0}}},
      {"stair out of plane", {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}, {0, 20, 20}}},
  };
  for (const auto& [name, corners] : guides) {
    for (const int treatment : {0, 1}) {
      SCOPED_TRACE(testing::Message() << name << ", treatment " << treatment);
      {
        SCOPED_TRACE("square");
        ExpectNamesBySide(CenteredRectangle(kOrigin, kY, kZ), corners, treatment);
      }
      {
        SCOPED_TRACE("circle");
        ExpectNamesBySide(Circle(kOrigin, kX, 1), corners, treatment);
      }
      {
        SCOPED_TRACE("square bar");
        ExpectNamesBySide(Face(CenteredRectangle(kOrigin, kY, kZ)), corners, treatment);
      }
      {
        SCOPED_TRACE("circle at the end of the guide");
        ExpectNamesBySide(Circle(kOrigin, kX, 1), corners, treatment, true);
      }
    }
  }
}

}  // namespace
