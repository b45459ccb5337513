/*
 * Tests whether a segment between two points touches the boundary faces of a set of bodies. The
 * constructor flattens the bodies into one list of faces with boxes, and Meets walks that list
 * until the first hit. Meets also fills in the intersectors it lacks, so it changes shared state
 * and calls on one object must not overlap.
 */
#include <vek/modeling/hidden_line/lines_through_bodies.h>
#include <vek/topology/topology.h>

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Lin.hxx>

#include "geometry/occt/convert.h"
#include "geometry/occt/guard.h"
#include "occt/shape_exporter.h"

struct VekLinesThroughBodies::Faces {
  struct Face {
    TopoDS_Face face;
    Bnd_Box box;
    std::unique_ptr<IntCurvesFace_Intersector> intersector;  // built when a segment first meets the box
  };
  std::vector<Face> faces;
};

VekLinesThroughBodies::VekLinesThroughBodies(const std::vector<const VekBody*>& bodies)
    : faces_(std::make_unique<Faces>()) {
  vek::geometry::Guarded("prepare the faces of the bodies for lines through them", [&] {
    vek::occt::ShapeExporter exporter;
    for (const VekBody* body : bodies) {
      // Null bodies are skipped and add no faces.
      if (!body) continue;
      const TopoDS_Shape shape = exporter.BoundaryToShape(*body);
      for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        Faces::Face& face = faces_->faces.emplace_back();
        face.face = TopoDS::Face(faces.Current());
        BRepBndLib::Add(face.face, face.box);
        face.box.Enlarge(BRep_Tool::Tolerance(face.face));
      }
    }
  });
}

VekLinesThroughBodies::~VekLinesThroughBodies() = default;

bool VekLinesThroughBodies::Meets(const VekMathPoint& start, const VekMathPoint& end) {
  const gp_Pnt from = vek::geometry::ToOcct(start);
  const gp_Vec along(from, vek::geometry::ToOcct(end));
  const double length = along.Magnitude();
  // Coinciding points give no direction, and gp_Dir throws on a zero vector.
  if (length <= gp::Resolution()) return false;
  const gp_Lin line(from, gp_Dir(along));
  bool met = false;
  vek::geometry::Guarded("meet the faces of the bodies with a line", [&] {
    for (Faces::Face& face : faces_->faces) {
      // This tests the unbounded line; the range 0 to length below, in distance from the start,
      // confines hits to the segment.
      if (face.box.IsOut(line)) continue;
      if (!face.intersector)
        face.intersector = std::make_unique<IntCurvesFace_Intersector>(face.face, BRep_Tool::Tolerance(face.face));
      face.intersector->Perform(line, 0, length);
      if (face.intersector->IsDone() && face.intersector->NbPnt() > 0) {
        met = true;
        // Leaves only the lambda; `met` carries the answer out.
        return;
      }
    }
  });
  return met;
}
