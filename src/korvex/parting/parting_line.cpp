#include <korvex/parting/parting_line.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "parting/face_sides.h"
#include "parting/level_flags.h"
#include "parting/reflect_split.h"
#include "parting/thin_faces.h"
#include "services/replay_block.h"

using namespace korvex::parting;

namespace {

constexpr short kStreamVersion = 3;

/// A number right-aligned in a field of `width` characters.
std::string Padded(long long number, std::size_t width) {
  const std::string digits = std::to_string(number);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

template <class Triple>
bool IsFinite(const Triple& value) {
  return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

/// Whether a split only added edges, without separating any face.
bool OnlyAddsEdges(const VekBody& split, const VekBody& body) {
  return split.GetFaces().size() == body.GetFaces().size() && split.GetEdges().size() != body.GetEdges().size();
}

/// How far an edge strays from its traces on its faces, at evenly spread points along it.
double PCurveGap(const VekBody& body, const VekEdge& edge) {
  constexpr int kSteps = 16;
  double gap = 0;
  const auto span = edge.GetSpan();
  for (const VekFace* face : edge.GetFaces(VekTopContext(body))) {
    for (int k = 0; k <= kSteps; ++k) {
      const VekCrvParam t = span.At(static_cast<double>(k) / kSteps);
      gap = std::max(gap, face->GetPoint(face->GetParamOn(edge, t)).DistanceTo(edge.GetPoint(t)));
    }
  }
  return gap;
}

/// Whether every edge that a split added, one that comes from no edge of the body, parts two faces of each shell, or
/// none where it is kept as a wire, and lies on their surfaces where their trims say, within `resolution`. A cut with
/// one face or with three opens or tears the shell, and the faces of a cut whose trims stray have the wrong shape.
bool CutsAreSound(const VekBody& split, const VekBody& body, const VekNoxJournalList& journal, double resolution) {
  for (const VekEdge* edge : split.GetEdges()) {
    const std::vector<VekEdge*> firsts = journal.FindFirsts<VekEdge>(*edge);
    if (std::ranges::any_of(firsts, [&](const VekEdge* first) { return body.Contains(*first); })) continue;
    // Two faces of each shell: solids that touch along a face are cut there by one edge.
    std::map<const VekShell*, int> faces_in;
    const VekTopContext context(split);
    for (const VekFace* face : edge->GetFaces(context)) ++faces_in[face->GetShell(context)];
    if (std::ranges::any_of(faces_in, [](const auto& entry) { return entry.second != 2; })) return false;
    if (PCurveGap(split, *edge) > resolution) return false;
  }
  return true;
}

}  // namespace

VekTopPartingLine::VekTopPartingLine(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body)
    : VekTopOperator(factory, top_data, VekBodyFreezeMode::kOn), body_(&body) {}

VekTopPartingLine::~VekTopPartingLine() = default;

void VekTopPartingLine::SetViewDirection(const VekMathDirection& direction) { view_.SetDirection(direction); }

void VekTopPartingLine::SetViewPoint(const VekMathPoint& point) { view_.SetPoint(point); }

void VekTopPartingLine::SetVolumetricSweepMode(const VekMathVector& linear, const VekMathVector& angular) {
  volumetric_sweep_mode_ = true;
  linear_velocity_ = linear;
  angular_velocity_ = angular;
}

int VekTopPartingLine::RunOperator() {
  // What a previous run made and listed belongs to that run: a run that fails leaves no result.
  SetResult(nullptr);
  split_faces_.RemoveAll();
  face_sides_.RemoveAll();
  refused_face_ = nullptr;
  const LevelFlags levels{GetNoxLevel(GetSoftwareConfiguration(), "VekTopPartingLineImpl::RunOperator")};
  const std::optional<ViewField> view = ViewField::Of(view_);
  if (!view) return Refuse(kVekFail, "TopOpInPartingLineView", "no view direction or eye point was set");
  // A view or motion that is no number would split nothing and put every face on one side.
  const bool finite = (view_.mode == ViewMode::kCylindrical ? IsFinite(view_.direction) : IsFinite(view_.point)) &&
                      (!volumetric_sweep_mode_ || (IsFinite(linear_velocity_) && IsFinite(angular_velocity_)));
  if (!finite) return Refuse(kVekFail, "TopOpInPartingLineView", "the view or the motion is not a finite number");
  if (view_.mode == ViewMode::kCylindrical && !volumetric_sweep_mode_ && view_.direction.IsFromNullVector())
    return Refuse(kVekFail, "TopOpInPartingLineView", "the view direction is a null vector");
  // A moving tool is cut where its faces turn from moving ahead to moving behind; reflect lines along its edges tell
  // that too, so they stay.
  ReflectLineSwitches switches;
  switches.skip_curves_on_edges = !volumetric_sweep_mode_;
  switches.surface_solutions = levels.solves_on_surfaces;
  switches.reports_internal_edges = volumetric_sweep_mode_;
  // The split reports to a journal of its own, which is dropped with a split that is not kept.
  VekNoxJournalList split_journal;
  const VekTopData split_data = GetTopData().WithJournal(&split_journal);
  const ReflectSplit split = SplitAlongReflectLines(
      Factory(), split_data, *body_,
      volumetric_sweep_mode_ ? ViewField::Motion(linear_velocity_, angular_velocity_) : *view, switches);
  if (split.status != kVekOk) {
    refused_face_ = split.face;
    return Refuse(split.status, "TopOpIntPartingLineSplit",
                  split.reason.empty() ? "the body could not be split along its reflect lines" : split.reason);
  }
  VekBody* result = split.body == body_.Get() ? nullptr : const_cast<VekBody*>(split.body);
  if (result && !CutsAreSound(*result, *body_, split_journal, Factory().GetTolerance().Resolution())) {
    VekNoxOutput::GetOut() << "Parting line: the split's cuts do not part their faces soundly\n";
    Factory().Remove(result);
    return Refuse(kVekFail, "TopOpIntPartingLineSplit",
                  "the split's new edges do not each part two faces within the resolution of them");
  }
  if (result && levels.preserves_face_count && !volumetric_sweep_mode_ && OnlyAddsEdges(*result, *body_)) {
    Factory().Remove(result);
    result = nullptr;
  }
  if (result && GetJournal()) {
    GetJournal()->InsertJournal(split_journal);
    GetJournal()->Tass();
  }
  // The result is always a body of the run's own.
  if (!result) result = VekSmartBodyDuplicator::Duplicate(*body_, GetJournal());
  if (!result) return Refuse(kVekFail, "TopOpIntPartingLineSplit", "the body could not be copied into the result");
  SetResult(result);
  if (levels.removes_thin_faces) {
    // Slivers that the split left beside an edge merge into the face across their shortest side.
    if (VekBody* simplified = RemoveThinFaceEdges(Factory(), GetTopData(), *result)) {
      SetResult(simplified);
      Factory().Remove(result);
      result = simplified;
    }
  }
  // The sides are those of the faces of the final result.
  if (volumetric_sweep_mode_) {
    for (const FaceSide& side :
         ComputeFaceSides(Factory().GetTolerance(), *result, linear_velocity_, angular_velocity_)) {
      split_faces_.Append(side.face);
      face_sides_.Append(side.side);
    }
  }
  return 0;
}

void VekTopPartingLine::GetListOfFacesAndSides(VekListPtrVekFace& faces, VekRawCollint& sides) {
  if (!split_faces_.IsEmpty() && !face_sides_.IsEmpty()) {
    faces = split_faces_;
    sides = face_sides_;
    return;
  }
  const VekBody* result = PeekResult();
  if (!result) return;
  // Outside the volumetric-sweep mode the pull plays the part of the motion.
  const VekMathVector linear = volumetric_sweep_mode_ ? linear_velocity_ : VekMathVector(view_.direction);
  const VekMathVector angular = volumetric_sweep_mode_ ? angular_velocity_ : VekMathVector();
  // From an eye point the pull runs along the rays through each face.
  const VekMathPoint* eye = !volumetric_sweep_mode_ && view_.mode == ViewMode::kConical ? &view_.point : nullptr;
  for (const FaceSide& side : ComputeFaceSides(Factory().GetTolerance(), *result, linear, angular, eye)) {
    split_faces_.Append(side.face);
    face_sides_.Append(side.side);
  }
  if (split_faces_.IsEmpty()) return;
  faces = split_faces_;
  sides = face_sides_;
}

// The split body is a new state of the input.
void VekTopPartingLine::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_, VekTopCheckJournalType::kCarried);
}

const VekString* VekTopPartingLine::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopPartingLine);
}

VekRef<VekExtNoxReplay> VekTopPartingLine::IsRecordable(short& level, short& version) {
  return korvex::services::RecordAs(1, level, version);
}

namespace {

/// The operator's own fields in its replay stream. Version 1 has the view only; from version 2 on the motion follows.
struct PartingRecord {
  short view_mode = 0;
  VekMathPoint view_point{};
  VekMathVector view_direction{1, 0, 0};
  bool volumetric_sweep_mode = false;
  VekMathVector linear_velocity{};
  VekMathVector angular_velocity{};

  template <class Fields>
  void Visit(Fields& fields, short version) {
    fields.Short("ViewMode", view_mode);
    VisitCoordinates(fields, "ViewPoint", view_point);
    VisitCoordinates(fields, "ViewDirection", view_direction);
    if (version < 2) return;
    fields.Boolean("VolumetricSweepMode", volumetric_sweep_mode);
    if (!volumetric_sweep_mode) return;
    VisitCoordinates(fields, "LinVel", linear_velocity);
    VisitCoordinates(fields, "AngVel", angular_velocity);
  }

  /// The fields `name`X, `name`Y and `name`Z.
  template <class Fields, class Triple>
  static void VisitCoordinates(Fields& fields, const std::string& name, Triple& value) {
    fields.Double((name + "X").c_str(), value.x);
    fields.Double((name + "Y").c_str(), value.y);
    fields.Double((name + "Z").c_str(), value.z);
  }
};

}  // namespace

void VekTopPartingLine::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  PartingRecord record{static_cast<short>(view_.mode), view_.point,      view_.direction,
                       volumetric_sweep_mode_,         linear_velocity_, angular_velocity_};
  korvex::services::WriteOwnBlock(stream, kStreamVersion, [&](auto& fields) { record.Visit(fields, kStreamVersion); });
}

short VekTopPartingLine::ReadInput(VekNoxStream& stream, double scale_ratio) {
  return korvex::services::ReadOwnBlock(stream, kStreamVersion, [&](auto& fields, short version) {
    PartingRecord record;
    record.Visit(fields, version);
    if (record.view_mode == static_cast<short>(ViewMode::kCylindrical))
      SetViewDirection(VekMathDirection(record.view_direction));
    if (record.view_mode == static_cast<short>(ViewMode::kConical))
      SetViewPoint(VekMathPoint().Lerp(record.view_point, scale_ratio));
    // Velocities are not lengths: they keep their values at any scale.
    if (record.volumetric_sweep_mode) SetVolumetricSweepMode(record.linear_velocity, record.angular_velocity);
  });
}

// The script lists the input itself: the common part of other operators' dumps is not repeated.
void VekTopPartingLine::Dump(VekNoxOutput& output) {
  constexpr const char* kRule = "# -----------------------------\n";
  output << kRule << "#          TopPartingLine      \n" << kRule << '\n';
  output << "#  Contextual SoftwareConfig - NoxLevel = "
         << Padded(GetNoxLevel(GetSoftwareConfiguration(), "VekTopPartingLineImpl::Dump"), 6) << "\n\n";
  output << "  Number of input bodies = 1\n    * Input body #1 = ";
  if (body_) {
    output << body_->GetMetaClass().GetName() << "#" << body_->GetPersistentTag() << '\n';
  } else {
    output << "NULL\n";
  }
  DumpView(output, view_);
  const auto triple = [&](double x, double y, double z) { output << "(" << x << ", " << y << ", " << z << ")\n"; };
  output << " VolumetricSweepMode = ";
  if (volumetric_sweep_mode_) {
    output << " TRUE \n Linear Velocity =  ";
    triple(linear_velocity_.x, linear_velocity_.y, linear_velocity_.z);
    output << " Angular Velocity = ";
    triple(angular_velocity_.x, angular_velocity_.y, angular_velocity_.z);
  } else {
    output << "FALSE\n";
  }
  output << '\n';
}

void VekTopPartingLine::DumpOutput(VekNoxOutput& output) {
  VekTopOperator::DumpOutput(output);
  const VekBody* result = PeekResult();
  if (!result) return;
  output << "\n VekTopPartingLine::DumpOutput\n Tag(_Result) = "
         << Padded(static_cast<int>(result->GetPersistentTag()), 8)
         << "\n Number of domains = " << Padded(result->GetNbDomains(), 4) << '\n';
}

VekTopPartingLine* VekCreateTopPartingLine(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body) {
  if (!factory || !top_data || !body) return nullptr;
  return new VekTopPartingLine(*factory, *top_data, *body);
}

VEK_LOADER(TopPartingLine) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& in) -> std::unique_ptr<VekTopOperator> {
    VekBody* body = in.OptionalInput<VekBody>(1);
    if (!in.factory || !body) return nullptr;
    auto op = std::make_unique<VekTopPartingLine>(*in.factory, in.top_data, *body);
    const short version = op->ReadInput(stream, in.scale_manager->GetScaleRatio());
    if (version < 1 || version > kStreamVersion) return nullptr;
    return op;
  });
}
