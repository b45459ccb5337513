#include "wire/homogenization/matching.h"

#include <cmath>
#include <span>

#include "wire/homogenization/coupling.h"
#include "wire/homogenization/orientation.h"

namespace korvex::homogenization {
namespace {

/// A vertex of a wire, or a break of a law.
struct Request {
  double w;
  VekMathInterval window{w, w};  ///< reaches across a gap at the vertex
  int section = -1;              ///< none for a law
  VekFrFCCvParam place = {};
  bool is_closure = false;
  int arc = -1;  ///< whose end the vertex is
};

/// The places of all wires at one w.
struct Line {
  struct Stop {
    VekFrFCCvParam place;
    bool is_vertex = false;
  };

  double w;
  std::vector<Stop> stops;
  bool is_closure = false;
};

class Matcher {
 public:
  explicit Matcher(Workspace& space)
      : space_(space),
        all_closed_(IsFirstSeenClosed(space) &&
                    std::ranges::all_of(std::span(space.sections).subspan(1), &Section::IsClosed)),
        low_(std::max(space.range.low, 0.0)),
        high_(std::min(space.range.high, 1.0)) {}

  void Run() {
    RequestLawBreaks();
    if (space_.options.MatchesVertices()) {
      for (int i = 0; i < space_.CountSections(); ++i) RequestVertices(i);
      LineUpVertices();
    }
    for (const Line& line : MakeLines()) MarkLine(line);
  }

 private:
  bool IsWithin(double w, double reach) const { return w <= reach || IdenticalParameters(space_, w, reach); }

  bool ScalesLaws() const {
    if (!space_.options.Limits()) return false;
    if (space_.levels.scales_laws_on_request) return !space_.options.laws.no_scaling;
    return space_.levels.scales_laws && low_ != 0 && high_ != 1;
  }

  void RequestLawBreaks() {
    std::vector<double> cuttings;
    ComputeLawCuttings(space_, cuttings);
    for (const double t : cuttings) {
      Request request{ScalesLaws() ? std::lerp(low_, high_, t) : t};
      request.is_closure = t == space_.law_closure;
      if (!IsWithin(request.w, low_) && request.w <= high_) requests_.push_back(request);
    }
  }

  void RequestVertices(int index) {
    const Section& section = space_.sections[index];
    const bool has_closure = all_closed_ || (section.IsClosed() && section.kept);
    const int last_arc = section.CountArcs() - 1;
    for (int arc = 0; arc < last_arc + (has_closure ? 1 : 0); ++arc) {
      const VekFrFCCvParam place = section.curve->GetArcEnd(arc);
      if (section.is_coupled[arc] || (section.kept && !section.kept->Contains(section.Along(place)))) continue;
      const std::optional<double> w = FindInnerW(index, place);
      if (!w) continue;
      const bool is_closure = arc == last_arc && index + 1 == space_.options.closure_wire && !space_.law_closure;
      requests_.push_back({*w, FindWindow(index, arc, *w), index, place, is_closure, arc});
    }
  }

  /// A vertex may lie in several section planes, where the planes fold over the wire on the inside of a bend of the
  /// frame; it is then matched in the first. Where another of those planes holds a vertex of another wire, the two
  /// vertices are one line instead: the wires turn their corners together there, and each would otherwise cut the
  /// other at a point where it has no corner.
  void LineUpVertices() {
    if (!space_.frame) return;
    for (Request& request : requests_) {
      if (request.section < 0 || HasLineAt(request, request.w)) continue;
      const VekMathPoint point = space_.sections[request.section].curve->EvalPoint(request.place);
      for (const double w : space_.frame->ProjectAll(point)) {
        if (IdenticalParameters(space_, w, request.w) || !IsStrictlyInside(w) || !HoldsVertexAt(request, w) ||
            !KeepsOrder(request, w) || !HasLineAt(request, w))
          continue;
        request.w = w;
        request.window = FindWindow(request.section, request.arc, w);
        break;
      }
    }
  }

  bool IsStrictlyInside(double w) const {
    return space_.range.Contains(w) && !IdenticalParameters(space_, w, low_) && !IdenticalParameters(space_, w, high_);
  }

  /// Whether the section at w meets the wire at the vertex.
  bool HoldsVertexAt(const Request& request, double w) const {
    const std::optional<VekFrFCCvParam> place = FindPlace(space_, w, request.section);
    const VekFrFCompositeCurve& curve = *space_.sections[request.section].curve;
    return place &&
           curve.EvalPoint(*place).DistanceTo(curve.EvalPoint(request.place)) <= space_.GetTolerance().Resolution();
  }

  /// Whether a vertex of another wire is matched at w.
  bool HasLineAt(const Request& request, double w) const {
    return std::ranges::any_of(requests_, [&](const Request& other) {
      return other.section >= 0 && other.section != request.section &&
             (other.window.Contains(w) || IdenticalParameters(space_, other.w, w));
    });
  }

  /// Whether the vertices of the wire stay in their order along it with the vertex at w.
  bool KeepsOrder(const Request& request, double w) const {
    return std::ranges::all_of(requests_, [&](const Request& other) {
      if (other.section != request.section || &other == &request) return true;
      return other.arc < request.arc ? other.w < w : other.w > w;
    });
  }

  /// Nothing outside the range. Its ends have their vertices already, except on closed wires, where they are one.
  std::optional<double> FindInnerW(int section, const VekFrFCCvParam& place) const {
    const std::optional<double> w = FindW(space_, section, place);
    if (!w) return std::nullopt;
    const bool at_low = IdenticalParameters(space_, *w, low_);
    const bool at_high = IdenticalParameters(space_, *w, high_);
    if (all_closed_ && (at_low || at_high)) return high_;
    if (at_low || (at_high && space_.options.Limits()) || !space_.range.Contains(*w)) return std::nullopt;
    return w;
  }

  VekMathInterval FindWindow(int section, int arc, double w) const {
    const VekFrFCompositeCurve& curve = *space_.sections[section].curve;
    if (arc + 1 == curve.GetNbCurves()) return {w, w};
    const double gap = curve.GetArc(arc).GetEndPoint().DistanceTo(curve.GetArc(arc + 1).GetStartPoint());
    if (gap <= space_.GetTolerance().Resolution()) return {w, w};
    const double across = FindW(space_, section, curve.GetArcStart(arc + 1)).value_or(w);
    const bool spans_closure = all_closed_ && std::abs(across - w) > 0.5;
    return spans_closure ? VekMathInterval{w, w} : VekMathInterval{std::min(w, across), std::max(w, across)};
  }

  std::vector<Line> MakeLines() {
    std::ranges::stable_sort(requests_, {}, [](const Request& request) { return request.window.low; });
    std::vector<Line> lines;
    for (auto first = requests_.begin(); first != requests_.end();) {
      auto past = first + 1;
      double reach = first->window.high;
      for (; past != requests_.end() && IsWithin(past->window.low, reach); ++past) {
        reach = std::max(reach, past->window.high);
      }
      Line line = MakeLine({first, past});
      if (!lines.empty() && AreTooClose(lines.back(), line)) {
        Absorb(lines.back(), line);
      } else {
        lines.push_back(std::move(line));
      }
      first = past;
    }
    return lines;
  }

  /// The line of requests that are at one w. It passes through the wires' own vertices among them.
  Line MakeLine(std::span<const Request> group) const {
    Line line{group.front().w, std::vector<Line::Stop>(space_.sections.size())};
    for (const Request& request : group) {
      line.is_closure |= request.is_closure && all_closed_;
      if (request.section < 0 || (line.stops[request.section].is_vertex && !request.is_closure)) continue;
      line.stops[request.section] = {request.place, true};
    }
    for (int i = 0; i < space_.CountSections(); ++i) {
      if (!line.stops[i].is_vertex) line.stops[i].place = GetPlace(space_, line.w, i);
    }
    return line;
  }

  /// Lines that are just apart on the first wire may be one point on a smaller one, which would then lack an edge.
  bool AreTooClose(const Line& a, const Line& b) const {
    constexpr double kLargestRatioOfSizes = 10;
    const double resolution = space_.GetTolerance().Resolution();
    bool meet = false;
    for (int i = 0; i < space_.CountSections(); ++i) {
      const VekFrFCompositeCurve& curve = *space_.sections[i].curve;
      const double apart = curve.EvalPoint(a.stops[i].place).DistanceTo(curve.EvalPoint(b.stops[i].place));
      if (apart > kLargestRatioOfSizes * resolution) return false;
      meet = meet || curve.AreEqual(a.stops[i].place, b.stops[i].place);
    }
    return meet;
  }

  static void Absorb(Line& line, const Line& next) {
    line.is_closure |= next.is_closure;
    for (std::size_t i = 0; i < line.stops.size(); ++i) {
      if (next.stops[i].is_vertex && !line.stops[i].is_vertex) line.stops[i] = next.stops[i];
    }
  }

  void MarkLine(const Line& line) {
    space_.matched_parameters.push_back(line.w);
    for (int i = 0; i < space_.CountSections(); ++i) {
      Section& section = space_.sections[i];
      const auto& [place, is_vertex] = line.stops[i];
      if (!is_vertex) section.cuts.push_back(section.MakeMark(place));
      if (!line.is_closure || section.closure || IsSharedCrossing(section, place)) continue;
      section.closure = section.MakeMark(place);
    }
  }

  static bool IsSharedCrossing(const Section& section, const VekFrFCCvParam& place) {
    return std::ranges::any_of(section.shared_crossings,
                               [&](const VekFrFCCvParam& shared) { return section.curve->AreEqual(shared, place); });
  }

  Workspace& space_;
  const bool all_closed_;
  const double low_;
  const double high_;
  std::vector<Request> requests_;
};

/// Of every w whose section plane holds the point, the first of those whose frame point is nearest to it.
std::optional<double> ProjectOnFirstNearest(const Workspace& space, const VekFrFMovingFrame& frame,
                                            const VekMathPoint& point) {
  std::optional<double> nearest;
  double least = VekMathInfinite;
  for (const double w : frame.ProjectAll(point)) {
    const double distance = frame.EvalPoint(w).DistanceTo(point);
    if (distance >= least - space.GetTolerance().LengthEpsilon()) continue;
    nearest = w;
    least = distance;
  }
  return nearest;
}

std::optional<double> ProjectCuttingVertex(const Workspace& space, const VekFrFMovingFrame& frame,
                                           const VekVertex* vertex) {
  std::optional<double> w;
  if (vertex && space.levels.projects_cuts_by_best_point) {
    w = frame.Project(vertex->GetPosition());
  } else if (vertex) {
    w = ProjectOnFirstNearest(space, frame, vertex->GetPosition());
  }
  if (!w) return std::nullopt;
  if (!space.frame) w = GetW(space, 0, frame.ToParam(*w));
  for (const double end : {0.0, 1.0}) {
    if (space.levels.snaps_cutting_vertices && IdenticalParameters(space, *w, end)) return end;
  }
  return w;
}

}  // namespace

void MatchWires(Workspace& space) { Matcher(space).Run(); }

void ComputeLawCuttings(Workspace& space, std::vector<double>& cuttings) {
  const LawOptions& options = space.options.laws;
  const bool only_in_range = options.no_scaling && space.levels.scales_laws_on_request;
  double least = VekMathInfinite;
  for (const VekLaw* law : options.laws) {
    for (const VekKnot& corner : law->GetBreaks(0)) {
      if (only_in_range && !space.range.Contains(corner.param)) continue;
      cuttings.push_back(corner.param);
      least = std::min(least, corner.param);
    }
  }
  if (cuttings.empty() || !options.force_closure) return;
  space.law_closure = least;
  space.options.closure_wire = 1;
}

std::vector<double> MarkCuttingVertices(Workspace& space) {
  for (Section& section : space.sections) section.closure.reset();
  const VekFrFMovingFrameRef frame = space.frame ? space.frame : CreateOrthoMovingFrame(*space.sections[0].curve);
  std::vector<double> parameters;
  for (VekVertex* vertex : space.options.cutting_vertices) {
    const std::optional<double> w = ProjectCuttingVertex(space, *frame, vertex);
    parameters.push_back(w.value_or(Operator::kUnprojected));
    for (int i = 0; w && i < space.CountSections(); ++i) {
      Section& section = space.sections[i];
      const auto place = FindPlace(space, *w, i);
      if (!place) continue;
      section.cuts.emplace_back(section.MakeMark(*place)).origin = vertex;
      if (std::ssize(parameters) == space.options.closing_vertex) section.closure = section.cuts.back();
    }
  }
  return parameters;
}

}  // namespace korvex::homogenization
