// The wire blend's replay stream, its loader and its dump: one list of fields for all three.

#include <korvex/services/korvex_factory.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <memory>

#include "blend/top_blend_cx2.h"

using namespace korvex::blend;

namespace {

constexpr const char* kSeparator = "===============================================\n";

// A null reference gives tag 0, so a body or law that was not set still has its row in the
// summary.
int TagOf(const VekGeometry* object) { return object ? static_cast<int>(object->GetPersistentTag()) : 0; }

// VisitWireBlendFields calls one method for each field, with its label, its value and the stream
// version that introduced it. The order of those calls is the order in the stream, so writer and
// reader stay in step only while both go through that visitor. The version is ignored here because
// the writer puts out every field.
class FieldWriter {
 public:
  explicit FieldWriter(VekNoxStream& stream) : stream_(stream) {}

  void Body(const char* label, const VekGeometry* object, int) { VekWriteTag(stream_, object, label); }
  void Law(const char* label, const VekGeometry* object, int) { VekWriteTag(stream_, object, label); }
  void Long(const char* label, int value, int) { stream_.WriteLong(value, label); }
  /// The caller's border mode.
  void Border(const char* label, int stored, int) { stream_.WriteLong(2 - stored, label); }
  void Double(const char* label, double value, int) { stream_.WriteDouble(value, label); }
  // A length goes out as it stands in the model. Scaling is left to FieldReader::Length.
  void Length(const char* label, double value, int) { stream_.WriteDouble(value, label); }
  // The count goes ahead of the tags, since the reader needs it to know how many tags follow.
  void Lines(const char* count_label, const char* label, const std::vector<VekRef<VekBody>>& lines, int) {
    stream_.WriteLong(static_cast<int>(lines.size()), count_label);
    for (const VekRef<VekBody>& line : lines) VekWriteTag(stream_, line, label);
  }

 private:
  VekNoxStream& stream_;
};

/// Reads the fields of a stream version; those of later versions keep the record's value. Lengths are brought to
/// the loader's scale.
class FieldReader {
 public:
  FieldReader(VekNoxStream& stream, short version, double scale) : stream_(stream), version_(version), scale_(scale) {}

  template <class T>
  void Body(const char* label, VekRef<T>& object, int since) {
    // For a field newer than the stream nothing is read at all. A read here would take the bytes
    // of the next field and shift all those after it.
    if (version_ >= since) object = VekReadTag<std::remove_const_t<T>>(stream_, label);
  }
  void Law(const char* label, VekRef<VekLaw>& law, int since) {
    if (version_ >= since) law = VekReadTag<VekLaw>(stream_, label);
  }
  void Long(const char* label, int& value, int since) {
    if (version_ >= since) value = stream_.ReadLong(label);
  }
  void Border(const char* label, int& stored, int since) {
    if (version_ < since) return;
    // The caller's modes are 1 and 2; any other value is damage.
    const int mode = stream_.ReadLong(label);
    // Mode 1 is stored as 1 and mode 2 as 0. The same subtraction turns the stored value back in
    // the writer, the dumper and Replay.
    if (mode != 1 && mode != 2) stream_.Reject(VekText("field \"", label, "\" is ", mode, ", not a border mode"));
    stored = 2 - mode;
  }
  void Double(const char* label, double& value, int since) {
    if (version_ >= since) value = stream_.ReadFinite(label);
  }
  void Length(const char* label, double& value, int since) {
    // With a scale of 1000, a recorded 5 becomes 5000. A value kept from the defaults is not
    // multiplied.
    if (version_ >= since) value = scale_ * stream_.ReadFinite(label);
  }
  void Lines(const char* count_label, const char* label, std::vector<VekRef<VekBody>>& lines, int since) {
    if (version_ < since) return;
    const int count = stream_.ReadLong(count_label);
    // The count comes from the stream, so it is checked, at four bytes an entry, before it drives
    // the loop.
    stream_.CheckCount(count, count_label, sizeof(std::int32_t));
    // The recorded list replaces what the record held. Without this the tags would be appended to
    // it.
    lines.clear();
    for (int i = 0; i < count; ++i) lines.emplace_back(VekReadTag<VekBody>(stream_, label));
  }

 private:
  VekNoxStream& stream_;
  short version_;
  double scale_;
};

/// The blend summary: the rows of the record's version, lengths at scale 1.
class FieldDumper {
 public:
  FieldDumper(VekNoxOutput& output, int version, double unscale)
      : output_(output), version_(version), unscale_(unscale) {}

  void Body(const char* label, const VekGeometry* object, int since) { Line(label, TagOf(object), since); }
  void Law(const char* label, const VekGeometry* object, int since) { Line(label, TagOf(object), since); }
  void Long(const char* label, int value, int since) {
    Line(label, value, since);
    // The mode is followed by its name in words on a line of its own. The match is on the label
    // text, so renaming the field in the visitor would silently drop that line.
    if (std::string_view(label) == "CouplingMode") output_ << CouplingName(value) << "\n";
  }
  void Border(const char* label, int stored, int since) { Line(label, 2 - stored, since); }
  void Double(const char* label, double value, int since) { Line(label, value, since); }
  void Length(const char* label, double value, int since) {
    // The suffix tells whoever reads the dump that the value was multiplied. The temporary text
    // lives until the end of the statement, so its pointer holds for the whole call.
    Line(VekText(label, " * UnScaleFactor").c_str(), value * unscale_, since);
  }
  void Lines(const char* count_label, const char* label, const std::vector<VekRef<VekBody>>& lines, int since) {
    Line(count_label, static_cast<int>(lines.size()), since);
    for (const VekRef<VekBody>& line : lines) Line(label, TagOf(line), since);
  }

 private:
  // Modes outside 0 to 3 get the last text, which says Standard because the default case of
  // ApplyCouplingMode hands such modes to the sweep as 0.
  static const char* CouplingName(int mode) {
    switch (mode) {
      case 0:
        return "(Standard)";
      case 1:
        return "(DomainG1)";
      case 2:
        return "(DomainG2)";
      case 3:
        return "(Vertex)";
      default:
        return "(Unknown??? Standard)";
    }
  }

  void Line(const char* label, const auto& value, int since) {
    // Fields of version 1 are printed whatever the version is, so even a version of 0 gives those
    // rows. Later fields need a version at least as high as their own.
    if (since == 1 || version_ >= since) output_ << label << " :: " << value << "\n";
  }

  VekNoxOutput& output_;
  int version_;
  double unscale_;
};

// Both the operator's Dump and the loader end here. The scale is that of the factory which holds
// the lengths, not the ratio that the loader reads with.
void DumpBlendSummary(VekNoxOutput& output, const WireBlendOptions& options, int version, double scale) {
  output << "**Blend**Summary**:: Cont=" << options.continuities[0] << " " << options.continuities[1]
         << " Coupling=" << options.coupling_mode << " nb CPL =" << options.coupling_lines.size()
         << " TolCreate=" << options.surface_tolerance << "\n Version Of Replay: " << version << "\n"
         << kSeparator;
  // A factory scale of 1000 gives a factor of 0.001, so a model length of 5000 is printed as 5.
  const double unscale = scale == 1.0 ? 1.0 : 1.0 / scale;
  if (scale != 1.0) {
    output << " Blend Dump will be unscaled from scale " << scale << " to scale 1.0 using unscale factor " << unscale
           << "\n";
  }
  FieldDumper dumper(output, version, unscale);
  VisitWireBlendFields(dumper, options);
  output << kSeparator;
}

/// What the loader takes when a field is older than the stream.
WireBlendOptions LoaderDefaults() {
  // Fields not set below keep the defaults of WireBlendOptions itself.
  WireBlendOptions options;
  options.smooth_option = 0;
  options.smooth_angle_threshold = 0.5;
  options.max_deformation = options.small_curve_length = options.curvature_threshold = 0;
  options.lay_down_tolerance = 0;
  options.develop_clearance = 0;
  return options;
}

/// Sets the recorded options on a new operator, in the order in which they depend on each other.
void Replay(VekTopBlendCx2& blend, const WireBlendOptions& record, short version, double scale) {
  blend.SetReplayVersion(version);
  // A recorded mode of -1 is replayed as 5. The coupling is set ahead of the border modes, whose
  // meaning depends on it.
  blend.SetCouplingMode(record.coupling_mode == -1 ? 5 : record.coupling_mode);
  // The coupling is asked of the operator, not of the record, because the mode may just have been
  // replaced.
  const bool develop = blend.GetOptions().Coupling() == BlendCoupling::kDevelop;
  for (const int side : {1, 2}) blend.SetWireOrientation(side, record.wire_orientations[side - 1]);
  for (const int side : {1, 2}) blend.SetMatterOrientation(side, record.matter_orientations[side - 1]);
  for (const int side : {1, 2}) blend.SetContinuity(side, record.continuities[side - 1]);
  blend.SetBasicTangContinuityMode(record.basic_tangent_continuity_mode);
  blend.SetModeGeoAnaAuto(record.engine_mode);
  // The border modes mean something else in the develop coupling, so its run keeps the defaults; the tangent direction
  // mode means the same in every coupling, and a replay that dropped it would build what its run refused.
  if (!develop) {
    // Slots 0 and 1 are the two ends of wire 1, slots 2 and 3 those of wire 2. Slot 2 thus gives
    // wire 2, end 1, and a stored 0 goes back to the caller's mode 2.
    for (int slot = 0; slot < 4; ++slot) blend.SetBorderMode(1 + slot / 2, 1 + slot % 2, 2 - record.border_modes[slot]);
  }
  blend.SetTangentDirectionMode(record.tangent_direction_mode);
  for (const int side : {1, 2}) {
    // A law that was not recorded is not passed on, so the operator keeps what it has for that
    // side.
    if (record.tension_laws[side - 1]) blend.SetTensionLaw(side, record.tension_laws[side - 1]);
  }
  for (const int side : {1, 2}) {
    if (record.curvature_tension_laws[side - 1])
      blend.SetCurvatureTensionLaw(side, record.curvature_tension_laws[side - 1]);
  }
  if (record.radius_law) {
    VekLaw* law = record.radius_law;
    // The values of the radius law are lengths, so the law is scaled like the other lengths. The
    // tension laws above go in unscaled.
    if (scale != 1.0) law = VekLawUtilities(*blend.GetFactory()).ScaleALaw(*law, scale);
    blend.SetRadiusLaw(law);
  }
  // Zero or a negative value leaves the operator's own tolerance in place.
  if (record.surface_tolerance > 0) blend.SetSurfaceTolerance(record.surface_tolerance);
  blend.SetSectionForm(record.section_form);
  VekListPtrVekGeometry lines;
  for (const VekRef<VekBody>& line : record.coupling_lines) lines.Append(line.Get());
  blend.SetCouplingLines(&lines);
  if (record.spine) blend.SetSpine(record.spine);
  // The clearance is a length, which the loader's scale brings to the model like the others; a negative one is none.
  const double clearance = record.develop_clearance > 0 ? scale * record.develop_clearance : record.develop_clearance;
  blend.SetDevelopOption(clearance, record.develop_cut_cone);
  blend.SetAlignClosure(record.align_closure);
  if (record.planar_surfaces_detection) blend.SetPlanarSurfacesDetection(true);
  if (record.canonic_surfaces_detection) blend.SetCanonicSurfacesDetection(true);
  if (develop) {
    // In the develop coupling SetBorderMode takes the relimiting wire first: -1 with mode 2 stands
    // for both wires, a wire's own value goes with mode 1, and an end without relimitation gets no
    // call.
    for (const int extremity : {1, 2}) {
      const int value = record.coupling_relimitations[extremity - 1];
      if (value == kByBoth)
        blend.SetBorderMode(-1, extremity, 2);
      else if (value != kNoRelimitation)
        blend.SetBorderMode(value, extremity, 1);
    }
  }
  if (record.tolerant_blend) {
    blend.ActivateTolerantBlend(true);
    blend.SetSmoothOption(record.smooth_option);
    // The threshold has a meaning only with smoothing on, so it is left out when the option is 0.
    if (record.smooth_option > 0) blend.SetSmoothAngleThreshold(record.smooth_angle_threshold);
    if (record.clean_option != 0) {
      // A null pointer marks a measure that was not given. Passing the stored 0 instead would look
      // like a limit of zero.
      blend.SetCleanOption(1, record.max_deformation_given == 1 ? &record.max_deformation : nullptr,
                           record.small_curve_length_given == 1 ? &record.small_curve_length : nullptr,
                           record.curvature_threshold_given == 1 ? &record.curvature_threshold : nullptr);
    }
    if (record.lay_down_request != 0) blend.SetLayDownTolerance(&record.lay_down_tolerance);
  } else if (record.spine && blend.GetLevels().tolerant_blend) {
    // A spine blend recorded without the tolerant mode, on a level that has that mode, gets its
    // guides cleaned with one resolution as the largest deformation.
    const double resolution = blend.GetFactory()->GetResolution();
    blend.SetCleanOption(1, &resolution, nullptr, nullptr);
  }
  // Last, since activating the tolerant blend switches the merge off: the replay merges as the run did.
  blend.SetCreateMergedCurve(record.create_merged_curve != 0);
}

}  // namespace

void VekTopBlendCx2::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader(1);
  // The version is the current one, not replay_version_, because the writer puts out all fields.
  // It comes ahead of them since the loader needs it to know which ones to expect.
  stream.WriteShort(kWireBlendStreamVersion, "iVersion");
  FieldWriter writer(stream);
  VisitWireBlendFields(writer, options_);
  stream.CloseWriteStreamHeader();
}

void VekTopBlendCx2::Dump(VekNoxOutput& output) {
  VekTopOperator::Dump(output);
  output << "Operator VekTopBlend\n" << kSeparator;
  // An operator without a factory is dumped as if at scale 1. The rows shown are those of the
  // version it was replayed from.
  DumpBlendSummary(output, options_, replay_version_, GetFactory() ? GetFactory()->GetScale() : 1.0);
}

VEK_LOADER(TopBlend) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    VekNoxOutput& trace = VekNoxOutput::GetOut();
    const double scale = input.scale_manager ? input.scale_manager->GetScaleRatio() : 1.0;
    short version = stream.ReadShort("iVersion");
    // A version above the known one is only reported here and lowered further down, so its known
    // fields are still read. A version of 0 or less gives no operator.
    if (version < 1 || version > kWireBlendStreamVersion)
      trace << "\n\n\n\n Non Fully Supported Version of DEZodide for BlendOperator \n\n\n\n\n";
    if (version <= 0) {
      VekNoxnull();
      return nullptr;
    }
    version = std::min(version, kWireBlendStreamVersion);
    // The defaults must be in place before the fields are read, because the reader leaves the
    // newer fields untouched.
    WireBlendOptions record = LoaderDefaults();
    FieldReader reader(stream, version, scale);
    VisitWireBlendFields(reader, record);
    // The summary comes before the check of the wires, so a stream refused by that check has
    // already left its values in the trace.
    DumpBlendSummary(trace, record, version, input.factory->GetScale());
    if (!record.wires[0] || !record.wires[1]) stream.Reject("it names no two wires");

    std::unique_ptr<VekTopBlend> blend(VekCreateTopBlend(input.factory, &input.top_data, record.wires[0],
                                                         record.wires[1], record.supports[0], record.supports[1]));
    // The cast is unchecked: it relies on VekCreateTopBlend returning a VekTopBlendCx2.
    Replay(static_cast<VekTopBlendCx2&>(*blend), record, version, scale);
    return blend;
  });
}
