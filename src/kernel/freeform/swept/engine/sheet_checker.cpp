#include "freeform/swept/engine/sheet_checker.h"

#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/math/solvers.h>
#include <vek/mesh/box_tree.h>

#include <algorithm>
#include <cmath>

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

/// One side of the border between two sheets: a section, or else a rail.
struct Border {
  const Sheet* sheet;
  bool is_section;
  VekCrvParam at;
  VekCrvLimits limits;

  VekSurParam Map(double fraction) const {
    const VekCrvParam along = limits.At(fraction);
    return is_section ? sheet->GetEquivalentPoint(along, at) : sheet->GetEquivalentPoint(at, along);
  }
  VekCurve* CreateCurve() const {
    return is_section ? sheet->CreateMeridianPCurve(limits, at) : sheet->CreateParallelPCurve(at, limits);
  }
};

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
  const VekSurface &first = sides[0].sheet->GetExtrudedSurface(), &second = sides[1].sheet->GetExtrudedSurface();
  double gap = 0, angle = 0;
  for (int k = 0; k < kSteps; ++k) {
    const VekSurParam a = sides[0].Map((k + 0.5) / kSteps), b = sides[1].Map((k + 0.5) / kSteps);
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

/// Finds the feet of points on the sheets, starting from the section through each point.
class FootFinder {
 public:
  struct Foot {
    VekSurfaceFoot foot;
    const Sheet* sheet;
  };

  explicit FootFinder(const SheetGrid& grid) : grid_(grid) {
    for (std::size_t index = 0; index < grid_.strips.size(); ++index) {
      const int source = grid_.strips[index]->GetStretch().source;
      if (source < 0) continue;
      if (std::cmp_greater_equal(source, by_source_.size())) by_source_.resize(source + 1);
      by_source_[source].push_back(index);
    }
  }

  /// Nothing for a point whose section is not swept. `near`, the foot of a point close by, is followed first: a foot
  /// that it reaches within half the resolution stands, since no foot can lie farther than a point of a sheet.
  /// `section_w`, the section of the curve that the point is on, spares the search for its section when the point
  /// lies in that section's plane.
  std::optional<Foot> Find(const VekMathPoint& point, const std::optional<Foot>& near = std::nullopt,
                           std::optional<double> section_w = std::nullopt) const {
    const double close = grid_.context.path.GetTolerance().Resolution() / 2;
    if (near) {
      const VekSurfaceFoot foot =
          VekDistanceMinPtSur(near->sheet->GetExtrudedSurface()).Follow(point, near->foot.param);
      if (foot.distance <= close) return Foot{foot, near->sheet};
    }
    const auto place = FindSection(point, section_w);
    std::optional<Foot> best;
    const bool has_strips = place && place->index >= 0 && std::cmp_less(place->index, by_source_.size());
    static const std::vector<std::size_t> kNone;
    for (const std::size_t index : has_strips ? by_source_[place->index] : kNone) {
      const GuideStretch& stretch = grid_.strips[index]->GetStretch();
      const VekCrvParam t = stretch.FromSource(grid_.context.path.GetGuide().GetArc(place->index), place->param);
      if (!stretch.inside.Contains(t, VekMathLooseEpsilon * stretch.inside.Span())) continue;
      for (std::size_t arc = 0; arc < grid_.sheets[index].size(); ++arc) {
        const Sheet* sheet = grid_.sheets[index][arc].get();
        if (!sheet) continue;
        const VekSurfaceFoot foot = Descend(*sheet, grid_.strips[index]->SampleProfile(arc, kSteps, 1), t, point);
        if (!best || foot.distance < best->foot.distance) best = {foot, sheet};
      }
    }
    // A curve that lies in no section plane is not at the section through its points.
    if (best && best->foot.distance > close) SearchEverywhere(point, *best);
    return best;
  }

 private:
  struct Target {
    const Sheet* sheet;
    VekMathBox box;
    VekDistanceMinPtSur projector;
  };

  /// Projects on the sheets whose boxes come nearer than the foot found, nearest box first.
  void SearchEverywhere(const VekMathPoint& point, Foot& best) const {
    if (!tree_) {
      std::vector<VekMathBox> boxes;
      for (const auto& row : grid_.sheets) {
        for (const auto& sheet : row) {
          if (!sheet) continue;
          const VekSurface& surface = sheet->GetExtrudedSurface();
          targets_.push_back({sheet.get(), surface.GetBox(), VekDistanceMinPtSur(surface)});
          boxes.push_back(targets_.back().box);
        }
      }
      tree_.emplace(boxes);
    }
    const double reach = best.foot.distance;
    const VekMathBox ball = VekMathBox(point, point).Inflated(reach);
    std::vector<std::pair<double, int>> near;
    for (const int index : tree_->FindMeeting(ball)) {
      const double gap = targets_[index].box.DistanceTo(point);
      if (gap < reach) near.emplace_back(gap, index);
    }
    std::ranges::sort(near);
    for (const auto& [gap, index] : near) {
      if (gap >= best.foot.distance) break;
      const VekSurfaceFoot foot = targets_[index].projector.Nearest(point);
      if (foot.distance < best.foot.distance) best = {foot, targets_[index].sheet};
    }
  }

  std::optional<VekFrFCCvParam> FindSection(const VekMathPoint& point, std::optional<double> section_w) const {
    const SweepPath& path = grid_.context.path;
    const bool has_spine = grid_.context.has_spine;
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

  const SheetGrid& grid_;
  /// The strips of each arc of the guide.
  std::vector<std::vector<std::size_t>> by_source_;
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
    if (!second || second->foot.sheet != nearest->foot.sheet || second->param == nearest->param) return nearest->foot;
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

/// A point that lies beyond a free end of the surfaces is no deviation: a guide may be longer than they are.
VekFrFSweepChecker::Deviation Measure(const SheetGrid& grid, const FootFinder& finder, const HeldCurve& held,
                                      bool is_guide) {
  VekFrFSweepChecker::Deviation deviation;
  const SweepPath& path = grid.context.path;
  for (int index = 0; held.curve && index < held.curve->GetNbCurves(); ++index) {
    const VekFrFArc& arc = held.curve->GetArc(index);
    FootTrail trail;
    const auto gap_at = [&](VekCrvParam param) -> std::optional<Peak> {
      const VekMathPoint point = arc.EvalPoint(param);
      if (is_guide && grid.context.has_spine && !path.GetFrame().Project(point)) return std::nullopt;
      const auto found = finder.Find(point, trail.Predict(param), held.w);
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
      if (is_guide && grid.context.has_spine && !path.GetFrame().Project(point)) continue;
      const auto found = finder.Find(point, trail.Predict(place.param), held.w);
      if (!found) continue;
      trail.Add(place.param, *found);
      const Peak gap{found->foot.distance, {point, found->foot.point}};
      if (!worst || gap.value > worst->value) worst_step = k;
      Raise(worst, gap);
      const auto wanted = held.normal ? held.normal(place) : std::nullopt;
      if (!wanted) continue;
      const VekMathVector normal = found->sheet->GetExtrudedSurface().EvalNormal(found->foot.param);
      Raise(deviation.angle, {AngleBetween(*wanted, normal), {point, found->foot.point}});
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

/// The largest |K| over the area of a sheet, which spans the profile arc `on_profile` and the guide arc `on_guide`:
/// a grid over that box, then a compass search round its best samples, kept inside the box.
std::optional<Peak> MaxAbsGaussianCurvature(const Sheet& sheet, const VekCrvLimits& on_profile,
                                            const VekCrvLimits& on_guide) {
  const VekSurface& surface = sheet.GetExtrudedSurface();
  struct Sample {
    double value;
    double p, g;  // fractions of the box
    VekMathPoint point;
  };
  const auto measure = [&](double p, double g) -> std::optional<Sample> {
    const VekSurEvalResult at = surface.Eval(sheet.GetEquivalentPoint(on_profile.At(p), on_guide.At(g)), 2);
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

class SheetChecker final : public VekFrFSweepChecker {
 public:
  explicit SheetChecker(std::function<const SheetGrid&()> run) : run_(std::move(run)) {}

  std::vector<Finding> FindInternalDeviations() override {
    const SheetGrid& grid = run_();
    const VekFactoryScope scope(grid.context.factory);
    const HeldCurves held = grid.context.sections.GetHeldCurves();
    std::vector<Finding> findings;
    CheckSections(grid, MeasureJunctions(grid.guide, held.guides), findings);
    CheckRails(grid, MeasureJunctions(grid.context.profile, held.profiles), findings);
    return findings;
  }

  std::vector<Finding> FindExternalDeviations() override {
    const SheetGrid& grid = run_();
    const VekTolerance& tolerance = grid.context.path.GetTolerance();
    const HeldCurves held = grid.context.sections.GetHeldCurves();
    std::vector<Finding> findings;
    const FootFinder finder(grid);
    for (bool is_guide : {true, false}) {
      for (const HeldCurve& curve : is_guide ? held.guides : held.profiles) {
        const auto report = [&](const std::optional<Peak>& peak, double limit, Code code) {
          if (!peak || peak->value <= limit) return;
          const int arc = ComputeDistanceMinPtCcv(peak->points[0], *curve.curve).param.index;
          findings.push_back({code, {&curve.curve->GetCurve(arc), nullptr}});
        };
        const Deviation deviation = Measure(grid, finder, curve, is_guide);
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
    for (const auto& row : run_().sheets) {
      for (const auto& sheet : row) {
        if (sheet) std::ranges::copy(sheet->GetTwistedAreas(), std::back_inserter(areas));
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
    const SheetGrid& grid = run_();
    if (!gaussian_active_) return;
    std::optional<Peak> largest;
    for (int k = 0; k < std::ssize(grid.sheets); ++k) {
      for (int arc = 0; arc < std::ssize(grid.sheets[k]); ++arc) {
        const Sheet* sheet = grid.sheets[k][arc].get();
        if (!sheet) continue;
        const std::optional<Peak> peak =
            MaxAbsGaussianCurvature(*sheet, grid.context.profile.GetArc(arc).limits, grid.guide.GetArc(k).limits);
        if (peak && (!largest || peak->value > largest->value)) largest = peak;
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

  Deviation MeasureOne(int index, bool is_guide) {
    const SheetGrid& grid = run_();
    const HeldCurves held = grid.context.sections.GetHeldCurves();
    const std::vector<HeldCurve>& curves = is_guide ? held.guides : held.profiles;
    return index >= 0 && index < std::ssize(curves) ? Measure(grid, FootFinder(grid), curves[index], is_guide)
                                                    : Deviation();
  }

  static void CheckJoint(const SheetGrid& grid, const std::array<Border, 2>& sides, const VekFrFJunction& input,
                         std::vector<Finding>& findings) {
    if (!sides[0].sheet || !sides[1].sheet) return;
    const VekSweepSettings& settings = grid.context.settings;
    const bool on_guide = sides[0].is_section;
    const auto code = JudgeJoint(sides, input, on_guide ? kGuideCodes : kProfileCodes,
                                 on_guide ? settings.guide_clean_tolerance : settings.profile_clean_tolerance,
                                 grid.context.path.GetTolerance());
    if (code) findings.push_back({*code, {sides[0].CreateCurve(), sides[1].CreateCurve()}});
  }

  static void CheckSections(const SheetGrid& grid, std::span<const VekFrFJunction> junctions,
                            std::vector<Finding>& findings) {
    for (int k = 0; k < std::ssize(junctions); ++k) {
      const int next = (k + 1) % grid.guide.GetNbCurves();
      for (int arc = 0; arc < grid.context.profile.GetNbCurves(); ++arc) {
        const VekCrvLimits& limits = grid.context.profile.GetArc(arc).limits;
        CheckJoint(grid,
                   {Border{grid.sheets[k][arc].get(), true, grid.guide.GetArc(k).GetEnd(), limits},
                    Border{grid.sheets[next][arc].get(), true, grid.guide.GetArc(next).GetStart(), limits}},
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
                   {Border{grid.sheets[arc][k].get(), false, profile.GetArc(k).GetEnd(), limits},
                    Border{grid.sheets[arc][next].get(), false, profile.GetArc(next).GetStart(), limits}},
                   junctions[k], findings);
      }
    }
  }

  std::function<const SheetGrid&()> run_;
  bool gaussian_active_ = false;
  std::optional<Gaussian> gaussian_;
};

}  // namespace

std::unique_ptr<VekFrFSweepChecker> CreateSheetChecker(std::function<const SheetGrid&()> run) {
  return std::make_unique<SheetChecker>(std::move(run));
}

}  // namespace vek::freeform
