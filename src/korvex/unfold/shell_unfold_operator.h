#pragma once

#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/axis.h>
#include <vek/modeling/unfold/ruled_development.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/replay_block.h"
#include "unfold/flat_layout.h"
#include "unfold/level_flags.h"

namespace korvex::unfold {

[[noreturn]] inline void ThrowTearing(const std::string& why) {
  VekThrow<VekTopOpInError>("TopOpInTearingLeadsToNonConnexResult_ERR_7660", why);
}

template <class T>
inline void AppendUnique(std::vector<T*>& list, T* item) {
  if (item && std::ranges::find(list, item) == list.end()) list.push_back(item);
}

inline bool Contains(const std::vector<VekEdge*>& list, const VekEdge* edge) {
  return std::ranges::find(list, edge) != list.end();
}

/// The shell unfold operator: the faces, the tears and the layout of the last run.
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

  /// Unless the kernel orders the shells of unfold results itself: with a journal and a result, flat face i must be
  /// a last image, in that journal, of folded face i, the folded faces taken as they lie in the folded body.
  VekCheckDiagnostic CheckOutput(VekNoxOutput& output) override;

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
    // All or nothing: a wire that fails takes the results of the wires before it along.
    std::vector<VekBody*> done;
    const VekRef<VekError> failure = VekCatch([&] {
      for (VekBody* wire : wires) {
        VekBody* result = nullptr;
        RunTransfer(wire, result, journal, reverse);
        done.push_back(result);
      }
    });
    if (failure) {
      for (VekBody* body : done) Factory().Remove(body);
      failure->Throw();
    }
    for (VekBody* body : done) results.Append(body);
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

  /// Turns the flat shell so that its first face has the orientation its folded face has in the folded shell.
  void OrientAsFolded(const FlatLayout& layout, VekBody& result) const;
  /// Orders the faces of the flat shell as their folded faces lie in the folded body.
  void OrderAsFolded(const FlatLayout& layout, VekBody& result) const;
  /// Whether the result's faces follow their folded faces in the folded body, as the journal tells; true when there
  /// is no journal or no result to tell it by.
  bool HasFacesInFoldedOrder() const;
  /// With warnings on, one warning "TopOpInSurfaceUnfoldRuledNonCstTgtPlaneOnRule_ERR_7669" for each laid face whose
  /// tangent plane turns along a ruling by more than the angular resolution: the largest turn in degrees, located on
  /// a wire along the ruling where it is largest.
  void WarnOfTwistedRulings();
  VekTopShellUnfoldTransfer& Service();
  /// The transfer of older levels: the wire laid on its shell, and each laid edge's p-curve moved by the plane
  /// transformation of its face onto the face's image.
  VekBody& TransferByPlaneTransformations(VekBody& wire, VekNoxJournalList* journal, bool reverse);
  /// Merges again, in the carried `result`, the vertices that two domains of the input `wire` share, where their
  /// carried ends meet within a hundred times the resolution; the journal, when given, tells of each merge.
  void RegularizeWires(const VekBody& wire, VekBody& result, VekNoxJournalList* journal);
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

}  // namespace korvex::unfold
