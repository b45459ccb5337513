/*
 * Vets the profiles and guides of a sweep before it runs, giving back an error located on the
 * offending body, or null when nothing is found. Bodies are first reduced to composite curves, one
 * per wire, and the tests for crossings work on those. To find where a curve crosses itself, its
 * arcs are cut into pieces that bend little, and the pieces are intersected pair by pair behind a
 * box test. Contact between separate profiles is graded instead of reported as an error.
 */
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/extrusion/operand_checker.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace {

// A body of dimension 2 is replaced by the wires of its boundary, so a shell without a boundary
// yields an empty list, which CheckProfile turns into an error.
std::vector<VekFrFCompositeCurveRef> ListCurves(const VekBody& body) {
  const VekFactoryScope scope(body.GetFactory());
  std::vector<VekWire*> wires = body.GetWires();
  if (body.GetDimension() == 2)
    wires = VekCreateTopBoundary(body.GetFactory(), VekTopData(), body)->RunForResult().GetWires();
  std::vector<VekFrFCompositeCurveRef> curves;
  for (const VekWire* wire : wires) {
    std::vector<VekOrientedEdge> edges;
    for (const VekOrientedEdge edge : wire->GetOrientedEdges()) edges.push_back(edge);
    curves.push_back(CreateCompositeCurve(edges, wire->IsClosed()));
  }
  return curves;
}

// A stretch that turns too little to cross itself.
struct Piece {
  VekFrFCompositeCurveRef curve;
  VekMathBox box;
};

// Sums the angles between 33 evenly spaced tangents, so bends in opposite directions add up
// instead of cancelling, and an S counts both of its turns.
double MeasureTurning(const VekFrFArc& arc) {
  constexpr int kSamples = 32;
  double turning = 0;
  VekMathVector before = arc.EvalTangent(arc.limits.low);
  for (int i = 1; i <= kSamples; ++i) {
    const VekMathVector tangent = arc.EvalTangent(arc.limits.low + arc.limits.Span() * i / kSamples);
    turning += before.GetAngleTo(tangent);
    before = tangent;
  }
  return turning;
}

// Halves the parameter range until a piece turns less than a quarter turn or the depth runs out: a
// circular arc of 300 degrees goes to 150, then 75, giving four pieces.
void CutIntoPieces(const VekFrFArc& arc, int depth_left, std::vector<Piece>& pieces) {
  if (depth_left == 0 || MeasureTurning(arc) < VekPI / 2) {
    const VekFrFCompositeCurveRef curve = CreateCompositeCurve({arc});
    pieces.push_back({curve, curve->GetBox()});
    return;
  }
  const double middle = (arc.limits.low + arc.limits.high) / 2;
  std::array<VekFrFArc, 2> halves = {arc, arc};
  halves[0].limits.high = halves[1].limits.low = middle;
  // Pieces must come out in the running direction of the curve, since FindSelfCrossing takes
  // neighbours in the list to be joined end to start.
  if (arc.orientation < 0) std::swap(halves[0], halves[1]);
  for (const VekFrFArc& half : halves) CutIntoPieces(half, depth_left - 1, pieces);
}

std::optional<VekMathPoint> FindSelfCrossing(const VekFrFCompositeCurve& curve) {
  constexpr int kDepth = 12;
  const double resolution = curve.GetTolerance().Resolution();
  std::vector<Piece> pieces;
  for (const VekFrFArc& arc : curve.GetArcs()) CutIntoPieces(arc, kDepth, pieces);
  // Each pair is visited once and no piece is tested against itself, which relies on the small
  // turning of a piece.
  for (std::size_t j = 1; j < pieces.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      if (!pieces[i].box.IsIntersecting(pieces[j].box, resolution)) continue;
      for (const VekFrFCCvApproach& meeting : VekFrFIntersectionCCvCCv(*pieces[i].curve, *pieces[j].curve)) {
        const VekMathPoint point = pieces[i].curve->EvalPoint(meeting.first);
        const auto is_at = [&](const VekMathPoint& junction) {
          return point.DistanceTo(junction) <= curve.GetTolerance().CoarseLength();
        };
        // Neighbours share a point by construction, and so do the first and last pieces of a
        // closed curve. Only a meeting at that very point is excused; the same two pieces meeting
        // elsewhere still count. With two pieces in a closed curve, both excuses apply to the one
        // pair.
        const bool is_junction = i + 1 == j && is_at(pieces[i].curve->GetEndPoint());
        const bool is_closure = curve.IsClosed() && i == 0 && j + 1 == pieces.size() && is_at(curve.GetStartPoint());
        if (!is_junction && !is_closure) return point;
      }
    }
  }
  return std::nullopt;
}

VekRef<VekError> Located(const char* key, std::string message, VekBody& body) {
  const VekRef<VekError> error = VekMakeRef<VekTopOpInError>(key, std::move(message));
  error->Locate({&body});
  return error;
}

VekRef<VekError> FindAutoIntersection(VekBody& body, const char* key, const char* role) {
  const std::vector<VekFrFCompositeCurveRef> curves = ListCurves(body);
  for (std::size_t j = 0; j < curves.size(); ++j) {
    std::optional<VekMathPoint> point = FindSelfCrossing(*curves[j]);
    // Between different curves of one body any meeting counts, even at their ends, unlike the
    // joints within a curve.
    for (std::size_t i = 0; i < j && !point; ++i) {
      const std::vector<VekFrFCCvApproach> meetings = VekFrFIntersectionCCvCCv(*curves[i], *curves[j]);
      if (!meetings.empty()) point = curves[i]->EvalPoint(meetings.front().first);
    }
    if (point)
      return Located(key, VekText("the ", role, " crosses itself at (", point->x, ", ", point->y, ", ", point->z, ")"),
                     body);
  }
  return nullptr;
}

// A closed curve has no ends, so touching one is graded as a crossing.
bool IsAtAnEnd(const VekFrFCompositeCurve& curve, const VekFrFCCvParam& place) {
  return !curve.IsClosed() && (curve.AreEqual(place, curve.GetStart()) || curve.AreEqual(place, curve.GetEnd()));
}

}  // namespace

VekRef<VekError> VekTopExtrudeOperandChecker::CheckProfile(int index) const {
  VekBody& profile = *profiles_.at(index);
  const bool is_sweepable = profile.IsHomogeneous() && (profile.GetDimension() == 1 || profile.GetDimension() == 2);
  if (is_sweepable && !ListCurves(profile).empty()) return nullptr;
  return Located("TopOpInSweepInvalidProfile_ERR_7006", "a profile must be wires or open shells", profile);
}

bool VekTopExtrudeOperandChecker::IsProfilePlanar(int index) const {
  std::vector<VekFrFArc> arcs;
  for (const VekFrFCompositeCurveRef& curve : ListCurves(*profiles_.at(index)))
    arcs.insert(arcs.end(), curve->GetArcs().begin(), curve->GetArcs().end());
  // The arcs of all curves are tested together, so two flat loops in different planes are not
  // planar; a profile without arcs counts as planar.
  return arcs.empty() || CreateCompositeCurve(std::move(arcs))->FindPlane();
}

VekRef<VekError> VekTopExtrudeOperandChecker::FindProfileAutoIntersection(int index) const {
  return FindAutoIntersection(*profiles_.at(index), "TopOpInSweepAutoIntersectingProfile", "profile");
}

VekTopExtrudeOperandChecker::Contact VekTopExtrudeOperandChecker::AreProfilesIntersecting() const {
  Contact worst = Contact::kApart;
  std::vector<Piece> earlier;
  for (const VekBody* profile : profiles_) {
    // Fixed before the curves of this profile are added, so they are compared with earlier
    // profiles only, never with each other.
    const std::size_t count_before = earlier.size();
    for (const VekFrFCompositeCurveRef& curve : ListCurves(*profile)) {
      const VekMathBox box = curve->GetBox();
      for (const Piece& other : std::span(earlier).first(count_before)) {
        if (!other.box.IsIntersecting(box, curve->GetTolerance().Resolution())) continue;
        for (const VekFrFCCvApproach& meeting : VekFrFIntersectionCCvCCv(*other.curve, *curve)) {
          // One meeting away from an end settles the answer, while end-to-end contact is
          // remembered as the search goes on.
          if (!IsAtAnEnd(*other.curve, meeting.first) || !IsAtAnEnd(*curve, meeting.second)) return Contact::kCrossing;
          worst = Contact::kTouching;
        }
      }
      earlier.push_back({curve, box});
    }
  }
  return worst;
}

VekRef<VekError> VekTopExtrudeOperandChecker::CheckGuide(int index) const {
  VekBody& guide = *guides_.at(index);
  if (!guide.IsEmpty() && guide.IsHomogeneous() && !guide.IsPolyhedral()) return nullptr;
  return Located("TopOpInSweepInvalidCenterCurve_ERR_7003", "a guide must be wires, a point or a support", guide);
}

VekRef<VekError> VekTopExtrudeOperandChecker::FindGuideAutoIntersection(int index) const {
  VekBody& guide = *guides_.at(index);
  // Only guides of dimension 1 are searched; others pass with null.
  return guide.GetDimension() == 1 ? FindAutoIntersection(guide, "TopOpInSweepAutoIntersectingGuide", "guide")
                                   : nullptr;
}
