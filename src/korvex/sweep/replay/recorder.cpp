#include "sweep/replay/recorder.h"

#include <vek/geometry/laws/law_utilities.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <limits>

#include "sweep/core/sweep.h"
#include "sweep/replay/record.h"

namespace korvex::sweep {
namespace {

std::vector<const VekGeometry*> ListObjects(const Record& record, const VekSweepSolidOptions& solid) {
  std::vector<const VekGeometry*> objects;
  const auto add = [&](const auto& list) { objects.insert(objects.end(), list.begin(), list.end()); };
  add(record.profiles);
  for (const Continuity& continuity : record.profile_continuities) objects.push_back(continuity.support);
  for (const GuideInput& guide : record.guides) objects.push_back(guide.object);
  for (const Continuity& continuity : record.guide_continuities)
    objects.insert(objects.end(), {continuity.support.Get(), continuity.angle.Get()});
  objects.insert(objects.end(), {record.spine.Get(), record.reference_element.Get()});
  for (const LawInput& input : record.laws) objects.push_back(input.law);
  add(record.limiting_elements);
  add(record.coupling_guides);
  objects.insert(objects.end(), {record.origin_guide.Get(), record.origin_guide_reference.Get()});
  add(record.cut_starts);
  add(record.cut_ends);
  objects.push_back(solid.trim);
  for (const std::optional<VekSweepLimit>& limit : solid.limits) {
    if (limit) objects.insert(objects.end(), {limit->limit.Get(), limit->propagation_body.Get()});
  }
  return objects;
}

}  // namespace

bool KeepsRecordingOf(std::string_view id) {
  const std::string* kept = VekNoxReplayRecord::GetKeepName();
  return kept && *kept == id;
}

void Recorder::RequireDefinitionOfInputAndOutputObjects() {
  forms_.clear();  // The caller may have edited a law since they were made.
  for (const VekGeometry* object : ListObjects(MakeRecord(sweep_), sweep_.GetSolidOptions())) {
    if (object) sweep_.owner.AddInputObject(object);
  }
  VekSweepSolverEngine* engine = sweep_.inputs.solver ? sweep_.inputs.solver->GetSweepSolverEngine() : nullptr;
  if (engine) engine->AddAllInputObjects([&](const VekGeometry* object) { sweep_.owner.AddInputObject(object); });
}

template <class Make>
VekGeometry* Recorder::FindOrMakeForm(const VekGeometry& given, Make make) {
  const auto known = std::ranges::find_if(forms_, [&](const Form& form) { return form.given.Get() == &given; });
  if (known != forms_.end()) return known->streamable;
  const VekFactoryScope scratch(sweep_.factory);
  return forms_.emplace_back(&given, make()).streamable;
}

VekLaw* Recorder::GetStreamableLaw(const LawInput& input) {
  if (!input.law || !input.in_degrees) return input.law;
  return FindOrMakeForm(*input.law,
                        [&] { return VekLawUtilities(sweep_.factory).ScaleALaw(*input.law, VekDegreesToRadians(1)); })
      ->As<VekLaw>();
}

VekGeometry* Recorder::GetStreamableSupportBody(VekGeometry* support) {
  const VekBody* body = VekCast<VekBody>(support);
  if (!body || body->GetDomains().size() <= 1) return support;
  const auto& domains = body->GetDomains();
  const auto first = std::ranges::find_if(domains, [](const VekDomain* domain) { return domain->GetDimension() >= 2; });
  if (first == domains.end()) return support;
  return FindOrMakeForm(*body, [&] { return VekBody::Create(**first); });
}

void Recorder::StoreEvent(EventId id, std::initializer_list<double> values) {
  if (sweep_.calls.GetDepth() == 1) AddEvent({id, values});
}

void Recorder::AddEvent(Event event) {
  // A recording counts its events in a short, and holds finite numbers only.
  const bool is_finite = std::ranges::all_of(event.values, [](double value) { return std::isfinite(value); });
  if (is_finite && std::ssize(recorded_events_) < std::numeric_limits<short>::max())
    recorded_events_.push_back(std::move(event));
}

bool Recorder::ReplaysEvents() const {
  const bool is_asked =
      sweep_.calls.context == CallingContext::kEventsReplay || KeepsRecordingOf("FrFTopologicalSweepEvents");
  return is_asked && NeedsEventsReplay(events_to_execute);
}

}  // namespace korvex::sweep
