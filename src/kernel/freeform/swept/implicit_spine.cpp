#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>

#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>

namespace vek::freeform {
namespace {

[[noreturn]] void ThrowNoSpine(std::string_view reason) {
  VekThrow<VekGeoOpInError>("GeoOpInSweepNoImplicitSpine", VekText("no spine can be computed: ", reason));
}

constexpr int kSamplesPerArc = 64;

/// Points spread along a curve in its direction of travel, each with the length of curve that it stands for.
struct Samples {
  std::vector<VekMathPoint> points;
  std::vector<double> weights;
};

Samples Sample(const VekFrFCompositeCurve& curve) {
  Samples samples;
  for (const VekFrFArc& arc : curve.GetArcs()) {
    VekMathPoint previous = arc.EvalPoint(arc.GetStart());
    for (int step = 1; step <= kSamplesPerArc; ++step) {
      const VekMathPoint point = arc.EvalPoint(std::lerp(arc.GetStart(), arc.GetEnd(), double(step) / kSamplesPerArc));
      const double length = point.DistanceTo(previous);
      samples.points.push_back(previous.Lerp(point, 0.5));
      samples.weights.push_back(length);
      previous = point;
    }
  }
  return samples;
}

VekMathPoint Centroid(const Samples& samples) {
  VekMathVector sum;
  double total = 0;
  for (std::size_t i = 0; i < samples.points.size(); ++i) {
    sum += samples.weights[i] * samples.points[i].AsVector();
    total += samples.weights[i];
  }
  if (total <= 0) return samples.points.front();
  return VekMathPoint(sum / total);
}

/// The normal of the plane that the curve lies in, or of its mean plane; nothing for a straight curve.
std::optional<VekMathVector> MeanNormal(const VekFrFCompositeCurve& curve, const Samples& samples) {
  if (!curve.IsStraight()) {
    if (const std::optional<VekMathPlane> plane = curve.FindPlane()) return VekMathVector(plane->GetNormal());
  }
  // Newell's normal of the closed polygon of the samples.
  VekMathVector normal;
  const std::vector<VekMathPoint>& points = samples.points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const VekMathPoint& a = points[i];
    const VekMathPoint& b = points[(i + 1) % points.size()];
    normal += (a - VekMathPoint()).Cross(b - VekMathPoint());
  }
  if (normal.Norm() <= 1e-12 * std::max(1.0, curve.GetLength() * curve.GetLength())) return std::nullopt;
  return normal.Normalized();
}

struct Node {
  VekMathPoint point;
  VekMathVector normal;  ///< Unit, and along the spine once oriented.
  bool has_point = false;
  bool is_planar_profile = false;  ///< A profile that lies in the plane of that normal.
  double extent = 0;               ///< How far the profile reaches from its centroid.
  VekMathPoint centroid;
};

VekMathPoint MeanPoint(std::span<const VekMathPoint> points) {
  VekMathVector sum;
  for (const VekMathPoint& point : points) sum += point.AsVector();
  return VekMathPoint(sum / double(points.size()));
}

/// The guides, each run the same way as the first.
std::vector<VekMathPoint> MeanOfGuides(std::span<const VekFrFCompositeCurveRef> guides, int count) {
  std::vector<VekMathPoint> points(count);
  const VekMathPoint start = guides.front()->GetStartPoint();
  for (int i = 0; i < count; ++i) {
    std::vector<VekMathPoint> at;
    for (const VekFrFCompositeCurveRef& guide : guides) {
      const bool reversed = guide->GetStartPoint().DistanceTo(start) > guide->GetEndPoint().DistanceTo(start);
      double ratio = double(i) / (count - 1);
      if (reversed) ratio = 1 - ratio;
      // Equal shares of each arc: the guides of a loft have the same number of arcs.
      const double position = ratio * guide->GetNbCurves();
      const int index = std::min(int(position), guide->GetNbCurves() - 1);
      const VekFrFArc& arc = guide->GetArc(index);
      const double share = position - index;
      at.push_back(arc.EvalPoint(arc.limits.At(arc.orientation > 0 ? share : 1 - share)));
    }
    points[i] = MeanPoint(at);
  }
  return points;
}

/// An end profile next to the section with the imposed point is crossed where a circular arc from that point, leaving
/// it along that section's normal, meets the profile's plane in the spine's way there. Through the profile's centroid
/// instead, the spine would have to turn between the two ways over whatever offset the point happens to have from the
/// profile, and where that offset is small it turns far tighter than the guides do, so that its normal planes fold.
/// The arc's chord runs along the sum of the two unit ways, which meets the plane once; an arc that would turn by a
/// right angle or more, or meet the plane behind the point, leaves the centroid in place.
void CrossEndsOnTheArcThroughTheImposedPoint(const VekFrFImplicitSpine& input, std::vector<Node>& nodes) {
  const std::size_t count = nodes.size();
  const std::size_t imposed = std::size_t(input.imposed_point->section);
  for (const std::size_t end : {std::size_t(0), count - 1}) {
    if (end == imposed || (end > imposed ? end - imposed : imposed - end) != 1) continue;
    const auto* curve = std::get_if<VekFrFCompositeCurveRef>(&input.sections[end]);
    if (!curve) continue;
    const std::optional<VekMathVector> plane_normal = MeanNormal(**curve, Sample(**curve));
    if (!plane_normal) continue;
    // Both ways point from the imposed point towards the end.
    const double sign = end > imposed ? 1 : -1;
    const VekMathVector leaving = sign * nodes[imposed].normal;
    const VekMathVector arriving = sign * nodes[end].normal;
    if (leaving.Dot(arriving) <= 0) continue;
    const VekMathVector chord = leaving + arriving;
    const double rate = chord.Dot(*plane_normal);
    if (std::abs(rate) <= 1e-9) continue;
    const double share = (nodes[end].point - nodes[imposed].point).Dot(*plane_normal) / rate;
    if (share <= 0) continue;
    nodes[end].point = nodes[imposed].point + share * chord;
  }
}

/// Whether the spine through the nodes, a cubic Hermite of unit tangents on chord-length parameters, bends so tightly
/// between two sections that its planes fold over within the reach of their profiles.
bool FoldsOverProfiles(std::span<const Node> nodes) {
  constexpr int kSamples = 8;
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    const double h = nodes[i].point.DistanceTo(nodes[i + 1].point);
    // From the point where the spine crosses each plane.
    const double reach = std::max(nodes[i].extent + nodes[i].point.DistanceTo(nodes[i].centroid),
                                  nodes[i + 1].extent + nodes[i + 1].point.DistanceTo(nodes[i + 1].centroid));
    const VekMathVector p0 = nodes[i].point.AsVector(), p1 = nodes[i + 1].point.AsVector();
    const VekMathVector d0 = h * nodes[i].normal, d1 = h * nodes[i + 1].normal;
    for (int k = 0; k <= kSamples; ++k) {
      const double t = double(k) / kSamples, t2 = t * t;
      const VekMathVector first =
          (6 * t2 - 6 * t) * p0 + (3 * t2 - 4 * t + 1) * d0 + (-6 * t2 + 6 * t) * p1 + (3 * t2 - 2 * t) * d1;
      const VekMathVector second = (12 * t - 6) * p0 + (6 * t - 4) * d0 + (6 - 12 * t) * p1 + (6 * t - 2) * d1;
      const double speed = first.Norm();
      if (speed <= 0) return true;
      if (first.Cross(second).Norm() / (speed * speed * speed) * reach >= 1) return true;
    }
  }
  return false;
}

/// Moves the points within their planes so that each chord runs nearer to the mean of the normals at its ends, which
/// lets the spine cross the planes at a right angle without bending between them: by least squares, against a pull
/// towards the profiles' own points that `stiffness` weighs.
void FollowTheNormals(std::vector<Node>& nodes, std::span<const VekMathPoint> centres, double stiffness) {
  const int count = int(nodes.size());
  std::vector<std::array<VekMathVector, 2>> bases(count);
  for (int i = 0; i < count; ++i) {
    const VekMathVector u(nodes[i].normal.Orthogonal());
    bases[i] = {u, nodes[i].normal.Cross(u).Normalized()};
  }
  std::vector<Eigen::Triplet<double>> entries;
  std::vector<double> rights;
  int row = 0;
  for (int i = 0; i + 1 < count; ++i) {
    const VekMathVector mean = (nodes[i].normal + nodes[i + 1].normal).Normalized();
    const VekMathVector across(mean.Orthogonal());
    const std::array<VekMathVector, 2> ways = {across, mean.Cross(across).Normalized()};
    const VekMathVector chord = centres[i + 1] - centres[i];
    const double scale = 1 / std::max(chord.Norm(), 1e-12);
    for (const VekMathVector& way : ways) {
      // way . (q[i+1] - q[i]) = 0, with q = centre + basis x.
      for (int c = 0; c < 2; ++c) {
        entries.emplace_back(row, 2 * (i + 1) + c, scale * way.Dot(bases[i + 1][c]));
        entries.emplace_back(row, 2 * i + c, -scale * way.Dot(bases[i][c]));
      }
      rights.push_back(-scale * way.Dot(chord));
      ++row;
    }
  }
  for (int i = 0; i < count; ++i) {
    const double weight = stiffness / std::max(nodes[i].extent, 1e-12);
    for (int c = 0; c < 2; ++c) {
      entries.emplace_back(row, 2 * i + c, weight);
      rights.push_back(0);
      ++row;
    }
  }
  Eigen::SparseMatrix<double> matrix(row, 2 * count);
  matrix.setFromTriplets(entries.begin(), entries.end());
  const Eigen::VectorXd right = Eigen::Map<const Eigen::VectorXd>(rights.data(), row);
  const Eigen::SparseMatrix<double> normal = matrix.transpose() * matrix;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(normal);
  if (solver.info() != Eigen::Success) return;
  const Eigen::VectorXd offsets = solver.solve(matrix.transpose() * right);
  if (solver.info() != Eigen::Success) return;
  for (int i = 0; i < count; ++i)
    nodes[i].point = centres[i] + offsets[2 * i] * bases[i][0] + offsets[2 * i + 1] * bases[i][1];
}

/// Profiles close together whose planes lean off the way between their points would have a spine through those points
/// bend tighter than the profiles reach, folding its planes. The points then move within their planes, each time
/// less held to the profiles, until the spine no longer folds; where it cannot, they stay.
void UnfoldBetweenProfiles(std::vector<Node>& nodes) {
  if (nodes.size() < 2 || !FoldsOverProfiles(nodes)) return;
  std::vector<VekMathPoint> centres;
  for (const Node& node : nodes) centres.push_back(node.point);
  for (double stiffness = 1; stiffness > 1e-4; stiffness /= 4) {
    std::vector<Node> moved = nodes;
    FollowTheNormals(moved, centres, stiffness);
    if (!FoldsOverProfiles(moved)) {
      nodes = std::move(moved);
      return;
    }
  }
}

/// The spine from the guides alone: the mean of the guides, through which the sections' planes are then only followed.
VekFrFCompositeCurveRef SpineOfGuides(VekGeoFactory& factory, const VekFrFImplicitSpine& input) {
  const double resolution = factory.GetResolution();
  const std::size_t count = input.sections.size();
  std::vector<VekMathPoint> points = MeanOfGuides(input.guides, 33);
  if (points.front().DistanceTo(points.back()) <= resolution) ThrowNoSpine("the mean of the guides is closed");
  if (input.first_normal_orientation != 0 && count == 1) {
    if (const auto* curve = std::get_if<VekFrFCompositeCurveRef>(&input.sections.front())) {
      const Samples samples = Sample(**curve);
      if (const auto normal = MeanNormal(**curve, samples);
          normal && (points.back() - points.front()).Dot(*normal) * input.first_normal_orientation < 0)
        std::ranges::reverse(points);
    }
  }
  VekNurbsCurve* curve = VekInterpolateCurve(factory, points);
  return CreateCompositeCurve(std::vector{VekFrFArc::Of(*curve)});
}

/// A node of each section, at its centroid or its plane's origin, or at the imposed point.
std::vector<Node> NodesOfSections(const VekFrFImplicitSpine& input) {
  const std::size_t count = input.sections.size();
  std::vector<Node> nodes(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (const auto* curve = std::get_if<VekFrFCompositeCurveRef>(&input.sections[i])) {
      if (!*curve) ThrowNoSpine(VekText("section ", i + 1, " is missing"));
      const Samples samples = Sample(**curve);
      const std::optional<VekMathVector> normal = MeanNormal(**curve, samples);
      if (!normal) ThrowNoSpine(VekText("section ", i + 1, " is straight and lies in no plane"));
      const bool planar = !(*curve)->IsStraight() && (*curve)->FindPlane().has_value();
      const VekMathPoint centroid = Centroid(samples);
      double extent = 0;
      for (const VekMathPoint& point : samples.points) extent = std::max(extent, point.DistanceTo(centroid));
      nodes[i] = {centroid, *normal, true, planar, extent, centroid};
    } else {
      const VekMathPlane& plane = std::get<VekMathPlane>(input.sections[i]);
      nodes[i] = {plane.GetOrigin(), VekMathVector(plane.GetNormal()), input.for_extrapolation, false, 0,
                  plane.GetOrigin()};
    }
  }
  if (input.imposed_point) {
    const int section = input.imposed_point->section;
    if (section < 0 || section >= int(count)) ThrowNoSpine(VekText("there is no section ", section + 1));
    nodes[section].point = input.imposed_point->point;
    nodes[section].has_point = true;
  }
  // A plane without its own point is crossed where the spine between its neighbours would be.
  for (std::size_t i = 0; i < count; ++i) {
    if (nodes[i].has_point) continue;
    std::vector<VekMathPoint> neighbours;
    for (std::size_t j = i; j-- > 0;) {
      if (nodes[j].has_point) {
        neighbours.push_back(nodes[j].point);
        break;
      }
    }
    for (std::size_t j = i + 1; j < count; ++j) {
      if (nodes[j].has_point) {
        neighbours.push_back(nodes[j].point);
        break;
      }
    }
    if (neighbours.empty()) ThrowNoSpine("planes alone give no place to the spine");
    const VekMathPoint mean = MeanPoint(neighbours);
    nodes[i].point = mean - (mean - nodes[i].point).Dot(nodes[i].normal) * nodes[i].normal;
  }
  return nodes;
}

/// Each normal turned along the way from its section to the next.
void OrientNormals(std::vector<Node>& nodes, const VekFrFImplicitSpine& input, double resolution) {
  const std::size_t count = nodes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const VekMathVector ahead = nodes[std::min(i + 1, count - 1)].point - nodes[i > 0 ? i - 1 : 0].point;
    if (i == 0 && input.first_normal_orientation != 0) {
      if (input.first_normal_orientation < 0) nodes[0].normal = -nodes[0].normal;
    } else if (i > 0 && ahead.Norm() <= resolution) {
      if (nodes[i].normal.Dot(nodes[i - 1].normal) < 0) nodes[i].normal = -nodes[i].normal;
    } else if (nodes[i].normal.Dot(ahead) < 0) {
      nodes[i].normal = -nodes[i].normal;
    }
  }
}

/// The normals at the ends turned to where the surface leaves a profile that it is tangent to.
void FollowEndTangencies(std::vector<Node>& nodes, const VekFrFImplicitSpine& input) {
  const std::size_t count = nodes.size();
  for (const int side : {0, 1}) {
    const std::optional<VekFrFImplicitSpine::EndTangency>& tangency = input.end_tangencies[side];
    if (!tangency) continue;
    Node& end = nodes[side == 0 ? 0 : count - 1];
    // Guides are followed from where they cross the section planes: a planar profile must stay in its own, and the
    // surface then leaves it in the support as the plane moves on.
    if (!input.guides.empty() && end.is_planar_profile) continue;
    if (!tangency->plane) {
      // The surface leaves the profile across it on its supports, and the spine goes the mean of those ways.
      const auto* curve = std::get_if<VekFrFCompositeCurveRef>(&input.sections[side == 0 ? 0 : count - 1]);
      if (!curve || !(*curve)->HasSupport()) continue;
      VekMathVector mean;
      for (const VekFrFArc& arc : (*curve)->GetArcs()) {
        for (int step = 0; step <= 8; ++step) {
          const VekCrvParam param = arc.limits.At(step / 8.0);
          const std::optional<VekMathVector> normal = arc.EvalSupportNormal(param);
          if (!normal) continue;
          const VekMathVector across = normal->Cross(arc.EvalTangent(param));
          if (across.SquareNorm() > 0) mean += across.Dot(end.normal) < 0 ? -across.Normalized() : across.Normalized();
        }
      }
      if (mean.Norm() > 1e-3) end.normal = mean.Normalized();
      continue;
    }
    // The surface leaves the profile along the plane, and so does the spine.
    const VekMathVector along = end.normal.Rejection(tangency->plane->GetNormal());
    if (along.Norm() <= 1e-6) ThrowNoSpine(VekText("the profile lies in the plane to which the surface is tangent"));
    end.normal = along.Normalized();
  }
}

/// Throws where two sections lie at one place, or cross each other.
void CheckSpacing(const std::vector<Node>& nodes, const VekFrFImplicitSpine& input, double resolution) {
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    const VekMathVector chord = nodes[i + 1].point - nodes[i].point;
    if (chord.Norm() <= resolution) ThrowNoSpine(VekText("sections ", i + 1, " and ", i + 2, " are at one place"));
    if (!input.for_fill && (chord.Dot(nodes[i].normal) <= 0 || chord.Dot(nodes[i + 1].normal) <= 0))
      ThrowNoSpine(VekText("sections ", i + 1, " and ", i + 2, " cross each other"));
  }
}

// Parallel planes are best crossed by one straight line at a right angle, through the imposed point or else the mean
// of the sections' points: any bent spine would tilt the planes between them.
void StraightenAcrossParallelPlanes(std::vector<Node>& nodes, const VekFrFImplicitSpine& input) {
  const bool parallel = std::ranges::all_of(
      nodes, [&](const Node& node) { return node.normal.GetAngleTo(nodes.front().normal) <= VekMathLooseEpsilon; });
  if (parallel && !(input.for_extrapolation && input.continuities)) {
    std::vector<VekMathPoint> points;
    for (const Node& node : nodes) points.push_back(node.point);
    const VekMathPoint through = input.imposed_point ? input.imposed_point->point : MeanPoint(points);
    const VekMathVector axis = nodes.front().normal;
    for (Node& node : nodes) node.point = through + (node.point - through).Dot(axis) * axis;
  }
}

/// The nodes of the spine's Hermite curve: those of the sections, run on as far as the guides where an end is not
/// relimited, and along the mean of the guides between two sections that follow them; parameters by chord length.
std::vector<VekHermiteNode> HermiteNodes(const std::vector<Node>& nodes, const VekFrFImplicitSpine& input,
                                         double resolution) {
  const std::size_t count = nodes.size();
  // Where an end is not relimited, the spine goes on as far as the guides do.
  std::vector<VekHermiteNode> hermite;
  for (const Node& node : nodes) hermite.push_back({0, node.point, node.normal});
  if (!input.guides.empty()) {
    for (const int side : {0, 1}) {
      if (input.relimited[side]) continue;
      const VekHermiteNode& end = side == 0 ? hermite.front() : hermite.back();
      const VekMathVector outwards = side == 0 ? -end.first : end.first;
      std::vector<VekMathPoint> far;
      for (const VekFrFCompositeCurveRef& guide : input.guides) {
        const VekMathPoint a = guide->GetStartPoint(), b = guide->GetEndPoint();
        far.push_back((a - end.point).Dot(outwards) > (b - end.point).Dot(outwards) ? a : b);
      }
      const VekMathPoint point = MeanPoint(far);
      if ((point - end.point).Dot(outwards) <= resolution) continue;
      const VekHermiteNode added{0, point, end.first};
      if (side == 0) {
        hermite.insert(hermite.begin(), added);
      } else {
        hermite.push_back(added);
      }
    }
  }
  // Between two sections, the mean of the guides, moved at each end onto the section's point and in between by a
  // share of both moves.
  if (input.follows_guides && count == 2 && !input.guides.empty() && hermite.size() == 2) {
    constexpr int kGuideSamples = 17;
    const std::vector<VekMathPoint> mean = MeanOfGuides(input.guides, kGuideSamples);
    const bool reversed = mean.front().DistanceTo(nodes[0].point) > mean.back().DistanceTo(nodes[0].point);
    const VekMathPoint& from = reversed ? mean.back() : mean.front();
    const VekMathPoint& to = reversed ? mean.front() : mean.back();
    const VekMathVector start_move = nodes[0].point - from;
    const VekMathVector end_move = nodes[1].point - to;
    std::vector<VekMathPoint> points;
    for (int i = 0; i < kGuideSamples; ++i) {
      const double share = double(i) / (kGuideSamples - 1);
      const VekMathPoint& at = mean[reversed ? kGuideSamples - 1 - i : i];
      points.push_back(at + (1 - share) * start_move + share * end_move);
    }
    std::vector<VekHermiteNode> inner;
    for (int i = 2; i + 2 < kGuideSamples; i += 2) {
      const VekMathVector along = points[i + 1] - points[i - 1];
      if (along.Norm() <= resolution) ThrowNoSpine("the guides stop between the sections");
      inner.push_back({0, points[i], along.Normalized()});
    }
    hermite.insert(hermite.begin() + 1, inner.begin(), inner.end());
  }
  // Parameters by chord length and unit tangents: sections in a row give a straight spine of uniform speed.
  for (std::size_t i = 1; i < hermite.size(); ++i)
    hermite[i].param = hermite[i - 1].param + hermite[i].point.DistanceTo(hermite[i - 1].point);

  return hermite;
}

/// For an extrapolation, one arc between each two sections, as continuous at each section as asked.
VekFrFCompositeCurveRef ExtrapolationSpine(VekGeoFactory& factory, const std::vector<VekHermiteNode>& hermite,
                                           const std::vector<int>& continuities) {
  std::vector<VekFrFArc> arcs;
  for (std::size_t i = 0; i + 1 < hermite.size(); ++i) {
    std::array<VekHermiteNode, 2> pair = {hermite[i], hermite[i + 1]};
    const VekMathVector chord = (pair[1].point - pair[0].point).Normalized();
    for (const int side : {0, 1}) {
      const std::size_t at = i + side;
      const int continuity = at < continuities.size() ? continuities[at] : 1;
      if (continuity <= 0) pair[side].first = chord;
      if (continuity >= 2) pair[side].second = VekMathVector();
    }
    if (pair[0].second.has_value() != pair[1].second.has_value()) {
      if (!pair[0].second) pair[0].second = VekMathVector();
      if (!pair[1].second) pair[1].second = VekMathVector();
    }
    arcs.push_back(VekFrFArc::Of(*VekCreateHermiteCurve(factory, pair)));
  }
  return CreateCompositeCurve(std::move(arcs));
}

}  // namespace
}  // namespace vek::freeform

VekFrFCompositeCurveRef CreateImplicitSpine(VekGeoFactory& factory, const VekFrFImplicitSpine& input) {
  using namespace vek::freeform;
  const double resolution = factory.GetResolution();
  const std::size_t count = input.sections.size();
  if (count < 2 && input.guides.size() < 1) ThrowNoSpine("it needs two sections, or a guide");
  for (const VekFrFCompositeCurveRef& guide : input.guides) {
    if (!guide) ThrowNoSpine("a guide is missing");
  }

  if (count < 2) return SpineOfGuides(factory, input);
  std::vector<Node> nodes = NodesOfSections(input);
  OrientNormals(nodes, input, resolution);
  FollowEndTangencies(nodes, input);
  if (input.imposed_point) CrossEndsOnTheArcThroughTheImposedPoint(input, nodes);
  const bool all_profiles = std::ranges::all_of(
      input.sections, [](const auto& section) { return std::holds_alternative<VekFrFCompositeCurveRef>(section); });
  if (all_profiles && input.guides.empty() && !input.imposed_point && !input.for_fill && !input.for_extrapolation)
    UnfoldBetweenProfiles(nodes);
  CheckSpacing(nodes, input, resolution);
  StraightenAcrossParallelPlanes(nodes, input);
  const std::vector<VekHermiteNode> hermite = HermiteNodes(nodes, input, resolution);
  if (!input.for_extrapolation || !input.continuities) {
    VekNurbsCurve* curve = VekCreateHermiteCurve(factory, hermite);
    return CreateCompositeCurve(std::vector{VekFrFArc::Of(*curve)});
  }
  return ExtrapolationSpine(factory, hermite, *input.continuities);
}
