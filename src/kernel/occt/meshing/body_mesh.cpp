/*
 * Turns a body into a mesh in two stages: Open CASCADE triangulates the exported shells, and the
 * result is read back, welded and refined on the body's own geometry. MeshBody settles the
 * tolerances and runs both stages; Triangulate meshes and reads, starting over with finer settings
 * when a face does not come out whole. Welding finds nodes by vertex and by edge, so faces read
 * one after another share those along their common borders. ToPolyMesh turns the finished mesh
 * into a polygon mesh, winding the triangles by the signs from OutwardFaces.
 */
#include "occt/meshing/body_mesh.h"

#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/conversion.h>
#include <vek/topology/poly_domain.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/occt/guard.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"
#include "occt/meshing/mesh_refiner.h"
#include "occt/shape_exporter.h"

namespace vek::occt {
namespace {

// Welds the triangulations that Open CASCADE leaves on the faces of a shape, by the cells that their nodes lie on.
class MeshReader {
 public:
  explicit MeshReader(const ShapeExporter& exporter) : exporter_(exporter) {}

  // False if the triangles do not exactly fill the polylines of the face's edges.
  bool AddFace(const VekFace& face, const TopoDS_Face& shape) {
    TopLoc_Location place;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(shape, place);
    if (triangulation.IsNull()) return false;
    // Corners keep parameters of our surface rather than Open CASCADE's, because AddTriangle and
    // the refinement evaluate our own faces at them.
    const geometry::SurfaceParamMap& map = exporter_.Find(*BRep_Tool::Surface(shape))->map;
    corners_.clear();
    balance_.clear();
    // Open CASCADE counts nodes from 1 and corners_ from 0, hence the "- 1" wherever a node looks
    // up its corner. Node -1 marks a corner not yet tied to the mesh.
    for (int i = 1; i <= triangulation->NbNodes(); ++i)
      corners_.push_back({-1, map.FromOcct(triangulation->UVNode(i))});
    // Edges come before triangles: AddTriangle makes a new node for any corner still at -1, so a
    // border corner not welded by then would lose its link to the neighbouring face.
    for (TopExp_Explorer explorer(shape, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
      const Handle(Poly_PolygonOnTriangulation) polygon = BRep_Tool::PolygonOnTriangulation(edge, triangulation, place);
      if (polygon.IsNull()) return false;
      if (BRep_Tool::Degenerated(edge)) {
        WeldPole(edge, *polygon);
      } else if (!WeldEdge(edge, *polygon)) {
        return false;
      }
    }
    for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
      AddTriangle(face, triangulation->Triangle(i), shape.Orientation() == TopAbs_REVERSED);
    }
    // In a whole face each inner side is run once each way by its two triangles, and each border
    // side once by a triangle and once, with the opposite sign, by its edge. A sum other than 0
    // betrays a gap, an overlap or a triangle across the border.
    return std::ranges::all_of(balance_, [](const auto& side) { return side.second == 0; });
  }

  // An edge of no face starts with its corners, and is left to refinement.
  void AddWireEdge(const VekEdge& edge) {
    // Edges of faces already have the polyline that their triangles use, so this must run after
    // all faces are read.
    if (mesh_.polylines.Contains(&edge)) return;
    const std::vector<double> corners = edge.GetCurve()->GetKnots(edge.GetLimits(), 1);
    AddPolyline(edge, corners);
  }

  BodyMesh Take() && { return std::move(mesh_); }

 private:
  int NodeOf(const VekVertex& vertex) {
    const auto [place, is_new] = vertex_nodes_.try_emplace(&vertex);
    if (is_new) place->second = mesh_.AddNode(vertex.GetPosition());
    return place->second;
  }

  // The first and last of `params` are not used: the ends take the edge's own limits and the nodes
  // of its vertices, so that edges meeting at a vertex share its node.
  void AddPolyline(const VekEdge& edge, const std::vector<double>& params) {
    BodyMesh::Polyline& polyline = mesh_.polylines[&edge];
    polyline[edge.GetStartParam()] = NodeOf(*edge.GetStartVertex());
    polyline[edge.GetEndParam()] = NodeOf(*edge.GetEndVertex());
    for (size_t i = 1; i + 1 < params.size(); ++i) polyline[params[i]] = mesh_.AddNode(edge.GetPoint(params[i]));
  }

  // Both directions of a side share one entry, with opposite signs: Count(3, 5, 1) adds 1 to (3,
  // 5), and Count(5, 3, 1) takes it away again.
  void Count(int from, int to, int times) { balance_[std::minmax(from, to)] += from < to ? times : -times; }

  // A degenerated edge has no length in space, so all its nodes become the one node of its vertex.
  // Its sides are not counted in balance_.
  void WeldPole(const TopoDS_Edge& shape, const Poly_PolygonOnTriangulation& polygon) {
    const int node = NodeOf(*exporter_.Find(TopExp::FirstVertex(shape))->cell->As<VekVertex>());
    const VekSurParam along = corners_[polygon.Node(polygon.NbNodes()) - 1].uv - corners_[polygon.Node(1) - 1].uv;
    // The edge runs along the coordinate that does not matter at the pole. If it goes from (0,
    // 1.5) to (6.2, 1.5), that is u, and v is kept.
    const VekSurDirection idle = std::abs(along.u) > std::abs(along.v) ? VekSurDirection::kU : VekSurDirection::kV;
    for (int i = 1; i <= polygon.NbNodes(); ++i) {
      BodyMesh::Corner& corner = corners_[polygon.Node(i) - 1];
      corner.node = node;
      corner.uv[idle] = std::numeric_limits<double>::quiet_NaN();
    }
  }

  // The first face to reach an edge lays down its polyline; later faces, or the second pass along
  // a seam, tie their corners to the same nodes.
  bool WeldEdge(const TopoDS_Edge& shape, const Poly_PolygonOnTriangulation& polygon) {
    const VekEdge& edge = *exporter_.Find(shape)->cell->As<VekEdge>();
    if (!mesh_.polylines.Contains(&edge)) {
      std::vector<double> params;
      for (int i = 1; i <= polygon.NbNodes(); ++i)
        params.push_back(exporter_.MapOf(edge).FromOcct(polygon.Parameter(i)));
      AddPolyline(edge, params);
    }
    const BodyMesh::Polyline& polyline = mesh_.polylines[&edge];
    // Nodes are matched by rank alone, so the counts must agree. They also differ if two
    // parameters fell together as keys of the map.
    if (static_cast<int>(polyline.size()) != polygon.NbNodes()) return false;
    int rank = 0, previous = -1;
    for (const auto& [param, node] : polyline) {
      corners_[polygon.Node(++rank) - 1].node = node;
      // The sign is opposite to that of the triangle beside the edge, which runs along a forward
      // edge and against a reversed one.
      if (rank > 1) Count(previous, node, shape.Orientation() == TopAbs_REVERSED ? 1 : -1);
      previous = node;
    }
    return true;
  }

  void AddTriangle(const VekFace& face, const Poly_Triangle& source, bool reversed) {
    BodyMesh::Triangle triangle{&face, {}};
    for (int k = 0; k < 3; ++k) {
      BodyMesh::Corner& corner = corners_[source(k + 1) - 1];
      // The corner is a reference into corners_, so the next triangle at this place finds the node
      // already made.
      if (corner.node < 0) corner.node = mesh_.AddNode(face.GetPoint(corner.uv));
      triangle.corners[reversed ? 2 - k : k] = corner;
    }
    const auto& [a, b, c] = triangle.corners;
    // At a pole two corners can share a node. Such a triangle has no area, and its other two sides
    // run between the same nodes in opposite directions, so leaving it uncounted keeps the
    // balance.
    if (a.node == b.node || b.node == c.node || c.node == a.node) return;
    for (int k = 0; k < 3; ++k) Count(triangle.corners[k].node, triangle.corners[(k + 1) % 3].node, 1);
    mesh_.triangles.push_back(triangle);
  }

  const ShapeExporter& exporter_;
  BodyMesh mesh_;
  // Kept from face to face, unlike corners_ and balance_, since vertices are shared between faces.
  std::unordered_map<const VekVertex*, int> vertex_nodes_;
  // Of the face being read: its nodes, and how much more often triangles than edges run along each side.
  std::vector<BodyMesh::Corner> corners_;
  std::map<std::pair<int, int>, int> balance_;
};

// Open CASCADE's mesher knows no budget. Where the deflection asked is far finer than that of the default sag, meshes
// at the default's deflection and at a quarter of it show how the number of triangles grows as the deflection shrinks
// (about as its inverse on doubly curved faces, as its root on cylinders, not at all on planes), and so tell
// beforehand whether the fine mesh could keep within the nodes the refinement allows.
void RequireWithinBudget(const TopoDS_Compound& shells, IMeshTools_Parameters settings, double size) {
  const double fine = settings.Deflection;
  // The deflection that Triangulate would derive from the default sag of a thousandth of the size.
  const double coarse = 0.9 * kSideSagShare * size / 1000;
  if (coarse <= 10 * fine) return;
  const auto count = [&](double deflection) {
    settings.Deflection = deflection;
    const BRepMesh_IncrementalMesh mesher(shells, settings);
    double triangles = 0;
    for (TopExp_Explorer explorer(shells, TopAbs_FACE); explorer.More(); explorer.Next()) {
      TopLoc_Location place;
      const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(explorer.Current()), place);
      if (!mesh.IsNull()) triangles += mesh->NbTriangles();
    }
    // The trial mesh must go, or the next run could find the faces already meshed and keep their
    // triangles.
    BRepTools::Clean(shells);
    return std::max(triangles, 1.0);
  };
  const double rough = count(coarse), finer = count(coarse / 4);
  // The exponent of the growth: 1000 triangles, then 4000, give 1. With `coarse` at 100 times
  // `fine`, the estimate below is then 4000 / 2 * 25 = 50000 nodes. The floor of 0 keeps a count
  // that happens to fall from lowering the estimate.
  const double growth = std::max(0.0, std::log(finer / rough) / std::log(4.0));
  // A closed mesh has about half as many nodes as triangles.
  if (finer / 2 * std::pow(coarse / 4 / fine, growth) > kMaxNodes)
    FailAlgorithm("Could not tessellate the body this finely");
}

// The mesher can lose its way where the polylines of a narrow face cross, and finer ones then help.
BodyMesh Triangulate(const VekBody& body, const VekNoxTessellateParam& param, double size) {
  constexpr int kAttempts = 4;
  ShapeExporter exporter;
  TopoDS_Compound shells;
  BRep_Builder().MakeCompound(shells);
  for (const VekShell* shell : body.GetShells()) BRep_Builder().Add(shells, exporter.ToShape(*shell));
  IMeshTools_Parameters settings;
  // The factor 0.9 keeps the mesher a little below the sag at which the refinement splits sides.
  settings.Deflection = 0.9 * kSideSagShare * param.sag;
  settings.Angle = std::min(param.angle, VekPIBY2);
  if (shells.NbChildren() > 0) RequireWithinBudget(shells, settings, size);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (shells.NbChildren() > 0) BRepMesh_IncrementalMesh(shells, settings);
    // Each attempt needs a new reader, as a failed one holds nodes and polylines of the discarded
    // triangulation.
    MeshReader reader(exporter);
    const auto add = [&](const VekFace* face) { return reader.AddFace(*face, TopoDS::Face(exporter.ToShape(*face))); };
    if (std::ranges::all_of(body.GetFaces(), add)) {
      for (const VekEdge* edge : body.GetEdges()) reader.AddWireEdge(*edge);
      return std::move(reader).Take();
    }
    // Without the old triangles the next attempt starts afresh. The last of the four runs at 1/27
    // of the first deflection and 1/8 of the first angle.
    BRepTools::Clean(shells);
    settings.Deflection /= 3;
    settings.Angle /= 2;
  }
  FailAlgorithm("Could not tessellate a face of the body");
}

// Written as a test for what passes, so that NaN, which fails every comparison, is refused too.
// For a size of 100 the sag must exceed 1e-6, and the step 0.02, or 1e-5 if the body has no faces
// or volumes.
void RequireFeasible(const VekNoxTessellateParam& param, double size, int dimension) {
  if (param.sag > 1e-8 * size && param.angle >= 1e-4 && param.step > (dimension > 1 ? 2e-4 : 1e-7) * size) return;
  VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                            VekText("a sag of ", param.sag, ", a step of ", param.step, " and an angle of ",
                                    param.angle, " do not suit a body of size ", size));
}

}  // namespace

BodyMesh MeshBody(const VekBody& body, VekNoxTessellateParam param) {
  RequireWithinModelSpace(body, "tessellate a body");
  // The resolution stands in for the diagonal of a body that is almost a point, so the limits
  // relative to size do not shrink to zero.
  const double size = std::max(body.GetBoundingBox().Diagonal(), body.GetFactory().GetResolution());
  // A sag of 0 asks for the default and must be replaced before the check, which would refuse it.
  if (param.sag == 0) param.sag = size / 1000;
  RequireFeasible(param, size, body.GetDimension());
  param.sag = std::min(param.sag, size);
  // Running out of memory, too, is a failure to tessellate, not a foreign exception.
  return geometry::Guarded("tessellate a body", [&] {
    BodyMesh mesh = Triangulate(body, param, size);
    Refine(mesh, param);
    return mesh;
  });
}

VekRef<VekIPolyMesh> ToPolyMesh(const VekBody& body, const BodyMesh& mesh) {
  VekOrderedMap<const VekFace*, std::vector<const BodyMesh::Triangle*>> patches;
  for (const BodyMesh::Triangle& triangle : mesh.triangles) patches[triangle.face].push_back(&triangle);
  const VekRef<VekIPolyMesh> result = VekPolyMeshImpl::New();
  // Maps nodes to vertices of the result, where 0 means not yet added; this relies on AddVertex
  // not returning 0. Nodes that no written triangle uses, such as those of wire edges, are left
  // out.
  std::vector<int> vertices(mesh.nodes.size());
  for (const auto [face, sign] : OutwardFaces(body)) {
    for (const BodyMesh::Triangle* triangle : patches[face]) {
      VekPolyTriangle indices;
      for (int k = 0; k < 3; ++k) {
        // Taking the corners backwards reverses the winding. A face listed twice with opposite
        // signs, as between two volumes, is written once each way.
        const int node = triangle->corners[sign > 0 ? k : 2 - k].node;
        if (vertices[node] == 0) vertices[node] = result->AddVertex(mesh.nodes[node]);
        indices[k] = vertices[node];
      }
      result->AddTriangle(indices);
    }
  }
  for (const VekDomain* domain : body.GetDomains()) {
    if (const auto* facets = domain->As<VekPolyDomain>()) {
      VekPolyMeshCopier::Copy(*VekPolyBodyToPolyMeshConverter::Run(facets->GetPolyBody()), *result);
    }
  }
  return result;
}

// Shells that are domains themselves give their faces as they stand; those of a lump come through
// its volumes, and other domains add nothing.
std::vector<VekOriented<VekFace>> OutwardFaces(const VekBody& body) {
  std::vector<VekOrientedFace> faces;
  for (const VekDomain* domain : body.GetDomains()) {
    if (const auto* skin = domain->As<VekShell>())
      std::ranges::copy(skin->GetOrientedFaces().ToVector(), std::back_inserter(faces));
    if (!domain->As<VekLump>()) continue;
    for (const auto [volume, sign] : domain->GetOrientedCells()) {
      for (const VekShell* shell : volume->As<VekVolume>()->GetShells()) {
        // The two signs multiply: a face used positively by a shell of a negatively used volume
        // comes out negative.
        for (const VekOrientedFace face : shell->GetOrientedFaces()) faces.push_back(sign > 0 ? face : face.Reversed());
      }
    }
  }
  return faces;
}

}  // namespace vek::occt
