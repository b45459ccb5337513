/*
 * Rebuilds a body of one face on the same surface with cleaner boundary loops. The face's trims
 * are read once into loops of pieces, which the query of the input's continuity and the run share.
 * The run makes a localizer, improves the loops one after the other, refuses a deformation above
 * the maximum, then builds the new face and checks its side before it becomes the result. The
 * output queries depend on that result being set. One options record feeds the setters, the
 * improvement, the dump and the stream, and the loader at the end must mirror the writer.
 */
#include <korvex/curve/clean_loop_of_face.h>
#include <korvex/curve/topological_localizer.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/fields.h>
#include <vek/base/levels.h>
#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "curve/level_flags.h"

namespace {

using Improvement = VekCurvesImprovement;

// Streams of the first version carry no level and are loaded with this value, so changing it
// changes what they mean.
constexpr int kDefaultContinuityLevel = 2;
constexpr int kMergedCurveDegree = 5;
constexpr short kFirstStreamVersion = 1;
/// Written only for a continuity level other than the default, which then follows the fields of the first version.
constexpr short kStreamVersionWithLevel = 2;

// Lengths follow the resolution of the factory: with a resolution of 0.001 the gap thresholds are
// 0.000001 and 0.001, the deformation may reach 0.001 and the minimum edge length is 0.01. The
// angles are in degrees and do not depend on it.
struct Options {
  explicit Options(double resolution)
      : max_g0(resolution), min_g0(resolution / 1000), max_deformation(resolution), min_edge_length(10 * resolution) {}

  double max_g0;
  double min_g0;
  double max_g1 = 0.5;
  double min_g1 = 0.01;
  double min_g2 = 0.98;
  double max_deformation;
  double min_edge_length;
  bool is_min_edge_length_absolute = true;
  bool reduces_edges = true;
  int continuity_level = kDefaultContinuityLevel;
};

// The order of the calls is the order of the fields in the stream, for writer and reader alike, so
// a field moved or inserted here makes existing streams load wrongly. The continuity level is left
// out because the first version has no such field.
void VisitFields(auto&& fields, auto& options) {
  fields.Double("iMaxG0Threshold", options.max_g0);
  fields.Double("iMinG0Threshold", options.min_g0);
  fields.Double("iMaxG1Threshold", options.max_g1);
  fields.Double("iMinG1Threshold", options.min_g1);
  fields.Double("iMinG2Threshold", options.min_g2);
  fields.Double("iMaxDeformationThreshold", options.max_deformation);
  fields.Double("iMinimumEdgeLength", options.min_edge_length);
  fields.Boolean("iAbsoluteMinimumEdgeLength", options.is_min_edge_length_absolute);
  fields.Boolean("iEdgeReduction", options.reduces_edges);
}

struct FieldDumper {
  void Double(const char* label, double value) { output << label << " " << value << "\n"; }
  void Boolean(const char* label, bool value) { output << label << " " << static_cast<int>(value) << "\n"; }

  VekNoxOutput& output;
};

bool IsOneFace(const VekBody& body) {
  return VekTopTools::IsANoxExactTopology(body) && body.GetSingleShell() && body.GetSingleShell()->GetNbFaces() == 1;
}

/// The (u, v) box of a face with a margin, as far as its surface goes.
VekSurLimits SurroundingsOf(const VekFace& face, double margin) {
  VekSurLimits box = face.Get2DBoundingBox().Inflated(margin);
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    // A periodic direction keeps its whole box, since the surface goes on across the seam: on a
    // cylinder with a period of 360 degrees, a box from 350 to 370 is not cut at 360.
    if (face.GetSurface()->GetPeriod(direction)) continue;
    box[direction] = box[direction].Intersection(face.GetSurface()->GetMaxLimits()[direction]);
  }
  return box;
}

/// The trims where the face sees them: on a closed surface a p-curve may lie whole periods away, and the loop in
/// the parameter plane, which tells the rebuilt face its side, must stay the face's own.
std::vector<Improvement::Piece> PiecesOf(VekGeoFactory& factory, const VekTrimLoop& loop) {
  std::vector<Improvement::Piece> pieces;
  for (const VekTrim& trim : loop) {
    VekRef<VekCurve> curve(trim.span.curve);
    if (trim.shift.u != 0 || trim.shift.v != 0) {
      VekPCurve* shifted = trim.span.curve->CopyOnto(trim.span.curve->GetSurface(), {.origin = trim.shift});
      curve = VekRef<VekCurve>(shifted);
      factory.Remove(shifted);  // held by the piece alone
    }
    pieces.push_back({curve, trim.span.GetLimits(), trim.span.orientation});
  }
  return pieces;
}

std::vector<VekPCurveSpan> ImprovedSpansOf(const Improvement& loop) {
  std::vector<VekPCurveSpan> spans;
  for (const auto& [curve, limits, orientation] : loop.GetResult().pieces) {
    spans.push_back(VekSpanOf<VekPCurve>(*curve->As<VekPCurve>(), limits, orientation));
  }
  return spans;
}

void GiveWorst(const std::vector<Improvement::Defects>& loops, double& max_g0, double& max_g1, double& min_g2) {
  // These start values come back unchanged when there are no loops, so -1, -1 and 2 mean that
  // nothing was measured. Loops with gaps of 0.002 and 0.005 and curvature ratios of 0.99 and 0.95
  // give 0.005 and 0.95.
  max_g0 = max_g1 = -1;
  min_g2 = 2;
  for (const Improvement::Defects& defects : loops) {
    max_g0 = std::max(max_g0, defects.max_gap);
    max_g1 = std::max(max_g1, defects.max_angle);
    min_g2 = std::min(min_g2, defects.min_curvature_ratio);
  }
}

class VekTopCleanLoopOfFaceOperatorCx6 final : public VekTopCleanLoopOfFaceOperator {
 public:
  VEK_META_CLASS(VekTopCleanLoopOfFaceOperatorCx6, VekTopCleanLoopOfFaceOperator);

  VekTopCleanLoopOfFaceOperatorCx6(VekGeoFactory& factory, const VekTopData* top_data, VekBody& shell)
      : VekTopCleanLoopOfFaceOperator(&factory, top_data),
        shell_(IsOneFace(shell) ? &shell : nullptr),
        options_(factory.GetResolution()) {}

  int SetMaxG0Threshold(double gap) override { return Store(options_.max_g0, gap); }
  int SetMaxG1Threshold(double degrees) override { return Store(options_.max_g1, degrees); }
  int SetMinG2Threshold(double ratio) override { return Store(options_.min_g2, ratio); }
  // The level is kept and written to the stream as given; Improve clamps it, so 5 is stored as 5
  // but improved as 2.
  int SetContinuityLevel(int level) override { return Store(options_.continuity_level, level); }
  int SetMinG0Threshold(double gap) override { return Store(options_.min_g0, gap); }
  int SetMinG1Threshold(double degrees) override { return Store(options_.min_g1, degrees); }
  int SetMaxDeformationThreshold(double distance) override {
    // The resolution is the ceiling: if it is 0.001, then 0.002 returns 1 and leaves the old
    // value, while 0.0005 is stored. A negative value passes, which is why MakeLocalizer cuts its
    // margin at 0.
    return distance > Factory().GetResolution() ? 1 : Store(options_.max_deformation, distance);
  }
  int SetMinimumEdgeLength(double length, bool is_absolute) override {
    options_.is_min_edge_length_absolute = is_absolute;
    return Store(options_.min_edge_length, length);
  }
  int SetEdgeReduction(bool reduce) override { return Store(options_.reduces_edges, reduce); }

  int GetInputContinuity(double& max_g0, double& max_g1, double& min_g2) override {
    // Reads the loops if that has not been done yet, so the input can be measured before a run.
    // After a failure the list is empty and the defects come out as -1, -1 and 2.
    const Status status = PrepareLoops();
    std::vector<Improvement::Defects> defects;
    for (const Improvement& loop : loops_) defects.push_back(loop.GetInputDefects());
    GiveWorst(defects, max_g0, max_g1, min_g2);
    return status;
  }

  int GetOutputContinuity(double& max_g0, double& max_g1, double& min_g2) override {
    std::vector<Improvement::Defects> defects;
    // A refused run may leave just some of the loops improved, so their results are read only when
    // the operator has a result.
    if (PeekResult()) {
      for (const Improvement& loop : loops_) defects.push_back(loop.GetResult().defects);
    }
    GiveWorst(defects, max_g0, max_g1, min_g2);
    return PeekResult() ? 0 : 1;
  }

  double GetMaxReachedDeformation() override { return PeekResult() ? GetLargestDeformation().distance : -1; }

  int GetMaxDeformationPoints(std::vector<VekMathPoint>& before, std::vector<VekMathPoint>& after) override {
    // Returns 1 without a result and 2 when nothing moved, and then leaves both lists as they
    // were. Otherwise each list gets one point, taken from the most deformed loop.
    if (!PeekResult()) return 1;
    const Improvement::Deformation& deformation = GetLargestDeformation();
    if (deformation.distance == 0) return 2;
    before = {deformation.on_input};
    after = {deformation.on_output};
    return 0;
  }

  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    // The default level goes out as version 1 without a level field, which a reader of the first
    // version can still load: level 2 gives version 1, level 1 gives version 2 and one more field.
    const bool writes_level = options_.continuity_level != kDefaultContinuityLevel;
    stream.OpenWriteStreamHeader();
    stream.WriteShort(writes_level ? kStreamVersionWithLevel : kFirstStreamVersion, "iVersion");
    stream.WriteBoolean(shell_ != nullptr, "isShellBody");
    VisitFields(VekFieldWriter(stream), options_);
    if (writes_level) stream.WriteLong(options_.continuity_level, "iContinuityLevel");
    stream.CloseWriteStreamHeader();
  }

  void Dump(VekNoxOutput& output) override {
    output << "Operator VekTopCleanLoopOfFaceOperator\n";
    VekTopOperator::Dump(output);
    output << "ShellBody : " << (shell_ ? shell_->GetPersistentTag() : 0) << "\n";
    VisitFields(FieldDumper{output}, options_);
  }

  /// The journal starts from geometry, so it is not checked against the cells of the input.
  VekCheckDiagnostic CheckOutput(VekNoxOutput&) override { return VekCheckDiagnostic::kPassed; }

 private:
  template <class T>
  static int Store(T& option, T value) {
    option = value;
    return 0;
  }

  void RequireDefinitionOfInputAndOutputObjects() override {
    if (shell_) AddInputBody(shell_, VekTopCheckJournalType::kCarried);
  }

  int RunOperator() override {
    SaveForDebugging();
    // The flag is set before the outcome is known, so a second run is refused even after a failed
    // one. PrepareLoops would otherwise hand back the loops that the first run has already worked
    // on.
    if (std::exchange(has_run_, true)) {
      return Refuse(kAlreadyRun, "TopOpInCleanLoopAlreadyRun", "the operator has run already; create a new one");
    }
    if (const Status status = PrepareLoops(); status != kDone) {
      return status == kNoShell ? Refuse(status, "TopOpInCleanLoopNoShell", "the body is not one shell of one face")
                                : Refuse(status, "TopOpInCleanLoopInvalidLoop", "the face's loops cannot be read");
    }
    std::unique_ptr<VekLocalizer2DFrom3D> localizer;
    if (const VekRef<VekError> error = VekCatch([&] { localizer = MakeLocalizer(); })) {
      return Refuse(kLocalizerError, "TopOpIntCleanLoopLocalizer",
                    VekText("the face's surface cannot locate points: ", error->GetMessage()));
    }
    if (!localizer) {
      return Refuse(kNoSupport, "TopOpIntCleanLoopNoSupport", "no skin could be built on the face's surface");
    }
    for (Improvement& loop : loops_) {
      if (const VekRef<VekError> error = VekCatch([&] { Improve(loop, *localizer); })) {
        return Refuse(kImprovementError, "TopOpIntCleanLoopImprovement",
                      VekText("a loop could not be improved: ", error->GetMessage()));
      }
      if (loop.GetMaxReachedDeformation() > options_.max_deformation) {
        return Refuse(kNotImproved, "TopOpInCleanLoopDeformation",
                      VekText("a loop needs a deformation of ", loop.GetMaxReachedDeformation(),
                              ", more than the maximum of ", options_.max_deformation));
      }
    }
    VekBody* face = nullptr;
    if (const VekRef<VekError> error = VekCatch([&] { face = &BuildFace(); })) {
      return Refuse(kSkinFailed, "TopOpIntCleanLoopSkin",
                    VekText("no face could be built on the improved loops: ", error->GetMessage()));
    }
    // Loops that the parameter plane sees turning the other way would bound the rest of a closed surface.
    if (face->GetFaces()[0]->GetSense() != GetFace().GetSense()) {
      return Refuse(kSkinFailed, "TopOpIntCleanLoopSkin",
                    "the improved loops bound the rest of the closed surface, not the face");
    }
    // Set last, so that a result implies that the loops were improved within the maximum and that
    // the face kept its side. The output queries rely on this.
    SetResult(face);
    return kDone;
  }

  const VekFace& GetFace() const { return *shell_->GetSingleShell()->GetFace(1); }

  Status PrepareLoops() {
    if (!shell_) return kNoShell;
    if (!loops_.empty()) return kDone;
    const VekRef<VekError> error = VekCatch([&] {
      for (const VekTrimLoop& loop : GetFace().GetTrimLoops()) {
        loops_.emplace_back(Factory(), PiecesOf(Factory(), loop)).SetClosure(true);
      }
    });
    // A throw halfway leaves some loops behind; without clearing them, the next call would take
    // the partial list for the whole face. A face that gives no loops at all is reported as
    // invalid too.
    if (error) loops_.clear();
    return loops_.empty() ? kInvalidLoop : kDone;
  }

  /// The loops may leave the face that they bound, so their support is a larger part of its surface.
  std::unique_ptr<VekLocalizer2DFrom3D> MakeLocalizer() const {
    VekSurface& surface = *GetFace().GetSurface();
    if (korvex::curve::LevelFlags(GetLevel()).localizes_loops_geometrically) {
      const double margin = 2 * std::max(options_.max_deformation, 0.0);
      return std::make_unique<VekGeometricLocalizer2DFrom3D>(surface, SurroundingsOf(GetFace(), margin));
    }
    // At lower levels a temporary skin over the surface carries the localizer. It runs without the
    // journal, so that this helper face is not reported as part of the result. A failure becomes
    // null, which the run reports as missing support.
    const auto skin = VekCreateTopSkin(Factory(), GetTopData().WithoutJournal(), surface);
    if (VekCatch([&] { skin->RunForResult(); })) return nullptr;
    const VekList<VekCell*> cells{skin->GetFace()};
    return std::unique_ptr<VekLocalizer2DFrom3D>(
        VekCreateLocalizer2DFrom3D(&Factory(), GetSoftwareConfiguration(), &cells));
  }

  void Improve(Improvement& loop, VekLocalizer2DFrom3D& localizer) const {
    loop.SetPriorityMode(Improvement::Priority::kDeformation);
    loop.SetLocalizer(&localizer);
    loop.SetMaxDeformationThreshold(options_.max_deformation);
    loop.SetLevelContinuityToImprove(
        static_cast<Improvement::Continuity>(std::clamp(options_.continuity_level, -1, 2)));
    loop.SetG0Threshold(options_.max_g0);
    loop.SetG1Threshold(options_.max_g1);
    loop.SetG2Threshold(options_.min_g2);
    loop.SetLowerG0Threshold(options_.min_g0);
    loop.SetLowerG1Threshold(options_.min_g1);
    loop.SetLengthThreshold(options_.min_edge_length, options_.is_min_edge_length_absolute);
    loop.SetDataReduction(options_.reduces_edges);
    loop.SetMergeAcrossClosure(true);  // Where a loop starts means nothing.
    // From this level on, the data reduction gets the merged degree and global optimization is
    // off; below it, the improvement keeps its own settings for both.
    if (korvex::curve::LevelFlags(GetLevel()).reduces_loops_to_merged_degree) {
      loop.SetDataReductionLevel(kMergedCurveDegree);
      loop.SetGlobalOptimization(false);
    }
    loop.Run();
  }

  VekBody& BuildFace() const {
    // The first loop becomes the outer boundary and the others become holes, so the order in which
    // the face gave its loops must be kept. Unlike the localizer's skin, this one runs with the
    // operator's own top data, journal included.
    VekTopSkin skin(Factory(), GetTopData(), *GetFace().GetSurface(), ImprovedSpansOf(loops_.front()));
    for (const Improvement& hole : std::span(loops_).subspan(1)) skin.AddLoop(ImprovedSpansOf(hole));
    skin.SetFreezeMode(VekBodyFreezeMode::kOff);
    VekBody& body = skin.RunForResult();
    // The new shell is built from the bare surface, so the orientation that the face had in the
    // input shell has to be carried over.
    skin.GetShell()->SetOrientation(1, shell_->GetSingleShell()->GetOrientation(1));
    return body;
  }

  const Improvement::Deformation& GetLargestDeformation() const {
    // The list must not be empty, or there would be no element to dereference; the callers make
    // sure by testing for a result first. On a tie the first loop wins.
    return std::ranges::max_element(loops_, {}, &Improvement::GetMaxReachedDeformation)->GetResult().deformation;
  }

  void SaveForDebugging() const {
    // Two names are looked up, the general one and then one with the body's tag: for tag 42
    // nothing is saved unless CleanLoopOfFace and CleanLoopOfFace-42 are both on.
    if (!shell_ || !VekCX_NNox::GetDebug("CleanLoopOfFace")) return;
    if (const auto debug = VekCX_NNox::GetDebug(VekText("CleanLoopOfFace-", shell_->GetPersistentTag()))) {
      debug->Save({shell_});
    }
  }

  VekRef<VekBody> shell_;  ///< null unless the caller's body is one face
  Options options_;
  bool has_run_ = false;
  std::vector<Improvement> loops_;  ///< the outer one first
};

// Lengths take the scale; angles and ratios do not. With a scale of 10, a gap of 0.0001 becomes
// 0.001 while 0.5 degrees stays 0.5. A minimum edge length that is not absolute is left unscaled
// as well.
void SetOptions(VekTopCleanLoopOfFaceOperator& clean, const Options& options, double scale) {
  clean.SetMaxG0Threshold(options.max_g0 * scale);
  clean.SetMinG0Threshold(options.min_g0 * scale);
  clean.SetMaxG1Threshold(options.max_g1);
  clean.SetMinG1Threshold(options.min_g1);
  clean.SetMinG2Threshold(options.min_g2);
  clean.SetMaxDeformationThreshold(options.max_deformation * scale);
  clean.SetMinimumEdgeLength(options.min_edge_length * (options.is_min_edge_length_absolute ? scale : 1),
                             options.is_min_edge_length_absolute);
  clean.SetEdgeReduction(options.reduces_edges);
  clean.SetContinuityLevel(options.continuity_level);
}

}  // namespace

const VekString* VekTopCleanLoopOfFaceOperator::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kTopCleanLoopOfFaceOperator);
}

VekRef<VekExtNoxReplay> VekTopCleanLoopOfFaceOperator::IsRecordable(short& level, short& version) {
  level = 1;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

VekTopCleanLoopOfFaceOperator* VekCreateTopCleanLoopOfFaceOperator(VekGeoFactory* factory, const VekTopData* top_data,
                                                                   VekBody* shell) {
  return factory && shell ? new VekTopCleanLoopOfFaceOperatorCx6(*factory, top_data, *shell) : nullptr;
}

VEK_LOADER(TopCleanLoopOfFaceOperator) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) {
    const short stream_version = stream.ReadShort("iVersion");
    if (stream_version < kFirstStreamVersion) stream.Reject("it is of no known version");
    VekBody* shell = stream.ReadBoolean("isShellBody") ? &input.Input<VekBody>(1) : nullptr;
    // Starting from the defaults leaves the level at 2 when a version 1 stream does not give one.
    Options options(input.factory->GetResolution());
    VisitFields(VekFieldReader(stream), options);
    if (stream_version >= kStreamVersionWithLevel) options.continuity_level = stream.ReadLong("iContinuityLevel");

    std::unique_ptr<VekTopCleanLoopOfFaceOperator> clean(
        VekCreateTopCleanLoopOfFaceOperator(input.factory, &input.top_data, shell));
    if (clean) SetOptions(*clean, options, input.scale_manager->GetScaleRatio());
    return clean;
  });
}
