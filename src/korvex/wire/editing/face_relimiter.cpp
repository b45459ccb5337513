/*
 * Turns a composite curve into wires, on request cut where it crosses a face. RunOperator first
 * lets VekAutoIntersect mend the curve, then CutIntoPieces makes edges in the order of travel, and
 * the Chainer joins neighbours into wires, starting a new one at a gap or a dropped piece. The
 * wires go into the target body if there is one, otherwise into a new body. With a journal set,
 * the edges given to ListOfEdges serve as the origins of what is reported.
 */
#include <korvex/wire/face_relimiter.h>

#include <korvex/wire/auto_intersect.h>
#include <korvex/wire/wire_reports.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

/// A piece of one curve, in the direction of travel.
struct VekRelimiteurTopo::Piece {
  VekOrientedEdge edge;
  // Indexes the arcs of the curve and, for reports, the list of edges.
  int curve_index = 0;
  bool is_kept = true;
};

/// Chains the kept pieces into wires. It reports to a journal of its own, so that a failure leaves the caller's alone.
class VekRelimiteurTopo::Chainer {
 public:
  explicit Chainer(VekRelimiteurTopo& owner) : owner_(owner) {}

  // Expects the pieces in the order of travel. A run of dropped pieces reports one break, at the
  // first, because is_under_way_ is false for the others.
  void Add(const Piece& piece) {
    if (piece.is_kept) {
      Append(piece);
    } else if (is_under_way_) {
      ReportBreak(piece, EndOf(*last_));
      is_under_way_ = false;
    }
  }

  /// Closes a single wire if asked to and if its ends meet, then reports the end of the run.
  void Finish(bool close) {
    if (!last_) return;
    // A single wire of one edge has its own two ends joined. With several wires the last is not
    // linked to the first, even on a closed curve.
    if (close && wires_.size() == 1) Join(wires_[0].back(), wires_[0].front());
    // The end of the run is the start of the same edge travelled backwards.
    const VekOrientation backwards = -last_->edge.orientation;
    ReportOnVertices(&journal_, OriginOf(*last_), backwards, last_->edge.cell, backwards, owner_.report_type_);
  }

  const std::vector<std::vector<VekOrientedEdge>>& GetWires() const { return wires_; }
  const VekNoxJournalList& GetJournal() const { return journal_; }

 private:
  static VekVertex* StartOf(const Piece& piece) { return piece.edge->GetStartVertex(piece.edge.orientation); }
  static VekVertex* EndOf(const Piece& piece) { return piece.edge->GetEndVertex(piece.edge.orientation); }

  const VekEdge* OriginOf(const Piece& piece) const {
    // Without a journal the list of edges may be empty, so it must not be indexed.
    return owner_.journal_ ? owner_.edges_[piece.curve_index].Get() : nullptr;
  }

  bool Join(VekOrientedEdge before, VekOrientedEdge after) {
    return owner_.MergeVertex(before.cell, after.cell, before.orientation, after.orientation);
  }

  void ReportBreak(const Piece& piece, const VekVertex* vertex) {
    Report(&journal_, VekJournalItemType::kCreation, OriginOf(piece), vertex);
  }

  void Append(const Piece& piece) {
    const VekOrientation sign = piece.edge.orientation;
    if (!last_) ReportOnVertices(&journal_, OriginOf(piece), sign, piece.edge.cell, sign, owner_.report_type_);
    VekNoxJournalList::Info info;
    if (owner_.report_number_ != 0) info = VekNoxJournalInfo(owner_.report_number_);
    Report(&journal_, owner_.report_type_, OriginOf(piece), piece.edge.cell, info);

    // Join also merges the vertices, so it must not be tried across a dropped piece; the first
    // test prevents that. When the piece is under way, last_ is set.
    if (!is_under_way_ || !Join(last_->edge, piece.edge)) {
      // A gap reports both its sides. After a dropped piece Add has reported the end already, so
      // only the start follows; the very first piece reports neither.
      if (is_under_way_) ReportBreak(piece, EndOf(*last_));
      if (last_) ReportBreak(piece, StartOf(piece));
      wires_.emplace_back();
    }
    wires_.back().push_back(piece.edge);
    last_ = piece;
    is_under_way_ = true;
  }

  VekRelimiteurTopo& owner_;
  VekNoxJournalList journal_;
  std::vector<std::vector<VekOrientedEdge>> wires_;
  // Kept across dropped pieces, so that Finish can still report the end of the run.
  std::optional<Piece> last_;  // the last kept piece
  bool is_under_way_ = false;
};

// A null curve is passed on as null and refused in RunOperator.
VekRelimiteurTopo::VekRelimiteurTopo(VekGeoFactory* factory, const VekTopData* top_data, VekFace* face, VekCurve* curve)
    : VekRelimiteurTopo(factory, top_data, face,
                        curve ? CreateCompositeCurve({VekFrFArc::Of(*curve)}).Get() : nullptr) {}

VekRelimiteurTopo::VekRelimiteurTopo(VekGeoFactory* factory, const VekTopData* top_data, VekFace* face,
                                     VekFrFCompositeCurve* curve)
    : VekTopOperator(factory, top_data, VekBodyFreezeMode::kOff), curve_(curve), face_(face) {}

VekRelimiteurTopo::~VekRelimiteurTopo() = default;

void VekRelimiteurTopo::ListOfEdges(VekEdge* const* edges, int count) {
  // A null array or a negative count gives an empty list.
  edges_.assign(edges, edges + (edges ? std::max(count, 0) : 0));
}

void VekRelimiteurTopo::SetReportInfo(VekJournalItemType type, int number) {
  report_type_ = type;
  // With 0 the reports carry no number.
  report_number_ = number;
}

void VekRelimiteurTopo::SetTargetBody(VekBody* body) { target_ = body; }

VekBody* VekRelimiteurTopo::GetResult() { return target_ ? target_.Get() : VekTopOperator::GetResult(); }

// A sign of 1 means along the edge, any other value against it. The result is false just when the
// two vertices lie further apart than the resolution; with a null edge, vertex or factory it is
// true and nothing is merged.
unsigned char VekRelimiteurTopo::MergeVertex(VekEdge* a, VekEdge* b, int sign_a, int sign_b) {
  VekVertex* end = a ? a->GetEndVertex(sign_a == 1 ? kVekPositive : kVekNegative) : nullptr;
  VekVertex* start = b ? b->GetStartVertex(sign_b == 1 ? kVekPositive : kVekNegative) : nullptr;
  if (!end || !start || !GetFactory()) {
    VekNoxnull();
    return true;
  }
  if (end->GetPosition().DistanceTo(start->GetPosition()) > Factory().GetResolution()) return false;
  VekTopologicalOperator(Factory()).MergeVertices(*start, *end);
  return true;
}

int VekRelimiteurTopo::RunOperator() {
  wire_count_ = 0;
  if (!GetFactory() || !curve_ || (relimit_on_face_ && !face_)) {
    VekNoxnull();
    return Refuse(kMissingInput, "TopOpInNull",
                  !GetFactory() ? "the relimiter has no geometry factory"
                  : !curve_     ? "there is no curve to relimit"
                                : "relimiting on a face needs the face, and none was given");
  }
  // Each arc needs an edge as origin for the journal. Tested before the curve is altered below.
  if (journal_ && std::ssize(edges_) < curve_->GetNbCurves()) {
    VekThrowInput(VekKorvexInputError::kInvalidRequest, {"Report", "WithNoListOfEdges"});
  }
  // Changes the curve itself. A flat box of 3 by 4 has the diagonal 5, so arcs that fall short are
  // extended by 10.
  if (const auto error = VekAutoIntersect(&Factory(), &GetTopData(), curve_, 2 * curve_->GetBox().Diagonal()))
    error->Throw();

  Chainer chainer(*this);
  for (const Piece& piece : CutIntoPieces()) chainer.Add(piece);
  chainer.Finish(curve_->IsClosed());
  // When no piece is kept the run still succeeds, with a count of 0, no new body and nothing added
  // to the journal.
  if (chainer.GetWires().empty()) return 0;

  VekBody* body = target_ ? target_.Get() : VekBody::Create(Factory());
  for (const std::vector<VekOrientedEdge>& edges : chainer.GetWires())
    body->AddDomain(*VekWire::Create(Factory(), edges));
  // Left until the wires are built, so that an exception on the way adds nothing to the caller's
  // journal.
  if (journal_) journal_->InsertJournal(chainer.GetJournal());
  wire_count_ = static_cast<int>(chainer.GetWires().size());
  SetResult(body);
  return 0;
}

std::vector<VekRelimiteurTopo::Piece> VekRelimiteurTopo::CutIntoPieces() const {
  VekTopologicalOperator splitter(Factory());
  std::vector<Piece> pieces;
  for (int index = 0; index < curve_->GetNbCurves(); ++index) {
    const VekFrFArc& arc = curve_->GetArc(index);
    // Takes the limits as VekAutoIntersect left them, so neighbouring edges can meet.
    VekEdge* whole = VekEdge::Create(*arc.curve, arc.limits.low, arc.limits.high);
    std::vector<VekEdgePiece> parts =
        relimit_on_face_ ? splitter.SplitEdge(*whole, *face_) : std::vector{VekEdgePiece{whole}};
    // The parts must follow the travel, not the curve: p1, p2, p3 become p3, p2, p1 on a reversed
    // arc. Otherwise Chainer would compare ends that do not touch.
    if (arc.orientation < 0) std::ranges::reverse(parts);
    for (const VekEdgePiece& part : parts) {
      if (relimit_on_face_) CleanerFace2(face_, part.edge, &splitter);
      // Anything not outside is kept, which includes parts on the border of the face. Dropped
      // parts are passed on too, as Chainer needs them to see the break.
      pieces.push_back({{part.edge, arc.orientation}, index, part.position != VekFacePosition::kOutside});
    }
  }
  return pieces;
}
