#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/line.h>
#include <vek/math/transformation.h>
#include <vek/modeling/hidden_line/hlr_silhouette_computer.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "kit/fixtures.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Piece {
  VekEdge* edge;
  int index, side, code;
  VekCrvParam first, last;
  int flags[2];
};

class HLRSilhouetteComputer : public KernelTest {
 protected:
  /// The body split along its reflect lines for the view.
  VekBody& Split(const VekBody& body, const VekMathVector& direction) {
    VekBody& lines = *VekCreateTopReflectLine(factory, body, VekReflectView::Along(direction));
    return Run(VekCreateTopDisconnectShell(factory, top_data, body, lines));
  }

  /// Every point pair that the computer gives for the bodies, seen along the direction.
  std::vector<Piece> Silhouette(const std::vector<const VekBody*>& bodies, const VekMathVector& direction,
                                VekMathPlane* screen = nullptr) {
    auto computer = VekHLRSilhouetteComputer::CreateHLRSilhouetteComputer(nullptr, 0);
    for (const VekBody* body : bodies) EXPECT_EQ(computer->AddBody(body), kVekOk);
    computer->SetViewDirection(direction);
    computer->SetReferencePoint(VekMathPoint(0, 0, 0) + 100 * direction.Normalized());
    EXPECT_EQ(computer->Compute(), kVekOk);
    if (screen) {
      EXPECT_EQ(computer->GetScreenPlane(*screen), kVekOk);
    }
    std::vector<Piece> pieces;
    int object, value, index, side, count, pair, code;
    VekCell* cell;
    VekCrvParam params[2];
    int flags[2];
    while (computer->NextObject(object) == kVekOk) {
      while (computer->NextSilhouetteEdge(cell, value) == kVekOk) {
        while (computer->NextSegment(value, index, side, count) == kVekOk) {
          int seen = 0;
          while (computer->NextPointPair(params, flags, pair, code) == kVekOk) {
            pieces.push_back(
                {dynamic_cast<VekEdge*>(cell), index, side, code, params[0], params[1], {flags[0], flags[1]}});
            ++seen;
          }
          EXPECT_EQ(seen, count);
        }
      }
    }
    return pieces;
  }

  static double Length(const Piece& piece) {
    if (piece.flags[0] == -1 && piece.flags[1] == 1) return piece.edge->GetLength();
    constexpr int kSteps = 400;
    double length = 0;
    for (int k = 0; k < kSteps; ++k) {
      const double a = piece.first + (piece.last - piece.first) * k / kSteps;
      const double b = piece.first + (piece.last - piece.first) * (k + 1) / kSteps;
      length += piece.edge->GetPoint(a).DistanceTo(piece.edge->GetPoint(b));
    }
    return length;
  }
};

TEST_F(HLRSilhouetteComputer, SeesTheGreatCircleOfASphereAsOneVisibleEdge) {
  const VekMathVector direction(1, 2, 3);
  VekBody& sphere = Split(Sphere({1, 2, 3}, 10), direction);
  VekMathPlane screen;
  const std::vector<Piece> pieces = Silhouette({&sphere}, direction, &screen);
  double length = 0;
  std::set<VekEdge*> edges;
  for (const Piece& piece : pieces) {
    EXPECT_EQ(piece.code, 0);
    EXPECT_NE(piece.side, 0);
    length += Length(piece);
    edges.insert(piece.edge);
  }
  EXPECT_NEAR(length, 2 * kPi * 10, 1e-6 * 62.83185);
  // The split may cut the circle at a seam: then its pieces run one way round, with one side.
  for (const Piece& piece : pieces) EXPECT_EQ(piece.side, pieces.front().side);
  EXPECT_NEAR(screen.GetNormal().Dot(-direction.Normalized()), 1, 1e-12);
}

TEST_F(HLRSilhouetteComputer, OutlinesABoxWithTheMatterOnOneSide) {
  // Along (1, 1, 1) the outline of a box is the hexagon of the six edges between faces that face the observer and
  // faces that do not.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekMathVector direction(1, 1, 1);
  const std::vector<Piece> pieces = Silhouette({&box}, direction);
  ASSERT_EQ(pieces.size(), 6u);
  double length = 0;
  for (const Piece& piece : pieces) {
    EXPECT_EQ(piece.code, 0);
    EXPECT_EQ(piece.flags[0], -1);
    EXPECT_EQ(piece.flags[1], 1);
    length += Length(piece);
    // The box's centre, seen from the observer, lies on the side that the piece gives.
    const VekMathPoint a = piece.edge->GetPoint(piece.first), b = piece.edge->GetPoint(piece.last);
    const VekMathVector toward = -direction.Normalized();
    const VekMathVector along = b - a, to_centre = VekMathPoint(5, 10, 15) - a;
    const double left = along.Cross(to_centre).Dot(toward);
    EXPECT_EQ(piece.side, left > 0 ? 1 : -1);
  }
  EXPECT_NEAR(length, 2 * (10 + 20 + 30), 1e-9);
}

TEST_F(HLRSilhouetteComputer, GivesCodeThreeBehindAnotherBodyAndGapsWhereTheFacingDoesNotChange) {
  // A sphere in front of a box's outline hides a stretch of it; the box itself is not split, so its rim edges along
  // the view have gaps where the silhouette leaves them.
  const VekBody& box = Box({-10, -10, -10}, {10, 10, 10});
  const VekMathVector direction(0.3, 0.2, -1);
  VekBody& sphere = Split(Sphere({4, 0, 30}, 4), direction);
  bool hidden = false, visible = false;
  for (const Piece& piece : Silhouette({&box, &sphere}, direction)) {
    const VekMathPoint middle = piece.edge->GetPoint((piece.first + piece.last) / 2);
    if (middle.z < 20) {  // on the box
      hidden |= piece.code == 3;
      visible |= piece.code == 0;
      if (piece.code == 3) {
        // The ray from the middle of a hidden stretch to the observer passes within the sphere's radius.
        const VekMathVector toward = -direction.Normalized();
        const VekMathVector to_centre = VekMathPoint(4, 0, 30) - middle;
        EXPECT_LT((to_centre - to_centre.Dot(toward) * toward).Norm(), 4 + 1e-6);
      }
    } else {
      EXPECT_EQ(piece.code, 0);
    }
  }
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(visible);
}

TEST_F(HLRSilhouetteComputer, HidesTheBoxOutlineExactlyWithinTheImageOfTheSphereInFront) {
  // Seen along d, the sphere's outline is the circle of radius 4 about its centre's image: a stretch of the box's
  // outline changes from visible to hidden exactly where its image crosses that circle, and nowhere else.
  const VekBody& box = Box({-10, -10, -10}, {10, 10, 10});
  const VekMathVector direction(0.3, 0.2, -1);
  const VekMathVector d = direction.Normalized();
  const VekMathPoint centre(4, 0, 30);
  VekBody& sphere = Split(Sphere(centre, 4), direction);
  const auto from_axis = [&](const VekMathPoint& p) { return (p - centre).Cross(d).Norm(); };
  int changes = 0;
  const std::vector<Piece> pieces = Silhouette({&box, &sphere}, direction);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    if (piece.edge->GetMidPoint().z > 20) continue;  // on the sphere
    // Each piece lies wholly inside or wholly outside the circle, as its code says.
    for (const double f : {0.02, 0.5, 0.98}) {
      const double r = from_axis(piece.edge->GetPoint(piece.first + f * (piece.last - piece.first)));
      EXPECT_EQ(piece.code, r < 4 ? 3 : 0) << r;
    }
    // Where the code changes along an edge, the image is on the circle.
    if (k > 0 && pieces[k - 1].edge == piece.edge && pieces[k - 1].code != piece.code) {
      ++changes;
      EXPECT_NEAR(from_axis(piece.edge->GetPoint(piece.first)), 4, 1e-7);
    }
  }
  EXPECT_GE(changes, 2);
}

TEST_F(HLRSilhouetteComputer, GivesASmoothOutlineOneSideThroughTheCuspsOfItsImage) {
  // A torus tilted so steeply that its inner outline's image, the offset by 10 of the ellipse that images the centre
  // circle, turns back at cusps. Every point of the outline lies on the tube's section about the nearest point of the
  // centre circle: where the offset runs along the ellipse, the fold's matter lies toward that point; between the
  // cusps, past the ellipse's centre of curvature, the inner offset runs backward and the fold lies beyond it. Either
  // way the side, taken along the outline, never changes: whether a piece is visible, hidden, or seen over the far
  // half, where the faces alone tell it.
  for (const int tilt : {60, 70}) {
    SCOPED_TRACE(tilt);
    const double angle = tilt * kPi / 180, minor = 30 * std::cos(angle);
    const VekMathPoint centre(0, 0, 20);
    const VekMathVector axis(0, std::sin(angle), std::cos(angle));
    const VekMathVector direction(0, 0, -1);
    VekBody& torus = Split(Torus(centre, axis, 30, 10), direction);
    int backward = 0;
    for (const Piece& piece : Silhouette({&torus}, direction)) {
      EXPECT_NE(piece.side, 0);
      constexpr int kSamples = 16;
      for (int i = 1; i < kSamples; ++i) {
        const double t = piece.first + (piece.last - piece.first) * i / kSamples;
        const double h = 1e-4 * (piece.last - piece.first);
        const VekMathPoint p = piece.edge->GetPoint(t);
        const VekMathVector radial = (p - centre) - (p - centre).Dot(axis) * axis;
        const VekMathPoint foot = centre + 30 * radial.Normalized();
        const VekMathVector to_section = foot - p;
        VekMathVector along = piece.edge->GetPoint(t + h) - piece.edge->GetPoint(t - h);
        along.z = 0;
        // The curvature of the ellipse x = 30 cos u, y = minor sin u at the foot's image.
        const double u = std::atan2(foot.y / minor, foot.x / 30);
        const double curvature =
            30 * minor / std::pow(std::pow(30 * std::sin(u), 2) + std::pow(minor * std::cos(u), 2), 1.5);
        const bool outer = std::hypot(p.x / 30, p.y / minor) > 1;  // the outer offset never turns back
        const int runs = outer || 10 * curvature < 1 ? 1 : -1;
        if (runs < 0) ++backward;
        const double left = along.x * to_section.y - along.y * to_section.x;
        EXPECT_EQ((left > 0 ? 1 : -1) * runs, piece.side) << p.x << " " << p.y << " " << p.z;
      }
    }
    EXPECT_GT(backward, 0);  // some pieces lie between the cusps
  }
}

TEST_F(HLRSilhouetteComputer, GivesAnEdgeSeenEndOnOneSideAlongIt) {
  // The interpolant of 2 sin x cos y is a function of x times one of y, so the sheet holds a straight line along x
  // wherever the second vanishes. Seen along x, the faces on either side of such a line turn differently, and the
  // line's image is one point: it has no sides to change along it, and every line of sight cast beside it grazes
  // the sheet. Its side was once looked for at every sample and flipped with the noise of that point's image.
  VekBody& field = Split(HeightField(10, [](double x, double y) { return 2 * std::sin(x) * std::cos(y); }), kX);
  std::map<const VekEdge*, std::set<int>> sides;  // of the edges seen end on
  for (const Piece& piece : Silhouette({&field}, kX)) {
    const VekMathPoint start = piece.edge->GetStartPoint();
    bool end_on = true;
    for (int k = 1; k <= 8; ++k) {
      const VekMathPoint p = piece.edge->GetPoint(piece.edge->GetLimits().At(k / 8.0));
      end_on = end_on && std::hypot(p.y - start.y, p.z - start.z) < 1e-9;
    }
    if (end_on) sides[piece.edge].insert(piece.side);
  }
  EXPECT_GE(sides.size(), 3u);  // a line at each zero of cos y, cut where the outlines across it meet it
  for (const auto& [edge, found] : sides) EXPECT_EQ(found.size(), 1u) << edge->GetStartPoint().y;
}

TEST_F(HLRSilhouetteComputer, GivesABorderSeenEndOnOverPartOfItsLengthTheSideOfTheRest) {
  // A cubic spline sheet whose border y = 0 has its first five poles on the x axis: over the first half of its
  // parameters it is that straight line, then it rises in z. Seen along x, the straight half's image is one point,
  // the bottom of the image of the rest; the sheet, rising toward +y, lies on one side of that image. The straight
  // half has no sides of its own, and its lines of sight graze the sheet: its side once turned over with the noise of
  // its image's direction from sample to sample, and each turn was looked for by lines of sight along the sheet.
  // Turned askew with the view, so that the straight half's image is rounding noise, not exactly a point.
  const VekMathTransformation askew =
      VekMathTransformation::Rotation(VekMathLine(kOrigin, VekMathVector(1, 2, 3)), 0.7);
  const VekMathTransformation back = *askew.ComputeInverse();
  const VekBody& sheet = HalfStraightSheet(askew);
  const VekMathVector view = askew * kX, toward = -view;  // to the observer
  std::set<int> sides;
  int stretches = 0;
  for (const Piece& piece : Silhouette({&sheet}, view)) {
    const VekEdge& edge = *piece.edge;
    if (std::abs((back * edge.GetStartPoint()).y) > 1e-9 || std::abs((back * edge.GetEndPoint()).y) > 1e-9) continue;
    ++stretches;
    sides.insert(piece.side);
    // Where its image has a direction, the sheet lies on the left of the image, as the observer sees it, where
    // the side is +1: toward +y from the border.
    for (int k = 1; k < 8; ++k) {
      const double t = piece.first + (piece.last - piece.first) * k / 8, h = 1e-4 * (piece.last - piece.first);
      const VekMathVector tangent = edge.GetPoint(t + h) - edge.GetPoint(t - h);
      const double image = (tangent - tangent.Dot(view) * view).Norm();
      if (image < 1e-3 * tangent.Norm()) continue;
      const double left = toward.Dot(tangent.Cross(askew * VekMathVector(0, 1, 0)));
      EXPECT_EQ(left > 0 ? 1 : -1, piece.side) << (back * edge.GetPoint(t)).x;
    }
  }
  EXPECT_GT(stretches, 0);
  EXPECT_EQ(sides.size(), 1u);
  EXPECT_EQ(sides.count(0), 0u);
}

TEST_F(HLRSilhouetteComputer, TurnsABorderSideOverWhereItsImageTurnsBack) {
  // A sheet bent about a line across it, z = (x - 5)^2 / 10, seen along x: its border y = 0 runs down to x = 5 and
  // back up over one segment of the screen, the sheet on the same side of it all along, so its side turns over at
  // x = 5. Around that point the border runs along the line of sight and its image has no direction, over a window of
  // about 1.4e-5 (where the image would be a millionth of the scene if the whole border ran as it does there). The side
  // turns over where the image is slowest, the border's lowest point, not at either end of the window.
  const VekBody& sheet = HeightField(10, [](double x, double) { return (x - 5) * (x - 5) / 10; });
  std::vector<Piece> border;
  for (const Piece& piece : Silhouette({&sheet}, kX)) {
    if (std::abs(piece.edge->GetStartPoint().y) < 1e-9 && std::abs(piece.edge->GetEndPoint().y) < 1e-9)
      border.push_back(piece);
  }
  ASSERT_FALSE(border.empty());
  const VekEdge& edge = *border.front().edge;
  std::sort(border.begin(), border.end(),
            [](const Piece& a, const Piece& b) { return std::min(a.first, a.last) < std::min(b.first, b.last); });
  // The border's lowest point, by golden sections on its height.
  double a = std::min(edge.GetStartParam(), edge.GetEndParam()), b = std::max(edge.GetStartParam(), edge.GetEndParam());
  const auto height = [&](double t) { return edge.GetPoint(t).z; };
  for (int i = 0; i < 200 && b - a > 0; ++i) {
    const double c = b - 0.618 * (b - a), d = a + 0.618 * (b - a);
    if (height(c) < height(d)) {
      b = d;
    } else {
      a = c;
    }
  }
  const double lowest = (a + b) / 2;
  std::vector<double> turns;
  for (std::size_t k = 1; k < border.size(); ++k) {
    if (border[k].side != border[k - 1].side) turns.push_back(std::min(border[k].first, border[k].last));
  }
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_NEAR(turns.front(), lowest, 1e-6);
  // Elsewhere the sheet, toward +y, lies on the left of the image as the observer sees it where the side is +1.
  const VekMathVector toward = -kX;
  for (const Piece& piece : border) {
    for (int k = 1; k < 8; ++k) {
      const double t = piece.first + (piece.last - piece.first) * k / 8, h = 1e-6;
      const VekMathVector tangent = edge.GetPoint(t + h) - edge.GetPoint(t - h);
      if (std::abs(tangent.z) < 1e-3 * tangent.Norm()) continue;
      const double left = toward.Dot(tangent.Cross(VekMathVector(0, 1, 0)));
      EXPECT_EQ(left > 0 ? 1 : -1, piece.side) << edge.GetPoint(t).x;
    }
  }
}

// Tilted by t off its straight lines along x, the sheet 2 sin x cos y folds where 2 cos x cos y = t: beside each
// crossing of the lines x, y = pi / 2 + k pi, where the slope along x has a saddle of value t, two branches like those
// of a hyperbola pass it at about the square root of t and bend round it far more sharply than the sheet's own size.
// The folds follow the bends closely enough that the faces beside each fold turn differently all along it: the whole
// of every fold is on the silhouette.
TEST_F(HLRSilhouetteComputer, FollowsTheFoldsOfATiltedSheetRoundTheSaddlesOfItsSlope) {
  const VekBody& sheet = HeightField(10, [](double x, double y) { return 2 * std::sin(x) * std::cos(y); });
  for (const double tilt : {1e-3, 1e-5}) {
    SCOPED_TRACE(tilt);
    const VekMathVector view(1, 0, tilt);
    std::map<const VekEdge*, double> seen;  // the parameter span on the silhouette
    for (const Piece& piece : Silhouette({&Split(sheet, view)}, view))
      seen[piece.edge] += std::abs(piece.last - piece.first);
    int folds = 0;
    for (const auto& [edge, length] : seen) {
      const VekMathPoint middle = edge->GetMidPoint();
      if (std::min({middle.x, middle.y, 10 - middle.x, 10 - middle.y}) < 1e-6) continue;  // a border
      ++folds;
      const double span = std::abs(edge->GetEndParam() - edge->GetStartParam());
      EXPECT_NEAR(length, span, 1e-9 * span) << middle.x << ", " << middle.y;
    }
    EXPECT_GE(folds, 8);
  }
}

TEST_F(HLRSilhouetteComputer, NumbersGapsBetweenSegmentsOfACylinderRim) {
  // An unsplit cylinder seen obliquely: each rim circle is on the outline where the lateral face turns away, so one
  // stretch of it is a gap and the rest is silhouette.
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 10}, 5);
  const VekMathVector direction(1, 0, -1);
  const std::vector<Piece> pieces = Silhouette({&cylinder}, direction);
  ASSERT_FALSE(pieces.empty());
  bool some_gap = false;
  for (size_t k = 1; k < pieces.size(); ++k) {
    if (pieces[k].edge == pieces[k - 1].edge && pieces[k].index > pieces[k - 1].index + 1) some_gap = true;
  }
  for (const Piece& piece : pieces) {
    if (piece.flags[0] != -1 || piece.flags[1] != 1) some_gap = true;
  }
  EXPECT_TRUE(some_gap);
}

TEST_F(HLRSilhouetteComputer, RefusesToComputeWithoutAView) {
  const VekBody& box = Box(kOrigin, {1, 1, 1});
  auto computer = VekHLRSilhouetteComputer::CreateHLRSilhouetteComputer(nullptr, 0);
  EXPECT_EQ(computer->AddBody(nullptr), kVekFail);
  ASSERT_EQ(computer->AddBody(&box), kVekOk);
  computer->SetReferencePoint({0, 0, -10});
  EXPECT_EQ(computer->Compute(), kVekFail);
  VekMathPlane plane;
  EXPECT_EQ(computer->GetScreenPlane(plane), kVekFail);
  int object;
  EXPECT_EQ(computer->NextObject(object), kVekFalse);
}

}  // namespace
