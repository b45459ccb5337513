/*
 * Builds one cross-section of the road at a spine parameter w. The laws are first gathered into
 * plain values in radians, then shaped into nine points in a flat section, and finally carried
 * into space by the plane of the moving frame, placed on the guide where there is one. In central
 * guide mode two guide points can replace the laws altogether. The polyline takes its corners from
 * those nine points, adds the inner corners that lists ask for, and must end up with as many
 * pieces as the road has curves.
 */
#include <vek/base/error.h>

#include <numeric>

#include "sweep/road/road.h"

namespace korvex::sweep {
namespace {

using Points = std::array<VekMathPoint, kRoadPointCount>;
using Shape = std::array<VekMathPoint2D, kRoadPointCount>;  // Side 1 is at positive x; y is the height.
using Chain = std::vector<VekMathPoint>;

struct SideLaws {
  RoadLaw length, angle, extra_width, extra_angle, crown_length, mid_crown_angle, mid_travel_angle;
};

// Index 0 stands for side 1 and index 1 for side 2, here and in the arrays below. The entries are
// positional, so they must keep the order of the fields of SideLaws.
constexpr std::array<SideLaws, 2> kSideLaws = {{
    {RoadLawLength1, RoadLawAngle1, RoadLawExtraWidth1, RoadLawExtraAngle1, RoadLawCrownLength1, RoadLawMidCrownAngle1,
     RoadLawMidTravelAngle1},
    {RoadLawLength2, RoadLawAngle2, RoadLawExtraWidth2, RoadLawExtraAngle2, RoadLawCrownLength2, RoadLawMidCrownAngle2,
     RoadLawMidTravelAngle2},
}};

/// The values of the laws at one w, with the angles in radians.
struct EvalData {
  struct Side {
    double length, angle, extra_width, extra_angle, crown_length, mid_crown_angle, mid_travel_angle;
  };

  std::array<Side, 2> sides;
  double height = 0;
  double offset = 0;
  VekSweepSolverEngineRoadInt::RoadDesignRotate pivot = RoadRotateCenter;  // Never a mirrored one.
};

double GetMirrorSign(const RoadLaws& laws, double w) {
  return laws.EvalRotateLaw(w) >= RoadRotateCenterMirrored ? -1 : 1;
}

// The main angle banks both lanes, about the edge of the side that its sign names, and widens that side.
void ApplyMainAngle(const RoadLaws& laws, double w, EvalData& data) {
  // At -3 degrees side 1 gets the extra width, both lanes get +3 degrees, and the pivot at the
  // edge of side 1 makes the road rise towards side 2. An angle of 0 is treated as side 2. A
  // rotate law, where present, keeps its own pivot.
  const double angle = VekDegreesToRadians(laws.Eval(RoadLawMainAngle, w));
  data.sides[angle < 0 ? 0 : 1].extra_width = laws.Eval(RoadLawExtraWidth, w);
  if (!laws.Single(RoadLawRotate)) data.pivot = angle < 0 ? RoadRotateSide1Edge : RoadRotateSide2Edge;
  for (EvalData::Side& side : data.sides) side.angle = std::abs(angle);
}

EvalData EvalLaws(const RoadLaws& laws, double w) {
  const auto radians = [&](RoadLaw type) { return VekDegreesToRadians(laws.Eval(type, w)); };
  const double mirror = GetMirrorSign(laws, w);
  EvalData data;
  for (const int index : {0, 1}) {
    const SideLaws& side = kSideLaws[index];
    data.sides[index] = {
        .length = laws.Eval(side.length, w),
        .angle = mirror * radians(side.angle),
        .extra_width = laws.Eval(side.extra_width, w),
        .extra_angle = mirror * radians(laws.HasLawOrList(side.extra_angle) ? side.extra_angle : side.angle),
        .crown_length = laws.Eval(side.crown_length, w),
        .mid_crown_angle = radians(side.mid_crown_angle),
        .mid_travel_angle = radians(side.mid_travel_angle)};
  }
  data.height = laws.Eval(RoadLawZ, w);
  data.offset = laws.Eval(RoadLawOffset, w);
  constexpr std::array kPivots = {RoadRotateCenter, RoadRotateSide1Edge, RoadRotateSide2Edge};
  // The index relies on codes that count from 1, three plain ones and then their mirrored twins:
  // code 5 gives (5 - 1) % 3 = 1, the edge of side 1. Mirroring is carried by the signs of the
  // lane and extra angles instead.
  data.pivot = kPivots[(laws.EvalRotateLaw(w) - 1) % kPivots.size()];
  // This has to come after the sides and the pivot are filled in, because it overwrites both lane
  // angles, one extra width and possibly the pivot.
  if (laws.Single(RoadLawMainAngle)) ApplyMainAngle(laws, w, data);
  return data;
}

/// The rise over a unit of horizontal width. A vertical slope has no horizontal width and defines no section.
double Slope(double angle) {
  // In floating point the tangent at 90 degrees is a huge finite number, not an error, so without
  // this test the section would get points absurdly far away.
  if (std::abs(std::cos(angle)) < 1e-12) {
    VekThrow<VekGeoOpInError>("GeoOpInSweepUndefinedSection",
                              "a slope of 90 degrees measured across the road has no horizontal width");
  }
  return std::tan(angle);
}

template <class Point>
void ComputeMiddlePoints(std::array<Point, kRoadPointCount>& points) {
  points[kCrown1] = points[kCrown2] = points[kCentre];
  points[kMidLane1] = points[kEdge1].Midpoint(points[kCentre]);
  points[kMidLane2] = points[kCentre].Midpoint(points[kEdge2]);
}

Shape ShapeLanes(const EvalData& data, bool along_slopes) {
  // A width of 10 at 30 degrees gives (8.66, 5) when measured along the slope and (10, 5.77) when
  // measured across the road. The first form accepts a vertical slope; the second throws.
  const auto span = [&](double width, double angle) {
    return along_slopes ? width * VekMathVector2D(std::cos(angle), std::sin(angle))
                        : width * VekMathVector2D(1, Slope(angle));
  };
  const auto shift = [&](const EvalData::Side& side) {
    return data.offset * VekMathVector2D(-std::sin(side.angle), std::cos(side.angle));
  };
  const auto& [side1, side2] = data.sides;
  const VekMathVector2D lane1 = span(side1.length, side1.angle);
  const VekMathVector2D lane2 = span(side2.length, side2.angle);
  const VekMathVector2D extra1 = span(side1.extra_width, side1.extra_angle);
  const VekMathVector2D extra2 = span(side2.extra_width, side2.extra_angle);

  // The road rises from side 1 to side 2, except that it rises away from the edge of side 2 when it turns about that.
  const double rise = data.pivot == RoadRotateSide2Edge ? -1 : 1;
  // The centre is lifted by the rise of the lane on the pivot side, so that the pivot edge itself
  // stays at the height law, offset aside. With lanes rising 0.5 and 0.4 about the edge of side 1,
  // the edge of side 1 is at 0, the centre at 0.5 and the edge of side 2 at 0.9. About the edge of
  // side 2 the heights are 0.9, 0.4 and 0.
  const double centre_height = data.pivot == RoadRotateCenter      ? 0
                               : data.pivot == RoadRotateSide1Edge ? lane1.y
                                                                   : lane2.y;
  const VekMathPoint2D centre(0, data.height + centre_height);
  const VekMathVector2D shift1 = shift(side1);
  const VekMathVector2D shift2 = data.pivot == RoadRotateSide1Edge ? shift1 : shift(side2);

  Shape shape;
  shape[kCentre] = centre + VekMathVector2D(shift1.x, data.pivot == RoadRotateSide2Edge ? shift2.y : shift1.y);
  shape[kEdge1] = centre + shift1 + VekMathVector2D(lane1.x, -rise * lane1.y);
  shape[kOuter1] = shape[kEdge1] + VekMathVector2D(extra1.x, -rise * extra1.y);
  shape[kEdge2] = centre + shift2 + VekMathVector2D(-lane2.x, rise * lane2.y);
  shape[kOuter2] = shape[kEdge2] + VekMathVector2D(-extra2.x, rise * extra2.y);
  ComputeMiddlePoints(shape);
  return shape;
}

// The height at x of the direction (x, y) turned by an angle.
double Turn(double x, double y, double angle) {
  // The turned direction is stretched until it is back at the original x, so turning changes the
  // height but not the width: (2, 0) turned by 45 degrees gives 2. A run of 0, as at a crown of no
  // length and no height, would divide by zero and keeps y.
  const double run = std::cos(angle) * x - std::sin(angle) * y;
  return run == 0 ? y : (std::cos(angle) * y + std::sin(angle) * x) * x / run;
}

/// One side of a crowned road, from the crown outwards.
struct CrownSide {
  std::array<VekMathPoint2D, 4> points;
  double unturned_crown_height;
};

// `rise` is -1 on side 1, where a positive angle falls outwards, and +1 on side 2.
CrownSide ShapeCrownSide(const EvalData::Side& side, double rise) {
  const double half_lane = side.length / 2;
  const double step = rise * half_lane * Slope(side.angle);
  // The lane turns about its middle, which stays at height step, while its two ends move by
  // turned_step. On side 2 with a half lane of 4, a slope of 0.02 and no turning, the crown,
  // middle and edge are at 0, 0.08 and 0.16.
  const double turned_step = Turn(rise * half_lane, step, side.mid_travel_angle);
  CrownSide shaped = {{}, step - turned_step};
  for (int i = 0; i < 3; ++i) {
    const double distance = side.crown_length + i * half_lane;
    // The second turn is about the centre line. Distances on side 1 are passed as negative, so one
    // sign of the angle lowers side 1 and raises side 2.
    shaped.points[i] = {-rise * distance, Turn(rise * distance, step + (i - 1) * turned_step, side.mid_crown_angle)};
  }
  shaped.points[3] = shaped.points[2] + rise * side.extra_width * VekMathVector2D(-1, Slope(side.extra_angle));
  return shaped;
}

Shape ShapeCrown(const EvalData& data) {
  const CrownSide side1 = ShapeCrownSide(data.sides[0], -1);
  const CrownSide side2 = ShapeCrownSide(data.sides[1], 1);
  Shape shape;
  shape[kCentre] = {0, (side1.unturned_crown_height + side2.unturned_crown_height) / 2};
  for (int i = 0; i < std::ssize(side1.points); ++i) {
    // Walking down from kCrown1 and up from kCrown2 relies on the enumerators running from the
    // outer point of side 1 to that of side 2.
    shape[kCrown1 - i] = side1.points[i];
    shape[kCrown2 + i] = side2.points[i];
  }
  for (VekMathPoint2D& point : shape) point.y += data.height;
  return shape;
}

VekMathPlane GetSectionPlane(const Road& road, double w) {
  // The frame is required even when the debug plane takes its place.
  if (!road.frame) VekThrowInput(VekKorvexInputError::kNullInput, {"VekSweepSolverEngineRoad", "VekFrFMovingFrame"});
  if (road.debug_plane_shift != 0) return {VekMathPoint(road.debug_plane_shift * w, 0, 0), VekMathJ, VekMathK};
  return road.frame->GetAxis(w).GetPlane();
}

std::optional<VekMathPoint> EvalGuidePoint(const Road& road, double w, int guide) {
  return road.coupling && guide < road.coupling->GetNbCompositeCurves() ? road.coupling->EvalPoint(w, guide)
                                                                        : std::nullopt;
}

Points JoinGuides(const VekMathPoint& first, const VekMathPoint& second) {
  Points points;
  points[kOuter1] = points[kEdge1] = first;
  points[kOuter2] = points[kEdge2] = second;
  points[kCentre] = first.Midpoint(second);
  // The centre lies halfway in plan but keeps the height of the first guide: (0, 0, 5) and (10, 0,
  // 7) give (5, 0, 5).
  points[kCentre].z = first.z;
  ComputeMiddlePoints(points);
  return points;
}

// The points strictly between two that divide the way in proportion to the lengths.
Chain EvalInnerPoints(const VekMathPoint& from, const VekMathPoint& to, const std::vector<double>& lengths) {
  const double total = std::accumulate(lengths.begin(), lengths.end(), 0.0);
  Chain inner;
  double reached = 0;
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
    reached += lengths[i];
    // Lengths 2, 3 and 5 give points at 0.2 and 0.5 of the way. If the lengths add up to 0 the
    // points all fall on the start, which keeps the number of corners right.
    inner.push_back(from.Lerp(to, total == 0 ? 0 : reached / total));
  }
  return inner;
}

// The same in an extra zone, whose pieces may each have an angle.
Chain EvalInnerPoints(const Road& road, double w, const VekMathPoint& from, const VekMathPoint& to,
                      const SideLaws& side) {
  const auto steps = road.laws.EvalMultiPoint(side.extra_width, side.extra_angle, w);
  if (!steps) return EvalInnerPoints(from, to, road.laws.EvalListOfLength(side.extra_width, w));
  const VekMathPlane plane = GetSectionPlane(road, w);
  const double mirror = GetMirrorSign(road.laws, w);
  Chain inner;
  for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
    // On both sides the zone is walked from side 1 towards side 2, against the x axis, hence the
    // minus sign. The last step is left out because the caller adds the end point itself.
    inner.push_back(plane.Project(from) + plane.EvalVector({-(*steps)[i].width, mirror * (*steps)[i].height}));
  }
  return inner;
}

/// Which of the points that a section may do without are corners of it.
struct Layout {
  std::array<bool, 2> extra_zones = {};  ///< The zone is a piece of its own, with the lane edge as a corner.
  std::array<bool, 2> crowns = {};
  std::array<bool, 2> ends_at_lane_edge = {};  ///< Without a zone: the lane stops at its edge, not at the outer one.
  bool centre = true;
};

// The number of pieces, a list counting as one.
int CountBasePieces(const Road& road) {
  int count = road.curve_count;
  for (const SideLaws& side : kSideLaws) {
    // With 6 curves and a lane list of 3 lengths, 6 - 2 leaves 4 base pieces. The cast to int
    // comes before the subtraction, so an empty list gives -1, which is clamped to 0, and not a
    // huge unsigned number.
    for (const RoadLaw type : {side.length, side.extra_width})
      count -= std::max(0, static_cast<int>(road.laws.ListOf(type).size()) - 1);
  }
  return count;
}

Layout ChooseLayout(const Road& road, const std::array<Chain, 2>& in_extra_zones) {
  const std::array has_extra = {road.laws.HasLawOrList(RoadLawExtraWidth1), road.laws.HasLawOrList(RoadLawExtraWidth2)};
  if (road.mode == RoadModeCrown) {
    return {has_extra,
            {road.laws.Single(RoadLawCrownLength1) != nullptr, road.laws.Single(RoadLawCrownLength2) != nullptr},
            {true, true}};
  }
  // One piece runs straight between the outer points. Two are either the lanes meeting at the
  // centre, or a divided extra zone and one piece across both lanes. With three, two extra zones
  // leave no room for a corner at the centre. From four on, both zones and the centre are corners.
  switch (CountBasePieces(road)) {
    case 1:
      return {.centre = false};
    case 2:
      if (!in_extra_zones[0].empty())
        return {.extra_zones = {true, false}, .ends_at_lane_edge = {false, true}, .centre = false};
      if (!in_extra_zones[1].empty())
        return {.extra_zones = {false, true}, .ends_at_lane_edge = {true, false}, .centre = false};
      return {};
    case 3:
      return {.extra_zones = has_extra, .centre = !(has_extra[0] && has_extra[1])};
    default:
      return {.extra_zones = {true, true}};
  }
}

}  // namespace

Points EvalRoadPoints(const Road& road, double w) {
  VekMathPlane plane = GetSectionPlane(road, w);
  const std::optional<VekMathPoint> on_guide = EvalGuidePoint(road, w, 0);
  if (on_guide && road.functional_guide && road.mode == RoadModeCentralGuide) {
    if (const std::optional<VekMathPoint> on_second = EvalGuidePoint(road, w, 1))
      return JoinGuides(*on_guide, *on_second);
  }
  // The frame still gives the directions of the section; just its origin moves to the guide. In
  // debug mode the origin stays put, or the sections would leave their spread-out planes.
  if (on_guide && road.debug_plane_shift == 0) plane.SetOrigin(*on_guide);
  const EvalData data = EvalLaws(road.laws, w);
  const Shape shape = road.mode == RoadModeCrown ? ShapeCrown(data) : ShapeLanes(data, road.mode == RoadModeRail);
  Points points;
  for (int i = 0; i < kRoadPointCount; ++i) points[i] = plane.EvalPoint(shape[i]);
  return points;
}

Chain EvalRoadPolyline(const Road& road, double w) {
  const Points points = EvalRoadPoints(road, w);
  const std::array in_extra_zones = {EvalInnerPoints(road, w, points[kOuter1], points[kEdge1], kSideLaws[0]),
                                     EvalInnerPoints(road, w, points[kEdge2], points[kOuter2], kSideLaws[1])};
  const Layout layout = ChooseLayout(road, in_extra_zones);
  Chain polyline;
  const auto add = [&](const Chain& chain) { polyline.insert(polyline.end(), chain.begin(), chain.end()); };

  add({points[layout.ends_at_lane_edge[0] && !layout.extra_zones[0] ? kEdge1 : kOuter1]});
  if (layout.extra_zones[0]) {
    add(in_extra_zones[0]);
    add({points[kEdge1]});
  }
  // Outside crown mode the crown points coincide with the centre, so this divides the whole lane.
  // Inner points exclude both ends, so no corner is added twice here.
  add(EvalInnerPoints(points[kEdge1], points[kCrown1], road.laws.EvalListOfLength(RoadLawLength1, w)));
  if (layout.crowns[0]) add({points[kCrown1]});
  if (layout.centre) add({points[kCentre]});
  if (layout.crowns[1]) add({points[kCrown2]});
  add(EvalInnerPoints(points[kCrown2], points[kEdge2], road.laws.EvalListOfLength(RoadLawLength2, w)));
  if (layout.extra_zones[1]) {
    add({points[kEdge2]});
    add(in_extra_zones[1]);
  }
  add({points[layout.ends_at_lane_edge[1] && !layout.extra_zones[1] ? kEdge2 : kOuter2]});

  // The layout is chosen from counts and modes, so it may not fit the profile. Five curves without
  // lists, outside crown mode, still give five corners and thus four pieces, which is refused here
  // before a caller pairs pieces with curves.
  if (std::ssize(polyline) - 1 != road.curve_count) {
    VekThrowInput(VekKorvexInputError::kBadInput,
                  {"VekSweepSolverEngineRoad",
                   VekText("the laws give ", polyline.size() - 1, " pieces and the profile has ", road.curve_count)});
  }
  return polyline;
}

}  // namespace korvex::sweep
