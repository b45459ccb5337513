/*
 * Computes a spine from profiles and guides and returns it as a wire body, through an operator
 * that can be recorded to a stream and replayed from it. The factory function creates the
 * operator, setters collect its options, and a run hands them to Compute, which builds the input
 * of the implicit spine, converts the resulting curve into a wire and sets it as the result.
 * WriteInput and the loader at the end must agree on the order of the values and on the version
 * number. Profile numbers count from 1 in the interface and in the stream, and 0 stands for no
 * profile.
 */
#include <korvex/services/error_converter.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/sweep/sweep_report.h>
#include <korvex/sweep/topological_spine.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/tools/check_type.h>
#include <vek/topology/topology.h>

#include <memory>

namespace {

// Never returns, so code after a failed check may rely on the condition that was tested.
[[noreturn]] void ThrowInternal(const char* reason) {
  VekThrow<VekTopOpIntError>("TopOpIntSweepInternalError_ERR_7500", reason);
}

class VekTopSpineCx5 final : public VekTopSpine {
 public:
  VEK_META_CLASS(VekTopSpineCx5, VekTopSpine);

  // Each profile gets an empty continuity entry, so both lists share their numbering from the
  // start. Null profiles are kept too, which leaves the numbers of the others unchanged.
  VekTopSpineCx5(VekGeoFactory& factory, const VekTopData& top_data, const VekListPtrVekGeometry& profiles)
      : VekTopSpine(factory, top_data) {
    for (VekGeometry* profile : profiles) {
      profiles_.Append(profile);
      continuity_geometries_.Append(nullptr);
    }
  }

  // Replaces the earlier guides; repeated calls do not add up.
  void SetGuides(const VekListPtrVekGeometry& guides) override {
    guides_.RemoveAll();
    for (VekGeometry* guide : guides) guides_.Append(guide);
  }
  void SetRelimitationMode(int mode) override { relimitation_mode_ = mode; }
  // Grows the list with empty entries up to the given number, so conditions can be set in any
  // order. Entries past the last profile are recorded, but Compute does not read them. A null
  // geometry clears the condition.
  void SetProfileContinuityGeometry(int profile, VekGeometry* geometry) override {
    if (profile < 1) ThrowInternal("a profile number counts from 1");
    while (continuity_geometries_.Size() < profile) continuity_geometries_.Append(nullptr);
    continuity_geometries_[profile] = geometry;
  }
  // Keeps the coordinates and not the object, so later changes to the point have no effect. There
  // is room for one imposed point, and a second call replaces the first.
  void SetImposedPoint(int profile, VekGeometry* point) override {
    if (profile < 1 || profile > profiles_.Size() || !point) ThrowInternal("the imposed point has no profile");
    const std::optional<VekMathPoint> position = PositionOf(*point);
    if (!position) ThrowInternal("the imposed point is no point");
    imposed_profile_ = profile;
    imposed_point_ = *position;
  }
  void SetImplicitSpineForExtrapol() override { for_extrapolation_ = true; }
  void SetFirstNormalOrn(int orientation) override { first_normal_orientation_ = orientation; }
  // The continuities take effect only when the mode is nonzero and the spine is computed for an
  // extrapolation. Any nonzero mode is stored, written and dumped as 1.
  void SetContinuityAtVertex(int g1_mode, const VekRawCollint& continuities) override {
    g1_mode_ = g1_mode != 0;
    continuities_ = continuities;
  }

  const VekString* GetOperatorId() const override { return VekGetOperatorId(VekKorvexOperatorId::kVekTopSpine); }

  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override {
    level = 1;
    version = 1;
    return VekMakeRef<VekKorvexFactory>();
  }

  // Any change in the order or number of these values needs a new version and a matching branch in
  // the loader, or else recorded streams are read out of step.
  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader();
    stream.WriteShort(2, "iVersion");
    WriteTags(stream, profiles_, "_Profiles.Size()");
    WriteTags(stream, continuity_geometries_, "_ProfileContinuityGeometries.Size()");
    WriteTags(stream, guides_, "_Guides.Size()");
    stream.WriteLong(imposed_profile_, "_ImposedPointProfileNumber");
    // The coordinates are present only when there is an imposed point. The loader makes the same
    // test on the number it has just read.
    if (imposed_profile_ != 0) {
      stream.WriteDouble(imposed_point_.x, "_ImposedPoint.GetX()");
      stream.WriteDouble(imposed_point_.y, "_ImposedPoint.GetY()");
      stream.WriteDouble(imposed_point_.z, "_ImposedPoint.GetZ()");
    }
    stream.WriteLong(for_extrapolation_, "_ImplicitSpineForExtrapol");
    stream.WriteLong(relimitation_mode_, "(VekLONG32)_RelimitationMode");
    stream.WriteLong(first_normal_orientation_, "_FirstNormalOrn");
    stream.WriteLong(g1_mode_, "_G1Mode");
    stream.WriteLong(continuities_.Size(), "_ContinuityAtVertex.Size()");
    for (const int continuity : continuities_) stream.WriteLong(continuity, "_ContinuityAtVertex[iv]");
    stream.CloseWriteStreamHeader();
  }

  void Dump(VekNoxOutput& output) override {
    output << "==========================================\nOperator VekTopSpine\n";
    output << "===== NoxLevel = " << GetNoxLevel(GetSoftwareConfiguration(), "VekTopSpine") << " ============\n";
    output << "_Profiles.Size() :: " << profiles_.Size() << '\n';
    output << "_ProfileContinuityGeometries.Size() :: " << continuity_geometries_.Size() << '\n';
    output << "_Guides.Size() :: " << guides_.Size() << '\n';
    output << "_ImposedPointProfileNumber :: " << imposed_profile_ << '\n';
    if (imposed_profile_ != 0) {
      output << "_ImposedPoint :: " << imposed_point_.x << ' ' << imposed_point_.y << ' ' << imposed_point_.z << '\n';
    }
    output << "_ImplicitSpineForExtrapol :: " << int(for_extrapolation_) << '\n';
    output << "_RelimitationMode :: " << relimitation_mode_ << '\n';
    output << "_FirstNormalOrn :: " << first_normal_orientation_ << '\n';
    output << "(int)_G1Mode :: " << int(g1_mode_) << '\n';
    output << "_ContinuityAtVertex.Size() :: " << continuities_.Size() << '\n';
    output << "==========================================\n";
  }

 private:
  // Accepts a point or a body of dimension 0, whose first vertex gives the position. Anything
  // else, or such a body without vertices, has none.
  static std::optional<VekMathPoint> PositionOf(const VekGeometry& geometry) {
    if (const auto* point = dynamic_cast<const VekPoint*>(&geometry)) return point->GetMathPoint();
    if (const auto* body = dynamic_cast<const VekBody*>(&geometry); body && body->GetDimension() == 0) {
      const std::vector<VekVertex*> vertices = body->GetVertices();
      if (!vertices.empty()) return vertices.front()->GetPosition();
    }
    return std::nullopt;
  }

  // Writes the count and then one tag for each entry, empty ones included, so that the numbers of
  // the entries survive a replay.
  static void WriteTags(VekNoxStream& stream, const VekListPtrVekGeometry& objects, const char* label) {
    stream.WriteLong(objects.Size(), label);
    for (const VekGeometry* object : objects) VekWriteTag(stream, object, "TAG");
  }

  void RequireDefinitionOfInputAndOutputObjects() override {
    for (const VekGeometry* profile : profiles_) AddInputObject(profile, VekTopCheckJournalType::kCarried);
    // Most profiles may have no condition, so the empty entries are left out of the declaration.
    for (const VekGeometry* geometry : continuity_geometries_) {
      if (geometry) AddInputObject(geometry, VekTopCheckJournalType::kCarried);
    }
    for (const VekGeometry* guide : guides_) AddInputObject(guide, VekTopCheckJournalType::kCarried);
    VekTopOperator::RequireDefinitionOfInputAndOutputObjects();
  }

  // Errors leave through the converter; the return code is 0 whenever the computation comes to its
  // end.
  int RunOperator() override {
    VekWithConvertedErrors([&] { Compute(); });
    return 0;
  }

  // Turns the profiles into sections and the guides into curves, adds the end conditions, the
  // imposed point and the options, and then computes the curve and its wire. Unusable entries are
  // dropped on the way, so a section's index can differ from its profile's.
  void Compute() {
    // Built from the configuration alone, without the operator's journal. The conversions below
    // use it, and the result is reported once, at the end.
    const VekTopData quiet(GetTopData().GetSoftwareConfiguration());
    VekFrFImplicitSpine input;
    std::vector<int> positions;  // Of each section, among the profiles that are used.
    for (int i = 0; i < profiles_.Size(); ++i) {
      // The lists count from 1.
      VekGeometry* profile = profiles_[i + 1];
      if (!profile) continue;
      VekGeometry* continuity = i < continuity_geometries_.Size() ? continuity_geometries_[i + 1] : nullptr;
      // A section is a plane if the profile is one or is a planar shell. Other bodies become
      // curves, which lie on the continuity geometry when that is a body or a face.
      if (const auto* plane = dynamic_cast<const VekPlane*>(profile)) {
        input.sections.emplace_back(plane->GetMathPlane());
      } else if (const auto* body = dynamic_cast<const VekBody*>(profile)) {
        if (const std::optional<VekMathPlane> plane = VekTopCheckType::IsBodyShellMonoPlanar(body)) {
          input.sections.emplace_back(*plane);
        } else if (continuity && (dynamic_cast<VekBody*>(continuity) || dynamic_cast<VekFace*>(continuity))) {
          input.sections.emplace_back(CreateKVXCompositeCurve(&Factory(), &quiet, body, continuity));
        } else {
          input.sections.emplace_back(CreateKVXCompositeCurve(&quiet, body));
        }
      } else {
        // Skips the position as well, so positions and sections stay in step.
        continue;
      }
      positions.push_back(i);
    }
    for (const VekGeometry* guide : guides_) {
      if (const auto* body = dynamic_cast<const VekBody*>(guide))
        input.guides.push_back(CreateKVXCompositeCurve(&quiet, body));
    }
    // Neither a section nor a pair of guides is left to define a spine. The operator then ends
    // without a result and without an error.
    if (input.sections.empty() && input.guides.size() < 2) return;

    // Mode 1 relimits both ends, 2 only the start, 3 only the end and 0 neither. A value out of
    // range, such as 7, is treated as 1.
    const int mode = relimitation_mode_ >= 0 && relimitation_mode_ <= 3 ? relimitation_mode_ : 1;
    input.relimited = {mode == 1 || mode == 2, mode == 1 || mode == 3};
    if (!positions.empty()) {
      for (const int side : {0, 1}) {
        // The ends are the first and last profiles that are used. If the first of four is null,
        // the start condition comes from the second one.
        const int index = side == 0 ? positions.front() : positions.back();
        // A single section carries its condition at the start only, so the same geometry is not
        // applied to both ends.
        if (side == 1 && positions.size() == 1) break;
        const VekGeometry* continuity =
            index < continuity_geometries_.Size() ? continuity_geometries_[index + 1] : nullptr;
        if (!continuity) continue;
        VekFrFImplicitSpine::EndTangency tangency;
        // A geometry that is no plane still marks the end as tangent, but leaves the plane unset.
        if (const auto* plane = dynamic_cast<const VekPlane*>(continuity)) tangency.plane = plane->GetMathPlane();
        input.end_tangencies[side] = tangency;
      }
    }
    if (imposed_profile_ != 0) {
      // Translates the profile number into a section index. With positions {0, 2, 3}, profile
      // number 3 is looked up as 2 and found at section 1. A profile that was dropped above cannot
      // hold the point, and this is an error.
      const auto found = std::ranges::find(positions, imposed_profile_ - 1);
      if (found == positions.end()) ThrowInternal("the profile of the imposed point is not used");
      input.imposed_point = {{int(found - positions.begin()), imposed_point_}};
    }
    input.first_normal_orientation = first_normal_orientation_;
    input.for_extrapolation = for_extrapolation_;
    if (for_extrapolation_ && g1_mode_)
      input.continuities = std::vector<int>(continuities_.begin(), continuities_.end());

    const VekFrFCompositeCurveRef curve = CreateImplicitSpine(Factory(), input);
    if (!curve) ThrowInternal("the implicit spine gave no curve");
    VekFrFConvertCCVToWire converter(&Factory(), &quiet, curve.Get(), VekBodyFreezeMode::kOff);
    converter.Run();
    VekBody* body = converter.GetBody();
    if (!body) VekThrowInput(VekKorvexInputError::kNullInput, {"Topological Spine", "null wire operator"});
    // The report is built only if the caller keeps a journal; the result is set in both cases.
    if (GetJournal()) {
      VekFrFTopologicalSweepReport report(&GetTopData());
      report.ReportOnImplicitSpine(body);
      report.SetResult(body);
      report.SetReportVersion(0);
      report.BuildExternalReport();
    }
    SetResult(body);
  }

  VekListPtrVekGeometry profiles_;
  VekListPtrVekGeometry continuity_geometries_;
  VekListPtrVekGeometry guides_;
  // Counts from 1; 0 means that no point is imposed and that imposed_point_ is not used.
  int imposed_profile_ = 0;
  VekMathPoint imposed_point_;
  bool for_extrapolation_ = false;
  // Both ends are relimited unless the caller says otherwise.
  int relimitation_mode_ = 1;
  int first_normal_orientation_ = 0;
  bool g1_mode_ = false;
  VekRawCollint continuities_;
};

}  // namespace

// The caller owns the operator and gives it back through Remove. The factory and the data are
// checked here because the constructor takes them by reference.
VekTopSpine* VekCreateTopSpine(VekGeoFactory* factory, VekTopData* top_data, const VekListPtrVekGeometry& profiles) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalSweep", "VekGeoFactory"});
  if (!top_data) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalSweep", "VekTopData"});
  return new VekTopSpineCx5(*factory, *top_data, profiles);
}

// Also clears the caller's pointer, so a second call on the same variable does nothing.
void Remove(VekTopSpine*& spine) {
  delete spine;
  spine = nullptr;
}

namespace {

// Counterpart of WriteTags. The count is checked before the loop relies on it. The labels differ
// from those of the writer, so the order of the values is what ties the two together.
VekListPtrVekGeometry ReadTags(VekNoxStream& stream, const char* label) {
  const std::int32_t count = stream.ReadLong(label);
  stream.CheckCount(count, label, 4);
  VekListPtrVekGeometry objects;
  for (std::int32_t i = 0; i < count; ++i) objects.Append(VekReadTag<VekGeometry>(stream, "TAG"));
  return objects;
}

}  // namespace

// Rebuilds the operator through its setters, which apply the same checks as they do for a direct
// caller. Values must be read in the order in which WriteInput writes them, even those that end up
// unused.
VEK_LOADER(VekTopSpine) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& in) -> std::unique_ptr<VekTopOperator> {
    const short read_version = stream.ReadShort("iVersion");
    // Version 1 lacks the vertex continuities, and version 2 is the one written now. Any other
    // version gives no operator.
    if (read_version != 1 && read_version != 2) return nullptr;
    const VekListPtrVekGeometry profiles = ReadTags(stream, "NbProfile");
    const VekListPtrVekGeometry continuities = ReadTags(stream, "NbProfileContinuityGeometries");
    const VekListPtrVekGeometry guides = ReadTags(stream, "NbGuides");
    auto spine = std::make_unique<VekTopSpineCx5>(*in.factory, in.top_data, profiles);
    // Overwrites the empty entries made by the constructor. Null entries are passed on too, which
    // keeps the numbering.
    for (int i = 1; i <= continuities.Size(); ++i) spine->SetProfileContinuityGeometry(i, continuities[i]);
    spine->SetGuides(guides);
    if (const std::int32_t number = stream.ReadLong("ImposedPointProfileNumber"); number != 0) {
      // The coordinates are stored as plain numbers, so the scale must be applied here: with a
      // ratio of 1000, a stored 0.5 becomes 500. Without a scale manager they are taken as they
      // are.
      const double scale = in.scale_manager ? in.scale_manager->GetScaleRatio() : 1.0;
      VekMathPoint point;
      point.x = scale * stream.ReadFinite("PtXYZ[0]");
      point.y = scale * stream.ReadFinite("PtXYZ[1]");
      point.z = scale * stream.ReadFinite("PtXYZ[2]");
      // The setter expects a geometry, so a point is created to carry the position. It throws if
      // the number is not that of a profile read above.
      spine->SetImposedPoint(number, in.factory->CreateCartesianPoint(point));
    }
    if (stream.ReadLong("ImplicitSpineForExtrapol") != 0) spine->SetImplicitSpineForExtrapol();
    spine->SetRelimitationMode(stream.ReadLong("RelimitationMode"));
    spine->SetFirstNormalOrn(stream.ReadLong("FirstNormalOrn"));
    // For a version 1 stream the mode and the list keep their defaults, off and empty.
    if (read_version >= 2) {
      const std::int32_t g1_mode = stream.ReadLong("G1Mode");
      // The count and its values are read whatever the mode is, because the writer always writes
      // them.
      const std::int32_t count = stream.ReadLong("ContinuityAtVertexSize");
      stream.CheckCount(count, "ContinuityAtVertexSize", 4);
      VekRawCollint continuities;
      for (std::int32_t i = 0; i < count; ++i) continuities.Append(stream.ReadLong("tmp"));
      if (g1_mode != 0) spine->SetTargetContinuity(g1_mode, continuities);
    }
    return spine;
  });
}
