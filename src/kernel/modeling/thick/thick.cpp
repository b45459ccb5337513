#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/thick/thick.h>
#include <vek/topology/topology.h>

#include "modeling/thick/debug_saves.h"
#include "modeling/thick/fold_bound.h"
#include "modeling/thick/side_faces.h"
#include "modeling/thick/skin_approximation.h"
#include "modeling/thick/smooth_skin.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgo_Image.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepLib.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepOffset_MakeSimpleOffset.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomLProp_SLProps.hxx>
#include <NCollection_DataMap.hxx>
#include <NCollection_IncAllocator.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeUpgrade_ShapeDivideClosedEdges.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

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
  std::optional<BRepOffset_MakeOffset> offset;         ///< the offset by extension and intersection
  std::optional<BRepOffset_MakeSimpleOffset> smooth;   ///< or the offset of a shell without sharp joins
  std::optional<TopTools_DataMapOfShapeShape> native;  ///< or the skin on the shell's topology, by face of the copy
  TopTools_DataMapOfShapeShape approximated;           ///< from each offset face to its approximation, if any

  /// Whether the skin is the shell itself.
  bool IsShell() const { return !offset && !smooth && !native; }

  /// The faces that stand for an input face in this skin.
  TopTools_ListOfShape FacesOf(const TopoDS_Shape& face) const {
    TopTools_ListOfShape images;
    if (IsShell()) {
      images.Append(face);
    } else if (native) {
      if (const TopoDS_Shape* image = native->Seek(face)) images.Append(*image);
    } else if (smooth) {
      // The face-by-face offset answers the image of a cell of the shell as what it generated from it.
      const TopoDS_Shape image = smooth->Generated(face);
      if (!image.IsNull()) images.Append(image);
    } else if (offset->OffsetFacesFromShapes().HasImage(face)) {
      offset->OffsetFacesFromShapes().LastImage(face, images);
    }
    for (TopoDS_Shape& image : images) {
      if (approximated.IsBound(image)) image = approximated(image);
    }
    return images;
  }
};

/// The faces as one shell, when every edge but a degenerate or seam one is shared by exactly two faces: each face
/// turned so that the two faces along an edge run it in opposite senses, as the faces of a closed shell do. Nothing
/// when an edge bounds one face or more than two, when the senses cannot agree, or when the faces fall apart into
/// several shells.
std::optional<TopoDS_Shell> ShellOfSharedEdges(const std::vector<TopoDS_Face>& faces) {
  // Per edge, numbered in the order first met, the two faces along it with its sense in each; per face its edges by
  // their numbers. A closed shell of four-sided faces has two edges a face, which sizes the tables; the numbers are
  // only looked up here, and freed at once.
  struct Along {
    std::array<std::pair<size_t, bool>, 2> faces;
    size_t count = 0;
  };
  NCollection_DataMap<TopoDS_Shape, size_t, TopTools_ShapeMapHasher> number_of(static_cast<int>(2 * faces.size() + 1),
                                                                               new NCollection_IncAllocator);
  std::vector<Along> uses;
  uses.reserve(2 * faces.size());
  std::vector<std::vector<std::pair<size_t, bool>>> edges_of(faces.size());
  std::vector<TopoDS_Edge> listed;
  // The shell is closed where it has an edge that bounds, and each such edge is run an even number of times, in
  // either sense, over all its faces: each shared edge twice, and each seam as often as its face runs it.
  bool bounds = false, odd_seam = false;
  const auto runs = [](const TopoDS_Edge& edge) {
    return edge.Orientation() == TopAbs_FORWARD || edge.Orientation() == TopAbs_REVERSED;
  };
  for (size_t i = 0; i < faces.size(); ++i) {
    // A face has a few edges: those it runs twice, its seams, are found by comparing them all.
    listed.clear();
    for (TopExp_Explorer edges(faces[i], TopAbs_EDGE); edges.More(); edges.Next())
      listed.push_back(TopoDS::Edge(edges.Current()));
    edges_of[i].reserve(listed.size());
    for (const TopoDS_Edge& edge : listed) {
      if (BRep_Tool::Degenerated(edge)) continue;
      bounds = bounds || runs(edge);
      if (std::ranges::count_if(listed, [&](const TopoDS_Edge& other) { return other.IsSame(edge); }) > 1) {
        const auto times =
            std::ranges::count_if(listed, [&](const TopoDS_Edge& other) { return other.IsSame(edge) && runs(other); });
        odd_seam = odd_seam || times % 2 != 0;
        continue;
      }
      const bool forward = edge.Orientation() == TopAbs_FORWARD;
      if (!forward && edge.Orientation() != TopAbs_REVERSED) return std::nullopt;
      const size_t* known = number_of.Seek(edge);
      const size_t number = known ? *known : *number_of.Bound(edge, uses.size());
      if (!known) uses.emplace_back();
      Along& along = uses[number];
      if (along.count == along.faces.size()) return std::nullopt;  // a third face
      along.faces[along.count++] = {i, forward};
      edges_of[i].emplace_back(number, forward);
    }
  }
  for (const Along& along : uses) {
    if (along.count != 2 || along.faces[0].first == along.faces[1].first) return std::nullopt;
  }
  // Walk from the first face over shared edges: a neighbour that runs an edge in the same sense is turned.
  std::vector<int> turned(faces.size(), -1);
  std::vector<size_t> stack;
  if (!faces.empty()) turned[0] = 0, stack.push_back(0);
  while (!stack.empty()) {
    const size_t i = stack.back();
    stack.pop_back();
    for (const auto& [number, forward] : edges_of[i]) {
      for (const auto& [j, other_forward] : uses[number].faces) {
        if (j == i) continue;
        const int wanted = turned[i] ^ (forward == other_forward ? 1 : 0);
        if (turned[j] < 0) {
          turned[j] = wanted;
          stack.push_back(j);
        } else if (turned[j] != wanted) {
          return std::nullopt;
        }
      }
    }
  }
  TopoDS_Shell shell;
  BRep_Builder builder;
  builder.MakeShell(shell);
  for (size_t i = 0; i < faces.size(); ++i) {
    if (turned[i] < 0) return std::nullopt;
    builder.Add(shell, turned[i] != 0 ? faces[i].Reversed() : TopoDS_Shape(faces[i]));
  }
  shell.Closed(bounds && !odd_seam);
  return shell;
}

/// Whether the face's offset surface is the one the offset by intersection would build for it, and a fold of it
/// shows in the face's own geometry: a plane, or a polynomial or rational patch, offset along its normal. The
/// analytic curved kinds are left to the offset by intersection, which knows where their offset vanishes.
bool OffsetsAlike(const TopoDS_Face& face) {
  const GeomAdaptor_Surface surface(BRep_Tool::Surface(face));
  switch (surface.GetType()) {
    case GeomAbs_Plane:
    case GeomAbs_BezierSurface:
    case GeomAbs_BSplineSurface:
      return true;
    default:
      return false;
  }
}

/// The factors by which the face's offset by `distance` along its normal stretches its two principal directions at
/// (u, v), for a surface of revolution about `axis` whose meridians are circles about `centre` (or straight where
/// `centre` gives nothing): the parallel of radius rho goes to the radius rho + distance n.e_r, and a meridian circle
/// of radius r to r + distance n.e_m, with n the face's unit normal and e_r, e_m the unit directions away from the axis
/// and from the meridian's centre. A factor at or below 0 is a fold. Nothing where the normal or the parallel
/// degenerates there.
template <class Centre>
std::optional<std::pair<double, double>> StretchesOfRevolution(const TopoDS_Face& face, const gp_Ax1& axis,
                                                               const Centre& centre, double u, double v,
                                                               double distance, gp_Pnt& point) {
  gp_Vec normal;
  BRepGProp_Face(face).Normal(u, v, point, normal);
  if (normal.Magnitude() <= gp::Resolution()) return std::nullopt;
  normal.Normalize();
  const gp_Vec along(axis.Direction());
  gp_Vec radial(axis.Location(), point);
  radial -= along * radial.Dot(along);
  const double rho = radial.Magnitude();
  if (rho <= gp::Resolution()) return std::nullopt;
  const double parallel = 1 + distance * normal.Dot(radial) / (rho * rho);
  double meridian = 1;
  if (const std::optional<gp_Pnt> middle = centre(point, radial / rho)) {
    const gp_Vec out(*middle, point);
    const double r = out.Magnitude();
    if (r <= gp::Resolution()) return std::nullopt;
    meridian = 1 + distance * normal.Dot(out) / (r * r);
  }
  return std::pair{parallel, meridian};
}

/// Where the offset of a cylinder, cone, sphere or torus face folds over, from the closed forms of its principal
/// curvatures. They depend on the parameter v alone, and over the face's range of v they are least at its ends or,
/// on a torus, where v is a multiple of pi; a sphere's are the same everywhere. A cone's apex is left out: it is a
/// sharp point, which the offset by intersection closes as it closes a corner. The point given is one of the face at
/// the fold's v where one is found.
std::optional<gp_Pnt> FoldOfRevolution(const TopoDS_Face& face, const GeomAdaptor_Surface& kind, double distance,
                                       double resolution) {
  const auto straight = [](const gp_Pnt&, const gp_Vec&) { return std::optional<gp_Pnt>(); };
  gp_Ax1 axis;
  std::function<std::optional<gp_Pnt>(const gp_Pnt&, const gp_Vec&)> centre = straight;
  std::vector<double> critical;
  switch (kind.GetType()) {
    case GeomAbs_Cylinder:
      axis = kind.Cylinder().Axis();
      break;
    case GeomAbs_Cone:
      axis = kind.Cone().Axis();
      break;
    case GeomAbs_Sphere: {
      axis = kind.Sphere().Position().Axis();
      const gp_Pnt middle = kind.Sphere().Location();
      centre = [middle](const gp_Pnt&, const gp_Vec&) { return std::optional<gp_Pnt>(middle); };
      break;
    }
    case GeomAbs_Torus: {
      const gp_Torus torus = kind.Torus();
      axis = torus.Axis();
      const double major = torus.MajorRadius();
      const gp_Pnt origin = torus.Location();
      const gp_Vec along(axis.Direction());
      centre = [origin, along, major](const gp_Pnt& point, const gp_Vec& away) {
        const double height = gp_Vec(origin, point).Dot(along);
        return std::optional<gp_Pnt>(origin.Translated(along * height + away * major));
      };
      critical = {0.0, std::numbers::pi};
      break;
    }
    default:
      return std::nullopt;
  }
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  std::vector<double> values = {v0, v1};
  // A sphere's ends of v may both be poles, where the parallel degenerates: its middle tells as well. A cone's
  // curvature grows toward the apex, so its middle never folds where neither end does.
  if (kind.GetType() != GeomAbs_Cone) values.push_back(0.5 * (v0 + v1));
  constexpr double kTurn = 2 * std::numbers::pi;
  for (const double base : critical) {
    for (auto turns = static_cast<int>(std::ceil((v0 - base) / kTurn)); base + kTurn * turns <= v1; ++turns)
      values.push_back(base + kTurn * static_cast<double>(turns));
  }
  std::optional<BRepTopAdaptor_FClass2d> inside;
  for (const double v : values) {
    const double um = 0.5 * (u0 + u1);
    gp_Pnt point;
    const std::optional<std::pair<double, double>> stretches =
        StretchesOfRevolution(face, axis, centre, um, v, distance, point);
    if (!stretches) continue;
    if (std::min(stretches->first, stretches->second) > 0) continue;
    // The fold runs round the face at this v: name a point of it that the face holds, if one of a few does.
    if (!inside) inside.emplace(face, resolution);
    constexpr int kAround = 16;
    for (int i = 0; i <= kAround; ++i) {
      const double u = u0 + (u1 - u0) * i / kAround;
      if (inside->Perform(gp_Pnt2d(u, v)) != TopAbs_OUT) return kind.Value(u, v);
    }
    return point;
  }
  return std::nullopt;
}

/// Where the face's offset by `distance` along its normal folds over: at a point where a principal curvature k
/// (positive where the face bends toward its normal) gives 1 - k distance <= 0, the offset passes the centre of
/// curvature and turns back on itself. A plane never folds; the analytic curved kinds are read from their closed
/// forms; the other kinds are sampled, every span of a patch at several points. Nothing where no sample folds.
std::optional<gp_Pnt> FoldOf(const TopoDS_Face& face, double distance, double resolution) {
  const GeomAdaptor_Surface kind(BRep_Tool::Surface(face));
  switch (kind.GetType()) {
    case GeomAbs_Plane:
      return std::nullopt;
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_Sphere:
    case GeomAbs_Torus:
      return FoldOfRevolution(face, kind, distance, resolution);
    default:
      break;
  }
  const auto samples = [](int spans) { return std::clamp(8 * spans, 16, 96); };
  const int nu = samples(kind.NbUIntervals(GeomAbs_C2)), nv = samples(kind.NbVIntervals(GeomAbs_C2));
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const double sense = face.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0;
  // Where the control net bounds the curvature below 1 / |distance|, no sample there could fold: only the rest is
  // sampled.
  const vek::thick::FoldProof proof =
      vek::thick::ProveClearOfFold(BRep_Tool::Surface(face), {u0, u1, v0, v1}, distance);
  std::optional<BRepTopAdaptor_FClass2d> inside;
  GeomLProp_SLProps props(BRep_Tool::Surface(face), 2, resolution);
  for (int i = 0; i <= nu; ++i) {
    for (int j = 0; j <= nv; ++j) {
      const double u = u0 + (u1 - u0) * i / nu, v = v0 + (v1 - v0) * j / nv;
      if (proof.Proves(u, v)) continue;
      props.SetParameters(u, v);
      if (!props.IsCurvatureDefined()) continue;
      const double toward = distance > 0 ? std::max(sense * props.MaxCurvature(), sense * props.MinCurvature())
                                         : std::min(sense * props.MaxCurvature(), sense * props.MinCurvature());
      if (1 - toward * distance > 0) continue;
      if (!inside) inside.emplace(face, resolution);
      if (inside->Perform(gp_Pnt2d(u, v)) == TopAbs_OUT) continue;
      return props.Value();
    }
  }
  return std::nullopt;
}

/// A copy of the shape's cells down to its vertices, each new but on the very curves, p-curves and surfaces of the
/// cell it copies, which `original` gives for each copied face, edge and vertex. Cells that the shape shares stay
/// shared. Nothing where a cell is placed by a location, which its copy would have to share.
std::optional<TopoDS_Shape> CopiedCells(const TopoDS_Shape& shape, TopTools_DataMapOfShapeShape& original) {
  // The copies are only looked up here: their table is sized for a shell of four-sided faces, which has about five
  // cells a face, wires included, and freed at once.
  TopTools_DataMapOfShapeShape copies(5 * shape.NbChildren() + 1, new NCollection_IncAllocator);
  BRep_Builder builder;
  bool located = false;
  const auto copy = [&](const auto& self, const TopoDS_Shape& cell) -> TopoDS_Shape {
    if (const TopoDS_Shape* done = copies.Seek(cell)) return *done;
    TopoDS_Shape image = cell.EmptyCopied();
    for (TopoDS_Iterator parts(cell, Standard_False, Standard_False); parts.More(); parts.Next()) {
      const TopoDS_Shape& part = parts.Value();
      located = located || !part.Location().IsIdentity();
      builder.Add(image, self(self, part.Oriented(TopAbs_FORWARD)).Oriented(part.Orientation()));
    }
    image.Closed(cell.Closed());
    copies.Bind(cell, image);
    const TopAbs_ShapeEnum kind = cell.ShapeType();
    if (kind == TopAbs_FACE || kind == TopAbs_EDGE || kind == TopAbs_VERTEX) original.Bind(image, cell);
    return image;
  };
  if (!shape.Location().IsIdentity()) return std::nullopt;
  const TopoDS_Shape result = copy(copy, shape.Oriented(TopAbs_FORWARD)).Oriented(shape.Orientation());
  if (located) return std::nullopt;
  return result;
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

class ThickRun {
 public:
  ThickRun(VekGeoFactory& factory, short level, const VekBody& shell, Pair offsets,
           std::vector<std::pair<const VekFace*, Pair>> face_offsets, bool merges_walls)
      : merges_walls_(merges_walls),
        level_(level),
        factory_(factory),
        shell_(shell),
        offsets_(offsets),
        face_offsets_(std::move(face_offsets)),
        run_(factory, "thicken the shell") {}

  /// The offset faces of the skins approximated, as `vek::thick::ApproximateSkin` does.
  void ApproximateSkins(const vek::thick::SkinApproximation& approximation) { approximation_ = approximation; }

  VekBody& Run(VekNoxJournalList* journal) {
    RequireOneShell();
    input_ = run_.ToShape(shell_);
    const double small = factory_.GetTolerance().SmallLength();
    RequireEqualOffsetsAcrossTangency(small);
    const auto first_side = [](Pair pair) { return pair.first; };
    const auto second_side = [](Pair pair) { return pair.second; };
    MakeWorkingCopy(GoesFaceByFace(first_side, small) && GoesFaceByFace(second_side, small));
    Skin first = MakeSkin(first_side, small);
    Skin second = MakeSkin(second_side, small);
    if (shares_geometry_ && (first.offset || second.offset)) {
      // The offset by intersection works on geometry of its own, as it always has.
      MakeWorkingCopy(false);
      first = MakeSkin(first_side, small);
      second = MakeSkin(second_side, small);
    }
    for (Skin* skin : {&first, &second}) {
      if (approximation_ && !skin->IsShell())
        skin->shape =
            vek::thick::ApproximateSkin(skin->shape, *approximation_, factory_.GetResolution(), skin->approximated);
    }
    vek::thick::SaveForDebugging(
        factory_, "Thicken interne",
        {work_, first.IsShell() ? TopoDS_Shape() : first.shape, second.IsShell() ? TopoDS_Shape() : second.shape});
    const std::vector<TopoDS_Edge> border = vek::thick::FreeEdgesOf(FacesAlong());
    const TopoDS_Shape solid =
        border.empty() ? SolidBetween(first.shape, second.shape) : WalledSolid(first, second, border);
    // The input is left as it is: each skin face is built from its input face, numbered by its skin, and each wall
    // from its border edge.
    const vek::occt::ShapeHistory history{
        [](const TopoDS_Shape&) { return TopTools_ListOfShape(); },
        [&](const TopoDS_Shape& shape) { return Generated(shape, first, second); },
        [&](const TopoDS_Shape& image) -> std::optional<int> {
          const int* skin = skin_of_.Seek(image);
          return skin ? std::optional<int>(*skin) : std::nullopt;
        },
        [](const TopoDS_Shape& shape) { return shape.ShapeType() == TopAbs_FACE; },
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
    if (offset_of_face_.IsEmpty()) {
      // Bound from the last entry, so that of two for one face the first holds.
      for (size_t i = face_offsets_.size(); i-- > 0;) offset_of_face_.Bind(run_.ToShape(*face_offsets_[i].first), i);
    }
    const size_t* entry = offset_of_face_.Seek(OriginalOf(face));
    return entry ? face_offsets_[*entry].second : offsets_;
  }

  // Whether both skins lie on one side of the shell along every border face, so that walls from the shell's border
  // to each would overlap.
  bool OffsetsOfOneSign() {
    for (TopExp_Explorer faces(work_, TopAbs_FACE); faces.More(); faces.Next()) {
      const Pair pair = OffsetsOf(TopoDS::Face(faces.Current()));
      if (!(pair.first * pair.second > 0.0)) return false;
    }
    return true;
  }

  // Whether the skin on this side is the shell itself or may come from the face-by-face offset alone: every face
  // of the shell offset alike by the side's one distance, as `MakeSmoothSkin` asks.
  template <class Side>
  bool GoesFaceByFace(Side side, double small) {
    const double global = std::abs(side(offsets_)) <= small ? 0.0 : side(offsets_);
    for (TopExp_Explorer faces(input_, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      const double value = std::abs(side(OffsetsOf(face))) <= small ? 0.0 : side(OffsetsOf(face));
      if (value != global || (value != 0.0 && !OffsetsAlike(face))) return false;
    }
    return true;
  }

  template <class Side>
  Skin MakeSkin(Side side, double small) {
    Skin skin;
    std::vector<std::pair<TopoDS_Face, double>> values;
    bool any = false;
    for (TopExp_Explorer faces(work_, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      double value = side(OffsetsOf(face));
      if (std::abs(value) <= small) value = 0.0;
      any = any || value != 0.0;
      values.emplace_back(face, value);
    }
    if (!any) {
      skin.shape = work_;
      return skin;
    }
    RequireNoFold(values);
    const double global = std::abs(side(offsets_)) <= small ? 0.0 : side(offsets_);
    if (MakeNativeSkin(skin, values, global)) return skin;
    if (MakeSmoothSkin(skin, values, global)) return skin;
    Guarded("offset the shell", [&] {
      BRepOffset_MakeOffset& offset = skin.offset.emplace();
      offset.Initialize(work_, global, factory_.GetResolution(), BRepOffset_Skin, Standard_False, Standard_False,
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

  // An offset that passes a face's centre of curvature has no sound solid on that side: it is refused before any
  // offset is built, naming the face and the point.
  void RequireNoFold(const std::vector<std::pair<TopoDS_Face, double>>& values) {
    const std::vector<VekFace*> inputs = shell_.GetFaces();
    for (const auto& [face, value] : values) {
      if (value == 0.0) continue;
      const std::optional<gp_Pnt> fold = FoldOf(face, value, factory_.GetResolution());
      if (!fold) continue;
      size_t number = 0;
      for (size_t i = 0; i < inputs.size() && number == 0; ++i) {
        if (run_.ToShape(*inputs[i]).IsSame(OriginalOf(face))) number = i + 1;
      }
      VekThrow<VekTopOpInError>(
          "TopOpInThickFaceVanishes",
          VekText("Face ", number, " of the shell cannot be offset by ", value, ": at (", fold->X(), ", ", fold->Y(),
                  ", ", fold->Z(), ") the offset passes its centre of curvature and folds over"));
    }
  }

  /// The faces of the working copy along each of its edges, mapped on first need.
  const TopTools_IndexedDataMapOfShapeListOfShape& FacesAlong() {
    if (faces_along_.IsEmpty()) TopExp::MapShapesAndAncestors(work_, TopAbs_EDGE, TopAbs_FACE, faces_along_);
    return faces_along_;
  }

  /// The face of the working copy along a free edge, as the copy holds it.
  TopoDS_Face FaceAlong(const TopoDS_Edge& edge) {
    const TopTools_ListOfShape* faces = FacesAlong().Seek(edge);
    if (!faces || faces->IsEmpty()) vek::occt::FailBadShape("a free edge of the shell bounds no face");
    return TopoDS::Face(faces->First());
  }

  // Where one distance offsets every face and no join of the shell is sharp enough to open a gap wider than the
  // resolution between neighbouring offset faces, there is nothing to extend or intersect: each face is offset on
  // its own and its edges follow. Gives false, and leaves the skin, where that does not hold.
  bool MakeSmoothSkin(Skin& skin, const std::vector<std::pair<TopoDS_Face, double>>& values, double global) {
    if (global == 0.0) return false;
    for (const auto& [face, value] : values) {
      if (value != global || !OffsetsAlike(face)) return false;
    }
    const double resolution = factory_.GetResolution();
    try {
      BRepOffset_MakeSimpleOffset& smooth = skin.smooth.emplace(work_, global);
      smooth.SetTolerance(resolution);
      if (std::abs(global) <= smooth.GetSafeOffset(resolution)) {
        smooth.Perform();
        const TopoDS_Shape& shape = smooth.GetResultShape();
        if (smooth.IsDone() && !shape.IsNull() && BRep_Tool::MaxTolerance(shape, TopAbs_VERTEX) <= resolution &&
            BRep_Tool::MaxTolerance(shape, TopAbs_EDGE) <= resolution) {
          skin.shape = shape;
          return true;
        }
      }
    } catch (const Standard_Failure&) {
      // Where the face-by-face offset gives up, the offset by intersection answers.
    }
    skin.smooth.reset();
    return false;
  }

  // Where one distance offsets every face, each a plane or a spline surface, and the shell is smooth across its inner
  // edges, the skin is the shell's own topology on the faces' parallel surfaces, built without leaving the kernel. Its
  // cells enter the solid as they are. Gives false, and leaves the skin, where that does not hold.
  bool MakeNativeSkin(Skin& skin, const std::vector<std::pair<TopoDS_Face, double>>& values, double global) {
    if (global == 0.0 || closed_border_) return false;
    for (const auto& [face, value] : values) {
      if (value != global || !OffsetsAlike(face)) return false;
    }
    const std::optional<vek::thick::SmoothSkin> built =
        vek::thick::MakeSmoothSkin(factory_, shell_, global, factory_.GetResolution());
    if (!built) return false;
    skin.shape = run_.ToShapeOfStep(*built->body);
    TopTools_DataMapOfShapeShape image_of_input;
    for (const auto& [face, image] : built->face_of) image_of_input.Bind(run_.ToShape(*face), run_.ToShape(*image));
    TopTools_DataMapOfShapeShape& images = skin.native.emplace();
    for (TopExp_Explorer faces(work_, TopAbs_FACE); faces.More(); faces.Next()) {
      if (const TopoDS_Shape* image = image_of_input.Seek(OriginalOf(faces.Current())))
        images.Bind(faces.Current(), *image);
    }
    return true;
  }

  double DistanceOf(const TopoDS_Edge& edge, bool first_side) {
    const Pair pair = OffsetsOf(FaceAlong(edge));
    const double value = first_side ? pair.first : pair.second;
    return std::abs(value) <= factory_.GetTolerance().SmallLength() ? 0.0 : value;
  }

  // The walls come from the side-face builders, over the mapping from one skin's border to the other's. `border` is
  // the copy's free border.
  TopoDS_Shape WalledSolid(const Skin& first, const Skin& second, const std::vector<TopoDS_Edge>& border) {
    const double tolerance = factory_.GetTolerance().CoarseLength();
    return Guarded("close the skins with walls", [&] {
      const auto distance_on = [&](bool first_side) {
        return [this, first_side](const TopoDS_Edge& edge) { return DistanceOf(edge, first_side); };
      };
      const bool first_is_shell = first.IsShell(), second_is_shell = second.IsShell();
      // The faces of each skin along each of its edges; the shell's own skin is the working copy, mapped already.
      std::optional<TopTools_IndexedDataMapOfShapeListOfShape> first_map, second_map;
      const auto map_of = [this](const Skin& skin, std::optional<TopTools_IndexedDataMapOfShapeListOfShape>& own)
          -> const TopTools_IndexedDataMapOfShapeListOfShape& {
        if (skin.IsShell()) return FacesAlong();
        TopExp::MapShapesAndAncestors(skin.shape, TopAbs_EDGE, TopAbs_FACE, own.emplace());
        return *own;
      };
      const TopTools_IndexedDataMapOfShapeListOfShape& first_along = map_of(first, first_map);
      const TopTools_IndexedDataMapOfShapeListOfShape& second_along = map_of(second, second_map);
      // One ring of walls from skin to skin where the borders map; else one from the shell's border to each skin.
      std::vector<vek::thick::SkinBorderMapping> mappings(1);
      if (first_is_shell || second_is_shell) {
        const Skin& other = first_is_shell ? second : first;
        const std::vector<TopoDS_Edge> other_border =
            other.IsShell() ? std::vector<TopoDS_Edge>()
                            : vek::thick::FreeEdgesOf(first_is_shell ? second_along : first_along);
        mappings[0] = vek::thick::GetSkinBorderMapping(border, other_border, other.IsShell(),
                                                       distance_on(first_is_shell ? false : true), tolerance);
      } else {
        vek::thick::SkinBorderMapping to_first = vek::thick::GetSkinBorderMapping(
            border, vek::thick::FreeEdgesOf(first_along), false, distance_on(true), tolerance);
        vek::thick::SkinBorderMapping to_second = vek::thick::GetSkinBorderMapping(
            border, vek::thick::FreeEdgesOf(second_along), false, distance_on(false), tolerance);
        if (vek::thick::MergeMappings(to_first, to_second, OffsetsOfOneSign(), mappings[0]) == 0)
          mappings = {std::move(to_first), std::move(to_second)};
      }
      std::vector<TopoDS_Face> faces;
      for (const Skin* skin : {&first, &second}) {
        for (TopExp_Explorer cells(skin->shape, TopAbs_FACE); cells.More(); cells.Next())
          faces.push_back(TopoDS::Face(cells.Current()));
      }
      // The first face listed along the edge: one of the first skin where it has one.
      const vek::thick::SideContext context{factory_, vek::thick::ThickLevelFlags{level_},
                                            [&](const TopoDS_Edge& edge) {
                                              for (const auto* along : {&first_along, &second_along}) {
                                                const TopTools_ListOfShape* faces_of = along->Seek(edge);
                                                if (faces_of && !faces_of->IsEmpty())
                                                  return TopoDS::Face(faces_of->First());
                                              }
                                              return TopoDS_Face();
                                            },
                                            factory_.GetResolution()};
      for (const vek::thick::SkinBorderMapping& mapping : mappings) {
        for (const vek::thick::SideFace& side : vek::thick::ComputeFaces(
                 mapping, context, [this](const TopoDS_Shape& cell) { return NameOf(OriginalOf(cell)); })) {
          walls_.emplace_back(side.origin.IsNull() ? side.origin : OriginalOf(side.origin), side.face);
          faces.push_back(side.face);
        }
      }
      // The walls are built on the skins' own border edges, so the faces are sewn only where they do not already
      // share every edge.
      std::optional<BRepBuilderAPI_Sewing> sewing;
      std::optional<TopoDS_Shell> shell = ShellOfSharedEdges(faces);
      if (!shell) {
        sewing.emplace(tolerance);
        for (const TopoDS_Face& face : faces) sewing->Add(face);
        sewing->Perform();
        shell = OneShellOf(sewing->SewedShape());
      }
      const auto sewn = [&](const TopoDS_Shape& shape) { return sewing ? Sewn(*sewing, shape) : shape; };
      // A shell of shared edges carries the closure it was just found to have.
      TopoDS_Shape solid = Closed(*shell, PointsOutward(*shell, first, sewn), !sewing);
      // What the sewing replaced is asked for while the history is written; keep the answers now.
      for (auto& [edge, wall] : walls_) wall = TopoDS::Face(sewn(wall));
      for (TopExp_Explorer cells(work_, TopAbs_FACE); cells.More(); cells.Next()) {
        const TopoDS_Shape original = OriginalOf(cells.Current());
        for (const int skin : {1, 2}) {
          for (const TopoDS_Shape& image : (skin == 1 ? first : second).FacesOf(cells.Current())) {
            images_.emplace_back(original, sewn(image));
            skin_of_.Bind(sewn(image), skin);
          }
        }
      }
      if (merges_walls_) solid = MergeWalls(solid);
      return solid;
    });
  }

  // The shell's copy that the run works on, its closed border edges split in two so that every border cycle has
  // two vertices at least; each of its cells remembers the input cell it stands for.
  //
  // The copy has cells of its own, so that no cell of the result is one of the input's. Where asked, and no closed
  // edge is to be split, it keeps the very curves and surfaces of the input's export: the face-by-face offset and the
  // walls only read them, and the result's faces on the shell's side then return on the input's own surfaces and
  // edge curves, as they are, without being converted again.
  void MakeWorkingCopy(bool shares_geometry) {
    Guarded("copy the shell", [&] {
      const auto has_closed = [](const std::vector<TopoDS_Edge>& edges) {
        return std::ranges::any_of(edges, [](const TopoDS_Edge& edge) { return BRep_Tool::IsClosed(edge); });
      };
      original_.Clear();
      faces_along_.Clear();
      if (shares_geometry) {
        // The copy's border is the input's, cell for cell: read on the copy, whose map the run needs anyway.
        if (std::optional<TopoDS_Shape> copied = CopiedCells(input_, original_)) {
          work_ = *copied;
          if (!has_closed(vek::thick::FreeEdgesOf(FacesAlong()))) {
            closed_border_ = false;
            shares_geometry_ = true;
            return;
          }
        }
        original_.Clear();
        faces_along_.Clear();
      }
      // Else Open CASCADE copies the shell, cells placed by locations included.
      const bool closed_border = has_closed(vek::thick::FreeEdgesOf(input_));
      closed_border_ = closed_border;
      shares_geometry_ = shares_geometry && !closed_border;
      BRepBuilderAPI_Copy copy(input_, !shares_geometry_);
      work_ = copy.Shape();
      for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) {
        TopTools_IndexedMapOfShape cells;
        TopExp::MapShapes(input_, kind, cells);
        for (int i = 1; i <= cells.Extent(); ++i) original_.Bind(copy.ModifiedShape(cells(i)), cells(i));
      }
      if (!closed_border) return;
      ShapeUpgrade_ShapeDivideClosedEdges divide(work_);
      divide.SetNbSplitPoints(1);
      if (!divide.Perform() || divide.Result().IsNull()) {
        vek::occt::FailAlgorithm("Could not split the closed border edges of the shell");
      }
      const Handle(ShapeBuild_ReShape) context = divide.GetContext();
      TopTools_DataMapOfShapeShape divided;
      for (TopTools_DataMapIteratorOfDataMapOfShapeShape it(original_); it.More(); it.Next()) {
        const TopoDS_Shape image = context->Apply(it.Key());
        const TopAbs_ShapeEnum kind = it.Key().ShapeType();
        for (TopExp_Explorer cells(image, kind); cells.More(); cells.Next()) divided.Bind(cells.Current(), it.Value());
        if (image.ShapeType() == kind) divided.Bind(image, it.Value());
      }
      work_ = divide.Result();
      original_ = divided;
    });
  }

  TopoDS_Shape OriginalOf(const TopoDS_Shape& cell) const { return original_.IsBound(cell) ? original_(cell) : cell; }

  // An input edge as a message names it: its place among the shell's edges, and its middle.
  std::string NameOf(const TopoDS_Shape& edge) {
    const std::vector<VekEdge*> edges = shell_.GetEdges();
    for (size_t i = 0; i < edges.size(); ++i) {
      if (!run_.ToShape(*edges[i]).IsSame(edge)) continue;
      const BRepAdaptor_Curve curve(TopoDS::Edge(edge));
      const gp_Pnt middle = curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2);
      return VekText(i + 1, " of the shell, through (", middle.X(), ", ", middle.Y(), ", ", middle.Z(), ")");
    }
    return "that is not the shell's";
  }

  // Neighbouring walls on one surface become one face; nothing else is merged. Only the walls are searched for faces
  // to merge, as they stand in the solid, and the solid is rebuilt around the merged walls: every edge between two
  // walls lies inside the walls, and every other edge of a wall is kept, being free among them.
  TopoDS_Shape MergeWalls(const TopoDS_Shape& solid) {
    TopTools_MapOfShape walls;
    for (const auto& [edge, wall] : walls_) walls.Add(wall);
    BRep_Builder builder;
    // Walls that would close round into one face with a seam are left apart: that face is cut at its seam again in
    // the body, and each piece would then name the edges of all the walls it was merged from.
    TopTools_MapOfShape apart;
    std::optional<ShapeUpgrade_UnifySameDomain> unify;
    for (bool again = true; again;) {
      TopoDS_Compound oriented_walls;
      builder.MakeCompound(oriented_walls);
      for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More(); faces.Next()) {
        if (walls.Contains(faces.Current()) && !apart.Contains(faces.Current()))
          builder.Add(oriented_walls, faces.Current());
      }
      unify.emplace(oriented_walls, Standard_False, Standard_True, Standard_False);
      unify->Build();
      again = false;
      if (unify->History().IsNull()) break;
      // Many walls merge into one face, whose edges are searched for a seam once.
      NCollection_DataMap<TopoDS_Shape, bool, TopTools_ShapeMapHasher> seamed;
      for (TopExp_Explorer faces(oriented_walls, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Shape& wall = faces.Current();
        const TopTools_ListOfShape& images = unify->History()->Modified(wall);
        if (images.IsEmpty()) continue;
        const bool* known = seamed.Seek(images.First());
        const bool merged_seam = known ? *known : *seamed.Bound(images.First(), HasSeam(images.First()));
        if (merged_seam && !HasSeam(wall)) again = apart.Add(wall) || again;
      }
    }
    const Handle(BRepTools_History)& history = unify->History();
    // Each wall's image as the merge leaves it oriented: the pieces of one merged wall agreed on their sense.
    TopTools_DataMapOfShapeShape oriented;
    for (TopExp_Explorer faces(unify->Shape(), TopAbs_FACE); faces.More(); faces.Next())
      oriented.Bind(faces.Current(), faces.Current());
    const auto merged = [&](const TopoDS_Shape& face) {
      TopoDS_Shape image = face;
      if (!history.IsNull() && history->IsSupportedType(face) && !history->Modified(face).IsEmpty())
        image = history->Modified(face).First();
      const TopoDS_Shape* as_left = oriented.Seek(image);
      return as_left ? *as_left : image;
    };
    TopExp_Explorer shells(solid, TopAbs_SHELL);
    if (!shells.More()) vek::occt::FailAlgorithm("Could not merge the walls: the solid has no shell");
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    TopTools_MapOfShape placed;
    std::vector<TopoDS_Shape> taken_out, put_in;
    for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Shape& face = faces.Current();
      if (!walls.Contains(face)) {
        builder.Add(shell, face);
        continue;
      }
      taken_out.push_back(face);
      const TopoDS_Shape image = merged(face);
      if (placed.Add(image)) {
        builder.Add(shell, image);
        put_in.push_back(image);
      }
    }
    for (auto& [edge, wall] : walls_) wall = TopoDS::Face(merged(wall));
    // The solid's shell was found closed before the walls merged.
    shell.Closed(StaysClosed(shell, taken_out, put_in));
    TopoDS_Solid result;
    builder.MakeSolid(result);
    builder.Add(result, shell);
    return result;
  }

  /// Whether `shell`, rebuilt from a closed shell by taking the faces `taken_out` out of it and putting `put_in` in,
  /// is closed as well. A shell is closed where some edge bounds and each edge that bounds is run an even number of
  /// times over all its faces, in either sense; a degenerate edge, or one neither forward nor reversed, does not count.
  /// Every edge ran an even number of times before, so the parity of each is now that of its runs in the faces taken
  /// out and in those put in together, which are all that is walked.
  static bool StaysClosed(const TopoDS_Shell& shell, const std::vector<TopoDS_Shape>& taken_out,
                          const std::vector<TopoDS_Shape>& put_in) {
    const auto bounds = [](const TopoDS_Edge& edge) {
      return !BRep_Tool::Degenerated(edge) &&
             (edge.Orientation() == TopAbs_FORWARD || edge.Orientation() == TopAbs_REVERSED);
    };
    TopTools_MapOfShape odd;
    for (const std::vector<TopoDS_Shape>* faces : {&taken_out, &put_in}) {
      for (const TopoDS_Shape& face : *faces) {
        for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
          const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
          if (bounds(edge) && !odd.Add(edge)) odd.Remove(edge);
        }
      }
    }
    if (!odd.IsEmpty()) return false;
    // Some face of the shell has an edge that bounds, as a rule its first.
    for (TopExp_Explorer edges(shell, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (bounds(TopoDS::Edge(edges.Current()))) return true;
    }
    return false;
  }

  static bool HasSeam(const TopoDS_Shape& face) {
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (BRep_Tool::IsClosed(TopoDS::Edge(edges.Current()), TopoDS::Face(face))) return true;
    }
    return false;
  }

  static TopoDS_Shape Sewn(const BRepBuilderAPI_Sewing& sewing, const TopoDS_Shape& shape) {
    return sewing.IsModified(shape) ? sewing.Modified(shape) : shape;
  }

  static double VolumeOf(const TopoDS_Shape& solid) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties);
    return properties.Mass();
  }

  /// The solid the closed shell bounds, facing outward: as `outward` says when it is known, else as a classification
  /// from outside finds it. `flagged`: the shell's closed flag was set from the same test, which is not run again.
  static TopoDS_Solid Closed(const TopoDS_Shell& shell, std::optional<bool> outward = std::nullopt,
                             bool flagged = false) {
    if (!(flagged ? shell.Closed() : BRep_Tool::IsClosed(shell)))
      vek::occt::FailAlgorithm("Could not close the thick solid: a skin stays open");
    TopoDS_Solid solid;
    BRep_Builder builder;
    builder.MakeSolid(solid);
    builder.Add(solid, outward.value_or(true) ? shell : TopoDS::Shell(shell.Reversed()));
    if (!outward) BRepLib::OrientClosedSolid(solid);
    return solid;
  }

  static TopoDS_Shell OneShellOf(const TopoDS_Shape& sewn) {
    std::vector<TopoDS_Shell> shells;
    for (TopExp_Explorer explorer(sewn, TopAbs_SHELL); explorer.More(); explorer.Next())
      shells.push_back(TopoDS::Shell(explorer.Current()));
    if (shells.size() != 1) {
      vek::occt::FailAlgorithm(
          VekText("Could not close the thick solid: the walls and skins sew into ", shells.size(), " shells"));
    }
    return shells.front();
  }

  // Whether the faces of the sewn shell face out of the matter. The matter lies between the two skins, so on the
  // first skin it lies towards the second: a face of the first skin over an input face offset by (a, b) faces out
  // where its normal points along -(b - a) times the input face's. Read on one such face at one point; nothing when
  // that point does not tell (the offset point off the skin's surface, or normals far from parallel).
  template <class Sewn>
  std::optional<bool> PointsOutward(const TopoDS_Shell& shell, const Skin& first, const Sewn& sewn) {
    const double small = factory_.GetTolerance().SmallLength();
    for (TopExp_Explorer faces(work_, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      const Pair pair = OffsetsOf(face);
      const TopTools_ListOfShape images = first.FacesOf(face);
      if (std::abs(pair.second - pair.first) <= small || images.IsEmpty()) continue;
      const TopoDS_Shape image = sewn(images.First());
      TopoDS_Face in_shell;
      for (TopExp_Explorer cells(shell, TopAbs_FACE); cells.More() && in_shell.IsNull(); cells.Next()) {
        if (cells.Current().IsSame(image)) in_shell = TopoDS::Face(cells.Current());
      }
      if (in_shell.IsNull()) return std::nullopt;
      double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
      BRepTools::UVBounds(face, u0, u1, v0, v1);
      gp_Pnt at;
      gp_Vec normal;
      BRepGProp_Face(face).Normal(0.5 * (u0 + u1), 0.5 * (v0 + v1), at, normal);
      if (normal.Magnitude() <= gp::Resolution()) return std::nullopt;
      normal.Normalize();
      // Where the first skin is the shell itself, the offset point is the face's own, and its foot on the face the
      // shell holds is where it was taken: the normal there is the face's, turned as the shell turns the face.
      if (pair.first == 0.0 && in_shell.IsSame(face)) {
        const double along = in_shell.Orientation() == face.Orientation() ? 1.0 : -1.0;
        return along * (pair.second - pair.first) < 0;
      }
      const gp_Pnt offset = at.Translated(normal * pair.first);
      const Handle(ShapeAnalysis_Surface) skin = new ShapeAnalysis_Surface(BRep_Tool::Surface(in_shell));
      const gp_Pnt2d foot = skin->ValueOfUV(offset, factory_.GetResolution());
      if (skin->Gap() > factory_.GetTolerance().CoarseLength()) return std::nullopt;
      const double u = foot.X(), v = foot.Y();
      gp_Vec skin_normal;
      BRepGProp_Face(in_shell).Normal(u, v, at, skin_normal);
      if (skin_normal.Magnitude() <= gp::Resolution()) return std::nullopt;
      const double along = skin_normal.Normalized().Dot(normal);
      if (std::abs(along) < 0.5) return std::nullopt;
      return along * (pair.second - pair.first) < 0;
    }
    return std::nullopt;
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

  // The skin faces over an input face, then the walls along an input edge.
  TopTools_ListOfShape Generated(const TopoDS_Shape& shape, const Skin& first, const Skin& second) {
    TopTools_ListOfShape result;
    if (shape.ShapeType() == TopAbs_FACE) {
      if (!walls_.empty() || !images_.empty()) {
        if (const TopTools_ListOfShape* images = Indexed(images_of_, images_).Seek(shape)) result = *images;
        return result;
      }
      for (TopExp_Explorer faces(work_, TopAbs_FACE); faces.More(); faces.Next()) {
        if (!OriginalOf(faces.Current()).IsSame(shape)) continue;
        for (const int skin : {1, 2}) {
          for (const TopoDS_Shape& image : (skin == 1 ? first : second).FacesOf(faces.Current())) {
            result.Append(image);
            skin_of_.Bind(image, skin);
          }
        }
      }
      return result;
    }
    if (const TopTools_ListOfShape* walls = Indexed(walls_of_, walls_).Seek(shape)) result = *walls;
    return result;
  }

  using ShapeIndex = NCollection_DataMap<TopoDS_Shape, TopTools_ListOfShape, TopTools_ShapeMapHasher>;

  /// The values of `pairs` under each key, in their order, indexed on the first call: the journal asks for every
  /// cell of the shell, once the solid is built.
  template <class Pairs>
  static const ShapeIndex& Indexed(std::optional<ShapeIndex>& index, const Pairs& pairs) {
    if (index) return *index;
    index.emplace();
    for (const auto& [key, value] : pairs) {
      if (key.IsNull()) continue;
      if (!index->IsBound(key)) index->Bind(key, TopTools_ListOfShape());
      index->ChangeFind(key).Append(value);
    }
    return *index;
  }

  bool merges_walls_;
  std::optional<vek::thick::SkinApproximation> approximation_;
  short level_;  ///< the caller's kernel level
  VekGeoFactory& factory_;
  const VekBody& shell_;
  Pair offsets_;
  std::vector<std::pair<const VekFace*, Pair>> face_offsets_;
  vek::occt::AlgorithmRun run_;
  TopoDS_Shape input_;
  TopoDS_Shape work_;                      ///< the copy of the shell that is offset
  bool shares_geometry_ = false;           ///< whether the copy holds the curves and surfaces of `input_`
  bool closed_border_ = false;             ///< whether the copy's closed border edges were split
  TopTools_DataMapOfShapeShape original_;  ///< from each cell of the copy to the input cell it stands for
  NCollection_DataMap<TopoDS_Shape, size_t, TopTools_ShapeMapHasher> offset_of_face_;  ///< into `face_offsets_`
  TopTools_IndexedDataMapOfShapeListOfShape faces_along_;    ///< the faces of the copy along each of its edges
  std::vector<std::pair<TopoDS_Shape, TopoDS_Face>> walls_;  ///< from the input edge (null: from no edge)
  std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> images_;
  std::optional<ShapeIndex> images_of_, walls_of_;  ///< `images_` and `walls_` by their input cell
  NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> skin_of_;  ///< 1 or 2 for each skin face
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

namespace {

/// An offset that is not a number, or that reaches past the model space, makes no skin.
void RequireUsableOffset(double offset, const char* whose) {
  if (!(std::abs(offset) <= VekMathInfinite)) {
    VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("the ", whose, " offset ", offset,
                                                             " makes no skin: an offset must be a finite number of at "
                                                             "most ",
                                                             VekMathInfinite));
  }
}

}  // namespace

int VekThick::RunOperator() {
  for (const double offset : {offsets_.first, offsets_.second}) RequireUsableOffset(offset, "shell's");
  for (const FaceOffsets& entry : face_offsets_) {
    for (const double offset : {entry.offsets.first, entry.offsets.second}) RequireUsableOffset(offset, "face's");
  }
  std::vector<std::pair<const VekFace*, Pair>> face_offsets;
  for (const FaceOffsets& entry : face_offsets_)
    face_offsets.emplace_back(entry.face.Get(), Pair{entry.offsets.first, entry.offsets.second});
  ThickRun run(Factory(), GetLevel(), *shell_, {offsets_.first, offsets_.second}, face_offsets, merges_walls_);
  if (approximation_) run.ApproximateSkins({approximation_->first, approximation_->second});
  SetResult(&run.Run(GetJournal()));
  return 0;
}

void VekThick::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(shell_); }

std::unique_ptr<VekThick> VekCreateThick(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& shell,
                                         double offset1, double offset2) {
  return std::make_unique<VekThick>(factory, top_data, shell, offset1, offset2);
}
