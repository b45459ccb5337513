#include "sweep/twist/fill_twist.h"

#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/similar/similar_curve.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/builders/top_wire.h>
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
#include <string_view>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep {
namespace {

using SubSweep = std::unique_ptr<VekFrFTopologicalSweep>;

bool IsOfType(const Inputs& inputs, int guide, GuideType type) {
  return guide >= 1 && guide <= std::ssize(inputs.guides) && inputs.guides[guide - 1].type == type;
}

// A guide that is a face or a shell gives the fill its tangency along that guide.
VekGeometry* FindGuideSupport(const Inputs& inputs) {
  if (inputs.guides.empty()) return nullptr;
  const auto* body = dynamic_cast<const VekBody*>(inputs.guides.front().object.Get());
  return body && body->GetDimension() == 2 ? inputs.guides.front().object.Get() : nullptr;
}

void AnalyzeSegment(const Inputs& inputs, const FillTolerances& tolerances, bool v8, FillPlan& plan) {
  plan.uses_master_piece = false;
  const auto continuity_of = [&](int profile) -> const VekGeometry* {
    return profile <= std::ssize(inputs.profiles) ? inputs.profiles[profile - 1].continuity.support.Get() : nullptr;
  };
  const LawCouple lengths = FillTwistAnalyzeLawCouple(inputs, static_cast<int>(LawType::kLength), -1, tolerances);
  if (inputs.reference_element && !continuity_of(1) && !continuity_of(2)) {
    if (lengths.count < 2) plan.uses_master_piece = true;
    if (lengths.is_zero[0]) {
      plan.uses_master_piece = true;
      plan.master_side = 1;
      plan.tangency_mask = 2;
    } else if (lengths.is_zero[1]) {
      plan.uses_master_piece = true;
      plan.master_side = 2;
      plan.tangency_mask = 1;
    } else if (lengths.same_sign[0] && lengths.same_sign[1] && lengths.product >= -tolerances.threshold) {
      plan.uses_master_piece = true;
      plan.tangency_mask = 0;
    }
    if (plan.uses_master_piece) {
      const LawCouple angles = FillTwistAnalyzeLawCouple(inputs, static_cast<int>(LawType::kAngle), 1, tolerances);
      const bool turns = angles.count >= 1 && !(angles.is_zero[0] && angles.is_zero[1]);
      if (!(v8 && turns)) plan.guide_support = FindGuideSupport(inputs);
    }
  }
  if (inputs.guides.size() != 2) return;
  const bool second_is_functional = IsOfType(inputs, 2, GuideType::kFunctional);
  if (IsOfType(inputs, 2, GuideType::kMiddle)) {
    plan.uses_master_piece = true;
    plan.master_side = 1;
  } else if (lengths.count < 1 || (lengths.is_zero[0] && lengths.is_zero[1])) {
    plan.uses_master_piece = true;
    plan.master_side = 1;
    if (!second_is_functional) {
      plan.uses_second_guide = true;
      plan.guides_to_use = 2;
      plan.second_side = 2;
    }
  } else if (lengths.same_sign[0] && lengths.same_sign[1] && lengths.values[0] >= -tolerances.length &&
             lengths.values[1] >= -tolerances.length) {
    plan.uses_master_piece = true;
    if (std::abs(lengths.values[0]) <= tolerances.length) plan.master_side = 1;
    if (!second_is_functional) {
      plan.uses_second_guide = true;
      plan.guides_to_use = 2;
      if (std::abs(lengths.values[1]) <= tolerances.length) plan.second_side = 2;
    }
  } else if (lengths.is_zero[0] || (lengths.same_sign[0] && std::abs(lengths.values[0]) <= tolerances.length)) {
    plan.uses_master_piece = true;
    plan.master_side = 1;
  }
}

void AnalyzeCircle(const Inputs& inputs, int leading_wire_guides, const FillTolerances& tolerances, FillPlan& plan) {
  if (inputs.guides.empty()) return;
  VekGeometry* support = FindGuideSupport(inputs);
  if (IsOfType(inputs, 1, GuideType::kMiddle)) {
    plan.uses_master_piece = false;
    plan.no_tangency_on_closed_profiles = true;
  } else if (inputs.guides.size() == 1 && support) {
    plan.guide_support = support;
    const LawCouple angles = FillTwistAnalyzeLawCouple(inputs, static_cast<int>(LawType::kAngle), 1, tolerances);
    if (angles.count == 2 && angles.same_sign[0] && angles.same_sign[1] && angles.product > 0)
      plan.uses_master_piece = false;
  } else if (inputs.guides.size() == 3 && leading_wire_guides == 2 && IsOfType(inputs, 1, GuideType::kLimit) &&
             IsOfType(inputs, 2, GuideType::kLimit)) {
    plan.guides_to_use = 2;
    plan.guide_indices[1] = 2;
    plan.uses_second_guide = true;
    plan.master_side = 1;
    plan.second_side = 2;
  }
}

}  // namespace

LawCouple FillTwistAnalyzeLawCouple(const Inputs& inputs, int law_type, int second_sign,
                                    const FillTolerances& tolerances) {
  LawCouple couple;
  for (const LawInput& input : inputs.laws) {
    if (!input.law || static_cast<int>(input.type) != law_type) continue;
    const int rank = couple.count++;
    bool is_zero = false;
    bool same_sign = true;
    double value = 0;
    const VekMathInterval range = input.law->GetRange();
    if (input.law->IsConstant()) {
      value = range.low;
      const double tolerance = law_type == static_cast<int>(LawType::kLength)  ? tolerances.length
                               : law_type == static_cast<int>(LawType::kAngle) ? tolerances.angle
                                                                               : -1;
      if (std::abs(value) < tolerance) {
        is_zero = true;
        value = 0;
      }
    } else if (range.low * range.high > 0) {
      value = rank == 1 && second_sign < 0 ? -range.low : range.low;
    } else {
      same_sign = false;
    }
    if (same_sign) {
      if (rank == 0) couple.product = value;
      if (rank == 1) couple.product *= value;
    }
    if (rank < 2) {
      couple.is_zero[rank] = is_zero;
      couple.same_sign[rank] = same_sign;
      couple.values[rank] = value;
    }
  }
  return couple;
}

FillPlan FillTwistAnalysis(const Inputs& inputs, int leading_wire_guides, const FillTolerances& tolerances, bool v8) {
  FillPlan plan;
  const int guides = static_cast<int>(inputs.guides.size());
  if (inputs.IsALoftCase()) {
    if (guides == 0) {
      plan.uses_master_piece = false;
    } else if (guides >= 2) {
      plan.uses_second_guide = true;
      plan.guides_to_use = 2;
      plan.guide_indices[1] = guides;
    }
    return plan;
  }
  switch (inputs.type) {
    case kVekSweepSegment:
      AnalyzeSegment(inputs, tolerances, v8, plan);
      break;
    case kVekSweepCircle:
      AnalyzeCircle(inputs, leading_wire_guides, tolerances, plan);
      break;
    case kVekSweepConic:
    case kVekSweepBlend:
      if (leading_wire_guides >= 2) {
        plan.guides_to_use = 2;
        plan.guide_indices[1] = leading_wire_guides;
        plan.uses_second_guide = true;
        plan.master_side = 1;
        plan.second_side = 2;
      }
      if (inputs.type == kVekSweepBlend) {
        plan.blends_along_guides = std::ranges::none_of(
            inputs.guide_continuities, [](const Continuity& continuity) { return continuity.condition > 0; });
      }
      break;
    case kVekSweepStandard:
      if ((guides == 1 || guides == 2) && inputs.profiles.size() == 1) {
        plan.uses_master_piece = false;
        plan.checks_master_by_intersection = true;
      }
      break;
    default:
      break;
  }
  return plan;
}

int FillTwistFindGuideBreak(const VekFrFCompositeCurve& curve, const VekTolerance& tolerance, VekMathPlane* plane) {
  const std::vector<VekFrFJunction> junctions = curve.GetJunctions(VekFrFContinuityThresholds(tolerance));
  const int arcs = static_cast<int>(curve.GetArcs().size());
  int breaks = 0;
  for (int junction = 0; junction < std::ssize(junctions); ++junction) {
    if (junctions[junction].continuity >= VekFrFContinuity::kG1) continue;
    if (breaks++ == 0 && plane) {
      const VekFrFCCvParam end = curve.GetArcEnd(junction);
      const VekFrFCCvParam next = curve.GetArcStart((junction + 1) % arcs);
      const VekMathVector sum = VekMathDirection(curve.EvalTangent(end)) + VekMathDirection(curve.EvalTangent(next));
      *plane = VekMathPlane(curve.EvalPoint(end), VekMathDirection(sum));
    }
  }
  return breaks;
}

std::optional<int> FillTwistIntersectGuideWithProfiles(const VekFrFCompositeCurve& master,
                                                       const VekFrFCompositeCurve& first,
                                                       const VekFrFCompositeCurve& second) {
  int side = 0;
  for (const VekFrFCompositeCurve* profile : {&first, &second}) {
    const std::vector<VekFrFCCvApproach> meetings = VekFrFIntersectionCCvCCv(master, *profile);
    if (meetings.empty()) return std::nullopt;
    const VekFrFCCvParam& place = meetings.front().second;
    const VekFrFCCvParam start = profile->GetArcStart(0);
    const VekFrFArc& arc = profile->GetArc(0);
    const double span = std::abs(arc.limits.high - arc.limits.low);
    side = place.index == start.index && std::abs(place.param - start.param) <= 1e-9 * std::max(span, 1.0) ? 1 : 2;
  }
  return side;
}

std::optional<VekMathPlane> FillTwistComputeLimitPlane(bool at_end, const VekFrFCompositeCurve& guide,
                                                       const VekFrFCompositeCurve& first,
                                                       const VekFrFCompositeCurve& second,
                                                       const VekMathPlane* reference,
                                                       const std::array<VekMathVector, 2>* end_tangents) {
  const VekMathVector t0 = guide.EvalTangent(guide.GetStart());
  const VekMathVector t1 = guide.EvalTangent(guide.GetEnd());
  const VekMathPoint first_start = first.EvalPoint(first.GetStart());
  const VekMathPoint first_end = first.EvalPoint(first.GetEnd());
  const VekMathPoint second_start = second.EvalPoint(second.GetStart());
  const VekMathPoint second_end = second.EvalPoint(second.GetEnd());
  // A null vector stands for the x axis throughout.
  VekMathVector turn =
      t0.IsParallel(t1)
          ? VekMathDirection(VekMathDirection(first_start - first_end) + VekMathDirection(second_start - second_end))
          : VekMathDirection(t0.Cross(t1));
  if (reference) turn = reference->GetNormal();
  const VekMathPoint origin = at_end ? first_end : first_start;
  const VekMathDirection across(at_end ? second_end - first_end : second_start - first_start);
  VekMathVector second_direction = VekMathDirection(across.Cross(turn));
  if (end_tangents && !(*end_tangents)[0].IsParallel((*end_tangents)[1])) {
    const VekMathDirection normal((*end_tangents)[0].Cross((*end_tangents)[1]));
    if (!across.IsParallel(normal)) second_direction = VekMathDirection(across.Cross(normal));
  }
  VekMathPlane plane;
  if (!plane.Set(origin, across, second_direction)) return std::nullopt;
  return plane;
}

bool FillTwistIsRetryError(const VekError& error, bool v7) {
  constexpr std::string_view kNoIntersectionWithGuides = "GeoOpInSweepNoIntersectionWithGuides_ERR_3002";
  const std::string_view key = error.GetKey();
  if (error.IsAKindOf("VekTopOpInError")) {
    return key == kGuidesHomogenizationKey || key == kNoIntersectionWithGuides ||
           key == "TopOpInLoftNoIntersection_ERR_7052" || (v7 && key == "GeoOpInLoftNoCoplanarIntersect_ERR_3011");
  }
  return error.IsAKindOf("VekGeoOpInError") && key == kNoIntersectionWithGuides;
}

VekLaw* FillTwistRestrictLawToArea(VekGeoFactory& factory, const std::array<double, 2>& wrap,
                                   const std::array<double, 2>& area, VekLaw& law, std::vector<VekLaw*>& made) {
  const VekLawUtilities utilities(factory);
  const auto keep = [&](VekLaw* piece) {
    if (piece) made.push_back(piece);
    return piece;
  };
  const VekCrvLimits limits = law.GetLimits();
  const double tolerance = VekLawUtilities::SplitALawDefaultParameterTolerance;
  // A split only where the law runs: before its start or after its end, there is nothing to leave out.
  const auto inside = [&](double w) { return w > limits.low + tolerance && w < limits.high - tolerance; };
  VekLaw* wrap_piece = nullptr;
  if (wrap[0] < wrap[1] && inside(wrap[0])) {
    const VekLawUtilities::Halves halves = utilities.SplitALaw(law, wrap[0]);
    keep(halves.before);
    wrap_piece = keep(halves.after);
    if (wrap_piece) wrap_piece->Reparametrise({wrap[0] - 1, limits.high - 1});
  }
  VekLaw* area_piece = &law;
  if (area[0] != 0 && inside(area[0])) {
    const VekLawUtilities::Halves halves = utilities.SplitALaw(*area_piece, area[0]);
    keep(halves.before);
    area_piece = keep(halves.after);
  }
  if (area[1] != 1 && inside(area[1])) {
    const VekLawUtilities::Halves halves = utilities.SplitALaw(*area_piece, area[1]);
    keep(halves.after);
    area_piece = keep(halves.before);
  }
  VekLaw* result = area_piece;
  if (wrap_piece && area_piece) {
    VekLaw* const pieces[] = {wrap_piece, area_piece};
    result = keep(utilities.ConvertToCompositeLaw(pieces));
  }
  if (result != &law) result->Reparametrise({0, 1});
  return result;
}

namespace {

// How far beside a boundary profile, in ratios of the spine, the section is taken that shows how the kept surface runs.
constexpr double kOffsetStep = 1e-4;

// The fill types of an attempt.
enum class FillType { kNone = -1, kLoft = 0, kBlendAlongProfiles = 1, kBlendAlongGuides = 2 };

const char* NameOf(FillType type) {
  switch (type) {
    case FillType::kLoft:
      return "Loft";
    case FillType::kBlendAlongProfiles:
      return "BlendG2AlongProfiles";
    case FillType::kBlendAlongGuides:
      return "BlendG2AlongGuides";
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
  }

  void Add(VekLaw* law) {
    if (law) laws_.push_back(law);
  }
  std::vector<VekLaw*>& Get() { return laws_; }

 private:
  VekGeoFactory& factory_;
  std::vector<VekLaw*> laws_;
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

// A border of one kept shell: the section of the sweep at one end of a kept stretch.
struct Border {
  VekBody* wire;
  int domain;  // Of the kept body, from 0.
};

class FillPass {
 public:
  FillPass(RunData& run, VekBody& kept, std::vector<FilledArea>& filled) : run_(run), kept_(kept), filled_(filled) {}

  VekBody& Run() {
    const GuideCutter& cutter = run_.cutter;
    if (cutter.GetGaps().empty()) return kept_;
    const double length = run_.twisted_areas.GetFrame().GetMapping().GetLength();
    const double resolution = run_.factory.GetResolution();
    const FillTolerances tolerances = {resolution, run_.factory.GetResolution(VekResolutionKind::kAngle),
                                       resolution * resolution};
    plan_ = FillTwistAnalysis(run_.inputs, CountLeadingWireGuides(), tolerances,
                              run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV8));
    section_tolerance_ = std::max(10 * resolution, 1e-6 * length);
    ListBorders();
    const Bodies& profiles = run_.preprocessing.GetProfiles();
    group_size_ = ChooseGroupSize(kept_, profiles.size() == 1 ? profiles.front().Get() : nullptr);

    std::vector<const VekBody*> pieces = {&kept_};
    const std::size_t gap_count = cutter.GetGaps().size();
    for (const GuideGap& gap : cutter.GetGaps()) {
      const CallFrame::AnalysisBlock domain_block(run_.calls,
                                                  VekText("Remplissage domaine ", filled_.size() + 1, "/", gap_count));
      // A stretch across the closure of a closed guide starts before it, at a negative ratio.
      const bool across_closure = gap.area.start > gap.area.end;
      FilledArea& area = filled_.emplace_back(gap.area.start - (across_closure ? 1 : 0), gap.area.end, 0);
      if (gap.area.fill_option == 0 || !gap.follows_kept_area || !gap.precedes_kept_area) continue;
      const std::vector<Border> starts = FindBorders(gap.area.start);
      const std::vector<Border> ends = FindBorders(gap.area.end);
      if (starts.empty() || starts.size() != ends.size()) continue;
      Bodies fills;
      for (std::size_t j = 0; j < starts.size(); ++j) {
        const CallFrame::AnalysisBlock profile_block(run_.calls,
                                                     VekText("Domaine de profil ", j + 1, "/", starts.size()));
        if (VekBody* fill = FillSubDomain(gap, starts[j], ends[j])) fills.emplace_back(fill);
      }
      if (fills.size() != starts.size()) continue;  // A stretch is refilled whole or not at all.
      area.result = static_cast<int>(fills.size());
      for (const VekRef<VekBody>& fill : fills) pieces.push_back(fill.Get());
    }
    // The part of a stretch across the closure that lies before it is listed last too, with the result of the whole.
    for (std::size_t k = 0; k < cutter.GetGaps().size(); ++k) {
      const CutArea& across = cutter.GetGaps()[k].area;
      if (across.start > across.end) filled_.push_back({across.start, 1, filled_[k].result});
    }
    if (pieces.size() == 1) return kept_;
    return Assemble(pieces);
  }

 private:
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
  // borders elsewhere too: those of the section are the nearest to its origin.
  std::vector<Border> FindBorders(double ratio) {
    const VekMathPlane plane = run_.twisted_areas.GetFrame().GetSectionPlane(std::clamp(ratio, 0.0, 1.0));
    std::vector<std::pair<double, Border>> found;
    for (const Border& border : borders_) {
      VekMathVector sum;
      int count = 0;
      bool lies_in_plane = true;
      for (const VekEdge* edge : border.wire->GetEdges()) {
        for (const VekMathPoint& point : {edge->GetStartPoint(), edge->GetMidPoint(), edge->GetEndPoint()}) {
          lies_in_plane = lies_in_plane && plane.DistanceTo(point) <= section_tolerance_;
          sum += point - plane.GetOrigin();
          ++count;
        }
      }
      if (lies_in_plane && count > 0) found.emplace_back((sum / count).Norm(), border);
    }
    std::ranges::sort(found, {}, &std::pair<double, Border>::first);
    std::vector<Border> nearest;
    for (const auto& [distance, border] : found) {
      if (std::ssize(nearest) < group_size_) nearest.push_back(border);
    }
    std::ranges::sort(nearest, {}, &Border::domain);
    return nearest;
  }

  // The border as a profile that turns the same way round the spine as the other one, and starts at the point of the
  // section that `start` is in the frame, when it is closed.
  VekBody& Align(const Border& border, double ratio, std::optional<VekMathPoint>& start) const {
    const auto* chain = dynamic_cast<const VekEdgeChain*>(border.wire->GetDomains().front());
    if (!chain) return *border.wire;
    const VekMathAxis frame = run_.twisted_areas.GetFrame().GetAxis(std::clamp(ratio, 0.0, 1.0));
    std::vector<VekOrientedEdge> edges(chain->GetOrientedEdges().begin(), chain->GetOrientedEdges().end());
    double turn = 0;
    for (const VekOrientedEdge& edge : edges) {
      const VekMathPoint points[] = {frame.ToLocal(edge.cell->GetStartPoint(edge.orientation)),
                                     frame.ToLocal(edge.cell->GetMidPoint()),
                                     frame.ToLocal(edge.cell->GetEndPoint(edge.orientation))};
      for (int i = 0; i < 2; ++i) turn += points[i].x * points[i + 1].y - points[i].y * points[i + 1].x;
    }
    if (turn < 0) {
      std::ranges::reverse(edges);
      for (VekOrientedEdge& edge : edges) edge = edge.Reversed();
    }
    if (chain->IsClosed()) {
      const auto local_start = [&](const VekOrientedEdge& edge) {
        return frame.ToLocal(edge.cell->GetStartPoint(edge.orientation));
      };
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

  std::vector<Attempt> ListAttempts(bool has_guides) const {
    std::vector<Attempt> attempts;
    const bool tangent = run_.options.twist.fill == 1;
    if (tangent) attempts.push_back({true, FillType::kLoft, true, true, false, true});
    attempts.push_back(
        {false, plan_.blends_along_guides ? FillType::kBlendAlongGuides : FillType::kLoft, true, true, false, true});
    if (has_guides) attempts.push_back({false, FillType::kLoft, false, false, false, true});
    // Between the two profiles alone, as a blend, tangent to what was kept when a tangent fill is asked.
    attempts.push_back({tangent, FillType::kBlendAlongProfiles, false, false, false, false});
    return attempts;
  }

  VekBody* FillSubDomain(const GuideGap& gap, const Border& first, const Border& second) {
    VekBody& shell_before = *run_.arena.Hold(VekBody::Create(*kept_.GetDomains()[first.domain]));
    VekBody& shell_after = *run_.arena.Hold(VekBody::Create(*kept_.GetDomains()[second.domain]));
    const GuideSet pieces = run_.cutter.CreatePieces(gap);
    std::optional<VekMathPoint> first_start;
    VekBody& first_before = Align(first, gap.area.start, first_start);
    VekBody& first_after = Align(second, gap.area.end, first_start);
    // Whether the master piece leads the fill may depend on the domain: it does where it runs along both profiles.
    FillPlan plan = plan_;
    if (plan.checks_master_by_intersection && !plan.uses_master_piece && pieces.master) {
      const VekFrFCompositeCurveRef master = run_.curves.CreateCCV(*pieces.master);
      const std::optional<int> side = FillTwistIntersectGuideWithProfiles(*master, *run_.curves.CreateCCV(first_before),
                                                                          *run_.curves.CreateCCV(first_after));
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
    AddTangencyGuides(plan, option, gap, {pieces.master, second_piece}, first_before, first_after, guides,
                      pseudo_guides);
    VekBody* spine = nullptr;
    bool spine_tried = false;
    bool asked_tangency = false;
    std::vector<Attempt> attempts = ListAttempts(!guides.empty());
    const bool v7 = run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV7);
    for (std::size_t rank = 0; rank < attempts.size(); ++rank) {
      Attempt& attempt = attempts[rank];
      if (attempt.type == FillType::kBlendAlongGuides && guides.size() < 2) continue;
      const CallFrame::AnalysisBlock attempt_block(run_.calls, VekText("Passe essai", rank + 1, "/", attempts.size()));
      VekNoxJournalList journal;
      const VekTopData top_data = run_.top_data.WithJournal(&journal);
      std::optional<VekMathPoint> start;
      VekBody& before_profile = Align(first, gap.area.start, start);
      VekBody& after_profile = Align(second, gap.area.end, start);
      AttemptLaws laws(run_.factory);
      SubSweep sub =
          Create(attempt, top_data, AttemptGuides(attempt, guides, pieces.master), before_profile, after_profile);
      // The first attempt that wants a spine makes it from the pseudo guides; later attempts reuse it.
      if (attempt.uses_spine && !pseudo_guides.empty() && !spine_tried) {
        spine_tried = true;
        spine = FillTwistComputeSpineBody(pseudo_guides, first_before, first_after);
      }
      SetUp(*sub, attempt, shell_before, shell_after, attempt.uses_spine ? spine : nullptr, laws);
      asked_tangency = asked_tangency || attempt.tangency;
      run_.calls.TraceAnalysis(VekText("Remplissage de type ", NameOf(attempt.type), " Tangency: ", attempt.tangency,
                                       " UseGuides: ", attempt.uses_guides, " UseFirstGuide: ",
                                       attempt.uses_first_guide, " UseMaster: ", attempt.uses_master));
      VekBody* fill = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        const CallFrame::AnalysisBlock run_block(run_.calls, "----- FillOperator Run --------");
        sub->Run();
        fill = sub->GetResult();
      });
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
      fill = run_.arena.Hold(fill, "FillTwist_Dom", static_cast<int>(filled_.size()));
      sub.reset();
      if (asked_tangency && !attempt.tangency) WarnWithoutTangency(before_profile, after_profile);
      Report(*fill, journal, pieces.master, {&before_profile, &after_profile});
      return fill;
    }
    return nullptr;
  }

  // The tangency guides of a domain: on the sides that the option and the plan give, a guide that leaves the first
  // profile and reaches the second along the kept stretches (1 their start, 2 their end).
  void AddTangencyGuides(const FillPlan& plan, const TangencyOption& option, const GuideGap& gap,
                         const std::array<const VekBody*, 2>& pieces, VekBody& first, VekBody& second, Bodies& guides,
                         Bodies& pseudo_guides) const {
    if (option.neither) return;
    const bool closed = IsAClosedWire(&first) && IsAClosedWire(&second);
    int mask = plan.tangency_mask;
    if (option.both_sides) mask = closed ? (plan.no_tangency_on_closed_profiles ? 0 : 1) : 3;
    if (plan.master_side == 1 || (plan.uses_second_guide && plan.second_side == 1))
      mask = mask == 2 || mask == 3 ? 2 : 0;
    if (plan.master_side == 2 || (plan.uses_second_guide && plan.second_side == 2))
      mask = mask == 1 || mask == 3 ? 1 : 0;
    // A similar guide cannot follow a piece across a corner: without both sides asked, that side gets no guide.
    const bool drops_broken = run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV3) && !option.both_sides;
    std::array<bool, 2> codes = {(mask & 1) != 0, (mask & 2) != 0};
    for (int side = 0; side < 2; ++side) {
      const VekBody* piece = pieces[side == 1 && plan.guides_to_use == 2 ? 1 : 0];
      if (codes[side] && option.similar && piece && drops_broken &&
          FillTwistFindGuideBreak(*run_.curves.CreateCCV(*piece), run_.factory.GetTolerance()) > 0)
        codes[side] = false;
    }
    // With nothing to lead the fill, the same construction gives pseudo guides, which only shape its spine: on the
    // first side, and on the second too when the profiles are open.
    std::array<bool, 2> pseudo = {false, false};
    if (run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV7) && !codes[0] && !codes[1] &&
        !plan.uses_master_piece && !plan.uses_second_guide)
      pseudo = {true, !closed};
    for (int side = 0; side < 2; ++side) {
      if (!codes[side] && !pseudo[side]) continue;
      const VekBody* piece = pieces[side == 1 && plan.guides_to_use == 2 ? 1 : 0];
      VekBody* guide =
          FillTwistComputeSpline(side + 1, option.similar, piece, first, second, gap.area.start, gap.area.end);
      if (guide) (codes[side] ? guides : pseudo_guides).emplace_back(guide);
    }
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

  // The direction in which the kept surface leaves a boundary profile at one of its ends, away from the fill: from the
  // matching end of the section a small step further into the kept stretch. Falls back on the frame's tangent
  // (`along`, pointing into the fill) where the section cannot be made or has no end near the point.
  VekMathVector KeptDirection(const VekMathPoint& end, double ratio, double step, const VekMathVector& along) const {
    const double offset = ratio + step;
    if (offset < 0 || offset > 1) return along;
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
    if (!nearest || distance <= run_.factory.GetResolution() || distance > 10 * apart) return along;
    const VekMathVector direction = VekMathDirection(step < 0 ? end - *nearest : *nearest - end);
    return direction.Dot(along) > 0 ? direction : along;
  }

  // A guide from the end of the first profile to that of the second on a side, leaving and arriving the way the kept
  // surface runs there: similar to the master guide's piece when asked and possible, else a quintic. Null when a
  // profile has no end there.
  VekBody* FillTwistComputeSpline(int side, bool similar, const VekBody* master_piece, const VekBody& first,
                                  const VekBody& second, double start, double end) const {
    const std::optional<VekMathPoint> from = FillTwistComputeSplineEnd(first, side);
    const std::optional<VekMathPoint> to = FillTwistComputeSplineEnd(second, side);
    if (!from || !to || from->DistanceTo(*to) <= run_.factory.GetResolution()) return nullptr;
    const VekFrFMovingFrame& frame = run_.twisted_areas.GetFrame();
    const double first_ratio = std::clamp(start, 0.0, 1.0);
    const double second_ratio = std::clamp(end, 0.0, 1.0);
    const double length = frame.GetMapping().GetLength();
    const double step = std::max(kOffsetStep, length > 0 ? 10 * run_.factory.GetResolution() / length : kOffsetStep);
    const VekMathVector leaving =
        KeptDirection(*from, first_ratio, -step, frame.GetAxis(first_ratio).GetThirdDirection());
    const VekMathVector arriving =
        KeptDirection(*to, second_ratio, step, frame.GetAxis(second_ratio).GetThirdDirection());
    if (similar && master_piece) {
      if (VekBody* guide = FillTwistComputeSimilar(*master_piece, *from, leaving, *to, arriving)) return guide;
    }
    const double chord = from->DistanceTo(*to);
    // Unit tangents over a parameter of the chord's length: the guide leaves and arrives at the speed of a straight
    // line between its ends.
    const VekHermiteNode nodes[] = {{0, *from, leaving, VekMathVector()}, {chord, *to, arriving, VekMathVector()}};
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
      if (run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistSimilarCuspControl)) engine->SetCuspControl(true);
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
    if (attempt.type == FillType::kLoft) {
      return SubSweep(
          VekCreateFrFTopologicalSweep(&run_.factory, &top_data, &attempt_guides, &profiles, kVekSweepLoft));
    }
    return SubSweep(VekCreateFrFTopologicalBlendSweep(
        &run_.factory, &top_data, attempt.type == FillType::kBlendAlongProfiles ? &profiles : &attempt_guides));
  }

  // The spine of a fill between the two profiles that runs the way the pseudo guides do. Null when none can be made.
  VekBody* FillTwistComputeSpineBody(const Bodies& curves, VekBody& first, VekBody& second) const {
    VekBody* spine = nullptr;
    VekCatch([&] {
      VekFrFImplicitSpine input;
      input.sections = {run_.curves.CreateCCV(first), run_.curves.CreateCCV(second)};
      for (const VekRef<VekBody>& curve : curves) input.guides.push_back(run_.curves.CreateCCV(*curve));
      input.for_fill = true;
      input.follows_guides = true;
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
  void FillTwistBlendProfileTangency(VekFrFTopologicalSweepR12Adapter& adapter, VekBody& before, VekBody& after,
                                     AttemptLaws& laws) const {
    const VekLawUtilities utilities(run_.factory);
    const std::pair<VekBody*, double> sides[] = {{&before, VekPI}, {&after, 0.0}};
    for (int side = 0; side < 2; ++side) {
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

  void SetUp(VekFrFTopologicalSweep& sub, const Attempt& attempt, VekBody& before, VekBody& after, VekBody* spine,
             AttemptLaws& laws) const {
    if (run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV7) && run_.options.report.forced_level)
      sub.ForceReportLevel(*run_.options.report.forced_level);
    sub.SetWrapDetection(1);
    VekFrFTopologicalSweepR12Adapter& adapter = *GetTopologicalSweepR12Adapter(&sub);
    // The fill is meshed no finer than what it is sewn to.
    if (run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV6)) {
      if (const double mesh = run_.cleaning.ComputeMeshTolerance(); mesh > 0) adapter.SetMinimumMeshTolerance(mesh);
    }
    if (attempt.type == FillType::kLoft) {
      if (spine) {
        // The spine was made between the two profiles: it needs no relimiting to them.
        if (run_.levels.Reaches(VekNoxVersionLevel_Sweep_FillTwistV7))
          sub.SetBehaviourMode(kVekSweepAssumeRelimitedSpine);
        sub.SetSpine(spine, 0);
      } else {
        // The spine is computed from the two sections, which may cross each other round the twist.
        sub.SetSpine(nullptr, 1);
        if (auto* implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(&sub); implementation && attempt.uses_spine)
          implementation->GetSweep().options.twist.fill_for_implicit_spine = true;
      }
      sub.SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
    } else {
      adapter.SetNoSpineBlend(1);
      // A blend along the guides is developed between them, with no clearance.
      if (attempt.type == FillType::kBlendAlongGuides) adapter.SetBlendDevelopOption(2, 0, 0, nullptr, nullptr);
    }
    if (attempt.tangency) {
      if (plan_.guide_support) sub.SetGuideContinuityCondition(1, plan_.guide_support, 1);
      if (attempt.type == FillType::kBlendAlongProfiles) {
        FillTwistBlendProfileTangency(adapter, before, after, laws);
      } else {
        sub.SetProfileContinuityCondition(1, &before, 1);
        sub.SetProfileContinuityCondition(2, &after, 1);
      }
      sub.SetProfileAutomaticCouplingMode(3, 0, 0);
      sub.SetLayDownRequest(nullptr);
    }
    const FrameOptions& frame = run_.options.frame;
    if (frame.smooth_option != 0) {
      sub.SetSmoothOption(frame.smooth_option);
      if (frame.smooth_angle) sub.SetSmoothAngleThreshold(*frame.smooth_angle);
    }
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

  // What the caller gave for a cell of a border or of a guide piece.
  void AddInitialCells(const VekGeometry& cell, std::vector<VekGeometry*>& origins) const {
    if (VekNoxJournalList* journal = RunJournal()) {
      for (VekGeometry* first : journal->FindFirsts(cell)) {
        if (first != &cell && std::ranges::find(origins, first) == origins.end()) origins.push_back(first);
      }
    }
    VekListPtrVekCell initial;
    if (const auto* as_cell = dynamic_cast<const VekCell*>(&cell))
      run_.reporting.GetReport().GetInitialCell(3, as_cell, &initial);
    for (VekCell* found : initial) {
      if (std::ranges::find(origins, found) == origins.end()) origins.push_back(found);
    }
  }

  // The fill's faces and borders, reported as made from what the caller gave.
  void Report(const VekBody& fill, const VekNoxJournalList& attempt, const VekBody* master_piece,
              std::initializer_list<const VekBody*> profiles) const {
    VekNoxJournalList* journal = RunJournal();
    if (!journal) return;
    std::vector<VekGeometry*> guide_origins;
    if (master_piece) {
      for (const VekEdge* edge : master_piece->GetEdges()) AddInitialCells(*edge, guide_origins);
    }
    std::vector<VekCell*> cells;
    for (VekFace* face : fill.GetFaces()) cells.push_back(face);
    for (VekCell* edge : VekTopBodyTools::GetDomainBoundingCells(fill, 1)) cells.push_back(edge);
    for (VekCell* cell : cells) {
      std::vector<VekGeometry*> origins;
      for (VekGeometry* first : attempt.FindFirsts(*cell)) {
        const bool is_of_a_profile = std::ranges::any_of(
            profiles, [&](const VekBody* profile) { return VekTopJournalTools::IsInBody(*first, *profile); });
        if (first != cell && is_of_a_profile) AddInitialCells(*first, origins);
      }
      if (cell->GetDimension() == 2) {
        for (VekGeometry* origin : guide_origins) {
          if (std::ranges::find(origins, origin) == origins.end()) origins.push_back(origin);
        }
      }
      journal->ReportCreation(origins, {cell});
    }
  }

  VekBody& Assemble(const std::vector<const VekBody*>& pieces) const {
    const std::unique_ptr<VekHybAssemble> assemble =
        VekCreateNewTopAssemble(run_.factory, run_.sweep.owner.GetTopData(), pieces);
    assemble->SetKeepSmallEdges(true);
    return *run_.arena.Hold(&assemble->RunForResult(), "FillTwist_Result");
  }

  RunData& run_;
  VekBody& kept_;
  std::vector<FilledArea>& filled_;
  FillPlan plan_;
  std::vector<Border> borders_;
  double section_tolerance_ = 0;
  int group_size_ = 1;
};

}  // namespace

VekBody& FillTwist::FillTwistPass(VekBody& kept) {
  return *run_.calls.Call("FillTwistPass", [&] {
    const CallFrame::AnalysisBlock block(run_.calls, "FillTwistPass");
    return &FillPass(run_, kept, filled_).Run();
  });
}

}  // namespace korvex::sweep
