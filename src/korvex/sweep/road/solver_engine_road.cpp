/*
 * Implements the road solver engine, which answers a sweep's requests for the section at a
 * parameter w and keeps the guides, laws and settings that shape it. All state sits in one Road
 * object, which the setters fill and the evaluation functions read. Points and polylines come from
 * EvalRoadPoints and EvalRoadPolyline; this code turns them into line forms and composite curves.
 * The same Road also feeds the list of inputs, the stream writer and the dump, and the destructor
 * uses it to remove what the engine owns.
 */
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/factory.h>

#include <algorithm>

#include "sweep/core/law_dump.h"
#include "sweep/road/road.h"

using namespace korvex::sweep;

namespace {

// The single laws at whose breaks the guides are cut.
constexpr std::array kCuttingLaws = {RoadLawLength1,         RoadLawLength2,        RoadLawCrownLength1,
                                     RoadLawCrownLength2,    RoadLawAngle1,         RoadLawAngle2,
                                     RoadLawMidCrownAngle1,  RoadLawMidCrownAngle2, RoadLawMidTravelAngle1,
                                     RoadLawMidTravelAngle2, RoadLawMainAngle,      RoadLawZ,
                                     RoadLawOffset,          RoadLawExtraWidth,     RoadLawExtraWidth1,
                                     RoadLawExtraWidth2,     RoadLawRotate};

// All of them, in the order of a record's inputs and of the dump.
constexpr std::array kAllLaws = {RoadLawLength1,         RoadLawLength2,         RoadLawExtraWidth,
                                 RoadLawExtraWidth1,     RoadLawExtraWidth2,     RoadLawCrownLength1,
                                 RoadLawCrownLength2,    RoadLawRotate,          RoadLawAngle1,
                                 RoadLawAngle2,          RoadLawMidCrownAngle1,  RoadLawMidCrownAngle2,
                                 RoadLawMidTravelAngle1, RoadLawMidTravelAngle2, RoadLawExtraAngle1,
                                 RoadLawExtraAngle2,     RoadLawMainAngle,       RoadLawZ,
                                 RoadLawOffset};

// By type, from 1.
constexpr const char* kLawLabels[] = {
    " Angle          law 1 : ", " Angle          law 2 : ", " Length         law 1 : ", " Length         law 2 : ",
    " Main angle     law   : ", " Z              law   : ", " ExtraWidth     law   : ", " ExtraWidth     law 1 : ",
    " ExtraWidth     law 2 : ", " Rotate         law   : ", " Offset         law   : ", " ExtraAngle     law 1 : ",
    " ExtraAngle     law 2 : ", " MidCrownAngle  law 1 : ", " MidCrownAngle  law 2 : ", " MidTravelAngle law 1 : ",
    " MidTravelAngle law 2 : ", " CrownLength    law 1 : ", " CrownLength    law 2 : "};

// As kRoadListLaws.
constexpr const char* kListLabels[] = {
    " Length listlaw 1 : ",     " Length listlaw 2 : ",     " ExtraWidth listlaw 1 : ",
    " ExtraWidth listlaw 2 : ", " ExtraAngle listlaw 1 : ", " ExtraAngle listlaw 2 : "};

// Prints the persistent tag, so that a dump names the same object that a stream or another dump
// does; a null object prints as none.
std::string TagText(const VekGeometry* object) {
  return object ? VekText(" #", object->GetPersistentTag()) : " (none)";
}

const char* ModeText(int mode) {
  if (mode == RoadModeDefault) return " (default)";
  if (mode == RoadModeRail) return " (Rail)";
  return mode == RoadModeCentralGuide ? " (CentralGuide)" : " (not default!)";
}

// Angle laws are sampled in degrees, the other kinds in their own values.
void DumpLaw(VekNoxOutput& output, const char* label, RoadLaw type, const VekLaw* law) {
  output << label << TagText(law);
  if (law) DumpLawSampleValues(output, *law, /*in_degrees=*/RoadLaws::KindOf(type) == RoadLaws::Kind::kAngle);
  output << '\n';
}

}  // namespace

// Takes the scale from the factory, or from the default tolerance when there is none. Both master
// guide fields start out equal; SetNewGuides may later replace the second with a prepared body.
VekSweepSolverEngineRoad::VekSweepSolverEngineRoad(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                                   VekBody* master_guide, int curve_count)
    : road_(std::make_unique<Road>()) {
  SetNoxEnv(configuration, factory);
  road_->scale = factory ? factory->GetScale() : VekGetDefaultTolerance().Scale();
  road_->management = {road_->scale, GetNoxLevel(configuration), 0};
  road_->curve_count = curve_count;
  road_->master_guide = road_->new_master_guide = master_guide;
}

// Objects passed to AddNoxObjectToDelete are removed in any case, laws only after SetCycleLife has
// handed them over. Without a factory nothing can be removed, so the destructor stops at once.
VekSweepSolverEngineRoad::~VekSweepSolverEngineRoad() {
  if (!road_->factory) return;
  for (const VekGeometry* object : road_->owned_objects) road_->factory->Remove(object);
  if (!road_->owns_laws) return;
  for (const VekLaw* law : road_->laws.Collect(kAllLaws)) road_->factory->Remove(law);
}

void VekSweepSolverEngineRoad::SetNoxEnv(VekSoftwareConfiguration* configuration, VekGeoFactory* factory) {
  road_->configuration = configuration;
  road_->factory = factory;
}

void VekSweepSolverEngineRoad::SetMovingFrame(const VekFrFMovingFrame* frame, const VekFrFCoupling* coupling) {
  road_->frame = frame;
  road_->coupling = coupling;
}

// Swaps in a prepared body only where the given one is the guide this engine holds, so a list for
// other guides changes nothing. Only pairs count: with two given and one prepared, the master
// guide alone can be replaced.
void VekSweepSolverEngineRoad::SetNewGuides(std::span<VekBody* const> given, std::span<VekBody* const> prepared) {
  const std::size_t count = std::min(given.size(), prepared.size());
  if (count >= 1 && given[0] == road_->master_guide) road_->new_master_guide = prepared[0];
  if (count >= 2 && given[1] == road_->functional_guide) road_->new_functional_guide = prepared[1];
}

// Hands over the laws of kCuttingLaws, which leaves out the two extra angle laws: they shape the
// section, but their breaks do not cut the guides.
VekSweepSolverEngine::Laws VekSweepSolverEngineRoad::GetLaws() {
  return {road_->laws.Collect(kCuttingLaws), road_->laws_span_whole_spine};
}

void VekSweepSolverEngineRoad::SetMinWLawMaxWLaw(double low, double high) {
  // The flag must be set before this call, as a later change does not recompute the domain. For
  // low 0.2 and high 0.8 the domain is [0.2, 0.8] with the flag on and [0, 1] with it off.
  road_->laws.domain = road_->laws_span_whole_spine ? VekMathInterval{low, high} : VekMathInterval{0, 1};
  if (low == 0 && high == 1) return;
  VekNoxOutput::GetOut() << "VekSweepSolverEngineRoad::SetMinWLawMaxWLaw law domain set to [" << low << ", " << high
                         << "]  CAUTION restriction of global laws on reduced spine because of shorter guide\n";
}

std::array<VekMathPoint, 9> VekSweepSolverEngineRoad::EvalPoints(double w) const { return EvalRoadPoints(*road_, w); }

// Picks three of the nine points by their named index, so it follows any change in how
// EvalRoadPoints places them.
void VekSweepSolverEngineRoad::EvalPoints(double w, VekMathPoint& left, VekMathPoint& middle,
                                          VekMathPoint& right) const {
  const std::array points = EvalPoints(w);
  left = points[kOuter1];
  middle = points[kCentre];
  right = points[kOuter2];
}

std::vector<VekFrFNurbsMultiForm> VekSweepSolverEngineRoad::EvalForm(double w) {
  constexpr int kDegree = 3;
  const std::vector<VekMathPoint> polyline = EvalRoadPolyline(*road_, w);
  std::vector<VekFrFNurbsMultiForm> forms;
  // Starts at 1 and looks back, so four points give three forms, and an empty polyline or a single
  // point gives none. Each segment has the parameter range 0 to the scale and is raised to degree
  // 3.
  for (std::size_t i = 1; i < polyline.size(); ++i)
    forms.push_back(VekFrFNurbsMultiForm::FromLine(polyline[i - 1], polyline[i], {0, road_->scale}, kDegree));
  return forms;
}

VekFrFCompositeCurveRef VekSweepSolverEngineRoad::EvalCompositeCurve(double w) {
  // The segments become curves in the factory, so this function cannot work without one, whereas
  // EvalForm and EvalPoints do not test for it.
  if (!road_->factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekSweepSolverEngineRoad", "VekGeoFactory"});
  const VekFactoryScope scope(*road_->factory);
  std::vector<VekFrFArc> arcs;
  for (const VekFrFNurbsMultiForm& form : EvalForm(w))
    arcs.push_back(VekFrFArc::Of(*form.ConvertToNurbsCurve(*road_->factory)));
  return CreateCompositeCurve(std::move(arcs));
}

const VekString* VekSweepSolverEngineRoad::GetOperatorId() const {
  // Static, so the returned address stays valid after the call and is the same for every engine.
  static const VekString kId = "VekSweepSolverEngineRoadInt";
  return &kId;
}

// The order is master guide, laws as in kAllLaws, then functional guide. Null entries are dropped
// at the end, so a position in the result does not identify an input by itself.
std::vector<VekGeometry*> VekSweepSolverEngineRoad::GetListOfInputObjects() const {
  std::vector<VekGeometry*> objects = {road_->master_guide};
  std::ranges::copy(road_->laws.Collect(kAllLaws), std::back_inserter(objects));
  objects.push_back(road_->functional_guide);
  std::erase(objects, nullptr);
  return objects;
}

void VekSweepSolverEngineRoad::AddAllInputObjects(const std::function<void(const VekGeometry*)>& add) {
  std::ranges::for_each(GetListOfInputObjects(), add);
}

void VekSweepSolverEngineRoad::WriteAllInput(VekNoxStream& stream) { WriteRoad(*road_, stream); }

void VekSweepSolverEngineRoad::Dump(VekNoxOutput& output) {
  constexpr const char* kRule = " ------------------ \n";
  const Road& road = *road_;
  output << "Section solver " << *GetOperatorId() << '\n';
  output << " Scale            : " << road.scale << "\n Initial scale    : " << road.management.initial_scale
         << "\n Replay version   : " << road.management.replay_version << '\n'
         << kRule << " Mode             : " << static_cast<int>(road.mode) << ModeText(road.mode)
         << "\n Nb profile curves: " << road.curve_count << "\n Master guide     : " << TagText(road.master_guide)
         << "\n Functional guide : " << TagText(road.functional_guide)
         << "\n Laws defined on full spine (0/1)? : " << static_cast<int>(road.laws_span_whole_spine) << '\n';
  // Law types count from 1 and the labels from 0, hence the shift: type 1, the first angle law,
  // takes label 0. A new type needs its label at the matching place.
  for (const RoadLaw type : kAllLaws) DumpLaw(output, kLawLabels[type - 1], type, road.laws.Single(type));
  // The list labels run parallel to kRoadListLaws, so both must keep the same order and length.
  for (std::size_t i = 0; i < kRoadListLaws.size(); ++i) {
    for (const VekLaw* law : road.laws.ListOf(kRoadListLaws[i])) DumpLaw(output, kListLabels[i], kRoadListLaws[i], law);
  }
  output << kRule;
}

void VekSweepSolverEngineRoad::SetMasterGuide(VekBody* guide) { road_->master_guide = guide; }

VekBody* VekSweepSolverEngineRoad::GetMasterGuide() const { return road_->master_guide; }

void VekSweepSolverEngineRoad::SetFunctionalGuides(const VekListPtrVekBody* guides) {
  if (guides && !guides->IsEmpty()) road_->functional_guide = (*guides)[1];
}

void VekSweepSolverEngineRoad::SetLaw(RoadDesignLawType type, VekLaw* law) {
  // A null law is ignored rather than stored, so this call cannot clear a law that was set before.
  if (!law) return;
  // The range test comes before the type is used to select a slot; it relies on the first angle
  // law and the second crown length law being the ends of the enumeration.
  if (type < RoadLawAngle1 || type > RoadLawCrownLength2) return VekNoxnull();
  road_->laws.Single(type) = law;
}

// Replaces the whole list of one type; an empty collection therefore clears it. Types outside
// kRoadListLaws are ignored without an error.
void VekSweepSolverEngineRoad::SetLaw(RoadDesignLawType type, const VekRawCollPV& laws) {
  if (std::ranges::find(kRoadListLaws, type) == kRoadListLaws.end()) return;
  RoadLaws::List& list = road_->laws.ListOf(type);
  list.clear();
  // The collection holds untyped pointers, so each must have been stored as a VekLaw pointer; the
  // cast cannot check it.
  for (void* law : laws) list.emplace_back(static_cast<VekLaw*>(law));
}

void VekSweepSolverEngineRoad::SetCycleLife(RoadDesignCycleLife life) {
  // Ownership is only ever switched on: once the laws are owned, a later call with another life
  // does not give them back.
  road_->owns_laws |= life == RoadCycleLifeOwned;
}

void VekSweepSolverEngineRoad::SetMode(RoadDesignMode mode) { road_->mode = mode; }

void VekSweepSolverEngineRoad::SetLawsDefinedOnFullSpine(int on) { road_->laws_span_whole_spine = on != 0; }

void VekSweepSolverEngineRoad::SetSweepOperator(VekFrFTopologicalSweep* sweep) { road_->sweep = sweep; }

// The three factors are stored with the laws and have no further effect here. The plane shift also
// turns off the sweep's wrap detection, which requires SetSweepOperator to have been called
// before.
void VekSweepSolverEngineRoad::SetDebugValue(int which, double value) {
  RoadLaws::DebugFactors& factors = road_->laws.factors;
  if (which == RoadDebugAngleFactor) factors.angle = value;
  if (which == RoadDebugLengthFactor) factors.length = value;
  if (which == RoadDebugOffsetFactor) factors.offset = value;
  if (which != RoadDebugPlaneShift) return;
  road_->debug_plane_shift = value;
  if (road_->sweep) road_->sweep->SetWrapDetection(0);
}

bool VekSweepSolverEngineRoad::SetGetInfo(int index, int type, int* answer) const {
  // Answers 1 for index 0 with type 0 or 1; for any other question it returns false and leaves the
  // answer untouched.
  if (index != 0 || (type != 0 && type != 1) || !answer) return false;
  *answer = 1;
  return true;
}

void VekSweepSolverEngineRoad::AddNoxObjectToDelete(VekGeometry* object) { road_->owned_objects.emplace_back(object); }

// The pointer leads into the engine's own data, so it is valid only while the engine lives, and
// writing through it changes the engine.
VekSweepSolverEngineRoad::ManagementData* VekSweepSolverEngineRoad::GetManagementData(int key) {
  return key == kManagementKey ? &road_->management : nullptr;
}
