#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <korvex/unfold/shell_unfold_utilities.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/laydown/position_pt_face.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/unfold/face_flat_map.h>
#include <vek/modeling/unfold/ruled_development.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "services/replay_block.h"
#include "unfold/flat_layout.h"
#include "unfold/level_flags.h"
#include "unfold/transfer_frames.h"
#include "unfold/transfer_pieces.h"

namespace korvex::unfold {
namespace {

bool IsJournalItemType(short value) {
  switch (static_cast<VekJournalItemType>(value)) {
    case VekJournalItemType::kCreation:
    case VekJournalItemType::kModification:
    case VekJournalItemType::kSubdivision:
    case VekJournalItemType::kAbsorption:
    case VekJournalItemType::kDeletion:
    case VekJournalItemType::kKeeping:
    case VekJournalItemType::kSharingCopy:
    case VekJournalItemType::kCopy:
      return true;
  }
  return false;
}

[[noreturn]] void ThrowTearing(const std::string& why) {
  VekThrow<VekTopOpInError>("TopOpInTearingLeadsToNonConnexResult_ERR_7660", why);
}

template <class T>
void AppendUnique(std::vector<T*>& list, T* item) {
  if (item && std::ranges::find(list, item) == list.end()) list.push_back(item);
}

bool Contains(const std::vector<VekEdge*>& list, const VekEdge* edge) {
  return std::ranges::find(list, edge) != list.end();
}

}  // namespace

class ShellUnfold final : public VekTopShellUnfold {
 public:
  ShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body)
      : VekTopShellUnfold(factory, top_data),
        body_(body),
        levels_(LevelFlags::Of(GetTopData().GetSoftwareConfiguration())) {}

  void Prepare(VekShell* shell, VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
               VekShellUnfoldMethod method);

  /// Version 6 streams have no journal options; version 7 adds them after the clustering, version 8 the tool values
  /// after the planes.
  static constexpr short kStreamVersion = 8;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override {
    return korvex::services::RecordAs(kStreamVersion, level, version);
  }
  /// After the inputs (the body, the faces, the edges to tear, the unfold plane and point, nulls kept in place):
  /// how many faces and edges there are, whether edges are torn in clusters, and the journal options.
  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    korvex::services::OpenOwnBlock(stream, kStreamVersion);
    stream.WriteCount(faces_.size(), "NbFaces");
    stream.WriteCount(declared_tears_.size(), "NbEdgesToTear");
    stream.WriteBoolean(treats_as_cluster_, "TreatEdgesToTearAsCluster");
    stream.WriteBoolean(journal_options_.differentiates_torn_edges, "DifferentiateTearedEdges");
    stream.WriteShort(static_cast<short>(journal_options_.type), "ItemType");
    for (const std::optional<VekMathPlane>* plane : {&target_, &initial_plane_}) {
      stream.WriteBoolean(plane->has_value(), "PlaneGiven");
      if (!*plane) continue;
      for (const VekMathVector& value :
           {(*plane)->GetOrigin() - VekMathPoint(), VekMathVector((*plane)->GetFirstDirection()),
            VekMathVector((*plane)->GetSecondDirection())}) {
        stream.WriteDoubles(std::array{value.x, value.y, value.z}, "PlaneFrame");
      }
    }
    stream.WriteShort(turned_over_ ? 1 : 0, "Method");
    stream.WriteCount(tool_values_.size(), "NbToolValues");
    if (!tool_values_.empty()) stream.WriteDoubles(tool_values_, "ToolValues");
    stream.CloseWriteStreamHeader();
  }

  void SetUnfoldLocation(VekPlane* plane, VekPoint* point) override {
    plane_ = plane;
    if (point) point_ = point;
  }
  unsigned char SetEdgesToTear(const VekListPtrVekEdge& edges, int& still_to_tear, VekListPtrVekEdge& tearable,
                               VekListPtrVekEdge& rejected) override;
  VekListPtrVekEdge GetEdgesMustToTear() override { return VekListPtrVekEdge(must_tear_); }
  int SetInitialLocation(VekVertex* vertex, VekEdge* edge, VekFace* face) override;
  void SetInitialLocation(VekBody* wire) override {
    initial_plane_.reset();
    initial_wire_ = wire;
  }
  int SetInitialLocation(const VekMathPlane& plane, VekFace* face) override {
    initial_plane_ = plane;
    initial_plane_face_ = face;
    return 0;
  }
  void SetTargetLocation(const VekMathPlane* plane) override {
    target_ = plane ? std::optional<VekMathPlane>(*plane) : std::nullopt;
  }
  void TreatEdgesToTearAsCluster(int treat) override {
    // The clusters are found by the analysis of the shell, which then runs again.
    if (treats_as_cluster_ != (treat != 0)) internal_count_ = -1;
    treats_as_cluster_ = treat != 0;
  }
  int GetCellImage(VekCell* cell, VekListPtrVekCell& images, unsigned char reverse) override;
  int RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) override {
    if (levels_.transfers_by_service) return Service().RunTransfer(wire, result, journal, reverse);
    result = nullptr;
    if (!wire) VekThrow<VekTopOpInError>("TopOpInNull", "there is no wire to transfer");
    // What the transfer makes on the way, the laid wire and any piece of a failed one, goes with the scope.
    VekRef<VekError> failure;
    {
      VekFactoryScope scope(Factory());
      failure = VekCatch([&] { result = scope.Keep(&TransferByPlaneTransformations(*wire, journal, reverse != 0)); });
    }
    if (failure) failure->Throw();
    return 0;
  }
  int RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results, VekNoxJournalList* journal,
                  unsigned char reverse) override {
    if (levels_.transfers_by_service) return Service().RunTransfer(wires, results, journal, reverse);
    results.RemoveAll();
    for (VekBody* wire : wires) {
      VekBody* result = nullptr;
      RunTransfer(wire, result, journal, reverse);
      results.Append(result);
    }
    return 0;
  }
  void SetTransfertTolerance(double tolerance) override {
    transfer_tolerance_ = tolerance;
    if (service_) service_->SetTransfertTolerance(tolerance);
  }
  void GetFacesInAssembleOrder(VekListPtrVekFace& folded, VekListPtrVekFace& flat) override {
    folded.RemoveAll();
    flat.RemoveAll();
    if (!layout_) return;
    for (const Reach& reach : order_) folded.Append(Face(reach.face));
    for (VekFace* face : layout_->GetFlatFaces()) flat.Append(face);
  }
  unsigned char GetFaceTransformation2D(const int& position, VekMathTransformation2D& transformation) override;
  const VekMathTransformation2D* GetTransformation2DTable() override;
  VekFace* GetTransformation2D(VekFace* face, VekMathTransformation2D& transformation) override {
    if (!face) {
      VekNoxnull();
      return nullptr;
    }
    if (!layout_) return nullptr;
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (Face(order_[i].face) != face) continue;
      VekFace* flat = layout_->GetFlatFaces()[i];
      if (flat) GetFaceTransformation2D(static_cast<int>(i) + 1, transformation);
      return flat;
    }
    return nullptr;
  }
  void GetApplied3DTransformation(VekMathTransformation& transformation) override { transformation = applied_; }
  void SetJournalOptions(unsigned char differentiate_torn_edges, VekJournalItemType type) override {
    journal_options_ = {differentiate_torn_edges != 0, type};
  }
  void SetToolData(const VekListPtrVekFace* faces, const double* data) override;
  /// The factor by which the face at `index` among the faces to unfold is stretched across its rulings.
  double StretchOf(int index) const {
    const double value = tool_values_.empty() ? 1 : tool_values_[static_cast<std::size_t>(index)];
    return value > 0 ? value : 1;
  }
  bool Stretches() const {
    for (std::size_t i = 0; i < tool_values_.size(); ++i)
      if (StretchOf(static_cast<int>(i)) != 1) return true;
    return false;
  }
  void SetUnfoldMethod(VekShellUnfoldMethod method) override {
    switch (static_cast<int>(method)) {
      case 0:
      case 2:
        turned_over_ = false;
        break;
      case 1:
      case 3:
        turned_over_ = true;
        break;
      default:
        VekNoxOutput::GetOut() << "Invalid option for develop method, Rotation assumed\n";
        turned_over_ = false;
    }
  }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekFace* Face(int i) const { return faces_[i].Get(); }
  VekRulingDirection DirectionOf(const VekFace& face) const;
  bool LiesOnRuling(const VekEdge& edge, const VekFace& face) const;
  /// Whether the faces stay connected once `torn` is cut; with `record`, the order in which they are reached.
  bool AreConnectedWithout(const std::vector<VekEdge*>& torn, bool record);
  std::vector<VekEdge*> ComputeEdgesToTear(bool compute);
  void ClusterTheEdgesIfPossible(const std::vector<VekEdge*>& edges);
  /// Widens the edges to whole clusters; returns the number of cluster mates met.
  int ClubClusterEdges(std::vector<VekEdge*>& edges) const;
  /// What the clusters add to the count of tears still missing: each cluster tears as one.
  int ClusterShare() const;

  VekTopShellUnfoldTransfer& Service();
  /// The transfer of older levels: the wire laid on its shell, and each laid edge's p-curve moved by the plane
  /// transformation of its face onto the face's image.
  VekBody& TransferByPlaneTransformations(VekBody& wire, VekNoxJournalList* journal, bool reverse);
  static VekMathAxis SpotFrame(const VekVertex& vertex, const VekEdge& edge, const VekFace& face, const VekBody& body);
  /// The frame of the initial location's image on a flat result.
  VekMathAxis SpotFrame(const FlatLayout& layout, const VekBody& result) const;
  static VekMathAxis Moved(const VekMathAxis& frame, const VekMathAxis& from, const VekMathAxis& to);
  /// The frame at the start of a wire laid on the support: its tangent there, and the normal of the face under it.
  VekMathAxis WireFrame(const VekBody& wire, const VekBody& support);
  /// The frame on the flat result at the image of the initial plane's origin and directions.
  VekMathAxis PlaneFrame(const FlatLayout& layout, const std::vector<LayoutStep>& steps) const;

  VekRef<VekBody> body_;
  std::vector<VekRef<VekFace>> faces_;
  std::vector<VekSurLimits> boxes_;
  std::vector<VekRulingDirection> directions_;
  std::vector<VekEdge*> edges_to_tear_;
  std::vector<VekEdge*> declared_tears_;  // as the run's record names them
  std::vector<VekEdge*> must_tear_;
  std::vector<VekEdge*> tearable_;
  int internal_count_ = -1;
  /// Runs of edges that two faces share along one tangent chain, and that are torn together.
  std::vector<std::vector<VekEdge*>> clusters_;
  bool treats_as_cluster_ = true;
  LevelFlags levels_;
  struct Reach {
    int face;
    int parent;  // -1 for the first face
    VekEdge* link;
  };
  std::vector<Reach> order_;
  VekRef<VekPlane> plane_;
  VekRef<VekPoint> point_;
  std::unique_ptr<FlatLayout> layout_;
  VekMathTransformation applied_;  // the motion onto the initial location
  VekRef<VekVertex> initial_vertex_;
  VekRef<VekBody> initial_wire_;
  std::optional<VekMathPlane> initial_plane_;
  VekRef<VekFace> initial_plane_face_;
  VekRef<VekEdge> initial_edge_;
  VekRef<VekFace> initial_face_;
  std::optional<VekMathPlane> target_;
  double transfer_tolerance_ = -1;
  LayoutJournalOptions journal_options_;
  std::vector<double> tool_values_;  // by position among the faces to unfold; empty until set
  bool turned_over_ = false;         // the pattern is laid as the mirror image of the development
  std::unique_ptr<VekTopShellUnfoldTransfer> service_;
  /// The plane transformations of the last run, once asked for; empty when some face has none.
  std::optional<std::vector<VekMathTransformation2D>> table_;
};

VekTopShellUnfoldTransfer& ShellUnfold::Service() {
  VekBody* flat = PeekResult();
  if (!flat) VekThrow<VekTopOpInError>("TopOpInNull", "wires are transferred after a successful run");
  if (Stretches()) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              "wires are not carried over faces stretched by a tool value");
  }
  if (!service_) {
    std::vector<VekFace*> folded;
    folded.reserve(order_.size());
    for (const Reach& reach : order_) folded.push_back(Face(reach.face));
    service_.reset(VekCreateTopShellUnfoldTransfer(&Factory(), &GetTopData(), body_.Get(), flat,
                                                   VekListPtrVekFace(folded),
                                                   VekListPtrVekFace(layout_->GetFlatFaces())));
    service_->SetTransfertTolerance(transfer_tolerance_);
    // The frames are the placements that the table's entries would be matched back to, known exactly and for every
    // face; finding the table first would cost a development of every face, where a transfer needs only those it
    // crosses.
    SetTransferFrames(*service_, layout_->GetFrames());
  }
  return *service_;
}

VekBody& ShellUnfold::TransferByPlaneTransformations(VekBody& wire, VekNoxJournalList* journal, bool reverse) {
  VekBody* flat = PeekResult();
  if (!flat || !layout_) VekThrow<VekTopOpInError>("TopOpInNull", "wires are transferred after a successful run");
  if (Stretches()) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              "wires are not carried over faces stretched by a tool value");
  }
  if (wire.IsPolyhedral()) {
    VekThrow<VekTopOpInError>("TopOpInPolyhedralInputNotAllowed", "a polyhedral body is no wire to transfer");
  }
  if (wire.GetWires().empty() || wire.GetWires().size() != static_cast<std::size_t>(wire.GetNbDomains())) {
    VekThrow<VekTopOpInError>("TopOpInInvalidBodySize", "only wires are transferred");
  }
  const auto not_on_skin = [](const char* why) { VekThrow<VekTopOpIntError>("TopOpInLayDownNotOnSkin_ERR_6450", why); };
  VekBody& source = reverse ? *flat : *body_;
  VekNoxJournalList laying;
  std::unique_ptr<VekLayDownOperator> lay_down =
      VekCreateTopLayDown(Factory(), GetTopData().WithJournal(&laying), wire, source);
  if (transfer_tolerance_ >= 0) lay_down->SetTolerance(transfer_tolerance_);
  VekBody* laid = nullptr;
  if (VekCatch([&] { laid = &lay_down->RunForResult(); }) || !lay_down->IsCompletelyLaidDown()) {
    not_on_skin("the wire does not lie on the shell it is transferred from");
  }
  const std::vector<VekFace*>& flat_faces = layout_->GetFlatFaces();
  // The position in the assemble order of a face of the source side.
  const auto position_of = [&](const VekFace* face) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < order_.size(); ++i)
      if ((reverse ? flat_faces[i] : Face(order_[i].face)) == face) return i;
    return std::nullopt;
  };
  std::vector<TransferredWire> wires;
  for (const VekWire* domain : laid->GetWires()) {
    std::vector<TransferredPiece>& pieces = wires.emplace_back().pieces;
    wires.back().closed = domain->IsClosed();
    std::optional<std::size_t> last;
    for (const VekOrientedEdge& oriented : domain->GetOrientedEdges()) {
      const VekEdge& edge = *oriented.cell;
      // Along a border both faces carry the piece: the face of the piece before keeps the wire in one run.
      std::optional<std::size_t> at;
      for (const VekFace* candidate : edge.GetSupportFaces(source)) {
        const std::optional<std::size_t> position = position_of(candidate);
        if (position && (!at || position == last)) at = position;
      }
      if (!at) not_on_skin("a piece of the wire lies on no face that was laid flat");
      const VekFace& on = reverse ? *flat_faces[*at] : *Face(order_[*at].face);
      VekFace& onto = reverse ? *Face(order_[*at].face) : *flat_faces[*at];
      VekMathTransformation2D transformation;
      GetFaceTransformation2D(static_cast<int>(*at) + 1, transformation);  // throws for a face that has none
      if (reverse) {
        const std::optional<VekMathTransformation2D> inverse = transformation.ComputeInverse();
        if (!inverse) VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a singular transformation");
        transformation = *inverse;
      }
      const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(on, oriented.orientation);
      if (!span) not_on_skin("a piece of the wire has no curve on its face");
      VekCrvLimits limits = span->GetLimits();
      VekListPtrVekPCurve moved;
      const VekListPtrVekPCurve given = {span->curve};
      const VekListPtrVekCrvLimits ranges = {&limits};
      if (VekTopShellUnfoldUtilities::TransferPCurves(GetSoftwareConfiguration(), moved, given, ranges,
                                                      onto.GetSurface(), &transformation, -1.0) != 0) {
        for (VekPCurve* made : moved) Factory().Remove(made);
        VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a piece of the wire could not be moved");
      }
      TransferredPiece piece;
      piece.span = {moved[1], span->start, span->end, span->orientation};
      piece.origins = laying.FindFirsts<VekEdge>(edge);
      piece.length = edge.GetLength();
      pieces.push_back(piece);
      last = at;
    }
  }
  // Consecutive pieces are joined within ten times the resolution, as the cells were merged.
  const double joining =
      std::max(10 * Factory().GetResolution(), VekTopShellUnfoldUtilities::GetMaxAsslyTolerance(&Factory()));
  return JoinPieces(Factory(), GetTopData(), wires, joining, true, false, journal);
}

void ShellUnfold::Prepare(VekShell* shell, VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
                          VekShellUnfoldMethod method) {
  SetUnfoldMethod(method);
  if (!body_) VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "VekBody"});
  if (body_->GetContainer() != &Factory())
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "body not in factory"});
  std::vector<VekFace*> chosen;
  if (shell) {
    const std::vector<VekShell*> shells = body_->GetShells();
    if (std::ranges::find(shells, shell) == shells.end())
      VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "shell not in body"});
    if (faces) chosen.assign(faces->begin(), faces->end());
    for (VekFace* face : shell->GetFaces()) chosen.push_back(face);
  } else {
    if (faces)
      for (VekFace* face : *faces) AppendUnique(chosen, face);
    if (chosen.empty()) {
      if (body_->GetNbDomains() > 1)
        VekThrowInput(VekKorvexInputError::kNullInput,
                      {"VekCreateTopShellUnfold", "no face or shell given for a body of several domains"});
      chosen = body_->GetFaces();
      if (chosen.empty())
        VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "the body has no face"});
    }
  }
  std::vector<VekFace*> impossible;
  const double tolerance = Factory().GetResolution() / 10;
  for (VekFace* face : chosen) {
    if (!face) VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "VekFace"});
    if (!body_->Contains(*face))
      VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "face not in body"});
    faces_.emplace_back(face);
    boxes_.push_back(face->Get2DBoundingBox());
    directions_.push_back(VekRecognizeDevelopable(*face->GetSurface(), boxes_.back(), tolerance));
    if (directions_.back() == VekRulingDirection::kNone) impossible.push_back(face);
  }
  if (!impossible.empty()) {
    VekThrow<VekTopOpInError>(
        "TopOpInSurfaceUnfoldImpossible_ERR_7664",
        VekText(impossible.size(), " face(s) are not developable: not ruled, or curved along their rulings"));
  }
  // The analysis runs on the shell alone; the caller's edges are proposed afterwards, so that they are not lost.
  int still = 0;
  VekListPtrVekEdge tearable, rejected;
  if (levels_.analyses_by_selection) {
    if (!SetEdgesToTear({}, still, tearable, rejected) || still < 0) {
      ThrowTearing("the must-tear edges split the faces apart");
    }
    tearable_.assign(tearable.begin(), tearable.end());
  } else {
    ComputeEdgesToTear(true);
    still =
        internal_count_ + 1 - static_cast<int>(must_tear_.size()) - static_cast<int>(faces_.size()) + ClusterShare();
    if (still < 0) ThrowTearing("the must-tear edges split the faces apart");
    tearable_ = ComputeEdgesToTear(false);
  }
  if (edges_to_tear && !edges_to_tear->IsEmpty()) SetEdgesToTear(*edges_to_tear, still, tearable, rejected);
}

VekRulingDirection ShellUnfold::DirectionOf(const VekFace& face) const {
  for (std::size_t i = 0; i < faces_.size(); ++i)
    if (Face(static_cast<int>(i)) == &face) return directions_[i];
  return VekRulingDirection::kNone;
}

bool ShellUnfold::LiesOnRuling(const VekEdge& edge, const VekFace& face) const {
  const VekRulingDirection direction = DirectionOf(face);
  if (direction == VekRulingDirection::kPlanar) return true;
  if (direction == VekRulingDirection::kNone) return false;
  const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
  if (!span) return false;
  if (direction == VekRulingDirection::kSkew) {
    // Rulings across the iso-curves are found by their geometry: on a curved developable surface, a straight edge
    // is a ruling.
    const VekMathPoint start = span->curve->EvalPoint(span->start);
    const VekMathVector chord = span->curve->EvalPoint(span->At(1.0)) - start;
    if (chord.Norm() <= Factory().GetResolution()) return false;
    const VekMathVector along = chord.Normalized();
    for (int k = 1; k < 16; ++k) {
      const VekMathVector offset = span->curve->EvalPoint(span->At(k / 16.0)) - start;
      if ((offset - offset.Dot(along) * along).Norm() > Factory().GetResolution()) return false;
    }
    return true;
  }
  const VekSurDirection constant =
      direction == VekRulingDirection::kConstantU ? VekSurDirection::kU : VekSurDirection::kV;
  const double start = span->curve->EvalUV(span->start)[constant];
  // Parameters are close to arc length, so the resolution serves in the parameter plane too.
  for (int k = 1; k <= 8; ++k) {
    if (std::abs(span->curve->EvalUV(span->At(k / 8.0))[constant] - start) > Factory().GetResolution()) return false;
  }
  return true;
}

bool ShellUnfold::AreConnectedWithout(const std::vector<VekEdge*>& torn, bool record) {
  if (record) order_.clear();
  if (faces_.empty()) return false;
  std::vector<bool> reached(faces_.size(), false);
  const auto index_of = [&](const VekFace* face) {
    for (std::size_t i = 0; i < faces_.size(); ++i)
      if (Face(static_cast<int>(i)) == face) return static_cast<int>(i);
    return -1;
  };
  std::vector<int> front = {0};
  reached[0] = true;
  if (record) order_.push_back({0, -1, nullptr});
  std::size_t count = 1;
  while (!front.empty()) {
    std::vector<int> next;
    for (const int f : front) {
      for (VekFace* neighbour : Face(f)->GetNeighbours(*body_)) {
        const int n = index_of(neighbour);
        if (n < 0 || reached[n]) continue;
        for (VekEdge* edge : Face(f)->GetCommonEdges(*neighbour)) {
          if (Contains(torn, edge)) continue;
          reached[n] = true;
          ++count;
          next.push_back(n);
          if (record) order_.push_back({n, f, edge});
          break;
        }
      }
    }
    front = std::move(next);
  }
  return count == faces_.size();
}

std::vector<VekEdge*> ShellUnfold::ComputeEdgesToTear(bool compute) {
  std::vector<VekEdge*> answer;
  std::vector<VekEdge*> base;
  if (compute) {
    internal_count_ = 0;
    must_tear_.clear();
    clusters_.clear();
  } else {
    base = must_tear_;
    base.insert(base.end(), edges_to_tear_.begin(), edges_to_tear_.end());
  }
  const std::size_t count = faces_.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      const std::vector<VekEdge*> common = Face(static_cast<int>(i))->GetCommonEdges(*Face(static_cast<int>(j)));
      std::size_t alone = 0;  // the common edges that can be torn alone
      for (VekEdge* edge : common) {
        bool must = false;
        if (compute) {
          const bool spared = levels_.spares_single_shared_edge && count == 2 && common.size() == 1;
          must = !spared &&
                 (!LiesOnRuling(*edge, *Face(static_cast<int>(i))) || !LiesOnRuling(*edge, *Face(static_cast<int>(j))));
        }
        if (Contains(must_tear_, edge)) continue;
        base.push_back(edge);
        const bool can = AreConnectedWithout(base, false);
        base.pop_back();
        if (can) ++alone;
        if (Contains(edges_to_tear_, edge)) continue;
        if (must) {
          if (!can && levels_.throws_on_impossible_must_tear) {
            ThrowTearing("an edge that must be torn splits the faces apart");
          }
          must_tear_.push_back(edge);
        } else if (can) {
          AppendUnique(answer, edge);
        }
      }
      if (compute) {
        internal_count_ += static_cast<int>(common.size());
        if (levels_.clusters_edges_to_tear && common.size() > 1 && alone == common.size()) {
          ClusterTheEdgesIfPossible(common);
        }
      }
    }
  }
  return answer;
}

unsigned char ShellUnfold::SetEdgesToTear(const VekListPtrVekEdge& edges, int& still_to_tear,
                                          VekListPtrVekEdge& tearable, VekListPtrVekEdge& rejected) {
  tearable.RemoveAll();
  std::vector<VekEdge*> proposal;
  for (VekEdge* edge : edges) AppendUnique(proposal, edge);
  if (internal_count_ < 0) tearable_ = ComputeEdgesToTear(true);
  // Counted afresh for each selection, so that the same proposal always gets the same answer.
  const int mates = levels_.clusters_edges_to_tear ? ClubClusterEdges(proposal) : 0;

  std::vector<VekEdge*> accepted;
  for (VekEdge* edge : proposal) {
    if (Contains(tearable_, edge) || Contains(must_tear_, edge)) {
      accepted.push_back(edge);
    } else {
      rejected.Append(edge);
    }
  }
  for (VekEdge* edge : must_tear_) AppendUnique(accepted, edge);

  const int faces = static_cast<int>(faces_.size());
  if (AreConnectedWithout(accepted, true)) {
    edges_to_tear_ = accepted;
    const std::vector<VekEdge*> still = ComputeEdgesToTear(false);
    tearable = VekListPtrVekEdge(still);
    // Each internal edge beyond a tree joins a closed chain that one more tear must open.
    still_to_tear = internal_count_ + 1 - static_cast<int>(edges_to_tear_.size()) - faces + mates + ClusterShare();
    if (still_to_tear < 0) return 0;
    if (still_to_tear == 0 && levels_.clusters_edges_to_tear) tearable.RemoveAll();
    return 1;
  }
  rejected = VekListPtrVekEdge(std::vector<VekEdge*>(edges.begin(), edges.end()));
  tearable = VekListPtrVekEdge(tearable_);
  still_to_tear = internal_count_ + 1 - static_cast<int>(must_tear_.size()) - faces + mates + ClusterShare();
  edges_to_tear_.clear();
  return 0;
}

int ShellUnfold::ClusterShare() const {
  // Each cluster of n edges holds n - 1 edges beyond the one tear it stands for.
  int share = 0;
  for (const std::vector<VekEdge*>& cluster : clusters_) share -= static_cast<int>(cluster.size()) - 1;
  return share;
}

int ShellUnfold::ClubClusterEdges(std::vector<VekEdge*>& edges) const {
  int mates = 0;
  std::vector<VekEdge*> added;
  std::vector<bool> walked(clusters_.size(), false);
  for (VekEdge* edge : edges) {
    for (std::size_t c = 0; c < clusters_.size(); ++c) {
      if (walked[c] || !Contains(clusters_[c], edge)) continue;
      walked[c] = true;
      for (VekEdge* mate : clusters_[c]) {
        if (mate == edge) continue;
        ++mates;
        if (!Contains(edges, mate)) AppendUnique(added, mate);
      }
    }
  }
  edges.insert(edges.end(), added.begin(), added.end());
  return mates;
}

void ShellUnfold::ClusterTheEdgesIfPossible(const std::vector<VekEdge*>& edges) {
  if (!treats_as_cluster_) return;
  // The edges must make one chain whose joins are smooth: grow it from the first edge at both ends.
  const double angle = Factory().GetResolution(VekResolutionKind::kAngle);
  std::vector<VekEdge*> left(edges.begin() + 1, edges.end());
  struct End {
    VekVertex* vertex;
    VekEdge* edge;
  };
  std::array<End, 2> ends = {End{edges.front()->GetStartVertex(), edges.front()},
                             End{edges.front()->GetEndVertex(), edges.front()}};
  const auto tangent_at = [](const VekEdge& edge, const VekVertex& vertex) {
    return edge.GetTangent(edge.GetParamAt(vertex)).Normalized();
  };
  for (bool grew = true; grew && !left.empty();) {
    grew = false;
    for (auto next = left.begin(); next != left.end() && !grew; ++next) {
      for (End& end : ends) {
        VekEdge& edge = **next;
        if (edge.GetSideOf(*end.vertex) == kVekUnknownOrientation) continue;
        const VekMathVector a = tangent_at(*end.edge, *end.vertex), b = tangent_at(edge, *end.vertex);
        if (a.Cross(b).Norm() > std::sin(angle)) return;  // a sharp join: no cluster
        end = {edge.GetOtherVertex(*end.vertex), &edge};
        left.erase(next);
        grew = true;
        break;
      }
    }
  }
  if (left.empty()) clusters_.push_back(edges);
}

int ShellUnfold::RunOperator() {
  int still = 0;
  {
    VekListPtrVekEdge tearable, rejected;
    const VekListPtrVekEdge proposal(edges_to_tear_);
    if (!SetEdgesToTear(proposal, still, tearable, rejected)) ThrowTearing("the edges to tear split the faces apart");
  }
  if (still > 0) ThrowTearing(VekText(still, " more edge(s) must be torn to open every closed chain of faces"));
  service_.reset();
  table_.reset();

  std::vector<LayoutStep> steps;
  steps.reserve(order_.size());
  for (const Reach& reach : order_) {
    steps.push_back(
        {Face(reach.face), reach.parent >= 0 ? Face(reach.parent) : nullptr, reach.link, StretchOf(reach.face)});
  }
  // The middle of the first face lies at the unfold point, or touches its image without an unfold plane.
  VekFace& first = *steps.front().face;
  const VekSurLimits& box = boxes_[order_.front().face];
  const VekSurParam middle{box.u.Middle(), box.v.Middle()};
  const VekRuledSurfaceDevelopment development(*first.GetSurface(), box, Factory().GetResolution() / 10,
                                               StretchOf(order_.front().face));
  VekMathAxis frame;
  if (plane_) {
    const VekMathPlane plane = plane_->GetMathPlane();
    frame = FlatLayout::FrameIn(development, middle, plane, point_ ? point_->GetMathPoint() : plane.GetOrigin());
  } else {
    frame = FlatLayout::TouchingFrame(first, development, middle);
  }
  if (turned_over_) {
    // Turned over about the first direction: the development's y runs the other way.
    frame = VekMathAxis(frame.GetOrigin(), frame.GetFirstDirection(), -frame.GetSecondDirection(),
                        -frame.GetThirdDirection());
  }
  auto layout = std::make_unique<FlatLayout>(Factory(), *body_);
  VekBody* result = &layout->Build(steps, frame);
  VekMathTransformation applied;
  const bool at_spot = initial_vertex_ && initial_edge_ && initial_face_;
  if (int(at_spot) + int(bool(initial_wire_)) + int(initial_plane_.has_value()) > 1) {
    VekThrow<VekTopOpInError>("TopOpInAmbiguousSituation_ERR_7663", "the initial location is given twice");
  }
  if ((at_spot || initial_wire_ || initial_plane_) && turned_over_) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              "a pattern turned over does not touch the folded shell at an initial location");
  }
  if (at_spot || initial_wire_ || initial_plane_) {
    // Laid once where the development puts it, to find where the spot's image is; then laid again, moved onto it.
    VekMathAxis flat, spot;
    if (initial_plane_) {
      flat = PlaneFrame(*layout, steps);
      spot = VekMathAxis(*initial_plane_);
    } else if (at_spot) {
      // Older levels store the location unchecked: one that does not hold cannot place the result.
      if (initial_edge_->GetSideOf(*initial_vertex_) == kVekUnknownOrientation ||
          initial_face_->GetSideOf(*initial_edge_) == kVekUnknownOrientation ||
          std::ranges::none_of(faces_, [&](const VekRef<VekFace>& f) { return f.Get() == initial_face_.Get(); })) {
        VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the initial vertex, edge and face do not bound each other");
      }
      flat = SpotFrame(*layout, *result);
      spot = SpotFrame(*initial_vertex_, *initial_edge_, *initial_face_, *body_);
    } else {
      if (Stretches()) {
        VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                                  "a wire is not carried over faces stretched by a tool value");
      }
      std::vector<VekFace*> folded;
      folded.reserve(order_.size());
      for (const Reach& reach : order_) folded.push_back(Face(reach.face));
      const VekTopData plain = GetTopData().WithoutJournal();
      const std::unique_ptr<VekTopShellUnfoldTransfer> transfer(
          VekCreateTopShellUnfoldTransfer(&Factory(), &plain, body_.Get(), result, VekListPtrVekFace(folded),
                                          VekListPtrVekFace(layout->GetFlatFaces())));
      transfer->SetClean(0);
      SetTransferFrames(*transfer, layout->GetFrames());
      VekBody* carried = nullptr;
      transfer->RunTransfer(initial_wire_.Get(), carried, nullptr, 0);
      flat = WireFrame(*carried, *result);
      spot = WireFrame(*initial_wire_, *body_);
    }
    if (target_) spot = VekMathAxis(*target_);
    applied = VekMathTransformation::AxisToAxis(flat, spot);
    Factory().Remove(result);
    layout = std::make_unique<FlatLayout>(Factory(), *body_);
    result = &layout->Build(steps, Moved(frame, flat, spot));
  }
  if (VekNoxJournalList* journal = GetJournal()) layout->Report(*journal, *result, journal_options_);
  layout_ = std::move(layout);
  applied_ = applied;
  SetResult(result);
  return 0;
}

void ShellUnfold::SetToolData(const VekListPtrVekFace* faces, const double* data) {
  if (!faces || !data || std::floor(data[0]) != 1 || order_.empty()) {
    VekNoxnull();
    return;
  }
  if (tool_values_.size() != faces_.size()) tool_values_.assign(faces_.size(), 1.0);
  for (const VekFace* face : *faces) {
    bool found = false;
    for (const Reach& reach : order_) {
      if (Face(reach.face) != face) continue;
      tool_values_[static_cast<std::size_t>(reach.face)] = data[1];
      found = true;
    }
    if (!found) VekNoxnull();
  }
}

int ShellUnfold::SetInitialLocation(VekVertex* vertex, VekEdge* edge, VekFace* face) {
  if (!levels_.checks_initial_location) {
    initial_vertex_ = vertex;
    initial_edge_ = edge;
    initial_face_ = face;
    return 0;
  }
  if (!vertex || !edge || edge->GetSideOf(*vertex) == kVekUnknownOrientation) return 1;
  if (face) {
    if (face->GetSideOf(*edge) == kVekUnknownOrientation) return 1;
  } else {
    const std::vector<VekCell*> faces = edge->GetBoundedCells(2, *body_);
    if (faces.size() != 1) return 1;
    face = static_cast<VekFace*>(faces.front());
  }
  if (std::ranges::none_of(faces_, [&](const VekRef<VekFace>& f) { return f.Get() == face; })) return 1;
  initial_vertex_ = vertex;
  initial_edge_ = edge;
  initial_face_ = face;
  return 0;
}

VekMathAxis ShellUnfold::SpotFrame(const VekVertex& vertex, const VekEdge& edge, const VekFace& face,
                                   const VekBody& body) {
  // At the vertex: the edge's tangent leading away from the edge, and the face's normal as the shell turns it.
  const VekCrvParam param = edge.GetParamAt(vertex);
  VekMathVector tangent = edge.GetTangent(param).Normalized();
  if (&vertex == edge.GetStartVertex() && !edge.IsClosed()) tangent = -1.0 * tangent;
  const VekMathVector normal = face.GetOutwardNormal(face.GetParamOn(edge, param), body).Normalized();
  return {edge.GetPoint(param), tangent, normal.Cross(tangent).Normalized(), normal};
}

VekMathAxis ShellUnfold::SpotFrame(const FlatLayout& layout, const VekBody& result) const {
  const auto image_of = [&](const VekCell& cell, const auto& within) -> VekCell* {
    const auto found = layout.GetImages().find(&cell);
    if (found == layout.GetImages().end()) return nullptr;
    for (VekCell* image : found->second)
      if (within(*image)) return image;
    return nullptr;
  };
  VekFace* flat_face = static_cast<VekFace*>(image_of(*initial_face_, [](const VekCell&) { return true; }));
  VekEdge* flat_edge =
      flat_face ? static_cast<VekEdge*>(image_of(*initial_edge_,
                                                 [&](const VekCell& e) {
                                                   return flat_face->GetSideOf(static_cast<const VekEdge&>(e)) !=
                                                          kVekUnknownOrientation;
                                                 }))
                : nullptr;
  VekVertex* flat_vertex =
      flat_edge ? static_cast<VekVertex*>(image_of(*initial_vertex_,
                                                   [&](const VekCell& v) {
                                                     return flat_edge->GetSideOf(static_cast<const VekVertex&>(v)) !=
                                                            kVekUnknownOrientation;
                                                   }))
                : nullptr;
  if (!flat_vertex) {
    VekThrow<VekTopOpInError>("TopOpInAmbiguousSituation_ERR_7663",
                              "the initial location has no image on the flat result");
  }
  return SpotFrame(*flat_vertex, *flat_edge, *flat_face, result);
}

VekMathAxis ShellUnfold::WireFrame(const VekBody& wire, const VekBody& support) {
  VekBody& laid = VekCreateTopLayDown(Factory(), VekTopData(), wire, support)->RunForResult();
  const std::vector<VekWire*> domains = laid.GetWires();
  if (domains.empty() || domains.front()->GetNbEdges() == 0) {
    VekThrow<VekTopOpInError>("TopOpInLayDownNotOnSkin_ERR_6450", "the initial wire does not lie on the shell");
  }
  const VekOrientedEdge first = domains.front()->GetOrientedEdge(1);
  const std::vector<VekFace*> faces = first.cell->GetSupportFaces(support);
  if (faces.empty()) {
    VekThrow<VekTopOpInError>("TopOpInLayDownNotOnSkin_ERR_6450", "the initial wire does not lie on the shell");
  }
  const VekCrvParam param = first.cell->GetStartParam(first.orientation);
  const VekMathVector tangent = (first.orientation * first.cell->GetTangent(param)).Normalized();
  const VekMathVector normal = faces.front()->GetOutwardNormal(faces.front()->GetParamOn(*first.cell, param), support);
  return {first.cell->GetPoint(param), tangent, normal.Cross(tangent).Normalized(), normal.Normalized()};
}

VekMathAxis ShellUnfold::PlaneFrame(const FlatLayout& layout, const std::vector<LayoutStep>& steps) const {
  constexpr double kParallel = 0.0087266463;  // half a degree
  const VekMathPlane& plane = *initial_plane_;
  const VekMathPoint origin = plane.GetOrigin();
  const double reach = 100 * Factory().GetResolution();
  struct Support {
    std::size_t step;
    VekSurParam uv;
  };
  std::vector<Support> supports;
  bool on_skin = false;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const VekFace& face = *steps[k].face;
    if (initial_plane_face_ && &face != initial_plane_face_.Get()) continue;
    const VekSurfaceFoot foot = VekCreateDistanceMin(origin, *face.GetSurface(), face.Get2DBoundingBox());
    if (foot.distance > reach || !VekPositionPtFaceOperator(face).IsOnFace(foot.param)) continue;
    on_skin = true;
    const VekMathVector normal = face.GetNormal(foot.param);
    const double angle = std::atan2(normal.Cross(plane.GetNormal()).Norm(), normal.Dot(plane.GetNormal()));
    if (std::min(angle, VekPI - angle) <= kParallel) supports.push_back({k, foot.param});
  }
  if (!on_skin) {
    VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldIniPlaneOffSkin_ERR_7666",
                              "the initial plane's origin is off the shell");
  }
  if (supports.empty()) {
    VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldIniPlaneSkinNotParallel_ERR_7667",
                              "no face at the initial plane's origin is parallel to the plane");
  }
  for (const Support& a : supports) {
    for (const Support& b : supports) {
      if (a.step >= b.step) continue;
      for (const VekEdge* edge : steps[a.step].face->GetCommonEdges(*steps[b.step].face)) {
        if (Contains(edges_to_tear_, edge)) {
          VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldIniPlaneHasMultiSupport_ERR_7668",
                                    "the initial plane's origin lies on faces that are torn apart");
        }
      }
    }
  }
  // The image of a direction of the plane: its parts along Su and Sv, carried by the development's differential.
  VekMathVector origin_sum, first_sum, second_sum;
  const double tolerance = Factory().GetResolution() / 10;
  for (const Support& support : supports) {
    const VekFace& face = *steps[support.step].face;
    const VekFaceFlatMap map(face, layout.GetFrames()[support.step], tolerance, steps[support.step].stretch);
    const VekSurEvalResult at = face.GetSurface()->Eval(support.uv, 1);
    const VekSurLimits& box = map.GetDevelopment().GetLimits();
    const double du = 1e-5 * box.u.Span(), dv = 1e-5 * box.v.Span();
    const VekMathVector image_u =
        (map.ToFlat({support.uv.u + du, support.uv.v}) - map.ToFlat({support.uv.u - du, support.uv.v})) / (2 * du);
    const VekMathVector image_v =
        (map.ToFlat({support.uv.u, support.uv.v + dv}) - map.ToFlat({support.uv.u, support.uv.v - dv})) / (2 * dv);
    const double uu = at.du.Dot(at.du), uv = at.du.Dot(at.dv), vv = at.dv.Dot(at.dv), det = uu * vv - uv * uv;
    const auto image = [&](const VekMathVector& direction) {
      const double a = direction.Dot(at.du), b = direction.Dot(at.dv);
      return ((vv * a - uv * b) / det) * image_u + ((uu * b - uv * a) / det) * image_v;
    };
    origin_sum += map.ToFlat(support.uv) - VekMathPoint();
    first_sum += image(plane.GetFirstDirection());
    second_sum += image(plane.GetSecondDirection());
  }
  const double count = static_cast<double>(supports.size());
  const VekMathVector first = (first_sum / count).Normalized();
  const VekMathVector second = (second_sum / count).Normalized();
  return {VekMathPoint() + origin_sum / count, first, second, first.Cross(second).Normalized()};
}

VekMathAxis ShellUnfold::Moved(const VekMathAxis& frame, const VekMathAxis& from, const VekMathAxis& to) {
  // The rigid motion that takes `from` onto `to`, applied to `frame`.
  const auto turn = [&](const VekMathVector& v) {
    return v.Dot(from.GetFirstDirection()) * to.GetFirstDirection() +
           v.Dot(from.GetSecondDirection()) * to.GetSecondDirection() +
           v.Dot(from.GetThirdDirection()) * to.GetThirdDirection();
  };
  const VekMathPoint origin = to.GetOrigin() + turn(frame.GetOrigin() - from.GetOrigin());
  return {origin, turn(frame.GetFirstDirection()), turn(frame.GetSecondDirection()), turn(frame.GetThirdDirection())};
}

unsigned char ShellUnfold::GetFaceTransformation2D(const int& position, VekMathTransformation2D& transformation) {
  if (!layout_ || position < 1 || position > static_cast<int>(order_.size())) return 0;
  const std::size_t at = static_cast<std::size_t>(position) - 1;
  const VekFace& folded = *Face(order_[at].face);
  const VekFace* flat = layout_->GetFlatFaces()[at];
  if (!flat) return 0;
  const double resolution = Factory().GetResolution();
  const VekFaceFlatMap map(folded, layout_->GetFrames()[at], resolution / 10, StretchOf(order_[at].face));
  const VekSurface& surface = *flat->GetSurface();
  const auto fail = [&](const char* why) {
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              VekText("no plane transformation for face ", position, ": ", why));
  };
  // The flat surface's parameters, from a point of its plane: its evaluation must itself be affine.
  const VekMathPoint q0 = surface.EvalPoint({0, 0});
  const VekMathVector qu = surface.EvalPoint({1, 0}) - q0, qv = surface.EvalPoint({0, 1}) - q0;
  const double uu = qu.Dot(qu), uv = qu.Dot(qv), vv = qv.Dot(qv), det = uu * vv - uv * uv;
  if (!(det > 0)) fail("the flat surface is degenerate");
  const auto flat_param = [&](const VekMathPoint& point) {
    const VekMathVector d = point - q0;
    const double a = d.Dot(qu), b = d.Dot(qv);
    return VekMathPoint2D((vv * a - uv * b) / det, (uu * b - uv * a) / det);
  };
  const VekSurLimits& box = boxes_[order_[at].face];
  const auto sample = [&](double s, double t) {
    return VekSurParam{box.u.low + s * (box.u.high - box.u.low), box.v.low + t * (box.v.high - box.v.low)};
  };
  std::array<VekMathPoint2D, 3> from, to;
  const std::array<std::array<double, 2>, 3> corners = {{{0, 0}, {1, 0}, {0, 1}}};
  for (std::size_t k = 0; k < 3; ++k) {
    const VekSurParam p = sample(corners[k][0], corners[k][1]);
    from[k] = VekMathPoint2D(p.u, p.v);
    to[k] = flat_param(map.ToFlat(p));
  }
  const std::optional<VekMathTransformation2D> found = VekMathTransformation2D::ThreePoints(from, to);
  if (!found) fail("the face's parameter box is degenerate");
  // It holds only if every point of the face lands where the development puts it.
  constexpr int kSamples = 8;
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      const VekSurParam p = sample(double(i) / kSamples, double(j) / kSamples);
      const VekMathPoint2D image = *found * VekMathPoint2D(p.u, p.v);
      if (surface.EvalPoint({image.x, image.y}).DistanceTo(map.ToFlat(p)) > resolution) {
        fail("its development is no affine map of its parameters");
      }
    }
  }
  transformation = *found;
  return 1;
}

const VekMathTransformation2D* ShellUnfold::GetTransformation2DTable() {
  if (!layout_) return nullptr;
  if (!table_) {
    std::vector<VekMathTransformation2D> table(order_.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      // A face without an affine map leaves the whole table out: the transfer then goes by the placements alone.
      const VekRef<VekError> failure = VekCatch([&] {
        if (!GetFaceTransformation2D(static_cast<int>(i) + 1, table[i])) {
          VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a face has no flat face");
        }
      });
      if (failure) {
        if (failure->GetKey() != "TopOpInTooComplexOperation_ERR_6139") failure->Throw();
        table.clear();
        break;
      }
    }
    table_ = std::move(table);
  }
  return table_->empty() ? nullptr : table_->data();
}

int ShellUnfold::GetCellImage(VekCell* cell, VekListPtrVekCell& images, unsigned char reverse) {
  images.RemoveAll();
  if (!cell) return 1;
  if (!layout_) return 1;
  const auto& table = reverse ? layout_->GetOrigins() : layout_->GetImages();
  const auto found = table.find(cell);
  if (found == table.end()) return 1;
  for (VekCell* image : found->second) images.Append(image);
  return images.IsEmpty() ? 1 : 0;
}

void ShellUnfold::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_.Get());
  for (const VekRef<VekFace>& face : faces_) AddInputObject(face.Get());
  declared_tears_ = edges_to_tear_;
  for (const VekEdge* edge : declared_tears_) AddInputObject(edge);
  AddInputObject(plane_.Get());
  AddInputObject(point_.Get());
  AddInputObject(initial_vertex_.Get());
  AddInputObject(initial_edge_.Get());
  AddInputObject(initial_face_.Get());
  AddInputBody(initial_wire_.Get());
  AddInputObject(initial_plane_face_.Get());
}

namespace {

VekTopShellUnfold* Create(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body, VekShell* shell,
                          VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear, VekShellUnfoldMethod method) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopShellUnfold", "VekGeoFactory"});
  auto unfold = std::make_unique<ShellUnfold>(factory, top_data, body);
  unfold->Prepare(shell, faces, edges_to_tear, method);
  return unfold.release();
}

}  // namespace
}  // namespace korvex::unfold

const VekString* VekTopShellUnfold::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopShellUnfold);
}

VEK_LOADER(VekTopShellUnfold) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    const short version = stream.ReadShort("iVersion");
    if (version < 6 || version > korvex::unfold::ShellUnfold::kStreamVersion) stream.Reject("unknown version");
    const int face_count = stream.ReadCount("NbFaces");
    const int edge_count = stream.ReadCount("NbEdgesToTear");
    const bool clusters = stream.ReadBoolean("TreatEdgesToTearAsCluster");
    bool differentiates = false;
    VekJournalItemType item_type = VekJournalItemType::kCreation;
    if (version >= 7) {
      differentiates = stream.ReadBoolean("DifferentiateTearedEdges");
      const short type = stream.ReadShort("ItemType");
      if (!korvex::unfold::IsJournalItemType(type)) stream.Reject("an unknown journal item type");
      item_type = static_cast<VekJournalItemType>(type);
    }
    const auto read_plane = [&]() -> std::optional<VekMathPlane> {
      if (!stream.ReadBoolean("PlaneGiven")) return std::nullopt;
      std::array<VekMathVector, 3> frame;
      for (VekMathVector& value : frame) {
        const std::vector<double> xyz = stream.ReadDoubles(3, "PlaneFrame");
        value = {xyz[0], xyz[1], xyz[2]};
      }
      if (frame[1].Cross(frame[2]).Norm() == 0) stream.Reject("a plane has no normal");
      return VekMathPlane(VekMathPoint() + frame[0], frame[1], frame[2]);
    };
    const std::optional<VekMathPlane> target = read_plane();
    const std::optional<VekMathPlane> initial_plane = read_plane();
    std::vector<double> tool_values;
    short method = 0;
    if (version >= 8) {
      method = stream.ReadShort("Method");
      if (method != 0 && method != 1) stream.Reject("an unknown develop method");
      const int count = stream.ReadCount("NbToolValues");
      if (count != 0 && count != face_count) stream.Reject("the tool values do not match the faces");
      if (count > 0) tool_values = stream.ReadDoubles(count, "ToolValues");
    }
    if (input.inputs.Size() != 8 + face_count + edge_count) stream.Reject("the inputs do not match their counts");
    VekListPtrVekFace faces;
    VekListPtrVekEdge edges;
    for (int i = 0; i < face_count; ++i) faces.Append(&input.Input<VekFace>(2 + i));
    for (int i = 0; i < edge_count; ++i) edges.Append(&input.Input<VekEdge>(2 + face_count + i));
    std::unique_ptr<VekTopShellUnfold> unfold(VekCreateTopShellUnfold(input.factory, &input.top_data,
                                                                      &input.Input<VekBody>(1), &faces, &edges,
                                                                      static_cast<VekShellUnfoldMethod>(method)));
    unfold->TreatEdgesToTearAsCluster(clusters);
    unfold->SetJournalOptions(differentiates, item_type);
    const int rest = 2 + face_count + edge_count;
    unfold->SetUnfoldLocation(input.OptionalInput<VekPlane>(rest), input.OptionalInput<VekPoint>(rest + 1));
    if (VekVertex* vertex = input.OptionalInput<VekVertex>(rest + 2)) {
      if (unfold->SetInitialLocation(vertex, input.OptionalInput<VekEdge>(rest + 3),
                                     input.OptionalInput<VekFace>(rest + 4)) != 0) {
        stream.Reject("the initial location does not hold");
      }
    }
    unfold->SetInitialLocation(input.OptionalInput<VekBody>(rest + 5));
    if (initial_plane) unfold->SetInitialLocation(*initial_plane, input.OptionalInput<VekFace>(rest + 6));
    unfold->SetTargetLocation(target ? &*target : nullptr);
    for (int i = 0; i < static_cast<int>(tool_values.size()); ++i) {
      if (tool_values[i] == 1) continue;
      const VekListPtrVekFace face = {faces[i + 1]};
      const double data[2] = {1, tool_values[i]};
      unfold->SetToolData(&face, data);
    }
    return unfold;
  });
}

VekTopShellUnfold* VekCreateTopShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                           VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
                                           VekShellUnfoldMethod method) {
  return korvex::unfold::Create(factory, top_data, body, nullptr, faces, edges_to_tear, method);
}

VekTopShellUnfold* VekCreateTopShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                           VekShell* shell, VekListPtrVekEdge* edges_to_tear,
                                           VekShellUnfoldMethod method) {
  return korvex::unfold::Create(factory, top_data, body, shell, nullptr, edges_to_tear, method);
}
