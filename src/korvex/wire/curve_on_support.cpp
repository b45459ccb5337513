/*
 * Turns the edges of a body of wires into a composite curve of their traces on a support. Each
 * wire is located on one shell, each located edge gets a face whose p-curve becomes its trace, and
 * the traces are then assembled, as curves in space if a hybrid is asked for and possible. Where
 * an edge lies between two faces, the choice can follow the normal of the neighbouring part, so
 * the parts of a wire are handled in order, outwards from one that is not in doubt. Warnings are
 * gathered on the way and raised once.
 */
#include "wire/curve_on_support.h"

#include <vek/geometry/curves.h>
#include <vek/modeling/laydown/location_wire_on_shell.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/tools/sharpness.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "wire/level_flags.h"
#include "wire/wire_checks.h"

namespace korvex::wire {
namespace {

constexpr double kSharpAngle = 0.0087266463;  // half a degree

[[noreturn]] void ThrowNotLyingOn(std::string message) {
  VekThrow<VekTopOpInError>("TopOpInNotLyingOn_ERR_7040", std::move(message));
}

const VekBody& AsBody(const VekGeometry& support) {
  if (const auto* body = support.As<VekBody>()) return *body;
  // A body only shares the face.
  if (const auto* face = support.As<VekFace>()) return *VekBody::Create(const_cast<VekFace&>(*face));
  VekThrow<VekTopOpInError>("TopOpInSweepInvalidReference_ERR_7001", "the support is neither a body nor a face");
}

/// An edge of the wire on the support.
struct Part {
  VekLocatedEdge located;
  /// It lies on an edge between two faces, and it matters which of them carries it.
  bool is_flagged = false;
  // Empty until ChooseFaces has run; AddWire then stamps the wire's number on it.
  VekFrFArc trace;
};

/// The outward normal of the support at one end of a trace.
VekMathVector NormalAt(const VekFrFArc& trace, VekFrFArcEnd end) {
  return *trace.EvalSupportNormal(trace.GetExtremity(end));
}

VekFrFArcEnd Opposite(VekFrFArcEnd end) {
  return end == VekFrFArcEnd::kStart ? VekFrFArcEnd::kEnd : VekFrFArcEnd::kStart;
}

std::optional<VekFrFArc> TraceOn(const VekFace& face, const VekShell& shell, const VekLocatedEdge& located) {
  const std::optional<VekPCurveSpan> span = located.edge->GetPCurveOn(face, located.orientation);
  // No trace when the edge has no p-curve on the face, or when the face belongs to another shell.
  if (!span || !shell.Contains(face)) return std::nullopt;
  // The normal sign is the face's orientation in the shell times its sense on its surface: -1 and
  // -1 give +1, the surface's own normal.
  return VekFrFArc{.curve = span->curve,
                   .limits = span->GetLimits(),
                   .orientation = span->orientation,
                   .normal_sign = static_cast<VekOrientation>(shell.GetOrientationOf(face) * face.GetSense()),
                   .edge_curve = located.edge->GetCurve()};
}

/// The curve that an edge curve stands for in space; null when it is only known by its traces on surfaces.
VekCurve* CurveInSpace(const VekEdgeCurve& curve) {
  if (curve.As<VekSimCurve>()) return &curve.GetLeafCurve();
  if (!curve.As<VekMergedCurve>()) return nullptr;
  for (VekCurve* member :
       VekEdgeCurveIterator(curve, VekGeometricType::kCurve, VekEdgeCurveIterator::Scan::kEverything)) {
    if (const auto* simple = member->As<VekSimCurve>()) return &simple->GetLeafCurve();
    // A member that is neither an edge curve nor a p-curve is itself a curve in space.
    if (!member->As<VekEdgeCurve>() && !member->As<VekPCurve>()) return member;
  }
  return nullptr;
}

/// The same arc on its curve in space, with its trace beside it.
VekFrFArc InSpace(const VekFrFArc& trace, const VekLocatedEdge& located) {
  // Requires CurveInSpace to find a curve, which Assemble has checked for all parts. Domain and
  // normal sign come along with the copy.
  const VekEdgeCurve& edge_curve = *trace.edge_curve;
  VekFrFArc arc = trace;
  arc.pcurve = trace.curve->As<VekPCurve>();
  arc.curve = CurveInSpace(edge_curve);
  // The edge's limits are parameters of its edge curve and have to be converted to those of the
  // curve in space.
  arc.limits = edge_curve.ToMember(*arc.curve, located.edge->GetLimits());
  arc.orientation = edge_curve.GetOrientation(*arc.curve) * located.edge->GetSense() * located.orientation;
  return arc;
}

class Builder {
 public:
  Builder(const VekGeometry& support, const LevelFlags& levels, const SupportOptions& options)
      : support_(AsBody(support)), shells_(support_.GetShells()), options_(options), levels_(levels) {
    if (shells_.empty()) ThrowNotLyingOn("the support has no shell");
    // A support whose shells are all without faces gets a different error from one without shells.
    if (std::ranges::all_of(shells_, [](const VekShell* shell) { return shell->GetNbFaces() == 0; })) {
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"InvalidSupport"});
    }
  }

  CurveOnSupport Run(const VekBody& wires) {
    for (int rank = 1; rank <= wires.GetNbDomains(); ++rank) AddWire(RequireWire(wires.GetDomain(rank)), rank);
    if (warning_) {
      // `warning_` is only created when Flag has found a caller, so the caller is not null here.
      warning_->SetLocation(warned_edges_, warned_faces_);
      options_.caller->AppendWarning(warning_);
    }
    const VekWire* only = wires.GetSingleWire();
    // Closed only for a single closed wire with as many parts as edges: if ignoring outside parts
    // leaves 3 parts of 4 edges, the curve is open.
    return Assemble(only && only->IsClosed() && only->GetNbEdges() == std::ssize(parts_));
  }

 private:
  // The first shell on which the locator succeeds takes the whole wire; later shells are not
  // tried.
  void AddWire(const VekWire& wire, int number) {
    for (const VekShell* shell : shells_) {
      VekLocationWireOnShell locator(wire, *shell);
      if (options_.ignore_outside) locator.IgnoreOutsidePart();
      if (!locator.Run()) continue;
      // Collected for this wire alone, so that ChooseFaces does not pass a normal from one wire to
      // the next.
      std::vector<Part> parts;
      for (const VekLocatedEdge& located : locator.GetResult()) parts.push_back({located, Flag(*located.support), {}});
      ChooseFaces(parts, *shell);
      for (Part& part : parts) part.trace.domain = number;
      parts_.insert(parts_.end(), parts.begin(), parts.end());
      return;
    }
    ThrowNotLyingOn(VekText("wire ", number, " does not lie on the support"));
  }

  // True for an edge between exactly two faces that is sharp or, when boundary warnings are asked
  // for, even smooth. A part lying on a face has no edge and is not flagged. The warning depends
  // on the caller's mode, the returned flag does not.
  bool Flag(VekCell& carrier) {
    VekEdge* edge = carrier.As<VekEdge>();
    const std::vector<VekFace*> faces = edge ? edge->GetFaces(support_) : std::vector<VekFace*>();
    if (faces.size() != 2) return false;
    const bool is_sharp = CheckEdgeSharpness(*edge, *faces[0], *faces[1], kSharpAngle) == VekSharpness::kSharp;
    if (!is_sharp && !options_.warn_not_on_boundary) return false;
    if (options_.caller && options_.caller->GetWarningMode() == VekNoxWarning::kOn) Warn(*edge, faces, is_sharp);
    return true;
  }

  void Warn(VekEdge& edge, const std::vector<VekFace*>& faces, bool is_sharp) {
    // The first edge warned about decides which diagnosis is raised; later ones only add their
    // bodies to it.
    if (!warning_) {
      warning_ = VekMakeRef<VekNoxDiagnosis>(is_sharp ? "TopOpInSweepEdgeLyingOnSharpEdge_ERR_7060"
                                                      : "TopOpInBlendCurvatureContinuityAskedOnInternalEdge_ERR_7086");
    }
    VekBodyPutName(warned_edges_.emplace_back(VekTopTools::CreateBodyMonoWireMonoEdge(edge)), "SharpEdge");
    for (VekFace* face : faces)
      VekBodyPutName(warned_faces_.emplace_back(VekBody::Create(*face)), "SharpEdgeFaceSupport");
  }

  /// Starts from a part whose face is not in doubt, and works outwards from it: first backwards, then forwards.
  void ChooseFaces(std::vector<Part>& parts, const VekShell& shell) const {
    auto start = levels_.chooses_by_normal ? std::ranges::find(parts, false, &Part::is_flagged) : parts.end();
    if (start == parts.end()) start = parts.begin();
    std::optional<VekMathVector> neighbour;
    // Reversing from start + 1 makes `start` itself the first part visited. With five parts and
    // start at index 2, the order is 2, 1, 0, then 3, 4.
    for (auto part = std::make_reverse_iterator(start + 1); part != parts.rend(); ++part) {
      ChooseFace(*part, shell, VekFrFArcEnd::kEnd, neighbour);
    }
    // The backward walk may have left the normal of a part further back, so the forward walk
    // begins afresh from the end of the start part.
    neighbour = NormalAt(start->trace, VekFrFArcEnd::kEnd);
    for (auto part = start + 1; part != parts.end(); ++part) ChooseFace(*part, shell, VekFrFArcEnd::kStart, neighbour);
  }

  /// `neighbour` is the normal of the part that joins this one at `junction`; it becomes the one to hand to the next.
  void ChooseFace(Part& part, const VekShell& shell, VekFrFArcEnd junction,
                  std::optional<VekMathVector>& neighbour) const {
    const std::vector<VekFrFArc> traces = CandidateTraces(part.located, shell);
    // The first candidate is the default, for parts that are not flagged, have no neighbour yet,
    // or are at a level that does not choose by normal.
    auto best = traces.begin();
    bool hands_normal_on = true;
    if (part.is_flagged && levels_.chooses_by_normal && neighbour) {
      best = std::ranges::min_element(
          traces, {}, [&](const VekFrFArc& trace) { return NormalAt(trace, junction).GetAngleTo(*neighbour); });
      // Unless the level always hands the normal on, choosing the last candidate leaves
      // `neighbour` as it was: of two candidates, the first updates it and the second does not.
      hands_normal_on = levels_.always_hands_normal_on || best + 1 != traces.end();
    }
    part.trace = *best;
    // Taken at the far end, because that is where the next part in the walk joins this one.
    if (hands_normal_on) neighbour = NormalAt(part.trace, Opposite(junction));
  }

  // One trace for each face under the edge that has its p-curve, in the order of the faces. At
  // least one is returned, which ChooseFace relies on when it dereferences its choice.
  std::vector<VekFrFArc> CandidateTraces(const VekLocatedEdge& located, const VekShell& shell) const {
    std::vector<VekFace*> faces;
    if (auto* face = located.support->As<VekFace>()) faces = {face};
    if (const auto* edge = located.support->As<VekEdge>()) faces = edge->GetFaces(support_);
    std::vector<VekFrFArc> traces;
    for (const VekFace* face : faces) {
      if (auto trace = TraceOn(*face, shell, located)) traces.push_back(std::move(*trace));
    }
    if (traces.empty()) ThrowNotLyingOn("an edge of the wire has no curve on the face under it");
    return traces;
  }

  CurveOnSupport Assemble(bool is_closed) const {
    const auto is_in_space = [](const Part& part) { return CurveInSpace(*part.trace.edge_curve) != nullptr; };
    // All or nothing: a single part without a curve in space makes the whole curve use traces.
    // Only a mixture calls veknoxerror(); when no part has such a curve, the fallback is silent.
    const bool is_hybrid = options_.hybrid && std::ranges::all_of(parts_, is_in_space);
    if (options_.hybrid && !is_hybrid && std::ranges::any_of(parts_, is_in_space)) veknoxerror();
    std::vector<VekFrFArc> arcs;
    std::vector<VekEdge*> edges;
    for (const Part& part : parts_) {
      arcs.push_back(is_hybrid ? InSpace(part.trace, part.located) : part.trace);
      edges.push_back(part.located.edge);
    }
    return {CreateCompositeCurve(std::move(arcs), is_closed), std::move(edges)};
  }

  // Must stay declared before `shells_`, whose initializer reads it.
  const VekBody& support_;
  const std::vector<VekShell*> shells_;
  // Held by reference, so the options have to outlive the builder.
  const SupportOptions& options_;
  const LevelFlags levels_;
  std::vector<Part> parts_;
  VekRef<VekNoxDiagnosis> warning_;
  VekNoxDiagnosis::Bodies warned_edges_;
  VekNoxDiagnosis::Bodies warned_faces_;
};

}  // namespace

CurveOnSupport BuildCurveOnSupport(const VekBody& wires, const VekGeometry& support, short level,
                                   const SupportOptions& options) {
  // A builder serves for one run, since its parts and warnings accumulate.
  return Builder(support, LevelFlags{level}, options).Run(wires);
}

}  // namespace korvex::wire
