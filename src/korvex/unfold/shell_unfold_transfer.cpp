#include <korvex/curve/clean_curve.h>
#include <korvex/services/operator_ids.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <korvex/unfold/unfolded_shell_tracking_attribute.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/laydown/position_pt_face.h>
#include <vek/modeling/unfold/face_flat_map.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <optional>
#include "unfold/transfer_frames.h"
#include "unfold/transfer_pieces.h"

namespace korvex::unfold {
namespace {

[[noreturn]] void ThrowNotOnSkin(const std::string& why) {
  VekThrow<VekTopOpInError>("TopOpInLayDownNotOnSkin_ERR_6450", why);
}

/// The single shell of a body, or "TopOpInFrFSUInvalidSkin_ERR_7672".
VekShell& SingleShell(const VekBody& body) {
  VekShell* shell = body.GetNbDomains() == 1 ? body.GetSingleShell() : nullptr;
  if (!shell)
    VekThrow<VekTopOpInError>("TopOpInFrFSUInvalidSkin_ERR_7672", "a body to transfer between is not one shell");
  return *shell;
}

}  // namespace

class ShellUnfoldTransfer final : public VekTopShellUnfoldTransfer {
 public:
  ShellUnfoldTransfer(VekGeoFactory* factory, const VekTopData* top_data, VekBody& folded, VekBody& flat,
                      const std::vector<VekFace*>& folded_faces, const std::vector<VekFace*>& flat_faces)
      : VekTopShellUnfoldTransfer(factory, top_data), folded_(&folded), flat_(&flat) {
    for (VekFace* face : folded_faces) folded_faces_.emplace_back(face);
    for (VekFace* face : flat_faces) flat_faces_.emplace_back(face);
    maps_.resize(folded_faces_.size());
  }

  void SetTransfertTolerance(double tolerance) override { transfer_tolerance_ = tolerance; }
  void SetClean(unsigned char clean) override { clean_ = clean != 0; }
  void SetAssemblyTolerance(double tolerance) override { assembly_tolerance_ = tolerance; }
  void SetFlattenerMode(unsigned char on) override { flattener_mode_ = on != 0; }
  int IsInputShellFlattenedInputBody() const override {
    const auto* tracking = static_cast<const VekUnfoldedShellTrackingAttribute*>(
        flat_->GetAttribute(VekUnfoldedShellTrackingAttribute::GetId()));
    if (!tracking) return -1;
    return static_cast<VekTag>(tracking->GetUnfoldedShellTag()) == folded_->GetPersistentTag() ? 1 : 0;
  }

  int RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) override;
  int RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results, VekNoxJournalList* journal,
                  unsigned char reverse) override;

 protected:
  int RunOperator() override {
    VekThrow<VekTopOpIntError>("TopOpIntNotImplemented", "the transfer runs through RunTransfer");
  }
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputObject(folded_.Get());
    AddInputObject(flat_.Get());
  }

 private:
  const VekFaceFlatMap& MapOf(std::size_t index);
  /// Whether the middle of an edge lies on face `index` of the source side, whose surface carries it.
  bool HoldsMiddle(const VekFace& face, const VekEdge& edge, std::size_t index, bool reverse);
  VekBody& Transfer(VekBody& wire, VekNoxJournalList* journal, bool reverse);

  VekRef<VekBody> folded_, flat_;
  std::vector<VekRef<VekFace>> folded_faces_, flat_faces_;
  friend void SetTransferFrames(VekTopShellUnfoldTransfer& service, std::vector<VekMathAxis> frames);

  std::vector<std::unique_ptr<VekFaceFlatMap>> maps_;
  std::vector<VekMathAxis> frames_;  // known placements of the developments, one a face, or none
  std::map<std::pair<std::size_t, bool>, std::unique_ptr<VekPositionPtFaceOperator>> classifiers_;
  double transfer_tolerance_ = -1;
  double assembly_tolerance_ = -1;
  bool clean_ = true;
  bool flattener_mode_ = false;
};

const VekFaceFlatMap& ShellUnfoldTransfer::MapOf(std::size_t index) {
  if (!maps_[index]) {
    const double tolerance = 10 * Factory().GetResolution();
    if (index < frames_.size()) {
      maps_[index] = std::make_unique<VekFaceFlatMap>(*folded_faces_[index], frames_[index], tolerance / 100);
    } else {
      maps_[index] = std::make_unique<VekFaceFlatMap>(*folded_faces_[index], *flat_faces_[index], tolerance);
    }
  }
  return *maps_[index];
}

void SetTransferFrames(VekTopShellUnfoldTransfer& service, std::vector<VekMathAxis> frames) {
  ShellUnfoldTransfer& transfer = dynamic_cast<ShellUnfoldTransfer&>(service);
  if (frames.size() != transfer.folded_faces_.size()) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "there must be one frame for each face");
  }
  transfer.frames_ = std::move(frames);
  for (std::unique_ptr<VekFaceFlatMap>& map : transfer.maps_) map.reset();
}

bool ShellUnfoldTransfer::HoldsMiddle(const VekFace& face, const VekEdge& edge, std::size_t index, bool reverse) {
  std::unique_ptr<VekPositionPtFaceOperator>& classifier = classifiers_[{index, reverse}];
  if (!classifier) classifier = std::make_unique<VekPositionPtFaceOperator>(face);
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span) return false;
  return classifier->IsOnFace(span->curve->EvalUV(span->At(0.5)));
}

int ShellUnfoldTransfer::RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal,
                                     unsigned char reverse) {
  result = nullptr;
  if (!wire) VekThrow<VekTopOpInError>("TopOpInNull", "there is no wire to transfer");
  if (wire->GetWires().empty() || wire->GetWires().size() != static_cast<std::size_t>(wire->GetNbDomains())) {
    VekThrow<VekTopOpInError>("TopOpInInvalidBodySize", "only wires are transferred");
  }
  VekFactoryScope scope(Factory());
  VekBody& carried = Transfer(*wire, journal, reverse != 0);
  result = scope.Keep(&carried);
  return 0;
}

int ShellUnfoldTransfer::RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results,
                                     VekNoxJournalList* journal, unsigned char reverse) {
  results.RemoveAll();
  std::vector<VekBody*> done;
  try {
    for (VekBody* wire : wires) {
      VekBody* result = nullptr;
      RunTransfer(wire, result, journal, reverse);
      done.push_back(result);
    }
  } catch (...) {
    for (VekBody* body : done) Factory().Remove(body);
    throw;
  }
  for (VekBody* body : done) results.Append(body);
  return 0;
}

VekBody& ShellUnfoldTransfer::Transfer(VekBody& wire, VekNoxJournalList* journal, bool reverse) {
  VekBody& source = reverse ? *flat_ : *folded_;
  const std::vector<VekRef<VekFace>>& source_faces = reverse ? flat_faces_ : folded_faces_;
  VekNoxJournalList laying;
  std::unique_ptr<VekLayDownOperator> lay_down =
      VekCreateTopLayDown(Factory(), GetTopData().WithJournal(&laying), wire, source);
  if (transfer_tolerance_ >= 0) lay_down->SetTolerance(transfer_tolerance_);
  VekBody* laid = nullptr;
  if (VekCatch([&] { laid = &lay_down->RunForResult(); }) || !lay_down->IsCompletelyLaidDown()) {
    ThrowNotOnSkin("the wire does not lie on the shell it is transferred from");
  }

  const auto index_of = [&](const VekFace* face) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < source_faces.size(); ++i)
      if (source_faces[i].Get() == face) return i;
    return std::nullopt;
  };
  std::vector<TransferredWire> wires;
  for (const VekWire* domain : laid->GetWires()) {
    std::vector<TransferredPiece>& pieces = wires.emplace_back().pieces;
    wires.back().closed = domain->IsClosed();
    std::optional<std::size_t> last_face;
    for (const VekOrientedEdge& oriented : domain->GetOrientedEdges()) {
      const VekEdge& edge = *oriented.cell;
      // Faces that share a surface all have a p-curve of the piece: the one that holds its middle carries it. On a
      // border between faces either image serves; the face of the piece before keeps the wire in one run.
      std::optional<std::size_t> face;
      for (const VekFace* candidate : edge.GetSupportFaces(source)) {
        const std::optional<std::size_t> index = index_of(candidate);
        if (!index || !HoldsMiddle(*candidate, edge, *index, reverse)) continue;
        if (!face || index == last_face) face = index;
      }
      if (!face && flattener_mode_ && reverse) continue;  // on a strip, which has no folded face
      if (!face) ThrowNotOnSkin("a piece of the wire lies on no face to transfer");
      const VekFaceFlatMap& map = MapOf(*face);
      const VekFace& on = reverse ? *flat_faces_[*face] : *folded_faces_[*face];
      TransferredPiece piece;
      if (!reverse) {
        const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(on, oriented.orientation);
        if (!span) ThrowNotOnSkin("a piece of the wire has no curve on its face");
        VekCurve& image = *map.CurveToFlat(Factory(), *span->curve, span->GetLimits());
        piece.span = AlongImage(image, *span);
      } else {
        const VekCurveSpan span = edge.GetRefSpan(oriented.orientation);
        VekPCurve& image = *map.CurveToFolded(Factory(), *span.curve, span.GetLimits());
        piece.span = {&image, span.start, span.end, span.orientation};
      }
      piece.origins = laying.FindFirsts<VekEdge>(edge);
      piece.length = edge.GetLength();
      pieces.push_back(piece);
      last_face = face;
    }
  }
  const double assembly = assembly_tolerance_ >= 0 ? assembly_tolerance_ : 5 * Factory().GetResolution();
  return JoinPieces(Factory(), GetTopData(), wires, assembly, clean_, flattener_mode_, journal);
}

}  // namespace korvex::unfold

const VekString* VekTopShellUnfoldTransfer::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopShellUnfoldTransfer);
}

VekTopShellUnfoldTransfer* VekCreateTopShellUnfoldTransfer(VekGeoFactory* factory, const VekTopData* top_data,
                                                           VekBody* folded, VekBody* flattened,
                                                           const VekListPtrVekFace& folded_faces,
                                                           const VekListPtrVekFace& flattened_faces) {
  using namespace korvex::unfold;
  if (!factory || !top_data || !folded || !flattened)
    VekThrow<VekTopOpInError>("TopOpInNull", "a transfer input is null");
  VekShell& folded_shell = SingleShell(*folded);
  VekShell& flat_shell = SingleShell(*flattened);
  std::vector<VekFace*> from(folded_faces.begin(), folded_faces.end());
  std::vector<VekFace*> to(flattened_faces.begin(), flattened_faces.end());
  if (from.empty()) from = folded_shell.GetFaces();
  if (to.empty()) to = flat_shell.GetFaces();
  if (from.size() != to.size()) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the folded and flat face lists differ in size");
  }
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (!from[i] || !to[i] || !folded->Contains(*from[i]) || !flattened->Contains(*to[i])) {
      VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "a face to transfer between is not in its body");
    }
  }
  return new ShellUnfoldTransfer(factory, top_data, *folded, *flattened, from, to);
}
