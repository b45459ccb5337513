#pragma once

#include <vek/base/export.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/topology/journal/journal_item.h>
#include <vek/topology/operator/top_operator.h>

/// Turns p-curves on a face's surface into wires that stay on the face. The curves are first trimmed or extended at
/// their junctions (`VekAutoIntersect`, in place); what lies off the face is then dropped, and a new wire starts
/// wherever the chain is broken. The result is left open to edits.
///
/// `Run` returns -999 without a factory or a curve, or without a face when it is to relimit.
class KORVEX_API VekRelimiteurTopo final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekRelimiteurTopo, VekTopOperator);

  static constexpr int kMissingInput = -999;

  VekRelimiteurTopo(VekGeoFactory* factory, const VekTopData* top_data, VekFace* face, VekCurve* curve);
  VekRelimiteurTopo(VekGeoFactory* factory, const VekTopData* top_data, VekFace* face, VekFrFCompositeCurve* curve);
  ~VekRelimiteurTopo() override;

  /// The journal to report to; that of the top data is not used. It needs `ListOfEdges`.
  void SetJournal(VekNoxJournalList* journal) { journal_ = journal; }
  /// The edges that the reports start from, one for each curve.
  void ListOfEdges(VekEdge* const* edges, int count);
  /// The type of the reports of pieces and of the two ends, and the number, unless 0, that those of pieces carry.
  void SetReportInfo(VekJournalItemType type, int number);
  /// A body to add the wires to, in place of a new one.
  void SetTargetBody(VekBody* body);
  /// With 0, each curve gives one whole edge.
  void SetRelimitOnFace(int relimit) { relimit_on_face_ = relimit != 0; }

  /// Null when nothing was kept and there is no target body.
  VekBody* GetResult() override;
  using VekTopOperator::GetResult;
  int GetNumberOfWireCreated() const { return wire_count_; }

  /// Joins the end of `a` to the start of `b`, each as run with its sign. False when they are apart.
  unsigned char MergeVertex(VekEdge* a, VekEdge* b, int sign_a, int sign_b);

 private:
  struct Piece;
  class Chainer;

  int RunOperator() override;
  std::vector<Piece> CutIntoPieces() const;

  VekFrFCompositeCurveRef curve_;
  VekRef<VekFace> face_;
  VekRef<VekBody> target_;
  VekNoxJournalList* journal_ = nullptr;
  std::vector<VekRef<VekEdge>> edges_;
  VekJournalItemType report_type_ = VekJournalItemType::kCreation;
  int report_number_ = 0;
  bool relimit_on_face_ = true;
  int wire_count_ = 0;
};
