#include "sweep/twist/fill_twist.h"

#include <korvex/services/debug_switches.h>
#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/similar/similar_curve.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/freeform/swept/sweep_settings.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/edge_chain.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep {
namespace {

using SubSweep = std::unique_ptr<VekFrFTopologicalSweep>;

// How far beside a boundary profile, in ratios of the spine, the section is taken that shows how the kept surface runs.
constexpr double kOffsetStep = 1e-4;

// The fill types of an attempt.
enum class FillType {
  kNone = -1,
  kLoft = 0,
  kBlendAlongProfiles = 1,
  kBlendAlongGuides = 2,
  kSweepUnspec = 3,   // The first profile along the master piece.
  kSweepSegment = 4,  // A segment sweep along the master piece.
};

bool RunsAlongOneGuide(FillType type) { return type == FillType::kSweepUnspec || type == FillType::kSweepSegment; }

const char* NameOf(FillType type) {
  switch (type) {
    case FillType::kLoft:
      return "Loft";
    case FillType::kBlendAlongProfiles:
      return "BlendG2AlongProfiles";
    case FillType::kBlendAlongGuides:
      return "BlendG2AlongGuides";
    case FillType::kSweepUnspec:
      return "SweepUnspec";
    case FillType::kSweepSegment:
      return "SweepSegment";
    default:
      return "None";
  }
}

// The laws made for one attempt, removed from the factory once its sub-sweep is gone.
class AttemptLaws {
 public:
  explicit AttemptLaws(VekGeoFactory& factory) : factory_(factory) {}
  AttemptLaws(const AttemptLaws&) = delete;
  AttemptLaws& operator=(const AttemptLaws&) = delete;
  ~AttemptLaws() {
    for (auto law = laws_.rbegin(); law != laws_.rend(); ++law) factory_.Remove(*law);
    for (VekSurface* surface : surfaces_) factory_.Remove(surface);
  }

  void Add(VekLaw* law) {
    if (law) laws_.push_back(law);
  }
  std::vector<VekLaw*>& Get() { return laws_; }
  /// And the limiting planes made for the attempt.
  void AddSurface(VekSurface* surface) {
    if (surface) surfaces_.push_back(surface);
  }

 private:
  VekGeoFactory& factory_;
  std::vector<VekLaw*> laws_;
  std::vector<VekSurface*> surfaces_;
};

// One attempt at a fill. A record that fails on a guide may be tried again with fewer guides: first with the first
// guide alone, then with none.
struct Attempt {
  bool tangency;
  FillType type;
  bool uses_guides;       // All the guides of the domain.
  bool uses_first_guide;  // The first of them, when not all.
  bool uses_master;       // The master piece, when neither.
  bool uses_spine;        // An implicit spine computed for the fill.
};

// What a fill option asks of the tangency guides: 1 interpolated on the sides that the plan gives, 2 similar to the
// master guide's piece there, 3 and 4 the same on both sides, 5 none.
struct TangencyOption {
  explicit TangencyOption(int option)
      : similar(option == 2 || option == 4), both_sides(option == 3 || option == 4), neither(option == 5) {}

  bool similar;
  bool both_sides;
  bool neither;
};

// The ends of a guide between two boundary profiles on one side, and its tangents there, leaving the first profile
// and arriving at the second.
struct SplineEnds {
  /// Whether both profiles and the sections beside both gave their ends, and the two tangents are not parallel.
  bool Complete() const { return ends == 4 && !tangents[0].IsParallel(tangents[1]); }

  std::array<std::optional<VekMathPoint>, 2> points;
  std::array<VekMathVector, 2> tangents;
  int profile_ends = 0;  ///< How many of the two profiles have an end there.
  int ends = 0;          ///< The same, with the sections beside them.
};

// A border of one kept shell: the section of the sweep at one end of a kept stretch.
struct Border {
  VekBody* wire;
  int domain;  // Of the kept body, from 0; none for the section at an end of the guide.
};
constexpr int kNoKeptDomain = -1;

class FillPass {
 public:
  FillPass(RunData& run, VekBody& kept, std::vector<FilledArea>& filled, InputLock& locked)
      : run_(run), kept_(kept), filled_(filled), locked_(locked) {}

  VekBody& Run() {
    // What was kept is sewn to at the end, and every fill is made against it: it must not change before.
    locked_.Lock({&kept_});
    const GuideCutter& cutter = run_.cutter;
    if (cutter.GetGaps().empty()) return kept_;
    const double length = run_.twisted_areas.GetFrame().GetMapping().GetLength();
    const double resolution = run_.factory.GetResolution();
    const FillTolerances tolerances = FillTwistTolerances(run_.factory, run_.levels);
    plan_ = FillTwistAnalysis(run_.inputs, CountLeadingWireGuides(), tolerances, run_.levels.fill_twist_v8);
    section_tolerance_ = std::max(10 * resolution, 1e-6 * length);
    unspec_allowed_ = AllowsUnspecFill();
    segment_allowed_ = AllowsSegmentFill();
    ListBorders();
    OpenJournals();
    const Bodies& profiles = run_.preprocessing.GetProfiles();
    group_size_ = ChooseGroupSize(kept_, profiles.size() == 1 ? profiles.front().Get() : nullptr);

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
    CloseJournals();
    return result;
  }

 private:
  // Fills one stretch, wire by wire of its borders, and adds what is to be sewn to `pieces`.
  void FillDomain(const GuideGap& gap, std::vector<const VekBody*>& pieces) {
    // A stretch across the closure of a closed guide starts before it, at a negative ratio.
    const bool across_closure = gap.area.start > gap.area.end;
    FilledArea& area = filled_.emplace_back(gap.area.start - (across_closure ? 1 : 0), gap.area.end, 0);
    if (gap.area.fill_option == 0 || (!gap.follows_kept_area && !gap.precedes_kept_area)) return;
    // A stretch that runs to an end of the guide is filled from its kept border to the sweep's section there.
    std::vector<Border> starts = gap.follows_kept_area ? FindBorders(gap.area.start) : SectionBorders(gap.area.start);
    std::vector<Border> ends = gap.precedes_kept_area ? FindBorders(gap.area.end) : SectionBorders(gap.area.end);
    if (starts.empty() || starts.size() != ends.size()) return;
    if (run_.levels.fill_twist_report_v2) {
      for (const Border& border : starts) ReportBorderAsSection(border);
      for (const Border& border : ends) ReportBorderAsSection(border);
    }
    // Older levels fill the stretch of a profile of several wires in one go: one fill between the borders of all its
    // wires, which a fill that takes one connected profile refuses.
    if (starts.size() > 1 && !run_.levels.fill_twist_v4) {
      starts = {Gather(starts)};
      ends = {Gather(ends)};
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

  // The borders of the wires of a profile as one border of several wires, beside the kept shell of the first.
  Border Gather(const std::vector<Border>& borders) const {
    VekBody* gathered = run_.arena.Hold(VekBody::Create(run_.factory));
    for (const Border& border : borders) {
      for (VekDomain* wire : border.wire->GetDomains()) gathered->AddDomain(*wire);
    }
    return {gathered, borders.front().domain};
  }

  // A standard sweep of the first profile along the master piece may fill a stretch: where the laws are all constant,
  // or round the middle guide of a circle sweep.
  bool AllowsUnspecFill() const {
    if (!run_.levels.fill_twist_v9) return false;
    const Inputs& inputs = run_.inputs;
    if (inputs.IsAnUnspecCase())
      return std::ranges::all_of(inputs.laws, [](const LawInput& law) { return !law.law || law.law->IsConstant(); });
    return inputs.IsAMiddleGuideCircleCase();
  }

  // A segment sweep along one guide, measured from a reference element, may fill with a segment sweep of its own.
  bool AllowsSegmentFill() const {
    if (!run_.levels.fill_twist_v9 && !IsKorvexSwitchOn(VekKorvexSwitch::kFillBySegmentSweep)) return false;
    const Inputs& inputs = run_.inputs;
    return inputs.type == kVekSweepSegment && inputs.guides.size() == 1 && inputs.reference_element;
  }

  // The first angular law of the sweep, if any.
  const LawInput* AngularLaw() const {
    const auto found = std::ranges::find_if(run_.inputs.laws,
                                            [](const LawInput& law) { return law.type == LawType::kAngle && law.law; });
    return found == run_.inputs.laws.end() ? nullptr : &*found;
  }

  // Which sweep along the master piece is tried first, if one is: only where the piece breaks its tangency or the
  // stretch lies round a corner in error, and then a standard sweep where the piece is planar, else a segment sweep
  // that turns.
  FillType ChooseSweepAlongMaster(const GuideGap& gap, const VekBody* master) const {
    if (!unspec_allowed_ && !segment_allowed_) return FillType::kNone;
    const VekFrFCompositeCurveRef curve = master ? run_.curves.TryCreateCCV(*master, {}) : nullptr;
    const bool breaks = gap.area.reason == CutReason::kCorner ||
                        (curve && FillTwistFindGuideBreak(*curve, run_.factory.GetTolerance()) > 0);
    if (!breaks) return FillType::kNone;
    if (unspec_allowed_ && curve && (curve->IsStraight() || curve->FindPlane())) return FillType::kSweepUnspec;
    const LawInput* angle = AngularLaw();
    const bool turns = angle && !(angle->law->IsConstant() && angle->law->Eval(0) == 0.0);
    if (segment_allowed_ && turns) return FillType::kSweepSegment;
    return FillType::kNone;
  }

  int CountLeadingWireGuides() const {
    int count = 0;
    for (const VekRef<VekBody>& guide : run_.preprocessing.GetGuides()) {
      if (!IsAWire(guide.Get())) break;
      ++count;
    }
    return count;
  }

  void ListBorders() {
    const std::vector<VekDomain*> domains = kept_.GetDomains();
    for (int index = 0; index < std::ssize(domains); ++index) {
      if (domains[index]->GetDimension() != 2) continue;
      VekBody& boundary = VekCreateTopBoundary(run_.factory, run_.top_data, kept_, domains[index])->RunForResult();
      run_.arena.Hold(&boundary);
      for (VekDomain* wire : boundary.GetDomains()) {
        borders_.push_back({run_.arena.Hold(VekBody::Create(*wire)), index});
      }
    }
  }

  // The borders that lie in the section plane at the ratio, in the order of the kept domains. The plane may hold
  // borders elsewhere too: those of the section are the nearest to its origin. The boundary of a shell swept from an
  // open profile runs round it, and only its edges in the plane are a border: each run of them.
  std::vector<Border> FindBorders(double ratio) {
    const VekMathPlane plane = run_.twisted_areas.GetFrame().GetSectionPlane(std::clamp(ratio, 0.0, 1.0));
    const auto lies_in_plane = [&](const VekEdge& edge) {
      return std::ranges::all_of(
          std::array{edge.GetStartPoint(), edge.GetMidPoint(), edge.GetEndPoint()},
          [&](const VekMathPoint& point) { return plane.DistanceTo(point) <= section_tolerance_; });
    };
    std::vector<std::pair<double, Border>> found;
    const auto add = [&](VekBody* wire, int domain) {
      VekMathVector sum;
      int count = 0;
      for (const VekEdge* edge : wire->GetEdges()) {
        for (const VekMathPoint& point : {edge->GetStartPoint(), edge->GetMidPoint(), edge->GetEndPoint()}) {
          sum += point - plane.GetOrigin();
          ++count;
        }
      }
      if (count > 0) found.emplace_back((sum / count).Norm(), Border{wire, domain});
    };
    for (const Border& border : borders_) {
      const auto* chain = dynamic_cast<const VekEdgeChain*>(border.wire->GetDomains().front());
      if (!chain) continue;
      const std::vector<VekOrientedEdge> edges(chain->GetOrientedEdges().begin(), chain->GetOrientedEdges().end());
      std::vector<bool> in_plane;
      for (const VekOrientedEdge& edge : edges) in_plane.push_back(lies_in_plane(*edge.cell));
      if (std::ranges::all_of(in_plane, std::identity())) {
        add(border.wire, border.domain);
        continue;
      }
      // Runs start after an edge out of the plane, and one may go on across the start of a closed chain.
      const std::size_t count = edges.size();
      const auto out = std::ranges::find(in_plane, false);
      const std::size_t first = static_cast<std::size_t>(out - in_plane.begin());
      std::vector<VekOrientedEdge> run;
      for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t i = (first + step) % count;
        if (in_plane[i]) run.push_back(edges[i]);
        if ((!in_plane[i] || step == count) && !run.empty()) {
          add(run_.arena.Hold(VekBody::Create(*VekWire::Create(run_.factory, run))), border.domain);
          run.clear();
        }
      }
    }
    std::ranges::sort(found, {}, &std::pair<double, Border>::first);
    std::vector<Border> nearest;
    for (const auto& [distance, border] : found) {
      if (std::ssize(nearest) < group_size_) nearest.push_back(border);
    }
    std::ranges::sort(nearest, {}, &Border::domain);
    return nearest;
  }

  // The section of the sweep at a ratio, a border of no kept domain for each of its wires, when it has as many as a
  // border has.
  std::vector<Border> SectionBorders(double ratio) {
    std::vector<Border> borders;
    VekCatch([&] {
      const VekBody* section = run_.implicit_bodies.CreateProfileBodyAt(std::clamp(ratio, 0.0, 1.0));
      if (!section) return;
      for (VekDomain* wire : section->GetDomains()) {
        if (wire->GetDimension() == 1) borders.push_back({run_.arena.Hold(VekBody::Create(*wire)), kNoKeptDomain});
      }
    });
    if (std::ssize(borders) != group_size_) borders.clear();
    return borders;
  }

  // Each wire of a border aligned on its own, against the start of the same wire of the other border.
  VekBody& Align(const Border& border, double ratio, std::vector<std::optional<VekMathPoint>>& starts) const {
    const std::vector<VekDomain*> wires = border.wire->GetDomains();
    if (starts.size() < wires.size()) starts.resize(wires.size());
    if (wires.size() == 1) return AlignWire(*border.wire, ratio, starts.front());
    VekBody* aligned = run_.arena.Hold(VekBody::Create(run_.factory));
    for (std::size_t i = 0; i < wires.size(); ++i) {
      VekBody& one = AlignWire(*run_.arena.Hold(VekBody::Create(*wires[i])), ratio, starts[i]);
      for (VekDomain* wire : one.GetDomains()) aligned->AddDomain(*wire);
    }
    return *aligned;
  }

  // The border as a profile that turns the same way round the spine as the other one, and starts at the point of the
  // section that `start` is in the frame, when it is closed; an open one starts at its end nearer to `start`.
  VekBody& AlignWire(VekBody& wire, double ratio, std::optional<VekMathPoint>& start) const {
    const auto* chain = dynamic_cast<const VekEdgeChain*>(wire.GetDomains().front());
    if (!chain) return wire;
    const VekMathAxis frame = run_.twisted_areas.GetFrame().GetAxis(std::clamp(ratio, 0.0, 1.0));
    std::vector<VekOrientedEdge> edges(chain->GetOrientedEdges().begin(), chain->GetOrientedEdges().end());
    double turn = 0;
    for (const VekOrientedEdge& edge : edges) {
      const VekMathPoint points[] = {frame.ToLocal(edge.cell->GetStartPoint(edge.orientation)),
                                     frame.ToLocal(edge.cell->GetMidPoint()),
                                     frame.ToLocal(edge.cell->GetEndPoint(edge.orientation))};
      for (int i = 0; i < 2; ++i) turn += points[i].x * points[i + 1].y - points[i].y * points[i + 1].x;
    }
    const auto local_start = [&](const VekOrientedEdge& edge) {
      return frame.ToLocal(edge.cell->GetStartPoint(edge.orientation));
    };
    // An open border runs the way the sweep's section does there, so that its start is on the side of the first
    // length; the other then runs the same way.
    if (!chain->IsClosed() && !start) {
      VekCatch([&] {
        const VekBody* section = run_.implicit_bodies.CreateProfileBodyAt(std::clamp(ratio, 0.0, 1.0));
        if (const std::optional<VekMathPoint> first = section ? FillTwistComputeSplineEnd(*section, 1) : std::nullopt)
          start = frame.ToLocal(*first);
      });
    }
    const bool matches_other = !chain->IsClosed() && start;
    const bool reverses =
        matches_other ? frame.ToLocal(edges.back().cell->GetEndPoint(edges.back().orientation)).DistanceTo(*start) <
                            local_start(edges.front()).DistanceTo(*start)
                      : turn < 0;
    if (reverses) {
      std::ranges::reverse(edges);
      for (VekOrientedEdge& edge : edges) edge = edge.Reversed();
    }
    if (!chain->IsClosed() && !start) start = local_start(edges.front());
    if (chain->IsClosed()) {
      if (start) {
        const auto nearest = std::ranges::min_element(
            edges, {}, [&](const VekOrientedEdge& edge) { return local_start(edge).DistanceTo(*start); });
        std::ranges::rotate(edges, nearest);
      } else {
        start = local_start(edges.front());
      }
    }
    return *run_.arena.Hold(VekBody::Create(*VekWire::Create(run_.factory, edges)));
  }

  std::vector<Attempt> ListAttempts(bool has_guides, FillType along_master) const {
    std::vector<Attempt> attempts;
    // Where the master piece breaks its tangency, or runs round a corner that could not be crossed, a sweep along it
    // comes first: the kept surfaces on both sides are swept the same way.
    if (along_master == FillType::kSweepUnspec) attempts.push_back({false, along_master, false, false, true, true});
    if (along_master == FillType::kSweepSegment) attempts.push_back({false, along_master, false, false, true, false});
    const bool tangent = run_.options.twist.fill == 1;
    if (tangent) attempts.push_back({true, FillType::kLoft, true, true, false, true});
    attempts.push_back(
        {false, plan_.blends_along_guides ? FillType::kBlendAlongGuides : FillType::kLoft, true, true, false, true});
    if (has_guides) attempts.push_back({false, FillType::kLoft, false, false, false, true});
    // Last, a blend between the two profiles alone, tangent to what was kept when a tangent fill is asked: round a
    // bend tighter than the profile no loft passes, and the blend is what closes the tube.
    attempts.push_back({tangent, FillType::kBlendAlongProfiles, false, false, false, false});
    return attempts;
  }

  VekBody* FillSubDomain(const GuideGap& gap, const Border& first, const Border& second, const std::string& name) {
    const auto shell_of = [&](const Border& border) -> VekBody* {
      if (border.domain == kNoKeptDomain) return nullptr;
      return run_.arena.Hold(VekBody::Create(*kept_.GetDomains()[border.domain]));
    };
    VekBody* shell_before = shell_of(first);
    VekBody* shell_after = shell_of(second);
    const GuideSet pieces = run_.cutter.CreatePieces(gap);
    const std::string& prefix = run_.sweep.debug_name_prefix;
    const int domain = static_cast<int>(filled_.size());
    PutObjectName(pieces.master, VekText(prefix, "FillTwistGuide_Dom"), domain);
    std::vector<std::optional<VekMathPoint>> first_starts;
    VekBody& first_before = Align(first, gap.area.start, first_starts);
    VekBody& first_after = Align(second, gap.area.end, first_starts);
    // Whether the master piece leads the fill may depend on the domain: it does where it runs along both profiles.
    FillPlan plan = plan_;
    // Where the profile has several wires, each is filled on its own, and the master piece leads none of them.
    const bool several_wires = group_size_ > 1 && run_.levels.fill_twist_v7;
    if (several_wires) plan.checks_master_by_intersection = false;
    if (plan.checks_master_by_intersection && !plan.uses_master_piece && pieces.master) {
      // A border of several wires, as older levels fill them together, has no curve: the piece then leads nothing.
      const VekFrFCompositeCurveRef master = run_.curves.CreateCCV(*pieces.master);
      const VekFrFCompositeCurveRef before = run_.curves.TryCreateCCV(first_before, {});
      const VekFrFCompositeCurveRef after = run_.curves.TryCreateCCV(first_after, {});
      const std::optional<int> side =
          before && after ? FillTwistIntersectGuideWithProfiles(*master, *before, *after) : std::nullopt;
      if (side) {
        plan.uses_master_piece = true;
        plan.master_side = *side;
      }
    }
    VekBody* second_piece = nullptr;
    if (plan.guides_to_use >= 2 && plan.guide_indices.size() >= 2 && plan.guide_indices[1] >= 1 &&
        plan.guide_indices[1] <= std::ssize(pieces.guides))
      second_piece = pieces.guides[plan.guide_indices[1] - 1].Get();
    Bodies guides;
    if (plan.uses_master_piece && pieces.master) guides.emplace_back(pieces.master);
    if (plan.uses_second_guide && second_piece) guides.emplace_back(second_piece);
    const TangencyOption option(gap.area.fill_option.value_or(run_.options.twist.fill_default_option));
    Bodies pseudo_guides;
    if (second_piece) PutObjectName(second_piece, VekText(prefix, "FillTwistGuide_Dom"), domain);
    const int breaks = AddTangencyGuides(plan, option, gap, {pieces.master, second_piece}, first_before, first_after,
                                         VekText(prefix, name), guides, pseudo_guides);
    VekBody* spine = nullptr;
    bool spine_tried = false;
    const bool spine_from_similar =
        run_.levels.fill_twist_v6 && option.similar && (gap.area.reason == CutReason::kCorner || breaks >= 1);
    bool asked_tangency = false;
    std::vector<Attempt> attempts = ListAttempts(!guides.empty(), ChooseSweepAlongMaster(gap, pieces.master));
    const bool v7 = run_.levels.fill_twist_v7;
    // Where no guide of the sweep leads the fill, the spine of a loft fill is reported from the master piece.
    const bool similar_case =
        pieces.master && !plan.uses_master_piece && !plan.uses_second_guide && run_.levels.reports_spine_from_master;
    for (std::size_t rank = 0; rank < attempts.size(); ++rank) {
      Attempt& attempt = attempts[rank];
      if (attempt.type == FillType::kBlendAlongGuides && guides.size() < 2) continue;
      const CallFrame::AnalysisBlock attempt_block(run_.calls, VekText("Passe essai", rank + 1, "/", attempts.size()));
      ++attempt_count_;  // Retries too: each runs a sub-sweep of its own.
      // At the newer levels each attempt reports into a journal of its own, which only a fill that is kept passes on
      // to the pass's; older ones let the fill report straight into the run's journal.
      const std::unique_ptr<VekNoxJournalList> journal =
          pass_journal_ ? std::make_unique<VekNoxJournalList>() : nullptr;
      const VekTopData top_data = journal ? run_.top_data.WithJournal(journal.get()) : *working_;
      std::vector<std::optional<VekMathPoint>> starts;
      VekBody& before_profile = Align(first, gap.area.start, starts);
      VekBody& after_profile = Align(second, gap.area.end, starts);
      AttemptLaws laws(run_.factory);
      VekListPtrVekGeometry attempt_guides = AttemptGuides(attempt, guides, pieces.master);
      // A sweep along one guide takes the master piece; without it there is nothing to sweep along.
      if (RunsAlongOneGuide(attempt.type) && attempt_guides.Size() == 0 && pieces.master)
        attempt_guides.Append(pieces.master);
      if (RunsAlongOneGuide(attempt.type) && attempt_guides.Size() == 0) continue;
      SubSweep sub = Create(attempt, top_data, attempt_guides, before_profile, after_profile);
      // The first attempt that wants a spine makes it, from the pseudo guides, or from two guides that break their
      // tangency where the master piece does; later attempts reuse it.
      const bool spine_from_guides = spine_from_similar && attempt_guides.Size() == 2;
      if (attempt.uses_spine && (spine_from_guides || !pseudo_guides.empty()) && !spine_tried) {
        spine_tried = true;
        if (pseudo_guides.empty()) {
          const Bodies real = {VekCast<VekBody>(attempt_guides[1]), VekCast<VekBody>(attempt_guides[2])};
          spine = FillTwistComputeSpineBody(true, real, first_before, first_after);
        } else {
          spine =
              FillTwistComputeSpineBody(false, pseudo_guides, first_before, first_after, {shell_before, shell_after});
        }
      }
      // Each fill runs as a sub-sweep of this one, its debug names after its stretch and attempt.
      auto* sub_implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(sub.get());
      if (sub_implementation) {
        sub_implementation->GetSweep().calls.context = CallingContext::kSubSweep;
        sub_implementation->GetSweep().debug_name_prefix = VekText(name, "_Pass", rank + 1);
      }
      // The switch that forces the twist treatment on every sweep leaves it off for the fills themselves.
      if (sub_implementation && run_.sweep.env.force_fill_twist) {
        TwistOptions& twist = sub_implementation->GetSweep().options.twist;
        twist.detection = false;
        twist.wrap_detection = false;
        twist.untwist = UntwistState::kOff;
        twist.reduction = false;
        twist.fill = 0;
        twist.fill_default_option = 0;
      }
      // The trace says which attempt is set up and run, and the fill's own trace nests inside the block that runs it.
      run_.calls.TraceAnalysis(VekText("Remplissage de type ", NameOf(attempt.type), " Tangency: ", attempt.tangency,
                                       " UseGuides: ", attempt.uses_guides, " UseFirstGuide: ",
                                       attempt.uses_first_guide, " UseMaster: ", attempt.uses_master));
      const CallFrame::AnalysisBlock run_block(run_.calls, "----- FillOperator Run --------");
      if (sub_implementation) sub_implementation->GetSweep().calls.AddAnalysisDepth(run_.calls.GetAnalysisDepth());
      const AttemptPlace place = {gap.area, pieces.master, before_profile, after_profile, similar_case};
      SetUp(*sub, attempt, place, shell_before, shell_after, attempt.uses_spine ? spine : nullptr, laws);
      asked_tangency = asked_tangency || attempt.tangency;
      VekBody* fill = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        sub->Run();
        fill = sub->GetResult();
      });
      // A fill counts only where it can be sewn to what was kept: it must end on both borders of its stretch. One
      // that misses a border is a failed attempt like any other.
      if (!error && fill && !MeetsBorders(*fill, {&before_profile, &after_profile})) {
        run_.arena.Hold(fill, "FillTwist_Missed");
        fill = nullptr;
      }
      // Nor does one that runs far away from its stretch, as a fill does whose end conditions blow up.
      if (!error && fill && !StaysNearItsStretch(*fill, {&before_profile, &after_profile}, pieces.master)) {
        run_.arena.Hold(fill, "FillTwist_Astray");
        fill = nullptr;
      }
      if (error || !fill) {
        // Only what the caller could have been told of by the operators: errors of bad input to them.
        if (error && run_.IsWarningModeOn() && dynamic_cast<const VekTopOpInError*>(error.Get()))
          ConvertErrorAsWarning(*error);
        // A loft that a guide does not fit is tried again under the same number with fewer guides.
        if (error && !plan_.blends_along_guides && FillTwistIsRetryError(*error, v7)) {
          bool retry = false;
          if (attempt.uses_guides && guides.size() >= 2) {
            attempt.uses_guides = false;
            retry = true;
          } else if (attempt.uses_first_guide && !attempt.uses_guides) {
            attempt.uses_first_guide = false;
            retry = true;
          }
          if (retry) {
            run_.calls.TraceAnalysis(" Attention: Nouvelle tentative meme passe");
            --rank;
          }
        }
        continue;
      }
      fill = run_.arena.Hold(fill, VekText(prefix, name, "_Pass"), static_cast<int>(rank + 1));
      locked_.Lock({fill});
      sub.reset();
      if (asked_tangency && !attempt.tangency) WarnWithoutTangency(before_profile, after_profile);
      if (journal) Report(*fill, *journal);
      return fill;
    }
    return nullptr;
  }

  // The tangency guides of a domain: on the sides that the option and the plan give, a guide that leaves the first
  // profile and reaches the second along the kept stretches (1 their start, 2 their end). Returns on how many sides a
  // similar guide was asked along a piece that breaks its tangency.
  int AddTangencyGuides(const FillPlan& plan, const TangencyOption& option, const GuideGap& gap,
                        const std::array<const VekBody*, 2>& pieces, VekBody& first, VekBody& second,
                        const std::string& name, Bodies& guides, Bodies& pseudo_guides) const {
    if (option.neither) return 0;
    // Each wire of a profile of several is filled on its own, so closed is that wire's closure: the two sides of a
    // closed wire are one vertex, and a guide on the second would run over the first.
    const bool closed = IsAClosedWire(&first) && IsAClosedWire(&second);
    int mask = plan.tangency_mask;
    if (option.both_sides) mask = closed ? (plan.no_tangency_on_closed_profiles ? 0 : 1) : 3;
    if (plan.master_side == 1 || (plan.uses_second_guide && plan.second_side == 1))
      mask = mask == 2 || mask == 3 ? 2 : 0;
    if (plan.master_side == 2 || (plan.uses_second_guide && plan.second_side == 2))
      mask = mask == 1 || mask == 3 ? 1 : 0;
    // A similar guide follows a piece across a corner only when both sides are asked: the guides then break where
    // the piece does, and the spine of the fill is led through the corner between them. Otherwise that side gets no
    // guide.
    const bool drops_broken = run_.levels.drops_broken_similar_guides && !option.both_sides;
    const bool keeps_broken = run_.levels.fill_twist_v6 && option.both_sides;
    std::array<bool, 2> codes = {(mask & 1) != 0, (mask & 2) != 0};
    int breaks = 0;
    for (int side = 0; side < 2; ++side) {
      const VekBody* piece = pieces[side == 1 && plan.guides_to_use == 2 ? 1 : 0];
      if (codes[side] && option.similar && piece && (drops_broken || keeps_broken) &&
          FillTwistFindGuideBreak(*run_.curves.CreateCCV(*piece), run_.factory.GetTolerance()) > 0) {
        ++breaks;
        if (drops_broken) codes[side] = false;
      }
    }
    // With nothing to lead the fill, the same construction gives pseudo guides, which only shape its spine: on the
    // first side, and on the second too when the profiles are open.
    std::array<bool, 2> pseudo = {false, false};
    if (run_.levels.fill_twist_v7 && !codes[0] && !codes[1] && !plan.uses_master_piece && !plan.uses_second_guide)
      pseudo = {true, !closed};
    for (int side = 0; side < 2; ++side) {
      if (!codes[side] && !pseudo[side]) continue;
      const VekBody* piece = pieces[side == 1 && plan.guides_to_use == 2 ? 1 : 0];
      VekBody* guide =
          FillTwistComputeSpline(side + 1, option.similar, piece, first, second, gap.area.start, gap.area.end);
      if (!guide) continue;
      // Its edges stand, in the fill's journal, for the piece of the guide they run beside.
      if (run_.levels.fill_twist_report_v2) FillTwistSplineReportFromGuide(guide, piece, guide_journal_);
      PutObjectName(guide, VekText(name, codes[side] ? "_Guide_" : "_PseudoGuide_"), side + 1);
      (codes[side] ? guides : pseudo_guides).emplace_back(guide);
    }
    return breaks;
  }

  // The end of the last domain of a profile on a side, in the order of its edges.
  static std::optional<VekMathPoint> FillTwistComputeSplineEnd(const VekBody& profile, int side) {
    const std::vector<VekDomain*> domains = profile.GetDomains();
    const auto* chain = domains.empty() ? nullptr : dynamic_cast<const VekEdgeChain*>(domains.back());
    if (!chain || chain->GetNbEdges() == 0) return std::nullopt;
    const VekVertex* vertex = side == 1 ? chain->GetStartVertex() : chain->GetEndVertex();
    if (!vertex) return std::nullopt;
    return vertex->GetPosition();
  }

  // The end, on one side, of the section a small step beside a boundary profile into the kept stretch (`step` < 0
  // before the fill, > 0 after it): the end of that section nearest to the profile's end, when it lies ahead of it
  // along `along` (the frame's tangent, into the fill). Nothing where the section cannot be made or has no end near.
  std::optional<VekMathPoint> FindOffsetEnd(const VekMathPoint& end, double ratio, double step,
                                            const VekMathVector& along) const {
    const double offset = ratio + step;
    if (offset < 0 || offset > 1) return std::nullopt;
    const VekFrFMovingFrame& frame = run_.twisted_areas.GetFrame();
    const double apart = frame.GetAxis(ratio).GetOrigin().DistanceTo(frame.GetAxis(offset).GetOrigin());
    std::optional<VekMathPoint> nearest;
    VekCatch([&] {
      const VekBody* section = run_.implicit_bodies.CreateProfileBodyAt(offset);
      for (const int side : {1, 2}) {
        const std::optional<VekMathPoint> point = section ? FillTwistComputeSplineEnd(*section, side) : std::nullopt;
        if (point && (!nearest || point->DistanceTo(end) < nearest->DistanceTo(end))) nearest = point;
      }
    });
    // The ends of a section move with the frame, at most a few times as fast as its origin.
    const double distance = nearest ? nearest->DistanceTo(end) : 0;
    if (!nearest || distance <= run_.factory.GetResolution() || distance > 10 * apart) return std::nullopt;
    const VekMathVector direction = step < 0 ? end - *nearest : *nearest - end;
    if (direction.Dot(along) <= 0) return std::nullopt;
    return nearest;
  }

  // The ends on one side (1 where the profiles start, 2 where they end) of a guide from the first boundary profile to
  // the second, and its tangents there: the way the kept surface runs beside the profiles where the sections beside
  // both can be read, else the frame's tangents at the two ends. `start` and `end` are the stretch's ratios.
  SplineEnds FillTwistComputeSplineEnds(int side, const VekBody& first, const VekBody& second, double start,
                                        double end) const {
    SplineEnds ends;
    ends.points = {FillTwistComputeSplineEnd(first, side), FillTwistComputeSplineEnd(second, side)};
    ends.profile_ends = (ends.points[0] ? 1 : 0) + (ends.points[1] ? 1 : 0);
    if (ends.profile_ends < 2) return ends;
    const VekFrFMovingFrame& frame = run_.twisted_areas.GetFrame();
    const std::array<double, 2> ratios = {std::clamp(start, 0.0, 1.0), std::clamp(end, 0.0, 1.0)};
    const std::array<VekMathVector, 2> along = {frame.GetAxis(ratios[0]).GetThirdDirection(),
                                                frame.GetAxis(ratios[1]).GetThirdDirection()};
    const double length = frame.GetMapping().GetLength();
    const double step = std::max(kOffsetStep, length > 0 ? 10 * run_.factory.GetResolution() / length : kOffsetStep);
    const std::array<std::optional<VekMathPoint>, 2> offsets = {
        FindOffsetEnd(*ends.points[0], ratios[0], -step, along[0]),
        FindOffsetEnd(*ends.points[1], ratios[1], step, along[1])};
    ends.ends = ends.profile_ends + (offsets[0] ? 1 : 0) + (offsets[1] ? 1 : 0);
    if (ends.ends == 4) {
      ends.tangents = {VekMathDirection(*ends.points[0] - *offsets[0]),
                       VekMathDirection(*offsets[1] - *ends.points[1])};
    } else {
      ends.tangents = along;
    }
    return ends;
  }

  // A guide from the end of the first profile to that of the second on a side, leaving and arriving the way the kept
  // surface runs there: similar to the master guide's piece when asked and possible, else a quintic. Null when a
  // profile has no end there.
  VekBody* FillTwistComputeSpline(int side, bool similar, const VekBody* master_piece, const VekBody& first,
                                  const VekBody& second, double start, double end) const {
    const SplineEnds ends = FillTwistComputeSplineEnds(side, first, second, start, end);
    if (ends.profile_ends < 2) return nullptr;
    const VekMathPoint& from = *ends.points[0];
    const VekMathPoint& to = *ends.points[1];
    if (from.DistanceTo(to) <= run_.factory.GetResolution()) return nullptr;
    const VekMathVector& leaving = ends.tangents[0];
    const VekMathVector& arriving = ends.tangents[1];
    if (similar && master_piece) {
      if (VekBody* guide = FillTwistComputeSimilar(*master_piece, from, leaving, to, arriving)) return guide;
    }
    const double chord = from.DistanceTo(to);
    // Unit tangents over a parameter of the chord's length: the guide leaves and arrives at the speed of a straight
    // line between its ends.
    const VekHermiteNode nodes[] = {{0, from, leaving, VekMathVector()}, {chord, to, arriving, VekMathVector()}};
    VekNurbsCurve* curve = VekCreateHermiteCurve(run_.factory, nodes);
    if (!curve) return nullptr;
    VekBody* guide = VekCreateWire(run_.factory, run_.top_data.WithJournal(nullptr), {VekSpanOf<VekCurve>(*curve)});
    return run_.arena.Hold(guide, "FillTwist_Guide", side);
  }

  // The piece of the master guide, moved to join the two points with the two tangents. Null when it cannot be.
  VekBody* FillTwistComputeSimilar(const VekBody& piece, const VekMathPoint& from, const VekMathVector& leaving,
                                   const VekMathPoint& to, const VekMathVector& arriving) const {
    VekBody* guide = nullptr;
    VekCatch([&] {
      const VekFrFCompositeCurveRef curve = run_.curves.CreateCCV(piece);
      const auto engine =
          VekCreateFrFSimilarCurve(run_.factory, run_.top_data.GetSoftwareConfiguration(), curve->GetArcs());
      engine->SetPointsOnSimilarCurve(from, to);
      engine->SetTgtsOnSimilarCurve(leaving, arriving);
      if (run_.levels.controls_similar_cusps) engine->SetCuspControl(true);
      if (engine->Run() != 0) return;
      std::vector<VekCurveSpan> spans;
      for (const VekFrFArc& arc : engine->GetSimilarCurve())
        spans.push_back(VekSpanOf(*arc.curve, arc.limits, arc.orientation));
      guide = run_.arena.Hold(VekCreateWire(run_.factory, run_.top_data.WithJournal(nullptr), std::move(spans)),
                              "FillTwist_SimilarGuide");
    });
    return guide;
  }

  // All the guides of the domain, or its first guide, or the master piece, or none, as the attempt asks.
  static VekListPtrVekGeometry AttemptGuides(const Attempt& attempt, const Bodies& guides, VekBody* master) {
    VekListPtrVekGeometry chosen;
    if (attempt.uses_guides) {
      for (const VekRef<VekBody>& guide : guides) chosen.Append(guide.Get());
    } else if (attempt.uses_first_guide && !guides.empty()) {
      chosen.Append(guides.front().Get());
    } else if (attempt.uses_master && master) {
      chosen.Append(master);
    }
    return chosen;
  }

  SubSweep Create(const Attempt& attempt, const VekTopData& top_data, const VekListPtrVekGeometry& attempt_guides,
                  VekBody& first, VekBody& second) {
    const VekListPtrVekGeometry profiles = {&first, &second};
    if (attempt.type == FillType::kSweepUnspec) {
      const VekListPtrVekGeometry first_guide = {attempt_guides[1]};
      const VekListPtrVekGeometry first_profile = {&first};
      return SubSweep(
          VekCreateFrFTopologicalSweep(&run_.factory, &top_data, &first_guide, &first_profile, kVekSweepStandard));
    }
    if (attempt.type == FillType::kSweepSegment) {
      const VekListPtrVekGeometry first_guide = {attempt_guides[1]};
      return SubSweep(VekCreateFrFTopologicalSegmentSweep(&run_.factory, &top_data, &first_guide));
    }
    if (attempt.type == FillType::kLoft) {
      return SubSweep(
          VekCreateFrFTopologicalSweep(&run_.factory, &top_data, &attempt_guides, &profiles, kVekSweepLoft));
    }
    return SubSweep(VekCreateFrFTopologicalBlendSweep(
        &run_.factory, &top_data, attempt.type == FillType::kBlendAlongProfiles ? &profiles : &attempt_guides));
  }

  // The curve of a profile laid on a kept face, carrying it as its support; null where it cannot lie there.
  VekFrFCompositeCurveRef OnKeptFace(VekBody& profile, VekBody* face) const {
    VekFrFCompositeCurveRef curve;
    if (!face) return curve;
    VekCatch([&] {
      VekBody& laid = CleanWireBody(run_, CleanMode::kProfile, profile, face, /*pseudo=*/true);
      if (&laid != &profile) run_.arena.Hold(&laid, "FillTwist_ComputeSpine_LaidProfile");
      curve = run_.curves.TryCreateCCV(laid, {.support = face, .warns = false});
    });
    return curve;
  }

  // The spine of a fill between the two profiles. Pseudo guides (`real` false) shape it between them. Two real guides
  // lead it only where each breaks its tangency once: it then runs through the middle of the segment between the two
  // breaks, square there to the mean of the guides' ways, which is where the fill turns the corner. Null when none can
  // be made.
  VekBody* FillTwistComputeSpineBody(bool real, const Bodies& curves, VekBody& first, VekBody& second,
                                     const std::array<VekBody*, 2>& kept_faces = {}) const {
    VekBody* spine = nullptr;
    VekCatch([&] {
      if (curves.empty() || curves.size() > 2) return;
      std::vector<VekFrFCompositeCurveRef> guides;
      for (const VekRef<VekBody>& curve : curves) {
        if (!IsAWire(curve.Get())) return;
        guides.push_back(run_.curves.CreateCCV(*curve));
      }
      VekFrFImplicitSpine input;
      input.sections = {run_.curves.CreateCCV(first)};
      if (real) {
        if (guides.size() != 2) return;
        const std::optional<VekMathPlane> corner =
            FillTwistFindCommonBreak(*guides[0], *guides[1], run_.factory.GetTolerance(),
                                     100 * run_.factory.GetResolution(VekResolutionKind::kAngle));
        if (!corner) return;
        input.sections.emplace_back(*corner);
        input.imposed_point = VekFrFImplicitSpine::ImposedPoint{1, corner->GetOrigin()};
        input.sections.emplace_back(run_.curves.CreateCCV(second));
      } else {
        // Pseudo guides only shape the spine: the profiles are laid on the kept faces beside them, and the spine
        // leaves each profile that lies on its face the way that face runs.
        input.sections = {};
        const std::array<VekBody*, 2> profiles = {&first, &second};
        for (int side = 0; side < 2; ++side) {
          VekFrFCompositeCurveRef section = OnKeptFace(*profiles[side], kept_faces[side]);
          if (section && section->HasSupport()) input.end_tangencies[side] = VekFrFImplicitSpine::EndTangency{};
          input.sections.emplace_back(section ? section : run_.curves.CreateCCV(*profiles[side]));
        }
        input.guides = guides;
        input.follows_guides = true;
      }
      input.for_fill = true;
      const VekFrFCompositeCurveRef curve = CreateImplicitSpine(run_.factory, input);
      std::vector<VekCurveSpan> spans;
      for (const VekFrFArc& arc : curve->GetArcs()) spans.push_back(VekSpanOf(*arc.curve, arc.limits, arc.orientation));
      spine = run_.arena.Hold(VekCreateWire(run_.factory, run_.top_data.WithJournal(nullptr), std::move(spans)),
                              "FillTwist_Spine");
    });
    return spine;
  }

  // A blend between the two profiles, tangent to the kept faces along them: curvature-continuous at the angle pi from
  // the faces before it, and 0 from those after it. The laws go to `laws`, to be removed with the attempt.
  void FillTwistBlendProfileTangency(VekFrFTopologicalSweepR12Adapter& adapter, VekBody* before, VekBody* after,
                                     AttemptLaws& laws) const {
    const VekLawUtilities utilities(run_.factory);
    const std::pair<VekBody*, double> sides[] = {{before, VekPI}, {after, 0.0}};
    for (int side = 0; side < 2; ++side) {
      if (!sides[side].first) continue;
      VekConstantLaw* angle = run_.factory.CreateConstantLaw(0, 1, sides[side].second);
      laws.Add(angle);
      VekLawUtilities::SetScaleOption(*angle, 0, 0);
      VekCompositeLaw* composite = utilities.ConvertToCompositeLaw(*angle);
      laws.Add(composite);
      VekLawUtilities::SetScaleOption(*composite, 0, 0);
      adapter.SetGeneralizedGuideContinuityCondition(side + 1, sides[side].first, composite,
                                                     kVekSweepCurvatureContinuity);
    }
  }

  // Where a fill runs between its two profiles, along the master guide's piece.
  struct AttemptPlace {
    const CutArea& area;
    VekBody* master;
    VekBody& first;
    VekBody& second;
    bool similar_case;
  };

  // The stretch on the master guide's ratios; across the closure it starts before 0.
  static std::array<double, 2> AreaRange(const CutArea& area) {
    return {area.start > area.end ? area.start - 1 : area.start, area.end};
  }

  // A sweep along the master piece keeps the frame and the reference of the sweep.
  void SetUpAlongOneGuide(VekFrFTopologicalSweep& sub) const {
    if (run_.inputs.reference_element) sub.SetReferenceElement(run_.inputs.reference_element.Get());
    const FrameOptions& frame = run_.options.frame;
    if (frame.type == kVekSweepFrameOrtho) return;
    if (frame.type < kVekSweepFrameParallelToPlane || frame.type > kVekSweepFramePseudoOrtho) {
      veknoxerror();
      ThrowInternalError(VekText("a fill cannot take a moving frame of type ", static_cast<int>(frame.type)));
    }
    sub.SetMovingFrameParms(frame.type, frame.viewing_direction ? &*frame.viewing_direction : nullptr,
                            frame.direction ? &*frame.direction : nullptr);
  }

  // A segment fill turns as the sweep does over the stretch, and its segments end on planes through the ends of the
  // profiles where the sweep's lengths do not vanish.
  void SetUpSegment(VekFrFTopologicalSweep& sub, const AttemptPlace& place, AttemptLaws& laws) const {
    if (run_.options.cone) sub.SetConeOption();
    const std::array<double, 2> area = AreaRange(place.area);
    const std::array<double, 2> wrap = {area[0] < 0 ? area[0] + 1 : 1.0, 1.0};
    if (const LawInput* angle = AngularLaw()) {
      VekLaw* restricted = FillTwistRestrictLawToArea(run_.factory, wrap, area, *angle->law, laws.Get());
      if (angle->in_degrees) {
        sub.SetAngularLawsInDegree(&restricted, 1);
      } else {
        sub.SetAngularLaw(restricted);
      }
    }
    // -1 a plane at the side where the profiles start, +1 where they end, 0 none; a constant length of exactly 0
    // keeps the segment on the guide there.
    std::array<int, 2> codes = {-1, 0};
    int rank = 0;
    for (const LawInput& input : run_.inputs.laws) {
      if (input.type != LawType::kLength) continue;
      if (input.law && input.law->IsConstant()) codes[rank] = input.law->Eval(0) == 0.0 ? 0 : (rank == 0 ? -1 : 1);
      if (++rank == 2) break;
    }
    if (!place.master) return;
    const VekFrFCompositeCurveRef guide = run_.curves.TryCreateCCV(*place.master, {});
    const VekFrFCompositeCurveRef first = run_.curves.TryCreateCCV(place.first, {});
    const VekFrFCompositeCurveRef second = run_.curves.TryCreateCCV(place.second, {});
    if (!guide || !first || !second) return;
    const std::optional<VekMathPlane> reference = AsMathPlane(run_.inputs.reference_element.Get());
    // Each plane limits the side it is made for; a side without one keeps the guide.
    std::array<VekGeometry*, 2> planes = {nullptr, nullptr};
    int made = 0;
    for (int side = 0; side < 2; ++side) {
      if (codes[side] == 0) continue;
      const bool at_end = codes[side] == 1;
      const SplineEnds ends =
          FillTwistComputeSplineEnds(at_end ? 2 : 1, place.first, place.second, place.area.start, place.area.end);
      const std::array<VekMathVector, 2> tangents = {ends.tangents[0], ends.tangents[1]};
      const std::optional<VekMathPlane> plane = FillTwistComputeLimitPlane(
          at_end, *guide, *first, *second, reference ? &*reference : nullptr, ends.Complete() ? &tangents : nullptr);
      if (!plane) continue;
      VekPlane* surface = run_.factory.CreatePlane(*plane);
      laws.AddSurface(surface);
      planes[side] = surface;
      ++made;
    }
    if (made > 0) sub.SetLimitingElements(2, planes.data());
  }

  void SetUp(VekFrFTopologicalSweep& sub, const Attempt& attempt, const AttemptPlace& place, VekBody* before,
             VekBody* after, VekBody* spine, AttemptLaws& laws) const {
    if (run_.levels.fill_twist_v7 && run_.options.report.forced_level)
      sub.ForceReportLevel(*run_.options.report.forced_level);
    sub.SetWrapDetection(1);
    VekFrFTopologicalSweepR12Adapter& adapter = *GetTopologicalSweepR12Adapter(&sub);
    // The fill is meshed no finer than what it is sewn to.
    if (run_.levels.fill_twist_v6) {
      if (const double mesh = run_.cleaning.ComputeMeshTolerance(); mesh > 0) adapter.SetMinimumMeshTolerance(mesh);
    }
    // The spine made for the fill leads every fill but a sweep along the master piece, which has its own.
    if (spine && attempt.type != FillType::kSweepUnspec) {
      // The spine was made between the two profiles: it needs no relimiting to them.
      if (run_.levels.fill_twist_v7) sub.SetBehaviourMode(kVekSweepAssumeRelimitedSpine);
      sub.SetSpine(spine, 0);
    } else if (attempt.type == FillType::kLoft || attempt.type == FillType::kBlendAlongProfiles) {
      // The spine is computed from the two sections, which may cross each other round the twist.
      sub.SetSpine(nullptr, 1);
      if (auto* implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(&sub); implementation && attempt.uses_spine)
        implementation->GetSweep().options.twist.fill_for_implicit_spine = true;
    }
    switch (attempt.type) {
      case FillType::kLoft:
        sub.SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
        break;
      case FillType::kBlendAlongProfiles:
      case FillType::kBlendAlongGuides:
        adapter.SetNoSpineBlend(1);
        // A blend along the guides is developed between them, with no clearance.
        if (attempt.type == FillType::kBlendAlongGuides) adapter.SetBlendDevelopOption(2, 0, 0, nullptr, nullptr);
        break;
      case FillType::kSweepUnspec:
        SetUpAlongOneGuide(sub);
        // Corners of the piece are crossed by the kernel's sweep; the profile is carried from where it lies.
        sub.SetDiscontinuityTreatment(1);
        sub.SetProfilePositionType(VekProfilePosition::kOnStartSection);
        break;
      case FillType::kSweepSegment:
        SetUpAlongOneGuide(sub);
        SetUpSegment(sub, place, laws);
        break;
      case FillType::kNone:
        break;
    }
    if (attempt.tangency) {
      if (plan_.guide_support) sub.SetGuideContinuityCondition(1, plan_.guide_support, 1);
      if (attempt.type == FillType::kBlendAlongProfiles) {
        FillTwistBlendProfileTangency(adapter, before, after, laws);
      } else {
        if (before) sub.SetProfileContinuityCondition(1, before, 1);
        if (after) sub.SetProfileContinuityCondition(2, after, 1);
      }
      sub.SetProfileAutomaticCouplingMode(3, 0, 0);
      sub.SetLayDownRequest(nullptr);
    }
    const FrameOptions& frame = run_.options.frame;
    if (frame.smooth_option != 0) {
      sub.SetSmoothOption(frame.smooth_option);
      if (frame.smooth_angle) sub.SetSmoothAngleThreshold(*frame.smooth_angle);
    }
    if (place.similar_case) ReportSpineFromMaster(sub, place.master);
  }

  // The spine of a fill that no guide of the sweep leads stands in for its guide in the fill's journal. An error in
  // computing it is the pass's, unless the first stretch may wrap across the closure, where the spine may not exist.
  void ReportSpineFromMaster(VekFrFTopologicalSweep& sub, const VekBody* master) const {
    VekBody* spine = nullptr;
    const VekRef<VekError> error = VekCatch([&] { spine = sub.GetSpine(); });
    if (error) {
      if (!run_.levels.tolerates_spine_error_at_closure) error->Throw();
      return;
    }
    auto* implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(&sub);
    if (!IsAWire(spine)) return;
    FillTwistSplineReportFromGuide(spine, master, guide_journal_);
    if (implementation) implementation->GetSweep().options.report.uses_spine_for_no_guide = true;
  }

  // Whether the profiles lie on the fill; each is laid down on it, and copies that differ are let go.
  bool LaysDownOn(const VekBody& fill, std::initializer_list<const VekBody*> profiles) const {
    VekTopData top_data = run_.top_data.WithJournal(nullptr);
    for (const VekBody* profile : profiles) {
      VekLayDownOperator lay_down(run_.factory, top_data, *profile, fill);
      lay_down.SetTolerance(run_.options.GetLayDownTolerance(run_.factory.GetTolerance()));
      const VekRef<VekError> error = VekCatch([&] { lay_down.Run(); });
      VekBody* laid = error ? nullptr : lay_down.GetResult();
      if (laid && laid != profile) run_.factory.Remove(laid);
      if (error || !lay_down.IsCompletelyLaidDown()) return false;
    }
    return true;
  }

  // Whether the fill lies near the stretch it closes: within the box of its borders and the master guide's piece
  // there, widened by that box's own size, which leaves room for a fill that bulges round a bend.
  static bool StaysNearItsStretch(const VekBody& fill, const std::array<const VekBody*, 2>& borders,
                                  const VekBody* master) {
    VekMathBox near = borders[0]->GetBoundingBox();
    near.AddInside(borders[1]->GetBoundingBox());
    if (master) near.AddInside(master->GetBoundingBox());
    return near.Inflated(near.Diagonal()).IsContaining(fill.GetBoundingBox());
  }

  // Whether the fill ends on both borders of its stretch: each border lies on the fill, each of its vertices is one of
  // the fill's boundary, so that the assembly sews the two along the border, and between open borders each side of
  // the fill joins an end of the first to the same end of the second (a strip that joins the start of one to the end
  // of the other crosses itself).
  bool MeetsBorders(const VekBody& fill, const std::array<const VekBody*, 2>& borders) const {
    if (!LaysDownOn(fill, {borders[0], borders[1]})) return false;
    std::vector<const VekEdge*> boundary_edges;
    for (VekDomain* domain : fill.GetDomains()) {
      if (domain->GetDimension() != 2) continue;
      VekBody* boundary = nullptr;
      const VekRef<VekError> error = VekCatch(
          [&] { boundary = &VekCreateTopBoundary(run_.factory, run_.top_data, fill, domain)->RunForResult(); });
      if (error || !boundary) return false;
      run_.arena.Hold(boundary);
      for (const VekEdge* edge : boundary->GetEdges()) boundary_edges.push_back(edge);
    }
    const double tolerance = run_.options.GetLayDownTolerance(run_.factory.GetTolerance());
    const auto on_boundary = [&](const VekMathPoint& point) {
      return std::ranges::any_of(boundary_edges, [&](const VekEdge* edge) {
        return edge->GetStartPoint().DistanceTo(point) <= tolerance ||
               edge->GetEndPoint().DistanceTo(point) <= tolerance;
      });
    };
    for (const VekBody* border : borders) {
      for (const VekEdge* edge : border->GetEdges()) {
        if (!on_boundary(edge->GetStartPoint()) || !on_boundary(edge->GetEndPoint())) return false;
      }
    }
    return JoinsEndsInOrder(boundary_edges, borders, tolerance);
  }

  // Between two open borders, whether each side of the fill joins an end of the first to the same end of the second.
  // Closed borders have no ends to join.
  bool JoinsEndsInOrder(const std::vector<const VekEdge*>& boundary_edges, const std::array<const VekBody*, 2>& borders,
                        double tolerance) const {
    std::array<VekFrFCompositeCurveRef, 2> curves;
    for (int b = 0; b < 2; ++b) {
      if (IsAClosedWire(borders[b])) return true;
      curves[b] = run_.curves.TryCreateCCV(*borders[b], {});
      if (!curves[b]) return false;
    }
    return FillTwistJoinsBorderEnds(boundary_edges, {curves[0].Get(), curves[1].Get()}, tolerance);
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

  // The journal that the run reports to. The fill runs inside the run, so it reaches it through the run's own top
  // data rather than through the operator's accessor, which may refuse it then.
  VekNoxJournalList* RunJournal() const { return run_.sweep.owner.GetTopData().GetJournal(); }

  // The journals of a fill are dumped on the trace output when NOXDUMPJOURNAL is set.
  static bool DumpsJournals() {
    static const bool dumps = VekMathDebug::IsSet("NOXDUMPJOURNAL");
    return dumps;
  }

  static void DumpJournal(VekNoxOutput& out, const char* title, const VekNoxJournalList* journal) {
    out << " ---- \n" << title << "\n ---- \n";
    if (journal) journal->Dump(out);
    out << " ---- \n";
  }

  // The fill's faces and borders, reported as made from what the caller gave. The fill's own journal names the
  // sub-sweep's inputs as origins; the preprocessing journal leads from those (a guide or spine made from a piece of
  // the master guide, a piece cut from it, a border cloned from the profile) back to the prepared inputs, whose initial
  // cells the sweep's report knows. So both are copied into one work journal, and each cell's first objects there are
  // followed to the initial cells.
  void Report(const VekBody& fill, const VekNoxJournalList& attempt) const {
    VekFrFTopologicalSweepReport& report = run_.reporting.GetReport();
    const VekNoxJournalList* prepro = report.GetPreproReport();
    if (!prepro || !pass_journal_) return;
    VekNoxOutput& out = VekNoxOutput::GetOut();
    const bool dumps = DumpsJournals();
    if (dumps) {
      DumpJournal(out, " Prepro report:", prepro);
      DumpJournal(out, " Fill   report:", &attempt);
    }
    VekNoxJournalList work;
    work.InsertJournal(*prepro);
    work.InsertJournal(attempt);
    std::vector<VekCell*> cells;
    for (VekFace* face : fill.GetFaces()) cells.push_back(face);
    for (VekCell* edge : VekTopBodyTools::GetDomainBoundingCells(fill, 1)) cells.push_back(edge);
    // A cell keeps the information that the fill gave it; at older levels it takes that of the first of its first
    // objects that carries one in the work journal.
    const bool keeps_info = run_.levels.fill_twist_v9;
    VekNoxJournalList final_report;
    for (VekCell* cell : cells) {
      if (dumps) {
        out << " result cell ";
        TraceCellWithTag(out, cell, false);
      }
      VekNoxJournalList::Info info = keeps_info ? attempt.TrackObjectInfo(*cell) : std::nullopt;
      std::vector<VekGeometry*> origins;
      for (VekGeometry* first : work.FindFirsts(*cell)) {
        const VekNoxJournalList::Info first_info = work.TrackObjectInfo(*first);
        VekListPtrVekCell initial;
        if (const auto* as_cell = dynamic_cast<const VekCell*>(first)) report.GetInitialCell(3, as_cell, &initial);
        if (dumps) {
          out << " (thru ";
          TraceCellWithTag(out, first, false);
          out << ":";
        }
        if (!info && first_info) {
          info = VekNoxJournalInfo(first_info->GetNumber());
          if (dumps) out << "(info " << info->GetNumber() << ")";
        }
        for (VekCell* found : initial) {
          if (dumps) TraceCellWithTag(out, found, true);
          if (std::ranges::find(origins, found) == origins.end()) origins.push_back(found);
        }
        if (dumps) out << ")";
      }
      final_report.ReportCreation(origins, {cell}, info);
      if (dumps) out << "\n";
    }
    if (dumps) DumpJournal(out, " Final report:", &final_report);
    pass_journal_->InsertJournal(final_report);
  }

  // The journals of the pass. At the newer levels the fills report into a pass journal nested in the run's, and the
  // sewing reports there too; at older ones into the run's journal itself, which then has to know the borders that
  // the fills start from as clones of the profile.
  void OpenJournals() {
    const VekTopData& local = run_.sweep.owner.GetTopData();
    if (run_.levels.fill_twist_report_v2) {
      pass_journal_ = std::make_unique<VekNoxJournalList>(RunJournal());
      working_ = local.WithJournal(pass_journal_.get());
      guide_journal_ = run_.reporting.GetReport().GetPreproReport();
      return;
    }
    working_ = local;
    guide_journal_ = working_->GetJournal();
    const Bodies& profiles = run_.preprocessing.GetProfiles();
    if (profiles.empty()) return;
    for (const Border& border : borders_) {
      // A border that does not run as the profile does, edge for edge, has no clone to report; its cells are still
      // the kept result's, which the run's journal knows.
      VekCatch([&] { run_.reporting.GetReport().ReportCloneBody(profiles.front().Get(), border.wire); });
    }
  }

  // A border of a kept shell stands for the section of the sweep there, which the fill starts from: so that the fill's
  // cells lead back to the profile, as those of a section do, it is reported as a clone of the profile in the journal
  // that the fill's report walks. A section made for a stretch at an end of the guide is reported when it is made.
  void ReportBorderAsSection(const Border& border) {
    const Bodies& profiles = run_.preprocessing.GetProfiles();
    if (border.domain == kNoKeptDomain || profiles.empty() || !sections_reported_.insert(border.wire).second) return;
    // The kept shells of a profile of several wires follow one another wire by wire along each kept stretch, so the
    // border of one stands for the section of its wire.
    VekBody* profile = profiles.front().Get();
    const std::vector<VekDomain*> wires = profile->GetDomains();
    if (group_size_ > 1 && std::ssize(wires) == group_size_)
      profile = run_.arena.Hold(VekBody::Create(*wires[border.domain % group_size_]));
    // A border that does not run as the profile does, edge for edge, has no clone to report.
    VekCatch([&] { run_.reporting.GetReport().ReportCloneBody(profile, border.wire); });
  }

  // With the journal dump on, the pass journal before and after its compaction, and the run's journal after the fills
  // and after its own compaction. Nothing is compacted when the sewing failed.
  void CloseJournals() const {
    if (!pass_journal_) return;
    const bool dumps = DumpsJournals();
    VekNoxOutput& out = VekNoxOutput::GetOut();
    if (dumps) DumpJournal(out, "fill report avant tass", pass_journal_.get());
    pass_journal_->Tass();
    if (dumps) {
      DumpJournal(out, "fill report apres tass    ", pass_journal_.get());
      DumpJournal(out, "external report apres fill", RunJournal());
    }
    if (VekNoxJournalList* external = RunJournal()) {
      external->Tass();
      if (dumps) DumpJournal(out, "external report apres tass", external);
    }
  }

  VekBody& Assemble(const std::vector<const VekBody*>& pieces) const {
    const std::unique_ptr<VekHybAssemble> assemble = VekCreateNewTopAssemble(run_.factory, *working_, pieces);
    assemble->SetKeepSmallEdges(true);
    return *run_.arena.Hold(&assemble->RunForResult(), "FillTwist_Result");
  }

  RunData& run_;
  VekBody& kept_;
  std::vector<FilledArea>& filled_;
  InputLock& locked_;
  FillPlan plan_;
  std::vector<Border> borders_;
  double section_tolerance_ = 0;
  int group_size_ = 1;
  bool unspec_allowed_ = false;
  bool segment_allowed_ = false;
  int attempt_count_ = 0;  // Sub-sweeps set up by the pass, retries included.
  // Collects the report of every fill kept, at the newer levels; nested in the run's journal, which shares its items.
  std::unique_ptr<VekNoxJournalList> pass_journal_;
  std::optional<VekTopData> working_;  // What the sewing, and at older levels the fills, report with.
  // Where the tangency guides and spines of the fills are reported as made from the master guide's piece.
  VekNoxJournalList* guide_journal_ = nullptr;
  std::set<const VekBody*> sections_reported_;
};

}  // namespace

bool FillTwistJoinsBorderEnds(const std::vector<const VekEdge*>& boundary,
                              const std::array<const VekFrFCompositeCurve*, 2>& borders, double tolerance) {
  const auto on_a_border = [&](const VekMathPoint& point) {
    return std::ranges::any_of(borders, [&](const VekFrFCompositeCurve* border) {
      return ComputeDistanceMinPtCcv(point, *border).distance <= tolerance;
    });
  };
  // The sides: boundary edges that do not run along a border.
  std::vector<const VekEdge*> sides;
  for (const VekEdge* edge : boundary) {
    if (!on_a_border(edge->GetMidPoint())) sides.push_back(edge);
  }
  for (const bool at_end : {false, true}) {
    VekMathPoint at = at_end ? borders[0]->GetEndPoint() : borders[0]->GetStartPoint();
    std::vector<bool> used(sides.size(), false);
    bool reached = false;
    while (!reached) {
      const auto meets = [&](std::size_t i) {
        return !used[i] && (sides[i]->GetStartPoint().DistanceTo(at) <= tolerance ||
                            sides[i]->GetEndPoint().DistanceTo(at) <= tolerance);
      };
      std::size_t next = 0;
      while (next < sides.size() && !meets(next)) ++next;
      if (next == sides.size()) return false;
      used[next] = true;
      const VekEdge& side = *sides[next];
      at = side.GetStartPoint().DistanceTo(at) <= tolerance ? side.GetEndPoint() : side.GetStartPoint();
      reached = on_a_border(at);
    }
    const VekMathPoint wanted = at_end ? borders[1]->GetEndPoint() : borders[1]->GetStartPoint();
    if (at.DistanceTo(wanted) > tolerance) return false;
  }
  return true;
}

VekBody& FillTwist::FillTwistPass(VekBody& kept) {
  return *run_.calls.Call("FillTwistPass", [&] {
    const CallFrame::AnalysisBlock block(run_.calls, "FillTwistPass");
    return &FillPass(run_, kept, filled_, locked_).Run();
  });
}

}  // namespace korvex::sweep
