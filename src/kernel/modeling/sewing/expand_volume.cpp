#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/sewing/expand_volume.h>
#include <vek/topology/topology.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "occt/algorithm_run.h"

namespace {

constexpr const char* kNoSolid = "VekKVXVolSwpNoSolid_ERR_2100";

[[noreturn]] void FailNoSolid(const std::string& why) {
  VekThrow<VekError>(kNoSolid, "VekKorvex", "The skin does not close into a solid: " + why + ".");
}

/// A free edge of the skin, as it runs in its face.
struct Border {
  TopoDS_Edge edge;
  Bnd_Box box;
};

/// What the run of one imprinted edge says of the piece that holds it.
enum class Vote { kNone, kKeep, kDrop };

gp_Vec TangentAlong(const TopoDS_Edge& edge, double parameter) {
  const BRepAdaptor_Curve curve(edge);
  gp_Pnt point;
  gp_Vec tangent;
  curve.D1(parameter, point, tangent);
  return edge.Orientation() == TopAbs_REVERSED ? -tangent : tangent;
}

double Distance(const gp_Pnt& point, const TopoDS_Shape& shape) {
  BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(point).Vertex(), shape);
  if (!distance.IsDone() || distance.NbSolution() == 0) return HUGE_VAL;
  return distance.Value();
}

double SignedVolume(const std::vector<TopoDS_Face>& faces) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Face& face : faces) builder.Add(compound, face);
  GProp_GProps properties;
  BRepGProp::VolumeProperties(compound, properties, false);
  return properties.Mass();
}

std::vector<TopoDS_Face> FacesOf(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) faces.push_back(TopoDS::Face(it.Current()));
  return faces;
}

/// The closing of one skin against the faces of solids, in Open CASCADE's shapes.
class SkinClosing {
 public:
  SkinClosing(const TopoDS_Shape& solids, const TopoDS_Shape& skin, double tolerance)
      : solid_faces_(FacesOf(solids)), skin_faces_(FacesOf(skin)), tolerance_(tolerance) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solids, properties, true);
    solids_volume_ = properties.Mass();
    FindBorders(skin);
  }

  /// The closed solid, with the skin reversed or not; none when that orientation encloses no matter.
  std::optional<TopoDS_Solid> Close(bool reversed) {
    if (pieces_.empty()) Imprint();
    std::vector<TopoDS_Face> faces = KeptPieces(reversed);
    for (const TopoDS_Face& face : skin_faces_) faces.push_back(reversed ? TopoDS::Face(face.Reversed()) : face);
    const double volume = SignedVolume(faces);
    if (!(volume > tolerance_ * tolerance_ * tolerance_)) return std::nullopt;
    return Sew(faces, volume);
  }

  BRepAlgoAPI_Splitter& Splitter() { return splitter_; }
  const BRepBuilderAPI_Sewing* Sewing() const { return sewing_ ? &*sewing_ : nullptr; }

 private:
  void FindBorders(const TopoDS_Shape& skin) {
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(skin, TopAbs_EDGE, TopAbs_FACE, faces_of);
    for (const TopoDS_Face& face : skin_faces_) {
      for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        if (BRep_Tool::Degenerated(edge) || faces_of.FindFromKey(edge).Extent() != 1) continue;
        Border border{edge, {}};
        BRepBndLib::Add(edge, border.box);
        border.box.Enlarge(tolerance_);
        borders_.push_back(border);
      }
    }
    if (borders_.empty()) FailNoSolid("the skin has no free edge");
  }

  // The faces of the solids, cut along the free edges of the skin.
  void Imprint() {
    TopTools_ListOfShape arguments, tools;
    for (const TopoDS_Face& face : solid_faces_) arguments.Append(face);
    for (const Border& border : borders_) tools.Append(border.edge);
    splitter_.SetArguments(arguments);
    splitter_.SetTools(tools);
    splitter_.SetFuzzyValue(tolerance_);
    splitter_.SetNonDestructive(true);
    splitter_.Build();
    if (!splitter_.IsDone() || splitter_.HasErrors()) FailNoSolid("the free edges of the skin cannot be imprinted");
    // Cut faces keep the orientation of the faces they come from, so that the pieces still face out of the solids.
    for (const TopoDS_Face& face : solid_faces_) {
      const TopTools_ListOfShape& images = splitter_.Modified(face);
      if (images.IsEmpty()) {
        pieces_.push_back(face);
        continue;
      }
      for (const TopoDS_Shape& image : images) {
        TopoDS_Face piece = TopoDS::Face(image);
        piece.Orientation(face.Orientation());
        pieces_.push_back(piece);
      }
    }
    const double volume = SignedVolume(pieces_);
    if (std::abs(volume - solids_volume_) > 1e-6 * std::max(1.0, std::abs(solids_volume_)))
      FailNoSolid("the solids lose matter where the skin is imprinted");
  }

  // The free edge of the skin that an edge of a piece lies along, and at which parameter of it.
  std::optional<std::pair<const Border*, double>> BorderAlong(const TopoDS_Edge& edge) const {
    if (BRep_Tool::Degenerated(edge)) return std::nullopt;
    const BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter(), last = curve.LastParameter();
    Bnd_Box box;
    BRepBndLib::Add(edge, box);
    for (const Border& border : borders_) {
      if (border.box.IsOut(box)) continue;
      bool lies_along = true;
      for (const double fraction : {0.2, 0.5, 0.8}) {
        if (Distance(curve.Value(first + fraction * (last - first)), border.edge) > tolerance_) {
          lies_along = false;
          break;
        }
      }
      if (!lies_along) continue;
      const gp_Pnt middle = curve.Value(0.5 * (first + last));
      BRepExtrema_DistShapeShape nearest(BRepBuilderAPI_MakeVertex(middle).Vertex(), border.edge);
      if (!nearest.IsDone() || nearest.NbSolution() == 0) continue;
      double parameter = 0;
      if (nearest.SupportTypeShape2(1) == BRepExtrema_IsOnEdge) {
        nearest.ParOnEdgeS2(1, parameter);
      } else {
        const TopoDS_Vertex vertex = TopoDS::Vertex(nearest.SupportOnShape2(1));
        parameter = BRep_Tool::Parameter(vertex, border.edge);
      }
      return std::pair{&border, parameter};
    }
    return std::nullopt;
  }

  Vote VoteOf(const TopoDS_Edge& edge, bool reversed) const {
    const auto along = BorderAlong(edge);
    if (!along) return Vote::kNone;
    const BRepAdaptor_Curve curve(edge);
    const gp_Vec own = TangentAlong(edge, 0.5 * (curve.FirstParameter() + curve.LastParameter()));
    gp_Vec skin = TangentAlong(along->first->edge, along->second);
    if (reversed) skin.Reverse();
    if (own.Magnitude() == 0 || skin.Magnitude() == 0) FailNoSolid("an imprinted edge has no direction");
    const double cosine = own.Dot(skin) / (own.Magnitude() * skin.Magnitude());
    if (std::abs(cosine) < 0.5) FailNoSolid("an imprinted edge does not run along the skin");
    return cosine < 0 ? Vote::kKeep : Vote::kDrop;
  }

  // The pieces on the outer side of the skin. Pieces that meet across an edge that is not imprinted share their fate;
  // pieces that no imprinted edge reaches are kept, which leaves a solid that the skin does not touch as a lump of
  // its own.
  std::vector<TopoDS_Face> KeptPieces(bool reversed) const {
    const int n = static_cast<int>(pieces_.size());
    std::vector<Vote> votes(n, Vote::kNone);
    TopTools_IndexedMapOfShape piece_index;
    for (const TopoDS_Face& piece : pieces_) piece_index.Add(piece);
    std::vector<std::vector<int>> neighbours(n);
    TopTools_IndexedDataMapOfShapeListOfShape edge_users;
    for (int i = 0; i < n; ++i) {
      for (TopExp_Explorer it(pieces_[i], TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        const Vote vote = VoteOf(edge, reversed);
        if (vote != Vote::kNone) {
          if (votes[i] != Vote::kNone && votes[i] != vote) FailNoSolid("a face is both inside and outside the skin");
          votes[i] = vote;
          continue;
        }
        if (!edge_users.Contains(edge)) edge_users.Add(edge, TopTools_ListOfShape());
        edge_users.ChangeFromKey(edge).Append(pieces_[i]);
      }
    }
    for (int k = 1; k <= edge_users.Extent(); ++k) {
      std::vector<int> users;
      for (const TopoDS_Shape& user : edge_users(k)) users.push_back(piece_index.FindIndex(user) - 1);
      for (const int a : users)
        for (const int b : users)
          if (a != b) neighbours[a].push_back(b);
    }
    // Each group of pieces joined across plain edges takes the votes of its members, which must agree.
    std::vector<int> group(n, -1);
    std::vector<Vote> fate;
    for (int start = 0; start < n; ++start) {
      if (group[start] >= 0) continue;
      const int id = static_cast<int>(fate.size());
      fate.push_back(Vote::kNone);
      std::vector<int> stack{start};
      group[start] = id;
      while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (votes[i] != Vote::kNone) {
          if (fate[id] != Vote::kNone && fate[id] != votes[i])
            FailNoSolid("the imprinted edges do not part the solids into inner and outer regions");
          fate[id] = votes[i];
        }
        for (const int j : neighbours[i]) {
          if (group[j] < 0) {
            group[j] = id;
            stack.push_back(j);
          }
        }
      }
    }
    std::vector<TopoDS_Face> kept;
    for (int i = 0; i < n; ++i)
      if (fate[group[i]] != Vote::kDrop) kept.push_back(pieces_[i]);
    return kept;
  }

  std::optional<TopoDS_Solid> Sew(const std::vector<TopoDS_Face>& faces, double volume) {
    sewing_.emplace(tolerance_);
    sewing_->SetNonManifoldMode(false);
    for (const TopoDS_Face& face : faces) sewing_->Add(face);
    sewing_->Perform();
    const TopoDS_Shape sewn = sewing_->SewedShape();
    if (sewing_->NbFreeEdges() > 0) FailNoSolid("the sewn faces leave an opening");
    if (sewing_->NbMultipleEdges() > 0) FailNoSolid("the sewn faces meet more than two at an edge");
    std::vector<TopoDS_Shell> shells;
    for (TopExp_Explorer it(sewn, TopAbs_SHELL); it.More(); it.Next()) shells.push_back(TopoDS::Shell(it.Current()));
    if (shells.size() != 1) FailNoSolid("the skin and the solids make " + std::to_string(shells.size()) + " shells");
    BRepBuilderAPI_MakeSolid maker(shells.front());
    if (!maker.IsDone()) FailNoSolid("the closed shell makes no solid");
    TopoDS_Solid solid = maker.Solid();
    BRepLib::OrientClosedSolid(solid);
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties, true);
    if (std::abs(properties.Mass() - volume) > 1e-6 * volume) FailNoSolid("sewing changed the enclosed volume");
    if (!BRepCheck_Analyzer(solid).IsValid()) FailNoSolid("the closed shell is not sound");
    return solid;
  }

  std::vector<TopoDS_Face> solid_faces_;
  std::vector<TopoDS_Face> skin_faces_;
  double tolerance_;
  double solids_volume_ = 0;
  std::vector<Border> borders_;
  BRepAlgoAPI_Splitter splitter_;
  std::vector<TopoDS_Face> pieces_;
  std::optional<BRepBuilderAPI_Sewing> sewing_;
};

void RequireDimension(const VekBody& body, int dimension, const char* what) {
  if (body.IsEmpty() || body.IsPolyhedral())
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", std::string(what) + " is empty or polyhedral");
  for (const VekDomain* domain : body.GetDomains()) {
    if (domain->GetDimension() != dimension)
      VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", std::string(what) + " has a domain of another dimension");
  }
}

}  // namespace

VekSkinCloser::VekSkinCloser(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solids,
                             const VekBody& skin)
    : VekTopOperator(factory, top_data), solids_(&solids), skin_(&skin), tolerance_(factory.GetResolution()) {}

VekBody& VekSkinCloser::Close(bool reversed, bool both_sides) {
  RequireDimension(*solids_, 3, "the body to close against");
  RequireDimension(*skin_, 2, "the skin");
  if (!(tolerance_ > 0)) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the tolerance is not positive");
  // Tool positions that meet are first united, so that no face of one lies inside the other.
  VekFactoryScope scope(Factory());
  const VekBody* solids = solids_.Get();
  const std::vector<VekDomain*> domains = solids_->GetDomains();
  for (std::size_t i = 1; i < domains.size() && solids == solids_.Get(); ++i) {
    for (std::size_t k = 0; k < i; ++k) {
      if (domains[i]->GetBoundingBox().IsIntersecting(domains[k]->GetBoundingBox(), tolerance_)) {
        const std::vector<VekDomain*> head{domains.front()}, tail(domains.begin() + 1, domains.end());
        VekBody& first = *VekBody::Create(Factory(), head);
        VekBody& rest = *VekBody::Create(Factory(), tail);
        solids = &VekDynBoolean(Factory(), GetTopData().WithJournal(nullptr), VekDynBooleanType::kUnion, first, rest)
                      .RunForResult();
        break;
      }
    }
  }
  vek::occt::AlgorithmRun run(Factory(), "close the skin");
  SkinClosing closing(run.ToShape(*solids), run.ToShape(*skin_), tolerance_);
  std::optional<TopoDS_Solid> solid = closing.Close(reversed);
  if (!solid && both_sides) solid = closing.Close(!reversed);
  if (!solid) FailNoSolid("it encloses no matter on the side asked for");
  const auto through_sewing = [&](const TopTools_ListOfShape& shapes) {
    TopTools_ListOfShape result;
    const BRepBuilderAPI_Sewing* sewing = closing.Sewing();
    for (const TopoDS_Shape& shape : shapes) {
      if (sewing && sewing->IsModified(shape)) {
        result.Append(sewing->Modified(shape));
      } else {
        result.Append(shape);
      }
    }
    return result;
  };
  const vek::occt::ShapeHistory history{
      [&](const TopoDS_Shape& shape) {
        TopTools_ListOfShape images = closing.Splitter().Modified(shape);
        if (images.IsEmpty()) images.Append(shape);
        return through_sewing(images);
      },
      [&](const TopoDS_Shape& shape) { return closing.Splitter().Generated(shape); },
  };
  VekBody& body = run.ToBody(*solid, history, GetJournal());
  if (body.GetDomains().size() != 1) FailNoSolid("the result is not one lump");
  for (const VekBodyFault& fault : VekCheckBody(body, Factory().GetTolerance().CoarseLength()))
    FailNoSolid("the result is not sound: " + fault.message);
  return *scope.Keep(&body);
}

void VekSkinCloser::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(solids_);
  AddInputBody(skin_);
}

VekExpandVolumeToSkins::VekExpandVolumeToSkins(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tools,
                                               const VekBody& skin)
    : VekSkinCloser(factory, top_data, tools, skin) {}

int VekExpandVolumeToSkins::RunOperator() {
  SetResult(&Close(false, true));
  return 0;
}

VekSewSkin::VekSewSkin(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekBody& skin)
    : VekSkinCloser(factory, top_data, body, skin) {}

int VekSewSkin::RunOperator() {
  if (side_ != 0 && side_ != 1) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the side is neither 0 nor 1");
  SetResult(&Close(side_ == 0, false));
  return 0;
}

std::unique_ptr<VekExpandVolumeToSkins> VekCreateExpandVolumeToSkins(VekGeoFactory& factory, const VekTopData& top_data,
                                                                     const VekBody& tools, const VekBody& skin) {
  return std::make_unique<VekExpandVolumeToSkins>(factory, top_data, tools, skin);
}

std::unique_ptr<VekSewSkin> VekCreateSewSkin(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                             const VekBody& skin) {
  return std::make_unique<VekSewSkin>(factory, top_data, body, skin);
}
