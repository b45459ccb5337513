#include "sweep/twist/fill_twist.h"

#include <korvex/sweep/topological_sweep.h>
#include <vek/base/error.h>
#include <vek/freeform/swept/sweep_settings.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/edge_chain.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>

#include <algorithm>
#include <memory>
#include <string>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/fill_acceptance.h"
#include "sweep/twist/fill_attempts.h"
#include "sweep/twist/fill_borders.h"
#include "sweep/twist/fill_guides.h"
#include "sweep/twist/fill_journal.h"
#include "sweep/twist/fill_setup.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep {
namespace {

using refill::Attempt;
using refill::AttemptLaws;
using refill::AttemptPlace;
using refill::Border;
using refill::FillType;
using refill::kNoKeptDomain;
using refill::SubSweep;
using refill::TangencyOption;

// What the attempts at one sub-domain share: its stretch, its borders and the kept shells beside them, the pieces of
// the guides over it, and the guides and spine that lead its fills.
struct SubDomain {
  const GuideGap& gap;
  const Border& first;
  const Border& second;
  const std::string& name;
  TangencyOption option;
  FillPlan plan;  // The pass's plan, as this domain adapts it.
  VekBody* shell_before = nullptr;
  VekBody* shell_after = nullptr;
  GuideSet pieces = {};
  // The borders as first aligned: the spine is made between them.
  VekBody* first_before = nullptr;
  VekBody* first_after = nullptr;
  VekBody* second_piece = nullptr;
  Bodies guides = {};
  Bodies pseudo_guides = {};
  bool spine_from_similar = false;
  bool similar_case = false;
  VekBody* spine = nullptr;
  bool spine_tried = false;
  bool asked_tangency = false;
};

// What came of one attempt: the fill it made, or whether it is tried again with fewer guides.
struct AttemptOutcome {
  VekBody* fill = nullptr;
  bool retry = false;
};

// Refills the stretches of one pass, each from its borders, and sews the fills to what was kept.
class FillPass {
 public:
  FillPass(RunData& run, VekBody& kept, std::vector<FilledArea>& filled, InputLock& locked)
      : run_(run),
        kept_(kept),
        filled_(filled),
        locked_(locked),
        group_size_(GroupSize(run, kept)),
        plan_(FillTwistAnalysis(run.inputs, CountLeadingWireGuides(run), FillTwistTolerances(run.factory, run.levels),
                                run.levels.fill_twist_v8)),
        attempts_(run, plan_),
        borders_(run, kept, SectionTolerance(run), group_size_),
        journal_(run, borders_.All(), group_size_),
        guides_(run, journal_.GetGuideJournal()),
        setup_(run, plan_, guides_, journal_.GetGuideJournal()),
        acceptance_(run) {}

  VekBody& Run() {
    const GuideCutter& cutter = run_.cutter;
    std::vector<const VekBody*> pieces = {&kept_};
    const std::size_t gap_count = cutter.GetGaps().size();
    for (const GuideGap& gap : cutter.GetGaps()) {
      const CallFrame::AnalysisBlock domain_block(run_.calls,
                                                  VekText("Remplissage domaine ", filled_.size() + 1, "/", gap_count));
      FillDomain(gap, pieces);
      // The pass runs on the last stretch of the run's bar, after the sweep of the kept stretches.
      run_.sweep.SetProgress(static_cast<double>(filled_.size()), static_cast<double>(gap_count), Sweep::kProgressSwept,
                             1);
    }
    // The part of a stretch across the closure that lies before it is listed last too, with the result of the whole.
    for (std::size_t k = 0; k < cutter.GetGaps().size(); ++k) {
      const CutArea& across = cutter.GetGaps()[k].area;
      if (across.start > across.end) filled_.push_back({across.start, 1, filled_[k].result});
    }
    run_.AddRunComplexity(attempt_count_);
    VekBody& result = pieces.size() == 1 ? kept_ : Assemble(pieces);
    journal_.CloseJournals();
    return result;
  }

 private:
  // How far from a section plane a border may lie.
  static double SectionTolerance(RunData& run) {
    const double length = run.twisted_areas.GetFrame().GetMapping().GetLength();
    return std::max(10 * run.factory.GetResolution(), 1e-6 * length);
  }

  static int GroupSize(const RunData& run, const VekBody& kept) {
    const Bodies& profiles = run.preprocessing.GetProfiles();
    return ChooseGroupSize(kept, profiles.size() == 1 ? profiles.front().Get() : nullptr);
  }

  // How many of the guides, from the first, are wires.
  static int CountLeadingWireGuides(const RunData& run) {
    int count = 0;
    for (const VekRef<VekBody>& guide : run.preprocessing.GetGuides()) {
      if (!IsAWire(guide.Get())) break;
      ++count;
    }
    return count;
  }

  // Fills one stretch, wire by wire of its borders, and adds what is to be sewn to `pieces`.
  void FillDomain(const GuideGap& gap, std::vector<const VekBody*>& pieces) {
    // A stretch across the closure of a closed guide starts before it, at a negative ratio.
    const bool across_closure = gap.area.start > gap.area.end;
    FilledArea& area = filled_.emplace_back(gap.area.start - (across_closure ? 1 : 0), gap.area.end, 0);
    if (gap.area.fill_option == 0 || (!gap.follows_kept_area && !gap.precedes_kept_area)) return;
    // A stretch that runs to an end of the guide is filled from its kept border to the sweep's section there.
    std::vector<Border> starts =
        gap.follows_kept_area ? borders_.FindBorders(gap.area.start) : borders_.SectionBorders(gap.area.start);
    std::vector<Border> ends =
        gap.precedes_kept_area ? borders_.FindBorders(gap.area.end) : borders_.SectionBorders(gap.area.end);
    if (starts.empty() || starts.size() != ends.size()) return;
    if (run_.levels.fill_twist_report_v2) {
      for (const Border& border : starts) journal_.ReportBorderAsSection(border);
      for (const Border& border : ends) journal_.ReportBorderAsSection(border);
    }
    // Older levels fill the stretch of a profile of several wires in one go: one fill between the borders of all its
    // wires, which a fill that takes one connected profile refuses.
    if (starts.size() > 1 && !run_.levels.fill_twist_v4) {
      starts = {borders_.Gather(starts)};
      ends = {borders_.Gather(ends)};
    }
    Bodies fills;
    for (std::size_t j = 0; j < starts.size(); ++j) {
      const CallFrame::AnalysisBlock profile_block(run_.calls,
                                                   VekText("Domaine de profil ", j + 1, "/", starts.size()));
      const std::string name = starts.size() == 1 ? VekText("FillTwist_Dom", filled_.size())
                                                  : VekText("FillTwist_Dom", filled_.size(), "_", j + 1);
      if (VekBody* fill = FillSubDomain(gap, starts[j], ends[j], name)) fills.emplace_back(fill);
    }
    // The result counts the sub-domains only when all were filled. A partly filled stretch is left open at the
    // newer levels; older ones assemble what was filled.
    const bool whole = fills.size() == starts.size();
    if (whole) area.result = static_cast<int>(fills.size());
    if (!whole && run_.levels.fill_twist_v5) return;
    for (const VekRef<VekBody>& fill : fills) pieces.push_back(fill.Get());
  }

  // Tries the attempts at one sub-domain in turn, and returns the first fill that is kept; null when none is.
  VekBody* FillSubDomain(const GuideGap& gap, const Border& first, const Border& second, const std::string& name) {
    SubDomain domain = OpenSubDomain(gap, first, second, name);
    ChooseLeadingGuides(domain);
    const int breaks = AddTangencyGuides(domain);
    domain.spine_from_similar =
        run_.levels.fill_twist_v6 && domain.option.similar && (gap.area.reason == CutReason::kCorner || breaks >= 1);
    std::vector<Attempt> attempts = attempts_.List(gap, domain.pieces.master, !domain.guides.empty());
    // Where no guide of the sweep leads the fill, the spine of a loft fill is reported from the master piece.
    domain.similar_case = domain.pieces.master && !domain.plan.uses_master_piece && !domain.plan.uses_second_guide &&
                          run_.levels.reports_spine_from_master;
    for (std::size_t rank = 0; rank < attempts.size(); ++rank) {
      Attempt& attempt = attempts[rank];
      if (attempt.type == FillType::kBlendAlongGuides && domain.guides.size() < 2) continue;
      const AttemptOutcome outcome = TryAttempt(domain, attempt, rank, attempts.size());
      if (outcome.fill) return outcome.fill;
      // A retry runs under the same number.
      if (outcome.retry) --rank;
    }
    return nullptr;
  }

  // The sub-domain between two borders: the kept shells beside them, the pieces of the guides over the stretch, and
  // the borders aligned as the profiles of its fills.
  SubDomain OpenSubDomain(const GuideGap& gap, const Border& first, const Border& second, const std::string& name) {
    const auto shell_of = [&](const Border& border) -> VekBody* {
      if (border.domain == kNoKeptDomain) return nullptr;
      return run_.arena.Hold(VekBody::Create(*kept_.GetDomains()[border.domain]));
    };
    SubDomain domain{gap,
                     first,
                     second,
                     name,
                     TangencyOption(gap.area.fill_option.value_or(run_.options.twist.fill_default_option)),
                     plan_};
    domain.shell_before = shell_of(first);
    domain.shell_after = shell_of(second);
    domain.pieces = run_.cutter.CreatePieces(gap);
    PutObjectName(domain.pieces.master, VekText(run_.sweep.debug_name_prefix, "FillTwistGuide_Dom"),
                  static_cast<int>(filled_.size()));
    std::vector<std::optional<VekMathPoint>> first_starts;
    domain.first_before = &borders_.Align(first, gap.area.start, first_starts);
    domain.first_after = &borders_.Align(second, gap.area.end, first_starts);
    return domain;
  }

  // The guides of the sweep that lead the fills of a sub-domain. Whether the master piece leads may depend on the
  // domain: it does where it runs along both profiles. Where the profile has several wires, each is filled on its
  // own, and the master piece leads none of them.
  void ChooseLeadingGuides(SubDomain& domain) const {
    FillPlan& plan = domain.plan;
    const GuideSet& pieces = domain.pieces;
    const bool several_wires = group_size_ > 1 && run_.levels.fill_twist_v7;
    if (several_wires) plan.checks_master_by_intersection = false;
    if (plan.checks_master_by_intersection && !plan.uses_master_piece && pieces.master) {
      // A border of several wires, as older levels fill them together, has no curve: the piece then leads nothing.
      const VekFrFCompositeCurveRef master = run_.curves.CreateCCV(*pieces.master);
      const VekFrFCompositeCurveRef before = run_.curves.TryCreateCCV(*domain.first_before, {});
      const VekFrFCompositeCurveRef after = run_.curves.TryCreateCCV(*domain.first_after, {});
      const std::optional<ProfileSide> side =
          before && after ? FillTwistIntersectGuideWithProfiles(*master, *before, *after) : std::nullopt;
      if (side) {
        plan.uses_master_piece = true;
        plan.master_side = *side;
      }
    }
    if (plan.guides_to_use >= 2 && plan.guide_indices.size() >= 2 && plan.guide_indices[1] >= 1 &&
        plan.guide_indices[1] <= std::ssize(pieces.guides))
      domain.second_piece = pieces.guides[plan.guide_indices[1] - 1].Get();
    if (plan.uses_master_piece && pieces.master) domain.guides.emplace_back(pieces.master);
    if (plan.uses_second_guide && domain.second_piece) domain.guides.emplace_back(domain.second_piece);
  }

  // The tangency guides and pseudo guides of a sub-domain; returns on how many sides a similar guide was asked along
  // a piece that breaks its tangency.
  int AddTangencyGuides(SubDomain& domain) const {
    const std::string& prefix = run_.sweep.debug_name_prefix;
    if (domain.second_piece)
      PutObjectName(domain.second_piece, VekText(prefix, "FillTwistGuide_Dom"), static_cast<int>(filled_.size()));
    return guides_.AddTangencyGuides(
        domain.plan, domain.option, domain.gap, {domain.pieces.master, domain.second_piece}, *domain.first_before,
        *domain.first_after, VekText(prefix, domain.name), domain.guides, domain.pseudo_guides);
  }

  // Runs one attempt as a sub-sweep between the borders aligned afresh, and keeps its fill if it passes the checks.
  AttemptOutcome TryAttempt(SubDomain& domain, Attempt& attempt, std::size_t rank, std::size_t count) {
    const CallFrame::AnalysisBlock attempt_block(run_.calls, VekText("Passe essai", rank + 1, "/", count));
    ++attempt_count_;  // Retries too: each runs a sub-sweep of its own.
    // At the newer levels each attempt reports into a journal of its own, which only a fill that is kept passes on
    // to the pass's; older ones let the fill report straight into the run's journal.
    const std::unique_ptr<VekNoxJournalList> journal =
        journal_.GetPassJournal() ? std::make_unique<VekNoxJournalList>() : nullptr;
    const VekTopData top_data = journal ? run_.top_data.WithJournal(journal.get()) : journal_.GetWorking();
    std::vector<std::optional<VekMathPoint>> starts;
    VekBody& before_profile = borders_.Align(domain.first, domain.gap.area.start, starts);
    VekBody& after_profile = borders_.Align(domain.second, domain.gap.area.end, starts);
    AttemptLaws laws(run_.factory);
    VekListPtrVekGeometry attempt_guides =
        refill::FillSetUp::AttemptGuides(attempt, domain.guides, domain.pieces.master);
    // A sweep along one guide takes the master piece; without it there is nothing to sweep along.
    if (RunsAlongOneGuide(attempt.type) && attempt_guides.Size() == 0 && domain.pieces.master)
      attempt_guides.Append(domain.pieces.master);
    if (RunsAlongOneGuide(attempt.type) && attempt_guides.Size() == 0) return {};
    SubSweep sub = setup_.Create(attempt, top_data, attempt_guides, before_profile, after_profile);
    MakeSpine(domain, attempt, attempt_guides);
    auto* sub_implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(sub.get());
    NameSubSweep(sub_implementation, domain.name, rank);
    // The trace says which attempt is set up and run, and the fill's own trace nests inside the block that runs it.
    run_.calls.TraceAnalysis(VekText("Remplissage de type ", NameOf(attempt.type), " Tangency: ", attempt.tangency,
                                     " UseGuides: ", attempt.uses_guides, " UseFirstGuide: ", attempt.uses_first_guide,
                                     " UseMaster: ", attempt.uses_master));
    const CallFrame::AnalysisBlock run_block(run_.calls, "----- FillOperator Run --------");
    if (sub_implementation) sub_implementation->GetSweep().calls.AddAnalysisDepth(run_.calls.GetAnalysisDepth());
    const AttemptPlace place = {domain.gap.area, domain.pieces.master, before_profile, after_profile,
                                domain.similar_case};
    setup_.SetUp(*sub, attempt, place, domain.shell_before, domain.shell_after,
                 attempt.uses_spine ? domain.spine : nullptr, laws);
    domain.asked_tangency = domain.asked_tangency || attempt.tangency;
    VekBody* fill = nullptr;
    const VekRef<VekError> error = VekCatch([&] {
      sub->Run();
      fill = sub->GetResult();
    });
    if (!error && fill) fill = acceptance_.Accept(*fill, {&before_profile, &after_profile}, domain.pieces.master);
    if (error || !fill) return {nullptr, RetriesAfter(error, attempt, domain.guides.size())};
    fill =
        run_.arena.Hold(fill, VekText(run_.sweep.debug_name_prefix, domain.name, "_Pass"), static_cast<int>(rank + 1));
    locked_.Lock({fill});
    sub.reset();
    if (domain.asked_tangency && !attempt.tangency) WarnWithoutTangency(before_profile, after_profile);
    if (journal) journal_.Report(*fill, *journal);
    return {fill, false};
  }

  // The first attempt that wants a spine makes it, from the pseudo guides, or from two guides that break their
  // tangency where the master piece does; later attempts reuse it.
  void MakeSpine(SubDomain& domain, const Attempt& attempt, const VekListPtrVekGeometry& attempt_guides) const {
    const bool spine_from_guides = domain.spine_from_similar && attempt_guides.Size() == 2;
    if (!attempt.uses_spine || (!spine_from_guides && domain.pseudo_guides.empty()) || domain.spine_tried) return;
    domain.spine_tried = true;
    if (domain.pseudo_guides.empty()) {
      const Bodies real = {VekCast<VekBody>(attempt_guides[1]), VekCast<VekBody>(attempt_guides[2])};
      domain.spine = guides_.FillTwistComputeSpineBody(true, real, *domain.first_before, *domain.first_after);
    } else {
      domain.spine = guides_.FillTwistComputeSpineBody(false, domain.pseudo_guides, *domain.first_before,
                                                       *domain.first_after, {domain.shell_before, domain.shell_after});
    }
  }

  // Each fill runs as a sub-sweep of this one, its debug names after its stretch and attempt. The switch that forces
  // the twist treatment on every sweep leaves it off for the fills themselves.
  void NameSubSweep(VekFrFTopologicalSweepCx2* sub, const std::string& name, std::size_t rank) const {
    if (!sub) return;
    sub->GetSweep().calls.context = CallingContext::kSubSweep;
    sub->GetSweep().debug_name_prefix = VekText(name, "_Pass", rank + 1);
    if (!run_.sweep.env.force_fill_twist) return;
    TwistOptions& twist = sub->GetSweep().options.twist;
    twist.detection = false;
    twist.wrap_detection = false;
    twist.untwist = UntwistState::kOff;
    twist.reduction = false;
    twist.fill = 0;
    twist.fill_default_option = 0;
  }

  // After an attempt that failed, whether it is tried again under the same number with fewer guides: a loft that a
  // guide does not fit. An error of bad input to the operators, which the caller could have been told of, is passed
  // on as a warning.
  bool RetriesAfter(const VekRef<VekError>& error, Attempt& attempt, std::size_t guide_count) const {
    if (!error) return false;
    if (run_.IsWarningModeOn() && dynamic_cast<const VekTopOpInError*>(error.Get())) ConvertErrorAsWarning(*error);
    if (plan_.blends_along_guides || !FillTwistIsRetryError(*error, run_.levels.fill_twist_v7)) return false;
    if (!attempt.DropGuides(guide_count)) return false;
    run_.calls.TraceAnalysis(" Attention: Nouvelle tentative meme passe");
    return true;
  }

  // A tangent fill was asked for and could not be made: the fill that was made meets the kept faces at an angle.
  void WarnWithoutTangency(const VekBody& first, const VekBody& second) const {
    VekNoxDiagnosis::Bodies location = run_.diagnostics.KeepBodyForDiagnosis(&first);
    const VekNoxDiagnosis::Bodies other =
        run_.diagnostics.KeepBodyForDiagnosis(&second, "ProfileWithNonTangentFillTwist");
    location.insert(location.end(), other.begin(), other.end());
    const auto warning =
        VekMakeRef<VekNoxDiagnosis>("TopOpInSweepFillWithoutTangency_ERR_7068", "VekTopologicalOperators",
                                    "a stretch was refilled without tangency to what was kept");
    warning->SetLocation(std::move(location));
    run_.diagnostics.AppendWarningDiagnosis(warning);
  }

  void ConvertErrorAsWarning(const VekError& error) const {
    const auto warning = VekMakeRef<VekNoxDiagnosis>(error.GetKey(), error.GetCatalogue(), error.GetMessage());
    VekNoxDiagnosis::Bodies location;
    for (const VekRef<VekNoxDiagnosis>& diagnosis : error.GetDiagnoses()) {
      for (const VekRef<VekBody>& body : diagnosis->GetLocation()) location.push_back(body);
    }
    if (!location.empty()) warning->SetLocation(std::move(location));
    run_.diagnostics.AppendWarningDiagnosis(warning);
  }

  VekBody& Assemble(const std::vector<const VekBody*>& pieces) const {
    const std::unique_ptr<VekHybAssemble> assemble =
        VekCreateNewTopAssemble(run_.factory, journal_.GetWorking(), pieces);
    assemble->SetKeepSmallEdges(true);
    return *run_.arena.Hold(&assemble->RunForResult(), "FillTwist_Result");
  }

  RunData& run_;
  VekBody& kept_;
  std::vector<FilledArea>& filled_;
  InputLock& locked_;
  const int group_size_;
  const FillPlan plan_;
  const refill::FillAttempts attempts_;
  refill::FillBorders borders_;
  refill::FillJournal journal_;
  const refill::FillGuides guides_;
  refill::FillSetUp setup_;
  const refill::FillAcceptance acceptance_;
  int attempt_count_ = 0;  // Sub-sweeps set up by the pass, retries included.
};

}  // namespace

VekBody& FillTwist::FillTwistPass(VekBody& kept) {
  return *run_.calls.Call("FillTwistPass", [&] {
    const CallFrame::AnalysisBlock block(run_.calls, "FillTwistPass");
    // What was kept is sewn to at the end, and every fill is made against it: it must not change before.
    locked_.Lock({&kept});
    if (run_.cutter.GetGaps().empty()) return &kept;
    return &FillPass(run_, kept, filled_, locked_).Run();
  });
}

}  // namespace korvex::sweep
