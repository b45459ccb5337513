/*
 * Exposes wire homogenization as an operator that delegates the work to a Homogenizer and the
 * workspace it holds. Construction fills that workspace and reads the wires, the setters then
 * write options into it, and RunOperator starts the computation. Some setters also work at once:
 * the moving frame builds a coupling, the cutting vertices are marked, and the guide wires arrange
 * the sections, so these depend on options set before them. Getters read either the setup or the
 * workspace that GetLatest returns. Most entry points go through InitCheck, so an error left
 * pending surfaces at the next such call.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/wire/wire_homogenization.h>
#include <vek/freeform/coupling/develop_coupling.h>

#include <utility>

#include "wire/homogenization/automatic_coupling.h"
#include "wire/homogenization/coupling.h"
#include "wire/homogenization/guide_intersection.h"
#include "wire/homogenization/homogenizer.h"
#include "wire/homogenization/matching.h"
#include "wire/homogenization/orientation.h"

using namespace korvex::homogenization;

namespace {

// A null array or a count of zero or less gives an empty list, so callers may leave the array out.
// Null elements keep their place, which keeps positions in parallel lists aligned.
template <class T>
std::vector<VekRef<T>> Hold(T* const* objects, int count) {
  if (!objects || count <= 0) return {};
  return {objects, objects + count};
}

template <class T>
std::optional<T> CopyOf(const T* value) {
  return value ? std::optional(*value) : std::nullopt;
}

// The caller owns the array and must release it with delete[]. An empty list gives null, not an
// array of length zero.
template <class T>
T* NewArray(const std::vector<T>& values) {
  if (values.empty()) return nullptr;
  T* const array = new T[values.size()];
  std::ranges::copy(values, array);
  return array;
}

// A null list means that the caller does not want this output.
void Give(const std::vector<int>& values, VekRawCollint* list) {
  if (list) *list = values;
}

/// Without sections there is nothing to work on, which is reported.
bool HasSections(const Workspace& space) {
  if (space.sections.empty()) VekNoxnull();
  return !space.sections.empty();
}

bool AvoidsTwist(const Workspace& space) {
  return space.options.develop.mode == static_cast<int>(VekFrFDevelopMode::kAvoidTwist);
}

// The static cast is valid only while the coupling is a develop coupling, which is why the mode is
// tested first. The coupling must already exist, because it is dereferenced without a test.
std::vector<VekRef<VekLaw>> MakeCouplingLaws(const Workspace& space) {
  if (!AvoidsTwist(space) || !space.levels.makes_coupling_laws) return {};
  const auto laws = static_cast<const VekFrFDevelopCoupling&>(*space.coupling).CreateLaws();
  return {laws.begin(), laws.end()};
}

}  // namespace

VekFrFWireHomogenization::VekFrFWireHomogenization(VekGeoFactory* factory, const VekTopData* top_data,
                                                   VekBody* const* wires, int nb_wires, VekBody* const* supports)
    : VekNoxOperator(factory), homogenizer_(std::make_unique<Homogenizer>()) {
  // The check has to come before the body below, which dereferences the top data to copy it and to
  // get its level.
  if (!top_data) VekThrow<VekTopOpInError>("TopOpInNull", "the wire homogenization has no top data");
  Workspace& space = homogenizer_->setup;
  space.factory = factory;
  space.top_data = *top_data;
  space.levels = {top_data->GetLevel()};
  space.options.wires = Hold(wires, nb_wires);
  // Supports are read with the count of the wires, so the array is either null or has one entry
  // for each wire.
  space.options.supports = Hold(supports, nb_wires);
  // Reading comes last because the factory, top data, levels and wires must already be in the
  // workspace.
  homogenizer_->ReadWires();
}

VekFrFWireHomogenization::~VekFrFWireHomogenization() {
  if (CheckNoxLevel(GetSoftwareConfiguration()) != 0) veknoxerror();
}

const VekString* VekFrFWireHomogenization::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekFrFWireHomogenization);
}

VekSoftwareConfiguration* VekFrFWireHomogenization::GetSoftwareConfiguration() const {
  return homogenizer_->setup.top_data.GetSoftwareConfiguration();
}

// The level flags are derived from the configuration, so both are replaced together. The sections
// read at construction are not read again.
void VekFrFWireHomogenization::SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) {
  homogenizer_->setup.top_data.SetSoftwareConfiguration(configuration);
  homogenizer_->setup.levels = {GetNoxLevel(configuration)};
}

// The exchange clears the pending error before it is thrown, so it is raised once and the
// following call gets through to the homogenizer.
Homogenizer& VekFrFWireHomogenization::InitCheck() {
  if (const auto error = std::exchange(homogenizer_->pending_error, nullptr)) error->Throw();
  return *homogenizer_;
}

void VekFrFWireHomogenization::SetVersion(int version) { InitCheck().setup.options.version.Set(version); }

// The reference wire goes into the same option that SetCuttingVertices overwrites, so the later of
// the two calls decides it.
void VekFrFWireHomogenization::SetHomogenizationType(int type, int reference_wire) {
  Options& options = InitCheck().setup.options;
  options.type = type;
  options.closure_wire = reference_wire;
}

void VekFrFWireHomogenization::SetMovingFrameType(VekMovingFrameType type, const VekMathDirection* normal_plane,
                                                  const VekMathDirection* viewing) {
  Workspace& space = InitCheck().setup;
  // A type outside this range is ignored without a message and leaves the earlier frame in place.
  // The test relies on the order of the enumerators.
  if (type < VekMovingFrameType::kParallelToPlane || type > VekMovingFrameType::kPseudoOrtho) return;
  // The directions are copied, so the caller's objects need not outlive the call. A null direction
  // is stored as absent.
  space.options.frame = {type, CopyOf(normal_plane), CopyOf(viewing)};
  if (HasSections(space)) CoupleByFrame(space);
}

void VekFrFWireHomogenization::SetCoupling(VekFrFCoupling* coupling) {
  Workspace& space = InitCheck().setup;
  space.options.has_user_coupling = true;
  AdoptCoupling(space, coupling);
}

void VekFrFWireHomogenization::SetListOfLimitingWires(int nb, const VekBody* const* wires, int mode, int master_guide) {
  LimitOptions& limits = InitCheck().setup.options.limits;
  limits.wires = Hold(wires, nb);
  // A mode that is neither the first nor the last limit becomes both limits.
  limits.mode = mode == kFirstLimit || mode == kLastLimit ? mode : kBothLimits;
  limits.master_guide = master_guide;
}

void VekFrFWireHomogenization::ForceMinMax(double min, double max) {
  InitCheck().setup.options.limits.forced_range = {min, max};
}

void VekFrFWireHomogenization::SetListOfLaws(int nb, VekLaw* const* laws, int force_closure, int no_scaling) {
  LawOptions& options = InitCheck().setup.options.laws;
  options.laws = Hold(laws, nb);
  // Null laws are dropped, so the stored list can be shorter than the count given.
  std::erase_if(options.laws, [](const VekLaw* law) { return !law; });
  // Both flags only accumulate: once a call has set one, a later call with 0 does not clear it,
  // although the laws themselves are replaced.
  options.force_closure |= force_closure != 0;
  options.no_scaling |= no_scaling != 0;
}

void VekFrFWireHomogenization::SetCuttingVertices(const VekList<VekVertex*>& vertices, int closing_vertex,
                                                  VekRawColldouble& params) {
  Workspace& space = InitCheck().setup;
  // The output is emptied before anything can return or throw, so the caller never sees parameters
  // of an earlier call.
  params.RemoveAll();
  if (!HasSections(space)) return;
  const VekFactoryScope scope(Factory());
  // This runs on the setup itself, before the copy is taken, so its effect remains even if the
  // marking fails.
  RequireCoupling(space);
  // The marking works on a copy that replaces the setup only at the end. If it throws, the earlier
  // cutting vertices and closure stay in force.
  Workspace marked = space;
  marked.options.cutting_vertices.assign(vertices.begin(), vertices.end());
  marked.options.closing_vertex = closing_vertex;
  // A positive closing vertex makes wire 1 the closure wire: 3 gives 1, while 0 gives 0.
  marked.options.closure_wire = closing_vertex > 0 ? 1 : 0;
  params = MarkCuttingVertices(marked);
  space = std::move(marked);
}

void VekFrFWireHomogenization::SetAutomaticCouplingMode(VekFrFWireHomogenization_AutomaticCouplingType mode,
                                                        bool force_error, bool firsts) {
  InitCheck().setup.options.automatic = {mode, force_error, firsts};
}

void VekFrFWireHomogenization::SetSnappingParameters(double value, bool absolute, bool iterative) {
  InitCheck().setup.options.snapping = {true, value, absolute, iterative};
}

void VekFrFWireHomogenization::SetImposedPointMode(int mode, const int* relimitation_modes,
                                                   const int* section_numbers) {
  DevelopOptions& develop = InitCheck().setup.options.develop;
  // Assigning the whole structure resets the other fields, so an array left out now does not keep
  // the values of an earlier call.
  develop = {mode};
  if (relimitation_modes) develop.relimitation_modes = {relimitation_modes[0], relimitation_modes[1]};
  // Section numbers arrive counted from 1 and are stored from 0, so 1 and 3 become 0 and 2. Each
  // array given must have two entries.
  if (section_numbers) develop.sections = {section_numbers[0] - 1, section_numbers[1] - 1};
}

void VekFrFWireHomogenization::SetListOfIntersectWires(int nb_guides, const VekBody* const* guides,
                                                       const VekBody* spine, const VekRawCollint* base_orientations,
                                                       int nb_coupling_wires, const VekBody* const* coupling_wires,
                                                       const double* tolerance, VekRawCollint* guide_orientations,
                                                       int* spine_orientation, VekRawCollint* wire_orientations,
                                                       VekRawCollint* guide_ranks, VekRawCollint* section_flags) {
  Homogenizer& state = InitCheck();
  Workspace& space = state.setup;
  if (!HasSections(space)) return;
  GuideOptions& options = space.options.guides;
  // Every guide option is replaced except the request to compute orientations, which is read from
  // the old value and carried over.
  options = {
      true,         Hold(guides, nb_guides),      Hold(coupling_wires, nb_coupling_wires), spine, CopyOf(tolerance),
      std::nullopt, options.computes_orientations};
  // The list is fitted to the sections: with three sections, five orientations lose the last two,
  // and two are padded with a 0.
  if (base_orientations) options.base_orientations.emplace(base_orientations->Items()).resize(space.sections.size());

  Arrangement arrangement;
  // The error is caught so that the failure can be recorded before it is thrown again. Inside, the
  // laws come last because they are made from the coupling. The twist-avoiding mode skips the
  // automatic coupling.
  const VekRef<VekError> error = VekCatch([&] {
    const VekFactoryScope scope(Factory());
    arrangement = IntersectWithGuides(space);
    if (!AvoidsTwist(space)) CoupleAutomatically(space);
    state.coupling_laws = MakeCouplingLaws(space);
  });
  // RunOperator tests this flag, so it must be set before the Run below. A later call that
  // succeeds clears it.
  state.guides_failed = error.Get() != nullptr;
  if (error) {
    Run();  // It does nothing but let the failure be recorded.
    error->Throw();
  }
  Give(arrangement.guide_orientations, guide_orientations);
  Give(arrangement.section_orientations, wire_orientations);
  Give(arrangement.guide_ranks, guide_ranks);
  Give(arrangement.section_flags, section_flags);
  // The caller's value stays as it was when no spine orientation was found, so it should be
  // initialised beforehand.
  if (spine_orientation && arrangement.spine_orientation) *spine_orientation = *arrangement.spine_orientation;
  state.section_ws = std::move(arrangement.section_ws);
}

int VekFrFWireHomogenization::RunOperator() {
  // This test precedes InitCheck, so a failed arrangement is reported under its own identifier
  // before a pending error can be thrown.
  if (homogenizer_->guides_failed) {
    return Refuse(1, "TopOpIntWireHomogenizationGuides",
                  "the sections could not be arranged along the guides when the operator was set up");
  }
  if (!HasSections(InitCheck().setup)) {
    return Refuse(1, "TopOpInWireHomogenizationNoSection", "there is no section wire to homogenize");
  }
  homogenizer_->Run();
  return 0;
}

int VekFrFWireHomogenization::GetNumberOfWires() const {
  return static_cast<int>(homogenizer_->setup.options.wires.size());
}

VekBody** VekFrFWireHomogenization::GetResult() {
  const std::vector<VekBody*> results = homogenizer_->GetResults();
  for (std::size_t i = 0; i < results.size(); ++i) {
    // A result may be null or the input wire itself. Only a body that differs from the input at
    // the same position is claimed.
    if (results[i] && results[i] != homogenizer_->setup.options.wires[i].Get()) Factory().Claim(results[i]);
  }
  return NewArray(results);
}

void VekFrFWireHomogenization::GetMinWMaxW(double& min, double& max) const {
  const Workspace& space = homogenizer_->GetLatest();
  // Without limits the answer is 0 to 1, because the stored range starts out unbounded on both
  // sides.
  min = space.options.Limits() ? space.range.low : 0;
  max = space.options.Limits() ? space.range.high : 1;
}

void VekFrFWireHomogenization::GetRelimitationStatus(int*& status) {
  // There is one entry for each input wire, so the array keeps its size and holds zeros when no
  // section could be read.
  std::vector<int> statuses(GetNumberOfWires());
  std::ranges::transform(InitCheck().GetLatest().sections, statuses.begin(), &Section::is_relimited);
  status = NewArray(statuses);
}

void VekFrFWireHomogenization::GetReportedParameters(double*& params, int& nb) {
  const std::vector<double>& matched = InitCheck().GetLatest().matched_parameters;
  nb = static_cast<int>(matched.size());
  // With no matched parameters the pointer is left untouched, so the caller must test the count
  // before using it.
  if (nb > 0) params = NewArray(matched);
}

void VekFrFWireHomogenization::ComputeWiresOrientations(VekRawCollint& orientations) {
  Workspace& space = InitCheck().GetLatest();
  RequireCoupling(space);
  // The full qualification is needed, since the plain name would find this method and not the
  // function of the namespace.
  orientations = korvex::homogenization::ComputeWiresOrientations(space);
}

std::vector<std::optional<double>> VekFrFWireHomogenization::GetSectionWs() const { return homogenizer_->section_ws; }

int VekFrFWireHomogenization::GetGoodProfileNumber() {
  const std::vector<Section>& sections = InitCheck().setup.sections;
  const auto good = std::ranges::find_if(sections, &Section::is_good_profile);
  // The number counts from 1, and 0 means none: a good profile at index 2 gives 3.
  return good == sections.end() ? 0 : static_cast<int>(good - sections.begin()) + 1;
}

// The lists are parallel: the entries appended in one pass of the loop describe the same vertex.
// Nothing is cleared, so earlier contents stay in front, and a null list is skipped.
void VekFrFWireHomogenization::GetNonCoupledVertices(VekRawCollint* passes, VekRawCollint* spans, VekRawCollint* wires,
                                                     VekRawCollint* ranks, VekList<VekVertex*>* vertices) {
  for (const NonCoupledVertex& left_out : InitCheck().setup.non_coupled) {
    if (passes) passes->Append(left_out.pass);
    if (spans) spans->Append(left_out.span);
    if (wires) wires->Append(left_out.section);
    if (ranks) ranks->Append(left_out.rank);
    if (vertices) vertices->Append(left_out.vertex.Get());
  }
}

void VekFrFWireHomogenization::GetCoupling(VekFrFCoupling*& coupling) {
  Workspace& space = InitCheck().GetLatest();
  RequireCoupling(space);
  // The pointer is handed out without a claim, unlike the laws of GetCouplingLaw.
  coupling = space.coupling;
}

VekLaw** VekFrFWireHomogenization::GetCouplingLaw(int& nb) {
  // The laws are taken out of the homogenizer, so a second call gives a count of 0 and null. The
  // local list holds its references until every law has been claimed.
  const std::vector<VekRef<VekLaw>> held = std::exchange(InitCheck().coupling_laws, {});
  for (VekLaw* law : held) law->GetFactory().Claim(law);
  nb = static_cast<int>(held.size());
  return NewArray(std::vector<VekLaw*>(held.begin(), held.end()));
}

void VekFrFWireHomogenization::ComputeLawCuttings(VekRawColldouble& cuttings) {
  // The list is both input and output. Working on a copy leaves it unchanged if the computation
  // throws.
  std::vector<double> values = cuttings.Items();
  korvex::homogenization::ComputeLawCuttings(InitCheck().GetLatest(), values);
  cuttings = std::move(values);
}
