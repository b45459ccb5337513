#include "sweep/core/inputs.h"

#include <korvex/services/debug_switches.h>
#include <vek/base/output.h>
#include <vek/freeform/swept/section_solver_engine.h>
#include <vek/geometry/laws/composite_law.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/topology/body.h>
#include <vek/topology/vertex.h>

#include <algorithm>

#include "sweep/core/env_settings.h"
#include "sweep/core/errors.h"
#include "sweep/core/naming.h"

namespace korvex::sweep {
namespace {

const char* RoleName(GuideType type) {
  constexpr const char* kNames[] = {"LimitGuide_",  "MiddleGuide_", "FunctionalGuide_",
                                    "CenterGuide_", "FirstSlope_",  "LastSlope_"};
  return kNames[static_cast<int>(type) - 1];
}

// The power of the model's scale that the values of a law follow. The length laws of a blend are tensions.
int ScaleExponent(LawType type, VekFrFTopologicalSweepType sweep_type) {
  if (type == LawType::kArea) return 2;
  return type == LawType::kRadius || (type == LawType::kLength && sweep_type != kVekSweepBlend) ? 1 : 0;
}

template <class T>
T* Traced(T* object, const char* role) {
  if (object && GetFrFTopologicalSweepEnvSettings().level1_traces) {
    VekNoxOutput::GetOut() << role << " tag=" << object->GetPersistentTag() << '\n';
  }
  return object;
}

// Entries of one type are replaced in place and in order; those of other types keep their order.
template <class Entry, class Type>
void ListDataRedefinition(std::vector<Entry>& entries, Type type, const std::vector<Entry>& replacements) {
  std::vector<Entry> merged;
  auto next = replacements.begin();
  for (const Entry& entry : entries) {
    if (entry.type != type) {
      merged.push_back(entry);
    } else if (next != replacements.end()) {
      merged.push_back(*next++);
    }
  }
  merged.insert(merged.end(), next, replacements.end());
  entries = std::move(merged);
}

void ReportFakeCompositeLaw(const VekLaw& law) {
  veknoxerror();
  VekNoxOutput& out = VekNoxOutput::GetOut();
  out << "Topological sweep operator called with a fake compositelaw, illegal and dangerous cast of "
      << law.GetClassName()
      << ". Use conversion through VekTarnLawUtilities::ConvertToCompositeLaw, or interface with VekLaw\n";
  if (IsKorvexSwitchOn(VekKorvexSwitch::kFakeCompositeLaw))
    out << "No forced MLK because fake composite law declared by zap\n";
}

}  // namespace

Inputs::Inputs(VekFrFTopologicalSweepType sweep_type, const VekListPtrVekGeometry& first_guides,
               const VekListPtrVekGeometry& sweep_profiles)
    : type(sweep_type), circle_guide_is_provisional_(type == kVekSweepCircle && first_guides.Size() == 1) {
  const GuideType section_role = circle_guide_is_provisional_ ? GuideType::kMiddle : GuideType::kLimit;
  GuidesRedefinition(HasComputedSection() ? section_role : GuideType::kCenter, &first_guides);
  if (!guides.empty()) automatic_spine = guides.front().object;
  for (VekGeometry* profile : sweep_profiles) profiles.push_back({Traced(profile, "Profile"), {}});
}

Inputs::~Inputs() = default;

void Inputs::GuidesRedefinition(GuideType role, const VekListPtrVekGeometry* new_guides) {
  std::vector<GuideInput> replacements;
  for (VekGeometry* guide : new_guides ? new_guides->Items() : std::vector<VekGeometry*>()) {
    replacements.push_back({Traced(guide, "Guide"), role});
  }
  const bool numbers_matter =
      std::ranges::any_of(guide_continuities, [](const Continuity& c) { return c.support.Get(); });
  // Guides of the role are renumbered or dropped, even by an empty list; only new ones may be appended.
  if (numbers_matter && CountGuides(role) > 0) {
    ThrowInternalError("guides cannot be replaced once a continuity condition refers to them by number");
  }
  for (int number = 0; const GuideInput& guide : replacements) {
    PutObjectName(VekCast<VekBody>(guide.object.Get()), RoleName(role), ++number);
  }
  ListDataRedefinition(guides, role, replacements);
}

void Inputs::SetSteeringGuides(GuideType role, const VekListPtrVekGeometry* new_guides, const LevelFlags& levels) {
  const bool had_guides = !guides.empty();
  SettleLoneCircleGuide(role, new_guides);
  GuidesRedefinition(role, new_guides);
  if (!levels.automatic_spine_follows_guides) return;
  if (!IsAGuide(automatic_spine)) automatic_spine = nullptr;
  if (!had_guides && !guides.empty() && !spine && !spine_is_implicit) automatic_spine = guides.front().object;
}

void Inputs::SettleLoneCircleGuide(GuideType redefined, const VekListPtrVekGeometry* new_guides) {
  if (!circle_guide_is_provisional_ || !new_guides || new_guides->IsEmpty()) return;
  circle_guide_is_provisional_ = false;
  const bool is_listed = new_guides->Locate(guides.front().object) != 0;
  if (is_listed == (redefined == GuideType::kLimit)) guides.front().type = GuideType::kLimit;
}

void Inputs::LawsRedefinition(LawType role, std::span<VekLaw* const> new_laws, bool in_degrees) {
  std::vector<LawInput> replacements;
  for (VekLaw* law : new_laws) {
    if (law)
      VekLawUtilities::SetScaleOption(*law, ScaleExponent(role, type), 0, VekLawUtilities::ScaleOptionMode::kUnlessSet);
    replacements.push_back({Traced(law, "Law"), role, in_degrees});
  }
  ListDataRedefinition(laws, role, replacements);
}

void Inputs::CompositeLawsRedefinition(LawType role, std::span<VekCompositeLaw* const> new_laws, bool in_degrees) {
  const std::vector<VekLaw*> plain(new_laws.begin(), new_laws.end());
  for (const VekLaw* law : plain) {
    if (law && !law->As<VekCompositeLaw>()) ReportFakeCompositeLaw(*law);
  }
  LawsRedefinition(role, plain, in_degrees);
}

void Inputs::SetGeneralizedGuideContinuityCondition(int guide, VekGeometry* support, VekLaw* angle, int condition) {
  // A condition may come before its guide does, but not so far ahead that the list would swallow the memory.
  constexpr int kMostGuides = 1 << 16;
  if (guide < 1 || guide > kMostGuides) ThrowInternalError(VekText("there is no guide ", guide));
  if (angle) VekLawUtilities::SetScaleOption(*angle, 0, 0, VekLawUtilities::ScaleOptionMode::kUnlessSet);
  guide_continuities.resize(std::max<std::size_t>(guide_continuities.size(), guide));
  guide_continuities[guide - 1] = {condition, Traced(support, "Guide continuity geometry"), angle};
  PutObjectName(support, "GuideContinuityCondition_", guide);
}

void Inputs::SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support, VekLaw* angle) {
  if (limit_guide == 1 && std::exchange(circle_guide_is_provisional_, false)) guides.front().type = GuideType::kLimit;
  const std::vector<GuideInput> ordered = OrderGuidesByType();
  int limits_seen = 0;
  const auto guide = std::ranges::find_if(ordered, [&](const GuideInput& input) {
    return input.type == GuideType::kLimit && ++limits_seen == limit_guide;
  });
  if (guide == ordered.end()) ThrowInternalError(VekText("there is no limit guide ", limit_guide));
  if (VekCast<VekBody>(support)) {
    const VekListPtrVekGeometry slope = {support};
    GuidesRedefinition(limit_guide == 1 ? GuideType::kFirstSlope : GuideType::kLastSlope, &slope);
  }
  SetGeneralizedGuideContinuityCondition(static_cast<int>(guide - ordered.begin()) + 1, support, angle,
                                         kVekSweepPointContinuity);
}

// The profiles are fixed when the sweep is made, so a number beyond them is accepted, as the conditions and
// orientations extend up to it, but names no profile that a run reads. Only a number below 1 is an error.
ProfileInput& Inputs::RequireProfile(int number) {
  if (number < 1 || number > GetNbProfilesToUse()) ThrowInternalError(VekText("there is no profile ", number));
  return profiles[number - 1];
}

void Inputs::SetProfileContinuityCondition(int profile, VekGeometry* support, int condition) {
  ProfileInput& input = RequireProfile(profile);
  input.continuity = {condition, Traced(support, "Profile continuity geometry"), nullptr};
  PutObjectName(support, "ProfileContinuityCondition_", profile);
}

void Inputs::SetProfileOrientation(int profile, int orientation) { RequireProfile(profile).orientation = orientation; }

void Inputs::SetSpine(VekBody* new_spine, bool implicit) {
  spine = implicit ? nullptr : Traced(new_spine, "Spine");
  spine_is_implicit = implicit;
  if (spine || implicit) automatic_spine = nullptr;
  PutObjectName(spine, "Spine");
}

void Inputs::SetReferenceElement(VekGeometry* element) {
  reference_element = Traced(element, "Reference element");
  PutObjectName(element, "ReferenceElement");
}

void Inputs::SetLimitingElements(int count, VekGeometry** elements) {
  limiting_elements.clear();
  for (int i = 0; elements && i < count; ++i) limiting_elements.emplace_back(Traced(elements[i], "Limiting element"));
}

void Inputs::SetCouplingGuides(const VekListPtrVekGeometry* new_guides) {
  std::vector<VekRef<VekBody>> bodies;
  for (VekGeometry* guide : new_guides ? new_guides->Items() : std::vector<VekGeometry*>()) {
    if (guide && !guide->As<VekBody>())
      VekThrowInput(VekKorvexInputError::kInvalidType, {"VekFrFTopologicalSweep", "VekBody"});
    if (guide) bodies.emplace_back(Traced(guide->As<VekBody>(), "Coupling guide"));
  }
  coupling_guides = std::move(bodies);
}

void Inputs::ChooseOriginGuide(VekBody* guide, VekGeometry* element) {
  origin_guide = guide;
  origin_guide_reference = Traced(element, "ReferenceElementForOriginGuide");
  PutObjectName(element, "ReferenceElementForOriginGuide");
}

void Inputs::SetAreasToEliminate(const VekListPtrVekVertex& starts, const VekListPtrVekVertex& ends,
                                 std::span<const int> fill_options) {
  if (starts.Size() != ends.Size()) ThrowInternalError("each area to eliminate needs a start and an end");
  areas_to_eliminate.clear();
  for (int i = 1; i <= starts.Size(); ++i) {
    areas_to_eliminate.push_back(
        {starts[i], ends[i], i <= std::ssize(fill_options) ? std::optional(fill_options[i - 1]) : std::nullopt});
  }
}

void Inputs::SetSectionSolverEnginePrivate(VekSectionSolverEngine* engine, bool owned) {
  if (engine == owned_solver_.get()) static_cast<void>(owned_solver_.release());
  owned_solver_.reset(owned ? engine : nullptr);
  solver = engine;
}

std::vector<GuideInput> Inputs::OrderGuidesByType() const {
  std::vector<GuideInput> ordered = guides;
  std::ranges::stable_partition(ordered, [](const GuideInput& guide) { return guide.type != GuideType::kFunctional; });
  return ordered;
}

Continuity Inputs::GetGuideContinuity(int guide) const {
  return guide <= std::ssize(guide_continuities) ? guide_continuities[guide - 1] : Continuity{};
}

int Inputs::GetNbGuidesToUse() const { return static_cast<int>(guides.size()) - CountGuides(GuideType::kFunctional); }

int Inputs::CountGuides(GuideType wanted) const {
  return static_cast<int>(std::ranges::count(guides, wanted, &GuideInput::type));
}

std::vector<LawInput> Inputs::GetLaws(LawType wanted) const {
  std::vector<LawInput> found;
  std::ranges::copy_if(laws, std::back_inserter(found),
                       [&](const LawInput& input) { return input.law && input.type == wanted; });
  return found;
}

int Inputs::GetNbLaws(int type, VekRawCollPV* found) const {
  int count = 0;
  for (const LawInput& input : laws) {
    if (!input.law || static_cast<int>(input.type) != type) continue;
    ++count;
    if (found) found->Append(input.law.Get());
  }
  return count;
}

std::vector<VekGeometry*> Inputs::ListObjects() const {
  std::vector<VekGeometry*> objects;
  for (const ProfileInput& profile : profiles) objects.push_back(profile.object);
  for (const ProfileInput& profile : profiles) objects.push_back(profile.continuity.support);
  for (const GuideInput& guide : guides) objects.push_back(guide.object);
  for (const Continuity& continuity : guide_continuities)
    objects.insert(objects.end(), {continuity.support.Get(), continuity.angle.Get()});
  objects.insert(objects.end(), {spine.Get(), reference_element.Get()});
  for (const LawInput& input : laws) objects.push_back(input.law);
  for (VekGeometry* element : limiting_elements) objects.push_back(element);
  for (VekBody* guide : coupling_guides) objects.push_back(guide);
  objects.insert(objects.end(), {origin_guide.Get(), origin_guide_reference.Get()});
  for (const AreaToEliminate& area : areas_to_eliminate) objects.push_back(area.start);
  for (const AreaToEliminate& area : areas_to_eliminate) objects.push_back(area.end);
  return objects;
}

bool Inputs::IsStandardWith(int guide_count) const {
  return type == kVekSweepStandard && GetNbProfilesToUse() == 1 && GetNbGuidesToUse() == guide_count;
}

bool Inputs::IsALoftCase() const { return !HasComputedSection() && !IsAnUnspecCase() && !IsABiRailCase(); }

bool Inputs::IsAMiddleGuideCircleCase() const {
  return type == kVekSweepCircle && CountGuides(GuideType::kMiddle) > 0 && CountGuides(GuideType::kLimit) == 0;
}

bool Inputs::IsAGuide(const VekGeometry* object) const {
  return std::ranges::any_of(guides, [&](const GuideInput& guide) { return guide.object.Get() == object; });
}

}  // namespace korvex::sweep
