/*
 * Rounds the meeting of two skins with a ball of constant radius, using Open CASCADE. The matter
 * behind the first skin is built as a slab and the second skin is closed into a solid; the two are
 * fused or cut, and the edges where faces of both skins meet are filleted. From the result only
 * the faces on the skins' surfaces and the fillet faces go into the shell that becomes the body.
 * RunOperator accepts exactly one ribbon, and FilletRun does the work for it.
 */
#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/fillet/dyn_fillet.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <algorithm>
#include <set>

#include "geometry/occt/guard.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"

namespace {

using vek::geometry::Guarded;
using vek::occt::FailAlgorithm;
using vek::occt::FailBadShape;

[[noreturn]] void FailNotBuilt(const std::string& what) {
  VekThrow<VekTopOpInError>("TopOpInNotImplemented", "The fillet " + what + " is not built");
}

/// The surfaces that a face keeps through splitting and trimming: a face lies on a skin when it lies on one of that
/// skin's surfaces at the same place (a prism's far cap shares the surface of its profile, moved).
class SurfaceSet {
 public:
  void insert(const TopoDS_Face& face) {
    if (!contains(face)) placed_.push_back(Placed(face));
  }
  bool contains(const TopoDS_Face& face) const {
    const auto placed = Placed(face);
    return std::ranges::any_of(placed_, [&placed](const auto& known) {
      return known.first == placed.first && known.second.IsEqual(placed.second);
    });
  }

 private:
  static std::pair<const Geom_Surface*, TopLoc_Location> Placed(const TopoDS_Face& face) {
    TopLoc_Location location;
    // This overload returns the stored surface and gives the location apart. The one without a
    // location returns a moved copy for a face that is not at the identity, and then comparing
    // pointers would never match.
    const Geom_Surface* surface = BRep_Tool::Surface(face, location).get();
    return {surface, location};
  }

  // The raw pointers do not keep the surfaces alive. SideShapes holds the faces beside the set,
  // and they do.
  std::vector<std::pair<const Geom_Surface*, TopLoc_Location>> placed_;
};

SurfaceSet SurfacesOf(const std::vector<TopoDS_Face>& faces) {
  SurfaceSet surfaces;
  for (const TopoDS_Face& face : faces) surfaces.insert(face);
  return surfaces;
}

/// A point of a face and its normal there, which follows the face's orientation.
std::pair<gp_Pnt, gp_Vec> PointAndNormal(const TopoDS_Face& face) {
  double u_min, u_max, v_min, v_max;
  BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
  BRepGProp_Face measured(face);
  gp_Pnt point;
  gp_Vec normal;
  measured.Normal(0.5 * (u_min + u_max), 0.5 * (v_min + v_max), point, normal);
  // The normal vanishes where the parametrisation is singular, and a null vector cannot be
  // normalized.
  if (normal.Magnitude() == 0) FailBadShape("a face to fillet has no normal at its middle");
  return {point, normal.Normalized()};
}

double SizeOf(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  return std::sqrt(box.SquareExtent());
}

/// One side of a ribbon as shapes: its faces, and the solid of matter behind them (against their normals).
struct SideShapes {
  std::vector<TopoDS_Face> faces;
  SurfaceSet surfaces;
};

class FilletRun {
 public:
  FilletRun(VekGeoFactory& factory, const VekDynFaceFaceFilletRibbon& ribbon)
      : factory_(factory), ribbon_(ribbon), run_(factory, "fillet the two skins") {}

  VekBody& Run(VekNoxJournalList* journal) {
    const double radius = RequireConstantRadius();
    const SideShapes first = Faces(ribbon_.GetFirst());
    const SideShapes second = Faces(ribbon_.GetSecond());
    // The slab has to be deeper than both skins and the ball together. Diagonals of 10 and 6 with
    // a radius of 1 give a depth of 20.
    const double size = SizeOf(MakeCompound(first.faces)) + SizeOf(MakeCompound(second.faces)) + 4 * radius;
    // The return type is stated because the lambda would otherwise return the body by value, as a
    // copy.
    return Guarded("fillet the two skins", [&]() -> VekBody& {
      // Matter lies behind the first skin as a slab, and behind the second as the solid its openings close.
      const TopoDS_Shape slab = Slab(first.faces, ribbon_.GetFirst().orientation, size);
      // A boss standing on the plane has its matter inside the closed solid, so the solid is fused
      // to the slab. The wall of a hole has its matter outside: the solid is then the hollow, and
      // it is cut from the slab.
      const auto [support, matter_inside] = ClosedSolid(second.faces, ribbon_.GetSecond().orientation);
      std::unique_ptr<BRepAlgoAPI_BooleanOperation> boolean;
      if (matter_inside)
        boolean = std::make_unique<BRepAlgoAPI_Fuse>(slab, support);
      else
        boolean = std::make_unique<BRepAlgoAPI_Cut>(slab, support);
      if (!boolean->IsDone() || boolean->HasErrors()) FailAlgorithm("Could not join the matter behind the two skins");
      const TopoDS_Shape matter = boolean->Shape();

      BRepFilletAPI_MakeFillet fillet(matter);
      // The edges must come from the same shape that the fillet was made for, as Add looks them up
      // there.
      std::vector<TopoDS_Edge> edges = MeetingEdges(matter, first.surfaces, second.surfaces);
      if (edges.empty()) FailAlgorithm("Could not fillet the two skins: they do not meet");
      for (const TopoDS_Edge& edge : edges) fillet.Add(radius, edge);
      fillet.Build();
      if (!fillet.IsDone() || fillet.Shape().IsNull()) {
        FailAlgorithm(VekText("Could not fillet the two skins with a radius of ", radius,
                              ": the ball finds no room between them"));
      }

      // Faces are known by their underlying shape, whatever their orientation. The two lists below
      // can name the same face, and the set keeps it once.
      std::set<const TopoDS_TShape*> fillet_faces;
      for (const TopoDS_Edge& edge : edges) {
        for (const TopoDS_Shape& made : fillet.Generated(edge)) fillet_faces.insert(made.TShape().get());
      }
      for (int index = 1; index <= fillet.NbSurfaces(); ++index) {
        for (const TopoDS_Shape& made : fillet.NewFaces(index)) fillet_faces.insert(made.TShape().get());
      }
      BRep_Builder builder;
      TopoDS_Shell shell;
      builder.MakeShell(shell);
      int count = 0;
      for (TopExp_Explorer explorer(fillet.Shape(), TopAbs_FACE); explorer.More(); explorer.Next()) {
        const TopoDS_Face& face = TopoDS::Face(explorer.Current());
        // This leaves out what was built only to make a solid: the walls and far side of the slab
        // and the caps of the second skin. The far side shares the first skin's surface, but at
        // another location, so contains tells them apart.
        if (first.surfaces.contains(face) || second.surfaces.contains(face) ||
            fillet_faces.contains(face.TShape().get())) {
          // A face of the matter faces out of it, which is the way the skins faced.
          builder.Add(shell, face);
          ++count;
        }
      }
      if (count == 0 || fillet_faces.empty()) FailAlgorithm("Could not fillet the two skins: no fillet face was made");
      // Both functions answer with an empty list, so the history traces no face of the result back
      // to an input shape.
      const vek::occt::ShapeHistory history{[](const TopoDS_Shape&) { return TopTools_ListOfShape(); },
                                            [](const TopoDS_Shape&) { return TopTools_ListOfShape(); }};
      return run_.ToBody(shell, history, journal);
    });
  }

 private:
  double RequireConstantRadius() const {
    if (ribbon_.GetSegmentationMode() != 0) FailNotBuilt("with another segmentation mode than 0");
    const auto& radii = ribbon_.GetRadii();
    if (radii.size() != 1) FailNotBuilt("with other than one radius");
    if (radii.front().varies || radii.front().cell) FailNotBuilt("with a radius that varies");
    const double radius = radii.front().radius;
    // The negated comparison also refuses NaN.
    if (!(radius > factory_.GetResolution())) {
      VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", VekText("A fillet radius of ", radius, " is not positive"));
    }
    return radius;
  }

  SideShapes Faces(const VekDynFaceFaceFilletRibbon::Side& side) {
    if (side.faces.empty()) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "A side of the fillet has no face");
    const TopoDS_Shape whole = run_.ToShape(*side.body);
    SideShapes shapes;
    for (const VekRef<VekFace>& face : side.faces) {
      if (!side.body->Contains(*face))
        VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "A face to fillet is not of its body");
      const TopoDS_Shape shape = run_.ToShape(*face);
      // The face as it lies in the body's shape, with the body's orientation of it.
      for (TopExp_Explorer explorer(whole, TopAbs_FACE); explorer.More(); explorer.Next()) {
        // IsSame ignores orientation, so the face is found whichever way the body uses it. The
        // explorer's face is kept and not the converted one, because the normals taken later must
        // follow the body's orientation.
        if (explorer.Current().IsSame(shape)) shapes.faces.push_back(TopoDS::Face(explorer.Current()));
      }
    }
    if (shapes.faces.empty()) FailBadShape("the faces to fillet are not in their bodies");
    shapes.surfaces = SurfacesOf(shapes.faces);
    return shapes;
  }

  static TopoDS_Compound MakeCompound(const std::vector<TopoDS_Face>& faces) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Face& face : faces) builder.Add(compound, face);
    return compound;
  }

  /// The first skin must be one plane: the slab is its faces moved back against their normal.
  static TopoDS_Shape Slab(const std::vector<TopoDS_Face>& faces, int orientation, double depth) {
    const auto [point, normal] = PointAndNormal(faces.front());
    for (const TopoDS_Face& face : faces) {
      const auto [other_point, other_normal] = PointAndNormal(face);
      // The angle makes the faces parallel, with normals the same way; the distance along the
      // normal puts them in one plane. Two parallel steps at different heights pass the first test
      // and fail the second.
      if (other_normal.Angle(normal) > 1e-9 || std::abs(gp_Vec(point, other_point).Dot(normal)) > 1e-7)
        FailNotBuilt("of a skin that is not planar to another skin");
    }
    // With a normal of (0, 0, 1), orientation 1 and depth 20 the faces move by (0, 0, -20);
    // orientation -1 moves them up instead.
    BRepPrimAPI_MakePrism prism(MakeCompound(faces), -orientation * depth * normal);
    if (!prism.IsDone()) FailAlgorithm("Could not build the matter behind the planar skin");
    return prism.Shape();
  }

  /// The second skin closed by planar caps, and whether its matter is the solid's inside.
  std::pair<TopoDS_Shape, bool> ClosedSolid(const std::vector<TopoDS_Face>& faces, int orientation) const {
    const double tolerance = factory_.GetResolution();
    BRepBuilderAPI_Sewing sewing(tolerance);
    for (const TopoDS_Face& face : faces) sewing.Add(face);
    sewing.Perform();
    const TopoDS_Shape sewn = sewing.SewedShape();
    ShapeAnalysis_FreeBounds bounds(sewn, tolerance);
    BRepBuilderAPI_Sewing closing(tolerance);
    closing.Add(sewn);
    for (TopExp_Explorer explorer(bounds.GetClosedWires(), TopAbs_WIRE); explorer.More(); explorer.Next()) {
      // The flag allows only a plane, so an opening whose wire is not flat gives no cap. A skin
      // that is already closed has no such wires and gets no caps.
      BRepBuilderAPI_MakeFace cap(TopoDS::Wire(explorer.Current()), true);
      if (!cap.IsDone()) FailNotBuilt("of a skin whose openings are not planar");
      closing.Add(cap.Face());
    }
    closing.Perform();
    TopoDS_Shell shell;
    int shells = 0;
    for (TopExp_Explorer explorer(closing.SewedShape(), TopAbs_SHELL); explorer.More(); explorer.Next()) {
      shell = TopoDS::Shell(explorer.Current());
      ++shells;
    }
    // The loop keeps the last shell it meets, so the count has to be 1 before that shell is used.
    if (shells != 1 || !BRep_Tool::IsClosed(shell)) FailNotBuilt("of a skin that its caps do not close");
    TopoDS_Solid solid = BRepBuilderAPI_MakeSolid(shell).Solid();
    GProp_GProps measures;
    BRepGProp::VolumeProperties(solid, measures);
    // A negative volume means that the shell faces inwards. It must be put right before the
    // classifier is made, or inside and outside would be exchanged.
    if (measures.Mass() < 0) solid.Reverse();

    // Matter lies inside when the skin's normal, times its orientation, leaves the solid.
    const auto [point, normal] = PointAndNormal(faces.front());
    // The step follows the model's size, and so must the classifier's tolerance: with the factory's resolution a small
    // model's step lies within it, the point reads as on the boundary and the matter as outside.
    const double step = 1e-4 * SizeOf(solid);
    // For a solid of size 10 the step is 0.001 and the tolerance 0.0001, so the tested point is
    // clear of the boundary by ten tolerances.
    BRepClass3d_SolidClassifier classifier(solid, point.Translated(orientation * step * normal), 0.1 * step);
    return {solid, classifier.State() == TopAbs_OUT};
  }

  static std::vector<TopoDS_Edge> MeetingEdges(const TopoDS_Shape& matter, const SurfaceSet& first,
                                               const SurfaceSet& second) {
    // The map holds each edge once with the faces round it, although an edge between two faces is
    // met twice in the shape. Its indices start at 1.
    TopTools_IndexedDataMapOfShapeListOfShape faces_of_edges;
    TopExp::MapShapesAndAncestors(matter, TopAbs_EDGE, TopAbs_FACE, faces_of_edges);
    std::vector<TopoDS_Edge> edges;
    for (int index = 1; index <= faces_of_edges.Extent(); ++index) {
      bool on_first = false, on_second = false;
      for (const TopoDS_Shape& face : faces_of_edges(index)) {
        on_first = on_first || first.contains(TopoDS::Face(face));
        on_second = on_second || second.contains(TopoDS::Face(face));
      }
      const TopoDS_Edge& edge = TopoDS::Edge(faces_of_edges.FindKey(index));
      // A degenerated edge, as at the apex of a cone, has no curve in space that a ball could roll
      // along.
      if (on_first && on_second && !BRep_Tool::Degenerated(edge)) edges.push_back(edge);
    }
    return edges;
  }

  VekGeoFactory& factory_;
  const VekDynFaceFaceFilletRibbon& ribbon_;
  vek::occt::AlgorithmRun run_;
};

VekDynFaceFaceFilletRibbon::Side MakeSide(const VekBody& body, int orientation, const std::vector<VekFace*>& faces) {
  // The orientation is reduced to its sign, with 0 taken as 1, since it is later multiplied into
  // lengths. Null faces are dropped here, and a side left without faces is refused when the fillet
  // runs.
  VekDynFaceFaceFilletRibbon::Side side{&body, orientation < 0 ? -1 : 1, {}};
  for (VekFace* face : faces) {
    if (face) side.faces.emplace_back(face);
  }
  return side;
}

}  // namespace

// The two domains are not used; a side is given by its body, orientation and faces alone.
VekDynFaceFaceFilletRibbon::VekDynFaceFaceFilletRibbon(const VekBody& first, const VekDomain*, int first_orientation,
                                                       const std::vector<VekFace*>& first_faces, const VekBody& second,
                                                       const VekDomain*, int second_orientation,
                                                       const std::vector<VekFace*>& second_faces,
                                                       VekListPtrVekDynFilletRadius radii)
    : first_(MakeSide(first, first_orientation, first_faces)),
      second_(MakeSide(second, second_orientation, second_faces)),
      radii_(std::move(radii)) {}

// The mode is only stored here, and a value other than 0 is refused at the run. The second
// argument is not used.
void VekDynFaceFaceFilletRibbon::SetSegmentationMode(int mode, double) { segmentation_mode_ = mode; }

VekDynFillet::VekDynFillet(VekGeoFactory& factory, const VekTopData& top_data) : VekTopOperator(factory, top_data) {}

int VekDynFillet::RunOperator() {
  if (ribbons_.size() != 1) FailNotBuilt("of other than one ribbon");
  // The FilletRun keeps references to the factory and the ribbon, so it lives only for this
  // statement; the body it returns does not belong to it.
  SetResult(&FilletRun(Factory(), ribbons_.front()).Run(GetJournal()));
  return 0;
}

void VekDynFillet::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekDynFaceFaceFilletRibbon& ribbon : ribbons_) {
    AddInputBody(ribbon.GetFirst().body.Get());
    AddInputBody(ribbon.GetSecond().body.Get());
  }
}

// The body argument is not used: the input bodies come from the ribbons.
std::unique_ptr<VekDynFillet> VekCreateDynFillet(VekGeoFactory& factory, const VekTopData& top_data, const VekBody*) {
  return std::make_unique<VekDynFillet>(factory, top_data);
}
