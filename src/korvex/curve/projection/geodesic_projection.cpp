/*
 * Projects points on a wire along shortest paths over a shell. A run lays both on the shell,
 * solves for right-angled feet edge by edge, drops those that coincide, lays the rest on the
 * caller's wire and selects among them. When only the best is wanted, points already on the wire
 * are taken at once, and failing that the wire is first trimmed by a sphere. The solutions stay
 * stored after the run, and the queries for distance and line measure from them with the same path
 * finder.
 */
#include <korvex/curve/geodesic_projection.h>
#include <vek/base/levels.h>
#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/math/solvers.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/wires/sphere_relimitation.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "curve/level_flags.h"
#include "curve/projection/geodesic_equation.h"

namespace {

constexpr int kMissingInput = 99;
constexpr double kLimitMargin = 0.5;
constexpr unsigned kNotLyingOnNumber = 35;

[[noreturn]] void ThrowNoProjection(const std::string& reason) {
  VekThrow<VekTopOpInError>("TopOpInGeodesicProjection_ERR_7105", reason);
}

/// The parameters of the projections of a point on part of a curve.
std::vector<double> Solve(const VekCurve& curve, const VekCrvLimits& limits, VekShortestPaths& paths,
                          const VekMathPoint& point) {
  const double resolution = curve.GetFactory().GetResolution();
  const VekEquationGeodesicProjection equation(curve, paths, point);
  // Scaled to the length by which the foot is missed, so that one tolerance serves near and far.
  const auto miss = [&](double t) {
    const VekCrvEvalResult at = curve.Eval(t);
    // G is a unit vector, so this is the distance times the cosine of the angle: a cosine of 0.001
    // counts as 0.1 at distance 100 but as 0.001 at distance 1. The lower bound avoids a division
    // by zero where the curve's derivative vanishes.
    return equation(t) * at.point.DistanceTo(point) / std::max(at.d1.Norm(), VekMathEpsilon);
  };
  // At least 16 steps, and more for a curve that takes more samples: 20 samples give 36.
  const int steps = 16 + static_cast<int>(VekSampleCurve(curve, limits).size());
  VekMathRoots found;
  // A path that cannot be computed throws out of the equation, and is reported here as a missing
  // projection.
  if (const auto error = VekCatch([&] {
        found = SolveFunctionX(miss, {limits.low, limits.high}, {resolution / 10, steps});
      })) {
    ThrowNoProjection(error->GetMessage());
  }
  if (found.diagnostic != VekMathDiagnostic::kDone) ThrowNoProjection("a whole edge is at one distance from the point");
  // The sign also changes, by a jump, where the shortest path takes another way round.
  std::erase_if(found.roots, [&](double t) { return std::abs(miss(t)) > resolution; });
  return found.roots;
}

// The domain must have a vertex, as the first one is used without a test.
const VekVertex& GetVertex(const VekDomain& domain) { return *domain.GetCells(0).front()->As<VekVertex>(); }

}  // namespace

VekTopGeodesicProjection::VekTopGeodesicProjection(VekGeoFactory* factory, const VekTopData* top_data,
                                                   const VekBody* points, const VekBody* wire, const VekBody* shell)
    : VekTopProjection(factory, top_data), points_(points), wire_(wire), shell_(shell) {}

VekTopGeodesicProjection::~VekTopGeodesicProjection() = default;

const VekString* VekTopGeodesicProjection::GetDefaultOperatorId() {
  static const VekString id = "TopProjectionGeodesic";
  return &id;
}

void VekTopGeodesicProjection::SetDomainToProject(VekDomain* domain) { domain_to_project_ = domain; }

void VekTopGeodesicProjection::SetDomainSupport(VekDomain* domain) { support_domain_ = domain; }

void VekTopGeodesicProjection::SetMaxDistance(double distance) {
  // Written as a negation so that NaN is turned away too.
  if (!(distance > 0)) return;
  max_distance_ = distance;
  is_limited_ = true;
}

void VekTopGeodesicProjection::SetBestSolWanted(int wanted) {
  wants_best_ = wanted != 0;
  // SelectSolutions measures and compares only when the limited flag is set, so wanting the best
  // has to set it.
  is_limited_ |= wants_best_;
}

void VekTopGeodesicProjection::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekGeometry* input :
       std::initializer_list<const VekGeometry*>{points_, wire_, shell_, domain_to_project_, support_domain_}) {
    if (input) AddInputObject(input);
  }
}

int VekTopGeodesicProjection::RunOperator() {
  // Results of an earlier run are dropped first, as solutions are only appended further down.
  solutions_.clear();
  best_ = {};
  if (!GetFactory() || !points_ || !wire_ || !shell_) {
    VekNoxnull();
    return Refuse(kMissingInput, "TopOpInNull",
                  !GetFactory() ? "the projection has no geometry factory"
                  : !points_    ? "there are no points to project"
                  : !wire_      ? "there is no wire to project on"
                                : "there is no shell");
  }
  const VekBody& points = domain_to_project_ ? *VekBody::Create(*domain_to_project_) : *points_;
  const VekBody* wire = LayDown(support_domain_ ? *VekBody::Create(*support_domain_) : *wire_, *shell_);
  // The points are laid down only as a test; the search uses the original ones, but the laid copy
  // of the wire.
  if (!wire || !LayDown(points, *shell_)) {
    VekNoxnull();
    return Refuse(kMissingInput, "TopOpInGeodesicProjectionOffShell",
                  !wire ? "the wire does not lie on the shell and cannot be laid on it"
                        : "the points do not lie on the shell and cannot be laid on it");
  }
  paths_ = std::make_unique<VekShortestPaths>(*shell_);

  if (wants_best_) FindPointsOnWire(points, *wire);
  // One point on the wire is enough to skip the search for all, as nothing can be nearer.
  if (solutions_.empty()) {
    if (wants_best_) ComputeRadiusForRelimitation(points, *wire);
    // When the best is wanted, a radius of 0 means that none could be computed, and the wire is
    // then searched whole, as it also is when trimming returns null.
    if (is_limited_ && max_distance_ > 0) {
      max_distance_ += kLimitMargin;
      const VekBody* near = RelimitWireBySphere(Factory(), GetTopData().WithoutJournal(), points, *wire, max_distance_);
      if (near) wire = near;
    }
    for (const VekVertex* point : points.GetVertices()) ComputeProjection(*point, *wire);
    SortSolution();
  }
  if (solutions_.empty()) ThrowNoProjection("no shortest path from the point meets the wire at a right angle");
  // Selection measures to the laid vertices, so this has to come first.
  LaySolutions();

  VekBody& result = *VekBody::Create(Factory());
  for (const Solution* solution : SelectSolutions()) {
    result.AddDomain(*solution->domain);
    BuildJournal(*solution);
  }
  SetResult(&result);
  return 0;
}

/// Null unless all of the body lies on the support.
VekBody* VekTopGeodesicProjection::LayDown(const VekBody& body, const VekBody& support) const {
  const auto lay_down = VekCreateTopLayDown(Factory(), GetTopData().WithoutJournal(), body, support);
  // A failed run counts the same as a body that lies only partly on the support.
  return !VekCatch([&] { lay_down->Run(); }) && lay_down->IsCompletelyLaidDown() ? lay_down->GetResult() : nullptr;
}

void VekTopGeodesicProjection::FindPointsOnWire(const VekBody& points, const VekBody& wire) {
  for (VekVertex* point : points.GetVertices()) {
    if (LayDown(*VekBody::Create(*point), wire)) solutions_.push_back({point, point->GetPosition()});
  }
}

/// No path is shorter than its chord, so a sphere of this radius holds the best solution.
void VekTopGeodesicProjection::ComputeRadiusForRelimitation(const VekBody& points, const VekBody& wire) {
  // The value stays 0 if the distance or the path throws, which tells RunOperator not to trim.
  max_distance_ = 0;
  VekCatch([&] {
    const VekDistanceMinBodyBody nearest = VekCreateDistanceMinTopo(points, wire);
    // With a nearest chord of 3 and a path of 5 to the same spot, the best path is at most 5 long,
    // so its foot is within 5 of its point.
    max_distance_ = paths_->Find(nearest.first.point, nearest.second.point).GetLength();
  });
}

void VekTopGeodesicProjection::ComputeProjection(const VekVertex& point, const VekBody& wire) {
  const bool stops_short = korvex::curve::LevelFlags(GetLevel()).stops_short_of_edge_ends;
  for (const VekEdge* edge : wire.GetEdges()) {
    VekCrvLimits limits = edge->GetLimits();
    // The middle as lower bound keeps the range of a very short edge from turning round.
    if (stops_short) limits.high = std::max(limits.high - 0.01 * Factory().GetResolution(), limits.Middle());
    for (const double root : Solve(*edge->GetCurve(), limits, *paths_, point.GetPosition())) {
      solutions_.push_back({&point, edge->GetPoint(root)});
    }
  }
}

/// Of solutions that fall together, the last stays.
void VekTopGeodesicProjection::SortSolution() {
  const std::vector<Solution> all = std::exchange(solutions_, {});
  for (auto solution = all.begin(); solution != all.end(); ++solution) {
    const auto is_same = [&](const Solution& later) {
      // Neighbouring edges can both find a foot at their common vertex. Feet of different points
      // are kept even where they coincide.
      return later.origin.Get() == solution->origin.Get() &&
             later.point.DistanceTo(solution->point) < 0.1 * Factory().GetResolution();
    };
    if (std::none_of(solution + 1, all.end(), is_same)) solutions_.push_back(*solution);
  }
}

void VekTopGeodesicProjection::LaySolutions() {
  for (Solution& solution : solutions_) {
    // Laid on the caller's wire rather than on the trimmed copy, because BuildJournal looks for
    // the supports there.
    const VekBody* laid = LayDown(*VekCreateVertex(Factory(), GetTopData().WithoutJournal(), solution.point), *wire_);
    if (!laid) VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "a projection is off the wire", kNotLyingOnNumber);
    solution.domain = laid->GetDomain(1);
  }
}

std::vector<const VekTopGeodesicProjection::Solution*> VekTopGeodesicProjection::SelectSolutions() {
  std::vector<const Solution*> selected;
  if (!is_limited_) {
    for (const Solution& solution : solutions_) selected.push_back(&solution);
    // With several solutions none is singled out, and the best measure stays at its default.
    if (solutions_.size() == 1) best_ = MeasureTo(*solutions_.front().domain).value_or(Measure{});
    return selected;
  }
  std::vector<std::pair<const Solution*, Measure>> measured;
  for (const Solution& solution : solutions_) {
    // A solution whose path fails is left out; it is an error only when none can be measured.
    if (const auto measure = MeasureTo(*solution.origin, *solution.domain)) measured.emplace_back(&solution, *measure);
  }
  if (measured.empty()) ThrowNoProjection("the distance to no projection can be computed");
  best_ = std::ranges::min(measured, {}, [](const auto& entry) { return entry.second.distance; }).second;
  // The small length keeps ties: solutions longer than the best by less than this are selected as
  // well.
  const double limit = wants_best_ ? best_.distance + Factory().GetTolerance().SmallLength() : max_distance_;
  for (const auto& [solution, measure] : measured) {
    if (measure.distance < limit) selected.push_back(solution);
  }
  return selected;
}

std::optional<VekTopGeodesicProjection::Measure> VekTopGeodesicProjection::MeasureTo(const VekVertex& origin,
                                                                                     const VekDomain& domain) const {
  const VekFactoryScope scope(Factory());
  const VekTopData top_data = GetTopData().WithoutJournal();
  std::optional<Measure> measure;
  VekCatch([&] {
    const auto geodesic =
        VekCreateTopGeodesicPtPt(Factory(), top_data, *VekCreateVertex(Factory(), top_data, origin.GetPosition()),
                                 *VekCreateVertex(Factory(), top_data, GetVertex(domain).GetPosition()), *shell_);
    // The path finder exists only once a run has got past its input checks.
    if (paths_) geodesic->SetPaths(*paths_);
    geodesic->Run();
    const double gaps = korvex::curve::LevelFlags(GetLevel()).counts_crossed_gaps ? geodesic->GetCrossedGaps() : 0;
    // Set last, so that an exception on the way leaves the result empty.
    measure = {geodesic->GetLength() + gaps, geodesic->GetResult()};
  });
  return measure;
}

/// From the point that the domain is a projection of; for any other domain, from the first point.
std::optional<VekTopGeodesicProjection::Measure> VekTopGeodesicProjection::MeasureTo(const VekDomain& domain) const {
  if (!points_ || !shell_ || points_->GetDimension() != 0 || domain.GetDimension() != 0) return std::nullopt;
  const auto found =
      std::ranges::find(solutions_, &domain, [](const Solution& solution) { return solution.domain.Get(); });
  return MeasureTo(found != solutions_.end() ? *found->origin : GetVertex(*points_->GetDomain(1)), domain);
}

void VekTopGeodesicProjection::BuildJournal(const Solution& solution) const {
  if (!GetJournal()) return;
  const VekVertex& vertex = GetVertex(*solution.domain);
  // The new vertex is reported twice, as coming from the projected point and from the wire cells
  // that it lies on.
  GetJournal()->ReportCreation(solution.origin, vertex);
  GetJournal()->ReportCreation(vertex.GetSupports(*wire_), vertex);
}

double VekTopGeodesicProjection::GetDistance(VekDomain* domain) {
  if (!GetFactory()) {
    VekNoxnull();
    return 0;
  }
  return domain ? MeasureTo(*domain).value_or(Measure{}).distance : best_.distance;
}

VekBody* VekTopGeodesicProjection::GetLine(VekDomain* domain) {
  if (!GetFactory()) {
    VekNoxnull();
    return nullptr;
  }
  if (!domain) return Factory().Claim(best_.line.Get());
  // A domain gets an answer only from two solutions on, and only if it is in the result. The line
  // of a single solution is had by passing null.
  if (solutions_.size() < 2 || !PeekResult() || PeekResult()->GetRank(*domain) == 0) return nullptr;
  return Factory().Claim(MeasureTo(*domain).value_or(Measure{}).line.Get());
}
