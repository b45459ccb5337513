#pragma once

#include <vek/topology/body.h>
#include <vek/topology/journal/journal_item.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// How much of a body was found on its support.
enum class VekLayDownDiagnostic {
  kNone = 301,         ///< Nothing: the result is empty.
  kAlreadyLaid = 302,  ///< All of it was linked to the support before: the result shares its domains.
  kComplete = 303,
  kPartial = 304,  ///< The result holds the parts that are on the support.
};

/// Lays points and wires on the faces or the wires of a support that they follow within a tolerance. Neither input is
/// changed, no curve moves, and the result is always a new body.
///
/// Wires keep their order and direction, and are cut wherever they pass from one cell of the support to another. Every
/// edge and vertex of the result is linked to the one cell that carries it (`VekCell::GetSupport`). An edge keeps its
/// curve as reference and gains a p-curve on its face, or on both faces where it runs along their common edge; a vertex
/// gains a point on each face and edge curve that carries it.
///
/// The journal leads from each input cell to its pieces, and from a cut edge and the support cell that cuts it to the
/// new vertex.
class VEK_API VekLayDownOperator final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekLayDownOperator, VekTopOperator);

  VekLayDownOperator(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekBody& support);

  /// The largest distance from the support; the resolution by default, and never less.
  void SetTolerance(double tolerance) { tolerance_ = tolerance; }

  /// How the journal leads from an input cell to its pieces: by creation (the default) or by modification.
  void SetJournalType(VekJournalItemType type) { journal_type_ = type; }

  /// `kNone` before a run.
  VekLayDownDiagnostic GetDiagnostic() const { return diagnostic_; }
  bool IsCompletelyLaidDown() const {
    return diagnostic_ == VekLayDownDiagnostic::kAlreadyLaid || diagnostic_ == VekLayDownDiagnostic::kComplete;
  }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> body_;
  VekRef<const VekBody> support_;
  double tolerance_ = 0;
  VekJournalItemType journal_type_ = VekJournalItemType::kCreation;
  VekLayDownDiagnostic diagnostic_ = VekLayDownDiagnostic::kNone;
};

VEK_API std::unique_ptr<VekLayDownOperator> VekCreateTopLayDown(VekGeoFactory& factory, const VekTopData& top_data,
                                                                const VekBody& body, const VekBody& support);

/// A lay-down whose tolerance is by default the coarse length, for a wire that was computed near its support.
VEK_API std::unique_ptr<VekLayDownOperator> VekCreateTopPoseSur(VekGeoFactory& factory, const VekTopData& top_data,
                                                                const VekBody& body, const VekBody& support);
