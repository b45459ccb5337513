/*
 * Keeps flat polygons with their measures, and sets of polygons in which each member's kind is the
 * sign it counts with, negative for holes. Every change of a polygon's points ends in Update,
 * which refreshes area, centroid and extents. A set also builds a VekPolyPolygon2D on demand: a
 * translation keeps it and only adds to offset_, while a transformation drops it. Members of a
 * group lie side by side with the outer contour first, and the area and conversion code relies on
 * that.
 */
#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_polygon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

VekMathPoint2D Flat(const VekMathPoint& point) { return {point.x, point.y}; }

// Quadrants about a point, counter-clockwise from the one above and to the right.
int QuadrantOf(const VekMathPoint& vertex, const VekMathPoint& point) {
  if (vertex.y > point.y) return vertex.x > point.x ? 0 : 1;
  return vertex.x > point.x ? 3 : 2;
}

}  // namespace

VekNestingPolygon::VekNestingPolygon(std::vector<VekMathPoint> points) : points_(std::move(points)) { Update(); }

// The given box stays in place, z range included, as Update gathers a box only when there is none.
// The corners lie at z = 0, counter-clockwise from the lower left.
VekNestingPolygon::VekNestingPolygon(const VekMathBox& box) : box_(box) {
  points_.reserve(4);
  const VekMathPoint& low = box.GetLow();
  const VekMathPoint& high = box.GetHigh();
  points_ = {{low.x, low.y, 0}, {high.x, low.y, 0}, {high.x, high.y, 0}, {low.x, high.y, 0}};
  Update();
}

// A box that is not empty is taken as right, so whoever changes the points must move the box along
// or empty it first.
void VekNestingPolygon::Update() {
  if (box_.IsEmpty())
    for (const VekMathPoint& point : points_) box_.AddInside(point);
  if (box_.IsEmpty()) return;
  if (points_.size() < 3) {
    area_ = 0;
    centroid_ = points_.size() == 1 ? points_[0] : points_[0].Midpoint(points_[1]);
  } else {
    // Moments about the first point, which keeps them accurate far from the origin.
    const VekMathPoint& origin = points_[0];
    // For the square (0,0), (2,0), (2,2), (0,2), the cross products are 0, 4, 4, 0. That makes
    // twice_area 8 and both moments 24, so the area is 4 and the centroid 24 / (3 * 8) = 1 in x
    // and y.
    double twice_area = 0, moment_x = 0, moment_y = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const VekMathVector a = points_[i] - origin, b = points_[(i + 1) % points_.size()] - origin;
      const double cross = a.x * b.y - b.x * a.y;
      twice_area += cross;
      moment_x += (a.x + b.x) * cross;
      moment_y += (a.y + b.y) * cross;
    }
    area_ = std::abs(twice_area) / 2;
    // The signed area is used here, so that for clockwise points the signs of moment and divisor
    // cancel. Without area the centroid is NaN, and callers have to check the area first.
    centroid_ =
        twice_area == 0
            ? VekMathPoint(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), origin.z)
            : VekMathPoint(origin.x + moment_x / (3 * twice_area), origin.y + moment_y / (3 * twice_area), origin.z);
  }
  const double width = box_.GetHigh().x - box_.GetLow().x, height = box_.GetHigh().y - box_.GetLow().y;
  larger_extent_ = std::max(width, height);
  smaller_extent_ = std::min(width, height);
  box_area_ = width * height;
}

void VekNestingPolygon::Translate(const VekMathVector& vector) {
  for (VekMathPoint& point : points_) point = point + vector;
  // The box gets the same additions as the points, so its limits stay exactly equal to the extreme
  // coordinates, which IsAxisAlignedRectangle compares without tolerance.
  if (!box_.IsEmpty()) box_ = VekMathBox(box_.GetLow() + vector, box_.GetHigh() + vector);
  Update();
}

void VekNestingPolygon::Transform(const VekPolyExactArithmetic& exact, const VekMathTransformation& transformation) {
  for (VekMathPoint& point : points_) point = exact.Grid(transformation * point);
  // A turned polygon's box can't be had from the old one; emptying it makes Update gather it from
  // the rounded points.
  box_ = VekMathBox();
  Update();
}

bool VekNestingPolygon::ContainsPoint(const VekMathPoint& point, bool boundary_is_outside) const {
  if (points_.empty() || !box_.IsContaining(point)) return false;
  int winding = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const VekMathPoint& a = points_[i];
    const VekMathPoint& b = points_[(i + 1) % points_.size()];
    if (a.x == point.x && a.y == point.y && a.z == point.z) return !boundary_is_outside;
    int step = QuadrantOf(b, point) - QuadrantOf(a, point);
    // Going from quadrant 3 to 0 is one step forward, not three back, and from 0 to 3 one step
    // back.
    if (step == -3) step = 1;
    if (step == 3) step = -1;
    if (step == 2 || step == -2) {
      // An edge between opposite quadrants may pass the point on either side. The turn from the
      // point over a to b decides between two steps forward and two back.
      const int turn = VekPolyExactArithmetic::Orientation2D(Flat(point), Flat(a), Flat(b));
      if (turn == 0) return !boundary_is_outside;
      step = 2 * turn;
    }
    winding += step;
  }
  // A full turn adds up to 4 or -4; both count as inside, so the order of the points doesn't
  // matter.
  return winding != 0;
}

// The polygon can't bend inwards at its topmost point, so the turn there gives the direction of a
// simple polygon. If the point lies within a flat top edge, the turn is 0 and running from right
// to left means counter-clockwise. Fewer than three points count as counter-clockwise.
bool VekNestingPolygon::IsCounterClockwise() const {
  const std::size_t n = points_.size();
  if (n < 3) return true;
  std::size_t top = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (points_[i].y > points_[top].y) top = i;
  const VekMathPoint& previous = points_[(top + n - 1) % n];
  const VekMathPoint& next = points_[(top + 1) % n];
  const int turn = VekPolyExactArithmetic::Orientation2D(Flat(previous), Flat(points_[top]), Flat(next));
  return turn == 0 ? previous.x > next.x : turn > 0;
}

bool VekNestingPolygon::IsAxisAlignedRectangle() const {
  if (points_.size() != 4) return false;
  return std::ranges::all_of(points_, [&](const VekMathPoint& point) {
    return (point.x == box_.GetLow().x || point.x == box_.GetHigh().x) &&
           (point.y == box_.GetLow().y || point.y == box_.GetHigh().y);
  });
}

// Only the edges are tested: a box lying wholly inside the polygon gives false.
bool VekNestingPolygon::IntersectsBox(const VekMathBox& box) const {
  for (std::size_t i = 0; i < points_.size(); ++i)
    if (box.IsIntersecting(points_[i], points_[(i + 1) % points_.size()])) return true;
  return false;
}

// offset_ travels with cache_, since it tells how far the members have moved from the cached
// polygon. The source is left without members.
VekNestingPolygonSet::VekNestingPolygonSet(VekNestingPolygonSet&& other) noexcept
    : members_(std::move(other.members_)), cache_(std::move(other.cache_)), offset_(other.offset_) {
  other.members_.clear();
}

VekNestingPolygonSet& VekNestingPolygonSet::operator=(VekNestingPolygonSet&& other) noexcept {
  members_ = std::move(other.members_);
  other.members_.clear();
  cache_ = std::move(other.cache_);
  offset_ = other.offset_;
  return *this;
}

// Consumes the source; pass a copy where the original is still needed.
VekNestingPolygonSet::VekNestingPolygonSet(VekNestingPolygonSet&& source, const VekPolyExactArithmetic& exact,
                                           const VekMathTransformation& transformation)
    : VekNestingPolygonSet(std::move(source)) {
  Transform(exact, transformation);
}

// The first polygon gets group 0 whatever new_group says; new_group values of true, false, true
// give the groups 0, 0, 1.
void VekNestingPolygonSet::AddPolygon(int kind, bool new_group, VekNestingPolygon polygon) {
  const int group = members_.empty() ? 0 : members_.back().group + (new_group ? 1 : 0);
  members_.push_back({group, kind, std::move(polygon)});
}

void VekNestingPolygonSet::Translate(const VekMathVector& vector) {
  for (VekNestingPolygonSetMember& member : members_) member.polygon.Translate(vector);
  // The cached polygon stays where it was built; its users have to add this offset.
  offset_ += VekMathVector2D(vector.x, vector.y);
}

void VekNestingPolygonSet::Transform(const VekPolyExactArithmetic& exact, const VekMathTransformation& transformation) {
  cache_.reset();
  for (VekNestingPolygonSetMember& member : members_) member.polygon.Transform(exact, transformation);
}

// Holes subtract: an outer contour of 100 with a hole of 20 and kind -1 gives 80.
double VekNestingPolygonSet::GetArea() const {
  double area = 0;
  for (const VekNestingPolygonSetMember& member : members_) area += member.kind * member.polygon.GetArea();
  return area;
}

// Takes the first member of each group as its outer contour and ignores holes.
double VekNestingPolygonSet::GetOuterArea() const {
  double area = 0;
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (i == 0 || members_[i].group != members_[i - 1].group) area += members_[i].polygon.GetArea();
  return area;
}

VekMathBox VekNestingPolygonSet::GetBox() const {
  VekMathBox box;
  for (const VekNestingPolygonSetMember& member : members_) box.AddInside(member.polygon.GetBox());
  return box;
}

VekMathPoint VekNestingPolygonSet::GetCentroid() const {
  double weight = 0;
  VekMathVector moment;
  for (const VekNestingPolygonSetMember& member : members_) {
    const double area = member.kind * member.polygon.GetArea();
    // A polygon without area has a NaN centroid, and even a zero weight would spread it into the
    // sum.
    if (area == 0) continue;
    weight += area;
    moment = moment + area * member.polygon.GetCentroid().AsVector();
  }
  return weight == 0 ? VekMathPoint() : VekMathPoint(moment / weight);
}

// Inside the outer contour and its hole the kinds 1 and -1 cancel to 0, which is outside. The flag
// is reversed for holes, because a hole's rim belongs to the solid around it.
bool VekNestingPolygonSet::ContainsPoint(const VekMathPoint& point, bool boundary_is_outside) const {
  int sum = 0;
  for (const VekNestingPolygonSetMember& member : members_)
    if (member.polygon.ContainsPoint(point, member.kind > 0 ? boundary_is_outside : !boundary_is_outside))
      sum += member.kind;
  return sum != 0;
}

bool VekNestingPolygonSet::IntersectsBox(const VekMathBox& box) const {
  return std::ranges::any_of(
      members_, [&](const VekNestingPolygonSetMember& member) { return member.polygon.IntersectsBox(box); });
}

bool VekNestingPolygonSet::IsRectangle() const {
  return members_.size() == 1 && members_[0].polygon.IsAxisAlignedRectangle();
}

const VekPolyPolygon2D& VekNestingPolygonSet::GetPolyPolygon2D() const {
  if (cache_) return *cache_;
  auto polygon = std::make_shared<VekPolyPolygon2D>();
  int face = 0, group = -1;
  for (const VekNestingPolygonSetMember& member : members_) {
    if (member.group != group) {
      group = member.group;
      face = 0;
    }
    // Loops under three points are left out; the first usable loop of a group then opens its face,
    // and later ones join that face.
    if (member.polygon.GetNbPoints() < 3) continue;
    std::vector<VekMathPoint2D> loop;
    for (const VekMathPoint& point : member.polygon.GetPoints()) loop.push_back(Flat(point));
    const int added = polygon->AddLoop(loop);
    if (face == 0)
      face = polygon->AddFace(added);
    else
      polygon->FaceAddLoop(face, added);
  }
  cache_ = std::move(polygon);
  // The new cache holds the members' present coordinates, so earlier shifts no longer count.
  offset_ = {};
  return *cache_;
}

void VekNestingPolygon::Transform(const VekNestingGeometryContext& context,
                                  const VekMathTransformation& transformation) {
  Transform(context.GetExactArithmetic(), transformation);
}

VekNestingPolygonSet::VekNestingPolygonSet(VekNestingPolygonSet&& source, const VekNestingGeometryContext& context,
                                           const VekMathTransformation& transformation)
    : VekNestingPolygonSet(std::move(source), context.GetExactArithmetic(), transformation) {}

void VekNestingPolygonSet::Transform(const VekNestingGeometryContext& context,
                                     const VekMathTransformation& transformation) {
  Transform(context.GetExactArithmetic(), transformation);
}
