/*
 * Cuts holes of one profile into a support by uniting extruded prisms into tool_ and removing that
 * tool from the solid. Run drives the work: it settles the exact support, converting a polyhedral
 * one, computes a footprint rectangle per axis, builds the tool and calls RemoveTool. The builders
 * differ in where the holes go: whole rows through the footprint, single holes where level lines
 * cross the contour, or single holes at equal distances along it. Profile, pattern and contour
 * have to be set before Run, because a tool once built is kept for later runs.
 */
#include "support/fillet/support_perforation.h"

#include "support/fillet/fillet_text.h"

#include <vek/base/output.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/modeling/tessellation/exact_from_mesh.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kContourSamplesPerEdge = 200;

// fmod keeps the sign of its first argument, so a negative remainder is moved up by one step: with
// step 3, both 7 and -2 give 1. The step must be positive, which the row builders check with
// IsUsableStep beforehand.
double PositiveRemainder(double value, double step) {
  const double remainder = std::fmod(value, step);
  return remainder < 0 ? remainder + step : remainder;
}

}  // namespace

bool VekSupportPerforation::IsUsableStep(double step) const {
  // Holes closer than the resolution cannot be told apart, and a step that small would not even advance the walk.
  if (step > factory_.GetResolution()) return true;
  VekNoxOutput::GetOut() << "The perforation step " << step << " is not above the resolution "
                         << factory_.GetResolution() << ": no holes.\n";
  return false;
}

VekSupportPerforation::VekSupportPerforation(VekGeoFactory& factory, VekSoftwareConfiguration* configuration)
    : factory_(factory), top_data_(configuration) {}

// The extent along x is the width of a hole, because PlaceProfile turns the profile's x axis
// across the drilling direction. BuildLimitedRows needs it for walls met at a slant.
void VekSupportPerforation::SetProfile(VekBody* profile) {
  profile_ = profile;
  const VekMathBox box = profile ? profile->GetBoundingBox() : VekMathBox();
  profile_extent_ = box.IsEmpty() ? 0 : box.GetHigh().x - box.GetLow().x;
}

void VekSupportPerforation::SetCurvilinearPerfo(double step) {
  pattern_ = kCurvilinear;
  steps_[0] = step;
}

void VekSupportPerforation::SetOneAxisPerfo(const VekMathVector& axis, double step) {
  pattern_ = kOneAxis;
  axes_[0] = axis;
  steps_[0] = step;
}

void VekSupportPerforation::SetTwoAxisPerfo(const VekMathVector& axis1, const VekMathVector& axis2, double step1,
                                            double step2) {
  pattern_ = kTwoAxis;
  axes_[0] = axis1;
  axes_[1] = axis2;
  steps_[0] = step1;
  steps_[1] = step2;
}

void VekSupportPerforation::SetDepth(double depth) {
  depth_mode_ = kLimited;
  depth_ = depth;
}

// These points take precedence over a contour body and are used in the order given, without being
// turned round. They have to run counter-clockwise seen from above, or the inward and outward
// directions of the holes swap.
void VekSupportPerforation::SetContourPoints(double width, std::vector<VekMathPoint> points) {
  foot_width_ = width;
  contour_points_ = std::move(points);
}

void VekSupportPerforation::SetBottomContour(double width, VekBody* contour) {
  foot_width_ = width;
  bottom_contour_ = contour;
}

int VekSupportPerforation::Run() {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  if (poly_support_ && !profile_) {
    // Nothing to cut: the support is handed back as it is, a solid of polyhedral geometry.
    poly_support_->Absorb({.domain_dimension = 3});
    exact_support_ = VekBody::Create(*VekPolyDomain::Create(factory_, *poly_support_, 3));
    exact_support_->Complete();
    // Forgets the conversion, so that a later run with a profile makes the solid of planes instead
    // of cutting this polyhedral one.
    converted_support_ = nullptr;
  } else if (poly_support_ && poly_support_ != converted_support_) {
    // A polyhedral support is cut as the solid of its triangles' planes, made once for all runs on it.
    exact_support_ = nullptr;
    // RemoveTool prefers an earlier result to the support, so the result of the previous support
    // must not survive the change.
    exact_result_ = nullptr;
    const VekRef<VekError> error =
        VekCatch([&] { exact_support_ = VekCreateExactBodyFromPolyBody(factory_, *poly_support_); });
    if (error) out << error->GetMessage() << "\n";
    converted_support_ = poly_support_;
  }
  if (!exact_support_) {
    out << "No Input support (body nor polybody) were found. ";
    return kNoSupport;
  }
  if (!profile_) {
    out << "No Perforation profile.";
    exact_result_ = exact_support_;
    return kDone;
  }
  if (pattern_ == kOneAxis || pattern_ == kTwoAxis) footprints_[0] = Footprint(axes_[0]);
  if (pattern_ == kTwoAxis) footprints_[1] = Footprint(axes_[1]);
  // A tool from an earlier run is reused as it is. If the builders add nothing, for instance
  // because the step was refused, tool_ stays null and the run ends with kNoTool.
  if (!tool_) {
    const int axes = pattern_ == kTwoAxis ? 2 : pattern_ == kOneAxis ? 1 : 0;
    for (int axis = 0; axis < axes; ++axis) {
      if (depth_mode_ == kThroughAll)
        BuildAxisRows(axis);
      else
        BuildLimitedRows(axis);
    }
    if (pattern_ == kCurvilinear) BuildCurvilinearTool();
  }
  if (!tool_ || tool_->IsEmpty()) {
    out << "Failed to build perforaitons (extrude or boolean).";
    return kNoTool;
  }
  VekBody* result = RemoveTool();
  if (!result) {
    out << "The substract operation between fillet and perforation failed.";
    return kRemovalFailed;
  }
  // Only a successful removal becomes the result, so that a retry starts again from a sound body.
  exact_result_ = result;
  Collect(result);
  if (const auto debug = VekCX_NNox::GetDebug("Perfo_All")) {
    std::vector<const VekBody*> bodies;
    bodies.reserve(debug_bodies_.size());
    for (const VekRef<VekBody>& body : debug_bodies_) bodies.push_back(body.Get());
    debug->Save(bodies);
  }
  debug_bodies_.clear();
  return kDone;
}

// Gives a frame whose X axis is the direction flattened into the xy plane: local takes world
// coordinates into it, world takes them back. For direction +Y the second axis is K x Y = -X, so
// the world point (3, 5, 0) has local coordinates (5, -3, 0). A vertical or zero direction gets
// the world frame.
VekSupportPerforation::Frame VekSupportPerforation::FrameOf(const VekMathVector& direction) const {
  const VekMathVector d(direction.x, direction.y, 0);
  // Along +X the frame is the world's; along -X it turns half round, so that the holes still run along d.
  if (d.SquareNorm() == 0 || (d.IsParallel(VekMathI) && d.x > 0)) return {};
  const VekMathDirection first(d);
  const VekMathDirection second(VekMathVector(VekMathK).Cross(first));
  const VekMathTransformation world = VekMathTransformation::Placement(VekMathAxis({}, first, second, VekMathK));
  return {*world.ComputeInverse(), world};
}

std::vector<VekMathPoint> VekSupportPerforation::ContourPolygon() const {
  if (!contour_points_.empty() || !bottom_contour_) return contour_points_;
  std::vector<VekMathPoint> points;
  for (const VekWire* wire : bottom_contour_->GetWires()) {
    for (const auto [edge, sign] : wire->GetOrientedEdges()) {
      const VekCurveSpan span = edge->GetRefSpan(sign);
      // The end of an edge is left out because the next edge starts there. A span from 0 to 10 is
      // sampled at 0, 0.05 and so on up to 9.95.
      for (int k = 0; k < kContourSamplesPerEdge; ++k) {
        const double fraction = static_cast<double>(k) / kContourSamplesPerEdge;
        points.push_back(span.curve->EvalPoint(span.start + fraction * (span.end - span.start)));
      }
    }
  }
  // Counter-clockwise seen from above, so that u x K points out of the contour.
  double twice_area = 0;
  // Shoelace sum in the xy plane, with the modulo closing the polygon. The unit square taken
  // counter-clockwise gives 2, taken clockwise -2.
  for (std::size_t k = 0; k < points.size(); ++k) {
    const VekMathPoint& p = points[k];
    const VekMathPoint& q = points[(k + 1) % points.size()];
    twice_area += p.x * q.y - q.x * p.y;
  }
  if (twice_area < 0) std::ranges::reverse(points);
  return points;
}

// Bounds the contour in the frame of the direction and returns the corners of that box at its
// lowest z, in world coordinates. Corner 0 to 1 runs along the direction and 0 to 3 across it,
// which the row builders rely on. Without a contour all four corners coincide.
VekSupportPerforation::Rectangle VekSupportPerforation::Footprint(const VekMathVector& direction) const {
  VekNoxOutput::GetOut() << direction << "\n";
  const Frame frame = FrameOf(direction);
  VekMathBox box;
  if (!contour_points_.empty()) {
    for (const VekMathPoint& point : contour_points_) box.AddInside(frame.local * point);
  } else if (bottom_contour_) {
    VekFactoryScope scope(factory_);
    VekTransfoManager mover(frame.local, factory_);
    if (const VekBody* image = mover.ComputeImage(bottom_contour_.Get())) box = image->GetBoundingBox();
  }
  if (box.IsEmpty()) return {};
  const VekMathPoint& low = box.GetLow();
  const VekMathPoint& high = box.GetHigh();
  return {frame.world * VekMathPoint(low.x, low.y, low.z), frame.world * VekMathPoint(high.x, low.y, low.z),
          frame.world * VekMathPoint(high.x, high.y, low.z), frame.world * VekMathPoint(low.x, high.y, low.z)};
}

// Returns where the first row lies after a, such that the rows are in line with start_. With a at
// 0, b at 10, step 3 and the start projected to 7, the offset is 1 and rows can lie at 1, 4, 7 and
// 10.
double VekSupportPerforation::AlignmentOffset(const VekMathPoint& a, const VekMathPoint& b, double step) const {
  const VekMathVector along = b - a;
  if (along.SquareNorm() == 0) return 0;
  // Signed, so that a start lying before the first corner still has its row.
  const double signed_length = (start_ - a).Dot(along) / along.Norm();
  return PositiveRemainder(signed_length, step);
}

// Turns the profile about z so that its +Y axis points along the direction, then moves its origin
// to the given point. For direction (1, 0, 0), c is 0 and s is -1, which takes (0, 1) to (1, 0).
// The matrix is a rotation only for a horizontal direction.
VekBody* VekSupportPerforation::PlaceProfile(const VekMathPoint& at, const VekMathVector& direction) {
  const VekMathVector d = direction.Normalized();
  const double c = d.y;
  const double s = -d.x;
  const VekMath3x3Matrix turn(c, -s, 0, s, c, 0, 0, 0, 1);
  VekTransfoManager mover(VekMathTransformation(turn, at.AsVector()), factory_);
  return mover.ComputeImage(profile_);
}

// The prism reaches from start behind the profile to end in front of it, so start counts
// backwards. Returns null for an empty profile, a length that is not positive (NaN included) or a
// failed operation; callers then skip the hole or row.
VekBody* VekSupportPerforation::Extrude(const VekBody& profile, VekMathVector direction, double start, double end) {
  if (profile.IsEmpty()) {
    VekNoxOutput::GetOut() << "No domains to extrude.";
    return nullptr;
  }
  direction = direction.SquareNorm() == 0 ? VekMathVector(1, 0, 0) : direction.Normalized();
  if (!(start + end > 0)) return nullptr;
  VekBody* prism = nullptr;
  VekCatch([&] {
    auto op = VekCreateTopPrism(factory_, top_data_, profile, direction, -start, end);
    op->SetProfileFilling(true);
    prism = &op->RunForResult();
  });
  Collect(prism);
  return prism;
}

bool VekSupportPerforation::Unite(VekBody& prism) {
  if (!tool_) {
    tool_ = &prism;
    return true;
  }
  VekBody* united = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    united = &VekNoxCreateDynBoolean(factory_, top_data_, VekDynBooleanType::kUnion, *tool_, prism)->RunForResult();
  });
  if (error || !united) return false;
  tool_ = united;
  Collect(united);
  return true;
}

// Places the profiles of one axis along the edge from corner 0 to 3 and extrudes them together as
// one body. The prism starts foot_width_ before that edge and ends foot_width_ beyond the opposite
// one, so it passes right through. A footprint of zero width still gets one hole, at corner 0.
void VekSupportPerforation::BuildAxisRows(int axis) {
  const double step = steps_[axis];
  if (!IsUsableStep(step)) return;
  const Rectangle& rectangle = footprints_[axis];
  const VekMathPoint& a = rectangle[0];
  const VekMathPoint& b = rectangle[3];
  const double width = a.DistanceTo(b);
  const double length = rectangle[0].DistanceTo(rectangle[1]);
  if (length == 0) return;
  const VekMathVector across = width > 0 ? (b - a) / width : VekMathVector();
  std::vector<VekDomain*> placed;
  const double first_at = AlignmentOffset(a, b, step);
  for (int k = 0; first_at + k * step <= width; ++k) {
    const double at = first_at + k * step;
    if (VekBody* profile = PlaceProfile(a + at * across, axes_[axis])) {
      for (VekDomain* domain : profile->GetDomains()) placed.push_back(domain);
    }
  }
  if (placed.empty()) return;
  VekBody& row = *VekBody::Create(factory_, placed);
  if (VekBody* prism = Extrude(row, axes_[axis], foot_width_, foot_width_ + length)) {
    // One failed union would lose a whole row here, so it is thrown out of Run; the other two
    // builders lose a single hole and carry on.
    if (!Unite(*prism)) {
      VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", "Could not unite a row of perforations into the tool");
    }
  }
}

// Runs level lines parallel to the axis across the contour and drills one hole of limited depth
// inwards from each crossing. Levels are y values in the frame of the axis, where the axis is
// horizontal.
void VekSupportPerforation::BuildLimitedRows(int axis) {
  const double step = steps_[axis];
  if (!IsUsableStep(step)) return;
  const Rectangle& rectangle = footprints_[axis];
  const Frame frame = FrameOf(axes_[axis]);
  const VekMathPoint& a = rectangle[0];
  const VekMathPoint& b = rectangle[3];
  const double first_level = (frame.local * a).y + AlignmentOffset(a, b, step);
  const double level_bound = (frame.local * b).y;
  const double start_limit = rectangle[0].DistanceTo(rectangle[1]) + 2 * foot_width_;
  std::vector<VekMathPoint> polygon = ContourPolygon();
  if (polygon.empty()) return;
  polygon.push_back(polygon.front());
  const VekMathVector local_axis = frame.local * axes_[axis];
  for (int level = 0; first_level + level * step < level_bound; ++level) {
    const double y = first_level + level * step;
    for (std::size_t j = 0; j + 1 < polygon.size(); ++j) {
      const VekMathPoint pa = frame.local * polygon[j + 1];
      const VekMathPoint pb = frame.local * polygon[j];
      // Skips segments wholly on one side of the level and those parallel to it, which would
      // divide by zero below. With pa.y = 2, pb.y = 6 and y = 3, f is 0.25, so the crossing lies a
      // quarter of the way from pa to pb.
      if ((pb.y - y) * (pa.y - y) > 0 || pa.y == pb.y) continue;
      const double f = (y - pa.y) / (pb.y - pa.y);
      const VekMathPoint crossing = frame.world * VekMathPoint(f * pb.AsVector() + (1 - f) * pa.AsVector());
      const double theta = local_axis.GetAngleTo(pa - pb);
      if (!(theta > 0 && theta < VekPI)) continue;
      // The prism has to begin outside a foot of this width even where the axis meets the wall at
      // a slant. At 30 degrees, width 2 and extent 4 give 2 / 0.5 + 0.866 * 2, about 5.73, against
      // 2 at a right angle. Near-parallel walls would make it huge, hence the cap.
      double start = foot_width_ / std::sin(theta) + std::abs(std::cos(theta)) * profile_extent_ * 0.5;
      start = std::min(start, start_limit);
      VekMathVector direction = axes_[axis];
      // The segment runs from pb to pa, and on a counter-clockwise contour the inside lies to its
      // left. A positive cross product means the axis points to the right, out of the contour, so
      // it is reversed.
      if (direction.Cross(frame.world * (pa - pb)).z > 0) direction = -direction;
      VekFactoryScope scope(factory_);
      VekBody* placed = PlaceProfile(crossing, axes_[axis]);
      if (!placed) continue;
      if (VekBody* prism = Extrude(*placed, direction, start, depth_)) {
        if (Unite(*prism)) scope.Keep(tool_.Get());
      }
    }
  }
}

// Walks the closed contour from the point nearest to start_ and sets a hole after each step of
// length, drilled inwards at right angles to the segment.
void VekSupportPerforation::BuildCurvilinearTool() {
  const double step = steps_[0];
  const std::vector<VekMathPoint> points = ContourPolygon();
  if (points.size() < 2) {
    VekNoxOutput::GetOut() << "Failed to compute curvilinear positions, missing bottom contour info.";
    return;
  }
  if (!IsUsableStep(step)) return;
  const auto flat = [](const VekMathPoint& p) { return VekMathPoint(p.x, p.y, 0); };
  const std::size_t n = points.size();
  // n >= 2 from the check above.
  const auto next = [n](std::size_t k) { return (k + 1) % n; };  // NOLINT(clang-analyzer-core.DivideZero): n >= 2
  double total = 0;
  for (std::size_t k = 0; k < n; ++k) total += points[k].DistanceTo(points[next(k)]);
  if (total == 0) return;

  // The start: the nearest point of the contour, as a segment and a distance along it.
  std::size_t segment = n - 1;
  double along = 0;
  double best = VekMathInfinite;
  for (std::size_t order = 0; order < n; ++order) {
    const std::size_t k = (order + n - 1) % n;
    const VekMathPoint p = flat(points[k]), q = flat(points[next(k)]);
    const VekMathVector pq = q - p;
    const double length = pq.Norm();
    const double t = length == 0 ? 0 : std::clamp((flat(start_) - p).Dot(pq) / length, 0.0, length);
    const double distance = (p + (length == 0 ? VekMathVector() : t / length * pq)).DistanceTo(flat(start_));
    if (distance < best) {
      best = distance;
      // A nearest point at the end of a segment is taken as the beginning of the next one, so the
      // walk starts with a full segment ahead of it.
      segment = t == length && length > 0 ? next(k) : k;
      along = t == length ? 0 : t;
    }
  }

  std::vector<std::pair<VekMathPoint, VekMathVector>> positions;
  const auto unit = [&](std::size_t k) { return (points[next(k)] - points[k]).Normalized(); };
  VekMathPoint current = points[segment] + along * unit(segment);
  double carried = 0;
  // Sets total / step holes, rounded up, the first one a full step after the start. A contour of
  // length 10 with step 3 gets four, at 3, 6, 9 and 12, the last being 2 past the start on the
  // second lap.
  while (total / step > static_cast<double>(positions.size())) {
    const std::size_t end = next(segment);
    const double remaining = current.DistanceTo(points[end]);
    if (remaining > step - carried) {
      current = current + (step - carried) * unit(segment);
      positions.emplace_back(current, unit(segment).Cross(VekMathK));
      carried = 0;
    } else {
      // Length left over at a corner counts towards the next hole: with step 3 and 2 remaining,
      // the hole comes 1 into the next segment. Distances are thus measured along the contour, not
      // straight across corners.
      carried += remaining;
      current = points[end];
      segment = end;
    }
  }

  for (const auto& [position, outward] : positions) {
    VekFactoryScope scope(factory_);
    VekBody* placed = PlaceProfile(position, outward);
    if (!placed) continue;
    if (VekBody* prism = Extrude(*placed, -outward, foot_width_, depth_)) {
      // Only the united tool is kept from the scope; the placed profile and the single prism are
      // not needed once they are part of it.
      if (Unite(*prism)) scope.Keep(tool_.Get());
    }
  }
}

void VekSupportPerforation::Collect(VekBody* body) {
  if (body && VekCX_NNox::GetDebug("Perfo_All")) debug_bodies_.emplace_back(body);
}

VekBody* VekSupportPerforation::RemoveTool() {
  // An earlier result is cut further in preference to the original support, so holes from
  // successive runs add up.
  const VekBody* base = exact_result_ ? exact_result_.Get() : exact_support_.Get();
  if (!base || !tool_) {
    VekNoxOutput::GetOut() << "Did not perform perforation because of missing exact support or failed to build "
                              "perforations.";
    return nullptr;
  }
  Collect(const_cast<VekBody*>(base));
  Collect(tool_.Get());
  VekBody* removed = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    removed = &VekNoxCreateDynBoolean(factory_, top_data_, VekDynBooleanType::kRemoval, *base, *tool_)->RunForResult();
  });
  if (error) VekNoxOutput::GetOut() << error->GetMessage() << "\n";
  if (!removed) return nullptr;
  // The holes may cut loose fragments: the piece that reaches highest is the support.
  VekDomain* chosen = nullptr;
  double top = -VekMathInfinite;
  for (VekDomain* domain : removed->GetDomains()) {
    if (domain->GetDimension() != 3) continue;
    const double high = domain->GetBoundingBox().GetHigh().z;
    if (!chosen || high > top) {
      chosen = domain;
      top = high;
    }
  }
  // Without any solid the boolean's output is returned unchanged, as it is when it consists of one
  // domain; only a result in several pieces is rebuilt from the chosen one.
  if (!chosen) return removed;
  if (removed->GetNbDomains() == 1) return removed;
  VekBody& kept = *VekBody::Create(*chosen);
  kept.Complete();
  return &kept;
}
