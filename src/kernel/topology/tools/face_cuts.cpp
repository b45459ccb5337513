/*
 * Finds where an edge crosses from one part of a face to another. FindContacts collects candidate
 * parameters by intersecting the edge's p-curve with the trims; FindFaceCuts then asks
 * LocateStretch which cell carries each stretch between them and keeps the parameters where the
 * cell changes.
 */
#include "topology/tools/face_cuts.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/intersection.h>

#include "topology/model/checks.h"

namespace vek::topology {
namespace {

/// The ends of the edge, and every parameter at which it meets the border, rising.
std::vector<VekCrvParam> FindContacts(const VekEdge& edge, const VekFace& face) {
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span) ThrowIncomplete(edge, "has no p-curve on the face that is to split it");
  const double resolution = edge.GetFactory().GetResolution();
  const VekMathBox box = span->curve->GetBox(span->GetLimits());

  // Both ends are always present, so there is at least one stretch. Duplicates are left in, and
  // FindFaceCuts skips the empty stretches they make.
  std::vector<VekCrvParam> contacts = {edge.GetLimits().low, edge.GetLimits().high};
  const auto add = [&](VekCrvParam param) {
    contacts.push_back(edge.GetLimits().Clamp(edge.GetCurve()->FromMember(*span->curve, param)));
  };
  for (const VekTrimLoop& loop : face.GetTrimLoops()) {
    for (const VekTrim& trim : loop) {
      if (trim.edge->IsPole() || !box.IsIntersecting(trim.span.curve->GetBox(trim.span.GetLimits()), resolution))
        continue;
      const VekCurveCurveIntersection met =
          VekCreateIntersection(*span->curve, span->GetLimits(), *trim.span.curve, trim.span.GetLimits(), resolution);
      for (const auto& point : met.points) add(point.first_param);
      for (const auto& overlap : met.overlaps) {
        // Both ends of an overlap are contacts, so a part that runs along the border becomes a
        // stretch of its own.
        add(overlap.first_limits.low);
        add(overlap.first_limits.high);
      }
    }
  }
  std::ranges::sort(contacts);
  return contacts;
}

}  // namespace

std::vector<VekCrvParam> FindFaceCuts(const VekEdge& edge, const VekFace& face, const VekFaceClassifier& classifier) {
  const std::vector<VekCrvParam> contacts = FindContacts(edge, face);
  std::vector<VekCrvParam> cuts;
  std::optional<VekCell*> carrier;
  for (std::size_t i = 1; i < contacts.size(); ++i) {
    const VekCrvLimits stretch{contacts[i - 1], contacts[i]};
    const VekMathPoint middle = edge.GetPoint(stretch.Middle());
    // Compares with the middle, as the ends of a closed stretch coincide however long it is. A
    // skipped stretch leaves the carrier unchanged.
    if (middle.DistanceTo(edge.GetPoint(stretch.low)) <= edge.GetFactory().GetResolution()) continue;
    VekCell* next = LocateStretch(edge, stretch, face, classifier).cell;
    // For contacts 0, 3, 7, 10 whose stretches lie inside, inside and outside, 3 is a mere touch
    // and only 7 is a cut. The first stretch just sets the carrier, so the start of the edge is
    // not reported.
    if (carrier && *carrier != next) cuts.push_back(stretch.low);
    carrier = next;
  }
  return cuts;
}

// The stretch may touch the border anywhere, so one probe off the border outweighs those on it.
VekFaceLocation LocateStretch(const VekEdge& edge, const VekCrvLimits& stretch, const VekFace& face,
                              const VekFaceClassifier& classifier) {
  const VekFaceLocation middle = classifier.Locate(face.GetParamOn(edge, stretch.Middle()));
  if (middle.position != VekFacePosition::kOnBorder) return middle;
  // The uneven fractions make it unlikely that evenly spaced touches hit every probe. If all of
  // them are on the border, the answer of the middle stands.
  for (const double fraction : {0.31, 0.73, 0.11, 0.91}) {
    const VekFaceLocation other = classifier.Locate(face.GetParamOn(edge, stretch.At(fraction)));
    if (other.position != VekFacePosition::kOnBorder) return other;
  }
  return middle;
}

}  // namespace vek::topology
