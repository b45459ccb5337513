/*
 * Builds a shape with Open CASCADE, writes it to a file and returns its surface area. Make chooses
 * the shape and the angle at which its circles start; the NURBS conversion and the drilling are
 * applied afterwards to the finished shape.
 */
#include "kit/foreign_shapes.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>

namespace {

// A closed circle edge that starts at the angle `start`.
TopoDS_Edge CircleFrom(double radius, double start) {
  // The range is one full turn, so both ends meet at one point: (radius, 0) for a start of 0, and
  // (-radius, 0) for a start of pi.
  return BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), radius), start, start + 2 * M_PI);
}

TopoDS_Shape Make(ForeignShape shape, ForeignForm form) {
  // Only the circle and the tube use this angle; the other shapes come out the same for kTurned as
  // for kAnalytic.
  const double start = form == ForeignForm::kTurned ? M_PI : 0;
  switch (shape) {
    case ForeignShape::kCircle:
      return CircleFrom(4, start);
    case ForeignShape::kTube: {
      BRepBuilderAPI_MakeFace annulus(gp_Pln(gp::XOY()), BRepBuilderAPI_MakeWire(CircleFrom(5, start)).Wire());
      // The inner circle is reversed because a hole's boundary has to run against the outer one.
      annulus.Add(TopoDS::Wire(BRepBuilderAPI_MakeWire(CircleFrom(3, start)).Wire().Reversed()));
      return BRepPrimAPI_MakePrism(annulus.Face(), gp_Vec(0, 0, 10));
    }
    case ForeignShape::kCylinder:
      return BRepPrimAPI_MakeCylinder(2, 5);
    case ForeignShape::kCone:
      return BRepPrimAPI_MakeCone(3, 0, 6);
    case ForeignShape::kSphere:
      return BRepPrimAPI_MakeSphere(3);
    // Leaves the switch for the return below it, so that the function returns a shape on every
    // path.
    case ForeignShape::kTorus:
      break;
  }
  return BRepPrimAPI_MakeTorus(10, 3);
}

}  // namespace

double WriteForeignShape(ForeignShape shape, ForeignForm form, const std::string& path) {
  TopoDS_Shape made = Make(shape, form);
  if (form == ForeignForm::kNurbs) made = BRepBuilderAPI_NurbsConvert(made);
  if (form == ForeignForm::kDrilled)
    made = BRepAlgoAPI_Cut(made, BRepPrimAPI_MakeCylinder(gp_Ax2({-20, 0, 1.5}, gp::DX()), 0.7, 40));
  BRepTools::Write(made, path.c_str());
  GProp_GProps surface;
  BRepGProp::SurfaceProperties(made, surface, 1e-9);
  // The mass of surface properties is the area: 192 pi for the tube, from 100 pi outside, 60 pi
  // inside and 32 pi for the two rings. The circle has no face and gives 0.
  return surface.Mass();
}
