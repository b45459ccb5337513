/*
 * Makes the parallel of a wire on a planar face at a signed distance. The constructor decodes the
 * support and projects the wire on it, leaving a composite of parameter curves and, arc by arc,
 * the caller's edge each came from. RunOperator offsets these arcs, has the relimiter turn them
 * into wires and checks their distance from the original; a distance within the resolution gives a
 * copy of the projection instead. Later runs add their wires to the body of the first.
 * CreateTopParallel is a separate route, to a general parallel driven by a law.
 */
#include <korvex/blend/parallel.h>

#include <korvex/wire/body_decoding.h>
#include <korvex/wire/face_relimiter.h>
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/parallel/parallel_curve.h>
#include <vek/modeling/projection/project.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

#include "blend/rib/frozen_body_edit.h"

namespace {

/// The distance, which must be a finite number: no parallel lies at a distance that is not one.
double FiniteDistance(double distance) {
  // Rejects NaN as well as both infinities. It is evaluated while the base class's arguments are
  // built, so no law or tool is made for such a distance.
  if (!std::isfinite(distance)) VekThrowInput(VekKorvexInputError::kBadInput, {"Distance", VekText(distance)});
  return distance;
}

VekExtrapolParallelTool MakeTool(VekGeoFactory& factory, const VekTopData* top_data, VekBody& support,
                                 double distance) {
  // The law has the same value over the whole of [0, 1], and carries the sign of the distance; the
  // tool's own side stays positive.
  VekConstantLaw& law = *factory.CreateConstantLaw(0, 1, distance);
  VekExtrapolParallelTool tool = CreateExtrapolParallelTool(
      factory, top_data ? *top_data : VekTopData(), VekCreateTopEuclidianDistanceTool(kVekPositive, law), support);
  factory.Remove(&law);  // the tool holds it
  return tool;
}

/// The edges of a wire body of one domain, in wire order, or the decoder's input error.
std::vector<VekOrientedEdge> DecodeWire(const VekBody& body) {
  VekDecodeurTopo decoder(&body, VekDecodeurTopo::BodyTypique::kWire);
  decoder.SetNumberOfDomainMax(1);
  decoder.Run();
  std::vector<VekOrientedEdge> edges;
  for (const VekOrientedCell& cell : decoder.GetCells()) {
    // The cast relies on the decoder having been asked for a wire, whose cells are edges.
    edges.push_back({static_cast<VekEdge*>(cell.cell), cell.orientation});
  }
  return edges;
}

// Every point of a parallel lies at its distance from the wire, or farther where it runs on round an outer corner.
// A piece that comes nearer is an offset of one part of the wire that runs past another part, which the relimiter
// cannot tell from the parallel: the wire has no parallel there. The domains in `kept` were in the body before.
void RequireAtDistance(const VekBody& body, const std::vector<VekDomain*>& kept, const VekFrFCompositeCurve& wire,
                       double distance, double resolution) {
  // Each sample is measured against all arcs of the wire, not just the one it was offset from.
  // Take a U with legs 4 apart and a distance of 3 to the inside: the offset of one leg lies 1
  // from the other leg, and 1 is less than 3, so the run is refused.
  std::vector<VekDistanceMinPtCrv> arcs;
  for (const VekFrFArc& arc : wire.GetArcs()) arcs.emplace_back(*arc.curve, arc.limits);
  constexpr int kSamples = 16;
  for (const VekDomain* domain : body.GetDomains()) {
    // Wires of earlier runs may have been made with another side, and were checked in their own
    // run.
    if (std::ranges::find(kept, domain) != kept.end()) continue;
    for (const VekCell* cell : domain->GetCells(1)) {
      const VekCurveSpan span = static_cast<const VekEdge*>(cell)->GetRefSpan();
      const VekCrvLimits limits = span.GetLimits();
      std::vector<VekCrvParam> params = VekSampleCurve(*span.curve, limits);
      // Adds 17 evenly spaced parameters, both ends included, to the curve's own samples.
      for (int i = 0; i <= kSamples; ++i) params.push_back(limits.At(static_cast<double>(i) / kSamples));
      for (const VekCrvParam t : params) {
        const VekMathPoint point = span.curve->EvalPoint(t);
        double nearest = VekMathInfinite;
        for (const VekDistanceMinPtCrv& arc : arcs) nearest = std::min(nearest, arc.Nearest(point).distance);
        // The distance is signed by side, so its size is compared; the resolution allows for
        // rounding. Pieces farther away pass.
        if (nearest < std::abs(distance) - resolution) {
          VekThrowInput(VekKorvexInputError::kEmptyResult,
                        {"Parallel", VekText("a piece comes within ", nearest,
                                             " of the wire, nearer than the distance ", std::abs(distance))});
        }
      }
    }
  }
}

}  // namespace

// DecodeSupport has to come first, as Project reads the face and its orientation. An input error
// in either leaves the constructor, so an object that exists has its support and projection ready.
VekTopologicalParallelCx2::VekTopologicalParallelCx2(VekGeoFactory& factory, const VekTopData* top_data, VekBody& curve,
                                                     VekBody& support, double distance)
    : VekTopParallel(MakeTool(factory, top_data, support, FiniteDistance(distance)), curve),
      curve_(&curve),
      support_(&support),
      distance_(distance) {
  DecodeSupport();
  Project();
}

VekTopologicalParallelCx2::~VekTopologicalParallelCx2() = default;

void VekTopologicalParallelCx2::DecodeSupport() {
  VekSurface* surface = nullptr;
  VekFace* face = nullptr;
  std::optional<VekSurLimits> limits;
  // The decoder hands its error back as a value; it is thrown here, before the outputs are read.
  if (const auto error = VekDecodeTopo(support_.Get(), surface, face, face_orientation_, limits)) error->Throw();
  auto* plane = dynamic_cast<VekPlane*>(surface);
  if (!face || !plane) {
    if (surface && !face) Factory().Remove(surface);
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"Support", "a shell of one face on a plane"});
  }
  face_ = face;
  plane_ = plane;
}

// Gives the wire parameter curves on the support's face, which Offset needs. The projection must
// be one domain and stay within the resolution of the wire: a wire off the plane is refused, not
// flattened onto it.
void VekTopologicalParallelCx2::Project() {
  const std::vector<VekOrientedEdge> edges = DecodeWire(*curve_);
  const VekFactoryScope scope(Factory());
  VekNoxJournalList images;
  // A journal for this projection alone, used below to trace each projected edge back to the
  // caller's wire.
  const auto projection = VekCreateTopProject(Factory(), GetTopData().WithJournal(&images), *curve_, *support_);
  projection->Run();
  VekBody* projected = projection->GetResult();
  if (!projected || projected->IsEmpty()) VekThrowInput(VekKorvexInputError::kEmptyResult, {"Projection"});
  if (projected->GetNbDomains() > 1) {
    VekThrowInput(VekKorvexInputError::kEmptyResult, {"Projection with more than one domain"});
  }
  if (projection->GetDistance(projected->GetDomain(1)) > Factory().GetResolution()) {
    VekThrowInput(VekKorvexInputError::kNotLyingOn, {"Wire"});
  }

  std::vector<VekFrFArc> arcs;
  for (const VekOrientedEdge& edge : DecodeWire(*projected)) {
    const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*face_, edge.orientation);
    if (!span) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Crv is not a PCurve"});
    VekFrFArc arc;
    arc.curve = span->curve;
    arc.limits = span->GetLimits();
    arc.orientation = span->orientation;
    arc.normal_sign = face_orientation_;
    arcs.push_back(std::move(arc));
    // The edge of the caller's wire that this one is the image of; none is reported for a piece without one.
    VekEdge* origin = nullptr;
    // The journal can name ancestors that are not edges of this wire; the first one that is gets
    // taken.
    for (VekEdge* first : images.FindFirsts<VekEdge>(*edge.cell)) {
      const auto found = std::ranges::find(edges, first, &VekOrientedEdge::cell);
      if (found != edges.end()) {
        origin = found->cell;
        break;
      }
    }
    // Pushed even when null, so that origins_ keeps one entry per arc in the same order.
    // RunOperator and AddCopyOfProjection both match by position.
    origins_.push_back(origin);
  }
  const bool closed = curve_->GetDomain(1)->IsClosed();
  composite_ = CreateCompositeCurve(std::move(arcs), closed);
  projected_ = projected;
}

void VekTopologicalParallelCx2::SetFreezeResult(int freeze) {
  SetFreezeMode(freeze != 0 ? VekBodyFreezeMode::kOn : VekBodyFreezeMode::kOff);
}

VekBody* VekTopologicalParallelCx2::GetResult() { return VekTopOperator::GetResult(); }

void VekTopologicalParallelCx2::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(curve_);
  AddInputBody(support_);
}

// Each arc is offset by itself, so neighbours may part or cross at a corner; sorting that out is
// left to the relimiter. The two signs multiply: side -1 with distance -5 offsets by +5.
VekFrFCompositeCurveRef VekTopologicalParallelCx2::Offset() const {
  const double distance = side_sign_ * distance_;
  std::vector<VekFrFArc> arcs;
  for (const VekFrFArc& arc : composite_->GetArcs()) {
    auto* curve = dynamic_cast<VekPCurve*>(arc.curve.Get());
    if (!curve) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Crv is not a PCurve"});
    VekParallelCurve parallel(Factory(), *curve, arc.orientation, *plane_, face_orientation_, distance);
    parallel.SetLimits(arc.limits);
    parallel.Run();
    // Starts from a copy to keep the arc's orientation and normal sign; the limits are replaced
    // along with the curve, since they must fit the new one.
    VekFrFArc offset = arc;
    offset.curve = parallel.GetResult();
    offset.limits = parallel.GetResult()->GetLimits();
    arcs.push_back(std::move(offset));
  }
  return CreateCompositeCurve(std::move(arcs), composite_->IsClosed());
}

// Used when the parallel falls on the wire itself. The projection is duplicated so that each run
// adds cells of its own and projected_ stays as it is for the next.
void VekTopologicalParallelCx2::AddCopyOfProjection() {
  VekBody& copy = *VekBody::Create(Factory());
  VekSmartBodyDuplicator duplicator(copy, *projected_);
  duplicator.SetFullDuplication(true);
  duplicator.Run();
  if (VekNoxJournalList* journal = GetJournal()) {
    const VekWire& wire = *projected_->GetSingleWire();
    for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
      VekEdge* image = duplicator.GetImage(*wire.GetEdge(rank));
      VekNoxJournalList::Info info;
      if (report_number_ != 0) info = VekNoxJournalInfo(report_number_);
      // Edge ranks start at 1 and origins_ at 0, so the edge of rank 1 has its origin at index 0.
      // An edge without an origin goes unreported.
      if (origins_[rank - 1]) journal->Report(VekJournalItemType::kCreation, origins_[rank - 1], image, info);
    }
  }
  if (VekBody* result = PeekResult()) {
    const korvex::blend::FrozenBodyEdit edit(*result);
    for (VekDomain* domain : copy.GetDomains()) result->AddDomain(*domain);
    SetResult(result);
  } else {
    SetResult(&copy);
  }
}

int VekTopologicalParallelCx2::RunOperator() {
  // The sign is a factor of the distance: a value of 2 would double it, and 0 would put the
  // parallel on the wire.
  if (std::abs(side_sign_) != 1) VekThrowInput(VekKorvexInputError::kBadInput, {"SideSign"});
  const double distance = side_sign_ * distance_;
  if (std::abs(distance_) <= Factory().GetResolution()) {
    AddCopyOfProjection();
  } else {
    const VekFrFCompositeCurveRef offset = Offset();
    VekRelimiteurTopo relimiter(&Factory(), nullptr, face_.Get(), offset.Get());
    if (VekNoxJournalList* journal = GetJournal()) {
      relimiter.SetJournal(journal);
      // The relimiter gets one origin per arc of `offset`, in the same order, with null where
      // there is none.
      relimiter.ListOfEdges(origins_.data(), static_cast<int>(origins_.size()));
    }
    relimiter.SetReportInfo(VekJournalItemType::kCreation, report_number_);
    relimiter.SetTargetBody(PeekResult());
    relimiter.SetRelimitOnFace(relimit_on_face_);
    // Declared outside the `if` so that the earlier body stays open through the relimiting, the
    // check and the removal of wires, and is frozen again when this branch ends or throws.
    std::optional<korvex::blend::FrozenBodyEdit> edit;
    std::vector<VekDomain*> kept;
    if (PeekResult()) {
      edit.emplace(*PeekResult());
      // Listed before the relimiter adds to the body; afterwards the old wires could not be told
      // from the new.
      kept = PeekResult()->GetDomains();
    }
    if (relimiter.Run() != 0 || relimiter.GetNumberOfWireCreated() == 0) {
      VekThrowInput(VekKorvexInputError::kEmptyResult, {"Parallel"});
    }
    VekBody& relimited = *relimiter.GetResult();
    // The error is caught as a value so that the body can be put back in order first, then thrown
    // on.
    if (const VekRef<VekError> error =
            VekCatch([&] { RequireAtDistance(relimited, kept, *composite_, distance, Factory().GetResolution()); })) {
      // An earlier run's body gets back the wires it had.
      if (PeekResult() == &relimited) {
        for (VekDomain* domain : relimited.GetDomains()) {
          if (std::ranges::find(kept, domain) == kept.end()) relimited.RemoveDomain(*domain);
        }
      }
      error->Throw();
    }
    SetResult(&relimited);
  }
  if (VekNoxJournalList* journal = GetJournal()) {
    // Both branches have set a result by now, so there is a body to report to.
    journal->ReportCopy(*curve_, *PeekResult());
    journal->ReportCopy(*support_, *PeekResult());
  }
  return 0;
}

// Ownership of the new operator passes to the caller, who can give it to Remove. Of several null
// arguments just one is named, the support before the curve and the curve before the factory.
VekTopologicalParallelCx2* CreateTopologicalParallel(VekGeoFactory* factory, VekTopData* top_data, VekGeometry* curve,
                                                     VekGeometry* support, double distance) {
  const char* missing = !support ? "Support" : !curve ? "Curve" : !factory ? "VekGeoFactory" : nullptr;
  if (missing) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalParallel", missing});
  auto* curve_body = dynamic_cast<VekBody*>(curve);
  auto* support_body = dynamic_cast<VekBody*>(support);
  if (!curve_body) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Curve", "not a body"});
  if (!support_body) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Support", "not a body"});
  try {
    return new VekTopologicalParallelCx2(*factory, top_data, *curve_body, *support_body, distance);
  } catch (const std::bad_alloc&) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekTopologicalParallel"});
  }
}

// Null inputs give a null return, while a side other than the two allowed values throws. The
// journal may be null.
VekTopParallel* CreateTopParallel(VekGeoFactory* factory, VekBody* wire, VekBody* support, VekLaw* law, short side,
                                  VekNoxJournalList* journal, VekLaw** law_out) {
  if (!factory || !wire || !support || !law) {
    VekNoxnull();
    return nullptr;
  }
  if (side != kVekPositive && side != kVekNegative)
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side", VekText(side)});
  const VekTopData top_data = VekTopData().WithJournal(journal);
  std::unique_ptr<VekTopParallel> parallel =
      VekCreateTopParallel(CreateExtrapolParallelTool(*factory, top_data, VekCreateTopEuclidianDistanceTool(side, *law),
                                                      *support, VekParallelCorner::kExtended),
                           *wire);
  // Hands back the very law that was passed in, and only once the parallel has been created.
  if (law_out) *law_out = law;
  return parallel.release();
}

// Clears the caller's pointer too, so a second call deletes null, which does nothing.
void Remove(VekTopologicalParallelCx2*& parallel) {
  delete parallel;
  parallel = nullptr;
}
