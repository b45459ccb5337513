/*
 * Looks for faults in a body and returns them as a list that is empty when none was found. The
 * structure of all domains comes first, and edges, faces and shells are examined only if that
 * found nothing, because the later checks use curves and loops without testing that they exist.
 * Shells are then counted edge by edge, and what this tells about closure is kept for the lumps,
 * whose closed shells are tested for pointing outward. That test also sums the enclosed measure,
 * which one overload hands back. The same check is registered for bodies read from a stream.
 */
#include <vek/base/disjoint_sets.h>
#include <vek/base/ordered_map.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/math/box.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/measures.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/poly_domain.h>

#include <unordered_map>

#include "modeling/analysis/face_checker.h"
#include "modeling/analysis/face_integrals.h"
#include "topology/model/members.h"

namespace {

using vek::modeling::FaultList;
using vek::modeling::NameOf;
using Kind = VekBodyFaultKind;

// How far an edge's parameters may pass the limits of its curve, as rounding leaves them.
constexpr double kParamTolerance = 1e-9;

// Each stage relies on the ones before it having found nothing.
class BodyChecker {
 public:
  /// `measures_enclosed`: the caller reads what the solids enclose, and relies on its accuracy.
  BodyChecker(const VekBody& body, std::optional<double> max_gap, bool measures_enclosed)
      : body_(body),
        estimate_start_(measures_enclosed ? vek::modeling::EstimateStart::kEverySpan
                                          : vek::modeling::EstimateStart::kFewSpans),
        resolution_(body.GetFactory().GetResolution()),
        max_gap_(max_gap.value_or(body.GetFactory().GetTolerance().CoarseLength())) {}

  /// The measure within the solids, from the orientation test.
  double Enclosed() const { return enclosed_total_; }

  std::vector<VekBodyFault> Run() {
    for (const VekDomain* domain : body_.GetDomains()) CheckStructure(*domain);
    if (faults_.Count() == 0) {
      for (const VekEdge* edge : body_.GetEdges()) CheckEdge(*edge);
      for (const VekVertex* vertex : body_.GetVertices()) CheckVertex(*vertex);
      for (const VekWire* wire : body_.GetWires()) CheckWire(*wire);
      const size_t before_faces = faults_.Count();
      vek::modeling::EdgeSamples samples;
      for (const VekFace* face : body_.GetFaces()) {
        vek::modeling::CheckFaceGeometry(*face, body_, max_gap_, faults_, samples);
      }
      // Compares with the count just before the faces: faults of edges, vertices or wires do not
      // stop the orientation test, but a faulty face does.
      const bool can_integrate = faults_.Count() == before_faces;
      // Shells go before lumps, which look up the closure found here.
      for (const VekShell* shell : body_.GetShells()) CheckShell(*shell);
      for (const VekLump* lump : body_.GetLumps()) CheckLump(*lump, can_integrate);
    }
    // Moves the faults out, so a checker is good for one run.
    return std::move(faults_).Take();
  }

 private:
  void CheckStructure(const VekDomain& domain) {
    if (const auto* facets = domain.As<VekPolyDomain>()) return CheckFacets(*facets);
    if (domain.GetNbCells() == 0) return faults_.Add(Kind::kStructure, domain, "is empty");
    // Lets the chain test below run only if no cell of this domain was faulty, as connectivity
    // rests on the vertices of its edges.
    const size_t before = faults_.Count();
    // A loop that passes an edge twice meets itself there, which the check of its face reports.
    const bool may_repeat = domain.As<VekLoop>() != nullptr;
    VekOrderedSet<const VekCell*> listed;
    for (const auto [cell, sign] : domain.GetOrientedCells()) {
      if (std::abs(sign) != 1) faults_.Add(Kind::kStructure, *cell, "has no sign");
      if (!may_repeat && !listed.Insert(cell)) faults_.Add(Kind::kStructure, *cell, "is listed twice");
      // Cells lead back to domains through the loops of faces and the shells of volumes, so the
      // two overloads descend by turns.
      CheckStructure(*cell);
    }
    const auto* chain = dynamic_cast<const VekEdgeChain*>(&domain);
    if (!chain || faults_.Count() > before) return;
    if (!chain->IsConnected()) faults_.Add(Kind::kDisconnected, domain, "has consecutive edges that share no vertex");
    if (domain.As<VekLoop>() && !chain->IsClosed()) faults_.Add(Kind::kDisconnected, domain, "is an open loop");
  }

  void CheckStructure(const VekCell& cell) {
    if (const auto* edge = cell.As<VekEdge>()) {
      if (!edge->IsComplete()) faults_.Add(Kind::kStructure, cell, "lacks its curve or a vertex");
    } else if (const auto* face = cell.As<VekFace>()) {
      if (face->GetNbLoops() == 0) faults_.Add(Kind::kStructure, cell, "has no loop");
      if (std::abs(face->GetSense()) != 1) faults_.Add(Kind::kStructure, cell, "has no sense");
      for (const VekLoop* loop : face->GetLoops()) CheckStructure(*loop);
    } else if (const auto* volume = cell.As<VekVolume>()) {
      if (volume->GetNbShells() == 0) faults_.Add(Kind::kStructure, cell, "has no shell");
      for (const VekShell* shell : volume->GetShells()) CheckStructure(*shell);
    }
  }

  void CheckFacets(const VekPolyDomain& domain) {
    const VekPolyBody& facets = domain.GetPolyBody();
    if (VekPolyBodyChecker::FullCheck(facets) != kVekOk)
      return faults_.Add(Kind::kStructure, domain, "has a faulty mesh");
    // A domain that is not closed may have holes; the sign of the volume has a meaning only once
    // the surface is closed.
    if (!domain.IsClosed()) return;
    if (!VekPolyBodyIsClosed::IsBodyClosed(facets)) return faults_.Add(Kind::kOpenSolid, domain, "has holes");
    if (VekPolyBodyVolume::ComputeBodyVolumeAndInertia(facets).volume <= 0) {
      faults_.Add(Kind::kOrientation, domain, "is inside out");
    }
  }

  // A polygon inscribed in the edge is no longer than it: only an edge whose polygon is short is measured.
  double LengthOrLowerBound(const VekEdge& edge) const {
    constexpr int kSamples = 8;
    const VekCurve& curve = *edge.GetSpan().curve;
    const VekCrvLimits limits = edge.GetLimits();
    double chords = 0;
    VekMathPoint previous = curve.EvalPoint(limits.low);
    for (int k = 1; k <= kSamples; ++k) {
      const VekMathPoint point = curve.EvalPoint(limits.At(static_cast<double>(k) / kSamples));
      chords += previous.DistanceTo(point);
      previous = point;
    }
    // A long edge gets its chord sum and not its length, so the result serves to compare with this
    // same limit, which `CheckEdge` repeats. With a resolution of 0.001, anything from 0.0001 up
    // may be a lower bound, while a smaller result was measured.
    return chords >= resolution_ / 10 ? chords : vek::modeling::IntegrateEdge(edge, edge.GetStartPoint()).amount;
  }

  void CheckEdge(const VekEdge& edge) {
    // Beyond its limits a curve that is not periodic has no points of its own: only what its formula extrapolates.
    const VekCrvLimits limits = edge.GetLimits(), curve_limits = edge.GetCurve()->GetLimits();
    if (!edge.GetCurve()->GetPeriod() && !curve_limits.Contains(limits, kParamTolerance)) {
      // Stops here, as everything below evaluates the curve within these limits.
      return faults_.Add(Kind::kStructure, edge, "runs from ", limits.low, " to ", limits.high,
                         " beyond the limits of its curve, ", curve_limits.low, " to ", curve_limits.high);
    }
    const double length = LengthOrLowerBound(edge);
    // Written as a negation so that NaN is a fault as well; the gap tests do the same.
    if (!(length >= resolution_ / 10)) {
      faults_.Add(Kind::kDegenerate, edge, "is only ", length, " long");
    } else if (edge.IsClosed()) {
      faults_.Add(Kind::kSeam, edge, "is closed");
    }
    for (const VekVertex* vertex : edge.GetVertices()) {
      const double gap = edge.GetPointAt(*vertex).DistanceTo(vertex->GetPosition());
      if (!(gap <= max_gap_)) faults_.Add(Kind::kGap, edge, "ends ", gap, " away from ", NameOf(*vertex));
    }
  }

  void CheckVertex(const VekVertex& vertex) {
    const double gap = vek::topology::GapAt(vertex, body_, &members_along_);
    if (!(gap <= max_gap_)) faults_.Add(Kind::kGap, vertex, "has a gap of ", gap);
  }

  void CheckWire(const VekWire& wire) {
    VekOrderedSet<const VekVertex*> passed;
    // A closed wire has the same vertex at rank 0 and at its last rank, so it starts at 1: three
    // edges give ranks 1 to 3, or 0 to 3 when open.
    for (int rank = wire.IsClosed() ? 1 : 0; rank <= wire.GetNbEdges(); ++rank) {
      if (!passed.Insert(wire.GetVertex(rank)))
        faults_.Add(Kind::kNonManifold, *wire.GetVertex(rank), "is passed twice");
    }
  }

  void CheckShell(const VekShell& shell) {
    struct Uses {
      int first_face = 0, count = 0, balance = 0;
    };
    VekOrderedMap<const VekEdge*, Uses> uses;
    VekDisjointSets pieces;
    // Starts with each face as its own piece and drops by one for each union that joins two. The
    // six faces of a box take five such unions to reach 1.
    int piece_count = shell.GetNbFaces();
    for (const auto [face, sign] : shell.GetOrientedFaces()) {
      const int index = pieces.Add();
      for (const auto [edge, side] : face->GetOrientedEdges()) {
        Uses& use = uses[edge];
        if (use.count++ == 0) use.first_face = index;
        // Faces that agree on the outside pass a shared edge in opposite directions, so +1 and -1
        // cancel; 2 or -2 means that they disagree.
        use.balance += sign * side;
        piece_count -= pieces.Unite(use.first_face, index);
      }
    }
    if (piece_count > 1) faults_.Add(Kind::kDisconnected, shell, "is a shell in ", piece_count, " pieces");
    bool is_closed = shell.GetNbFaces() > 0;
    for (const auto& [edge, use] : uses) {
      if (use.count > 2) faults_.Add(Kind::kNonManifold, *edge, "bounds ", use.count, " faces of one shell");
      if (use.count == 2 && use.balance != 0)
        faults_.Add(Kind::kOrientation, *edge, "joins faces that disagree on the outside");
      // As `VekShell::IsClosed` tells it, from the uses counted here.
      if (use.count == 1 && !edge->IsPole()) is_closed = false;
    }
    closed_shells_.emplace(&shell, is_closed);
  }

  bool IsClosed(const VekShell& shell) const {
    // Shells that `CheckShell` has not seen are asked directly.
    const auto found = closed_shells_.find(&shell);
    return found != closed_shells_.end() ? found->second : shell.IsClosed();
  }

  void CheckLump(const VekLump& lump, bool can_integrate) {
    for (const VekVolume* volume : lump.GetVolumes()) {
      for (const VekShell* shell : volume->GetShells()) {
        if (!IsClosed(*shell)) {
          faults_.Add(Kind::kOpenSolid, *volume, "has a shell with ", shell->GetFreeEdges().size(), " free edges");
        } else if (can_integrate) {
          // An open shell has no enclosed volume, and faulty faces cannot be relied on for an
          // integral.
          CheckOutward(*volume, lump.GetOrientationOf(*volume), *shell);
        }
      }
    }
  }

  void CheckOutward(const VekVolume& volume, VekOrientation sign, const VekShell& shell) {
    // A point on the shell itself, which also serves below as the sample that places a void. The
    // structure check has made sure that the shell has a face and the face a loop.
    const VekMathPoint origin = shell.GetFace(1)->GetOuterLoop()->GetStartPoint();
    // Only the sign counts: a coarse estimate tells it unless it is near nought, where the faces are measured.
    const vek::modeling::Enclosure estimate = vek::modeling::EstimateEnclosure(shell, origin, estimate_start_);
    double enclosed = sign * estimate.volume;
    if (!estimate.IsSignSure()) {
      enclosed = 0;
      for (const auto [face, side] : shell.GetOrientedFaces()) {
        // The cones from one apex to the faces of a closed shell add up to its signed volume. For
        // a unit cube seen from a corner, three faces give 0 and three give 1/3.
        enclosed += sign * side * vek::modeling::IntegrateFace(*face, origin).cone.amount;
      }
    }
    // Voids count as negative, so an outer shell of 8 with a void of 1 adds up to 7.
    enclosed_total_ += enclosed;
    if (&shell == volume.GetOuterShell()) {
      // Zero and NaN are faults too.
      if (!(enclosed > 0)) faults_.Add(Kind::kOrientation, volume, "is inside out");
      return;
    }
    if (!(enclosed < 0)) faults_.Add(Kind::kOrientation, volume, "has a void whose normals point into the matter");
    // One point stands for the whole void, and the bounding box for the outer shell.
    if (!volume.GetOuterShell()->GetBoundingBox().IsContaining(origin, max_gap_)) {
      faults_.Add(Kind::kStructure, volume, "has a void outside its outer shell");
    }
  }

  const VekBody& body_;
  vek::modeling::EstimateStart estimate_start_;
  double resolution_;
  // The largest gap accepted: the factory's coarse length unless the caller gives one.
  double max_gap_;
  double enclosed_total_ = 0;
  FaultList faults_;
  vek::topology::MembersAlong members_along_;                ///< each edge meets two vertices
  std::unordered_map<const VekShell*, bool> closed_shells_;  ///< looked up only, never walked
};

// A damaged stream can still hold well-formed objects that make no sound body.
void CheckReadBody(const VekGeometry& object) {
  std::vector<VekBodyFault> faults;
  // Whatever the check throws on damaged data is turned into a read failure.
  try {
    faults = VekCheckBody(static_cast<const VekBody&>(object));
  } catch (...) {
    VekObjectReader::Fail("a body cannot be checked");
  }
  if (!faults.empty()) VekObjectReader::Fail(VekText("a body is broken: ", faults.front().message));
}

// Exists for the side effect of its initializer, which registers the check under the type of
// `VekBody`; the unchecked cast above relies on that.
[[maybe_unused]] const bool kReadBodiesAreChecked = VekObjectReader::RegisterCheck(VekBody::kType, &CheckReadBody);

}  // namespace

std::vector<VekBodyFault> VekCheckBody(const VekBody& body, std::optional<double> max_gap) {
  return BodyChecker(body, max_gap, false).Run();
}

std::vector<VekBodyFault> VekCheckBody(const VekBody& body, std::optional<double> max_gap, double& enclosed) {
  BodyChecker checker(body, max_gap, true);
  std::vector<VekBodyFault> faults = checker.Run();
  // With faults, the sum may lack shells that were skipped, so 0 is returned instead.
  enclosed = faults.empty() ? checker.Enclosed() : 0;
  return faults;
}
