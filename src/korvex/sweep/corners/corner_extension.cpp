// How the extruder carries its surfaces on past the corners of the master guide, so that the sweep can trim them
// where the two sides of each corner cross.

#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/base/levels.h>
#include <vek/base/scope_exit.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/extrapolation.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "sweep/corners/c0_services.h"
#include "sweep/corners/c0_vertices.h"
#include "sweep/corners/extrapolation.h"
#include "sweep/corners/wire_extrapolation.h"

namespace {

using korvex::sweep::ExtrapolationSide;

/// The arc continued past its end (`at_end`) or its start by `length`, on the same parameter. A length within the
/// resolution leaves it as it is.
VekFrFArc CurveExtrapolation(VekGeoFactory& factory, const VekFrFArc& arc, bool at_end, double length) {
  if (length <= factory.GetResolution()) return arc;
  const VekOrientation side = at_end == (arc.orientation > 0) ? kVekPositive : kVekNegative;
  VekCurve* curve = CreateExtrapolation(factory, *arc.curve, arc.limits, side, length);
  const VekCrvLimits reach = curve->GetLimits();
  // A closed circle stops at a full turn: the sweep goes on with what there is.
  const double wanted = side > 0 ? arc.limits.high : arc.limits.low;
  if ((side > 0 ? reach.high : wanted) - (side > 0 ? wanted : reach.low) <= 0) veknoxerror();
  VekFrFArc extended = arc;
  extended.curve = curve;
  extended.limits = reach;
  return extended;
}

/// The parameter a hundredth of the way from `param` towards the farther limit of the arc.
VekCrvParam SecondSectionParam(const VekCrvLimits& limits, VekCrvParam param) {
  return std::abs(param - limits.high) > std::abs(param - limits.low) ? param + 0.01 * (limits.high - param)
                                                                      : param + 0.01 * (limits.low - param);
}

bool IsPCircleOrPEllipse(const VekCurve* curve) {
  return curve && (curve->As<VekPCircle>() != nullptr || curve->As<VekPEllipse>() != nullptr);
}

double Curvature(const VekMathVector& d1, const VekMathVector& d2) {
  const double speed = d1.Norm();
  return speed == 0 ? 0 : d1.Cross(d2).Norm() / (speed * speed * speed);
}

/// The side of a corner at an end of an arc of the guide.
VekExtruderBySweep::DiscontinuitySide SideAt(const VekFrFCompositeCurve& guide, int index, bool at_end) {
  const VekFrFArc& arc = guide.GetArc(index);
  const VekCrvParam param = at_end ? arc.GetEnd() : arc.GetStart();
  const VekCrvEvalResult jet = arc.Eval(param, 2);  // along the travel
  const int sign = arc.orientation > 0 ? 1 : -1;
  return {jet.point, sign, sign * jet.d1, jet.d2, index, param};
}

}  // namespace

VekExtruderBySweep::DiscontinuityExtrapolation VekExtruderBySweep::ComputeExtrapolationOnDiscontinuity(
    const VekFrFCompositeCurve& guide, const DiscontinuitySide& side1, const DiscontinuitySide& side2) {
  const korvex::sweep::VekExtruderBySweepComputeExtrapolationTuning tuning(top_data_.GetLevel());
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  const VekTolerance& tolerance = factory_.GetTolerance();
  const double resolution = factory_.GetResolution();
  const double res = tolerance.LengthEpsilon();
  DiscontinuityExtrapolation result;

  // The sections of both sides at the vertex, and a hundredth of each arc inside it.
  const VekFrFMovingFrame* frame = sweep.GetMovingFrame();
  const VekFrFCompositeCurveMapping mapping(guide);
  const auto w_at = [&](int index, VekCrvParam param) {
    const VekFrFCCvParam place{index, param};
    if (frame && !guide.IsSameAs(frame->GetCompositeCurve(), VekFrFCompositeCurve::Sameness::kStrict)) {
      if (const std::optional<double> w = frame->Project(guide.EvalPoint(place))) return *w;
    }
    return mapping.ToW(place);
  };
  // A sweep that carries its profile places it by a motion; one whose section is computed (a canonic profile, or a
  // profile with circles on a support) gives the section itself, which the motion then only turns to the side's frame.
  const VekFrFCompositeCurve& profile = sweep.GetMasterProfile();
  const bool generic = !sweep.IsAKindOf("VekCanonicProfileSweep");
  const bool has_pcircle =
      generic && sweep.IsAKindOf("VekCrvUnspecSweep") && tuning.pCircleProfile &&
      std::ranges::any_of(profile.GetArcs(), [](const VekFrFArc& arc) { return IsPCircleOrPEllipse(arc.curve.Get()); });
  const bool computed = !generic || has_pcircle;
  using korvex::sweep::SweepSection;
  struct Placed {
    const DiscontinuitySide& side;
    SweepSection at_vertex;
    SweepSection inside;
    VekMathVector unit;
    double speed;
    double curvature;
    double chord;
  };
  const auto place = [&](const DiscontinuitySide& side) {
    const VekFrFArc& arc = guide.GetArc(side.index);
    const VekCrvParam inside = SecondSectionParam(arc.limits, side.param);
    const double speed = side.d1.Norm();
    return Placed{side,
                  SweepSection(factory_, sweep, w_at(side.index, side.param), side.index, computed),
                  SweepSection(factory_, sweep, w_at(side.index, inside), side.index, computed),
                  speed >= res ? side.d1 / speed : side.d1,
                  speed,
                  tuning.curvatureMode ? Curvature(side.d1, side.d2) : 0,
                  side.point.DistanceTo(arc.EvalPoint(inside))};
  };
  const Placed placed[2] = {place(side1), place(side2)};

  const bool closed = tuning.closedProfileSampling && profile.GetNbCurves() == 1 && profile.IsClosed();
  std::array<double, 2> extrapolation{0, 0}, recoil{0, 0};
  for (int piece = 0; piece < profile.GetNbCurves(); ++piece) {
    const bool straight = korvex::sweep::IsStraightSectionCurve(placed[0].at_vertex.GetCurve(piece), resolution);
    const int samples = korvex::sweep::SectionSampleCount(straight, closed);
    for (int j = 0; j < samples; ++j) {
      const double ratio = static_cast<double>(j) / (samples - 1);
      ExtrapolationSide sides[2];
      for (int k = 0; k < 2; ++k) {
        const Placed& at = placed[k];
        sides[k] = {
            at.at_vertex.Eval(piece, ratio), at.side.point, at.side.sign, at.unit, at.side.d1, at.side.d2, at.curvature,
            at.inside.Eval(piece, ratio),    at.chord};
      }
      const auto direct =
          korvex::sweep::ComputeExtrapolationForOnePoint(tuning, tolerance, resolution, sides[0], sides[1]);
      // The same with the section turned about the vertex, for how far the far side of the corner lies behind it.
      for (ExtrapolationSide& side : sides) {
        side.sample = side.vertex + (side.vertex - side.sample);
        side.sample_before = side.vertex + (side.vertex - side.sample_before);
      }
      const auto mirrored =
          korvex::sweep::ComputeExtrapolationForOnePoint(tuning, tolerance, resolution, sides[0], sides[1]);
      recoil[0] = std::max(recoil[0], mirrored.length1);
      recoil[1] = std::max(recoil[1], mirrored.length2);
      extrapolation[0] = std::max(extrapolation[0], direct.length1);
      extrapolation[1] = std::max(extrapolation[1], direct.length2);
      result.maxTotalExtension = std::max(result.maxTotalExtension, direct.total);
      result.maxResidualGap = std::max(result.maxResidualGap, direct.gap);
    }
  }

  // Twice the length, on the curve's parameter, and how far that lies beyond the arc.
  for (int k = 0; k < 2; ++k) {
    const Placed& at = placed[k];
    const int towards = k == 0 ? at.side.sign : -at.side.sign;
    const korvex::sweep::ExtrapolationStep step = korvex::sweep::ComputeExtrapolationStep(
        guide.GetArc(at.side.index).limits, res, 2, 2, extrapolation[k], at.speed, towards, at.side.param);
    DiscontinuityExtrapolation::Side& side = result.sides[k];
    side.extrapolationLength = step.length;
    side.parameterShift = step.shift;
    side.extendedParameter = step.parameter;
    side.curveOvershoot = step.overshoot;
    side.recoilLength = std::max(2 * std::abs(recoil[k]), 0.1 * side.extrapolationLength);
  }
  double& recoil1 = result.sides[0].recoilLength;
  double& recoil2 = result.sides[1].recoilLength;
  if (recoil1 > 4 * recoil2) {
    recoil2 = recoil1 / 4;
  } else if (recoil2 > 4 * recoil1) {
    recoil1 = recoil2 / 4;
  }
  return result;
}

void VekExtruderBySweep::ComputeRecoilOnTwistedArea(double start, double end, double& recoil1, double& recoil2) {
  recoil1 = recoil2 = 0;
  if (!geometric_sweep_) {
    veknoxerror();
    return;
  }
  const VekFrFCompositeCurve& guide = GeometricSweep().GetMasterGuide();
  const VekFrFCompositeCurveMapping mapping(guide);
  const double length = mapping.GetLength();
  if (length <= 0) return;
  const VekFrFCCvParam first = mapping.ToParam(start), last = mapping.ToParam(end);
  const auto side = [&](const VekFrFCCvParam& at) {
    const VekFrFArc& arc = guide.GetArc(at.index);
    const VekCrvEvalResult jet = arc.Eval(at.param, 2);
    const int sign = arc.orientation > 0 ? 1 : -1;
    return DiscontinuitySide{jet.point, sign, sign * jet.d1, jet.d2, at.index, at.param};
  };
  const DiscontinuityExtrapolation found = ComputeExtrapolationOnDiscontinuity(guide, side(first), side(last));
  recoil1 = found.sides[0].recoilLength / length;
  recoil2 = found.sides[1].recoilLength / length;
}

VekExtruderBySweep::Discontinuities VekExtruderBySweep::ComputeDiscontinuities() {
  UpdateGeometricOperator();
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  Discontinuities found;
  const bool is_unspec_or_canonic = sweep.IsAKindOf("VekCrvUnspecSweep") || sweep.IsAKindOf("VekCanonicProfileSweep");
  const VekFrFMovingFrame* frame = sweep.GetMovingFrame();
  const VekFrFCompositeCurve& guide = sweep.GetMasterGuide();
  const bool follows_frame =
      frame && (&frame->GetCompositeCurve() == &guide ||
                guide.IsSameAs(frame->GetCompositeCurve(), VekFrFCompositeCurve::Sameness::kStrict));
  if (!is_unspec_or_canonic || !follows_frame || !center_body_) return found;
  spine_check_pending_ = false;
  korvex::sweep::VekExtruderBySweepExtrapolation analyser(top_data_.GetLevel(), sweep, *center_body_,
                                                          factory_.GetResolution(), false, cusp_treatment_);
  analyser.ComputeWireExtrapolations();
  found.junctionVertices = analyser.GetSharedVertices();
  for (const auto& info : analyser.GetWireInfos()) {
    found.c0Vertices.insert(found.c0Vertices.end(), info->GetC0Vertices().begin(), info->GetC0Vertices().end());
    for (const korvex::sweep::WireEdgeRecord& record : info->GetEdgeRecords()) {
      if (!record.startExtended && !record.endExtended) continue;
      found.extendedEdges.push_back(record.edge);
      found.extendedArcs.push_back(record.guideCurveIndex - 1);
      found.startLengths.push_back(record.startExtension);
      found.endLengths.push_back(record.endExtension);
    }
    found.cuspVertices.insert(found.cuspVertices.end(), info->GetCuspVertices().begin(), info->GetCuspVertices().end());
    found.cusps.insert(found.cusps.end(), info->GetCusps().begin(), info->GetCusps().end());
  }
  // A centre swept past its corners must keep to a plane.
  if (!found.c0Vertices.empty()) ComputeCenterBodyPlaneity(guide);
  return found;
}

/// The kernel's treatment: each edge end is carried on by twice what the analysis of the wires asks, the margin that
/// the corner-by-corner treatment takes too.
VekFrFCompositeCurveRef VekExtruderBySweep::ExtendEdgeEnds(const VekFrFCompositeCurve& guide) {
  const Discontinuities found = ComputeDiscontinuities();
  if (found.c0Vertices.empty()) return nullptr;
  std::vector<VekFrFArc> arcs = guide.GetArcs();
  for (std::size_t k = 0; k < found.extendedEdges.size(); ++k) {
    const int arc = found.extendedArcs[k];
    if (arc < 0 || arc >= std::ssize(arcs)) continue;
    arcs[arc] = CurveExtrapolation(factory_, arcs[arc], false, 2 * found.startLengths[k]);
    arcs[arc] = CurveExtrapolation(factory_, arcs[arc], true, 2 * found.endLengths[k]);
  }
  for (VekVertex* vertex : found.c0Vertices) discontinuity_vertices_.push_back(vertex);
  return CreateCompositeCurve(std::move(arcs), guide.IsClosed());
}

namespace {

/// The edge of the centre's wires that carries the arc, when the wires have one edge per arc in the guide's order.
const VekEdge* EdgeOfArc(const VekBody* center, const VekFrFCompositeCurve& guide, int arc, double resolution) {
  if (!center) return nullptr;
  int first = 0;  // Of the edges of the wire at hand, in the guide's count.
  for (const VekDomain* domain : center->GetDomains()) {
    const auto* wire = domain->As<VekWire>();
    if (!wire) return nullptr;
    if (arc < first + wire->GetNbEdges()) {
      const int rank = arc - first;
      const VekVertex* start = wire->GetVertex(rank);
      const VekVertex* end = wire->GetVertex(rank + 1);
      const VekFrFArc& piece = guide.GetArc(arc);
      if (!start || !end || start->GetPosition().DistanceTo(piece.EvalPoint(piece.GetStart())) > resolution ||
          end->GetPosition().DistanceTo(piece.EvalPoint(piece.GetEnd())) > resolution)
        return nullptr;
      return wire->GetEdge(rank + 1);
    }
    first += wire->GetNbEdges();
  }
  return nullptr;
}

}  // namespace

namespace {

/// Where a profile lies: the mean of points spread evenly over the parameters of its arcs.
VekMathPoint MeanPoint(const VekFrFCompositeCurve& profile) {
  constexpr int kSamples = 16;
  VekMathVector sum;
  int count = 0;
  for (const VekFrFArc& arc : profile.GetArcs()) {
    for (int i = 0; i < kSamples; ++i) {
      sum += arc.EvalPoint(arc.limits.low + (arc.limits.high - arc.limits.low) * (i + 0.5) / kSamples) - VekMathPoint();
      ++count;
    }
  }
  return VekMathPoint() + (count > 0 ? sum / count : sum);
}

/// What a corner is given when the sweep imposes the length: every length is that one.
VekExtruderBySweep::DiscontinuityExtrapolation ImposedExtrapolation(double length) {
  VekExtruderBySweep::DiscontinuityExtrapolation imposed;
  for (VekExtruderBySweep::DiscontinuityExtrapolation::Side& side : imposed.sides) {
    side.extrapolationLength = side.curveOvershoot = side.recoilLength = length;
  }
  imposed.maxTotalExtension = 2 * length;
  return imposed;
}

}  // namespace

void VekExtruderBySweep::GetDiscontinuityVerticesOnCenter(int store_mode, std::vector<VekVertex*>& vertices,
                                                          std::vector<const VekEdge*>& edges,
                                                          std::vector<VekCrvLimits>& limits,
                                                          std::vector<double>& recoil_lengths,
                                                          VekBody** new_master_guide_body) {
  if (new_master_guide_body) *new_master_guide_body = nullptr;
  static constexpr std::string_view kBlock = "GetDiscontinuityVerticesOnCenter";
  if (owner_) owner_->OpenExtruderTraceBlock(kBlock);
  const VekScopeExit close_block([&] {
    if (owner_) owner_->CloseExtruderTraceBlock(kBlock);
  });
  DumpInput(center_body_, "center body debug GetDiscontinuityVerticesOnCenter");
  const C0TreatmentContext context = GetC0TreatmentContext(center_body_.Get());
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  const auto hand_out = [&] {
    vertices.insert(vertices.end(), crossing_.vertices.begin(), crossing_.vertices.end());
    edges.insert(edges.end(), crossing_.edges.begin(), crossing_.edges.end());
    limits.insert(limits.end(), crossing_.limits.begin(), crossing_.limits.end());
    recoil_lengths.insert(recoil_lengths.end(), crossing_.recoils.begin(), crossing_.recoils.end());
    if (store_mode != 0 && !discontinuities_stored_) {
      stored_discontinuity_vertices_ = crossing_.vertices;
      stored_discontinuity_edges_ = crossing_.edges;
      stored_discontinuity_limits_ = crossing_.limits;
      discontinuities_stored_ = true;
    }
  };
  // Once the guide in place is the extension, what was found for the guide it was made from stands.
  if (extended_guide_ && &sweep.GetMasterGuide() == extended_guide_.Get()) return hand_out();
  discontinuity_vertices_.clear();
  c0_recoil_lengths_.clear();
  crossing_ = {};
  // Only the sweeps led by one curve carry their master guide past its corners, and only where the frame follows it.
  if (context.notUnspec || context.count == 0) return hand_out();
  const VekFrFCompositeCurve& guide = *context.masterGuide;
  const std::vector<korvex::sweep::C0Vertex> corners = korvex::sweep::FindC0Vertices(guide, center_body_);
  std::vector<VekFrFArc> arcs = guide.GetArcs();
  const double resolution = factory_.GetResolution();
  std::vector<bool> extended(arcs.size(), false);
  // A profile that lies at a corner is swept from a section that the trim of the corner cuts away.
  const bool warns_near_corner = context.warning && sweep.IsAKindOf("VekCrvUnspecSweep");
  bool warned_near_corner = false;
  std::optional<double> profile_w;
  std::vector<int> connexions;  // The arc before each treated corner, from 1.
  for (const korvex::sweep::C0Vertex& corner : corners) {
    if (warns_near_corner && !warned_near_corner) {
      if (!profile_w && context.frame) {
        VekCatch([&] { profile_w = context.frame->Project(MeanPoint(sweep.GetMasterProfile())); });
      }
      if (profile_w) warned_near_corner = RaiseProfileNearC0Warning(guide, corner.w, *profile_w);
    }
    const DiscontinuityExtrapolation found =
        imposed_extrapolation_ ? ImposedExtrapolation(*imposed_extrapolation_)
                               : ComputeExtrapolationOnDiscontinuity(guide, SideAt(guide, corner.place.index, true),
                                                                     SideAt(guide, corner.arc_after, false));
    // A corner whose sections already meet is listed too, with no recoil, and needs no extension.
    const bool is_treated = found.maxTotalExtension > resolution;
    if (corner.vertex) {
      discontinuity_vertices_.push_back(corner.vertex);
      c0_recoil_lengths_.insert(c0_recoil_lengths_.end(), {is_treated ? found.sides[0].recoilLength : 0,
                                                           is_treated ? found.sides[1].recoilLength : 0});
    }
    if (!is_treated) continue;
    connexions.push_back(corner.place.index + 1);
    // The lengths go in pairs with the vertices, so that the pair of vertex i is found at 2i - 1 and 2i.
    if (corner.vertex) {
      crossing_.vertices.push_back(corner.vertex);
      crossing_.recoils.insert(crossing_.recoils.end(), {found.sides[0].recoilLength, found.sides[1].recoilLength});
    }
    arcs[corner.place.index] =
        CurveExtrapolation(factory_, arcs[corner.place.index], true, found.sides[0].curveOvershoot);
    arcs[corner.arc_after] = CurveExtrapolation(factory_, arcs[corner.arc_after], false, found.sides[1].curveOvershoot);
    extended[corner.place.index] = extended[corner.arc_after] = true;
  }
  // Each edge is given once its two ends are settled: on a closed guide the first only after the closure.
  const bool closed = guide.IsClosed();
  for (int rank = 0; rank < std::ssize(arcs); ++rank) {
    const int arc = closed ? (rank + 1) % static_cast<int>(arcs.size()) : rank;
    if (!extended[arc]) continue;
    if (const VekEdge* edge = EdgeOfArc(center_body_, guide, arc, resolution)) {
      crossing_.edges.push_back(edge);
      crossing_.limits.push_back(arcs[arc].limits);
    }
  }
  hand_out();
  // The connexions of the sweep's own extension; an imposed one keeps those it was given with.
  if (!imposed_extended_guide_) {
    extrapolated_connexions_ = std::move(connexions);
    extrapolated_connexion_curve_count_ = guide.GetNbCurves();
  }
  // An extension within the resolution leaves its arc as it was; a guide that nothing changes stays in place.
  std::vector<bool> carried_on(arcs.size(), false);
  for (int arc = 0; arc < std::ssize(arcs); ++arc)
    carried_on[arc] = arcs[arc].curve.Get() != guide.GetArc(arc).curve.Get();
  if (std::ranges::none_of(carried_on, [](bool is) { return is; })) {
    // The guide in place runs across its corners as it is.
    sweep.SetExtrapolatedConnexions({});
    return;
  }
  if (imposed_extended_guide_) {
    // The sweep's own extension stands for the one that would be built here.
    extended_guide_ = imposed_extended_guide_;
    HandMasterGuide(*extended_guide_);
    ComputeCenterBodyPlaneity(*extended_guide_);
    status_ = {};
    extruded_surfaces_.clear();
    if (save_) factory_.Remove(BuildBodyFromNewMasterGuide(*extended_guide_, false));
    return;
  }
  // Carried on past the closure, the arcs no longer close the guide.
  extended_guide_ = CreateCompositeCurve(std::move(arcs), false);
  Trace("VekExtruderBySweep->ExtendAcrossCorners() Work");
  // The arcs no longer meet end to end at a treated corner: from the level that says so, the arc after one whose
  // curve was carried on past a corner starts a wire of its own.
  if (korvex::sweep::ExtruderLevelFlags(top_data_.GetLevel()).splits_wires_at_carried_arcs) {
    for (int arc = 0; arc < std::ssize(extended); ++arc) {
      if (extended[arc]) korvex::sweep::IncreaseDomains(*extended_guide_, arc + 2);
    }
  }
  // The guide as it was, on the extended curves: the centre that the topological sweep can carry on along them.
  std::vector<VekFrFArc> on_extended = guide.GetArcs();
  for (int arc = 0; arc < std::ssize(on_extended); ++arc) {
    if (!carried_on[arc]) continue;
    on_extended[arc].curve = extended_guide_->GetArc(arc).curve;
    on_extended[arc].edge_curve = nullptr;
    on_extended[arc].pcurve = nullptr;
  }
  HandMasterGuide(*extended_guide_);
  // A centre carried past its corners must keep to a plane.
  ComputeCenterBodyPlaneity(*extended_guide_);
  status_ = {};
  extruded_surfaces_.clear();
  if (save_) factory_.Remove(BuildBodyFromNewMasterGuide(*extended_guide_, false));
  const VekFrFCompositeCurveRef replacement = CreateCompositeCurve(std::move(on_extended), closed);
  const bool replaces = new_master_guide_body != nullptr;
  if (save_) factory_.Remove(BuildBodyFromNewMasterGuide(*replacement, replaces));
  if (replaces) *new_master_guide_body = BuildBodyFromNewMasterGuide(*replacement, true);
}

VekBody* VekExtruderBySweep::BuildBodyFromNewMasterGuide(const VekFrFCompositeCurve& guide, bool special_case) const {
  VekBody* body = nullptr;
  VekCatch([&] {
    const VekTopData quiet = top_data_.WithoutJournal();
    VekFrFConvertCCVToWire wire(&factory_, &quiet, &guide, VekBodyFreezeMode::kOff, factory_.GetResolution());
    wire.Run();
    body = wire.GetBody();
  });
  if (!body) return nullptr;
  const std::string name = VekText("VekExtruderBySweep_BodyFromNewMasterGuide_C0Extrapolation",
                                   special_case ? "_SpecialCase_InitialWithReplace" : "");
  VekBodyPutName(body, name);
  if (save_) save_(*body, name);
  return body;
}

bool VekExtruderBySweep::RaiseProfileNearC0Warning(const VekFrFCompositeCurve& guide, double corner,
                                                   double profile) const {
  if (std::abs(corner - profile) > 0.001) return false;
  VekCatch([&] {
    const VekFactoryScope scope(factory_);
    VekNoxDiagnosis::Bodies location;
    VekCatch([&] {
      if (!profile_body_) return;
      auto* copy = static_cast<VekBody*>(korvex::sweep::CloneGeometry(factory_, profile_body_.Get()));
      VekBodyPutName(copy, "Profile positionned near C0Vertex");
      location.push_back(copy);
    });
    const VekMathPoint point = VekFrFCompositeCurveMapping(guide).EvalPoint(profile);
    location.push_back(VekBody::Create(*VekVertex::Create(factory_, point)));
    Warn("TopOpInSweepProfileNearC0Vertex_ERR_7039", std::move(location));
  });
  return true;
}

namespace {

/// The same curve objects, in the same order.
bool HasSameCurves(const VekFrFCompositeCurve& a, const VekFrFCompositeCurve& b) {
  if (a.GetNbCurves() != b.GetNbCurves()) return false;
  for (int k = 0; k < a.GetNbCurves(); ++k) {
    if (a.GetArc(k).curve.Get() != b.GetArc(k).curve.Get()) return false;
  }
  return true;
}

}  // namespace

VekExtruderBySweep::C0TreatmentContext VekExtruderBySweep::GetC0TreatmentContext(const VekBody* counted) {
  const korvex::sweep::ExtruderLevelFlags levels(top_data_.GetLevel());
  const bool strict = levels.treats_explicit_spine_corners_strictly;
  const bool is_explicit = strict || levels.treats_explicit_spine_corners;
  UpdateGeometricOperator();
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  C0TreatmentContext context;
  context.frame = sweep.GetMovingFrame();
  context.warning = owner_ && warning_mode_ && !unstable_center_ && inconsistent_center_ == 0;
  context.notUnspec = !sweep.IsAKindOf("VekCrvUnspecSweep") && !sweep.IsAKindOf("VekCanonicProfileSweep");
  if (context.notUnspec) return context;
  context.frameCurve = context.frame ? &context.frame->GetCompositeCurve() : nullptr;
  context.masterGuide = &sweep.GetMasterGuide();
  // A spine given apart from the guide counts from the explicit-spine levels, when it is the guide's geometry.
  const bool follows_guide =
      context.frameCurve &&
      (context.frameCurve == context.masterGuide ||
       (is_explicit &&
        context.frameCurve->IsSameAs(*context.masterGuide, strict ? VekFrFCompositeCurve::Sameness::kStrict
                                                                  : VekFrFCompositeCurve::Sameness::kLoose)));
  if (follows_guide && counted) {
    context.count = counted->GetNbDomains();
    spine_check_pending_ = false;
  }
  if (initial_master_guide_ && HasSameCurves(*initial_master_guide_, *context.masterGuide))
    context.masterGuide = initial_master_guide_.Get();
  return context;
}

namespace {

/// Runs the corner search once with storing on, so that the extruder keeps the vertices and recoil lengths it finds.
void StoreCornerDiscontinuities(VekExtruderBySweep& extruder) {
  std::vector<VekVertex*> vertices;
  std::vector<const VekEdge*> edges;
  std::vector<VekCrvLimits> limits;
  std::vector<double> recoils;
  extruder.GetDiscontinuityVerticesOnCenter(1, vertices, edges, limits, recoils);
}

}  // namespace

const VekFrFCompositeCurve* VekExtruderBySweep::ExtendAcrossCorners() {
  VekGeneralizedSweepSurface& sweep = GeometricSweep();
  const VekFrFCompositeCurve& guide = sweep.GetMasterGuide();
  if (&guide == extended_guide_.Get()) {
    // The sweep crossed the corners before the run: keep what it found, once.
    if (discontinuity_treatment_ == 0 && !discontinuities_stored_) {
      StoreCornerDiscontinuities(*this);
    }
    return extended_guide_;
  }
  discontinuity_vertices_.clear();
  c0_recoil_lengths_.clear();
  extended_guide_ = nullptr;
  if (discontinuity_treatment_ != 0) {
    extended_guide_ = ExtendEdgeEnds(guide);
    if (!extended_guide_) return nullptr;
    Trace("VekExtruderBySweep->ExtendAcrossCorners() Work");
    HandMasterGuide(*extended_guide_);
    status_ = {};
    extruded_surfaces_.clear();
    return extended_guide_;
  }
  StoreCornerDiscontinuities(*this);
  return extended_guide_;
}
