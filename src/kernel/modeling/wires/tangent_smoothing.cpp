#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/wires/segmentation.h>
#include <vek/modeling/wires/tangent_smoothing.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"

using namespace vek::modeling;

namespace {

using Edges = std::vector<VekOrientedEdge>;

Edges Reversed(Edges edges) {
  std::ranges::reverse(edges);
  for (VekOrientedEdge& edge : edges) edge = edge.Reversed();
  return edges;
}

/// The edges that lead from a vertex of a wire, forwards or backwards, to its end or to the vertex `stop`.
Edges WalkFrom(const VekWire& wire, const VekVertex& start, bool forwards, const VekVertex* stop) {
  Edges edges = wire.GetOrientedEdges().ToVector();
  if (!forwards) edges = Reversed(std::move(edges));
  const auto find_leaving = [&](const VekVertex* vertex) {
    return std::ranges::find(edges, vertex,
                             [](const VekOrientedEdge& edge) { return edge->GetStartVertex(edge.orientation); });
  };
  const auto first = find_leaving(&start);
  if (wire.IsClosed()) {
    std::ranges::rotate(edges, first);
  } else {
    edges.erase(edges.begin(), first);
  }
  if (stop != &start) edges.erase(find_leaving(stop), edges.end());
  return edges;
}

/// A reference, with the point at which it meets the wire.
struct Contact {
  const VekBody* reference;
  const VekBody* point;
  int trim_mode;
};

class Joiner {
 public:
  Joiner(VekGeoFactory& factory, const VekTopData& top_data, const VekWire& wire, std::vector<Contact> contacts)
      : factory_(factory), top_data_(top_data), wire_(wire), contacts_(std::move(contacts)) {}

  VekBody& Join() {
    const bool is_shared = contacts_.size() == 2 && contacts_[0].reference == contacts_[1].reference;
    if (is_shared) {
      Cut(contacts_);
    } else {
      for (const Contact& contact : contacts_) Cut({contact});
    }
    // A closed reference that leads from one end to the other is needed once.
    if (is_shared && !tail_.empty() && tail_ == Reversed(head_)) head_.clear();
    Edges edges = Reversed(head_);
    std::ranges::copy(wire_.GetOrientedEdges(), std::back_inserter(edges));
    std::ranges::copy(tail_, std::back_inserter(edges));
    return *VekBody::Create(Rebuild(edges));
  }

 private:
  void Cut(const std::vector<Contact>& contacts) {
    std::vector<const VekBody*> points;
    for (const Contact& contact : contacts) points.push_back(contact.point);
    const auto cutter = CreateHybSegmentation(factory_, top_data_, *contacts.front().reference, points);
    const VekBody& cut = cutter->RunForResult();
    std::vector<const VekVertex*> joints;
    for (const VekBody* point : points) joints.push_back(cutter->GetCorrespondingCell(*point->GetVertices().front()));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
      for (const VekWire* reference : cut.GetWires()) {
        if (reference->Contains(*joints[i]))
          Attach(*reference, *joints[i], joints[joints.size() - 1 - i], contacts[i].trim_mode);
      }
    }
    if (VekNoxJournalList* journal = top_data_.GetJournal()) {
      for (const VekEdge* edge : cut.GetEdges()) {
        const auto is_it = [&](const VekOrientedEdge& kept) { return kept.cell == edge; };
        if (std::ranges::none_of(head_, is_it) && std::ranges::none_of(tail_, is_it)) journal->ReportDeletion(edge);
      }
    }
  }

  void Attach(const VekWire& reference, const VekVertex& joint, const VekVertex* stop, int trim_mode) {
    const double to_start = joint.GetPosition().DistanceTo(wire_.GetStartPoint());
    const double to_end = joint.GetPosition().DistanceTo(wire_.GetEndPoint());
    if (std::min(to_start, to_end) > factory_.GetTolerance().CoarseLength()) {
      VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "the wire does not end at the point of its reference");
    }
    const VekMathVector onwards = to_start < to_end ? -wire_.GetStartTangent() : wire_.GetEndTangent();
    const int rank = *reference.GetIndexOfVertex(joint);
    const VekOrientedEdge next = reference.GetOrientedEdge(std::min(rank + 1, reference.GetNbEdges()));
    const VekMathVector forwards = next->GetTangent(next->GetParamAt(joint), next.orientation);
    (to_start < to_end ? head_ : tail_) = WalkFrom(reference, joint, forwards.Dot(onwards) * trim_mode > 0, stop);
  }

  /// New edges on the same curves, since the given ones do not share their vertices.
  VekWire& Rebuild(const Edges& edges) const {
    const VekMathPoint end = edges.back()->GetEndPoint(edges.back().orientation);
    const bool is_closed =
        end.DistanceTo(edges.front()->GetStartPoint(edges.front().orientation)) <= factory_.GetResolution();
    VekWire& wire = *VekWire::Create(factory_);
    for (const auto& [edge, sign] : edges) {
      const bool is_last = wire.GetNbEdges() + 1 == std::ssize(edges);
      VekEdge& copy = *VekEdge::Create(*edge->GetCurve(), edge->GetStartParam(sign), edge->GetEndParam(sign),
                                       wire.GetNbEdges() > 0 ? wire.GetEndVertex() : nullptr,
                                       is_last && is_closed && edges.size() > 1 ? wire.GetStartVertex() : nullptr);
      InheritSupports(copy, *edge);
      wire.AddCell(copy);
      if (VekNoxJournalList* journal = top_data_.GetJournal()) {
        journal->ReportModification(edge, copy);
        for (const VekOrientation side : {1, -1})
          journal->ReportModification(edge->GetStartVertex(sign * side), copy.GetStartVertex(side));
      }
    }
    return wire;
  }

  VekGeoFactory& factory_;
  VekTopData top_data_;
  const VekWire& wire_;
  std::vector<Contact> contacts_;
  Edges head_;  ///< Away from the start of the wire.
  Edges tail_;  ///< Away from its end.
};

}  // namespace

VekBody* VekDoSmoothTgts(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wire,
                         const VekBody* first_reference, const VekBody* first_point, const VekBody* second_reference,
                         const VekBody* second_point, int first_trim_mode, int second_trim_mode) {
  if (!wire.GetSingleWire() || wire.GetSingleWire()->IsClosed())
    ThrowInvalidType("only one open wire can be continued");
  std::vector<Contact> contacts;
  for (const Contact& contact : {Contact{first_reference, first_point, first_trim_mode},
                                 Contact{second_reference, second_point, second_trim_mode}}) {
    if (!contact.reference || contact.trim_mode == 0) continue;
    if (!contact.point || contact.point->GetDimension() != 0) ThrowInvalidType("a reference comes without its point");
    contacts.push_back(contact);
  }
  VekFactoryScope scope(factory);
  VekNoxJournalList journal;
  VekBody& result = Joiner(factory, top_data.WithJournal(top_data.GetJournal() ? &journal : nullptr),
                           *wire.GetSingleWire(), std::move(contacts))
                        .Join();
  result.Complete();
  if (top_data.GetJournal()) top_data.GetJournal()->InsertJournal(journal);
  return scope.Keep(&result);
}
