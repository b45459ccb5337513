/*
 * Gathers the guides, slopes and laws of a sweep into objects that can be read at any place of the
 * path, and answers what the section kinds ask about them. The constructor samples the stations
 * and wraps the inputs once. A kind then checks through Has, AllowOnly and RequireCurves that the
 * combination suits it. AddBreaks and LawJumps serve the sweep along the path: they collect the
 * knots and the jumps that the inputs bring.
 */
#include "freeform/swept/sections/section_inputs.h"

#include <algorithm>

namespace vek::freeform {
namespace {

// The order must match that of Extra, since AllowOnly casts an index into this table to the
// enumerator: 3 is kCurvature.
constexpr const char* kExtraNames[] = {
    "a middle guide",      "a functional guide", "a slope",   "curvature continuity", "an angle law",   "a radius law",
    "a second radius law", "a length law",       "a rho law", "a limiting element",   "the cone option"};

std::vector<LawTrack> Track(const SweepPath& path, const std::vector<VekRef<VekLaw>>& laws) {
  std::vector<LawTrack> tracks;
  for (const VekLaw* law : laws) tracks.emplace_back(path, law);
  return tracks;
}

// A law that is constantly 0 counts as not given; one that varies and passes through 0 does count.
bool IsNotZero(const VekRef<VekLaw>& law) { return law && !(law->IsConstant() && law->Eval(0) == 0); }

// The rho track is listed even when it has no law. The angle laws of the slopes are not listed, so
// callers handle them separately.
std::vector<const LawTrack*> ListLaws(const SectionInputs& inputs) {
  std::vector<const LawTrack*> laws = {&inputs.rho};
  for (const std::vector<LawTrack>* group : {&inputs.angles, &inputs.radii, &inputs.lengths}) {
    for (const LawTrack& law : *group) laws.push_back(&law);
  }
  return laws;
}

}  // namespace

SectionInputs::SectionInputs(const SweepPath& path, const VekCanonicProfileSweepInput& given)
    : path(path),
      given(given),
      stations(SampleStations(path)),
      angles(Track(path, given.angles)),
      radii(Track(path, given.radii)),
      lengths(Track(path, given.lengths)),
      rho(path, given.rho) {
  // The limits must be complete before the slopes, which look up their guide here. Pointers to
  // them are handed out later, so the vector must not grow after construction.
  for (const VekSectionGuide& guide : given.limit_guides) limits.emplace_back(path, guide, given);
  if (given.middle_guide) middle.emplace(path, *given.middle_guide, given);
  if (given.functional_guide) functional.emplace(path, *given.functional_guide, given);
  for (const int side : {0, 1}) {
    if (!given.slopes[side]) continue;
    // Slope 0 belongs to the first limit guide and slope 1 to the last, so with one guide only
    // slope 0 is accepted.
    if (std::ssize(limits) <= side) ThrowUndefinedSection("a slope has no limit guide");
    slopes[side].emplace(path, side == 0 ? limits.front() : limits.back(), *given.slopes[side], given);
  }
}

bool SectionInputs::Has(Extra extra) const {
  switch (extra) {
    case kMiddle:
      return middle.has_value();
    case kFunctional:
      return functional.has_value();
    case kSlopes:
      return slopes[0] || slopes[1];
    case kCurvature:
      return std::ranges::any_of(slopes, [](const auto& slope) { return slope && slope->GetContinuity() > 1; });
    case kAngles:
      return std::ranges::any_of(given.angles, IsNotZero);
    case kRadius:
      return !radii.empty();
    case kSecondRadius:
      return radii.size() > 1;
    case kLengths:
      return std::ranges::any_of(given.lengths, IsNotZero);
    case kRho:
      return rho.HasLaw();
    case kLimiters:
      // When the plane follows the reference, the elements do not count as limiters: the plane is
      // placed by the last limit guide instead.
      return !given.limit_plane_follows_reference &&
             std::ranges::any_of(given.limiting_elements, [](const auto& element) { return element != nullptr; });
    case kCone:
      return given.cone;
  }
  return false;
}

// Some extras imply others. A section that takes two radii must allow both kRadius and
// kSecondRadius, and one that takes curvature must allow kSlopes too.
void SectionInputs::AllowOnly(std::string_view section, std::initializer_list<Extra> allowed) const {
  for (int index = 0; index < std::ssize(kExtraNames); ++index) {
    const auto extra = static_cast<Extra>(index);
    if (Has(extra) && std::ranges::find(allowed, extra) == allowed.end()) {
      ThrowUndefinedSection(VekText(section, " has no use for ", kExtraNames[index]));
    }
  }
}

void SectionInputs::RequireCurves(std::string_view section) const {
  if (!std::ranges::all_of(limits, &SectionGuide::GetCurve) || (middle && !middle->GetCurve())) {
    ThrowUndefinedSection(VekText("the guides of ", section, " must be wires"));
  }
}

// A null reference is passed on as it is; the slope then falls back on the support of the guide,
// or throws if there is none. Without an angle law the angle is 0.
SectionSlope SectionInputs::MakeReferenceSlope(const SectionGuide& guide, bool with_angle) const {
  VekSectionSlope slope;
  slope.element = given.reference;
  if (with_angle && !given.angles.empty()) slope.angle = given.angles.front();
  return {path, guide, std::move(slope), given};
}

std::vector<const SectionGuide*> SectionInputs::GetGuidesOnSection() const {
  std::vector<const SectionGuide*> guides;
  for (const SectionGuide& guide : limits) guides.push_back(&guide);
  if (!middle) return guides;
  if (limits.size() != 2) ThrowUndefinedSection("a middle guide lies between two limit guides");
  guides.insert(guides.begin() + 1, &*middle);
  return guides;
}

double SectionInputs::FindSense(const SectionSlope& slope, const SectionGuide& from, const SectionGuide& to) const {
  double agreement = 0;
  for (const SweepPlace& place : stations) {
    const GuidePoint at = from.At(place);
    agreement += slope.GetDirection(place, at).Dot((to.PointAt(place) - at.point).Normalized());
  }
  // The sum is of cosines, one per station, so this asks whether their mean is clearly negative: a
  // mean of -0.5 gives -1, while a slope square to the chords gives +1 whatever the rounding. One
  // sense holds for the whole sweep, so the sections do not flip midway.
  return agreement < -path.GetTolerance().SmallAngle() * std::ssize(stations) ? -1 : 1;
}

void SectionInputs::AddBreaks(int arc, std::vector<VekKnot>& breaks) const {
  // Without section planes a slope takes the guide's tangent as its axis, so a break in that
  // tangent breaks the section. The middle and functional guides lend only their points, hence
  // their order 0.
  const int order = given.no_spine && Has(kSlopes) ? 1 : 0;
  for (const SectionGuide& guide : limits) guide.AddBreaks(arc, breaks, order);
  if (middle) middle->AddBreaks(arc, breaks, 0);
  if (functional) functional->AddBreaks(arc, breaks, 0);
  for (const std::optional<SectionSlope>& slope : slopes) {
    if (slope) slope->AddBreaks(arc, breaks);
  }
  for (const LawTrack* law : ListLaws(*this)) law->AddBreaks(arc, breaks);
}

bool SectionInputs::LawJumps(const SweepPlace& before, const SweepPlace& after) const {
  // The tolerance is absolute for values up to 1 and relative beyond: at 1000 it is a thousand
  // times wider.
  const auto differ = [](double a, double b) {
    return std::abs(a - b) > VekMathLooseEpsilon * std::max(1.0, std::abs(a));
  };
  return std::ranges::any_of(ListLaws(*this),
                             [&](const LawTrack* law) { return differ(law->At(before), law->At(after)); }) ||
         std::ranges::any_of(slopes, [&](const auto& slope) {
           return slope && differ(slope->GetAngle(before), slope->GetAngle(after));
         });
}

}  // namespace vek::freeform
