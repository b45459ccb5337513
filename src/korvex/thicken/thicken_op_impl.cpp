/*
 * Thickens the shells of a body into solids lying between two offsets and can combine the outcome
 * with an operand in a boolean operation. Append checks and sorts its face pairs at once, while
 * the operator's own pair waits for RunOperator. The run settles the offsets, picks the shells,
 * chooses between side walls and the one-step way, and lets Thicken build one solid per shell.
 * WriteInput and Load mirror each other field by field, so a change to one needs the same change
 * in the other.
 */
#include "thicken/thicken_op_impl.h"

#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/continuity_analysis.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/constants.h>
#include <vek/modeling/thick/thick.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "thicken/geometric_error.h"
#include "thicken/level_flags.h"

namespace {

// Load accepts versions 1 to this one. The simplify field came with version 2, the approximation
// and face offsets with 3, and the one-step mode with 4. A further field needs a higher number and
// a matching condition in Load.
constexpr short kStreamVersion = 4;

[[noreturn]] void FailTooThin() {
  VekThrow<VekTopOpInError>("TopOpInShellTooThinThickness_ERR_6585",
                            "The shell is too thin: its two offsets differ by less than the resolution");
}

/// An offset that is not a number, or that reaches past the model space, makes no skin.
void RequireUsableOffset(double offset) {
  // The comparison is negated so that a NaN is refused too: each comparison with NaN is false, and
  // a plain test for "greater than" would let it pass.
  if (!(std::abs(offset) <= VekMathInfinite)) {
    VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("an offset of ", offset,
                                                             " makes no skin: an offset must be "
                                                             "a finite number of at most ",
                                                             VekMathInfinite));
  }
}

[[noreturn]] void FailNotOffered(const char* key, const char* what) {
  VekThrow<VekTopOpIntError>(key, VekText("The thicken does not offer ", what, " yet"));
}

}  // namespace

VekThickenOpImpl::VekThickenOpImpl(VekGeoFactory* factory, VekBody* body, double offset1, double offset2,
                                   const VekTopData* top_data)
    : VekTopOperator(factory, top_data), body_(body), offset1_(offset1), offset2_(offset2) {}

const VekString* VekThickenOpImpl::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kVekThickenOpImpl);
}

VekRef<VekExtNoxReplay> VekThickenOpImpl::IsRecordable(short& level, short& version) {
  level = 1;
  version = 2;
  return VekMakeRef<VekKorvexFactory>();
}

// The level is read again on each call, so Append and the run can judge differently if the
// configuration changes between them.
bool VekThickenOpImpl::ChecksThinness() const {
  return korvex::thicken::LevelFlags{GetNoxLevel(GetSoftwareConfiguration())}.checks_thinness;
}

// This limit and ThinBelow lie on either side of the resolution. With a resolution of 0.001 and a
// small length of 0.0001, say, offsets under 0.0009 count as 0, and a thickness under 0.0011 is
// refused.
double VekThickenOpImpl::ZeroBelow() const {
  return Factory().GetResolution() - Factory().GetTolerance().SmallLength();
}

double VekThickenOpImpl::ThinBelow() const {
  return Factory().GetResolution() + Factory().GetTolerance().SmallLength();
}

void VekThickenOpImpl::RequireThickEnough(double offset1, double offset2) const {
  // The absolute difference makes the order of the pair irrelevant: -1 and 1 give 2, while 3 and 3
  // give 0 and fail.
  if (std::abs(offset2 - offset1) < ThinBelow()) FailTooThin();
}

void VekThickenOpImpl::Append(const VekListPtrVekFace& faces, double offset1, double offset2) {
  RequireUsableOffset(offset1);
  RequireUsableOffset(offset2);
  // Once lowered, this flag makes WriteInput and Dump list the face pairs.
  if (offset1 != offset2) uniform_ = false;
  // The sorting depends on the mode at the moment of the call, so SetCleverRibbonComputation has
  // to come before Append. With side walls, 5 and -2 are stored as -2 and 5; in the one-step mode
  // they keep their order.
  if (one_step_volume_ == 0 && offset1 > offset2) std::swap(offset1, offset2);
  if (ChecksThinness()) {
    if (ZeroBelow() > std::abs(offset1)) offset1 = 0.0;
    if (ZeroBelow() > std::abs(offset2)) offset2 = 0.0;
    // The check sees the offsets after rounding to 0, and it throws before any face is stored, so
    // a refused call adds nothing.
    RequireThickEnough(offset1, offset2);
  }
  // An entry with a null face stays in the list; Thicken, WriteInput and Dump pass over it.
  for (VekFace* face : faces) face_offsets_.push_back({VekRef<VekFace>(face), offset1, offset2});
}

void VekThickenOpImpl::ComputeOnlyOnDomains(const VekListPtrVekDomain& domains) {
  restriction_.assign(domains.begin(), domains.end());
  // The flag tells an empty restriction from none: after an empty list no shell is selected and
  // the run fails, whereas without a restriction all shells are taken.
  restricted_ = true;
}

void VekThickenOpImpl::SetBooleanOperation(VekDynBooleanType type, VekBody* operand, VekNoxJournalList* journal) {
  boolean_type_ = static_cast<int>(type);
  operand_ = operand;
  boolean_journal_ = journal;
  // A result computed with an earlier operand is dropped, so GetBooleanResult gives null until the
  // next boolean has run.
  boolean_result_ = nullptr;
}

void VekThickenOpImpl::SetCleverRibbonComputation(short mode) {
  one_step_volume_ = mode;
  // Two options of the side-wall run are overwritten as well, whatever the mode, so the order of
  // the setter calls decides their final values.
  sharp_border_mode_ = 1;
  simplify_ = 0;
}

void VekThickenOpImpl::SetApproxOffsetMode(short mode, short post_process) {
  approx_mode_ = mode;
  approx_post_process_ = post_process;
}

VekBody* VekThickenOpImpl::GetBooleanResult() {
  if (boolean_result_) Factory().Claim(boolean_result_.Get());
  return boolean_result_.Get();
}

// The solid is declared a new state of the shell, which the journal check carries into it.
void VekThickenOpImpl::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_, VekTopCheckJournalType::kCarried);
}

// The approximating offset the options ask for, or none; what they ask that cannot be done is refused before
// anything is built. Mode 1 approximates to C1 within the C1 tolerance, mode 2 to C2 within the C2 tolerance, each
// by default within the resolution.
std::optional<std::pair<int, double>> VekThickenOpImpl::Approximation() const {
  const auto refuse = [](const std::string& why) {
    VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("The approximating offset cannot be run: ", why));
  };
  if (approx_mode_ == 0) {
    // A tolerance with no mode to use it is a contradiction in the options and is refused rather
    // than ignored.
    if (tolerance_c1_ || tolerance_c2_) refuse("a tolerance is set for it, but its mode is 0");
    return std::nullopt;
  }
  if (approx_mode_ != 1 && approx_mode_ != 2) refuse(VekText("its mode is ", approx_mode_, ", not 1 (C1) or 2 (C2)"));
  if (approx_post_process_ != 0)
    FailNotOffered("TopOpIntThickenApproximationNotAvailable", "the post-processing of an approximating offset");
  const std::optional<double>& own = approx_mode_ == 1 ? tolerance_c1_ : tolerance_c2_;
  const std::optional<double>& other = approx_mode_ == 1 ? tolerance_c2_ : tolerance_c1_;
  // For mode 1 the other tolerance is that of C2, and 3 - 1 = 2 names it in the message; for mode
  // 2, 3 - 2 gives 1.
  if (other) refuse(VekText("a C", 3 - approx_mode_, " tolerance is set for an approximation to C", approx_mode_));
  const double tolerance = own.value_or(Factory().GetResolution());
  if (!(tolerance > 0 && tolerance <= VekMathInfinite))
    refuse(VekText("its tolerance is ", tolerance, ": it must be a positive finite length"));
  return std::make_pair(static_cast<int>(approx_mode_), tolerance);
}

// The shells of the body, or those of the restriction; each is thickened on its own.
std::vector<VekDomain*> VekThickenOpImpl::ShellsToThicken() const {
  std::vector<VekDomain*> shells;
  for (VekDomain* domain : body_->GetDomains()) {
    if (domain->GetDimension() != 2) continue;
    // Domains are compared by address. A chosen domain that is not in the body has no effect, one
    // chosen twice is thickened once, and the order is the body's, not the restriction's.
    const bool selected = !restricted_ || std::ranges::any_of(restriction_, [&](const VekRef<VekDomain>& chosen) {
      return chosen.Get() == domain;
    });
    if (selected) shells.push_back(domain);
  }
  if (shells.empty()) {
    VekThrow<VekTopOpInError>("TopOpInShellCurrentRestriction_ERR_6560", "There is no shell to thicken");
  }
  return shells;
}

VekBody& VekThickenOpImpl::Thicken(std::span<VekDomain* const> shells, double offset1, double offset2,
                                   bool merges_walls, const std::optional<std::pair<int, double>>& approximation) {
  std::vector<VekRef<VekDomain>> held;  // the solids outlive their operators' scopes
  for (size_t i = 0; i < shells.size(); ++i) {
    VekDomain* shell = shells[i];
    VekFactoryScope scope(Factory());
    // The kernel operator works on a body, so each shell is wrapped in one of its own.
    VekBody& one = *VekBody::Create(Factory(), std::span<VekDomain* const>(&shell, 1));
    const std::unique_ptr<VekThick> thick = VekCreateThick(Factory(), GetTopData(), one, offset1, offset2);
    thick->SetMergeWalls(merges_walls);
    if (approximation) thick->SetApproximation(approximation->first, approximation->second);
    for (const FaceOffsets& entry : face_offsets_) {
      // A shell receives just the pairs of faces it contains. A face appended twice is passed
      // twice, in the order of the Append calls.
      if (entry.face && shell->Contains(*entry.face)) thick->SetFaceOffsets(*entry.face, entry.offset1, entry.offset2);
    }
    VekBody& solid = thick->RunForResult();
    for (VekDomain* domain : solid.GetDomains()) held.emplace_back(domain);
    // The count is of finished shells: after the second of four, i is 1 and the bar stands at half
    // of kShellsDone.
    MarkProgress(kShellsDone * static_cast<double>(i + 1) / static_cast<double>(shells.size()));
  }
  std::vector<VekDomain*> solids(held.begin(), held.end());
  return *VekBody::Create(Factory(), solids);
}

void VekThickenOpImpl::MarkProgress(double percent) const {
  VekNoxProgressBar* bar = GetProgressBar();
  // Without a bar nothing happens. A false answer from the bar is the request to stop, thrown
  // under the key that RunWithGeometricErrors lets through unchanged.
  if (bar && !bar->SetProgress(percent)) VekThrow<VekInternalError>(korvex::thicken::kInterruptedKey);
}

// In a C1 modeller, the offset of a face whose curvature may jump would only be continuous to C0.
bool VekThickenOpImpl::HasCurvatureBreak(std::span<VekDomain* const> shells) {
  for (const VekDomain* shell : shells) {
    for (const VekCell* cell : shell->GetCells(2)) {
      const auto& face = static_cast<const VekFace&>(*cell);
      // The analysis is given the face's 2D box rather than its outline, so a break in the box but
      // beyond the face's borders can count too.
      const std::unique_ptr<VekSurContAnalysis> analysis =
          VekCreateSurContAnalysis(*face.GetSurface(), face.Get2DBoundingBox());
      analysis->SetUp(2);
      analysis->Run();
      if (analysis->GetNbDiscontinuities(VekSurDirection::kU) > 0 ||
          analysis->GetNbDiscontinuities(VekSurDirection::kV) > 0) {
        return true;
      }
    }
  }
  return false;
}

void VekThickenOpImpl::SaveForDebugging(const char* name, const VekBody& body) {
  if (const auto debug = VekCX_NNox::GetDebug(name)) debug->Save({&body});
}

void VekThickenOpImpl::RunBoolean(VekBody& solid) {
  if (!operand_) return;
  const auto type = static_cast<VekDynBooleanType>(boolean_type_);
  // Any other type leaves the boolean result null and the thickened solid as the sole outcome.
  if (type != VekDynBooleanType::kUnion && type != VekDynBooleanType::kIntersection &&
      type != VekDynBooleanType::kRemoval) {
    return;
  }
  const VekTopData top_data = GetTopData().WithJournal(boolean_journal_);
  // The operand goes first and the solid second, an order that matters for a removal, which is not
  // symmetric.
  const std::unique_ptr<VekDynBoolean> boolean = VekNoxCreateDynBoolean(Factory(), top_data, type, *operand_, solid);
  boolean_result_ = &boolean->RunForResult();
  // The reference in boolean_result_ is taken before the body leaves the factory. GetBooleanResult
  // claims it back when a caller asks for it.
  Factory().Remove(boolean_result_.Get());
}

// The run writes into the options it reads: offsets may be set to 0 or swapped, approx_mode_ may
// rise to 1 and one_step_volume_ may fall to 0. A later run, WriteInput or Dump sees those values.
int VekThickenOpImpl::RunOperator() {
  // The switches are read on every run, so that they can be turned on while a process runs.
  const bool traces = VekMathDebug::IsSet("DebugThickenOp");
  VekNoxOutput& out = VekNoxOutput::GetOut();
  if (traces) out << "VekThickenOpImpl::RunOperator: offsets " << offset1_ << " and " << offset2_ << "\n";
  // A missing body is refused with status 1 rather than thrown, and the result is cleared first.
  if (!body_) {
    SetResult(nullptr);
    return Refuse(1, "TopOpInNull", "there is no body to thicken");
  }
  RequireUsableOffset(offset1_);
  RequireUsableOffset(offset2_);
  MarkProgress(0);
  if (ChecksThinness()) {
    if (offset2_ != 0 && std::abs(offset2_) < ZeroBelow()) offset2_ = 0.0;
    if (offset1_ != 0 && std::abs(offset1_) < ZeroBelow()) offset1_ = 0.0;
  }
  // The operator's own pair is checked whatever pairs the faces were given: an operator made without offsets is
  // too thin from that level on.
  if (ChecksThinness()) RequireThickEnough(offset1_, offset2_);
  const std::vector<VekDomain*> shells = ShellsToThicken();
  // A C1 modeller approximates the offsets where a face's curvature may jump, and so thickens with side walls.
  if (VekNoxC1ModelerIsActive(&Factory()) && HasCurvatureBreak(shells)) {
    // A mode chosen by the caller is kept; just the absent one becomes C1.
    if (approx_mode_ == 0) approx_mode_ = 1;
    one_step_volume_ = 0;
  }
  // This has to follow the C1 modeller's branch, which may have switched the approximation on, and
  // to precede the building, so that contradictory options cost no work.
  const std::optional<std::pair<int, double>> approximation = Approximation();
  // A closed shell has no border on which side walls could stand. One such shell is enough to take
  // all the shells of the run out of the side-wall way.
  const bool closed = std::ranges::any_of(shells, [](const VekDomain* shell) { return shell->IsClosed(); });
  double first = offset1_, second = offset2_;
  if (closed || one_step_volume_ != 0) {
    // The one-step run: a second offset of 0 thickens by the first from the shell.
    if (one_step_volume_ == 0 && Factory().GetTolerance().SmallLength() >= std::abs(second)) {
      // Offsets 5 and 0 become 0 and 5. Offsets -5 and 0 become 0 and -5, which the sorting below
      // turns back into -5 and 0.
      second = first;
      first = 0.0;
    }
  } else {
    if (sharp_border_mode_ != 0)
      FailNotOffered("TopOpIntThickenSharpBorderNotAvailable", "the sharp-border optimisation of the side walls");
  }
  if (one_step_volume_ == 0 && first > second) std::swap(first, second);
  // The operator keeps its pair in the order in which the faces take it.
  if (one_step_volume_ == 0 && offset1_ > offset2_) std::swap(offset1_, offset2_);
  const bool classical = !closed && one_step_volume_ == 0;
  VekBody* solid = nullptr;
  // Both ways of running share these steps. The result is set before the boolean starts, because
  // the boolean has a separate result and does not replace it.
  const auto thicken = [&] {
    if (classical) SaveForDebugging("Thicken In", *body_);
    solid = &Thicken(shells, first, second, classical && simplify_ != 0, approximation);
    SetResult(solid);
    if (classical) SaveForDebugging("Thicken Out", *solid);
    RunBoolean(*solid);
  };
  if (classical) {
    // The boolean runs inside the wrapper too, so its general kernel errors also become "Geometric
    // Error". On the other branch kernel errors reach the caller as they were raised.
    korvex::thicken::RunWithGeometricErrors(thicken);
    // The solid as a whole is built from the shell.
    if (VekNoxJournalList* journal = GetJournal()) journal->ReportCopy(*body_, *solid);
  } else {
    thicken();
  }
  MarkProgress(100);
  if (traces) out << "VekThickenOpImpl::RunOperator: done, " << solid->GetFaces().size() << " faces\n";
  if (VekNoxJournalList* journal = GetJournal(); journal && VekMathDebug::IsSet("DebugThickenReport")) {
    out << "VekThickenOpImpl journal:\n";
    journal->Dump(out);
    // Tass is applied to the run's own journal, not to a copy, between the two dumps.
    journal->Tass();
    out << "VekThickenOpImpl journal, tidied:\n";
    journal->Dump(out);
  }
  return 0;
}

// The replay stream and the dump.

void VekThickenOpImpl::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader();
  stream.WriteShort(kStreamVersion, "iVersion");
  stream.WriteDouble(offset1_, "");
  stream.WriteDouble(offset2_, "");
  stream.WriteShort(sharp_border_mode_, "");
  stream.WriteShort(simplify_, "");
  stream.WriteShort(one_step_volume_, "");
  stream.WriteShort(approx_mode_, "");
  stream.WriteShort(approx_post_process_, "");
  // An optional tolerance takes two fields, a flag and a number that is 0.0 when unset, so the
  // layout is the same either way and Load reads both.
  stream.WriteShort(tolerance_c1_ ? 1 : 0, "");
  stream.WriteDouble(tolerance_c1_.value_or(0.0), "");
  stream.WriteShort(tolerance_c2_ ? 1 : 0, "");
  stream.WriteDouble(tolerance_c2_.value_or(0.0), "");
  stream.WriteShort(uniform_ ? 1 : 0, "");
  if (!uniform_ && body_) {
    // Null faces are left out of the count just as the loop leaves them out, since Load reads
    // exactly as many entries as the count says.
    const auto count = std::ranges::count_if(face_offsets_, [](const FaceOffsets& entry) { return entry.face; });
    stream.WriteLong(static_cast<int>(count), "");
    for (const FaceOffsets& entry : face_offsets_) {
      if (!entry.face) continue;
      VekWriteTag(stream, entry.face.Get(), "");
      stream.WriteDouble(entry.offset1, "");
      stream.WriteDouble(entry.offset2, "");
    }
  }
  stream.CloseWriteStreamHeader();
}

VekThickenOpImpl* VekThickenOpImpl::Load(VekNoxStream& stream) {
  VekTopOperator* loaded = VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    auto* body = input.OptionalInput<VekBody>(1);
    if (!body) return nullptr;
    // Lengths are multiplied by the ratio as they are read: with a ratio of 1000, a stored 0.005
    // becomes 5. Modes and flags are not scaled.
    const double scale = input.scale_manager ? input.scale_manager->GetScaleRatio() : 1.0;
    const short version = stream.ReadShort("iVersion");
    if (version < 1 || version > kStreamVersion) {
      VekNoxnull();
      return nullptr;
    }
    const double offset1 = scale * stream.ReadFinite("");
    const double offset2 = scale * stream.ReadFinite("");
    const short sharp_border_mode = stream.ReadShort("");
    // A version 1 stream has no such field and is read as 1, so simplification stays on.
    const short simplify = version >= 2 ? stream.ReadShort("") : 1;
    const short one_step_volume = version >= 4 ? stream.ReadShort("") : 0;
    auto op = std::make_unique<VekThickenOpImpl>(input.factory, body, offset1, offset2, &input.top_data);
    op->SetSharpBorderMode(sharp_border_mode);
    if (simplify == 0) op->SetNoSimplify();
    // This comes after the sharp-border and simplify settings, which it overwrites, and before the
    // face pairs, whose sorting in Append depends on the mode.
    if (one_step_volume != 0) op->SetCleverRibbonComputation(one_step_volume);
    // Streams of versions 1 and 2 end here, with no approximation and no face offsets.
    if (version < 3) return op;
    const short approx_mode = stream.ReadShort("");
    const short post_process = stream.ReadShort("");
    const short has_c1 = stream.ReadShort("");
    // The tolerances are lengths, enlarged with the offsets.
    const double c1 = scale * stream.ReadFinite("");
    const short has_c2 = stream.ReadShort("");
    const double c2 = scale * stream.ReadFinite("");
    if (approx_mode != 0) op->SetApproxOffsetMode(approx_mode, post_process);
    if (has_c1 != 0) op->SetToleranceForApproxC1(c1);
    if (has_c2 != 0) op->SetToleranceForApproxC2(c2);
    // A nonzero flag says the offsets are uniform, and then no list of faces follows.
    if (stream.ReadShort("") != 0) return op;
    const int count = stream.ReadLong("");
    // The count is checked at 12 bytes an entry, 3 times 4, before the loop relies on it.
    stream.CheckCount(count, "face offsets", 3 * sizeof(std::int32_t));
    for (int i = 0; i < count; ++i) {
      VekFace* face = VekReadTag<VekFace>(stream, "");
      const double first = scale * stream.ReadFinite("");
      const double second = scale * stream.ReadFinite("");
      // The entry is skipped only after both its offsets are read, so that the next one starts at
      // the right place in the stream.
      if (!face) continue;
      VekListPtrVekFace faces;
      faces.Append(face);
      // Going through Append subjects a stored pair to the same checks as a fresh one, so loading
      // can throw for a pair that is too thin.
      op->Append(faces, first, second);
    }
    return op;
  });
  // The cast holds because the callback creates no other type; a null stays null.
  return static_cast<VekThickenOpImpl*>(loaded);
}

VEK_LOADER(VekThickenOpImpl) { return VekThickenOpImpl::Load(stream); }

void VekThickenOpImpl::Dump(VekNoxOutput& out) {
  VekTopOperator::Dump(out);
  // The run reads the sharp-border and simplify options only when one_step_volume_ is 0, so the
  // remark goes with them when it is not.
  const char* remark = "   (This option has no effect when ONE_STEP_VOLUME is ON)";
  out << "\n---------------------------------------\n          THICKSURFACE\n";
  out << "Offset 1 Value = " << offset1_ << "\nOffset 2 Value = " << offset2_ << "\n";
  out << "---------------------------------------\n\n";
  // A missing body is written as tag 0.
  out << "SET  MySkin tag" << (body_ ? static_cast<long>(body_->GetPersistentTag()) : 0L) << "\n\n";
  out << "BEGIN THICK_SURFACE\n  INITBODY   MySkin\n\n";
  if (sharp_border_mode_ == 0)
    out << "  SET SHARP_BORDER_OPTIMIZATION   OFF" << (one_step_volume_ ? remark : "") << "\n";
  if (one_step_volume_) out << "  SET ONE_STEP_VOLUME                  ON\n";
  if (simplify_) out << "  SET SIMPLIF_SIDE_RIBBON             ON" << (one_step_volume_ ? remark : "") << "\n";
  out << "\n  SET   OFFSET1   " << offset1_ << "\n  SET   OFFSET2   " << offset2_ << "\n\n";
  if (!uniform_) {
    for (const FaceOffsets& entry : face_offsets_) {
      if (!entry.face) continue;
      out << "  SET OFFSET_FACE tag" << static_cast<long>(entry.face->GetPersistentTag()) << " " << entry.offset1 << " "
          << entry.offset2 << "\n";
    }
  }
  if (approx_mode_ != 0)
    out << "  SET APPROX_OFFSET  " << approx_mode_ << (approx_post_process_ ? "   POSTPRO " : "") << "\n";
  if (tolerance_c1_) out << "  SET TOLERANCE_C1  " << *tolerance_c1_ << "\n";
  if (tolerance_c2_) out << "  SET TOLERANCE_C2  " << *tolerance_c2_ << "\n";
  out << "\n  COMPUTE  0\n  GET   MyVolume   RESULT\nEND THICK_SURFACE\n\n";
}
