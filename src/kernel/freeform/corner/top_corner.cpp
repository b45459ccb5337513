// The corner operators' common frame: the support, the inputs, the arcs and their journals.

#include <vek/base/error.h>
#include <vek/freeform/corner/top_corner.h>
#include <vek/geometry/curves/conics.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pnurbs.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/operators/spline.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/wires/tangent_smoothing.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

[[noreturn]] void ThrowBadSupport(const char* reason) { VekThrowInput(VekKorvexInputError::kWrongTopology, {reason}); }

double AngleOf(const VekMathPoint2D& center, const VekMathPoint2D& point) {
  return std::atan2(point.y - center.y, point.x - center.x);
}

/// The angle brought into [from, from + 2 pi).
double Above(double angle, double from) {
  // By remainder, not by steps of a turn: a far angle would take as many steps, or never get there.
  double offset = std::fmod(angle - from, Vek2PI);
  if (offset < 0) offset += Vek2PI;
  if (offset >= Vek2PI) offset = 0;
  return from + offset;
}

/// The parts of the arc [start, end] (angles) of `circle`, a circle of the support plane centred at `center`, that lie
/// on the support face, as angle ranges in order. The arc can only pass on or off the face where it meets the face's
/// border: those meetings cut it, and the middle of each piece between them tells on which side it lies.
std::vector<VekCrvLimits> PartsOnFace(const VekCornerSupport& support, const VekCircle& circle,
                                      const VekMathPoint2D& center, double radius, double start, double end,
                                      double resolution) {
  const auto& surface = static_cast<const VekPlane&>(*support.face->GetSurface());
  const VekFaceClassifier classifier(*support.face);
  const auto on_face = [&](double angle) {
    const VekMathPoint2D at = center + radius * VekMathVector2D(std::cos(angle), std::sin(angle));
    // On the border itself, not within the resolution of it, so that a part ends where the border cuts the arc.
    return classifier.Locate(surface.GetParam(support.plane.EvalPoint(at)), 1e-3 * resolution).position !=
           VekFacePosition::kOutside;
  };
  // The circle's parameter is the radius times the angle.
  const VekCrvLimits limits{start * radius, end * radius};
  // Round the whole circle, which is cheap and holds the arc.
  VekMathBox box;
  for (const double dx : {-radius, radius}) {
    for (const double dy : {-radius, radius}) box.AddInside(support.plane.EvalPoint(center + VekMathVector2D(dx, dy)));
  }
  box = box.Inflated(resolution);
  std::vector<double> cuts = {start, end};
  for (const VekEdge* edge : support.face->GetEdges()) {
    if (!box.IsIntersecting(edge->GetBoundingBox())) continue;
    const VekCurveSpan span = edge->GetRefSpan();
    const VekCurveCurveIntersection meeting =
        VekCreateIntersection(circle, limits, *span.curve, span.GetLimits(), 1e-3 * resolution);
    // Within the arc's own turn, whichever turn of the circle the meeting was found on.
    const auto cut = [&](VekCrvParam param) {
      if (const double angle = Above(param / radius, start); angle < end) cuts.push_back(angle);
    };
    for (const VekCurveCurveIntersection::Point& point : meeting.points) cut(point.first_param);
    for (const VekCurveCurveIntersection::Overlap& overlap : meeting.overlaps) {
      cut(overlap.first_limits.low);
      cut(overlap.first_limits.high);
    }
  }
  std::ranges::sort(cuts);
  std::vector<VekCrvLimits> parts;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    const double low = std::max(cuts[i - 1], start), high = std::min(cuts[i], end);
    if (!(high > low) || !on_face(0.5 * (low + high))) continue;
    if (!parts.empty() && parts.back().high == low)
      parts.back().high = high;
    else
      parts.push_back({low, high});
  }
  // On the whole circle, parts across its start are one.
  if (parts.size() > 1 && end - start >= Vek2PI && parts.front().low == start && parts.back().high == end) {
    parts.front() = {parts.back().low, parts.front().high + Vek2PI};
    parts.pop_back();
  }
  std::erase_if(parts, [&](const VekCrvLimits& part) { return (part.high - part.low) * radius < resolution; });
  return parts;
}

/// The largest of |c + a cos x + b sin x| over [low, high], from its ends and the zeros of its derivative between them.
double LargestSinusoid(double c, double a, double b, double low, double high) {
  const auto value = [&](double x) { return std::abs(c + a * std::cos(x) + b * std::sin(x)); };
  // Over a whole turn or more it reaches its amplitude.
  if (high - low >= Vek2PI) return std::abs(c) + std::hypot(a, b);
  double largest = std::max(value(low), value(high));
  // -a sin x + b cos x = 0 every half turn from atan2(b, a): within less than a turn, at the first two from low.
  const double first = std::atan2(b, a);
  const double from = first + VekPI * std::ceil((low - first) / VekPI);
  for (int k = 0; k < 2; ++k) {
    if (const double x = from + k * VekPI; x < high) largest = std::max(largest, value(x));
  }
  return largest;
}

/// The largest of |c + a f(x) + b g(x)| over [low, high] for a hyperbola's (cosh, sinh) or a parabola's (x^2, x).
double LargestOpenConicValue(bool hyperbolic, double c, double a, double b, double low, double high) {
  const auto value = [&](double x) {
    return std::abs(hyperbolic ? c + a * std::cosh(x) + b * std::sinh(x) : c + a * x * x + b * x);
  };
  double largest = std::max(value(low), value(high));
  // The zero of the derivative: a sinh x + b cosh x, or 2 a x + b.
  std::optional<double> turn;
  if (hyperbolic && std::abs(b) < std::abs(a)) turn = std::atanh(-b / a);
  if (!hyperbolic && a != 0) turn = -b / (2 * a);
  if (turn && *turn > low && *turn < high) largest = std::max(largest, value(*turn));
  return largest;
}

/// Whether a spline of homogeneous distances (weight x distance, weight), on positive weights, stays within
/// `tolerance`: each value is a mean of the poles' distances, so poles within it settle a piece; a value beyond it
/// settles the whole; else the halves, whose poles come nearer to the curve at each cut.
bool SplineWithin(const VekSpline& spline, double tolerance, int depth = 0) {
  const auto distance = [&](std::span<const double> pole) {
    return spline.GetDimension() == 2 ? pole[0] / pole[1] : pole[0];
  };
  bool poles_within = true;
  for (int i = 0; i < spline.GetPoleCount() && poles_within; ++i)
    poles_within = std::abs(distance(spline.GetPole(i))) <= tolerance;
  if (poles_within) return true;
  const double low = spline.GetLow(), high = spline.GetHigh(), middle = 0.5 * (low + high);
  for (const double t : {low, middle, high}) {
    if (std::abs(distance(spline.Eval(t))) > tolerance) return false;
  }
  // Poles as near to the curve as the arithmetic allows: the curve's own values within the tolerance settle it.
  constexpr int kDeepestCut = 48;
  if (depth >= kDeepestCut || !(middle > low && middle < high)) return true;
  return SplineWithin(spline.Segment(low, middle), tolerance, depth + 1) &&
         SplineWithin(spline.Segment(middle, high), tolerance, depth + 1);
}

/// Whether the B-spline of these poles, knots and weights keeps within `tolerance` of the plane on `limits`; none for a
/// periodic one whose poles do not settle it.
std::optional<bool> SplineOnPlane(const VekKnotVector& knots, std::span<const VekMathPoint> poles,
                                  std::span<const double> weights, const VekCrvLimits& limits,
                                  const VekMathPlane& plane, double tolerance) {
  // Weights are positive: a point of the curve is a weighted mean of its poles, the distance to the plane likewise.
  bool poles_within = true;
  for (const VekMathPoint& pole : poles) poles_within = poles_within && plane.DistanceTo(pole) <= tolerance;
  if (poles_within) return true;
  if (knots.periodic) return std::nullopt;
  const bool rational = !weights.empty();
  std::vector<double> coefficients;
  for (std::size_t i = 0; i < poles.size(); ++i) {
    const double weight = rational ? weights[i] : 1;
    coefficients.push_back(weight * plane.SignedDistanceTo(poles[i]));
    if (rational) coefficients.push_back(weight);
  }
  const VekSpline spline(knots.degree, rational ? 2 : 1, knots.GetSequence(), std::move(coefficients));
  return SplineWithin(spline.Segment(limits.low, limits.high), tolerance);
}

/// Whether a curve keeps within `tolerance` of the plane on `limits`: lines and conics from their definition, splines
/// by their poles, other curves by their intersection with the plane.
bool CurveOnPlane(const VekCurve& curve, const VekCrvLimits& limits, const VekMathPlane& plane, double tolerance) {
  if (const std::optional<VekLineForm> line = curve.AsLine()) {
    // The distance is affine along a line.
    return plane.DistanceTo(line->origin + limits.low * line->velocity) <= tolerance &&
           plane.DistanceTo(line->origin + limits.high * line->velocity) <= tolerance;
  }
  if (const std::optional<VekEllipseForm> ellipse = curve.AsEllipse()) {
    const VekMathDirection normal = plane.GetNormal();
    return LargestSinusoid(plane.SignedDistanceTo(ellipse->center), ellipse->first.Dot(normal),
                           ellipse->second.Dot(normal), limits.low / ellipse->scale,
                           limits.high / ellipse->scale) <= tolerance;
  }
  if (const auto* edge_curve = dynamic_cast<const VekEdgeCurve*>(&curve))
    return CurveOnPlane(edge_curve->GetRefCurve(), limits, plane, tolerance);
  if (const auto* conic = dynamic_cast<const VekConic*>(&curve)) {
    const VekConic::Shape& shape = conic->GetShape();
    const VekMathDirection normal = plane.GetNormal();
    return LargestOpenConicValue(dynamic_cast<const VekHyperbola*>(conic) != nullptr,
                                 plane.SignedDistanceTo(shape.origin), shape.first.Dot(normal),
                                 shape.second.Dot(normal), limits.low / shape.scale,
                                 limits.high / shape.scale) <= tolerance;
  }
  std::optional<bool> by_poles;
  if (const auto* nurbs = dynamic_cast<const VekNurbsCurve*>(&curve)) {
    const VekNurbsCurveData data = nurbs->GetData();
    by_poles = SplineOnPlane(data.knots, data.points, data.weights, limits, plane, tolerance);
  } else if (const auto* pnurbs = dynamic_cast<const VekPNurbs*>(&curve);
             pnurbs && dynamic_cast<const VekPlane*>(&pnurbs->GetSurface())) {
    // On a plane a point of the parameter plane maps affinely into space, and means of poles with it.
    const VekPNurbsData data = pnurbs->GetData();
    std::vector<VekMathPoint> poles;
    poles.reserve(data.points.size());
    for (const VekSurParam& uv : data.points) poles.push_back(pnurbs->GetSurface().EvalPoint(uv));
    by_poles = SplineOnPlane(data.knots, poles, data.weights, limits, plane, tolerance);
  }
  if (by_poles) return *by_poles;
  // Any other curve: it lies on the plane where its intersection with it is one overlap over the limits.
  const VekCurveSurfaceIntersection meeting = VekCreateIntersection(curve, limits, plane, tolerance);
  double reached = limits.low;
  for (const VekCrvLimits& overlap : meeting.overlaps) {
    if (overlap.low > reached + 1e-9 * (1 + limits.Span())) return false;
    reached = std::max(reached, overlap.high);
  }
  return reached >= limits.high - 1e-9 * (1 + limits.Span());
}
}  // namespace

VekCornerSupport VekCornerSupport::Decode(const VekBody& support) {
  if (support.GetNbDomains() != 1) ThrowBadSupport("NbDomain_On_Support");
  const VekShell* shell = support.GetSingleShell();
  if (!shell) ThrowBadSupport("SupportIsNotAShell");
  if (shell->GetNbCells() != 1) ThrowBadSupport("NbCell_On_Support");
  VekFace* face = shell->GetFaces().front();
  const auto* plane = dynamic_cast<const VekPlane*>(face->GetSurface());
  if (!plane) ThrowBadSupport("SupportIsNotAPlane");
  VekCornerSupport decoded;
  decoded.face = face;
  decoded.orientation = static_cast<VekOrientation>(shell->GetOrientation(1) * face->GetSense());
  const VekMathPlane math = plane->GetMathPlane();
  decoded.plane = decoded.orientation > 0
                      ? math
                      : VekMathPlane::FromOrthonormal(math.GetOrigin(), math.GetFirstDirection(),
                                                      VekMathDirection::FromUnit(-math.GetSecondDirection()));
  return decoded;
}

bool VekCornerSupport::IsPlanar(const VekBody& support) {
  return !VekCatch([&] { Decode(support); });
}

VekCornerInput VekCornerInput::Read(const VekBody& body, const VekCornerSupport& support, double resolution) {
  if (body.GetNbDomains() != 1)
    VekThrow<VekTopOpInError>("TopOpInCornerLayDownMultiDomain_ERR_6321",
                              VekText("a corner input has ", body.GetNbDomains(), " domains, not one"));
  VekCornerInput input;
  const VekDomain& domain = *body.GetDomain(1);
  if (domain.GetDimension() == 0) {
    auto* vertex = static_cast<VekVertex*>(domain.GetCell(1));
    const VekMathPoint point = vertex->GetPosition();
    if (support.plane.DistanceTo(point) > resolution)
      VekThrow<VekTopOpInError>("TopOpInPtNotLyingOnShell", "a corner point does not lie on the support", 37);
    input.point = support.plane.GetCoordinates(point);
    input.vertex = vertex;
    return input;
  }
  const VekWire* wire = body.GetSingleWire();
  if (!wire) VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "a corner input is neither a point nor a wire");
  for (const auto [edge, sign] : wire->GetOrientedEdges()) {
    const VekCurveSpan span = edge->GetRefSpan(sign);
    VekCornerTrack track(*span.curve, span.GetLimits(), span.orientation, support.plane);
    if (!CurveOnPlane(*span.curve, span.GetLimits(), support.plane, resolution))
      VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "a corner input does not lie on the support", 35);
    input.pieces.push_back({track, edge, edge->GetBoundingBox()});
  }
  return input;
}

VekTopCorner::VekTopCorner(VekGeoFactory* factory, const VekTopData* top_data, VekBody* support, int input_count)
    : VekTopMultiResult(factory, top_data), input_count_(input_count), support_(support) {}

VekTopCorner::~VekTopCorner() = default;

VekBody* VekTopCorner::GetInput(int index) const {
  return index >= 1 && index <= 3 ? inputs_[index - 1].Get() : nullptr;
}

void VekTopCorner::SetInput(int index, VekBody* body) { inputs_.at(index - 1) = body; }

const VekCornerSupport& VekTopCorner::Support() {
  if (!support_data_) DecodeSupport();
  return *support_data_;
}

double VekTopCorner::Resolution() const { return GetFactory()->GetResolution(); }

namespace {

void RequireInput(int index, int count) {
  if (index < 1 || index > count) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Index", VekText(index)});
}

}  // namespace

void VekTopCorner::SetCurvatureOrientation(int value, int index) {
  RequireInput(index, input_count_);
  curvature_[index - 1] = value == 1 || value == -1 ? value : 0;
}

int VekTopCorner::GetCurvatureOrientation(int index) const {
  return index >= 1 && index <= 3 ? curvature_[index - 1] : 0;
}

void VekTopCorner::SetCurvatureOrientations(int first, int second, int third) {
  const int values[3] = {first, second, third};
  for (int k = 1; k <= std::min(input_count_, 3); ++k) SetCurvatureOrientation(values[k - 1], k);
}

void VekTopCorner::GetCurvatureOrientations(int& first, int& second, int& third) const {
  first = GetCurvatureOrientation(1);
  second = GetCurvatureOrientation(2);
  third = GetCurvatureOrientation(3);
}

void VekTopCorner::SetTangentOrientation(int value, int index) {
  RequireInput(index, input_count_);
  tangent_[index - 1] = value == 1 || value == -1 ? value : 0;
}

int VekTopCorner::GetTangentOrientation(int index) const { return index >= 1 && index <= 3 ? tangent_[index - 1] : 0; }

int VekTopCorner::SetCircleMode(VekCircleMode mode, double start_angle, double end_angle) {
  if (trim_[0] != 0 || trim_[1] != 0) return 1;
  if (mode == VekCircleMode::kAngular && !(std::isfinite(start_angle) && std::isfinite(end_angle)))
    VekThrow<VekTopOpInError>("TopOpIntInvalidInput",
                              VekText("the corner's angles ", start_angle, " and ", end_angle, " are not finite"));
  circle_mode_ = mode;
  if (mode == VekCircleMode::kAngular) {
    start_angle_ = start_angle;
    end_angle_ = end_angle;
  }
  return 0;
}

void VekTopCorner::GetCircleMode(VekCircleMode& mode, double& start_angle, double& end_angle) const {
  mode = circle_mode_;
  start_angle = start_angle_;
  end_angle = end_angle_;
}

void VekTopCorner::SetSupportTrim(int index, int mode) {
  // Only the two sides of a corner are trimmed.
  RequireInput(index, 2);
  trim_[index - 1] = mode;
}

int VekTopCorner::GetSupportTrim(int index) const { return index == 1 || index == 2 ? trim_[index - 1] : 0; }

std::vector<int> VekTopCorner::Range(int orientation) {
  return orientation == 0 ? std::vector<int>{-1, 1} : std::vector<int>{orientation};
}

int VekTopCorner::RunOperator() {
  levels_ = VekCornerLevelFlags{Level()};
  if ((trim_[0] != 0 || trim_[1] != 0) && !CanTrim())
    VekThrow<VekTopOpIntError>("TopOpIntCornerTrimNotBuilt", "this corner does not trim its inputs");
  if (circle_mode_ == VekCircleMode::kAngular && !(std::abs(end_angle_ - start_angle_) > 0))
    VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "the angular circle mode has an empty range of angles");
  const auto clear = [this] {
    ReleaseResults();
    ClearCorners();
  };
  clear();
  // A pass that fails leaves no corner of its run behind, so that the records and the results stay together.
  int status = 0;
  try {
    status = ComputeCorners();
  } catch (...) {
    clear();
    throw;
  }
  if (status != 0) {
    clear();
    return status;
  }
  if (VekNoxJournalList* journal = GetJournal()) journal->InsertJournal(shared_journal_);
  for (const Record& record : records_) {
    AddResult(record.body);
    if (GetJournal() && record.journal) GetJournal()->InsertJournal(*record.journal);
  }
  return 0;
}

void VekTopCorner::ClearCorners() {
  records_.clear();
  records_by_center_.clear();
  shared_journal_.Clear();
}

std::vector<VekCornerInput> VekTopCorner::ReadInputs() {
  std::vector<VekCornerInput> inputs;
  for (int k = 1; k <= input_count_; ++k) inputs.push_back(VekCornerInput::Read(*GetInput(k), Support(), Resolution()));
  return inputs;
}

void VekTopCorner::RequireTangent(const Record& corner, double radius, std::span<const VekCornerInput> inputs) {
  const VekCornerSupport& support = Support();
  const double resolution = Resolution();
  const double angle = GetFactory()->GetResolution(VekResolutionKind::kAngle);
  const auto fail = [](const char* what) {
    VekThrow<VekTopOpIntError>("TopOpIntCornerNotTangent", VekText("a corner taken over ", what));
  };
  if (!corner.circle) return;
  const VekMathPoint center = corner.circle->GetCenter();
  if (std::abs(corner.circle->GetRadius() - radius) > resolution) fail("has another radius");
  const VekMathVector normal = corner.circle->GetPlane().GetNormal();
  if (support.plane.DistanceTo(center) > resolution ||
      normal.Cross(support.plane.GetNormal()).Norm() > std::sin(angle) * normal.Norm())
    fail("does not lie on the support plane");
  if (corner.contacts.size() < inputs.size()) return;
  const VekMathPoint2D middle = support.plane.GetCoordinates(center);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const VekMathPoint2D contact = support.plane.GetCoordinates(corner.contacts[k]);
    const VekMathVector2D arm = contact - middle;
    if (std::abs(arm.Norm() - radius) > resolution) fail("has a contact off its circle");
    if (inputs[k].IsPoint()) {
      if ((*inputs[k].point - contact).Norm() > resolution) fail("misses a point input");
      continue;
    }
    // A contact where two pieces meet is tangent to the input when it is tangent to one of them.
    bool on_input = false;
    bool tangent = false;
    for (const VekCornerPiece& piece : inputs[k].pieces) {
      const VekCornerTrack::Sample at = piece.track.Eval(piece.track.Foot(contact));
      if ((at.point - contact).Norm() > resolution) continue;
      on_input = true;
      if (std::abs(arm.Dot(at.d1)) <= std::sin(angle) * arm.Norm() * at.d1.Norm()) {
        tangent = true;
        break;
      }
    }
    if (!on_input) fail("has a contact off its input");
    if (!tangent) fail("is not tangent to an input");
  }
}

void VekTopCorner::AddCornerResults(VekTopCorner& source, std::span<const int> indices,
                                    std::array<short, 3> orientations, bool corner_data, double radius) {
  if (indices.empty()) return;
  const std::vector<VekCornerInput> inputs = ReadInputs();
  for (const int index : indices) RequireTangent(source.records_.at(index), radius, inputs);
  for (const int index : indices) {
    Record& found = source.records_.at(index);
    // Taken from the source, as its `GetCorner` does: it no longer puts the corner into its own result.
    found.delivered = true;
    Record record{
        {}, found.body, found.circle, found.start_angle, found.end_angle, std::make_shared<VekNoxJournalList>(), {}};
    ReportCopies(*record.journal, *record.body);
    if (found.journal) record.journal->InsertJournal(*found.journal);
    if (found.shares) record.journal->InsertJournal(source.shared_journal_);
    if (corner_data) {
      record.candidate = found.candidate;
      record.contacts = found.contacts;
    }
    record.candidate.orientations = orientations;
    records_.push_back(std::move(record));
  }
}

void VekTopCorner::AddCornerResult(const VekTopCorner& source, VekBody& body,
                                   std::shared_ptr<VekNoxJournalList> journal, std::array<short, 3> orientations,
                                   bool corner_data, double radius) {
  const std::vector<VekCornerInput> inputs = ReadInputs();
  for (const Record& found : source.records_) RequireTangent(found, radius, inputs);
  Record record{{}, &body, nullptr, 0, 0, std::move(journal), {}};
  if (record.journal) ReportCopies(*record.journal, body);
  if (source.records_.size() == 1) {
    const Record& found = source.records_.front();
    record.circle = found.circle;
    record.start_angle = found.start_angle;
    record.end_angle = found.end_angle;
    if (corner_data) {
      record.candidate = found.candidate;
      record.contacts = found.contacts;
    }
  }
  record.candidate.orientations = orientations;
  records_.push_back(std::move(record));
}

namespace {

std::pair<long long, long long> GridCell(const VekMathPoint2D& center, double resolution) {
  return {static_cast<long long>(std::floor(center.x / resolution)),
          static_cast<long long>(std::floor(center.y / resolution))};
}

}  // namespace

bool VekTopCorner::IsKnown(const VekCornerCandidate& candidate, std::span<const int> contacts, int from) const {
  const double resolution = Resolution();
  const auto same = [&](const Record& record) {
    const VekCornerCandidate& other = record.candidate;
    if ((other.center - candidate.center).Norm() > resolution || std::abs(other.radius - candidate.radius) > resolution)
      return false;
    const std::size_t count = std::min(other.contacts.size(), candidate.contacts.size());
    for (std::size_t k = 0; k < count; ++k) {
      const bool compared = contacts.empty() || std::find(contacts.begin(), contacts.end(), int(k)) != contacts.end();
      if (compared && (other.contacts[k] - candidate.contacts[k]).Norm() > resolution) return false;
    }
    return true;
  };
  // A centre within the resolution lies in one of the nine grid cells round the candidate's.
  const auto [i, j] = GridCell(candidate.center, resolution);
  for (long long di = -1; di <= 1; ++di) {
    for (long long dj = -1; dj <= 1; ++dj) {
      const auto found = records_by_center_.find({i + di, j + dj});
      if (found == records_by_center_.end()) continue;
      for (const int index : found->second) {
        if (index >= from && same(records_[index])) return true;
      }
    }
  }
  return false;
}

bool VekTopCorner::AddCorner(const VekCornerCandidate& candidate) {
  const VekCornerSupport& support = Support();
  const double resolution = Resolution();
  const double r = candidate.radius;
  // The tangencies: the counter-clockwise tangent at a contact against the input's direction there.
  for (std::size_t k = 0; k < candidate.directions.size() && k < 3; ++k) {
    const VekMathVector2D direction = candidate.directions[k];
    if (tangent_[k] == 0 || direction.SquareNorm() == 0) continue;
    const VekMathVector2D arc = (candidate.contacts[k] - candidate.center).Orthogonal();
    if ((arc.Dot(direction) >= 0 ? 1 : -1) != tangent_[k]) return false;
  }
  // The direct arc, counter-clockwise.
  const double a = AngleOf(candidate.center, candidate.contacts.at(candidate.first_contact));
  const double b = AngleOf(candidate.center, candidate.contacts.at(candidate.last_contact));
  double start = a;
  double end = Above(b, a);
  if (candidate.whole_circle) {
    end = start + Vek2PI;
  } else if (candidate.through_contact) {
    const double via = Above(AngleOf(candidate.center, candidate.contacts.at(*candidate.through_contact)), a);
    if (via > end) start = b, end = Above(a, b);
  } else if (end - start > VekPI) {
    start = b, end = Above(a, b);
  }
  const bool empty = (end - start) * r < resolution;
  // The position of the direct arc on the first input: 1 when it leaves it, 2 when it comes to it.
  if (begin_of_corner_ >= 1) {
    const VekMathPoint2D contact = candidate.contacts.at(0);
    const auto meets = [&](double angle) {
      const VekMathPoint2D end_point{candidate.center.x + r * std::cos(angle),
                                     candidate.center.y + r * std::sin(angle)};
      return (end_point - contact).Norm() <= resolution;
    };
    const int position = empty ? 0 : meets(start) ? 1 : meets(end) ? 2 : 0;
    if (position != begin_of_corner_) return false;
  }
  switch (circle_mode_) {
    case VekCircleMode::kDirect:
      if (empty) return false;
      break;
    case VekCircleMode::kComplementary:
      if (candidate.whole_circle)
        VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "a corner of a whole circle has no complementary arc");
      if (empty && levels_.completes_empty_complementary) {
        start = 0, end = Vek2PI;
      } else {
        std::swap(start, end);
        end = Above(end, start);
        if (empty) end = start + Vek2PI;
      }
      break;
    case VekCircleMode::kAngular:
      // The same arc from its start within the first turn.
      start = Above(start_angle_, 0);
      end = start + Above(end_angle_ - start_angle_, 0);
      if (end == start) end = start + Vek2PI;
      break;
    case VekCircleMode::kComplete:
      start = 0, end = Vek2PI;
      break;
  }
  // The arc is relimited by the support face: its parts on the face become the wires of the corner.
  VekGeoFactory& factory = *GetFactory();
  const VekMathPlane frame = VekMathPlane::FromOrthonormal(
      support.plane.EvalPoint(candidate.center), support.plane.GetFirstDirection(), support.plane.GetSecondDirection());
  VekCircle* circle = factory.CreateCircle(frame, r, start, end);
  const std::vector<VekCrvLimits> parts = PartsOnFace(support, *circle, candidate.center, r, start, end, resolution);
  if (parts.empty()) {
    factory.Remove(circle);
    return false;
  }
  std::vector<VekBody*> pieces;
  std::vector<VekDomain*> wires;
  for (const VekCrvLimits& part : parts) {
    const VekCrvLimits limits{part.low * r, part.high * r};
    pieces.push_back(VekCreateWire(factory, GetTopData().WithoutJournal(), {VekSpanOf<VekCurve>(*circle, limits)}));
    wires.push_back(pieces.back()->GetDomain(1));
  }
  VekBody* body = pieces.size() == 1 ? pieces.front() : VekBody::Create(factory, wires);

  records_by_center_[GridCell(candidate.center, resolution)].push_back(static_cast<int>(records_.size()));
  std::vector<VekMathPoint> contacts;
  contacts.reserve(candidate.contacts.size());
  for (const VekMathPoint2D& contact : candidate.contacts) contacts.push_back(support.plane.EvalPoint(contact));
  records_.push_back({candidate, body, circle, start, end,
                      NamesJournalSources() ? CornerJournal(*body, candidate.cells, support.face.Get())
                                            : CornerJournal(*body, {}, nullptr),
                      std::move(contacts)});
  return true;
}

void VekTopCorner::AddCornerBody(VekBody& body, std::vector<VekCell*> cells, std::vector<VekMathPoint> contacts,
                                 std::array<short, 3> orientations, const VekFace& support_face) {
  VekCornerCandidate candidate;
  candidate.orientations = orientations;
  candidate.cells = std::move(cells);
  std::shared_ptr<VekNoxJournalList> journal = CornerJournal(body, candidate.cells, &support_face);
  records_.push_back({std::move(candidate), &body, nullptr, 0, 0, std::move(journal), std::move(contacts)});
}

void VekTopCorner::ReportCopies(VekNoxJournalList& journal, const VekBody& body) const {
  if (!ReportsCopies()) return;
  // The point of a point-on-curve corner is its third input, beside the two of its circle search.
  for (int k = 1; k <= 3; ++k) {
    if (const VekBody* input = GetInput(k)) journal.ReportCopy(input, &body);
  }
  if (GetSupport()) journal.ReportCopy(GetSupport(), &body);
}

std::shared_ptr<VekNoxJournalList> VekTopCorner::CornerJournal(const VekBody& body, std::span<VekCell* const> cells,
                                                               const VekFace* support_face) const {
  // Every edge comes from the input cells that the circle touches and the support face; the arc's two ends have the
  // informations 1 and 2, and ends where the face cut it come from their edge.
  auto journal = std::make_shared<VekNoxJournalList>();
  ReportCopies(*journal, body);
  // A cell may be missing where an older level named none for a piece.
  std::vector<const VekGeometry*> sources;
  for (VekCell* cell : cells) {
    if (cell) sources.push_back(cell);
  }
  if (support_face) sources.push_back(support_face);
  for (const VekEdge* edge : body.GetEdges()) journal->ReportCreation(sources, edge);
  const std::vector<VekWire*> arcs = body.GetWires();
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    const VekWire& wire = *arcs[k];
    if (wire.IsClosed()) continue;
    const VekOrientedEdge first = wire.GetOrientedEdge(1);
    const VekOrientedEdge last = wire.GetOrientedEdge(wire.GetNbEdges());
    if (k == 0)
      journal->ReportCreation({}, wire.GetStartVertex(), VekNoxJournalInfo(1));
    else
      journal->ReportCreation(first.cell, wire.GetStartVertex());
    if (k + 1 == arcs.size())
      journal->ReportCreation({}, wire.GetEndVertex(), VekNoxJournalInfo(2));
    else
      journal->ReportCreation(last.cell, wire.GetEndVertex());
  }
  return journal;
}

void VekTopCorner::InsertInCornerJournals(const VekNoxJournalList& journal) {
  // Kept apart from each corner's own items, so that the run's journal, which gathers those, gets these once.
  shared_journal_.InsertJournal(journal);
  for (Record& record : records_) record.shares = true;
}

std::array<bool, 2> VekTopCorner::TrimmedSides() const {
  const std::array<int, 2> sides = TrimmedInputs();
  std::array<bool, 2> trimmed{};
  for (int k = 0; k < 2; ++k) {
    // A point input is the end of the arc itself: there is nothing of it to cut.
    const VekBody* input = GetInput(sides[k]);
    trimmed[k] = trim_[k] != 0 && input && !input->GetEdges().empty();
  }
  return trimmed;
}

void VekTopCorner::EndTrimmingPass(int mark) {
  const std::array<bool, 2> trimmed = TrimmedSides();
  if (!trimmed[0] && !trimmed[1]) return;
  const int added = GetCornerCount() - mark;
  if (added > 1)
    VekThrow<VekTopOpInError>("TopOpInTrimmedCorner_ERR_6300",
                              VekText(added, " corners where trimming the inputs needs one"));
  if (added == 1) TrimLastCorner();
}

void VekTopCorner::TrimLastCorner() {
  Record& record = records_.back();
  VekGeoFactory& factory = *GetFactory();
  const VekTopData quiet = GetTopData().WithoutJournal();
  // The corner's two sides are the inputs at the ends of its arc.
  const std::array<int, 2> sides = TrimmedInputs();
  const std::array<bool, 2> cut = TrimmedSides();
  const VekBody* inputs[2] = {GetInput(sides[0]), GetInput(sides[1])};
  const VekBody* points[2] = {};
  for (int k = 0; k < 2; ++k) {
    if (cut[k]) points[k] = VekCreateVertex(factory, quiet, record.contacts.at(sides[k] - 1));
  }
  const VekTopData data = GetTopData().WithJournal(record.journal.get());
  VekBody* trimmed = nullptr;
  if (cut[0] && cut[1]) {
    trimmed =
        VekDoSmoothTgts(factory, data, *record.body, inputs[0], points[0], inputs[1], points[1], trim_[0], trim_[1]);
  } else {
    const int side = cut[0] ? 0 : 1;
    trimmed =
        VekDoSmoothTgts(factory, data, *record.body, inputs[side], points[side], nullptr, nullptr, trim_[side], 0);
    // The other input does not go on into the trimmed wire.
    const VekBody& other = *inputs[1 - side];
    for (const VekEdge* edge : other.GetEdges()) {
      if (!inputs[side]->Contains(*edge)) record.journal->ReportDeletion(edge);
    }
    for (const VekWire* wire : other.GetWires()) {
      for (const VekVertex* end : {wire->GetStartVertex(), wire->GetEndVertex()}) {
        if (end && !inputs[side]->Contains(*end)) record.journal->ReportDeletion(end);
      }
    }
  }
  if (!trimmed) VekThrow<VekTopOpInError>("TopOpIntCornerTooManySolutions", "the trimmed corner gives no wire");
  record.body = trimmed;
  // The trimmed wire is the corner now: it too is a copy of the inputs and the support.
  if (record.journal) ReportCopies(*record.journal, *trimmed);
}

VekTopCorner::Record& VekTopCorner::CurrentRecord() {
  return const_cast<Record&>(std::as_const(*this).CurrentRecord());
}

const VekTopCorner::Record& VekTopCorner::CurrentRecord() const {
  const int current = GetNumCur();
  if (current < 0 || current >= static_cast<int>(records_.size()))
    VekThrowInput(VekKorvexInputError::kInvalidRequest, {"NextCorner", "GetCircle"});
  return records_[current];
}

VekBody* VekTopCorner::GetCorner(VekNoxJournalList* journal) {
  const Record& record = CurrentRecord();
  if (journal && record.journal) journal->InsertJournal(*record.journal);
  if (journal && record.shares) journal->InsertJournal(shared_journal_);
  return GetCurCornerBody();
}

VekBody* VekTopCorner::GetCurCornerBody() {
  Record& record = CurrentRecord();
  record.delivered = true;
  // Not the multi-result's getter, which would come back to the assembling `GetResult`.
  return GetFactory()->Claim(record.body.Get());
}

void VekTopCorner::GetCurOrients(short& first, short& second, short& third) {
  const Record& record = CurrentRecord();
  first = record.candidate.orientations[0];
  second = record.candidate.orientations[1];
  third = record.candidate.orientations[2];
}

int VekTopCorner::GetCurCircle(VekMathPoint& center, double& radius) {
  VekMathDirection first = VekMathDirection::FromUnit({1, 0, 0});
  VekMathDirection second = first;
  double start = 0;
  double end = 0;
  return GetCircularData(center, radius, first, second, start, end);
}

int VekTopCorner::GetCircularData(VekMathPoint& center, double& radius, VekMathDirection& first,
                                  VekMathDirection& second, double& start_angle, double& end_angle) {
  const Record& record = CurrentRecord();
  if (!record.circle) return 1;
  const VekMathPlane plane = record.circle->GetPlane();
  center = record.circle->GetCenter();
  radius = record.circle->GetRadius();
  first = plane.GetFirstDirection();
  second = plane.GetSecondDirection();
  start_angle = record.start_angle;
  end_angle = record.end_angle;
  return 0;
}

VekBody* VekTopCorner::GetResult() {
  std::vector<VekDomain*> domains;
  for (const Record& record : records_) {
    if (!record.delivered && record.body->GetNbDomains() == 1) domains.push_back(record.body->GetDomain(1));
  }
  if (domains.empty()) return nullptr;
  return VekBody::Create(*GetFactory(), domains);
}

std::vector<VekCell*> VekTopCorner::GetSolutionCells(int n) const {
  if (n < 1 || n > static_cast<int>(records_.size()))
    VekThrowInput(VekKorvexInputError::kInvalidRequest, {"GetSolutionCells"});
  std::vector<VekCell*> cells = records_[n - 1].candidate.cells;
  std::erase(cells, nullptr);
  return cells;
}
