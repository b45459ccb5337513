/*
 * Writes a text report that sets a wire before its improvement against the wire after it. The
 * settings and the overall defects come first, then one report for each body, which takes its
 * measures on construction and afterwards only prints them. Two reports made with the same tool
 * are finally compared vertex by vertex. Nothing is measured or written unless tracing is on.
 */
#include "curve/clean/continuity_report.h"

#include <vek/freeform/composite/continuity.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "curve/clean/checks.h"
#include "curve/clean/closure.h"
#include "curve/clean/extraction.h"
#include "curve/clean/wire_tool.h"

namespace korvex::clean {
namespace {

using Improvement = VekCurvesImprovement;

// Takes the place of the curvature threshold that the tolerance gives, so the order found on the
// curves does not depend on the minimum ratio set in the options.
constexpr double kEqualCurvatureRatio = 0.98;
constexpr std::size_t kValueWidth = 11;
constexpr std::size_t kThresholdLabelWidth = 28;
constexpr std::size_t kSettingLabelWidth = 33;

void Line(const auto&... parts) { VekNoxOutput::GetOut() << VekText(parts..., "\n"); }
void Rule() { Line(std::string(74, '=')); }

std::string Padded(std::string text, std::size_t width) {
  // The larger of the two sizes is used because resizing to the width alone would cut a longer
  // text; such a text just pushes its column to the right.
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string Value(double value) {
  char text[32];
  // Three significant digits: 0.012345 is written as 0.0123 and 1234567 as 1.23e+06. Even
  // -1.23e-308 has only 10 characters, so it fits the buffer and leaves a blank in a column of 11.
  std::snprintf(text, sizeof text, "%.3g", value);
  return Padded(text, kValueWidth);
}

std::string Ranks(const std::vector<int>& ranks) {
  std::string text;
  for (const int rank : ranks) text += VekText(" ", rank);
  return text;
}

void Setting(const char* label, const auto&... value) { Line(Padded(label, kSettingLabelWidth), value...); }

void DumpDefects(const std::string& side, const Improvement::Defects& defects) {
  Setting((side + " MaxG0").c_str(), defects.max_gap);
  Setting((side + " MaxG1 Degres").c_str(), defects.max_angle);
  Setting((side + " MinG2").c_str(), defects.min_curvature_ratio);
}

void DumpSettings(const Improvement::Options& options) {
  const auto continuity = [](Improvement::Continuity level) {
    constexpr const char* kNames[] = {"VekFrFNoCont", "VekFrFPointCont", "VekFrFTangentCont", "VekFrFCurvatureCont"};
    // Levels start at -1 for no continuity, hence the shift: level 0 picks entry 1,
    // VekFrFPointCont. A level added to the enumeration needs its name here, or the index runs
    // past the table.
    return kNames[static_cast<int>(level) + 1];
  };
  const auto flag = [](bool is_set) { return is_set ? "TRUE" : "FALSE"; };
  // Indexed directly by the enumeration, so the names must stay in the order of its values.
  constexpr const char* kSmallCurves[] = {"NotModified", "Modified", "Concatenated"};
  Setting("GetG0Threshold", options.g0_threshold);
  Setting("GetG1Threshold", options.g1_threshold);
  Setting("GetG2Threshold", options.g2_threshold);
  Setting("GetPriorityMode", options.priority == Improvement::Priority::kDeformation ? "Deformation" : "Continuity");
  Setting("GetLevelContinuityToImprove", continuity(options.level));
  Setting("GetStartExtremityContinuityLevel", continuity(options.start_level));
  Setting("GetEndExtremityContinuityLevel", continuity(options.end_level));
  Setting("GetSmallCurvesManagement", kSmallCurves[static_cast<int>(options.small_curves)]);
  Setting("GetLengthThreshold", options.length_threshold, options.length_is_absolute ? " absolute" : " relative");
  Setting("GetDataReduction", flag(options.data_reduction));
  Setting("GetLocalOptimization", flag(options.local_optimization));
  Setting("GetGlobalOptimization", flag(options.global_optimization));
  Setting("GetFixedTransitions", flag(options.map_initial_vertices));
  Setting("GetClosure", options.closed ? "CLOSED" : "OPEN");
}

void DumpImprovementParameters(const Improvement& improvement) {
  const Improvement::Options& options = improvement.GetOptions();
  Rule();
  Line("Parametres VekCurvesImprovement");
  // A hybrid mode is reported by its number instead of the plain 2D or 3D line.
  if (options.hybrid_mode != Improvement::HybridMode::kOff) {
    Line("Mode Hybrid2D3D : ", static_cast<int>(options.hybrid_mode));
  } else {
    Line(improvement.IsMode2D() ? "Mode 2D" : "Mode 3D");
  }
  DumpSettings(options);

  // The maximum deformation is a limit only when deformation has priority. Otherwise neither the
  // threshold nor the verdict is written, just the value reached.
  const bool is_limited = options.priority == Improvement::Priority::kDeformation;
  // Positive when the limit is passed. With a limit of 0.1, reaching 0.12 is reported as an
  // overrun of about 0.02, while reaching 0.07 gives an out-max of about -0.03, the margin left.
  const double reached = improvement.GetMaxReachedDeformation(), excess = reached - options.max_deformation;
  DumpDefects("(INP)", improvement.GetInputDefects());
  if (is_limited) Setting("(INP) GetMaxDeformationThreshold", options.max_deformation);
  DumpDefects("(OUT)", improvement.GetResult().defects);
  const std::string verdict = excess > 0 ? VekText(" > ", options.max_deformation, " -> depassement de = ", excess)
                                         : VekText(" -> out-max = ", excess);
  Setting("(OUT) GetMaxReachedDeformation", reached, is_limited ? verdict : "");
  Rule();
  Line("");
}

/// One measurement of one wire.
class VekCleanCrvContinuityReport {
 public:
  // The first tool measures the wire as topology, through ComputeWireContinuity; the second
  // measures the arcs extracted from its edges.
  enum class Tool { kWireContinuity, kCurveContinuity };

  // The body must have a wire domain. The report keeps references to the improvement and the body
  // and the bare pointer to the name, so all three must outlive it.
  VekCleanCrvContinuityReport(const Context& context, const Improvement& improvement, const VekBody& body,
                              const char* body_name, Tool tool)
      : improvement_(improvement),
        body_(body),
        wire_(*GetWireDomain(body)),
        body_name_(body_name),
        tool_(tool),
        thresholds_(context.factory.GetTolerance()) {
    thresholds_.curvature_ratio = kEqualCurvatureRatio;
    // Curves on the faces are used only if there is a shell and laying down is asked for;
    // otherwise the report works on the curves in space.
    const bool is_on_shell = context.shell && context.options.lay_down != 0;
    // Extracted for either tool, because the table of edge lengths needs the arcs even when the
    // measures come from the wire.
    arcs_ = is_on_shell ? ExtractWirePCurves(context, wire_) : ExtractWireCurves(context, wire_);
    if (tool == Tool::kWireContinuity) {
      measures_ = ComputeWireContinuity(context, body);
      return;
    }
    for (const auto& [continuity, gap, angle, ratio] : VekCurveGContinuity(arcs_, false, thresholds_)) {
      // The angle arrives in radians and is stored in degrees, like that of the other tool, so
      // that one table and one comparison serve both.
      measures_.push_back({static_cast<int>(continuity), gap, VekRadiansToDegrees(angle), ratio});
    }
  }

  void Dump() const {
    Rule();
    // Here nvwir is the number of junctions the topology implies and nvinf the number of measures
    // obtained, so a difference between the two shows in the heading.
    Line(body_name_, " ", body_.GetPersistentTag(), "  Wire ", wire_.GetPersistentTag(), " : closed ",
         static_cast<int>(wire_.IsClosed()), "  nbedg ", wire_.GetNbEdges(), "  nvwir ", GetNbJunctions(), "  nvinf ",
         measures_.size(), "\n");
    DumpThresholds();
    Line("");
    DumpVertexTable();
    Line("");
    DumpEdgeLengths();
    Rule();
    Line("");
  }

  // This report is the state before and the other the state after; differences are the other minus
  // this one.
  void CompareContinuities(const VekCleanCrvContinuityReport& other) const {
    Rule();
    Line("Differences de continuite :\n  - ", Describe(), "\n  - ", other.Describe(), "\nDifferences : ");
    // Ranks denote corresponding vertices only if both wires have as many junctions and are both
    // open or both closed. A merge that removes an edge therefore ends the comparison here.
    if (GetNbJunctions() != other.GetNbJunctions() || wire_.IsClosed() != other.wire_.IsClosed()) {
      Line("Les wires sont de topologie differente : pas de comparaison");
    } else {
      // The number of measures comes from the tool, not from the topology just compared, so the
      // shorter list sets the limit.
      for (std::size_t i = 0; i < std::min(measures_.size(), other.measures_.size()); ++i) {
        DumpDifference(static_cast<int>(i) + 1, measures_[i], other.measures_[i]);
      }
    }
    Rule();
    Line("");
  }

 private:
  // A closed wire of 4 edges has 4 junctions, its closure included; an open one has 3, as its two
  // ends join nothing.
  int GetNbJunctions() const { return wire_.GetNbEdges() - (wire_.IsClosed() ? 0 : 1); }

  std::string Describe() const {
    const bool is_of_wire = tool_ == Tool::kWireContinuity;
    return VekText(is_of_wire ? "VekWireContinuity implementation : " : "", "VekCurveGContinuity sur ", body_name_);
  }

  std::string NameVertex(int rank) const {
    // The remainder leads the last vertex of a closed wire back to the first edge: with 4 edges,
    // vertex 1 is (e1,e2) and vertex 4 is (e4,e1).
    const std::string edges = VekText(" (e", rank, ",e", rank % wire_.GetNbEdges() + 1, ")");
    return VekText("v", rank < 10 ? " " : "", rank, wire_.IsClosed() ? edges : "", " -->");
  }

  void DumpThresholds() const {
    Line("Mesure : ", Describe());
    // The thresholds are handed only to the measure of the curves, so they would say nothing about
    // the other tool.
    if (tool_ != Tool::kCurveContinuity) return;
    Line(Padded("GetG0Threshold", kThresholdLabelWidth), thresholds_.distance);
    Line(Padded("GetG1Threshold", kThresholdLabelWidth), VekRadiansToDegrees(thresholds_.angle));
    Line(Padded("GetG2Threshold", kThresholdLabelWidth), thresholds_.curvature_ratio);
  }

  void DumpVertexTable() const {
    for (int rank = 1; const VertexMeasure& measure : measures_) {
      Line(NameVertex(rank++), Padded(VekText(" G", measure.order), 6), " dG0 = ", Value(measure.gap),
           "      dG1 = ", Value(measure.angle), "      dG2 = ", Value(measure.curvature_ratio));
    }
    // The summary below reads the first measure, which a wire without junctions, such as a single
    // open edge, may not have.
    if (measures_.empty()) return;
    const int order = measures_.front().order;
    // Written only if every vertex has the order of the first.
    if (std::ranges::count(measures_, order, &VertexMeasure::order) == std::ssize(measures_)) Line("AllG", order);
  }

  void DumpDifference(int rank, const VertexMeasure& before, const VertexMeasure& after) const {
    // Going from G0 to G2 prints dG++2, from G2 to G1 dG--1, and no change dG==0. For the gap and
    // the angle a negative difference is the better one, for the curvature ratio a positive one.
    const int gain = after.order - before.order;
    Line(NameVertex(rank), " i=G", before.order, " o=G", after.order, " dG",
         gain > 0   ? "++"
         : gain < 0 ? "--"
                    : "==",
         std::abs(gain), " dG0(2-1) = ", Value(after.gap - before.gap),
         "      dG1(2-1) = ", Value(after.angle - before.angle),
         "      dG2(2-1) = ", Value(after.curvature_ratio - before.curvature_ratio));
  }

  /// Length 1 of an edge is between its vertices; length 2 is its chord with the gaps at its ends.
  void DumpEdgeLengths() const {
    const double shortest = improvement_.GetLengthThreshold();
    const auto mark = [&](double length) { return length < shortest ? "*" : " "; };
    const VekTopCleanCrvWireCurvesTool tool(wire_, arcs_);
    Line("Longueur min = ", shortest);
    std::vector<int> plugs, short_by_first, short_by_second;
    for (int rank = 1; rank <= wire_.GetNbEdges(); ++rank) {
      // A plug is an edge whose junction status says that it fills a gap. Its % replaces the * of
      // the first length, yet it is still listed as short if it is.
      const bool is_plug = wire_.GetEdge(rank)->GetJunctionStatus() == VekJunctionStatus::kPlugsGap;
      // An end without a gap value counts as 0. Edge r lies between vertices r - 1 and r, so the
      // ranks run from 0 to the number of edges.
      const double start_gap = tool.GetVertexGap(rank - 1).value_or(0), end_gap = tool.GetVertexGap(rank).value_or(0);
      const double first = wire_.GetVertex(rank - 1)->GetPosition().DistanceTo(wire_.GetVertex(rank)->GetPosition());
      // A start gap of 0.001, a chord of 0.01 and an end gap of 0.002 give 0.013; with a minimum
      // of 0.012 such an edge is short only if its first length is below that.
      const double second = start_gap + tool.GetEdgeChord(rank) + end_gap;
      // The three tests are independent, so one edge can enter several lists. Ranks are added in
      // rising order, which the set difference in DumpSurplus requires.
      if (is_plug) plugs.push_back(rank);
      if (first < shortest) short_by_first.push_back(rank);
      if (second < shortest) short_by_second.push_back(rank);
      Line(improvement_.IsMode2D() ? "2D : e" : "3D : e", rank, " -> ", is_plug ? "%" : mark(first),
           "L(1) = ", Value(first), " -> ", mark(second), "L(2) = ", Value(second), " = (", start_gap, ",",
           tool.GetEdgeChord(rank), ",", end_gap, ") -> (2-1) = ", second - first);
    }
    Line("L(1) L(2) : ", plugs.size(), " edge de bouchage :", Ranks(plugs));
    Line("L(1) : ", short_by_first.size(), " edge de longueur < ", shortest, " :", Ranks(short_by_first));
    Line("L(2) : ", short_by_second.size(), " edge de longueur < ", shortest, " :", Ranks(short_by_second));
    DumpSurplus("Edge detruites (2) supplementaires / (1) : ", short_by_second, short_by_first);
    DumpSurplus("Edge detruites (1) supplementaires / (2) : ", short_by_first, short_by_second);
  }

  static void DumpSurplus(const char* label, const std::vector<int>& edges, const std::vector<int>& others) {
    // Only the longer list has a surplus to show, so of the two calls with swapped arguments at
    // most one writes a line, and neither does for lists of equal size.
    if (edges.size() <= others.size()) return;
    std::vector<int> surplus;
    // Both lists must be sorted. Edges 1 2 5 against 2 leave 1 and 5.
    std::ranges::set_difference(edges, others, std::back_inserter(surplus));
    Line(label, edges.size() - others.size(), " : ", Ranks(surplus));
  }

  const Improvement& improvement_;
  const VekBody& body_;
  const VekWire& wire_;
  const char* body_name_;
  Tool tool_;
  VekFrFContinuityThresholds thresholds_;
  std::vector<VekFrFArc> arcs_;
  std::vector<VertexMeasure> measures_;
};

}  // namespace

void DumpContinuities(const Context& context, const Improvement& improvement, VekWire& input, const VekBody& result) {
  using Report = VekCleanCrvContinuityReport;
  // Comes first so that an ordinary run pays for neither the extra body nor the measures.
  if (!Tracer::IsOn()) return;
  const VekBody& input_body = *VekBody::Create(input);
  Line("Parameters & Continuities");
  DumpImprovementParameters(improvement);

  // Under a label the wire's own measure is enough; without, that of the curves follows, and is the one compared.
  const Report::Tool compared =
      context.trace.HasLabel() ? Report::Tool::kWireContinuity : Report::Tool::kCurveContinuity;
  for (const Report::Tool tool : {Report::Tool::kWireContinuity, Report::Tool::kCurveContinuity}) {
    const Report before(context, improvement, input_body, "Input body", tool);
    const Report after(context, improvement, result, "Output body", tool);
    before.Dump();
    after.Dump();
    // Returning here also ends the loop, so under a label the second tool is never run.
    if (tool == compared) return before.CompareContinuities(after);
  }
}

}  // namespace korvex::clean
