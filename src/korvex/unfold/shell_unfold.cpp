#include <korvex/services/operator_ids.h>
#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/unfold/ruled_development.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace korvex::unfold {
namespace {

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

/// A rigid motion of the plane, possibly mirrored: p -> origin + x first + y second, with (x, y) = p.
struct Placement2D {
  VekMathVector2D first{1, 0};
  VekMathVector2D second{0, 1};
  VekMathVector2D origin{0, 0};

  VekMathVector2D Apply(const VekMathPoint2D& p) const { return origin + p.x * first + p.y * second; }
};

/// A face as it is laid flat.
struct FlatPiece {
  VekFace* face = nullptr;
  VekFace* parent = nullptr;
  VekEdge* link = nullptr;  // through which it hangs on its parent
  std::unique_ptr<VekRuledSurfaceDevelopment> development;
  Placement2D placement;
  VekMathAxis frame;                           // the development's plane in space
  std::map<const VekEdge*, VekCurve*> curves;  // the image of each edge of the face
  VekFace* image = nullptr;
};

}  // namespace

class ShellUnfold final : public VekTopShellUnfold {
 public:
  ShellUnfold(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body)
      : VekTopShellUnfold(factory, top_data), body_(body) {}

  void Prepare(VekShell* shell, VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
               VekShellUnfoldMethod method);

  void SetUnfoldLocation(VekPlane* plane, VekPoint* point) override {
    plane_ = plane;
    if (point) point_ = point;
  }
  unsigned char SetEdgesToTear(const VekListPtrVekEdge& edges, int& still_to_tear, VekListPtrVekEdge& tearable,
                               VekListPtrVekEdge& rejected) override;
  VekListPtrVekEdge GetEdgesMustToTear() override { return VekListPtrVekEdge(must_tear_); }
  int GetCellImage(VekCell* cell, VekListPtrVekCell& images, unsigned char reverse) override;
  int RunTransfer(VekBody* wire, VekBody*& result, VekNoxJournalList* journal, unsigned char reverse) override {
    return Service().RunTransfer(wire, result, journal, reverse);
  }
  int RunTransfer(const VekListPtrVekBody& wires, VekListPtrVekBody& results, VekNoxJournalList* journal,
                  unsigned char reverse) override {
    return Service().RunTransfer(wires, results, journal, reverse);
  }
  void SetTransfertTolerance(double tolerance) override {
    transfer_tolerance_ = tolerance;
    if (service_) service_->SetTransfertTolerance(tolerance);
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

  VekTopShellUnfoldTransfer& Service();
  VekMathAxis GlobalFrame(const FlatPiece& first) const;
  void Place(FlatPiece& piece, const FlatPiece& parent) const;
  VekBody& BuildFlatFace(FlatPiece& piece, const std::map<const VekEdge*, VekCurve*>& shared);
  std::optional<VekSurParam> ParamAt(const VekFace& face, const VekEdge& edge, const VekMathPoint& point) const;
  void MapImages(std::vector<FlatPiece>& pieces, VekBody& result);
  void CheckAndReport(const std::vector<FlatPiece>& pieces, const VekBody& result, const VekMathAxis& frame);

  VekRef<VekBody> body_;
  std::vector<VekRef<VekFace>> faces_;
  std::vector<VekSurLimits> boxes_;
  std::vector<VekRulingDirection> directions_;
  std::vector<VekEdge*> edges_to_tear_;
  std::vector<VekEdge*> must_tear_;
  std::vector<VekEdge*> tearable_;
  int internal_count_ = -1;
  struct Reach {
    int face;
    int parent;  // -1 for the first face
    VekEdge* link;
  };
  std::vector<Reach> order_;
  VekRef<VekPlane> plane_;
  VekRef<VekPoint> point_;
  std::map<const VekCell*, std::vector<VekCell*>> images_, origins_;
  std::vector<VekFace*> folded_order_, flat_order_;
  double transfer_tolerance_ = -1;
  std::unique_ptr<VekTopShellUnfoldTransfer> service_;
};

VekTopShellUnfoldTransfer& ShellUnfold::Service() {
  VekBody* flat = PeekResult();
  if (!flat) VekThrow<VekTopOpInError>("TopOpInNull", "wires are transferred after a successful run");
  if (!service_) {
    service_.reset(VekCreateTopShellUnfoldTransfer(&Factory(), &GetTopData(), body_.Get(), flat,
                                                   VekListPtrVekFace(folded_order_), VekListPtrVekFace(flat_order_)));
    service_->SetTransfertTolerance(transfer_tolerance_);
  }
  return *service_;
}

void ShellUnfold::Prepare(VekShell* shell, VekListPtrVekFace* faces, VekListPtrVekEdge* edges_to_tear,
                          VekShellUnfoldMethod method) {
  if (method != VekShellUnfoldIsometric)
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekCreateTopShellUnfold", "method"});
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
                      {"VekCreateTopShellUnfold", "no face or shell specified in the multi-shell body"});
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
  if (!SetEdgesToTear({}, still, tearable, rejected) || still < 0) {
    ThrowTearing("the must-tear edges split the faces apart");
  }
  tearable_.assign(tearable.begin(), tearable.end());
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
  } else {
    base = must_tear_;
    base.insert(base.end(), edges_to_tear_.begin(), edges_to_tear_.end());
  }
  const std::size_t count = faces_.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      const std::vector<VekEdge*> common = Face(static_cast<int>(i))->GetCommonEdges(*Face(static_cast<int>(j)));
      for (VekEdge* edge : common) {
        bool must = false;
        if (compute) {
          const bool spared = count == 2 && common.size() == 1;
          must = !spared &&
                 (!LiesOnRuling(*edge, *Face(static_cast<int>(i))) || !LiesOnRuling(*edge, *Face(static_cast<int>(j))));
        }
        if (Contains(must_tear_, edge)) continue;
        base.push_back(edge);
        const bool can = AreConnectedWithout(base, false);
        base.pop_back();
        if (Contains(edges_to_tear_, edge)) continue;
        if (must) {
          if (!can) ThrowTearing("an edge that must be torn splits the faces apart");
          must_tear_.push_back(edge);
        } else if (can) {
          AppendUnique(answer, edge);
        }
      }
      if (compute) internal_count_ += static_cast<int>(common.size());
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
    still_to_tear = internal_count_ + 1 - static_cast<int>(edges_to_tear_.size()) - faces;
    if (still_to_tear < 0) return 0;
    if (still_to_tear == 0) tearable.RemoveAll();
    return 1;
  }
  rejected = VekListPtrVekEdge(std::vector<VekEdge*>(edges.begin(), edges.end()));
  tearable = VekListPtrVekEdge(tearable_);
  still_to_tear = internal_count_ + 1 - static_cast<int>(must_tear_.size()) - faces;
  edges_to_tear_.clear();
  return 0;
}

VekMathAxis ShellUnfold::GlobalFrame(const FlatPiece& first) const {
  const VekSurLimits& box = first.development->GetLimits();
  const VekSurParam centre{box.u.Middle(), box.v.Middle()};
  const VekMathPoint2D image = first.development->Develop(centre);
  if (plane_) {
    const VekMathPlane plane = plane_->GetMathPlane();
    const VekMathPoint at = point_ ? plane.Project(point_->GetMathPoint()) : plane.GetOrigin();
    const VekMathVector x = plane.GetFirstDirection(), y = plane.GetSecondDirection();
    return {at - image.x * x - image.y * y, x, y, x.Cross(y)};
  }
  // The first face touches its image at its middle: the image's axes are those that the development gives there.
  const VekSurface& surface = *first.face->GetSurface();
  const VekSurEvalResult at = surface.Eval(centre, 1);
  const double du = 1e-4 * box.u.Span(), dv = 1e-4 * box.v.Span();
  const VekMathVector2D ju = (first.development->Develop({centre.u + du, centre.v}).AsVector() -
                              first.development->Develop({centre.u - du, centre.v}).AsVector()) /
                             (2 * du);
  const VekMathVector2D jv = (first.development->Develop({centre.u, centre.v + dv}).AsVector() -
                              first.development->Develop({centre.u, centre.v - dv}).AsVector()) /
                             (2 * dv);
  const double det = ju.Cross(jv);
  // [X Y] J = [Su Sv], with J's columns the images of the two parameter directions.
  const VekMathVector x = (at.du * jv.y - at.dv * ju.y) / det;
  VekMathVector y = (at.dv * ju.x - at.du * jv.x) / det;
  const VekMathVector ux = x.Normalized();
  y = (y - y.Dot(ux) * ux).Normalized();
  return {at.point - image.x * ux - image.y * y, ux, y, ux.Cross(y)};
}

void ShellUnfold::Place(FlatPiece& piece, const FlatPiece& parent) const {
  // The two ends of the link seen in both developments. A closed link would need a third point: it is refused.
  VekEdge& link = *piece.link;
  if (link.GetStartPoint().DistanceTo(link.GetEndPoint()) <= Factory().GetResolution()) {
    VekThrow<VekTopOpInError>("TopOpInTearingLeadsToNonConnexResult_ERR_7660", "a face hangs on a closed edge");
  }
  std::array<VekMathVector2D, 2> there, here;
  const std::array<VekMathPoint, 2> ends = {link.GetStartPoint(), link.GetEndPoint()};
  for (int k = 0; k < 2; ++k) {
    const std::optional<VekSurParam> on_parent = ParamAt(*parent.face, link, ends[k]);
    const std::optional<VekSurParam> on_piece = ParamAt(*piece.face, link, ends[k]);
    if (!on_parent || !on_piece) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "a shared edge is missing a trim");
    there[k] = parent.placement.Apply(parent.development->Develop(*on_parent));
    here[k] = piece.development->Develop(*on_piece).AsVector();
  }
  // Faces whose normals the shell turns differently develop as mirror images of each other.
  const VekOrientation own_sign = piece.face->GetSense() * piece.face->GetOrientationIn(*body_);
  const VekOrientation parent_sign = parent.face->GetSense() * parent.face->GetOrientationIn(*body_);
  const double parent_mirror = parent.placement.first.Cross(parent.placement.second);
  const double mirror = own_sign == parent_sign ? parent_mirror : -parent_mirror;
  if (mirror < 0) {
    for (VekMathVector2D& p : here) p.y = -p.y;
  }
  const VekMathVector2D from = here[1] - here[0], to = there[1] - there[0];
  const double angle = std::atan2(from.Cross(to), from.Dot(to));
  const VekMathVector2D c{std::cos(angle), std::sin(angle)}, s{-std::sin(angle), std::cos(angle)};
  piece.placement.first = c;
  piece.placement.second = mirror < 0 ? -1.0 * s : s;
  const VekMathVector2D turned = here[0].x * c + here[0].y * s;
  piece.placement.origin = there[0] - turned;
}

VekBody& ShellUnfold::BuildFlatFace(FlatPiece& piece, const std::map<const VekEdge*, VekCurve*>& shared) {
  std::vector<const VekBody*> wires;
  for (const VekTrimLoop& loop : piece.face->GetTrimLoops()) {
    std::vector<VekCurveSpan> spans;
    for (const VekTrim& trim : loop) {
      const VekEdge& edge = *trim.edge;
      const VekPCurveSpan& span = trim.span;
      VekCurve* curve = nullptr;
      if (const auto found = shared.find(&edge); found != shared.end()) curve = found->second;
      if (!curve) {
        curve = VekDevelopPCurve(Factory(), *piece.development, *span.curve->As<VekPCurve>(), span.GetLimits(),
                                 piece.frame, trim.shift);
      }
      piece.curves[&edge] = curve;
      const bool forward = span.end > span.start;
      if (curve->As<VekLine>()) {
        // A line runs from the image of the p-curve's low limit.
        const double length = curve->GetLimits().high;
        spans.push_back(forward ? VekCurveSpan{curve, 0, length, 1} : VekCurveSpan{curve, length, 0, -1});
      } else {
        spans.push_back(VekCurveSpan{curve, span.start, span.end, static_cast<VekOrientation>(forward ? 1 : -1)});
      }
    }
    wires.push_back(VekCreateWire(Factory(), VekTopData(), spans));
  }
  std::unique_ptr<VekTopPlanarSkin> skin = VekCreateTopPlanarSkin(Factory(), VekTopData(), wires);
  return skin->RunForResult();
}

std::optional<VekSurParam> ShellUnfold::ParamAt(const VekFace& face, const VekEdge& edge,
                                                const VekMathPoint& point) const {
  // From the face's trims, which see an edge on a closed surface in the period of the face.
  std::optional<VekSurParam> best;
  double nearest = 0;
  for (const VekTrimLoop& loop : face.GetTrimLoops()) {
    for (const VekTrim& trim : loop) {
      if (trim.edge != &edge) continue;
      for (const VekSurParam& uv : {trim.GetStartUV(), trim.GetEndUV()}) {
        const double distance = face.GetSurface()->EvalPoint(uv).DistanceTo(point);
        if (!best || distance < nearest) {
          best = uv;
          nearest = distance;
        }
      }
    }
  }
  return best;
}

int ShellUnfold::RunOperator() {
  int still = 0;
  {
    VekListPtrVekEdge tearable, rejected;
    const VekListPtrVekEdge proposal(edges_to_tear_);
    if (!SetEdgesToTear(proposal, still, tearable, rejected)) ThrowTearing("the edges to tear split the faces apart");
  }
  if (still > 0) ThrowTearing(VekText(still, " more edge(s) must be torn to open every closed chain of faces"));
  images_.clear();
  origins_.clear();
  folded_order_.clear();
  flat_order_.clear();
  service_.reset();

  std::vector<FlatPiece> pieces(order_.size());
  const double tolerance = Factory().GetResolution() / 10;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    FlatPiece& piece = pieces[k];
    piece.face = Face(order_[k].face);
    piece.link = order_[k].link;
    piece.development =
        std::make_unique<VekRuledSurfaceDevelopment>(*piece.face->GetSurface(), boxes_[order_[k].face], tolerance);
  }
  const VekMathAxis frame = GlobalFrame(pieces.front());
  std::map<const VekEdge*, VekCurve*> shared;
  std::vector<const VekBody*> flat_faces;
  VekFactoryScope scratch(Factory());
  for (std::size_t k = 0; k < order_.size(); ++k) {
    FlatPiece& piece = pieces[k];
    if (order_[k].parent >= 0) {
      const auto parent =
          std::ranges::find_if(pieces, [&](const FlatPiece& p) { return p.face == Face(order_[k].parent); });
      piece.parent = parent->face;
      Place(piece, *parent);
    }
    const Placement2D& m = piece.placement;
    const auto to_space = [&](const VekMathVector2D& v) {
      return v.x * frame.GetFirstDirection() + v.y * frame.GetSecondDirection();
    };
    const VekMathVector first = to_space(m.first), second = to_space(m.second);
    piece.frame = VekMathAxis(frame.GetOrigin() + to_space(m.origin), first, second, first.Cross(second));
    flat_faces.push_back(&BuildFlatFace(piece, shared));
    // An edge that stays joined keeps one image, which the face on its other side reuses.
    for (const auto& [edge, curve] : piece.curves) {
      if (!Contains(edges_to_tear_, edge)) shared[edge] = curve;
    }
  }
  VekBody* result = nullptr;
  if (flat_faces.size() == 1) {
    result = const_cast<VekBody*>(flat_faces.front());
  } else {
    std::unique_ptr<VekHybAssemble> assemble = VekCreateNewTopAssemble(Factory(), VekTopData(), flat_faces);
    result = &assemble->RunForResult();
  }
  if (result->GetShells().size() != 1) {
    VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "the flat faces do not make one shell");
  }
  MapImages(pieces, *result);
  CheckAndReport(pieces, *result, frame);
  SetResult(scratch.Keep(result));
  return 0;
}

void ShellUnfold::MapImages(std::vector<FlatPiece>& pieces, VekBody& result) {
  const std::vector<VekFace*> flat = result.GetShells().front()->GetFaces();
  if (flat.size() != pieces.size()) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "a flat face is missing");
  const double resolution = Factory().GetResolution();
  const auto link = [&](const VekCell* folded, VekCell* image) {
    std::vector<VekCell*>& forward = images_[folded];
    if (std::ranges::find(forward, image) == forward.end()) forward.push_back(image);
    std::vector<VekCell*>& backward = origins_[image];
    if (std::ranges::find(backward, folded) == backward.end()) backward.push_back(const_cast<VekCell*>(folded));
  };
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    FlatPiece& piece = pieces[k];
    piece.image = flat[k];
    link(piece.face, piece.image);
    folded_order_.push_back(piece.face);
    flat_order_.push_back(piece.image);
    for (const auto& [edge, curve] : piece.curves) {
      const VekMathPoint middle = curve->EvalPoint(curve->GetLimits().Middle());
      VekEdge* image = nullptr;
      for (VekEdge* candidate : piece.image->GetEdges()) {
        const std::optional<VekCurveSpan> on = candidate->GetSpanOn(*curve);
        if (on || candidate->GetMidPoint().DistanceTo(middle) <= resolution) {
          image = candidate;
          break;
        }
      }
      if (!image) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "an edge has no flat image");
      link(edge, image);
      for (VekVertex* vertex : edge->GetVertices()) {
        const VekMathPoint2D developed =
            piece.development->Develop(*ParamAt(*piece.face, *edge, vertex->GetPosition()));
        const VekMathPoint at = piece.frame.GetOrigin() + developed.x * piece.frame.GetFirstDirection() +
                                developed.y * piece.frame.GetSecondDirection();
        VekVertex* nearest = nullptr;
        for (VekVertex* end : image->GetVertices()) {
          if (!nearest || end->GetPosition().DistanceTo(at) < nearest->GetPosition().DistanceTo(at)) nearest = end;
        }
        link(vertex, nearest);
      }
    }
  }
}

void ShellUnfold::CheckAndReport(const std::vector<FlatPiece>& pieces, const VekBody& result,
                                 const VekMathAxis& frame) {
  // What the unfold promises: every cell in the plane, and every edge as long as its folded edge.
  const double resolution = Factory().GetResolution();
  const VekMathPlane plane = frame.GetPlane();
  for (const VekVertex* vertex : result.GetVertices()) {
    if (plane.DistanceTo(vertex->GetPosition()) > resolution) {
      VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "a vertex of the flat result is off the unfold plane");
    }
  }
  for (const auto& [folded, flat] : images_) {
    const VekEdge* edge = folded->As<VekEdge>();
    if (!edge) continue;
    for (const VekCell* image : flat) {
      if (std::abs(image->As<VekEdge>()->GetLength() - edge->GetLength()) > resolution) {
        VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "an edge changed its length when laid flat");
      }
    }
  }
  VekNoxJournalList* journal = GetJournal();
  if (!journal) return;
  for (const FlatPiece& piece : pieces) {
    for (const VekCell* folded : std::vector<const VekCell*>{piece.face}) journal->ReportCreation(folded, piece.image);
  }
  for (const auto& [folded, flat] : images_) {
    if (folded->As<VekFace>()) continue;
    for (VekCell* image : flat) journal->ReportCreation(folded, image);
  }
}

int ShellUnfold::GetCellImage(VekCell* cell, VekListPtrVekCell& images, unsigned char reverse) {
  images.RemoveAll();
  if (!cell) return 1;
  const auto& table = reverse ? origins_ : images_;
  const auto found = table.find(cell);
  if (found == table.end()) return 1;
  for (VekCell* image : found->second) images.Append(image);
  return images.IsEmpty() ? 1 : 0;
}

void ShellUnfold::RequireDefinitionOfInputAndOutputObjects() {
  AddInputObject(body_.Get());
  for (const VekRef<VekFace>& face : faces_) AddInputObject(face.Get());
  for (const VekEdge* edge : edges_to_tear_) AddInputObject(edge);
  AddInputObject(plane_.Get());
  AddInputObject(point_.Get());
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
