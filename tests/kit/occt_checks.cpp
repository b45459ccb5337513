#include "kit/occt_checks.h"

#include <vek/mesh/measures.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>
#include <BOPAlgo_ArgumentAnalyzer.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Reader.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/scratch_folder.h"

namespace {

// One line a faulty sub-shape: its kind, its number among those of its kind, and the checker's statuses.
void ListFaults(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape, std::ostringstream& out) {
  for (const TopAbs_ShapeEnum type :
       {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE, TopAbs_SHELL, TopAbs_SOLID}) {
    TopTools_IndexedMapOfShape shapes;
    TopExp::MapShapes(shape, type, shapes);
    for (int i = 1; i <= shapes.Extent(); ++i) {
      const Handle(BRepCheck_Result) result = analyzer.Result(shapes(i));
      if (result.IsNull()) continue;
      std::ostringstream statuses;
      for (BRepCheck_ListIteratorOfListOfStatus it(result->Status()); it.More(); it.Next()) {
        if (it.Value() != BRepCheck_NoError) BRepCheck::Print(it.Value(), statuses);
      }
      if (!statuses.str().empty()) out << TopAbs::ShapeTypeToString(type) << ' ' << i << ": " << statuses.str();
    }
  }
}

// The body as Open CASCADE reads it back from a BREP file.
TopoDS_Shape ThroughBrep(const VekBody& body) {
  const ScratchFolder folder;
  const std::string path = folder / "checked.brep";
  VekSaveModel(path, body);
  TopoDS_Shape shape;
  BRep_Builder builder;
  if (!BRepTools::Read(shape, path.c_str(), builder) || shape.IsNull()) shape.Nullify();
  return shape;
}

}  // namespace

namespace {

gp_Pnt ToOcct(const VekMathPoint& point) { return {point.x, point.y, point.z}; }

double DistanceToBox(const Bnd_Box& box, const VekMathPoint& point) {
  double x_min, y_min, z_min, x_max, y_max, z_max;
  box.Get(x_min, y_min, z_min, x_max, y_max, z_max);
  const auto beyond = [](double value, double low, double high) { return std::max({low - value, value - high, 0.0}); };
  return std::hypot(beyond(point.x, x_min, x_max), beyond(point.y, y_min, y_max), beyond(point.z, z_min, z_max));
}

// A face of the BREP file, with the projector onto its surface, which keeps what it learns of the surface between
// calls, its bounding box and the box of its parameters.
struct OcctFace {
  TopoDS_Face face;
  Handle(ShapeAnalysis_Surface) analysis;
  Bnd_Box box;
  double u_min = 0, u_max = 0, v_min = 0, v_max = 0;
};

// A projection on a periodic surface comes in its first period, which need not be that of the face's boundary.
gp_Pnt2d WithinBounds(const OcctFace& face, gp_Pnt2d uv) {
  const Handle(Geom_Surface)& surface = face.analysis->Surface();
  const auto shift = [](double value, double low, double period) {
    return value - std::floor((value - low) / period) * period;
  };
  if (surface->IsUPeriodic()) uv.SetX(shift(uv.X(), face.u_min, surface->UPeriod()));
  if (surface->IsVPeriodic()) uv.SetY(shift(uv.Y(), face.v_min, surface->VPeriod()));
  return uv;
}

std::vector<OcctFace> FacesOf(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape map;
  if (!shape.IsNull()) TopExp::MapShapes(shape, TopAbs_FACE, map);
  std::vector<OcctFace> faces(map.Extent());
  for (int i = 1; i <= map.Extent(); ++i) {
    OcctFace& face = faces[i - 1];
    face.face = TopoDS::Face(map(i));
    face.analysis = new ShapeAnalysis_Surface(BRep_Tool::Surface(face.face));
    BRepBndLib::Add(face.face, face.box);
    BRepTools::UVBounds(face.face, face.u_min, face.u_max, face.v_min, face.v_max);
  }
  return faces;
}

// The point of a face's surface nearest a point near a triangle whose corners lie on the face. Projected first from
// a corner, which lies on the surface; where that lands outside the face's parameters (a torus whose tube is wider
// than its ring has two sheets close together, facing opposite ways), it is sought again by Gauss-Newton steps from
// the middle of the corners' parameters, kept within the face's.
gp_Pnt2d NearestOnFace(const OcctFace& face, const std::array<VekMathPoint, 3>& corners, const VekMathPoint& point) {
  ShapeAnalysis_Surface& analysis = *face.analysis;
  const gp_Pnt2d first =
      WithinBounds(face, analysis.NextValueOfUV(analysis.ValueOfUV(ToOcct(corners[0]), 1e-9), ToOcct(point), 1e-9));
  const double u_min = face.u_min, u_max = face.u_max, v_min = face.v_min, v_max = face.v_max;
  const double u_margin = 1e-2 * (u_max - u_min), v_margin = 1e-2 * (v_max - v_min);
  if (first.X() >= u_min - u_margin && first.X() <= u_max + u_margin && first.Y() >= v_min - v_margin &&
      first.Y() <= v_max + v_margin)
    return first;
  gp_XY uv(0, 0);
  for (const VekMathPoint& corner : corners)
    uv += WithinBounds(face, analysis.ValueOfUV(ToOcct(corner), 1e-9)).XY() / 3;
  const Handle(Geom_Surface)& surface = analysis.Surface();
  const gp_Pnt target = ToOcct(point);
  for (int step = 0; step < 32; ++step) {
    gp_Pnt at;
    gp_Vec du, dv;
    surface->D1(uv.X(), uv.Y(), at, du, dv);
    const gp_Vec towards(at, target);
    const double uu = du.Dot(du), uv_ = du.Dot(dv), vv = dv.Dot(dv), det = uu * vv - uv_ * uv_;
    if (!(det > 0)) break;
    const double bu = du.Dot(towards), bv = dv.Dot(towards);
    const gp_XY next(std::clamp(uv.X() + (vv * bu - uv_ * bv) / det, u_min, u_max),
                     std::clamp(uv.Y() + (uu * bv - uv_ * bu) / det, v_min, v_max));
    const bool converged = (next - uv).Modulus() < 1e-12 * (1 + uv.Modulus());
    uv = next;
    if (converged) break;
  }
  return {uv.X(), uv.Y()};
}

// The face whose surface passes nearest the corners of a triangle, which are points of its own face, among those
// that hold the point nearest its centroid; -1 if none does. A face that only meets the triangle along its border
// fits the corners as well as the triangle's own face, so among faces that fit them equally well the one nearer
// the centroid wins. `own` is the face written in the cell's place in the file.
int FaceHolding(std::vector<OcctFace>& faces, const std::array<VekMathPoint, 3>& corners, int own) {
  const VekMathPoint centroid = corners[0].Midpoint(corners[1]).Lerp(corners[2], 1.0 / 3);
  const double longest = std::max(
      {corners[0].DistanceTo(corners[1]), corners[1].DistanceTo(corners[2]), corners[2].DistanceTo(corners[0])});
  const double tie = 1e-3 * longest;
  // Nearest boxes first, so that the face is found early and farther boxes are passed over.
  std::vector<std::pair<double, int>> order;
  order.reserve(faces.size());
  for (int i = 0; i < static_cast<int>(faces.size()); ++i) order.emplace_back(DistanceToBox(faces[i].box, centroid), i);
  std::ranges::sort(order);
  int nearest = -1;
  double gap = std::numeric_limits<double>::infinity(), centroid_gap = gap;
  for (const auto& [distance, i] : order) {
    if (std::ranges::any_of(
            corners, [&](const VekMathPoint& corner) { return DistanceToBox(faces[i].box, corner) >= gap + tie; }))
      continue;
    ShapeAnalysis_Surface& analysis = *faces[i].analysis;
    double farthest = 0;
    std::array<gp_Pnt2d, 3> at;
    for (int k = 0; k < 3; ++k) {
      at[k] = analysis.ValueOfUV(ToOcct(corners[k]), 1e-9);
      farthest = std::max(farthest, analysis.Gap());
    }
    if (farthest >= gap + tie) continue;
    const gp_Pnt2d uv = NearestOnFace(faces[i], corners, centroid);
    const double from_centroid = analysis.Value(uv).Distance(ToOcct(centroid));
    // Faces of touching solids can lie on one another, facing opposite ways; of such equals, the face written in the
    // cell's own place is the cell's.
    const bool clearly = farthest <= gap - tie;
    const bool equal = !clearly && std::abs(from_centroid - centroid_gap) <= tie;
    if (!clearly && !(equal ? i == own : from_centroid < centroid_gap)) continue;
    // The centroid's nearest point, or else every corner, on the face or its border.
    const double tolerance = BRep_Tool::Tolerance(faces[i].face) + 1e-6;
    const auto outside = [&](const gp_Pnt2d& point) {
      return BRepClass_FaceClassifier(faces[i].face, WithinBounds(faces[i], point), tolerance).State() == TopAbs_OUT;
    };
    if (outside(uv) && std::ranges::any_of(at, outside)) continue;
    nearest = i;
    gap = std::min(gap, farthest);
    centroid_gap = from_centroid;
  }
  return nearest;
}

VekMathPoint CentroidOf(const VekIPolyMesh& mesh, int triangle) {
  const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
  return a.Midpoint(b).Lerp(c, 1.0 / 3);
}

// The face of the shape that most of a few triangles, spread over the mesh, lie on.
int FaceHolding(std::vector<OcctFace>& faces, const VekIPolyMesh& mesh, int own) {
  constexpr int kVoters = 7;
  std::map<int, int> votes;
  const int step = std::max(1, mesh.GetNbTriangles() / kVoters);
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); triangle += step)
    ++votes[FaceHolding(faces, mesh.GetTrianglePositions(triangle), own)];
  votes.erase(-1);
  if (votes.empty()) return -1;
  return std::ranges::max_element(votes, {}, [](const auto& vote) { return vote.second; })->first;
}

}  // namespace

OcctFacing CheckFacingWithOcct(const VekBody& body, const VekNoxTessBody& tessellation) {
  std::vector<OcctFace> faces = FacesOf(ThroughBrep(body));
  OcctFacing facing;
  int number = 0;
  for (const VekFace* cell : body.GetFaces()) {
    ++number;
    const VekIPolyMesh& mesh = tessellation.GetPolyBody()->GetFaceMesh(tessellation.GetPolyFace(*cell));
    if (mesh.GetNbTriangles() == 0) continue;
    const int held = FaceHolding(faces, mesh, number - 1);
    if (held < 0) {
      throw std::runtime_error("face " + std::to_string(number) +
                               " of the tessellation lies on no face of the BREP file");
    }
    const TopoDS_Face& face = faces[held].face;
    const BRepAdaptor_Surface adaptor(face, false);
    BRepLProp_SLProps properties(adaptor, 1, 1e-9);
    const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
      ++facing.triangles;
      const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
      const VekMathVector normal = (b - a).Cross(c - a);
      const gp_Pnt2d uv = NearestOnFace(faces[held], {a, b, c}, CentroidOf(mesh, triangle));
      // Where a quadratic patch strays farthest from a triangle through its corners (the centroid, the middles of the
      // sides) lies on this grid, and the grid's other points follow the surface's higher terms.
      for (int i = 0; i <= 4; ++i) {
        for (int j = 0; i + j <= 4; ++j) {
          const VekMathPoint point = a + (b - a) * (i / 4.0) + (c - a) * (j / 4.0);
          const gp_Pnt2d at = faces[held].analysis->NextValueOfUV(uv, ToOcct(point), 1e-9);
          facing.farthest = std::max(facing.farthest, faces[held].analysis->Value(at).Distance(ToOcct(point)));
        }
      }
      properties.SetParameters(uv.X(), uv.Y());
      if (!properties.IsNormalDefined()) {
        ++facing.unjudged;
        continue;
      }
      const gp_Dir& towards = properties.Normal();
      if (sign * (normal.x * towards.X() + normal.y * towards.Y() + normal.z * towards.Z()) < 0) ++facing.folded;
    }
  }
  return facing;
}

OcctVerdict CheckWithOcct(const VekBody& body, bool crossings) {
  const TopoDS_Shape shape = ThroughBrep(body);
  OcctVerdict verdict;
  if (shape.IsNull()) {
    verdict.faults = "unreadable";
    return verdict;
  }
  const BRepCheck_Analyzer analyzer(shape);
  verdict.valid = analyzer.IsValid();
  std::ostringstream faults;
  if (!verdict.valid) ListFaults(analyzer, shape, faults);
  if (!verdict.valid && faults.str().empty()) faults << "invalid";
  if (!crossings) {
    verdict.faults = faults.str();
    return verdict;
  }
  BOPAlgo_ArgumentAnalyzer analyzer_of_crossings;
  analyzer_of_crossings.SetShape1(shape);
  analyzer_of_crossings.SelfInterMode() = true;
  analyzer_of_crossings.Perform();
  verdict.self_crossing = analyzer_of_crossings.HasFaulty();
  if (verdict.self_crossing) faults << " self-crossing";
  verdict.faults = faults.str();
  return verdict;
}

OcctIgesReading ReadIgesWithOcct(const std::string& path) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) throw std::runtime_error("cannot read " + path);
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  OcctIgesReading reading;
  TopTools_IndexedMapOfShape faces, shells, edges, vertices;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_SHELL, shells);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
  reading.faces = faces.Extent();
  reading.shells = shells.Extent();
  reading.edges = edges.Extent();
  reading.vertices = vertices.Extent();
  for (TopExp_Explorer face(shape, TopAbs_FACE, TopAbs_SHELL); face.More(); face.Next()) ++reading.loose_faces;
  for (int i = 1; i <= edges.Extent(); ++i) reading.degenerate_edges += BRep_Tool::Degenerated(TopoDS::Edge(edges(i)));
  GProp_GProps area;
  BRepGProp::SurfaceProperties(shape, area, 1e-9);
  reading.area = area.Mass();
  return reading;
}
