// Record, replay and dump of the wire homogenization.

#include <korvex/services/korvex_factory.h>
#include <korvex/wire/wire_homogenization.h>

#include <charconv>
#include <cstdint>
#include <tuple>

#include "services/traced_fields.h"
#include "wire/homogenization/homogenizer.h"

using namespace korvex::homogenization;
using namespace korvex::services;

namespace {

// Written at the head of each record and compared in VisitOptions when reading. A new field needs
// a higher number and a test for it there, or older records would be read out of step.
constexpr short kStreamVersion = 2;

/// The tags of a list whose count has just been visited.
template <class Fields, class T>
void VisitTags(Fields& fields, const char* label, std::vector<VekRef<T>>& objects, int count) {
  // A writer finds the list already filled. A reader first gives it the right size, and the loop
  // then fills the entries one by one.
  if constexpr (Fields::kReads) {
    // The count comes from the stream, so it is checked against the least size of a tag before any
    // memory is reserved for it.
    fields.GetStream().CheckCount(count, label, sizeof(std::int32_t));
    objects.resize(count);
  }
  for (VekRef<T>& object : objects) fields.Object(label, object);
}

// Count and tags follow each other directly, with the count as a short. VisitList differs only in
// the width of its count, so exchanging the two changes the format.
void VisitShortList(auto& fields, const char* count_label, const char* label, auto& objects) {
  int count = static_cast<int>(objects.size());
  fields.Short(count_label, count);
  VisitTags(fields, label, objects, count);
}

void VisitList(auto& fields, const char* count_label, const char* label, auto& objects) {
  int count = static_cast<int>(objects.size());
  fields.Long(count_label, count);
  VisitTags(fields, label, objects, count);
}

/// The flag that says whether a value follows; a value that is to be read is made.
bool VisitPresence(auto& fields, const char* label, auto& value) {
  // For a writer the flag reflects the value. For a reader the value starts out empty and the
  // visited flag decides; a default value is then made so that the caller can read into it. The
  // result tells the caller whether to visit the value itself.
  bool is_present = value.has_value();
  fields.Short(label, is_present);
  if (is_present && !value) value.emplace();
  return is_present;
}

void VisitDirection(auto& fields, const std::string& label, std::optional<VekMathDirection>& direction) {
  if (!VisitPresence(fields, label.c_str(), direction)) return;
  // The components pass through a plain vector because a reader fills them one at a time. Only the
  // complete vector is turned back into a direction.
  VekMathVector vector = *direction;
  fields.Double((label + " X").c_str(), vector.x);
  fields.Double((label + " Y").c_str(), vector.y);
  fields.Double((label + " Z").c_str(), vector.z);
  direction = VekMathDirection(vector);
}

// One function serves reader and writer, so the order of the calls is the format. Moving a line
// makes existing records unreadable.
void VisitCouplingOptions(auto& fields, Options& options) {
  fields.Long("Moving frame type", options.frame.type);
  VisitDirection(fields, "Moving frame normal plane", options.frame.normal_plane);
  VisitDirection(fields, "Moving frame viewing dir", options.frame.viewing);
  fields.Short("_AutomaticCouplingMode", options.automatic.mode);
  fields.Short("_AutomaticCouplingForceError", options.automatic.force_error);
  fields.Short("_AutomaticCouplingFirsts", options.automatic.firsts);
  fields.Short("_ActiveSnapping", options.snapping.active);
  // An inactive snapping ends here in the stream too, and a reader then keeps the defaults for the
  // remaining three fields.
  if (!options.snapping.active) return;
  fields.Double("_MaximumSnappingValue", options.snapping.maximum);
  fields.Short("_AbsoluteSnapping", options.snapping.absolute);
  fields.Short("_IterativeSnapping", options.snapping.iterative);
}

void VisitGuides(auto& fields, GuideOptions& guides, std::size_t wire_count) {
  VisitList(fields, "Nb Intersecting wires", "IntersectingWire", guides.guides);
  fields.Object("IntersectingSpine", guides.spine);
  VisitList(fields, "Nb Coupling wires", "CouplingWire", guides.coupling_wires);
  if (VisitPresence(fields, "TolOnIntersectWires?", guides.tolerance)) {
    fields.Double("TolOnIntersectWires", *guides.tolerance);
  }
  if (VisitPresence(fields, "DefaultBaseOrientation?", guides.base_orientations)) {
    // No count of its own is streamed: the number of wires sets the length, so three wires mean
    // three shorts. The wires must therefore have been visited before. For a writer the resize
    // also fits a list of another length to the wires.
    guides.base_orientations->resize(wire_count);
    for (int& sign : *guides.base_orientations) fields.Short("DefaultBaseOrientation", sign);
  }
  fields.Short("ForceSensComputation", guides.computes_orientations);
}

void VisitDevelopOptions(auto& fields, DevelopOptions& develop) {
  fields.Long("_ImposedPointsMode", develop.mode);
  // Mode 0 has no further fields, and a reader leaves the defaults in place.
  if (develop.mode == 0) return;
  fields.Long("_ImposedPointsRelimMode    [0]", develop.relimitation_modes[0]);
  fields.Long("_ImposedPointsRelimMode    [1]", develop.relimitation_modes[1]);
  fields.Long("_ImposedPointsRelimCCVIndex[0]", develop.sections[0]);
  fields.Long("_ImposedPointsRelimCCVIndex[1]", develop.sections[1]);
}

// The wires come first because their number sizes the base orientations in VisitGuides. Everything
// up to the laws belongs to all versions of the stream; later fields depend on the version.
void VisitOptions(auto& fields, Options& options, short version) {
  VisitShortList(fields, "NbOfWire", "Wire", options.wires);
  VisitShortList(fields, "NbOfSupports", "Support", options.supports);
  // Only the number travels, and the switches are not derived here. Configure hands the number to
  // the operator through SetVersion.
  fields.Long("Version", options.version.number);
  fields.Long("HomogenizationType", options.type);
  fields.Long("ReferenceWireNumberForClosure", options.closure_wire);
  fields.Long("Limitation mode", options.limits.mode);
  VisitCouplingOptions(fields, options);
  VisitGuides(fields, options.guides, options.wires.size());
  fields.Long("_NumMasterGuide", options.limits.master_guide);
  VisitList(fields, "Nb Limiting wires", "LimitingWire", options.limits.wires);
  fields.Long("_NumVertexForClosing", options.closing_vertex);
  VisitList(fields, "NbCuttingVertices", "CuttingVertex", options.cutting_vertices);
  // The closure flag sits between the count and the tags of the laws, which is why VisitList
  // cannot be used.
  int law_count = static_cast<int>(options.laws.laws.size());
  fields.Long("_NbLaws", law_count);
  fields.Short("_ForceWLawClosure", options.laws.force_closure);
  VisitTags(fields, "Law", options.laws.laws, law_count);
  // A record of version 0 ends here and leaves the defaults below. Version 1 goes on up to the
  // guides' given flag, and version 2 adds the law scaling.
  if (version < 1) return;
  fields.Short("_UserCoupling", options.has_user_coupling);
  VisitDevelopOptions(fields, options.develop);
  fields.Short("_ForceSetListOfIntersectWires", options.guides.given);
  if (version >= 2) fields.Short("_NoLawScaling", options.laws.no_scaling);
}

// Collects the objects that WriteInput stores ahead of the options, which refer to them by tag. An
// object list added to the options has to be appended here as well. An object used in two roles
// appears twice.
std::vector<const VekGeometry*> ListObjects(const Options& options) {
  std::vector<const VekGeometry*> objects;
  const auto append = [&](const auto& list) { objects.insert(objects.end(), list.begin(), list.end()); };
  append(options.wires);
  append(options.supports);
  append(options.guides.guides);
  append(options.guides.coupling_wires);
  append(options.limits.wires);
  objects.push_back(options.guides.spine);
  append(options.laws.laws);
  append(options.cutting_vertices);
  // The spine is optional and supports may be null, and nulls must not be counted as geometry.
  std::erase(objects, nullptr);
  return objects;
}

// The pointers are borrowed from the references. When data() is taken from the returned temporary,
// it is valid only until the end of the full expression, which is why the calls below build it
// right among their arguments.
template <class T>
std::vector<T*> Plain(const std::vector<VekRef<T>>& objects) {
  return {objects.begin(), objects.end()};
}

int Count(const auto& list) { return static_cast<int>(list.size()); }

// Turns an optional into the pointer-or-null form that the operator's setters take. The pointer
// leads into the optional, which must outlive the call.
template <class T>
const T* AddressOf(const std::optional<T>& value) {
  return value ? &*value : nullptr;
}

/// A failure stays with the operator, whose run then returns 1 as the recorded one did.
void SetGuides(VekFrFWireHomogenization& op, const GuideOptions& options) {
  const bool has_any = options.spine || !options.guides.empty() || !options.coupling_wires.empty();
  // With nothing to pass the setter is not called at all. The given flag alone is enough for the
  // call, so an empty list of guides is replayed as one.
  if (!options.given && !has_any && !options.tolerance && !options.base_orientations) return;
  // The conversion needs a named object, as the setter receives its address.
  const std::optional<VekRawCollint> orientations = options.base_orientations;
  VekCatch([&] {
    op.SetListOfIntersectWires(Count(options.guides), Plain(options.guides).data(), options.spine,
                               AddressOf(orientations), Count(options.coupling_wires),
                               Plain(options.coupling_wires).data(), AddressOf(options.tolerance));
  });
}

// Replays the caller's settings through the operator's own setters. What has no call here is
// copied directly by Load beforehand.
void Configure(VekFrFWireHomogenization& op, const Options& options) {
  const auto& [frame, limits, laws] = std::tie(options.frame, options.limits, options.laws);
  op.SetVersion(options.version.number);
  // The orthogonal frame is the default type, so its setter is left out, and with it any normal
  // plane or viewing direction.
  if (frame.type != VekMovingFrameType::kOrtho) {
    op.SetMovingFrameType(frame.type, AddressOf(frame.normal_plane), AddressOf(frame.viewing));
  }
  SetGuides(op, options.guides);
  op.SetListOfLimitingWires(Count(limits.wires), Plain(limits.wires).data(), limits.mode, limits.master_guide);
  if (options.closing_vertex != 0 || !options.cutting_vertices.empty()) {
    // Stays empty, as the options hold no parameters for the cutting vertices.
    VekRawColldouble parameters;
    op.SetCuttingVertices(Plain(options.cutting_vertices), options.closing_vertex, parameters);
  }
  op.SetListOfLaws(Count(laws.laws), Plain(laws.laws).data(), laws.force_closure, laws.no_scaling);
  // After the cutting vertices, which choose a reference wire of their own.
  op.SetHomogenizationType(options.type, options.closure_wire);
}

/// Prints a label, padded to one width, and a value a line.
class Dumper {
 public:
  // Only a reference is kept, so the output must outlive the dumper.
  explicit Dumper(VekNoxOutput& output) : output_(output) {}

  void Line(std::string label, const auto& value) {
    // Taking the larger of the two sizes keeps long labels whole. A label of 7 characters gets 26
    // blanks, and one of 40 is printed as it is.
    label.resize(std::max(label.size(), kLabelWidth), ' ');
    output_ << " " << label << ": " << value << "\n";
  }
  // The cast prints flags and enumerators alike as numbers.
  void Flag(std::string label, const auto& value) { Line(std::move(label), static_cast<int>(value)); }
  void Object(std::string label, const VekGeometry* object) {
    // A null object still gets its line, with the tag 0.
    Line(std::move(label), VekText(Address(object), " #", object ? object->GetPersistentTag() : 0));
  }
  void Objects(const char* label, const auto& objects) {
    // Entries are numbered from 1, like the wire and guide numbers in the options.
    for (std::size_t i = 0; i < objects.size(); ++i) Object(VekText(label, " ", i + 1), objects[i]);
  }
  void Direction(std::string label, const std::optional<VekMathDirection>& direction) {
    // A missing direction leaves out the whole line.
    if (direction) Line(std::move(label), VekText(direction->x, " ", direction->y, " ", direction->z));
  }

  static std::string Address(const void* object) {
    // Two hexadecimal digits for each byte are enough for any address. The conversion writes no
    // terminating zero, so the string is built from the range up to the returned end; 255 gives
    // 0xff.
    char digits[2 * sizeof object];
    const auto end = std::to_chars(digits, std::end(digits), reinterpret_cast<std::uintptr_t>(object), 16).ptr;
    return "0x" + std::string(digits, end);
  }

 private:
  static constexpr std::size_t kLabelWidth = 33;

  VekNoxOutput& output_;
};

void DumpGuides(Dumper& dump, const GuideOptions& guides) {
  // Guides and coupling wires are counted together: two guides and one coupling wire print 3.
  const int count = Count(guides.guides) + Count(guides.coupling_wires);
  dump.Flag("CallSetListOfIntersectingWires", guides.given);
  dump.Line("NbOfIntersectingWires", count);
  if (count > 0) {
    dump.Object("IntersectingSpine", guides.spine);
    dump.Objects("IntersectingWire", guides.guides);
    dump.Objects("CouplingWire", guides.coupling_wires);
    dump.Object("IntersectingSpine", guides.spine);
    // The question marks tell a tolerance that was never given from one that was given as 0.
    dump.Line("TolOnIntersectWires", guides.tolerance ? VekText(*guides.tolerance) : "???");
  }
  // Printed even without any guide, since orientations can be given on their own.
  for (int i = 0; guides.base_orientations && i < Count(*guides.base_orientations); ++i) {
    dump.Line(VekText("DefaultBaseOrientation ", i + 1), (*guides.base_orientations)[i]);
  }
}

void DumpCuts(Dumper& dump, const Options& options) {
  dump.Line("NumVertexForClosing", options.closing_vertex);
  dump.Line("NbCuttingVertices", options.cutting_vertices.size());
  dump.Objects("CuttingVertex", options.cutting_vertices);
  dump.Line("NbOfLaws", options.laws.laws.size());
  // The flags that concern laws are left out when there are none.
  if (options.laws.laws.empty()) return;
  dump.Flag("ForceWLawClosure", options.laws.force_closure);
  dump.Flag("NoLawScaling", options.laws.no_scaling);
  dump.Objects("Law", options.laws.laws);
}

// Shows the snapping and develop values even when they are switched off, unlike the stream, which
// then omits them.
void DumpCoupling(Dumper& dump, const Options& options, const VekFrFCoupling* coupling) {
  dump.Flag("AutomaticCouplingMode", options.automatic.mode);
  dump.Flag("AutomaticCouplingForceError", options.automatic.force_error);
  dump.Flag("AutomaticCouplingFirsts", options.automatic.firsts);
  dump.Line("Maximum   snapping value", options.snapping.maximum);
  dump.Flag("Iterative snapping", options.snapping.iterative);
  dump.Flag("Active    snapping", options.snapping.active);
  dump.Flag("Absolute  snapping", options.snapping.absolute);
  dump.Line("ImposedPointsMode", options.develop.mode);
  // The stream holds only the flag that the caller supplied a coupling, not the coupling itself,
  // so a replay lacks it. The dump says so beside the address.
  const char* const caution = options.has_user_coupling ? " *** CAUTION *** user coupling not streamed " : "";
  dump.Line("Coupling", Dumper::Address(coupling) + caution);
  dump.Line("_ImposedPointsRelimMode[0]", options.develop.relimitation_modes[0]);
  dump.Line("_ImposedPointsRelimMode[1]", options.develop.relimitation_modes[1]);
}

}  // namespace

VekRef<VekExtNoxReplay> VekFrFWireHomogenization::IsRecordable(short& level, short& version) {
  // Level and version are the same number, and it has to match the one that WriteInput puts into
  // the stream.
  level = version = kStreamVersion;
  return VekMakeRef<VekKorvexFactory>();
}

void VekFrFWireHomogenization::WriteInput(VekNoxStream& stream) {
  // A copy, because the visiting functions serve reading as well and write into what they visit;
  // the operator's own options stay untouched.
  Options options = homogenizer_->setup.options;
  const std::vector<const VekGeometry*> objects = ListObjects(options);
  const VekSoftwareConfiguration* const configuration = GetSoftwareConfiguration();
  TracedWriter fields(stream);
  stream.OpenWriteStreamHeader();
  fields.Short("NoxReplayVersion", kStreamVersion);
  // Tells the reader whether a configuration follows. Load has to take the header, configuration,
  // objects and options in exactly this order.
  fields.Long("", configuration != nullptr);
  if (configuration) VekExtNoxReplay::StreamConfig(configuration, stream);
  fields.Short("NbGeometries", objects.size());
  VekNoxQHTScaleManager::WriteFactory(stream, Factory());
  // The objects go before the options so that the tags in the options can be resolved when they
  // are read.
  WriteGeometryKa(stream, objects, "InputGeometry");
  VisitOptions(fields, options, kStreamVersion);
  stream.CloseWriteStreamHeader();
}

// Mirrors WriteInput step by step and then builds an operator from what was read. Fields missing
// from an older record keep the defaults of Options.
std::unique_ptr<VekFrFWireHomogenization> VekFrFWireHomogenization::Load(VekNoxStream& stream) {
  TracedReader fields(stream);
  stream.OpenReadStreamHeader();
  short version = 0;
  fields.Short("NoxReplayVersion", version);
  ReportNewerStream("VekLoadVekFrFWireHomogenization", version, kStreamVersion);
  bool has_configuration = false;
  fields.Long("", has_configuration);
  // A record without a configuration gets a newly made one, so the operator has one in either
  // case.
  const auto configuration =
      has_configuration ? VekExtNoxReplay::UnStreamConfig(stream) : VekCreateSoftwareConfiguration();
  short object_count = 0;
  fields.Short("NbGeometries", object_count);
  const auto manager = VekMakeRef<VekNoxQHTScaleManager>(stream);
  const std::vector<VekGeometry*> objects = ReadGeometryKa(stream, manager->GetFactory(), "InputGeometry");
  // Compared as shorts because the count was read in that width.
  if (static_cast<short>(objects.size()) != object_count) stream.Reject("the number of objects is wrong");
  // Nothing can be homogenized without geometry, so null is returned before the options are read.
  if (objects.empty()) {
    VekNoxnull();
    return nullptr;
  }
  Options options;
  VisitOptions(fields, options, version);
  stream.CloseReadStreamHeader();

  // The constructor receives no count for the supports and so needs one for each wire. Two
  // supports for three wires are filled up with a null, and an empty list stays empty.
  if (!options.supports.empty()) options.supports.resize(options.wires.size());
  const VekTopData top_data(configuration);
  auto op = std::make_unique<VekFrFWireHomogenization>(&manager->GetFactory(), &top_data, Plain(options.wires).data(),
                                                       Count(options.wires), Plain(options.supports).data());
  op->SetScaleManager(manager);
  // These settings have no call in Configure, so they are written straight into the operator's
  // options. A newly streamed option must be added either here or there, or replay loses it.
  Options& plain = op->InitCheck().setup.options;
  plain.automatic = options.automatic;
  plain.snapping = options.snapping;
  plain.develop = options.develop;
  plain.has_user_coupling = options.has_user_coupling;
  plain.guides.computes_orientations = options.guides.computes_orientations;
  Configure(*op, options);
  return op;
}

void VekFrFWireHomogenization::WriteOutput(VekNoxStream& stream) {
  VekWriteResultBodies(stream, Factory(), homogenizer_->GetResults());
}

// Compares the recorded bodies with the results that the operator holds now, so it has to run
// before this is called.
bool VekFrFWireHomogenization::ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int) {
  return VekValidateResultBodies(stream, homogenizer_->GetResults(), output);
}

void VekFrFWireHomogenization::Dump(VekNoxOutput& output) {
  const Options& options = homogenizer_->setup.options;
  // An operator without a factory is dumped with a scale of 1.
  const double scale = GetFactory() ? GetFactory()->GetScale() : 1;
  Dumper dump(output);
  dump.Line("Version", options.version.number);
  dump.Line("ScaleAtRecord", scale);
  dump.Line("ScaleForReplay", scale);
  dump.Line("Homogenization type", options.type);
  dump.Line("NbOfWires", options.wires.size());
  dump.Objects("Wire", options.wires);
  dump.Objects("Support", options.supports);
  dump.Line("Reference wire number for closure", options.closure_wire);
  dump.Flag("Moving frame type", options.frame.type);
  dump.Direction("Moving frame normal plane", options.frame.normal_plane);
  dump.Direction("Moving frame viewing dir", options.frame.viewing);
  dump.Line("LimitationMode", options.limits.mode);
  dump.Line("NbOfLimitingWires", options.limits.wires.size());
  dump.Line("NumMasterGuide", options.limits.master_guide);
  dump.Objects("LimitingWire", options.limits.wires);
  DumpGuides(dump, options.guides);
  DumpCuts(dump, options);
  // The coupling comes from the homogenizer's latest state, not from the options, and only its
  // address is printed.
  DumpCoupling(dump, options, homogenizer_->GetLatest().coupling);
}

VEK_LOADER(VekFrFWireHomogenization) {
  // The caller receives a raw pointer and with it the ownership. The null that Load returns for a
  // record without objects is passed on as null.
  return VekLoadOrNull(stream, [&] { return VekFrFWireHomogenization::Load(stream).release(); });
}
