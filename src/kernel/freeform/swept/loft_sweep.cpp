#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/spline_fitting.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/quadrature.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

#include "freeform/composite/arc_path.h"
#include "freeform/swept/engine/sweep_base.h"
#include "freeform/swept/length_table.h"
#include "freeform/swept/pole_skin.h"
#include "freeform/swept/profile_placement.h"
#include "freeform/swept/sections/section_guide.h"
#include "freeform/swept/sections/solved_sections.h"

namespace vek::freeform {
namespace {

/// How far from where a profile was found, as a share of the spine's length, a section plane that holds it is looked
/// for before the whole spine is searched.
constexpr double kPlaceWindow = 1e-2;

/// How much an arc turns, sampled.
double Turning(const VekFrFArc& arc) {
  constexpr int kSteps = 32;
  double turning = 0;
  VekMathVector previous = arc.EvalTangent(arc.GetStart());
  for (int step = 1; step <= kSteps; ++step) {
    const VekMathVector tangent = arc.EvalTangent(std::lerp(arc.GetStart(), arc.GetEnd(), double(step) / kSteps));
    if (tangent.SquareNorm() > 0 && previous.SquareNorm() > 0) turning += previous.GetAngleTo(tangent);
    previous = tangent;
  }
  return turning;
}

void Append(std::vector<double>& values, const VekMathVector& vector) {
  values.push_back(vector.x);
  values.push_back(vector.y);
  values.push_back(vector.z);
}

VekMathVector At(std::span<const double> values, std::size_t index) {
  return {values[index], values[index + 1], values[index + 2]};
}

/// The direction of an arc that runs along a straight line at a constant speed: a line, or a polynomial B-spline whose
/// poles stand on a line at their knot averages, as the implicit spine across parallel planes is made.
std::optional<VekMathVector> UniformDirection(const VekFrFArc& arc) {
  if (const std::optional<VekLineForm> line = arc.curve->AsLine()) return double(arc.orientation) * line->velocity;
  const auto* nurbs = arc.curve->As<VekNurbsCurve>();
  if (!nurbs || nurbs->IsRational()) return std::nullopt;
  const VekNurbsCurveData data = nurbs->GetData();
  const std::vector<double> knots = data.knots.GetSequence();
  const int degree = data.knots.degree;
  const auto average = [&](std::size_t i) {
    return std::accumulate(knots.begin() + long(i) + 1, knots.begin() + long(i) + degree + 1, 0.0) / degree;
  };
  const std::size_t last = data.points.size() - 1;
  const double span = average(last) - average(0);
  if (degree < 1 || !(span > 0)) return std::nullopt;
  const VekMathVector velocity = (data.points[last] - data.points[0]) / span;
  const double close = 1e-12 * std::max(1.0, data.points[0].DistanceTo(data.points[last]));
  for (std::size_t i = 1; i < last; ++i) {
    if (!(data.points[i].DistanceTo(data.points[0] + (average(i) - average(0)) * velocity) <= close))
      return std::nullopt;
  }
  return double(arc.orientation) * velocity;
}

/// Whether the spine runs along one straight line at a constant speed: every section plane is then parallel to the
/// others and w goes with the parameter of the spine.
bool IsStraight(const VekFrFCompositeCurve& spine) {
  if (spine.IsClosed()) return false;
  std::optional<VekMathVector> direction;
  for (const VekFrFArc& arc : spine.GetArcs()) {
    const std::optional<VekMathVector> along = UniformDirection(arc);
    if (!along || along->SquareNorm() == 0) return false;
    if (direction && !(direction->Dot(along->Normalized()) > 1 - 1e-12)) return false;
    direction = along->Normalized();
  }
  return direction.has_value();
}

/// The area that a section encloses in the plane of an axis, by Gauss quadrature over the spans of its arcs: exact
/// for polynomial arcs.
double EnclosedArea(const Section& section, const VekMathAxis& axis) {
  double area = 0;
  for (const VekNurbsCurveData& arc : section) {
    const bool rational = !arc.weights.empty();
    const int dimension = rational ? 4 : 3;
    std::vector<double> coefficients;
    for (std::size_t i = 0; i < arc.points.size(); ++i) {
      const double weight = rational ? arc.weights[i] : 1;
      const VekMathVector local = axis.ToLocal(arc.points[i]).AsVector() * weight;
      coefficients.insert(coefficients.end(), {local.x, local.y, local.z});
      if (rational) coefficients.push_back(weight);
    }
    const VekSpline spline(arc.knots.degree, dimension, arc.knots.GetSequence(), std::move(coefficients));
    const int degree = arc.knots.degree;
    const int count = std::min(rational ? 2 * degree + 2 : std::max(degree, 1), kVekMaxGaussPoints);
    for (std::size_t k = 0; k + 1 < arc.knots.knots.size(); ++k) {
      const double low = arc.knots.knots[k], high = arc.knots.knots[k + 1];
      for (const VekMathGaussPoint& node : VekGaussLegendre(count)) {
        const std::vector<double> jet = spline.Eval(std::lerp(low, high, node.x), 1);
        const double weight = rational ? jet[3] : 1, speed = rational ? jet[7] : 0;
        const double x = jet[0] / weight, y = jet[1] / weight;
        const double dx = (jet[dimension] - speed * x) / weight, dy = (jet[dimension + 1] - speed * y) / weight;
        area += node.weight * (high - low) * (x * dy - y * dx) / 2;
      }
    }
  }
  return std::abs(area);
}

/// A sample of a section, in frame coordinates: its point and its derivative along the section's parameter.
struct SampleJet {
  VekMathVector point;
  VekMathVector slope;
};

/// The samples from the values of the spline across the profiles, which gives six for each, the point's first.
std::vector<SampleJet> ToJets(std::span<const double> values) {
  std::vector<SampleJet> jets(values.size() / 6);
  for (std::size_t sample = 0; sample < jets.size(); ++sample)
    jets[sample] = {At(values, 6 * sample), At(values, 6 * sample + 3)};
  return jets;
}

/// A guide of the loft, and where it crosses the sections.
struct LoftGuide {
  GuideTrack track;
  double position = 0;  ///< Arc index plus the share of that arc, the mean over the profiles.
  /// With tangency, the sections cross the guide in the tangent plane of its support, or of this plane.
  bool is_tangent = false;
  /// With curvature continuity, they also bend across it as its support does.
  bool is_curving = false;
  std::optional<VekMathPlane> plane;
};

/// Sections that interpolate the profiles in the coordinates of the frame, then move to hold every guide.
class LoftSections final : public SectionFunction {
 public:
  LoftSections(const SweepPath& path, const VekCrvCrvSweepInput& input, const VekSweepSettings& settings)
      : path_(path), resolution_(path.GetTolerance().Resolution()), master_(input.profiles.front()), area_(input.area) {
    approximation_tolerance_ = settings.approximation_tolerance.value_or(resolution_ / 2);
    Check(input);
    if (input.origin_guide) origin_.emplace(path, *input.origin_guide);
    if (area_) area_track_.emplace(path, area_.Get());
    PlaceProfiles(input);
    if (TakesPoles(input)) {
      std::vector<const VekFrFCompositeCurve*> along;
      along.reserve(order_.size());
      for (const std::size_t i : order_) along.push_back(profiles_[i].Get());
      poles_ = PoleSkin::Make(along, ws_, *master_);
      if (poles_) return;
    }
    MakeShares(input);
    const std::size_t count = order_.size();
    profile_points_.resize(count);
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
      profile_points_[i] = SampleProfile(i);
      values.insert(values.end(), profile_points_[i].begin(), profile_points_[i].end());
    }
    VekSplineInterpolation options = {.parameters = ws_};
    for (const int side : {0, 1}) {
      const VekLoftContinuity& continuity = input.profile_continuities[side];
      if (continuity.order == 0) continue;
      std::vector<double>& derivatives = side == 0 ? options.start_derivatives : options.end_derivatives;
      derivatives = LeavingDerivatives(side, continuity);
      // The first derivatives are followed by the second; they take a quintic across the profiles.
      if (continuity.order == 2) options.degree = 5;
    }
    if (count < 2 && options.start_derivatives.empty() && options.end_derivatives.empty())
      ThrowUndefinedSection("a loft needs two profiles, or a tangency at its profile");
    if (count < 2 && options.degree > 3)
      ThrowUndefinedSection("a loft of one profile leaves it straight, and cannot follow the curvature of its support");
    if (count < 2) {
      // One profile and its tangency: the sections go on along that direction.
      const std::vector<double>& derivative =
          options.start_derivatives.empty() ? options.end_derivatives : options.start_derivatives;
      std::vector<double> second(values);
      for (std::size_t k = 0; k < second.size(); ++k) second[k] += derivative[k];
      values.insert(values.end(), second.begin(), second.end());
      options = {.parameters = {ws_[0], ws_[0] + 1}};
    }
    dimension_ = int(profile_points_.front().size());
    across_.emplace(VekInterpolateSpline(values, dimension_, options));
    for (std::size_t g = 0; g < input.guides.size(); ++g) {
      const VekLoftContinuity continuity =
          g < input.guide_continuities.size() ? input.guide_continuities[g] : VekLoftContinuity{};
      AddGuide(*input.guides[g], continuity);
    }
    if (!guides_.empty() && count >= 2) {
      for (const int side : {0, 1}) {
        const VekLoftContinuity& continuity = input.profile_continuities[side];
        if (continuity.order >= 1) end_corrections_.push_back(MakeEndCorrection(side, continuity));
      }
    }
  }

  Section Eval(const SweepPlace& place) const override {
    const double w = path_.ToW(place);
    if (poles_) return poles_->Eval(w);
    std::vector<SampleJet> jets = ToJets(across_->Eval(w));
    if (!guides_.empty()) HoldGuides(place, jets);
    if (area_) ApplyArea(place, jets);
    const VekMathAxis axis = GetAxis(path_, place);
    if (std::ranges::any_of(guides_, &LoftGuide::is_curving))
      return MakeSection(axis, jets, BendAtGuides(place, axis, jets));
    return MakeSection(axis, jets, {});
  }

  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const override {
    if (poles_) {
      for (const VekKnot& knot : poles_->GetBreaks()) {
        if (const std::optional<VekCrvParam> param = path_.FindParam(arc, knot.param))
          breaks.push_back({*param, knot.continuity});
      }
      return;
    }
    for (const LoftGuide& guide : guides_) guide.track.AddBreaks(arc, breaks);
    // The interpolation across the profiles is a cubic spline in w, C2 at each inner profile.
    for (std::size_t k = 1; k + 1 < ws_.size(); ++k) {
      if (const std::optional<VekCrvParam> param = path_.FindParam(arc, ws_[k])) breaks.push_back({*param, 2});
    }
    if (area_track_) area_track_->AddBreaks(arc, breaks);
  }

  const VekFrFCompositeCurve* GetProfile() const override { return master_.Get(); }
  std::optional<double> ToSectionParam(const VekFrFCCvParam& on_profile) const override {
    if (poles_) return poles_->ToSectionParam(on_profile);
    const LengthTable& table = tables_[0][on_profile.index];
    return table.ToShare(on_profile.param) * master_lengths_[on_profile.index];
  }
  double GetProfileW() const override { return ws_[rank_of_master_]; }

  VekMathAxis GetAxis(const SweepPath& path, const SweepPlace& place) const override {
    VekMathAxis axis = path.GetAxis(place);
    if (origin_) axis.SetOrigin(origin_->At(place).point);
    return axis;
  }

  HeldCurves GetHeldCurves() const override {
    HeldCurves held;
    for (const LoftGuide& guide : guides_) held.guides.push_back({&guide.track.GetGuide()});
    for (const std::size_t index : caller_order_) {
      const double w = ws_[std::ranges::find(order_, index) - order_.begin()];
      held.profiles.push_back({.curve = profiles_[index].Get(), .w = w});
    }
    return held;
  }

  double GetProfileParameter(int index) const {
    RequireIndex(index, caller_order_.size(), "profile");
    const std::size_t input_index = caller_order_[index];
    return ws_[std::ranges::find(order_, input_index) - order_.begin()];
  }

  VekCrvCrvSweep::Area GetArea(double w) const {
    const auto area_at = [&](double at) {
      const SweepPlace place = path_.AtW(std::clamp(at, 0.0, 1.0));
      if (poles_) return EnclosedArea(poles_->Eval(path_.ToW(place)), GetAxis(path_, place));
      std::vector<SampleJet> jets = ToJets(across_->Eval(path_.ToW(place)));
      if (!guides_.empty()) HoldGuides(place, jets);
      if (area_) ApplyArea(place, jets);
      return ComputeArea(jets).value;
    };
    constexpr double kStep = 1e-4;
    const double low = std::max(0.0, w - kStep), high = std::min(1.0, w + kStep);
    return {area_at(w), (area_at(high) - area_at(low)) / (high - low)};
  }

 private:
  /// What keeps the sections tangent to the supports of an end profile while guides move them: a change of each
  /// sample, in frame coordinates, that grows at the rate of its `rates` (point and slope along the section) per unit
  /// of w from the profile, and fades out before the next one.
  struct EndCorrection {
    double w0 = 0;                 ///< At the end profile.
    double w1 = 0;                 ///< At its neighbour.
    std::vector<SampleJet> rates;  ///< By sample.
  };

  struct PlaneArea {
    double value;
    VekMathPoint centre;  ///< In the plane of the first two coordinates.
  };

  void Check(const VekCrvCrvSweepInput& input) {
    for (const VekFrFCompositeCurveRef& profile : input.profiles) {
      if (!profile) ThrowUndefinedSection("a profile of the loft is missing");
      if (profile->GetNbCurves() != input.profiles.front()->GetNbCurves())
        ThrowUndefinedSection("the profiles of a loft must have as many arcs");
    }
    if (!input.functional_guides.empty()) ThrowUndefinedSection("a loft of profiles has no use for functional guides");
    if (input.follows_reference) ThrowUndefinedSection("a loft of profiles turns with no reference");
    for (const VekLoftContinuity& continuity : input.guide_continuities) {
      if (continuity.order > 2) ThrowUndefinedSection("a loft meets the supports of its guides in curvature at most");
    }
    for (const VekLoftContinuity& continuity : input.profile_continuities) {
      if (continuity.order > 2)
        ThrowUndefinedSection("a loft meets the supports of its end profiles in curvature at most");
    }
    if (input.area && !input.guides.empty()) ThrowUndefinedSection("an area law and guides together define no section");
    if (input.area && !std::ranges::all_of(input.profiles, [](const auto& p) { return p->IsClosed(); }))
      ThrowUndefinedSection("an area law needs closed profiles");
    mesh_tolerance_ = std::max(input.mesh_tolerance, resolution_);
    relimited_ = input.relimited;
  }

  /// Whether the skin can go through the profiles' poles: with nothing else to hold, and on a straight spine, along
  /// which the interpolation of the poles is polynomial in the spine's parameter, so that the fit of the sections
  /// holds it exactly.
  bool TakesPoles(const VekCrvCrvSweepInput& input) const {
    const auto is_free = [](const VekLoftContinuity& continuity) { return continuity.order == 0; };
    return input.guides.empty() && !origin_ && !area_ && input.profiles.size() >= 2 &&
           std::ranges::all_of(input.profile_continuities, is_free) && IsStraight(path_.GetSpine());
  }

  /// The profiles in their order along the spine, each at the w whose section plane holds it.
  void PlaceProfiles(const VekCrvCrvSweepInput& input) {
    profiles_ = input.profiles;
    const std::size_t count = profiles_.size();
    // The caller's order: the master was moved to the front.
    caller_order_.resize(count);
    const std::size_t rank = std::min<std::size_t>(input.master_profile_rank, count - 1);
    for (std::size_t k = 0; k < count; ++k) caller_order_[k] = k == rank ? 0 : k < rank ? k + 1 : k;
    std::vector<double> ws(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Where the master guide meets the profile, or else its middle, is in the profile's section plane.
      const VekFrFCompositeCurve& profile = *profiles_[i];
      VekMathPoint middle = profile.EvalPoint({0, profile.GetArc(0).limits.Middle()});
      if (!input.guides.empty())
        middle = input.guides.front()->EvalPoint(VekFrFDistanceMinCcvCcv(profile, *input.guides.front()).second);
      const std::optional<double> hint = i < input.profile_ws.size() ? input.profile_ws[i] : std::nullopt;
      if (const std::optional<double> near =
              hint && input.guides.empty() ? FindPlaceNear(middle, *hint) : std::nullopt) {
        ws[i] = *near;
        continue;
      }
      std::vector<double> found = path_.GetFrame().ProjectAll(middle);
      if (found.empty()) {
        // Reaches the loft's callers as bad input to the topological loft, which they may retry with fewer guides.
        VekThrow<VekTopOpInError>("GeoOpInLoftNoCoplanarIntersect_ERR_3011",
                                  VekText("profile ", i + 1, " lies in no section plane of the spine"));
      }
      // Planes of a bent spine may hold the point more than once: the profile is where the spine passes nearest.
      ws[i] = *std::ranges::min_element(
          found, {}, [&](double w) { return path_.GetFrame().GetAxis(w).GetOrigin().DistanceTo(middle); });
    }
    order_ = caller_order_;
    std::ranges::stable_sort(order_, {}, [&](std::size_t i) { return ws[i]; });
    for (std::size_t k = 0; k < count; ++k) {
      ws_.push_back(ws[order_[k]]);
      if (k > 0 && ws_[k] - ws_[k - 1] <= 1e-9) ThrowUndefinedSection(VekText("two profiles lie in one section plane"));
      if (order_[k] == 0) rank_of_master_ = k;
    }
    const double reach = resolution_ / std::max(path_.GetSpine().GetLength(), resolution_);
    if (relimited_[0] && ws_.front() > reach && !path_.GetSpine().IsClosed()) {
      VekThrow<VekGeoOpInError>("GeoOpInLoftRelimitation",
                                "the first profile ends the loft, but its spine starts before it");
    }
    if (relimited_[1] && ws_.back() < 1 - reach && !path_.GetSpine().IsClosed()) {
      VekThrow<VekGeoOpInError>("GeoOpInLoftRelimitation", "the last profile ends the loft, but its spine goes on");
    }
  }

  /// The w close to `seed` whose section plane holds the point, found on the spine's arc there as the search along the
  /// whole spine finds it: to rounding where the planes on either side hold the point on opposite sides, or at a free
  /// end of the spine whose plane holds it within the length epsilon. Nothing where no plane near the seed holds it.
  std::optional<double> FindPlaceNear(const VekMathPoint& point, double seed) const {
    const VekFrFMovingFrame& frame = path_.GetFrame();
    const VekFrFCompositeCurve& spine = path_.GetSpine();
    if (spine.IsClosed()) return std::nullopt;
    const VekFrFCCvParam place = frame.ToParam(seed);
    const VekFrFArc& arc = spine.GetArc(place.index);
    const double first = std::min(arc.GetStart(), arc.GetEnd()), last = std::max(arc.GetStart(), arc.GetEnd());
    const double reach = kPlaceWindow * spine.GetLength();
    const VekMathInterval window{std::max(first, place.param - reach), std::min(last, place.param + reach)};
    if (!(window.low < window.high)) return std::nullopt;
    const auto height = [&](double param) {
      return frame.GetSectionPlane({place.index, param}).SignedDistanceTo(point);
    };
    const auto is_free_end = [&](double param) {
      const VekFrFCCvParam end{place.index, param};
      return spine.AreEqual(end, spine.GetStart()) || spine.AreEqual(end, spine.GetEnd());
    };
    const double epsilon = path_.GetTolerance().LengthEpsilon();
    const double low = height(window.low), high = height(window.high);
    for (const auto& [param, value] : {std::pair{window.low, low}, std::pair{window.high, high}}) {
      if (std::abs(value) <= epsilon && is_free_end(param)) return frame.ToW({place.index, param});
    }
    if (low * high > 0) return std::nullopt;
    return frame.ToW({place.index, VekFindRoot(height, window)});
  }

  /// The shares of each arc at which every profile is sampled: enough for the most curved of them.
  void MakeShares(const VekCrvCrvSweepInput& input) {
    const int arcs = master_->GetNbCurves();
    tables_.resize(profiles_.size());
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
      for (const VekFrFArc& arc : profiles_[i]->GetArcs()) tables_[i].emplace_back(arc);
    }
    for (int a = 0; a < arcs; ++a) {
      double turning = 0;
      for (const VekFrFCompositeCurveRef& profile : profiles_) turning = std::max(turning, Turning(profile->GetArc(a)));
      const int count = std::clamp(4 + int(std::ceil(turning / (std::numbers::pi / 16))), 4, 400);
      std::vector<double>& shares = shares_.emplace_back();
      for (int k = 0; k <= count; ++k) shares.push_back(double(k) / count);
      master_lengths_.push_back(std::max(tables_[0][a].GetLength(), resolution_));
    }
    // Guides that cross arcs inside are held there exactly.
    for (const VekFrFCompositeCurveRef& guide : input.guides) {
      const double position = MeanPosition(*guide);
      const int a = std::min(int(position), arcs - 1);
      const double share = position - a;
      std::vector<double>& shares = shares_[a];
      const auto it = std::ranges::lower_bound(shares, share);
      const double gap = 0.25 / shares.size();
      const bool near_next = it != shares.end() && *it - share <= gap;
      const bool near_previous = it != shares.begin() && share - *(it - 1) <= gap;
      if (!near_next && !near_previous) {
        shares.insert(it, share);
      } else if (near_next && it + 1 != shares.end()) {
        // An inner sample close by moves onto the guide, which is then held there exactly.
        *it = share;
      } else if (near_previous && !near_next && it - 1 != shares.begin()) {
        *(it - 1) = share;
      }
    }
    for (int a = 0; a < arcs; ++a) RefineShares(a);
  }

  /// How far the sections may be from the profiles: half the approximation tolerance, the fit of the surfaces having
  /// the other half; when that is below the resolution, no more than a small share of the profile's length either, as
  /// the fit does, so that a small profile keeps its shape.
  double SectionTolerance() const {
    const double half = approximation_tolerance_ / 2;
    if (approximation_tolerance_ > resolution_) return half;
    double length = 0;
    for (const LengthTable& table : tables_[0]) length += table.GetLength();
    return std::min(half, std::max(kShapeTolerance * length, resolution_ / 200));
  }

  /// Splits the spans of an arc's shares until the cubic Hermite arcs through the samples of every profile, with their
  /// tangents, stay within the section tolerance of that profile.
  void RefineShares(std::size_t a) {
    static constexpr std::array kFractions = {0.2113248654, 0.5, 0.7886751346};
    constexpr std::size_t kMaxSamples = 4096;
    const double tolerance = SectionTolerance();
    std::vector<double>& shares = shares_[a];
    std::vector<bool> unchecked(shares.size() - 1, true);
    for (;;) {
      std::vector<double> refined = {shares.front()};
      std::vector<bool> split;
      bool any = false;
      for (std::size_t s = 0; s + 1 < shares.size(); ++s) {
        const bool misses = unchecked[s] && std::ranges::any_of(order_, [&](std::size_t i) {
                              return HermiteMisses(i, a, shares[s], shares[s + 1], kFractions, tolerance);
                            });
        if (misses) {
          refined.push_back((shares[s] + shares[s + 1]) / 2);
          split.insert(split.end(), {true, true});
          any = true;
        } else {
          split.push_back(false);
        }
        refined.push_back(shares[s + 1]);
      }
      if (!any) return;
      if (refined.size() > kMaxSamples) {
        ThrowUndefinedSection(
            VekText("the sections of the loft cannot follow arc ", a + 1, " of its profiles within ", tolerance));
      }
      shares = std::move(refined);
      unchecked = std::move(split);
    }
  }

  /// Whether the Hermite arc between two shares of a profile's arc, as the section makes it, leaves the profile by more
  /// than the tolerance at any of the fractions of the span.
  bool HermiteMisses(std::size_t i, std::size_t a, double low, double high, std::span<const double> fractions,
                     double tolerance) const {
    const VekFrFArc& arc = profiles_[i]->GetArc(int(a));
    const LengthTable& table = tables_[i][a];
    const auto jet = [&](double share) {
      const VekCrvParam param = table.ToParam(share);
      VekMathVector tangent = arc.EvalTangent(param);
      tangent = tangent.SquareNorm() > 0 ? tangent.Normalized() : VekMathVector();
      return std::pair(arc.EvalPoint(param).AsVector(), tangent * ((high - low) * table.GetLength()));
    };
    const auto [p0, d0] = jet(low);
    const auto [p1, d1] = jet(high);
    return std::ranges::any_of(fractions, [&](double t) {
      const double t2 = t * t, t3 = t2 * t;
      const VekMathPoint point((2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * d0 + (-2 * t3 + 3 * t2) * p1 +
                               (t3 - t2) * d1);
      // The nearest point of the profile, from that at the same share: a gap along the profile is no error.
      VekCrvParam param = table.ToParam(std::lerp(low, high, t));
      for (int step = 0; step < 8; ++step) {
        const VekCrvEvalResult at = arc.Eval(param, 2);
        if (at.point.DistanceTo(point) <= tolerance) return false;
        const VekMathVector gap = at.point - point;
        const double slope = at.d1.SquareNorm() + gap.Dot(at.d2);
        if (slope <= 0) break;
        param = arc.limits.Clamp(param - gap.Dot(at.d1) / slope);
      }
      return arc.EvalPoint(param).DistanceTo(point) > tolerance;
    });
  }

  double MeanPosition(const VekFrFCompositeCurve& guide) {
    GuideTrack track(path_, guide);
    // Round closed profiles a position and the same one a round further are one place: each is taken in the round of
    // the first, so that a guide through the closure, found at the start of one profile and the end of another, is not
    // put halfway round.
    const double round = master_->IsClosed() ? master_->GetNbCurves() : 0;
    double sum = 0;
    double first = 0;
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const std::size_t i = order_[k];
      const GuidePoint point = track.At(path_.AtW(ws_[k]));
      const VekFrFCCvPoint foot = ComputeDistanceMinPtCcv(point.point, *profiles_[i]);
      if (foot.distance > mesh_tolerance_) {
        VekThrow<VekTopOpInError>("TopOpInLoftNoIntersection_ERR_7052",
                                  VekText("a guide passes ", foot.distance, " from profile ", i + 1));
      }
      double position = foot.param.index + tables_[i][foot.param.index].ToShare(foot.param.param);
      if (k == 0) {
        first = position;
      } else if (round > 0) {
        position += round * std::round((first - position) / round);
      }
      sum += position;
    }
    const double mean = sum / order_.size();
    if (round == 0) return mean;
    const double wrapped = std::fmod(mean, round);
    return wrapped < 0 ? wrapped + round : wrapped;
  }

  /// Points and derivatives of a profile in frame coordinates at its place, for each arc and share. The derivatives are
  /// along the section's parameter, which runs over the length of the master profile's arc.
  std::vector<double> SampleProfile(std::size_t k) const {
    const std::size_t i = order_[k];
    const VekMathAxis axis = GetAxis(path_, path_.AtW(ws_[k]));
    std::vector<double> values;
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      const VekFrFArc& arc = profiles_[i]->GetArc(int(a));
      const LengthTable& table = tables_[i][a];
      for (const double share : shares_[a]) {
        const VekCrvParam param = table.ToParam(share);
        VekMathVector tangent = arc.EvalTangent(param);
        tangent = tangent.SquareNorm() > 0 ? tangent.Normalized() : VekMathVector();
        Append(values, axis.ToLocal(arc.EvalPoint(param)).AsVector());
        Append(values, axis.ToLocal(tangent * (table.GetLength() / master_lengths_[a])));
      }
    }
    return values;
  }

  /// The derivatives along w with which the sections leave an end profile tangent to its supports or to a plane; with
  /// curvature continuity, followed by the second derivatives with which they bend as the support does across the
  /// profile.
  std::vector<double> LeavingDerivatives(int side, const VekLoftContinuity& continuity) const {
    const std::size_t count = order_.size();
    const std::size_t k = side == 0 ? 0 : count - 1;
    const std::size_t i = order_[k];
    const VekFrFCompositeCurve& profile = *profiles_[i];
    const double w = ws_[k];
    const std::optional<std::size_t> neighbour =
        count > 1 ? std::optional<std::size_t>(side == 0 ? 1 : count - 2) : std::nullopt;
    const double span = neighbour ? std::abs(ws_[*neighbour] - w) : 1.0;
    // The frame moves: a fixed point has coordinates that change with w.
    const double step = 1e-4 * span;
    const double inwards = side == 0 ? 1 : -1;
    const VekMathAxis here = GetAxis(path_, path_.AtW(w));
    const VekMathAxis near = GetAxis(path_, path_.AtW(std::clamp(w + inwards * step, 0.0, 1.0)));
    const double dw = inwards * step;

    struct Jet {
      VekMathVector first;
      VekMathVector second;
    };
    const auto leaving = [&](std::size_t a, double share) -> Jet {
      const VekFrFArc& arc = profile.GetArc(int(a));
      const VekCrvParam param = tables_[i][a].ToParam(share);
      const VekMathPoint point = arc.EvalPoint(param);
      const VekMathVector tangent = arc.EvalTangent(param);
      std::optional<VekMathVector> normal;
      if (continuity.plane) {
        normal = VekMathVector(continuity.plane->GetNormal());
      } else {
        normal = arc.EvalSupportNormal(param);
      }
      if (!normal) {
        ThrowUndefinedSection(
            VekText("profile ", i + 1, " has a tangency condition but neither a support nor a plane"));
      }
      VekMathVector direction = normal->Cross(tangent);
      if (direction.SquareNorm() == 0)
        ThrowUndefinedSection(VekText("profile ", i + 1, " runs along the normal of its support"));
      direction = direction.Normalized();
      double speed = path_.GetSpine().GetLength() * span;
      if (neighbour) {
        const std::size_t j = order_[*neighbour];
        const VekMathPoint other = profiles_[j]->GetArc(int(a)).EvalPoint(tables_[j][a].ToParam(share));
        if ((other - point).Dot(direction) < 0) direction = -direction;
        speed = point.DistanceTo(other) / span;
      } else if (direction.Dot(here.GetThirdDirection()) * inwards < 0) {
        direction = -direction;
      }
      const VekMathVector moving = (near.ToLocal(point) - here.ToLocal(point)) / dw;
      // The section stays in its plane: the speed along the leaving direction is that at which the plane moves on.
      const VekMathVector leaving_local = here.ToLocal(inwards * direction);
      const bool follows_plane = std::abs(leaving_local.z) > 0.1;
      if (follows_plane) {
        speed = -moving.z / leaving_local.z;
        if (speed <= 0) ThrowUndefinedSection(VekText("the support of profile ", i + 1, " turns the loft back"));
      }
      Jet jet{speed * leaving_local + moving, {}};
      if (continuity.order < 2) return jet;

      // In space the point moves at V and bends towards the normal as the support does: n . P'' = k |V|^2. What is
      // left free goes along the leaving direction, so that the section stays in its plane to the second order too.
      const VekMathVector unit_normal = normal->Normalized();
      const VekMathVector velocity = speed * inwards * direction;
      const double bending = continuity.plane ? 0 : NormalCurvature(arc, param, direction, unit_normal);
      const VekMathVector towards_normal = bending * velocity.SquareNorm() * unit_normal;
      // The second derivative of the coordinates of a point that moves at V without bending, along the moving frame.
      const double h = 1e-3 * span * inwards;
      std::array<VekMathVector, 4> coordinates;
      for (int n = 0; n < 4; ++n) {
        const VekMathAxis axis = GetAxis(path_, path_.AtW(std::clamp(w + n * h, 0.0, 1.0)));
        coordinates[n] = axis.ToLocal(point + n * h * velocity).AsVector();
      }
      const VekMathVector frame_terms =
          (2 * coordinates[0] - 5 * coordinates[1] + 4 * coordinates[2] - coordinates[3]) / (h * h);
      jet.second = frame_terms + here.ToLocal(towards_normal);
      if (follows_plane) jet.second += (-jet.second.z / leaving_local.z) * leaving_local;
      return jet;
    };

    std::vector<double> derivatives;
    std::vector<double> seconds;
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      constexpr double kDelta = 1e-4;
      for (const double share : shares_[a]) {
        const double low = std::max(0.0, share - kDelta), high = std::min(1.0, share + kDelta);
        const Jet at = leaving(a, share), before = leaving(a, low), after = leaving(a, high);
        const double du = (high - low) * master_lengths_[a];
        Append(derivatives, at.first);
        Append(derivatives, (after.first - before.first) / du);
        Append(seconds, at.second);
        Append(seconds, (after.second - before.second) / du);
      }
    }
    if (continuity.order >= 2) derivatives.insert(derivatives.end(), seconds.begin(), seconds.end());
    return derivatives;
  }

  /// The normal curvature of the support of an arc at a point, in a direction tangent to it, towards `normal`.
  static double NormalCurvature(const VekFrFArc& arc, VekCrvParam param, const VekMathVector& direction,
                                const VekMathVector& normal) {
    const VekPCurve* trace = arc.GetSupportCurve();
    if (!trace) return 0;
    const VekSurEvalResult surface = trace->GetSurface().Eval(trace->EvalUV(arc.ToSupportCurve(param)), 2);
    // The direction in the parameters of the surface: a du + b dv.
    const double uu = surface.du.Dot(surface.du), uv = surface.du.Dot(surface.dv), vv = surface.dv.Dot(surface.dv);
    const double determinant = uu * vv - uv * uv;
    if (determinant <= 0) ThrowUndefinedSection("the support of a profile is degenerate where it lies");
    const double tu = direction.Dot(surface.du), tv = direction.Dot(surface.dv);
    const double a = (tu * vv - tv * uv) / determinant, b = (tv * uu - tu * uv) / determinant;
    const VekMathVector along = a * surface.du + b * surface.dv;
    const double second =
        a * a * surface.duu.Dot(normal) + 2 * a * b * surface.duv.Dot(normal) + b * b * surface.dvv.Dot(normal);
    return second / along.SquareNorm();
  }

  void AddGuide(const VekFrFCompositeCurve& guide, const VekLoftContinuity& continuity) {
    const double position = MeanPosition(guide);
    guides_.push_back(
        {GuideTrack(path_, guide), position, continuity.order >= 1, continuity.order >= 2, continuity.plane});
    std::ranges::sort(guides_, {}, &LoftGuide::position);
  }

  /// The guides' moves are blended along the section, and so are the rates at which they grow as the sections leave
  /// an end profile: on a profile that is not straight, the blend of rates that each lie in the tangent plane at their
  /// own guide leaves the tangent planes in between. That part, along the normal of the support, is taken back within
  /// the section plane.
  EndCorrection MakeEndCorrection(int side, const VekLoftContinuity& continuity) const {
    const std::size_t count = order_.size();
    const std::size_t k = side == 0 ? 0 : count - 1;
    EndCorrection correction{ws_[k], ws_[side == 0 ? 1 : count - 2], {}};
    const double step = 1e-4 * (correction.w1 - correction.w0);
    const auto moves_at = [&](double w) {
      const SweepPlace place = path_.AtW(w);
      const std::vector<SampleJet> jets = ToJets(across_->Eval(path_.ToW(place)));
      const VekMathAxis axis = GetAxis(path_, place);
      std::vector<VekMathVector> moves;
      for (const LoftGuide& guide : guides_)
        moves.push_back(axis.ToLocal(guide.track.At(place).point).AsVector() - SectionAt(jets, guide.position).first);
      return moves;
    };
    const std::vector<VekMathVector> at = moves_at(correction.w0), near = moves_at(correction.w0 + step),
                                     far = moves_at(correction.w0 + 2 * step);
    std::vector<VekMathVector> rates;
    for (std::size_t g = 0; g < guides_.size(); ++g) rates.push_back((-3 * at[g] + 4 * near[g] - far[g]) / (2 * step));

    const std::size_t i = order_[k];
    const VekMathAxis axis = GetAxis(path_, path_.AtW(correction.w0));
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      const VekFrFArc& arc = profiles_[i]->GetArc(int(a));
      std::vector<VekMathVector> moves;
      for (std::size_t s = 0; s < shares_[a].size(); ++s) {
        const double position = a + shares_[a][s];
        VekMathVector rate;
        bool on_guide = false;
        for (std::size_t g = 0; g < guides_.size(); ++g) {
          rate += Weight(g, position, s + 1 == shares_[a].size()).first * rates[g];
          const double gap = std::abs(position - guides_[g].position);
          on_guide = on_guide || gap < 1e-9 || (master_->IsClosed() && std::abs(gap - double(shares_.size())) < 1e-9);
        }
        const std::optional<VekMathVector> normal = continuity.plane
                                                        ? std::optional(VekMathVector(continuity.plane->GetNormal()))
                                                        : arc.EvalSupportNormal(tables_[i][a].ToParam(shares_[a][s]));
        VekMathVector move;
        if (normal && !on_guide) {
          // A guide is held where it is; elsewhere the section may only change within its plane.
          const VekMathVector local_normal = axis.ToLocal(normal->Normalized());
          const VekMathVector across(local_normal.x, local_normal.y, 0);
          const double reach = across.Dot(local_normal);
          if (reach > 1e-6) move = -(rate.Dot(local_normal) / reach) * across;
        }
        moves.push_back(move);
      }
      // Slopes along the section, by differences between neighbouring samples of the arc.
      const std::vector<double>& shares = shares_[a];
      for (std::size_t s = 0; s < shares.size(); ++s) {
        const std::size_t low = s == 0 ? 0 : s - 1, high = std::min(s + 1, shares.size() - 1);
        const double span = (shares[high] - shares[low]) * master_lengths_[a];
        correction.rates.push_back({moves[s], (moves[high] - moves[low]) / span});
      }
    }
    return correction;
  }

  /// The weight of each guide's correction at a position on the section: 1 at the guide and 0 at the others, linear
  /// between them, and level beyond the outer ones. `from_left` picks the slope at a guide.
  std::pair<double, double> Weight(std::size_t g, double position, bool from_left) const {
    const std::size_t count = guides_.size();
    if (count == 1) return {1, 0};
    const double arcs = master_->GetNbCurves();
    const bool closed = master_->IsClosed();
    std::vector<double> at;
    for (const LoftGuide& guide : guides_) at.push_back(guide.position);
    const auto hat = [&](double x) -> std::pair<double, double> {
      const double centre = at[g];
      const double before = g > 0 ? at[g - 1] : closed ? at[count - 1] - arcs : -HUGE_VAL;
      const double after = g + 1 < count ? at[g + 1] : closed ? at[0] + arcs : HUGE_VAL;
      if (x < centre || (x == centre && from_left)) {
        if (x <= before) return {0, 0};
        if (std::isinf(before)) return {1, 0};
        return {(x - before) / (centre - before), 1 / (centre - before)};
      }
      if (x >= after) return {0, 0};
      if (std::isinf(after)) return {1, 0};
      return {(after - x) / (after - centre), -1 / (after - centre)};
    };
    if (!closed) {
      // Beyond the outer guides each keeps its own correction.
      if (g == 0 && position < at[0]) return {1, 0};
      if (g + 1 == count && position > at[count - 1]) return {1, 0};
      return hat(position);
    }
    std::pair<double, double> weight = hat(position);
    for (const double shift : {-arcs, arcs}) {
      const auto [value, slope] = hat(position + shift);
      weight.first += value;
      weight.second += slope;
    }
    return weight;
  }

  void HoldGuides(const SweepPlace& place, std::vector<SampleJet>& jets) const {
    const VekMathAxis axis = GetAxis(path_, place);
    // Each guide moves the section by its gap from the section itself, which with end conditions is not the
    // interpolation of the profiles' points alone.
    std::vector<VekMathVector> moves;
    for (const LoftGuide& guide : guides_) {
      const GuidePoint point = guide.track.At(place);
      moves.push_back(axis.ToLocal(point.point).AsVector() - SectionAt(jets, guide.position).first);
    }
    std::size_t sample = 0;
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      for (std::size_t s = 0; s < shares_[a].size(); ++s, ++sample) {
        const double position = a + shares_[a][s];
        const bool from_left = s + 1 == shares_[a].size();
        VekMathVector move, slope;
        for (std::size_t g = 0; g < guides_.size(); ++g) {
          const auto [value, derivative] = Weight(g, position, from_left);
          move += value * moves[g];
          slope += derivative * moves[g];
        }
        slope /= master_lengths_[a];
        jets[sample].point += move;
        jets[sample].slope += slope;
      }
    }
    const double w = path_.ToW(place);
    for (const EndCorrection& correction : end_corrections_) {
      // f(w0) = 0 and f'(w0) = 1; f and f' are 0 at the next profile.
      const double t = (w - correction.w0) / (correction.w1 - correction.w0);
      if (t <= 0 || t >= 1) continue;
      const double f = (w - correction.w0) * (1 - t) * (1 - t);
      for (std::size_t sample = 0; sample < correction.rates.size(); ++sample) {
        jets[sample].point += f * correction.rates[sample].point;
        jets[sample].slope += f * correction.rates[sample].slope;
      }
    }
    for (std::size_t g = 0; g < guides_.size(); ++g) {
      if (guides_[g].is_tangent) TurnIntoSupport(g, place, axis, jets);
    }
  }

  /// The place along the section of a position (arc index plus share), in its parameter.
  double ToSectionLength(double position) const {
    const int arc = std::clamp(int(position), 0, int(master_lengths_.size()) - 1);
    double length = 0;
    for (int a = 0; a < arc; ++a) length += master_lengths_[a];
    return length + (position - arc) * master_lengths_[arc];
  }

  /// The point and the derivative of the section along its parameter at a position, from its Hermite arcs.
  std::pair<VekMathVector, VekMathVector> SectionAt(std::span<const SampleJet> jets, double position) const {
    const std::size_t a = std::clamp<std::size_t>(std::size_t(std::max(0.0, position)), 0, shares_.size() - 1);
    const double share = std::clamp(position - double(a), 0.0, 1.0);
    std::size_t offset = 0;
    for (std::size_t b = 0; b < a; ++b) offset += shares_[b].size();
    const std::vector<double>& shares = shares_[a];
    const std::size_t s =
        std::min<std::size_t>(std::ranges::upper_bound(shares, share) - shares.begin(), shares.size() - 1);
    const std::size_t first = s == 0 ? 0 : s - 1;
    const SampleJet &start = jets[offset + first], &end = jets[offset + first + 1];
    const double h = (shares[first + 1] - shares[first]) * master_lengths_[a];
    const double t = (share - shares[first]) / (shares[first + 1] - shares[first]);
    const VekMathVector p0 = start.point, d0 = start.slope * h, p1 = end.point, d1 = end.slope * h;
    const double t2 = t * t, t3 = t2 * t;
    const VekMathVector point =
        (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * d0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * d1;
    const VekMathVector tangent =
        ((6 * t2 - 6 * t) * p0 + (3 * t2 - 4 * t + 1) * d0 + (-6 * t2 + 6 * t) * p1 + (3 * t2 - 2 * t) * d1) / h;
    return {point, tangent};
  }

  VekMathVector SectionTangentAt(std::span<const SampleJet> jets, double position) const {
    return SectionAt(jets, position).second;
  }

  /// Turns the section about the point where it crosses a tangent guide, so that it crosses it in the tangent plane of
  /// the guide's support. The turn fades out towards the next guides, with its slope, so that they keep their points
  /// and tangents; at a profile, which lies on the supports, there is nothing to turn.
  void TurnIntoSupport(std::size_t g, const SweepPlace& place, const VekMathAxis& axis,
                       std::vector<SampleJet>& jets) const {
    const LoftGuide& guide = guides_[g];
    const GuidePoint crossing = guide.track.At(place);
    std::optional<VekMathVector> normal;
    if (guide.plane) {
      normal = VekMathVector(guide.plane->GetNormal());
    } else {
      normal = guide.track.GetGuide().GetArc(crossing.param.index).EvalSupportNormal(crossing.param.param);
    }
    if (!normal) ThrowUndefinedSection("a guide has a tangency condition but neither a support nor a plane");
    const VekMathVector local_normal = axis.ToLocal(normal->Normalized());
    // The section may only change within its plane, across the support.
    const VekMathVector across(local_normal.x, local_normal.y, 0);
    const double reach = across.Dot(local_normal);
    if (reach < 1e-6) ThrowUndefinedSection("the support of a guide lies in the section plane");
    const VekMathVector tangent = SectionTangentAt(jets, guide.position);
    const VekMathVector turn = -(tangent.Dot(local_normal) / reach) * across;
    if (turn.SquareNorm() == 0) return;

    const double total = ToSectionLength(double(shares_.size()));
    const double centre = ToSectionLength(guide.position);
    const bool closed = master_->IsClosed();
    const auto bound = [&](int step) {
      const std::size_t count = guides_.size();
      const std::size_t other = (g + count + step) % count;
      const bool exists = closed ? count > 1 : (step < 0 ? g > 0 : g + 1 < count);
      if (exists) {
        double at = ToSectionLength(guides_[other].position);
        if (step < 0 && at >= centre) at -= total;
        if (step > 0 && at <= centre) at += total;
        return at;
      }
      if (closed) return centre + step * total / 2;
      return step < 0 ? std::min(0.0, centre - 1e-9) : std::max(total, centre + 1e-9);
    };
    const double left = bound(-1), right = bound(1);
    // phi(x) = (x - centre) (1 - t^2)^2 with t the share of the way to the bound: phi' = 1 at the guide, and phi and
    // phi' are 0 at the bounds.
    const auto fade = [&](double x) -> std::pair<double, double> {
      if (closed) x = left + std::fmod(std::fmod(x - left, total) + total, total);
      const double width = x < centre ? centre - left : right - centre;
      const double t = (x - centre) / width;
      if (std::abs(t) >= 1) return {0, 0};
      const double b = (1 - t * t) * (1 - t * t);
      const double db = -4 * t * (1 - t * t) / width;
      return {(x - centre) * b, b + (x - centre) * db};
    };
    std::size_t sample = 0;
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      for (std::size_t s = 0; s < shares_[a].size(); ++s, ++sample) {
        const auto [value, slope] = fade(ToSectionLength(a + shares_[a][s]));
        jets[sample].point += value * turn;
        jets[sample].slope += slope * turn;
      }
    }
  }

  /// The area that the section encloses in the plane of the frame, by Gauss quadrature over its Hermite arcs.
  PlaneArea ComputeArea(std::span<const SampleJet> jets) const {
    static constexpr std::array<double, 4> kNodes = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                                                     0.8611363115940526};
    static constexpr std::array<double, 4> kWeights = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                                                       0.3478548451374538};
    double area = 0, mx = 0, my = 0;
    std::size_t offset = 0;
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      const double length = master_lengths_[a];
      for (std::size_t s = 0; s + 1 < shares_[a].size(); ++s) {
        const SampleJet &start = jets[offset + s], &end = jets[offset + s + 1];
        const double h = (shares_[a][s + 1] - shares_[a][s]) * length;
        const VekMathVector p0 = start.point, d0 = start.slope * h, p1 = end.point, d1 = end.slope * h;
        for (std::size_t q = 0; q < kNodes.size(); ++q) {
          const double t = (kNodes[q] + 1) / 2;
          const double t2 = t * t, t3 = t2 * t;
          const VekMathVector point =
              (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * d0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * d1;
          const VekMathVector speed =
              (6 * t2 - 6 * t) * p0 + (3 * t2 - 4 * t + 1) * d0 + (-6 * t2 + 6 * t) * p1 + (3 * t2 - 2 * t) * d1;
          const double weight = kWeights[q] / 2;
          const double da = (point.x * speed.y - point.y * speed.x) / 2;
          area += weight * da;
          mx += weight * da * 2 * point.x / 3;
          my += weight * da * 2 * point.y / 3;
        }
      }
      offset += shares_[a].size();
    }
    if (area == 0) return {0, VekMathPoint()};
    return {std::abs(area), VekMathPoint(mx / area, my / area, 0)};
  }

  /// Scales the section in its plane about its centre, to the area of the law.
  void ApplyArea(const SweepPlace& place, std::vector<SampleJet>& jets) const {
    const PlaneArea current = ComputeArea(jets);
    const double wanted = area_track_->At(place);
    if (wanted < 0 || current.value <= resolution_ * resolution_) {
      ThrowNoSection(path_, place, VekText("no section of the loft has the area ", wanted));
    }
    const double scale = std::sqrt(wanted / current.value);
    for (SampleJet& jet : jets) {
      for (int c = 0; c < 2; ++c) {
        jet.point[c] = current.centre[c] + scale * (jet.point[c] - current.centre[c]);
        jet.slope[c] *= scale;
      }
    }
  }

  /// The second derivatives of the section along its parameter, in frame coordinates, for each sample: those of its
  /// cubic Hermite arcs, averaged where two meet, except where it crosses a guide with curvature continuity. There it
  /// bends across the guide, within its plane, as the guide's support does in the direction of the section.
  std::vector<double> BendAtGuides(const SweepPlace& place, const VekMathAxis& axis,
                                   std::span<const SampleJet> jets) const {
    std::vector<double> seconds;
    std::size_t offset = 0;
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      const std::vector<double>& shares = shares_[a];
      const auto one_sided = [&](std::size_t s, bool at_start) {
        const SampleJet &start = jets[offset + s], &end = jets[offset + s + 1];
        const double h = (shares[s + 1] - shares[s]) * master_lengths_[a];
        const VekMathVector chord = end.point - start.point, d0 = start.slope, d1 = end.slope;
        if (at_start) return (6 * chord - h * (4 * d0 + 2 * d1)) / (h * h);
        return (-6 * chord + h * (2 * d0 + 4 * d1)) / (h * h);
      };
      for (std::size_t s = 0; s < shares.size(); ++s) {
        VekMathVector second;
        if (s == 0)
          second = one_sided(0, true);
        else if (s + 1 == shares.size())
          second = one_sided(s - 1, false);
        else
          second = (one_sided(s - 1, false) + one_sided(s, true)) / 2;
        Append(seconds, second);
      }
      offset += shares.size();
    }

    const double arcs = master_->GetNbCurves();
    for (const LoftGuide& guide : guides_) {
      if (!guide.is_curving) continue;
      const GuidePoint crossing = guide.track.At(place);
      const VekFrFArc& arc = guide.track.GetGuide().GetArc(crossing.param.index);
      if (!guide.plane && !arc.GetSupportCurve())
        ThrowUndefinedSection("a guide has a curvature condition but neither a support nor a plane");
      std::optional<VekMathVector> normal = guide.plane ? std::optional(VekMathVector(guide.plane->GetNormal()))
                                                        : arc.EvalSupportNormal(crossing.param.param);
      if (!normal) ThrowUndefinedSection("a guide has a curvature condition but neither a support nor a plane");
      const VekMathVector unit_normal = normal->Normalized();
      const VekMathVector local_normal = axis.ToLocal(unit_normal);
      std::size_t sample = 0;
      for (std::size_t a = 0; a < shares_.size(); ++a) {
        for (std::size_t s = 0; s < shares_[a].size(); ++s, ++sample) {
          const double position = a + shares_[a][s];
          const bool here = std::abs(position - guide.position) < 1e-9 ||
                            (master_->IsClosed() && std::abs(std::abs(position - guide.position) - arcs) < 1e-9);
          if (!here) continue;
          const VekMathVector tangent = jets[sample].slope;
          if (tangent.SquareNorm() == 0) ThrowUndefinedSection("a section stops where it crosses a guide");
          // n . P'' = k |P'|^2, with k the normal curvature of the support along the section; what is left free
          // changes only within the plane of the section, across its tangent.
          const double bending =
              guide.plane ? 0 : NormalCurvature(arc, crossing.param.param, axis.ToGlobal(tangent), unit_normal);
          VekMathVector across(-tangent.y, tangent.x, 0);
          if (across.SquareNorm() == 0) ThrowUndefinedSection("a section leaves its plane where it crosses a guide");
          across = across.Normalized();
          const double reach = across.Dot(local_normal);
          if (std::abs(reach) < 1e-6) ThrowUndefinedSection("the support of a guide lies in the section plane");
          VekMathVector second = At(seconds, 3 * sample);
          second += ((bending * tangent.SquareNorm() - second.Dot(local_normal)) / reach) * across;
          for (int c = 0; c < 3; ++c) seconds[3 * sample + c] = second[c];
        }
      }
    }
    return seconds;
  }

  /// The section from its samples: cubic Hermite arcs, or quintic ones where second derivatives are given.
  Section MakeSection(const VekMathAxis& axis, std::span<const SampleJet> jets, std::span<const double> seconds) const {
    Section section;
    std::size_t sample = 0;
    const int order = seconds.empty() ? 1 : 2;
    for (std::size_t a = 0; a < shares_.size(); ++a) {
      std::vector<double> parameters, values;
      parameters.reserve(shares_[a].size());
      values.reserve(shares_[a].size() * 3 * (order + 1));
      for (std::size_t s = 0; s < shares_[a].size(); ++s, ++sample) {
        parameters.push_back(shares_[a][s] * master_lengths_[a]);
        Append(values, axis.ToGlobal(VekMathPoint(jets[sample].point)).AsVector());
        Append(values, axis.ToGlobal(jets[sample].slope));
        if (order == 2) Append(values, axis.ToGlobal(At(seconds, 3 * sample)));
      }
      section.push_back(ToCurveData(VekHermiteSpline(parameters, values, 3, order)));
    }
    return section;
  }

  const SweepPath& path_;
  double resolution_;
  VekFrFCompositeCurveRef master_;
  VekRef<VekLaw> area_;
  std::optional<LawTrack> area_track_;
  double mesh_tolerance_ = 0;
  double approximation_tolerance_ = 0;
  std::array<bool, 2> relimited_ = {false, false};
  std::optional<GuideTrack> origin_;
  std::vector<VekFrFCompositeCurveRef> profiles_;  ///< Master first.
  std::vector<std::size_t> caller_order_;          ///< Input index of each profile in the caller's order.
  std::vector<std::size_t> order_;                 ///< Input index of each profile in the order along the spine.
  std::vector<double> ws_;                         ///< In the order along the spine.
  std::size_t rank_of_master_ = 0;
  std::vector<std::vector<LengthTable>> tables_;  ///< By input index, then arc.
  std::vector<std::vector<double>> shares_;       ///< By arc.
  std::vector<double> master_lengths_;            ///< By arc.
  std::vector<std::vector<double>> profile_points_;
  int dimension_ = 0;
  std::optional<VekSpline> across_;
  /// Where the skin interpolates the profiles' own poles; the rest of the sections' data is then unused.
  std::optional<PoleSkin> poles_;
  std::vector<LoftGuide> guides_;
  std::vector<EndCorrection> end_corrections_;
};

class LoftSweep final : public SweepBase<VekCrvCrvSweep> {
 public:
  LoftSweep(VekGeoFactory& factory, VekCrvCrvSweepInput input)
      : SweepBase(factory, input.guides.empty() ? nullptr : input.guides.front().Get()), input_(std::move(input)) {
    if (input_.profiles.empty()) ThrowUndefinedSection("a loft needs a profile");
    for (const VekFrFCompositeCurveRef& guide : input_.guides) RequireCurve(guide, "guide");
  }

  double GetProfileParameter(int index) override { return GetSections<LoftSections>().GetProfileParameter(index); }
  Area GetProfileArea(double w) override { return GetSections<LoftSections>().GetArea(w); }

 private:
  std::unique_ptr<SectionFunction> MakeSections(const SweepPath& path, const VekSweepSettings& settings) override {
    return std::make_unique<LoftSections>(path, input_, settings);
  }

  VekFrFMovingFrameRef MakeDefaultFrame() override {
    VekFrFImplicitSpine spine;
    for (const VekFrFCompositeCurveRef& profile : input_.profiles) spine.sections.emplace_back(profile);
    // The master was put first; the spine runs through the profiles in the caller's order.
    const std::size_t rank = std::min<std::size_t>(input_.master_profile_rank, spine.sections.size() - 1);
    std::rotate(spine.sections.begin(), spine.sections.begin() + 1, spine.sections.begin() + rank + 1);
    spine.guides = input_.guides;
    spine.relimited = input_.relimited;
    for (const int side : {0, 1}) {
      if (input_.profile_continuities[side].plane)
        spine.end_tangencies[side] = VekFrFImplicitSpine::EndTangency{input_.profile_continuities[side].plane};
    }
    return CreateOrthoMovingFrame(*CreateImplicitSpine(Engine().GetFactory(), spine));
  }

  void ReplaceProfile(const VekFrFCompositeCurve& profile) override {
    // The sections only read it.
    input_.profiles.front() = const_cast<VekFrFCompositeCurve*>(&profile);
  }

  VekCrvCrvSweepInput input_;
};

}  // namespace
}  // namespace vek::freeform

std::unique_ptr<VekCrvCrvSweep> CreateCrvCrvSweep(VekGeoFactory& factory, VekCrvCrvSweepInput input) {
  if (input.solver) return vek::freeform::CreateSolvedSweep(factory, std::move(input));
  return std::make_unique<vek::freeform::LoftSweep>(factory, std::move(input));
}
