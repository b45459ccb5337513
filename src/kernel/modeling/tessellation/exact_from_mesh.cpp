/*
 * Turns a polyhedral body into an exact solid with one planar face per usable triangle. The meshes
 * of the body's faces are gathered into one mesh and welded, then each triangle becomes a face
 * that is sewn to its neighbours within the factory's resolution. Only a single closed shell is
 * accepted, and it is turned outward before it becomes a body.
 */
#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/welder.h>
#include <vek/modeling/tessellation/exact_from_mesh.h>
#include <vek/topology/topology.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "geometry/occt/guard.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"

VekBody* VekCreateExactBodyFromPolyBody(VekGeoFactory& factory, const VekPolyBody& body) {
  const double resolution = factory.GetResolution();
  VekRef<VekIPolyMesh> all = VekPolyMeshImpl::New();
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    const VekIPolyMesh& mesh = body.GetFaceMesh(face);
    // Triangle indices count within their own face's mesh, so they are shifted by the vertices
    // already gathered: after a face of 4 vertices, triangle 1 2 3 becomes 5 6 7.
    const int first = all->GetNbVertices();
    for (const VekMathPoint& point : mesh.GetPositions()) all->AddVertex(point);
    for (const VekPolyTriangle& t : mesh.GetTriangles()) all->AddTriangle(first + t[0], first + t[1], first + t[2]);
  }
  const VekRef<VekIPolyMesh> welded = VekPolyWeld(*all, resolution);
  return vek::geometry::Guarded("make planar faces of the triangles", [&]() -> VekBody* {
    BRepBuilderAPI_Sewing sewing(resolution);
    int faces = 0;
    for (int t = 1; t <= welded->GetNbTriangles(); ++t) {
      const auto [a, b, c] = welded->GetTrianglePositions(t);
      // The cross product's length is twice the area, so this drops triangles with coinciding or
      // collinear corners, which span no plane.
      if ((b - a).Cross(c - a).Norm() <= resolution * resolution) continue;
      BRepBuilderAPI_MakePolygon polygon(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z), gp_Pnt(c.x, c.y, c.z), true);
      if (!polygon.IsDone()) continue;
      BRepBuilderAPI_MakeFace face(polygon.Wire(), true);
      if (!face.IsDone()) continue;
      sewing.Add(face.Face());
      ++faces;
    }
    // Skipped triangles are not counted, so a body with only degenerate ones fails here too.
    if (faces == 0) vek::occt::FailBadShape("the polyhedral body has no triangle");
    sewing.Perform();
    TopoDS_Shell shell;
    int shells = 0;
    for (TopExp_Explorer explorer(sewing.SewedShape(), TopAbs_SHELL); explorer.More(); explorer.Next()) {
      shell = TopoDS::Shell(explorer.Current());
      ++shells;
    }
    // With exactly one shell, the last one kept by the loop is the only one.
    if (shells != 1 || !BRep_Tool::IsClosed(shell))
      vek::occt::FailBadShape(VekText("the triangles make ", shells, " shells, not one closed shell"));
    TopoDS_Solid solid = BRepBuilderAPI_MakeSolid(shell).Solid();
    GProp_GProps measures;
    BRepGProp::VolumeProperties(solid, measures);
    // A negative volume means that the shell's faces point inward.
    if (measures.Mass() < 0) solid.Reverse();
    vek::occt::AlgorithmRun run(factory, "make planar faces of the triangles");
    const vek::occt::ShapeHistory history{[](const TopoDS_Shape&) { return TopTools_ListOfShape(); },
                                          [](const TopoDS_Shape&) { return TopTools_ListOfShape(); }};
    VekBody& result = run.ToBody(solid, history, nullptr);
    result.Complete();
    return &result;
  });
}
