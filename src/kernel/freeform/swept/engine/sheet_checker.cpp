#include "freeform/swept/engine/sheet_checker.h"

#include <vek/base/error.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/fill/fill_surface.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/solvers.h>
#include <vek/mesh/box_tree.h>

#include <algorithm>
#include <cmath>
#include <ranges>

#include "freeform/swept/engine/pole_gap.h"

namespace vek::freeform {
namespace {

using Code = VekSweepFindingCode;
using Finding = VekFrFSweepChecker::Finding;
using Peak = VekFrFSweepChecker::Peak;

constexpr int kSteps = 8;
/// Points measured along each arc of a held curve, besides two a span of it. The gap between a fitted surface and the
/// curve can peak sharply between them: the largest is then searched for between the neighbours of the worst sample.
constexpr int kMeasureSteps = 32;
constexpr int kPeakSearchSteps = 24;

/// Between two lines; 0 when a vector is null.
double AngleBetween(const VekMathVector& a, const VekMathVector& b) {
  const double angle = a.GetAngleTo(b);
  return std::min(angle, VekPI - angle);
}

/// One side of the border between two neighbouring surfaces: a section, or else a rail. `map` takes a fraction of the
/// border to the surface's parameters.
struct Border {
  const VekSurface* surface;
  bool is_section;
  std::function<VekSurParam(double)> map;
  std::function<VekCurve*()> create_curve;
  /// The neighbour faced is found by its nearest point, not at the same fraction: given surfaces need not share the
  /// parameters of their common section.
  bool faced_by_nearest = false;
};

/// The side of a sheet at `at`, over `limits` of the other direction; no surface without a sheet.
Border SheetBorder(const Sheet* sheet, bool is_section, VekCrvParam at, VekCrvLimits limits) {
  if (!sheet) return {nullptr, is_section, {}, {}};
  return {&sheet->GetExtrudedSurface(), is_section,
          [=](double fraction) {
            const VekCrvParam along = limits.At(fraction);
            return is_section ? sheet->GetEquivalentPoint(along, at) : sheet->GetEquivalentPoint(at, along);
          },
          [=]() -> VekCurve* {
            return is_section ? sheet->CreateMeridianPCurve(limits, at) : sheet->CreateParallelPCurve(at, limits);
          }};
}

/// The findings at the junctions of the guides, or at those of the profiles.
struct JointCodes {
  Code despite_clean;
  Code greater_gap;
  Code gap;
  Code tangency;
};
constexpr JointCodes kGuideCodes{Code::kGapAlongGuideDespiteClean, Code::kGapGreaterThanGuideGap, Code::kGapAlongGuide,
                                 Code::kTangencyGapGreaterThanGuideTangencyGap};
constexpr JointCodes kProfileCodes{Code::kGapAlongProfileDespiteClean, Code::kGapGreaterThanProfileGap,
                                   Code::kGapAlongProfile, Code::kTangencyGapGreaterThanProfileTangencyGap};

/// The junctions of a master curve, each as bad as the worst of the held curves that are cut alike.
std::vector<VekFrFJunction> MeasureJunctions(const VekFrFCompositeCurve& master, std::span<const HeldCurve> others) {
  std::vector<VekFrFJunction> junctions = master.GetJunctions();
  for (const HeldCurve& other : others) {
    if (!other.curve) continue;
    const std::vector<VekFrFJunction> theirs = other.curve->GetJunctions();
    for (std::size_t k = 0; theirs.size() == junctions.size() && k < theirs.size(); ++k) {
      junctions[k].gap = std::max(junctions[k].gap, theirs[k].gap);
      junctions[k].angle = std::max(junctions[k].angle, theirs[k].angle);
    }
  }
  return junctions;
}

std::optional<Code> JudgeJoint(const std::array<Border, 2>& sides, const VekFrFJunction& input, const JointCodes& codes,
                               std::optional<double> clean_tolerance, const VekTolerance& tolerance) {
  const bool is_corner = input.angle > tolerance.AngularResolution();
  if (input.gap > tolerance.CoarseLength() || (is_corner && sides[0].is_section)) return std::nullopt;
  const VekSurface &first = *sides[0].surface, &second = *sides[1].surface;
  double gap = 0, angle = 0;
  const auto facing = [&](const VekMathPoint& point, double fraction) {
    if (!sides[1].faced_by_nearest) return sides[1].map(fraction);
    const auto distance = [&](double at) { return second.EvalPoint(sides[1].map(at)).DistanceTo(point); };
    constexpr int kScan = 4 * kSteps;
    int best = 0;
    double nearest = VekMathInfinite;
    for (int i = 0; i <= kScan; ++i) {
      const double d = distance(static_cast<double>(i) / kScan);
      if (d < nearest) nearest = d, best = i;
    }
    const VekMathInterval around = VekNarrowToMaximum(
        [&](double at, int) { return std::optional<double>(-distance(at)); },
        {static_cast<double>(std::max(best - 1, 0)) / kScan, static_cast<double>(std::min(best + 1, kScan)) / kScan},
        {.steps = 40});
    return sides[1].map((around.low + around.high) / 2);
  };
  for (int k = 0; k < kSteps; ++k) {
    const VekSurParam a = sides[0].map((k + 0.5) / kSteps);
    const VekSurParam b = facing(first.EvalPoint(a), (k + 0.5) / kSteps);
    gap = std::max(gap, first.EvalPoint(a).DistanceTo(second.EvalPoint(b)));
    if (!is_corner) angle = std::max(angle, AngleBetween(first.EvalNormal(a), second.EvalNormal(b)));
  }
  if (gap > tolerance.Resolution()) {
    if (clean_tolerance) return gap > *clean_tolerance ? Code::kGapBeyondCleanTolerance : codes.despite_clean;
    const bool is_widened = input.gap > tolerance.Resolution() && gap > input.gap + tolerance.Resolution();
    return is_widened ? codes.greater_gap : codes.gap;
  }
  if (angle > input.angle + tolerance.AngularResolution()) return codes.tangency;
  return std::nullopt;
}

/// Finds the feet of points on the surfaces: on the sheets of a sweep, starting from the section through each point,
/// or on given surfaces, nearest box first.
class FootFinder {
 public:
  struct Foot {
    VekSurfaceFoot foot;
    const VekSurface* surface;
  };

  explicit FootFinder(const SheetGrid& grid)
      : grid_(&grid), resolution_(grid.context.path.GetTolerance().Resolution()) {
    for (std::size_t index = 0; index < grid.strips.size(); ++index) {
      const int source = grid.strips[index]->GetStretch().source;
      if (source < 0) continue;
      if (std::cmp_greater_equal(source, by_source_.size())) by_source_.resize(source + 1);
      by_source_[source].push_back(index);
    }
    for (const auto& row : grid.sheets) {
      for (const auto& sheet : row) {
        if (sheet) surfaces_.push_back(&sheet->GetExtrudedSurface());
      }
    }
  }

  FootFinder(std::span<const VekRef<VekSurface>> surfaces, double resolution) : resolution_(resolution) {
    for (const VekRef<VekSurface>& surface : surfaces) surfaces_.push_back(surface.Get());
  }

  /// On a sweep, nothing for a point whose section is not swept. `near`, the foot of a point close by, is followed
  /// first: a foot that it reaches within half the resolution stands, since no foot can lie farther than a point of a
  /// surface. `section_w`, the section of the curve that the point is on, spares the search for its section when the
  /// point lies in that section's plane. With `bound_suffices`, for a caller that only asks whether the point lies
  /// within the resolution, the point of the surface at `near` itself stands when it lies that close: the foot lies
  /// no farther, and its distance is not measured.
  std::optional<Foot> Find(const VekMathPoint& point, const std::optional<Foot>& near = std::nullopt,
                           std::optional<double> section_w = std::nullopt, bool bound_suffices = false) const {
    const double close = resolution_ / 2;
    if (near && bound_suffices && near->surface->GetLimits().Contains(near->foot.param)) {
      const VekMathPoint on_surface = near->surface->EvalPoint(near->foot.param);
      const double distance = on_surface.DistanceTo(point);
      if (distance <= close) return Foot{{near->foot.param, on_surface, distance}, near->surface};
    }
    if (near) {
      const VekSurfaceFoot foot = VekDistanceMinPtSur(*near->surface).Follow(point, near->foot.param);
      if (foot.distance <= close) return Foot{foot, near->surface};
    }
    if (!grid_) {
      std::optional<Foot> best;
      SearchEverywhere(point, best);
      return best;
    }
    std::optional<Foot> best = FindAtSection(point, section_w);
    // A curve that lies in no section plane is not at the section through its points.
    if (best && best->foot.distance > close) SearchEverywhere(point, best);
    return best;
  }

 private:
  struct Target {
    const VekSurface* surface;
    VekMathBox box;
    VekDistanceMinPtSur projector;
  };

  std::optional<Foot> FindAtSection(const VekMathPoint& point, std::optional<double> section_w) const {
    const SheetGrid& grid = *grid_;
    const auto place = FindSection(point, section_w);
    std::optional<Foot> best;
    const bool has_strips = place && place->index >= 0 && std::cmp_less(place->index, by_source_.size());
    static const std::vector<std::size_t> kNone;
    for (const std::size_t index : has_strips ? by_source_[place->index] : kNone) {
      const GuideStretch& stretch = grid.strips[index]->GetStretch();
      const VekCrvParam t = stretch.FromSource(grid.context.path.GetGuide().GetArc(place->index), place->param);
      if (!stretch.inside.Contains(t, VekMathLooseEpsilon * stretch.inside.Span())) continue;
      for (std::size_t arc = 0; arc < grid.sheets[index].size(); ++arc) {
        const Sheet* sheet = grid.sheets[index][arc].get();
        if (!sheet) continue;
        const VekSurfaceFoot foot = Descend(*sheet, grid.strips[index]->SampleProfile(arc, kSteps, 1), t, point);
        if (!best || foot.distance < best->foot.distance) best = {foot, &sheet->GetExtrudedSurface()};
      }
    }
    return best;
  }

  /// Projects on the surfaces whose boxes come nearer than the foot found, or than any when none is, nearest box
  /// first.
  void SearchEverywhere(const VekMathPoint& point, std::optional<Foot>& best) const {
    if (!tree_) {
      std::vector<VekMathBox> boxes;
      for (const VekSurface* surface : surfaces_) {
        targets_.push_back({surface, surface->GetBox(), VekDistanceMinPtSur(*surface)});
        boxes.push_back(targets_.back().box);
      }
      tree_.emplace(boxes);
    }
    std::vector<std::pair<double, int>> near;
    if (best) {
      const VekMathBox ball = VekMathBox(point, point).Inflated(best->foot.distance);
      for (const int index : tree_->FindMeeting(ball)) {
        const double gap = targets_[index].box.DistanceTo(point);
        if (gap < best->foot.distance) near.emplace_back(gap, index);
      }
    } else {
      for (int index = 0; index < std::ssize(targets_); ++index)
        near.emplace_back(targets_[index].box.DistanceTo(point), index);
    }
    std::ranges::sort(near);
    for (const auto& [gap, index] : near) {
      if (best && gap >= best->foot.distance) break;
      const VekSurfaceFoot foot = targets_[index].projector.Nearest(point);
      if (!best || foot.distance < best->foot.distance) best = {foot, targets_[index].surface};
    }
  }

  std::optional<VekFrFCCvParam> FindSection(const VekMathPoint& point, std::optional<double> section_w) const {
    const SweepPath& path = grid_->context.path;
    const bool has_spine = grid_->context.has_spine;
    std::optional<double> w = has_spine ? section_w : std::nullopt;
    if (w && path.GetFrame().GetSectionPlane(*w).DistanceTo(point) > path.GetTolerance().Resolution() / 2) w.reset();
    if (!w && has_spine) w = path.GetFrame().Project(point);
    if (!w) return ComputeDistanceMinPtCcv(point, path.GetGuide()).param;
    std::optional<VekFrFCCvParam> place;
    VekCatch([&] { place = path.AtW(*w).on_guide; });
    return place;
  }

  static VekSurfaceFoot Descend(const Sheet& sheet, std::span<const VekCrvParam> on_profile, VekCrvParam t,
                                const VekMathPoint& point) {
    const VekSurface& surface = sheet.GetExtrudedSurface();
    const VekCrvParam seed = std::ranges::min(on_profile, {}, [&](VekCrvParam p) {
      return surface.EvalPoint(sheet.GetEquivalentPoint(p, t)).SquareDistanceTo(point);
    });
    return VekDistanceMinPtSur(surface).Follow(point, sheet.GetEquivalentPoint(seed, t));
  }

  const SheetGrid* grid_ = nullptr;  ///< null for given surfaces
  double resolution_;
  /// The strips of each arc of the guide.
  std::vector<std::vector<std::size_t>> by_source_;
  std::vector<const VekSurface*> surfaces_;
  mutable std::vector<Target> targets_;
  mutable std::optional<VekPolyBoxTree> tree_;
};

/// The feet found along one arc of a held curve, by the arc's parameter. A point between them, or just past them,
/// starts from the foot that the two nearest predict on their sheet: the descent from there takes a step or two where
/// it would take several from a neighbour's foot.
class FootTrail {
 public:
  void Add(VekCrvParam param, const FootFinder::Foot& foot) { feet_.push_back({param, foot}); }

  std::optional<FootFinder::Foot> Predict(VekCrvParam param) const {
    const Known* nearest = nullptr;
    const Known* second = nullptr;
    for (const Known& known : feet_) {
      const double gap = std::abs(known.param - param);
      if (!nearest || gap < std::abs(nearest->param - param)) {
        second = nearest, nearest = &known;
      } else if (!second || gap < std::abs(second->param - param)) {
        second = &known;
      }
    }
    if (!nearest) return std::nullopt;
    if (!second || second->foot.surface != nearest->foot.surface || second->param == nearest->param) {
      return nearest->foot;
    }
    const double share = (param - nearest->param) / (second->param - nearest->param);
    FootFinder::Foot predicted = nearest->foot;
    predicted.foot.param = nearest->foot.foot.param + (second->foot.foot.param - nearest->foot.foot.param) * share;
    return predicted;
  }

 private:
  struct Known {
    VekCrvParam param;
    FootFinder::Foot foot;
  };
  std::vector<Known> feet_;
};

void Raise(std::optional<Peak>& peak, const Peak& value) {
  if (!peak || value.value > peak->value) peak = value;
}

/// On a sweep, a point that lies beyond a free end of the surfaces is no deviation: a guide may be longer than they
/// are. `grid` is null for given surfaces. With `judges_only` the distances within half the resolution are bounds
/// rather than measures, which tells no less whether the curve is held within the resolution; a curve along which
/// a normal or a curvature is asked is measured at its feet all the same.
VekFrFSweepChecker::Deviation Measure(const SheetGrid* grid, const FootFinder& finder, const HeldCurve& held,
                                      bool is_guide, bool judges_only = false) {
  VekFrFSweepChecker::Deviation deviation;
  const bool bound_suffices = judges_only && !held.normal && !held.curvature;
  const auto is_beyond = [&](const VekMathPoint& point) {
    return is_guide && grid && grid->context.has_spine && !grid->context.path.GetFrame().Project(point);
  };
  for (int index = 0; held.curve && index < held.curve->GetNbCurves(); ++index) {
    const VekFrFArc& arc = held.curve->GetArc(index);
    FootTrail trail;
    const auto gap_at = [&](VekCrvParam param) -> std::optional<Peak> {
      const VekMathPoint point = arc.EvalPoint(param);
      if (is_beyond(point)) return std::nullopt;
      const auto found = finder.Find(point, trail.Predict(param), held.w, bound_suffices);
      if (!found) return std::nullopt;
      trail.Add(param, *found);
      return Peak{found->foot.distance, {point, found->foot.point}};
    };
    const int steps = kMeasureSteps + 2 * static_cast<int>(arc.curve->GetInnerKnots(arc.limits).size());
    std::optional<Peak> worst;
    int worst_step = 0;
    for (int k = 0; k <= steps; ++k) {
      const VekFrFCCvParam place{index, arc.limits.At(double(k) / steps)};
      const VekMathPoint point = arc.EvalPoint(place.param);
      if (is_beyond(point)) continue;
      const auto found = finder.Find(point, trail.Predict(place.param), held.w, bound_suffices);
      if (!found) continue;
      trail.Add(place.param, *found);
      const Peak gap{found->foot.distance, {point, found->foot.point}};
      if (!worst || gap.value > worst->value) worst_step = k;
      Raise(worst, gap);
      const std::optional<VekMathVector> wanted_normal = held.normal ? held.normal(place) : std::nullopt;
      const auto wanted_curvature = held.curvature ? held.curvature(place) : std::nullopt;
      // The surface's normal serves only to compare with what the curve asks of it.
      if (!wanted_normal && !wanted_curvature) continue;
      const VekSurface& surface = *found->surface;
      const VekMathVector normal = surface.EvalNormal(found->foot.param);
      if (wanted_normal) Raise(deviation.angle, {AngleBetween(*wanted_normal, normal), {point, found->foot.point}});
      if (wanted_curvature) {
        // Signed along the wanted normal, whichever way the surface's points.
        const double sign = normal.Dot(wanted_curvature->normal) < 0 ? -1.0 : 1.0;
        const double own = sign * VekFillNormalCurvature(surface, found->foot.param, wanted_curvature->across);
        Raise(deviation.curvature, {std::abs(own - wanted_curvature->curvature), {point, found->foot.point}});
      }
    }
    if (!worst) continue;
    // A golden-section search for the peak between the neighbours of the worst sample.
    const double low = arc.limits.At(double(std::max(worst_step - 1, 0)) / steps);
    const double high = arc.limits.At(double(std::min(worst_step + 1, steps)) / steps);
    const auto value = [&](double param, int) -> std::optional<double> {
      const std::optional<Peak> gap = gap_at(param);
      if (gap) Raise(worst, *gap);
      return gap ? gap->value : -1.0;
    };
    VekNarrowToMaximum(value, {low, high}, {.steps = kPeakSearchSteps, .reuses_values = true, .ties_go_low = true});
    Raise(deviation.distance, *worst);
  }
  return deviation;
}

/// A bound of the distance from an arc of a profile to the sheet of the master's arc, from the poles of the sheet's
/// section at t; nothing where the sheet is no polynomial spline surface whose section runs along u.
std::optional<double> BoundGapToSheet(const Sheet& sheet, const VekFrFArc& master, const VekFrFArc& arc,
                                      VekCrvParam t) {
  const auto* surface = sheet.GetExtrudedSurface().As<VekNurbsSurface>();
  const auto* curve = arc.curve ? arc.curve->As<VekNurbsCurve>() : nullptr;
  if (!surface || !curve || surface->IsRational() || curve->IsRational()) return std::nullopt;
  const VekSurParam start = sheet.GetEquivalentPoint(master.GetStart(), t);
  const VekSurParam end = sheet.GetEquivalentPoint(master.GetEnd(), t);
  if (start.v != end.v || start.u == end.u || !surface->GetLimits().v.Contains(start.v)) return std::nullopt;
  const VekNurbsCurveData section = surface->GetIsoData(VekSurDirection::kV, start.v);
  const VekNurbsCurveData profile = curve->GetData();
  return BoundGapByPoles(
      {section, VekCrvLimits::Between(start.u, end.u), start.u < end.u ? kVekPositive : kVekNegative},
      {profile, arc.limits, arc.orientation});
}

/// Whether a profile lies on the sheets of the section that it defines within the resolution, as their poles prove it
/// arc by arc: then no point of it is farther from them. False where that cannot be told so, and for a profile along
/// which a normal or a curvature is asked too.
bool IsHeldByPoles(const SheetGrid& grid, const HeldCurve& held) {
  const VekFrFCompositeCurve& master = grid.context.profile;
  if (!held.curve || !held.w || held.normal || held.curvature || !grid.context.has_spine) return false;
  if (held.curve->GetNbCurves() != master.GetNbCurves()) return false;
  std::optional<VekFrFCCvParam> place;
  VekCatch([&] { place = grid.context.path.AtW(*held.w).on_guide; });
  if (!place) return false;
  const double resolution = grid.context.path.GetTolerance().Resolution();
  for (std::size_t index = 0; index < grid.strips.size(); ++index) {
    const GuideStretch& stretch = grid.strips[index]->GetStretch();
    if (stretch.source != place->index) continue;
    const VekCrvParam t = stretch.FromSource(grid.context.path.GetGuide().GetArc(place->index), place->param);
    if (!stretch.inside.Contains(t)) continue;
    const auto is_held = [&](int arc) {
      const Sheet* sheet = grid.sheets[index][arc].get();
      std::optional<double> gap;
      // A proof that cannot be made leaves the profile to the sampling, which judges it as before.
      if (sheet) VekCatch([&] { gap = BoundGapToSheet(*sheet, master.GetArc(arc), held.curve->GetArc(arc), t); });
      return gap && *gap <= resolution;
    };
    if (std::ranges::all_of(std::views::iota(0, master.GetNbCurves()), is_held)) return true;
  }
  return false;
}

/// The Gaussian curvature (LN - M^2) / (EG - F^2) from the exact derivatives; none where the surface has no tangent
/// plane.
std::optional<double> GaussianCurvature(const VekSurEvalResult& at) {
  const VekMathVector cross = at.du.Cross(at.dv);
  const double area = cross.Norm();
  if (!(area > 1e-12 * at.du.Norm() * at.dv.Norm())) return std::nullopt;
  const VekMathVector normal = (1 / area) * cross;
  const double l = at.duu.Dot(normal), m = at.duv.Dot(normal), n = at.dvv.Dot(normal);
  const double curvature = (l * n - m * m) / (area * area);
  return std::isfinite(curvature) ? std::optional(curvature) : std::nullopt;
}

/// Samples of the grid over each sheet, along each of its two directions.
constexpr int kGaussianSteps = 24;
/// The best samples of a sheet from which a local search starts.
constexpr int kGaussianStarts = 4;
/// The local search stops when its step, as a fraction of the sheet's box, is below this.
constexpr double kGaussianFinestStep = 1e-9;

/// The largest |K| over an area of a surface, which `at` maps from the unit square: a grid over that square, then a
/// compass search round its best samples, kept inside it.
std::optional<Peak> MaxAbsGaussianCurvature(const VekSurface& surface,
                                            const std::function<VekSurParam(double p, double g)>& at_fractions) {
  struct Sample {
    double value;
    double p, g;  // fractions of the box
    VekMathPoint point;
  };
  const auto measure = [&](double p, double g) -> std::optional<Sample> {
    const VekSurEvalResult at = surface.Eval(at_fractions(p, g), 2);
    const std::optional<double> curvature = GaussianCurvature(at);
    if (!curvature) return std::nullopt;
    return Sample{std::abs(*curvature), p, g, at.point};
  };
  std::vector<Sample> samples;
  for (int i = 0; i <= kGaussianSteps; ++i) {
    for (int j = 0; j <= kGaussianSteps; ++j) {
      if (const auto sample = measure(static_cast<double>(i) / kGaussianSteps, static_cast<double>(j) / kGaussianSteps))
        samples.push_back(*sample);
    }
  }
  if (samples.empty()) return std::nullopt;
  const auto starts = std::min<std::ptrdiff_t>(kGaussianStarts, std::ssize(samples));
  std::ranges::partial_sort(samples, samples.begin() + starts, std::ranges::greater{}, &Sample::value);
  Sample best = samples.front();
  for (std::ptrdiff_t k = 0; k < starts; ++k) {
    Sample at = samples[k];
    for (double step = 1.0 / kGaussianSteps; step > kGaussianFinestStep;) {
      std::optional<Sample> next;
      for (const auto& [dp, dg] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
        const double p = std::clamp(at.p + dp * step, 0.0, 1.0), g = std::clamp(at.g + dg * step, 0.0, 1.0);
        const auto sample = measure(p, g);
        if (sample && sample->value > (next ? next->value : at.value)) next = sample;
      }
      if (next) {
        at = *next;
      } else {
        step /= 2;
      }
    }
    if (at.value > best.value) best = at;
  }
  Peak peak;
  peak.value = best.value;
  peak.points = {best.point, best.point};
  return peak;
}

/// A given surface, and how it lies along the borders: one direction along them, and its side on the first border.
struct Patch {
  VekRef<VekSurface> surface;
  bool along_u = true;
  bool first_at_low = true;

  /// At fractions of the limits along the borders and across them, from the first border.
  VekSurParam At(double along, double across) const {
    const VekSurLimits& limits = surface->GetLimits();
    const double from_first = first_at_low ? across : 1 - across;
    return along_u ? VekSurParam{limits.u.At(along), limits.v.At(from_first)}
                   : VekSurParam{limits.u.At(from_first), limits.v.At(along)};
  }
  VekMathPoint EvalPoint(double along, double across) const { return surface->EvalPoint(At(along, across)); }
  /// The derivative along the borders.
  VekMathVector EvalAlong(double along, double across) const {
    const VekSurEvalResult at = surface->Eval(At(along, across), 1);
    return along_u ? at.du : at.dv;
  }
};

/// Of the four sides of the surface, the one that lies nearest the first border runs along it. A side that is a point
/// runs along nothing, even where it lies on the border.
Patch MakePatch(const VekRef<VekSurface>& surface, const VekFrFCompositeCurve& first) {
  Patch best{surface};
  double nearest = VekMathInfinite;
  const double resolution = first.GetTolerance().Resolution();
  for (const bool along_u : {true, false}) {
    for (const bool first_at_low : {true, false}) {
      const Patch patch{surface, along_u, first_at_low};
      const std::array<VekMathPoint, 3> points = {patch.EvalPoint(0.25, 0), patch.EvalPoint(0.5, 0),
                                                  patch.EvalPoint(0.75, 0)};
      if (points[0].DistanceTo(points[2]) <= resolution) continue;
      double distance = 0;
      for (const VekMathPoint& point : points)
        distance += ComputeDistanceMinPtCcv(point, first).point.DistanceTo(point);
      if (distance < nearest) nearest = distance, best = patch;
    }
  }
  return best;
}

/// The normal curvature of the support across a curve at a place of it; nothing where the curve has no support.
std::optional<CurvatureAcross> SupportCurvatureAcross(const VekFrFCompositeCurve& curve, const VekFrFCCvParam& place) {
  const VekFrFArc& arc = curve.GetArc(place.index);
  const VekPCurve* trace = arc.GetSupportCurve();
  if (!trace) return std::nullopt;
  const VekSurface& support = trace->GetSurface();
  const VekSurParam on = trace->EvalUV(arc.ToSupportCurve(place.param));
  const VekMathVector normal = support.EvalNormal(on);
  if (normal.SquareNorm() == 0) return std::nullopt;
  const VekMathVector across = normal.Cross(arc.EvalTangent(place.param));
  return CurvatureAcross{normal, across, VekFillNormalCurvature(support, on, across)};
}

/// The given geometry that a checker measures.
struct GivenSurfaces {
  VekGeoFactory* factory;
  std::vector<VekFrFCheckedBorder> borders;
  std::vector<Patch> patches;

  std::vector<VekRef<VekSurface>> Surfaces() const {
    std::vector<VekRef<VekSurface>> surfaces;
    surfaces.reserve(patches.size());
    for (const Patch& patch : patches) surfaces.push_back(patch.surface);
    return surfaces;
  }

  /// The borders, held with the normal and the curvature across them that their continuities ask for.
  std::vector<HeldCurve> HeldBorders() const {
    std::vector<HeldCurve> held;
    for (const VekFrFCheckedBorder& border : borders) {
      HeldCurve curve{border.curve};
      const VekRef<const VekFrFCompositeCurve> on = border.curve;
      if (border.continuity >= 1)
        curve.normal = [on](const VekFrFCCvParam& place) { return on->EvalSupportNormal(place); };
      if (border.continuity >= 2) {
        curve.curvature = [on](const VekFrFCCvParam& place) { return SupportCurvatureAcross(*on, place); };
      }
      held.push_back(std::move(curve));
    }
    return held;
  }

  /// The junction of the borders where a section of the surfaces at `along` meets them: the worst of the borders'
  /// junctions that lie there, or a smooth one where none does.
  VekFrFJunction InputJunction(const Patch& patch, double along) const {
    VekFrFJunction found;
    const double coarse = factory->GetTolerance().CoarseLength();
    for (std::size_t b = 0; b < borders.size() && b < 2; ++b) {
      const VekFrFCompositeCurve& curve = *borders[b].curve;
      const VekMathPoint end = patch.EvalPoint(along, static_cast<double>(b));
      const std::vector<VekFrFJunction> junctions = curve.GetJunctions();
      for (std::size_t k = 0; k < junctions.size(); ++k) {
        if (curve.GetArc(static_cast<int>(k)).GetEndPoint().DistanceTo(end) > coarse) continue;
        found.gap = std::max(found.gap, junctions[k].gap);
        found.angle = std::max(found.angle, junctions[k].angle);
      }
    }
    return found;
  }

  /// The section of a patch at the end `along` (0 or 1) as the side of a joint.
  Border SectionAt(const Patch& patch, double along) const {
    VekGeoFactory* in = factory;
    return {patch.surface.Get(), true, [&patch, along](double fraction) { return patch.At(along, fraction); },
            [in, &patch, along]() -> VekCurve* {
              const VekSurLimits& limits = patch.surface->GetLimits();
              return in->CreateIsoPLine(*patch.surface, patch.along_u ? VekSurDirection::kU : VekSurDirection::kV,
                                        patch.along_u ? limits.u.At(along) : limits.v.At(along));
            },
            true};
  }

  /// The joints between surfaces that follow one another, and between the last and the first along closed borders:
  /// the ends of the two that lie nearest each other.
  std::vector<std::array<Border, 2>> Joints() const {
    std::vector<std::array<Border, 2>> joints;
    const bool closed = borders.front().curve->IsClosed();
    const std::size_t n = patches.size();
    for (std::size_t k = 0; k + 1 < n || (closed && k < n); ++k) {
      const Patch &first = patches[k], &second = patches[(k + 1) % n];
      std::pair<double, double> ends{1, 0};
      double nearest = VekMathInfinite;
      for (const double a : {0.0, 1.0}) {
        for (const double b : {0.0, 1.0}) {
          if (&first == &second && a == b) continue;
          const double distance = first.EvalPoint(a, 0.5).DistanceTo(second.EvalPoint(b, 0.5));
          if (distance < nearest) nearest = distance, ends = {a, b};
        }
      }
      joints.push_back({SectionAt(first, ends.first), SectionAt(second, ends.second)});
    }
    return joints;
  }

  /// Where the sections of a patch fold back along the borders: the stretches, in w along the first border as the
  /// surfaces run, where some point of a section moves against the first border's point.
  std::vector<VekMathInterval> FindTwists(const Patch& patch, const VekFrFCompositeCurveMapping& first) const {
    constexpr int kAcross = 25;
    constexpr int kAlong = 33;
    /// A point that stands still is not twisted.
    constexpr double kStillShare = 1e-3;
    const auto advance = [&](double along) {
      VekMathVector ahead = patch.EvalAlong(along, 0);
      if (ahead.SquareNorm() == 0) ahead = patch.EvalAlong(along, 1);
      const double speed = ahead.Norm();
      if (speed == 0) return 0.0;
      ahead = (1 / speed) * ahead;
      double slowest = VekMathInfinite;
      for (int i = 0; i <= kAcross; ++i) {
        slowest = std::min(slowest, patch.EvalAlong(along, static_cast<double>(i) / kAcross).Dot(ahead) / speed);
      }
      return slowest;
    };
    const auto is_twisted = [&](double value) { return value < -kStillShare; };
    const VekFrFCompositeCurve& curve = first.GetCompositeCurve();
    const auto nearest_w = [&](double along) {
      return first.ToW(ComputeDistanceMinPtCcv(patch.EvalPoint(along, 0), curve).param);
    };
    /// Of a closed border, a patch that ends at its seam ends at the w that the patch reaches from inside.
    constexpr double kInside = 1e-2;
    const auto w_at = [&](double along) {
      const double w = nearest_w(along);
      if (!curve.IsClosed() || (w > VekMathLooseEpsilon && w < 1 - VekMathLooseEpsilon)) return w;
      return nearest_w(along < 0.5 ? along + kInside : along - kInside) < 0.5 ? 0.0 : 1.0;
    };
    const auto border = [&](double twisted, double sound) {
      return VekFindRoot([&](double along) { return advance(along) + kStillShare; },
                         {std::min(twisted, sound), std::max(twisted, sound)}, 1e-8);
    };
    std::vector<VekMathInterval> areas;
    std::optional<double> start;
    double last = 0;
    bool last_twisted = false;
    for (int k = 0; k <= kAlong; ++k) {
      const double along = static_cast<double>(k) / kAlong;
      const bool twisted = is_twisted(advance(along));
      if (twisted && !last_twisted) start = k == 0 ? 0.0 : border(along, last);
      if (!twisted && last_twisted) {
        const VekCrvLimits area = VekCrvLimits::Between(w_at(*start), w_at(border(last, along)));
        areas.push_back({area.low, area.high});
      }
      last = along, last_twisted = twisted;
    }
    if (last_twisted) {
      const VekCrvLimits area = VekCrvLimits::Between(w_at(*start), w_at(1));
      areas.push_back({area.low, area.high});
    }
    return areas;
  }
};

/// The checker of a sweep's sheets, or of given surfaces along given borders.
class SheetChecker final : public VekFrFSweepChecker {
 public:
  explicit SheetChecker(std::function<const SheetGrid&()> run) : run_(std::move(run)) {}
  explicit SheetChecker(GivenSurfaces given) : given_(std::move(given)) {}

  std::vector<Finding> FindInternalDeviations() override {
    std::vector<Finding> findings;
    if (given_) {
      const VekFactoryScope scope(*given_->factory);
      for (const std::array<Border, 2>& sides : given_->Joints()) {
        const VekFrFJunction input = given_->InputJunction(*FindPatch(sides[0]), EndOf(sides[0]));
        if (const auto code = JudgeJoint(sides, input, kGuideCodes, std::nullopt, given_->factory->GetTolerance())) {
          findings.push_back({*code, {sides[0].create_curve(), sides[1].create_curve()}});
        }
      }
      return findings;
    }
    const SheetGrid& grid = run_();
    const VekFactoryScope scope(grid.context.factory);
    const HeldCurves held = grid.context.sections.GetHeldCurves();
    CheckSections(grid, MeasureJunctions(grid.guide, held.guides), findings);
    CheckRails(grid, MeasureJunctions(grid.context.profile, held.profiles), findings);
    return findings;
  }

  std::vector<Finding> FindExternalDeviations() override {
    const SheetGrid* grid = given_ ? nullptr : &run_();
    const VekTolerance& tolerance = grid ? grid->context.path.GetTolerance() : given_->factory->GetTolerance();
    const HeldCurves held = GetHeldCurves(grid);
    const std::vector<VekRef<VekSurface>> surfaces = given_ ? given_->Surfaces() : std::vector<VekRef<VekSurface>>();
    const FootFinder finder = grid ? FootFinder(*grid) : FootFinder(surfaces, tolerance.Resolution());
    std::vector<Finding> findings;
    for (bool is_guide : {true, false}) {
      for (const HeldCurve& curve : is_guide ? held.guides : held.profiles) {
        if (!is_guide && grid && IsHeldByPoles(*grid, curve)) continue;
        const auto report = [&](const std::optional<Peak>& peak, double limit, Code code) {
          if (!peak || peak->value <= limit) return;
          const int arc = ComputeDistanceMinPtCcv(peak->points[0], *curve.curve).param.index;
          findings.push_back({code, {&curve.curve->GetCurve(arc), nullptr}});
        };
        const Deviation deviation = Measure(grid, finder, curve, is_guide, true);
        report(deviation.distance, tolerance.Resolution(), is_guide ? Code::kGapToGuide : Code::kGapToProfile);
        report(deviation.angle, tolerance.AngularResolution(),
               is_guide ? Code::kTangencyGapToGuideSupport : Code::kTangencyGapToProfileSupport);
      }
    }
    return findings;
  }

  Deviation GetMaxDevOnProfile(int index) override { return MeasureOne(index, false); }
  Deviation GetMaxDevOnGuide(int index) override { return MeasureOne(index, true); }

  std::vector<VekMathInterval> GetTwistedAreas() override {
    std::vector<VekMathInterval> areas, merged;
    if (given_) {
      const VekFrFCheckedBorder& first = given_->borders.front();
      const VekRef<const VekFrFCompositeCurve> running =
          first.orientation < 0 ? VekRef<const VekFrFCompositeCurve>(CreateCompositeCurve_InvertCcv(*first.curve))
                                : first.curve;
      const VekFrFCompositeCurveMapping mapping(*running);
      for (const Patch& patch : given_->patches)
        std::ranges::copy(given_->FindTwists(patch, mapping), std::back_inserter(areas));
    } else {
      for (const auto& row : run_().sheets) {
        for (const auto& sheet : row) {
          if (sheet) std::ranges::copy(sheet->GetTwistedAreas(), std::back_inserter(areas));
        }
      }
    }
    std::ranges::sort(areas, {}, &VekMathInterval::low);
    for (const VekMathInterval& area : areas) {
      if (merged.empty() || area.low > merged.back().high + VekMathLooseEpsilon) merged.push_back(area);
      merged.back().high = std::max(merged.back().high, area.high);
    }
    return merged;
  }

  void ActivateMaxGaussianComputation(int mode) override { gaussian_active_ = mode != 0; }

  void Run() override {
    const SheetGrid* grid = given_ ? nullptr : &run_();
    if (!gaussian_active_) return;
    std::optional<Peak> largest;
    const auto raise = [&](const std::optional<Peak>& peak) {
      if (peak && (!largest || peak->value > largest->value)) largest = peak;
    };
    if (given_) {
      for (const Patch& patch : given_->patches) {
        raise(MaxAbsGaussianCurvature(*patch.surface, [&](double p, double g) { return patch.At(g, p); }));
      }
    } else {
      for (int k = 0; k < std::ssize(grid->sheets); ++k) {
        for (int arc = 0; arc < std::ssize(grid->sheets[k]); ++arc) {
          const Sheet* sheet = grid->sheets[k][arc].get();
          if (!sheet) continue;
          const VekCrvLimits &on_profile = grid->context.profile.GetArc(arc).limits,
                             &on_guide = grid->guide.GetArc(k).limits;
          raise(MaxAbsGaussianCurvature(sheet->GetExtrudedSurface(), [&](double p, double g) {
            return sheet->GetEquivalentPoint(on_profile.At(p), on_guide.At(g));
          }));
        }
      }
    }
    gaussian_ = Gaussian{largest};
  }

  bool GetMaxAbsGaussianCurvature(double& curvature, VekMathPoint& point) const override {
    if (!gaussian_) {
      VekThrow<VekGeoOpInError>("GeoOpInGaussianCurvatureNotMeasured",
                                "the largest Gaussian curvature of a sweep is asked before a run measured it");
    }
    if (!gaussian_->largest) return false;
    curvature = gaussian_->largest->value;
    point = gaussian_->largest->points[0];
    return true;
  }

 private:
  /// What the last run that measured the curvature found; nothing when no surface has a tangent plane.
  struct Gaussian {
    std::optional<Peak> largest;
  };

  /// The borders of given surfaces stand for the guides.
  HeldCurves GetHeldCurves(const SheetGrid* grid) const {
    return grid ? grid->context.sections.GetHeldCurves() : HeldCurves{given_->HeldBorders(), {}};
  }

  const Patch* FindPatch(const Border& side) const {
    const auto found =
        std::ranges::find_if(given_->patches, [&](const Patch& patch) { return patch.surface.Get() == side.surface; });
    return &*found;
  }
  /// The end, 0 or 1 along the borders, of a patch's section.
  double EndOf(const Border& side) const {
    const Patch& patch = *FindPatch(side);
    const VekSurParam at = side.map(0);
    const VekCrvLimits& along = patch.along_u ? patch.surface->GetLimits().u : patch.surface->GetLimits().v;
    const double value = patch.along_u ? at.u : at.v;
    return std::abs(value - along.low) <= std::abs(value - along.high) ? 0.0 : 1.0;
  }

  Deviation MeasureOne(int index, bool is_guide) {
    const SheetGrid* grid = given_ ? nullptr : &run_();
    const HeldCurves held = GetHeldCurves(grid);
    const std::vector<HeldCurve>& curves = is_guide ? held.guides : held.profiles;
    if (index < 0 || index >= std::ssize(curves)) return {};
    if (grid) return Measure(grid, FootFinder(*grid), curves[index], is_guide);
    const std::vector<VekRef<VekSurface>> surfaces = given_->Surfaces();
    return Measure(nullptr, FootFinder(surfaces, given_->factory->GetResolution()), curves[index], is_guide);
  }

  static void CheckJoint(const SheetGrid& grid, const std::array<Border, 2>& sides, const VekFrFJunction& input,
                         std::vector<Finding>& findings) {
    if (!sides[0].surface || !sides[1].surface) return;
    const VekSweepSettings& settings = grid.context.settings;
    const bool on_guide = sides[0].is_section;
    const auto code = JudgeJoint(sides, input, on_guide ? kGuideCodes : kProfileCodes,
                                 on_guide ? settings.guide_clean_tolerance : settings.profile_clean_tolerance,
                                 grid.context.path.GetTolerance());
    if (code) findings.push_back({*code, {sides[0].create_curve(), sides[1].create_curve()}});
  }

  static void CheckSections(const SheetGrid& grid, std::span<const VekFrFJunction> junctions,
                            std::vector<Finding>& findings) {
    for (int k = 0; k < std::ssize(junctions); ++k) {
      const int next = (k + 1) % grid.guide.GetNbCurves();
      for (int arc = 0; arc < grid.context.profile.GetNbCurves(); ++arc) {
        const VekCrvLimits& limits = grid.context.profile.GetArc(arc).limits;
        CheckJoint(grid,
                   {SheetBorder(grid.sheets[k][arc].get(), true, grid.guide.GetArc(k).GetEnd(), limits),
                    SheetBorder(grid.sheets[next][arc].get(), true, grid.guide.GetArc(next).GetStart(), limits)},
                   junctions[k], findings);
      }
    }
  }

  static void CheckRails(const SheetGrid& grid, std::span<const VekFrFJunction> junctions,
                         std::vector<Finding>& findings) {
    const VekFrFCompositeCurve& profile = grid.context.profile;
    for (int k = 0; k < std::ssize(junctions); ++k) {
      const int next = (k + 1) % profile.GetNbCurves();
      for (int arc = 0; arc < grid.guide.GetNbCurves(); ++arc) {
        const VekCrvLimits& limits = grid.guide.GetArc(arc).limits;
        CheckJoint(grid,
                   {SheetBorder(grid.sheets[arc][k].get(), false, profile.GetArc(k).GetEnd(), limits),
                    SheetBorder(grid.sheets[arc][next].get(), false, profile.GetArc(next).GetStart(), limits)},
                   junctions[k], findings);
      }
    }
  }

  /// One of the two: the run of a sweep, or given surfaces.
  std::function<const SheetGrid&()> run_;
  std::optional<GivenSurfaces> given_;
  bool gaussian_active_ = false;
  std::optional<Gaussian> gaussian_;
};

}  // namespace

std::unique_ptr<VekFrFSweepChecker> CreateSheetChecker(std::function<const SheetGrid&()> run) {
  return std::make_unique<SheetChecker>(std::move(run));
}

}  // namespace vek::freeform

std::unique_ptr<VekFrFSweepChecker> VekCreateSweepChecker(VekGeoFactory& factory,
                                                          std::vector<VekFrFCheckedBorder> borders,
                                                          const std::vector<VekRef<VekSurface>>& surfaces) {
  using namespace vek::freeform;
  if (borders.empty() || std::ranges::any_of(borders, [](const auto& border) { return !border.curve; })) {
    VekThrow<VekGeoOpInError>("GeoOpInSweepCheckerWithoutBorder", "a checker of given surfaces needs their borders");
  }
  if (surfaces.empty() || std::ranges::any_of(surfaces, [](const auto& surface) { return !surface; })) {
    VekThrow<VekGeoOpInError>("GeoOpInSweepCheckerWithoutSurface", "a checker of given surfaces needs surfaces");
  }
  GivenSurfaces given{&factory, std::move(borders), {}};
  for (const VekRef<VekSurface>& surface : surfaces) {
    given.patches.push_back(MakePatch(surface, *given.borders.front().curve));
  }
  return std::make_unique<SheetChecker>(std::move(given));
}
