#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/thick/thick.h>
#include <vek/topology/topology.h>

#include <BRepAlgo_Image.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFill.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepLib.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <cmath>
#include <optional>

#include "geometry/occt/guard.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"

namespace {

using vek::geometry::Guarded;

struct Pair {
  double first;
  double second;
};

/// One offset skin of the shell: the shell itself when every distance is 0.
struct Skin {
  TopoDS_Shape shape;
  std::optional<BRepOffset_MakeOffset> offset;  ///< empty for the shell itself

  /// The faces that stand for an input face in this skin.
  TopTools_ListOfShape FacesOf(const TopoDS_Shape& face) const {
    TopTools_ListOfShape images;
    if (!offset) {
      images.Append(face);
    } else if (offset->OffsetFacesFromShapes().HasImage(face)) {
      offset->OffsetFacesFromShapes().LastImage(face, images);
    }
    return images;
  }
};

std::vector<TopoDS_Edge> FreeEdges(const TopoDS_Shape& shell) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of;
  TopExp::MapShapesAndAncestors(shell, TopAbs_EDGE, TopAbs_FACE, faces_of);
  std::vector<TopoDS_Edge> free;
  for (int i = 1; i <= faces_of.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_of.FindKey(i));
    if (faces_of(i).Extent() == 1 && !BRep_Tool::Degenerated(edge)) free.push_back(edge);
  }
  return free;
}

/// The face of the shell along a free edge, as the shell holds it.
TopoDS_Face FaceAlong(const TopoDS_Shape& shell, const TopoDS_Edge& edge) {
  for (TopExp_Explorer faces(shell, TopAbs_FACE); faces.More(); faces.Next()) {
    for (TopExp_Explorer edges(faces.Current(), TopAbs_EDGE); edges.More(); edges.Next()) {
      if (edges.Current().IsSame(edge)) return TopoDS::Face(faces.Current());
    }
  }
  vek::occt::FailBadShape("a free edge of the shell bounds no face");
}

/// The unit normal of the face, as it is oriented, half way along one of its edges; null where it degenerates.
gp_Vec NormalAlong(const TopoDS_Face& face, const TopoDS_Edge& edge, gp_Pnt& point) {
  double first = 0, last = 0;
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
  if (pcurve.IsNull()) vek::occt::FailBadShape("an edge of the shell has no curve on its face");
  const gp_Pnt2d uv = pcurve->Value(0.5 * (first + last));
  gp_Vec normal;
  BRepGProp_Face(face).Normal(uv.X(), uv.Y(), point, normal);
  return normal.Magnitude() <= gp::Resolution() ? gp_Vec() : normal.Normalized();
}

/// The point half way along the edge, moved by `distance` along the normal of its face.
gp_Pnt OffsetMidpoint(const TopoDS_Shape& shell, const TopoDS_Edge& edge, double distance) {
  const TopoDS_Face face = FaceAlong(shell, edge);
  gp_Pnt at;
  const gp_Vec normal = NormalAlong(face, edge, at);
  return at.Translated(normal * distance);
}

Bnd_Box BoxOf(const gp_Pnt& point) {
  Bnd_Box box;
  box.Add(point);
  return box;
}

double DistanceTo(const gp_Pnt& point, const TopoDS_Shape& shape) {
  BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(point).Vertex(), shape);
  if (!distance.IsDone() || distance.NbSolution() == 0) return HUGE_VAL;
  return distance.Value();
}

class ThickRun {
 public:
  ThickRun(VekGeoFactory& factory, const VekBody& shell, Pair offsets,
           std::vector<std::pair<const VekFace*, Pair>> face_offsets, bool merges_walls)
      : merges_walls_(merges_walls),
        factory_(factory),
        shell_(shell),
        offsets_(offsets),
        face_offsets_(std::move(face_offsets)),
        run_(factory, "thicken the shell") {}

  VekBody& Run(VekNoxJournalList* journal) {
    RequireOneShell();
    input_ = run_.ToShape(shell_);
    const double small = factory_.GetTolerance().SmallLength();
    RequireEqualOffsetsAcrossTangency(small);
    const Skin first = MakeSkin([](Pair pair) { return pair.first; }, small);
    const Skin second = MakeSkin([](Pair pair) { return pair.second; }, small);
    const std::vector<TopoDS_Edge> border = FreeEdges(input_);
    const TopoDS_Shape solid =
        border.empty() ? SolidBetween(first.shape, second.shape) : WalledSolid(first, second, border);
    const vek::occt::ShapeHistory history{
        [&](const TopoDS_Shape& shape) { return Modified(shape, first, second); },
        [&](const TopoDS_Shape& shape) { return Generated(shape); },
    };
    VekBody& body = run_.ToBody(solid, history, journal);
    RequireSound(body);
    return body;
  }

 private:
  void RequireOneShell() const {
    const std::vector<VekDomain*> domains = shell_.GetDomains();
    if (domains.size() != 1 || domains.front()->GetDimension() != 2) {
      VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "a thick solid is made of a body of one shell");
    }
  }

  // An offset that makes faces vanish or pass through each other gives no sound solid.
  void RequireSound(const VekBody& body) const {
    for (const VekBodyFault& fault : VekCheckBody(body, factory_.GetTolerance().CoarseLength())) {
      vek::occt::FailAlgorithm("Could not thicken the shell: the solid between its offsets is not sound: " +
                               fault.message);
    }
  }

  // Faces that meet tangentially have one offset surface across their edge only if they are offset alike: unequal
  // offsets would need a step between them, which no offset builds.
  void RequireEqualOffsetsAcrossTangency(double small) {
    if (face_offsets_.empty()) return;
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(input_, TopAbs_EDGE, TopAbs_FACE, faces_of);
    for (int i = 1; i <= faces_of.Extent(); ++i) {
      if (faces_of(i).Extent() != 2) continue;
      const TopoDS_Edge& edge = TopoDS::Edge(faces_of.FindKey(i));
      const TopoDS_Face& one = TopoDS::Face(faces_of(i).First());
      const TopoDS_Face& other = TopoDS::Face(faces_of(i).Last());
      const Pair a = OffsetsOf(one), b = OffsetsOf(other);
      if (std::abs(a.first - b.first) <= small && std::abs(a.second - b.second) <= small) continue;
      gp_Pnt at;
      const gp_Vec n1 = NormalAlong(one, edge, at), n2 = NormalAlong(other, edge, at);
      if (n1.Magnitude() == 0 || n2.Magnitude() == 0) continue;
      if (n1.Angle(n2) < factory_.GetTolerance().AngularResolution()) {
        VekThrow<VekTopOpInError>(
            "TopOpInThickTangentFacesUnequalOffsets",
            VekText("Faces that meet tangentially at (", at.X(), ", ", at.Y(), ", ", at.Z(),
                    ") are given unequal offsets (", a.first, ", ", a.second, ") and (", b.first, ", ", b.second, ")"));
      }
    }
  }

  Pair OffsetsOf(const TopoDS_Face& face) {
    for (const auto& [cell, pair] : face_offsets_) {
      if (run_.ToShape(*cell).IsSame(face)) return pair;
    }
    return offsets_;
  }

  template <class Side>
  Skin MakeSkin(Side side, double small) {
    Skin skin;
    std::vector<std::pair<TopoDS_Face, double>> values;
    bool any = false;
    for (TopExp_Explorer faces(input_, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      double value = side(OffsetsOf(face));
      if (std::abs(value) <= small) value = 0.0;
      any = any || value != 0.0;
      values.emplace_back(face, value);
    }
    if (!any) {
      skin.shape = input_;
      return skin;
    }
    const double global = std::abs(side(offsets_)) <= small ? 0.0 : side(offsets_);
    Guarded("offset the shell", [&] {
      BRepOffset_MakeOffset& offset = skin.offset.emplace();
      offset.Initialize(input_, global, factory_.GetResolution(), BRepOffset_Skin, Standard_False, Standard_False,
                        GeomAbs_Intersection, Standard_False, Standard_False);
      for (const auto& [face, value] : values) {
        if (value != global) offset.SetOffsetOnFace(face, value);
      }
      offset.MakeOffsetShape();
      if (!offset.IsDone() || offset.Shape().IsNull()) {
        vek::occt::FailAlgorithm(VekText("Could not offset the shell: its faces cannot all be offset by ", global,
                                         " (Open CASCADE code ", static_cast<int>(offset.Error()), ")"));
      }
      skin.shape = offset.Shape();
    });
    return skin;
  }

  // The free edge of `skin` that lies where `edge` of the input goes at the skin's distance.
  TopoDS_Edge ImageOnSkin(const TopoDS_Edge& edge, const std::vector<TopoDS_Edge>& skin_border, double distance) {
    if (distance == 0.0) return edge;
    const gp_Pnt target = OffsetMidpoint(input_, edge, distance);
    std::optional<TopoDS_Edge> nearest;
    double best = HUGE_VAL;
    for (const TopoDS_Edge& candidate : skin_border) {
      Bnd_Box box;
      BRepBndLib::Add(candidate, box);
      if (!box.IsVoid() && box.Distance(BoxOf(target)) > best) continue;  // cannot be nearer
      const double gap = DistanceTo(target, candidate);
      if (gap < best) best = gap, nearest = candidate;
    }
    if (!nearest || best > 0.01 * std::abs(distance) + factory_.GetTolerance().CoarseLength()) {
      VekThrow<VekTopOpIntError>("TopOpIntThickBorderMappingNotAvailable",
                                 "a free border edge of the shell has no image on the offset skin's border");
    }
    return *nearest;
  }

  double DistanceOf(const TopoDS_Edge& edge, bool first_side) {
    const Pair pair = OffsetsOf(FaceAlong(input_, edge));
    const double value = first_side ? pair.first : pair.second;
    return std::abs(value) <= factory_.GetTolerance().SmallLength() ? 0.0 : value;
  }

  // The ruled face between two edges, the second turned to start where the first does.
  static TopoDS_Face Wall(const TopoDS_Edge& bottom, TopoDS_Edge top) {
    TopoDS_Vertex bottom_start, bottom_end, top_start, top_end;
    TopExp::Vertices(bottom, bottom_start, bottom_end, Standard_True);
    TopExp::Vertices(top, top_start, top_end, Standard_True);
    const gp_Pnt a = BRep_Tool::Pnt(bottom_start), b = BRep_Tool::Pnt(bottom_end);
    const gp_Pnt c = BRep_Tool::Pnt(top_start), d = BRep_Tool::Pnt(top_end);
    if (a.Distance(c) + b.Distance(d) > a.Distance(d) + b.Distance(c)) top.Reverse();
    return BRepFill::Face(bottom, top);
  }

  TopoDS_Shape WalledSolid(const Skin& first, const Skin& second, const std::vector<TopoDS_Edge>& border) {
    const std::vector<TopoDS_Edge> first_border = FreeEdges(first.shape);
    const std::vector<TopoDS_Edge> second_border = FreeEdges(second.shape);
    if (first_border.size() != border.size() || second_border.size() != border.size()) {
      VekThrow<VekTopOpIntError>("TopOpIntThickBorderMappingNotAvailable",
                                 VekText("the borders of the offset skins have ", first_border.size(), " and ",
                                         second_border.size(), " edges where the shell has ", border.size(),
                                         ": walls between borders that do not map edge for "
                                         "edge are not built"));
    }
    return Guarded("close the skins with walls", [&] {
      BRepBuilderAPI_Sewing sewing(factory_.GetTolerance().CoarseLength());
      for (TopExp_Explorer faces(first.shape, TopAbs_FACE); faces.More(); faces.Next()) sewing.Add(faces.Current());
      for (TopExp_Explorer faces(second.shape, TopAbs_FACE); faces.More(); faces.Next()) sewing.Add(faces.Current());
      for (const TopoDS_Edge& edge : border) {
        const TopoDS_Edge bottom = ImageOnSkin(edge, first_border, DistanceOf(edge, true));
        const TopoDS_Edge top = ImageOnSkin(edge, second_border, DistanceOf(edge, false));
        const TopoDS_Face wall = Wall(bottom, top);
        if (wall.IsNull()) vek::occt::FailAlgorithm("Could not build the wall along a free border edge");
        walls_.emplace_back(edge, wall);
        sewing.Add(wall);
      }
      sewing.Perform();
      TopoDS_Shape solid = SolidOf(sewing.SewedShape());
      // What the sewing replaced is asked for while the history is written; keep the answers now.
      for (auto& [edge, wall] : walls_) wall = TopoDS::Face(Sewn(sewing, wall));
      for (TopExp_Explorer faces(input_, TopAbs_FACE); faces.More(); faces.Next()) {
        for (const Skin* skin : {&first, &second}) {
          for (const TopoDS_Shape& image : skin->FacesOf(faces.Current()))
            images_.emplace_back(faces.Current(), Sewn(sewing, image));
        }
      }
      if (merges_walls_) solid = MergeWalls(solid);
      return solid;
    });
  }

  // Neighbouring walls on one surface become one face; nothing else is merged.
  TopoDS_Shape MergeWalls(const TopoDS_Shape& solid) {
    TopTools_MapOfShape walls;
    for (const auto& [edge, wall] : walls_) walls.Add(wall);
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(solid, TopAbs_EDGE, TopAbs_FACE, faces_of);
    TopTools_MapOfShape kept;
    for (int i = 1; i <= faces_of.Extent(); ++i) {
      const bool between_walls =
          faces_of(i).Extent() == 2 && walls.Contains(faces_of(i).First()) && walls.Contains(faces_of(i).Last());
      if (!between_walls) kept.Add(faces_of.FindKey(i));
    }
    ShapeUpgrade_UnifySameDomain unify(solid, Standard_False, Standard_True, Standard_False);
    unify.KeepShapes(kept);
    unify.Build();
    const Handle(BRepTools_History)& history = unify.History();
    const auto merged = [&](TopoDS_Shape& face) {
      if (history.IsNull() || !history->IsSupportedType(face)) return;
      const TopTools_ListOfShape& images = history->Modified(face);
      if (!images.IsEmpty()) face = images.First();
    };
    for (auto& [edge, wall] : walls_) {
      TopoDS_Shape face = wall;
      merged(face);
      wall = TopoDS::Face(face);
    }
    for (auto& [face, image] : images_) merged(image);
    return unify.Shape();
  }

  static TopoDS_Shape Sewn(const BRepBuilderAPI_Sewing& sewing, const TopoDS_Shape& shape) {
    return sewing.IsModified(shape) ? sewing.Modified(shape) : shape;
  }

  static double VolumeOf(const TopoDS_Shape& solid) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties);
    return properties.Mass();
  }

  static TopoDS_Solid Closed(const TopoDS_Shell& shell) {
    if (!BRep_Tool::IsClosed(shell)) vek::occt::FailAlgorithm("Could not close the thick solid: a skin stays open");
    TopoDS_Solid solid;
    BRep_Builder builder;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    BRepLib::OrientClosedSolid(solid);
    return solid;
  }

  static TopoDS_Shape SolidOf(const TopoDS_Shape& sewn) {
    std::vector<TopoDS_Shell> shells;
    for (TopExp_Explorer explorer(sewn, TopAbs_SHELL); explorer.More(); explorer.Next())
      shells.push_back(TopoDS::Shell(explorer.Current()));
    if (shells.size() != 1) {
      vek::occt::FailAlgorithm(
          VekText("Could not close the thick solid: the walls and skins sew into ", shells.size(), " shells"));
    }
    return Closed(shells.front());
  }

  // A closed shell and its offset: the larger bounds the solid, the smaller is its void.
  TopoDS_Shape SolidBetween(const TopoDS_Shape& first, const TopoDS_Shape& second) {
    return Guarded("close the thick solid", [&] {
      const auto shell_of = [](const TopoDS_Shape& shape) {
        TopExp_Explorer explorer(shape, TopAbs_SHELL);
        if (!explorer.More()) vek::occt::FailAlgorithm("Could not close the thick solid: a skin has no shell");
        return TopoDS::Shell(explorer.Current());
      };
      TopoDS_Solid outer = Closed(shell_of(first)), inner = Closed(shell_of(second));
      if (VolumeOf(inner) > VolumeOf(outer)) std::swap(outer, inner);
      TopoDS_Solid solid;
      BRep_Builder builder;
      builder.MakeSolid(solid);
      for (TopExp_Explorer explorer(outer, TopAbs_SHELL); explorer.More(); explorer.Next())
        builder.Add(solid, explorer.Current());
      for (TopExp_Explorer explorer(inner, TopAbs_SHELL); explorer.More(); explorer.Next())
        builder.Add(solid, explorer.Current().Reversed());
      if (!(VolumeOf(solid) > 0)) vek::occt::FailAlgorithm("Could not close the thick solid: it has no volume");
      return TopoDS_Shape(solid);
    });
  }

  TopTools_ListOfShape Modified(const TopoDS_Shape& shape, const Skin& first, const Skin& second) const {
    TopTools_ListOfShape result;
    if (shape.ShapeType() != TopAbs_FACE) return result;
    if (!walls_.empty() || !images_.empty()) {
      for (const auto& [face, image] : images_) {
        if (face.IsSame(shape)) result.Append(image);
      }
      return result;
    }
    for (const Skin* skin : {&first, &second}) {
      for (const TopoDS_Shape& image : skin->FacesOf(shape)) result.Append(image);
    }
    return result;
  }

  TopTools_ListOfShape Generated(const TopoDS_Shape& shape) const {
    TopTools_ListOfShape result;
    for (const auto& [edge, wall] : walls_) {
      if (edge.IsSame(shape)) result.Append(wall);
    }
    return result;
  }

  bool merges_walls_;
  VekGeoFactory& factory_;
  const VekBody& shell_;
  Pair offsets_;
  std::vector<std::pair<const VekFace*, Pair>> face_offsets_;
  vek::occt::AlgorithmRun run_;
  TopoDS_Shape input_;
  std::vector<std::pair<TopoDS_Edge, TopoDS_Face>> walls_;
  std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> images_;
};

}  // namespace

VekThick::VekThick(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& shell, double offset1,
                   double offset2)
    : VekTopOperator(factory, top_data), shell_(&shell), offsets_(offset1, offset2) {}

void VekThick::SetFaceOffsets(const VekFace& face, double offset1, double offset2) {
  if (!shell_->Contains(face)) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the face is not the shell's");
  for (FaceOffsets& entry : face_offsets_) {
    if (entry.face.Get() == &face) {
      entry.offsets = {offset1, offset2};
      return;
    }
  }
  face_offsets_.push_back({VekRef<const VekFace>(&face), {offset1, offset2}});
}

int VekThick::RunOperator() {
  std::vector<std::pair<const VekFace*, Pair>> face_offsets;
  for (const FaceOffsets& entry : face_offsets_)
    face_offsets.emplace_back(entry.face.Get(), Pair{entry.offsets.first, entry.offsets.second});
  SetResult(
      &ThickRun(Factory(), *shell_, {offsets_.first, offsets_.second}, face_offsets, merges_walls_).Run(GetJournal()));
  return 0;
}

void VekThick::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(shell_); }

std::unique_ptr<VekThick> VekCreateThick(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& shell,
                                         double offset1, double offset2) {
  return std::make_unique<VekThick>(factory, top_data, shell, offset1, offset2);
}
