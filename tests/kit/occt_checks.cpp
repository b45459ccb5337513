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

// A projection on a periodic surface comes in its first period, which need not be that of the face's boundary.
gp_Pnt2d WithinBounds(const TopoDS_Face& face, gp_Pnt2d uv) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  double u_min, u_max, v_min, v_max;
  BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
  const auto shift = [](double value, double low, double period) {
    return value - std::floor((value - low) / period) * period;
  };
  if (surface->IsUPeriodic()) uv.SetX(shift(uv.X(), u_min, surface->UPeriod()));
  if (surface->IsVPeriodic()) uv.SetY(shift(uv.Y(), v_min, surface->VPeriod()));
  return uv;
}

// The face of the shape whose surface passes nearest the corners of a triangle, which are points of its own face,
// among those that hold the projection of its centroid; 0 if none does.
int FaceHolding(const TopTools_IndexedMapOfShape& faces, const std::vector<Bnd_Box>& boxes,
                const std::array<VekMathPoint, 3>& corners) {
  const VekMathPoint centroid = corners[0].Midpoint(corners[1]).Lerp(corners[2], 1.0 / 3);
  int nearest = 0;
  double gap = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= faces.Extent(); ++i) {
    if (std::ranges::any_of(corners,
                            [&](const VekMathPoint& corner) { return DistanceToBox(boxes[i - 1], corner) >= gap; }))
      continue;
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    ShapeAnalysis_Surface analysis(BRep_Tool::Surface(face));
    double farthest = 0;
    for (const VekMathPoint& corner : corners) {
      analysis.ValueOfUV(ToOcct(corner), 1e-9);
      farthest = std::max(farthest, analysis.Gap());
    }
    if (farthest >= gap) continue;
    const gp_Pnt2d uv = WithinBounds(face, analysis.ValueOfUV(ToOcct(centroid), 1e-7));
    BRepClass_FaceClassifier classifier(face, uv, BRep_Tool::Tolerance(face) + 1e-6);
    if (classifier.State() == TopAbs_OUT) continue;
    nearest = i;
    gap = farthest;
  }
  return nearest;
}

VekMathPoint CentroidOf(const VekIPolyMesh& mesh, int triangle) {
  const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
  return a.Midpoint(b).Lerp(c, 1.0 / 3);
}

// The face of the shape that most of a few triangles, spread over the mesh, lie on.
int FaceHolding(const TopTools_IndexedMapOfShape& faces, const std::vector<Bnd_Box>& boxes, const VekIPolyMesh& mesh) {
  constexpr int kVoters = 7;
  std::map<int, int> votes;
  const int step = std::max(1, mesh.GetNbTriangles() / kVoters);
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); triangle += step)
    ++votes[FaceHolding(faces, boxes, mesh.GetTrianglePositions(triangle))];
  votes.erase(0);
  if (votes.empty()) return 0;
  return std::ranges::max_element(votes, {}, [](const auto& vote) { return vote.second; })->first;
}

}  // namespace

OcctFacing CheckFacingWithOcct(const VekBody& body, const VekNoxTessBody& tessellation) {
  const TopoDS_Shape shape = ThroughBrep(body);
  TopTools_IndexedMapOfShape faces;
  if (!shape.IsNull()) TopExp::MapShapes(shape, TopAbs_FACE, faces);
  std::vector<Bnd_Box> boxes(faces.Extent());
  for (int i = 1; i <= faces.Extent(); ++i) BRepBndLib::Add(faces(i), boxes[i - 1]);
  OcctFacing facing;
  for (const VekFace* cell : body.GetFaces()) {
    const VekIPolyMesh& mesh = tessellation.GetPolyBody()->GetFaceMesh(tessellation.GetPolyFace(*cell));
    if (mesh.GetNbTriangles() == 0) continue;
    const int held = FaceHolding(faces, boxes, mesh);
    if (held == 0) throw std::runtime_error("a face of the tessellation lies on no face of the BREP file");
    const TopoDS_Face& face = TopoDS::Face(faces(held));
    ShapeAnalysis_Surface analysis(BRep_Tool::Surface(face));
    const BRepAdaptor_Surface adaptor(face, false);
    BRepLProp_SLProps properties(adaptor, 1, 1e-9);
    const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
      ++facing.triangles;
      const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
      const VekMathVector normal = (b - a).Cross(c - a);
      // Started from a corner, which lies on the surface, so that the projection cannot run off to another sheet.
      const gp_Pnt2d uv =
          analysis.NextValueOfUV(analysis.ValueOfUV(ToOcct(a), 1e-9), ToOcct(CentroidOf(mesh, triangle)), 1e-9);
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
