// The side-wall builders of the thickening, driven by border mappings made by hand: the shapes the offsets of the
// public operator do not produce yet, a border vertex opening into an edge and a border edge split on the other skin.

#include "modeling/thick/side_faces.h"
#include "modeling/thick/face_builder.h"
#include "modeling/thick/side_surf_rep.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gp_Circ.hxx>
#include <gp_Dir2d.hxx>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::thick {
namespace {

/// A closed polygon laid out as a border cycle: vertex i, then the edge from vertex i to vertex i + 1.
std::vector<BorderCell> Polygon(const std::vector<gp_Pnt>& corners, std::vector<TopoDS_Edge>* edges = nullptr) {
  std::vector<TopoDS_Vertex> vertices;
  vertices.reserve(corners.size());
  for (const gp_Pnt& corner : corners) vertices.push_back(BRepBuilderAPI_MakeVertex(corner).Vertex());
  std::vector<BorderCell> cells;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(vertices[i], vertices[(i + 1) % vertices.size()]).Edge();
    cells.push_back({vertices[i], {}});
    cells.push_back({edge, edge});
    if (edges) edges->push_back(edge);
  }
  return cells;
}

/// One cycle from `bottom` to `top`; `spans` gives for each bottom position the first and last top position.
SkinBorderMapping OneCycle(std::vector<BorderCell> bottom, std::vector<BorderCell> top,
                           const std::vector<std::pair<int, int>>& spans) {
  SkinBorderMapping mapping;
  mapping.cycles_per_component = {1};
  mapping.bottom_cells_per_cycle = {static_cast<int>(bottom.size())};
  mapping.top_cells_per_cycle = {static_cast<int>(top.size())};
  mapping.bottom = std::move(bottom);
  mapping.top = std::move(top);
  for (const auto& [first, last] : spans) {
    mapping.first_top.push_back(first);
    mapping.last_top.push_back(last);
  }
  return mapping;
}

double Area(const TopoDS_Face& face) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(face, props);
  return props.Mass();
}

int EdgeCount(const TopoDS_Face& face) {
  int count = 0;
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) ++count;
  return count;
}

bool Planar(const TopoDS_Face& face) {
  return GeomAdaptor_Surface(BRep_Tool::Surface(face)).GetType() == GeomAbs_Plane;
}

bool HasEdge(const TopoDS_Face& face, const TopoDS_Edge& edge) {
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    if (edges.Current().IsSame(edge)) return true;
  }
  return false;
}

/// Names each bottom edge "E1", "E2", ... by its place in `edges`.
std::function<std::string(const TopoDS_Shape&)> Names(const std::vector<TopoDS_Edge>& edges) {
  return [edges](const TopoDS_Shape& cell) {
    for (size_t i = 0; i < edges.size(); ++i) {
      if (edges[i].IsSame(cell)) return "E" + std::to_string(i + 1);
    }
    return std::string("?");
  };
}

/// A skin face along a border edge, as a plate's: a straight edge swept level and square to itself, a curved one's
/// plane between it and its chord.
TopoDS_Face SkinFaceAlong(const TopoDS_Edge& edge) {
  const BRepAdaptor_Curve curve(edge);
  if (curve.GetType() == GeomAbs_Line) {
    const gp_Dir across = curve.Line().Direction().Crossed(gp::DZ());
    return TopoDS::Face(BRepPrimAPI_MakePrism(edge, gp_Vec(across)).Shape());
  }
  TopoDS_Vertex first, last;
  TopExp::Vertices(edge, first, last);
  const TopoDS_Wire loop = BRepBuilderAPI_MakeWire(edge, BRepBuilderAPI_MakeEdge(last, first).Edge()).Wire();
  return BRepBuilderAPI_MakeFace(loop, Standard_True).Face();
}

/// The walls' context, in which each border edge of the mapping has a skin face along it.
class Walls {
 public:
  explicit Walls(const SkinBorderMapping& mapping) {
    for (const std::vector<BorderCell>* cells : {&mapping.bottom, &mapping.top}) {
      for (const BorderCell& cell : *cells) {
        if (cell.cell.ShapeType() == TopAbs_EDGE)
          faces_.emplace_back(TopoDS::Edge(cell.cell), SkinFaceAlong(TopoDS::Edge(cell.cell)));
      }
    }
  }

  /// Puts `face` along `edge` in place of the face the constructor made for it.
  void SetFace(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    for (auto& [along, own] : faces_) {
      if (along.IsSame(edge)) own = face;
    }
  }

  std::vector<SideFace> Compute(const SkinBorderMapping& mapping,
                                const std::function<std::string(const TopoDS_Shape&)>& name_of) {
    const SideContext context{factory_, ThickLevelFlags{GetHDXNoxLevel()},
                              [this](const TopoDS_Edge& edge) {
                                for (const auto& [along, face] : faces_) {
                                  if (along.IsSame(edge)) return face;
                                }
                                return TopoDS_Face();
                              },
                              1e-6};
    return ComputeFaces(mapping, context, name_of);
  }

 private:
  VekGeoFactory factory_;
  std::vector<std::pair<TopoDS_Edge, TopoDS_Face>> faces_;
};

std::vector<SideFace> ComputeFaces(const SkinBorderMapping& mapping,
                                   const std::function<std::string(const TopoDS_Shape&)>& name_of) {
  return Walls(mapping).Compute(mapping, name_of);
}

const std::vector<gp_Pnt> kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

// The top square has its corner over (10, 0) cut off: the bottom vertex there opens into the cut's edge, which gives
// a triangle between that vertex and the edge, and the two walls beside it become trapezoids.
TEST(ThickSideFaces, VertexOpeningIntoAnEdgeGivesATriangle) {
  std::vector<TopoDS_Edge> bottom_edges, top_edges;
  const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {9, 0, 5}, {10, 1, 5}, {10, 10, 5}, {0, 10, 5}}, &top_edges);
  // Bottom V1 E1 V2 E2 V3 E3 V4 E4 over top T1 F1 T2 F2 T3 F3 T4 F4 T5 F5; V2 spans T2 F2 T3.
  const SkinBorderMapping mapping =
      OneCycle(bottom, top, {{1, 1}, {2, 2}, {3, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}});
  const std::vector<SideFace> faces = ComputeFaces(mapping, Names(bottom_edges));
  ASSERT_EQ(faces.size(), 5U);

  struct Expected {
    double area;
    int edges;
    TopoDS_Shape origin;
  };
  const double trapezoid = (10.0 + 9.0) / 2 * 5;
  const double triangle = 0.5 * std::sqrt(51.0);  // half of |(-1, 0, 5) x (0, 1, 5)|
  const std::vector<Expected> expected = {{trapezoid, 4, bottom_edges[0]},
                                          {triangle, 3, TopoDS_Shape()},
                                          {trapezoid, 4, bottom_edges[1]},
                                          {50, 4, bottom_edges[2]},
                                          {50, 4, bottom_edges[3]}};
  for (size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(BRepCheck_Analyzer(faces[i].face).IsValid());
    EXPECT_TRUE(Planar(faces[i].face));
    EXPECT_NEAR(Area(faces[i].face), expected[i].area, 1e-6);
    EXPECT_EQ(EdgeCount(faces[i].face), expected[i].edges);
    EXPECT_TRUE(faces[i].origin.IsSame(expected[i].origin));
  }
  // The triangle is bounded by the cut's edge itself; its two vertical edges are those of its neighbours.
  EXPECT_TRUE(HasEdge(faces[1].face, top_edges[1]));
  for (TopExp_Explorer edges(faces[1].face, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    if (edge.IsSame(top_edges[1])) continue;
    EXPECT_TRUE(HasEdge(faces[0].face, edge) || HasEdge(faces[2].face, edge));
  }
}

// A bottom edge whose image runs from a top edge on to that edge's end vertex is walled to the edge: the same four
// walls as where it maps onto the edge alone. A wall over it with no top at all would bound no face.
TEST(ThickSideFaces, EdgeOntoAnEdgeAndItsEndVertexIsWalledToTheEdge) {
  std::vector<TopoDS_Edge> bottom_edges, top_edges;
  const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}}, &top_edges);
  const SkinBorderMapping mapping =
      OneCycle(bottom, top, {{1, 1}, {2, 3}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
  const std::vector<SideFace> faces = ComputeFaces(mapping, Names(bottom_edges));
  ASSERT_EQ(faces.size(), 4U);
  for (size_t i = 0; i < faces.size(); ++i) {
    EXPECT_TRUE(BRepCheck_Analyzer(faces[i].face).IsValid()) << i;
    EXPECT_NEAR(Area(faces[i].face), 50, 1e-6) << i;
    EXPECT_TRUE(HasEdge(faces[i].face, bottom_edges[i]) && HasEdge(faces[i].face, top_edges[i])) << i;
  }
}

// A bottom edge whose top is two edges, bent upwards in the wall's plane: one face with all three of them, whose
// area is the rectangle's and the bend's triangle's.
TEST(ThickSideFaces, EdgeOverTwoEdgesGivesOneWall) {
  std::vector<TopoDS_Edge> bottom_edges, top_edges;
  const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {4, 0, 6}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}}, &top_edges);
  // E1 spans F1 T2 F2.
  const SkinBorderMapping mapping =
      OneCycle(bottom, top, {{1, 1}, {2, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}});
  const std::vector<SideFace> faces = ComputeFaces(mapping, Names(bottom_edges));
  ASSERT_EQ(faces.size(), 4U);
  const TopoDS_Face& split = faces[0].face;
  EXPECT_TRUE(BRepCheck_Analyzer(split).IsValid());
  EXPECT_TRUE(Planar(split));
  EXPECT_NEAR(Area(split), 50 + 0.5 * 10 * 1, 1e-6);
  EXPECT_EQ(EdgeCount(split), 5);
  EXPECT_TRUE(HasEdge(split, bottom_edges[0]) && HasEdge(split, top_edges[0]) && HasEdge(split, top_edges[1]));
  EXPECT_TRUE(faces[0].origin.IsSame(bottom_edges[0]));
  for (size_t i = 1; i < faces.size(); ++i) {
    EXPECT_NEAR(Area(faces[i].face), 50, 1e-6);
    EXPECT_TRUE(faces[i].origin.IsSame(bottom_edges[i]));
  }
}

// The top's first side is cut in two at (4, 0, 5) on one line: the bottom vertex at the origin opens into the first
// piece, and the bottom edge below stands over the second. Pieces on one curve join one wall only where they bound one
// skin face: on one face the wall stands over both, on two faces the vertex gets a triangle of its own.
TEST(ThickSideFaces, PiecesOnOneCurveShareAWallOnlyOnOneFace) {
  for (const bool one_face : {true, false}) {
    SCOPED_TRACE(one_face);
    std::vector<TopoDS_Edge> bottom_edges;
    const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
    std::vector<TopoDS_Edge> top_edges;
    std::vector<BorderCell> top = Polygon({{0, 0, 5}, {4, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}}, &top_edges);
    const Handle(Geom_Line) line = new Geom_Line(gp_Pnt(0, 0, 5), gp::DX());
    const TopoDS_Vertex corners[] = {TopoDS::Vertex(top[0].cell), TopoDS::Vertex(top[2].cell),
                                     TopoDS::Vertex(top[4].cell)};
    for (int i = 0; i < 2; ++i) {
      top_edges[i] = BRepBuilderAPI_MakeEdge(line, corners[i], corners[i + 1]).Edge();
      top[2 * i + 1] = {top_edges[i], top_edges[i]};
    }
    const SkinBorderMapping mapping =
        OneCycle(bottom, top, {{1, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}});
    Walls walls(mapping);
    // The skin face along the first piece is the one along the second, or one of its own.
    const TopoDS_Face shared =
        BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 5), gp_Pnt(10, 0, 5), gp_Pnt(10, -5, 5),
                                                           gp_Pnt(0, -5, 5), Standard_True)
                                    .Wire())
            .Face();
    if (one_face) {
      walls.SetFace(top_edges[0], shared);
      walls.SetFace(top_edges[1], shared);
    }
    const std::vector<SideFace> faces = walls.Compute(mapping, Names(bottom_edges));
    ASSERT_EQ(faces.size(), one_face ? 4U : 5U);
    double area = 0;
    for (const SideFace& face : faces) {
      EXPECT_TRUE(BRepCheck_Analyzer(face.face).IsValid());
      EXPECT_TRUE(Planar(face.face));
      if (HasEdge(face.face, top_edges[0]) || HasEdge(face.face, top_edges[1])) area += Area(face.face);
    }
    EXPECT_NEAR(area, 50, 1e-6);
    if (one_face) {
      EXPECT_TRUE(HasEdge(faces[0].face, top_edges[0]) && HasEdge(faces[0].face, top_edges[1]));
      EXPECT_EQ(EdgeCount(faces[0].face), 5);
      EXPECT_TRUE(faces[0].origin.IsSame(bottom_edges[0]));
    } else {
      // The triangle over the vertex comes from no edge; the trapezoid beside it from the edge under it.
      EXPECT_TRUE(faces[0].origin.IsNull());
      EXPECT_NEAR(Area(faces[0].face), 0.5 * 4 * 5, 1e-6);
      EXPECT_EQ(EdgeCount(faces[0].face), 3);
      EXPECT_TRUE(faces[1].origin.IsSame(bottom_edges[0]));
      EXPECT_NEAR(Area(faces[1].face), 0.5 * (10 + 6) * 5, 1e-6);
    }
  }
}

/// A cycle from (5, 0) along the quarter circle of radius 5 about the z axis to (0, 5), then through the origin back,
/// at height z; or, with `wave`, from the origin along a cubic wave to (10, 0), then through (5, -8) back.
std::vector<BorderCell> Sector(double z, bool wave, std::vector<TopoDS_Edge>* edges) {
  std::vector<gp_Pnt> corners = wave ? std::vector<gp_Pnt>{{0, 0, z}, {10, 0, z}, {5, -8, z}}
                                     : std::vector<gp_Pnt>{{5, 0, z}, {0, 5, z}, {0, 0, z}};
  std::vector<TopoDS_Vertex> vertices;
  vertices.reserve(corners.size());
  for (const gp_Pnt& corner : corners) vertices.push_back(BRepBuilderAPI_MakeVertex(corner).Vertex());
  std::vector<BorderCell> cells;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const TopoDS_Vertex& from = vertices[i];
    const TopoDS_Vertex& to = vertices[(i + 1) % vertices.size()];
    TopoDS_Edge edge;
    if (i > 0) {
      edge = BRepBuilderAPI_MakeEdge(from, to).Edge();
    } else if (wave) {
      TColgp_Array1OfPnt poles(1, 4);
      poles(1) = {0, 0, z}, poles(2) = {3, 4, z}, poles(3) = {7, -4, z}, poles(4) = {10, 0, z};
      edge = BRepBuilderAPI_MakeEdge(new Geom_BezierCurve(poles), from, to).Edge();
    } else {
      edge = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2({0, 0, z}, gp::DZ()), 5), from, to).Edge();
    }
    cells.push_back({from, {}});
    cells.push_back({edge, edge});
    edges->push_back(edge);
  }
  return cells;
}

// A planar wall leaves its edges and vertices with the tolerances that forcing every edge to its curve's parameter
// leaves: forcing it again changes none of them. Straight sides on the wall take the short way
// there, also when their tolerances are looser than their gaps; a top side that strays from the wall by more than the
// confusion is forced.
TEST(ThickSideFaces, PlanarWallsKeepTheTolerancesOfForcedParameters) {
  struct Case {
    const char* name;
    double corner_shift;     // of the top's second corner across the first wall
    double edge_tolerance;   // given to the bottom edges beforehand
    bool first_is_straight;  // whether the first wall's edges are on their parameter within the confusion
  };
  const Case cases[] = {
      {"straight sides", 0, 0, true},
      {"loose bottom edges", 0, 1e-4, true},
      {"top side off the wall", 5e-7, 0, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<TopoDS_Edge> bottom_edges;
    const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
    const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {10, test.corner_shift, 5}, {10, 10, 5}, {0, 10, 5}});
    BRep_Builder builder;
    for (const TopoDS_Edge& edge : bottom_edges) {
      if (test.edge_tolerance > 0) builder.UpdateEdge(edge, test.edge_tolerance);
    }
    std::vector<std::pair<int, int>> spans;
    for (int p = 1; p <= 8; ++p) spans.emplace_back(p, p);
    const std::vector<SideFace> faces = ComputeFaces(OneCycle(bottom, top, spans), Names(bottom_edges));
    ASSERT_EQ(faces.size(), 4U);
    for (size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE(i);
      const TopoDS_Face& wall = faces[i].face;
      ASSERT_TRUE(Planar(wall));
      EXPECT_TRUE(BRepCheck_Analyzer(wall).IsValid());
      if (i == 0) {
        EXPECT_EQ(FaceBuilder::IsOnItsParameter(wall), test.first_is_straight);
      }
      std::vector<std::pair<TopoDS_Shape, double>> tolerances;
      for (TopExp_Explorer edges(wall, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        EXPECT_TRUE(BRep_Tool::SameParameter(edge));
        tolerances.emplace_back(edge, BRep_Tool::Tolerance(edge));
      }
      for (TopExp_Explorer vertices(wall, TopAbs_VERTEX); vertices.More(); vertices.Next())
        tolerances.emplace_back(vertices.Current(), BRep_Tool::Tolerance(TopoDS::Vertex(vertices.Current())));
      BRepLib::SameParameter(wall, 1e-6, Standard_True);
      for (const auto& [cell, tolerance] : tolerances) {
        EXPECT_EQ(tolerance, cell.ShapeType() == TopAbs_EDGE ? BRep_Tool::Tolerance(TopoDS::Edge(cell))
                                                             : BRep_Tool::Tolerance(TopoDS::Vertex(cell)));
      }
    }
  }
}

// Which way a wall's loop runs round its plane is read as the classifier reads it, both ways round: on loops of
// straight edges, convex or not, on a sliver, and on a loop with an arc.
TEST(ThickSideFaces, LoopsTellWhetherTheyRunTheWrongWayRound) {
  const gp_Pln plane(gp_Pnt(3, -2, 1), gp_Dir(1, 2, 2));
  const auto on_plane = [&](double u, double v) { return ElSLib::Value(u, v, plane); };
  struct Case {
    const char* name;
    std::function<TopoDS_Wire()> loop;
  };
  const auto polygon = [&](const std::vector<gp_Pnt2d>& corners) {
    BRepBuilderAPI_MakePolygon made;
    for (const gp_Pnt2d& corner : corners) made.Add(on_plane(corner.X(), corner.Y()));
    made.Close();
    return made.Wire();
  };
  const Case cases[] = {
      {"square",
       [&] {
         return polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
       }},
      {"triangle",
       [&] {
         return polygon({{0, 0}, {4, 1}, {1, 3}});
       }},
      {"notched",
       [&] {
         return polygon({{0, 0}, {6, 0}, {6, 4}, {3, 1}, {0, 4}});
       }},
      {"sliver",
       [&] {
         return polygon({{0, 0}, {10, 0}, {10, 1e-6}, {0, 1e-6}});
       }},
      {"with an arc",
       [&] {
         const gp_Pnt a = on_plane(0, 0), b = on_plane(4, 0), c = on_plane(2, 2);
         const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(b, c, a).Value()).Edge();
         return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(a, b).Edge(), arc).Wire();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopoDS_Wire loop = c.loop();
    const Handle(Geom_Plane) surface = new Geom_Plane(plane);
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(reversed);
      BRep_Builder builder;
      TopoDS_Face face;
      builder.MakeFace(face, surface, Precision::Confusion());
      builder.Add(face, reversed ? loop.Reversed() : TopoDS_Shape(loop));
      // Each edge carries its curve on the plane, as a wall's edges do.
      for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        builder.UpdateEdge(edge, FaceBuilder::CurveOnWall(edge, *surface), face, BRep_Tool::Tolerance(edge));
      }
      const bool classified = BRepTopAdaptor_FClass2d(face, 0.0).PerformInfinitePoint() == TopAbs_IN;
      EXPECT_EQ(FaceBuilder::LeavesInfinityInside(face), classified);
      if (std::string(c.name) != "sliver") {
        EXPECT_EQ(classified, reversed);
      }
    }
  }
}

// The wall over an arc between two arcs of one cylinder is a band of it, also when the top lies below the bottom;
// the wall over a wave whose top is its translate is the wave swept along the shift. The straight sides give planes.
TEST(ThickSideFaces, CircleAndTranslatedCurveGiveCylinderAndExtrusion) {
  struct Case {
    bool wave;
    double top_z;
    GeomAbs_SurfaceType curved_kind;
  };
  for (const Case c : {Case{false, 3, GeomAbs_Cylinder}, Case{false, -3, GeomAbs_Cylinder},
                       Case{true, 4, GeomAbs_SurfaceOfExtrusion}}) {
    SCOPED_TRACE(testing::Message() << c.wave << " " << c.top_z);
    std::vector<TopoDS_Edge> bottom_edges, top_edges;
    const std::vector<BorderCell> bottom = Sector(0, c.wave, &bottom_edges);
    const std::vector<BorderCell> top = Sector(c.top_z, c.wave, &top_edges);
    const SkinBorderMapping mapping = OneCycle(bottom, top, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    const std::vector<SideFace> faces = ComputeFaces(mapping, Names(bottom_edges));
    ASSERT_EQ(faces.size(), 3U);
    const double height = std::abs(c.top_z);
    for (size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE(i);
      const TopoDS_Face& face = faces[i].face;
      EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
      const GeomAbs_SurfaceType kind = GeomAdaptor_Surface(BRep_Tool::Surface(face)).GetType();
      EXPECT_EQ(kind, i == 0 ? c.curved_kind : GeomAbs_Plane);
      const double length = GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(bottom_edges[i]), 1e-10);
      EXPECT_NEAR(Area(face), length * height, 1e-6 * length * height);
    }
    if (!c.wave) {
      EXPECT_NEAR(GeomAdaptor_Surface(BRep_Tool::Surface(faces[0].face)).Cylinder().Radius(), 5, 1e-12);
    }
  }
}

// Two border edges in line give two walls in one plane, which share that plane; walls in other planes do not.
TEST(ThickSideFaces, WallsInOnePlaneShareIt) {
  std::vector<TopoDS_Edge> bottom_edges;
  const std::vector<BorderCell> bottom =
      Polygon({{0, 0, 0}, {4, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {4, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}});
  std::vector<std::pair<int, int>> spans;
  for (int p = 1; p <= 10; ++p) spans.emplace_back(p, p);
  const std::vector<SideFace> faces = ComputeFaces(OneCycle(bottom, top, spans), Names(bottom_edges));
  ASSERT_EQ(faces.size(), 5U);
  const auto surface = [&](size_t i) { return BRep_Tool::Surface(faces[i].face); };
  EXPECT_EQ(surface(0), surface(1));
  EXPECT_NE(surface(1), surface(2));
  EXPECT_NE(surface(2), surface(3));
  EXPECT_NEAR(Area(faces[0].face) + Area(faces[1].face), 50, 1e-9);
  for (const SideFace& face : faces) EXPECT_TRUE(BRepCheck_Analyzer(face.face).IsValid());
}

// The quarter arc's top collapses to a point over the circle's centre: its wall is the quarter of the cone from the
// arc to that apex, a triangle whose top side is a point.
TEST(ThickSideFaces, EdgeOntoAVertexGivesAConeToTheApex) {
  std::vector<TopoDS_Edge> bottom_edges, top_edges;
  const std::vector<BorderCell> bottom = Sector(0, false, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {-2, -2, 5}}, &top_edges);
  // V1 E1 V2 all over T1; E2 over F1, V3 over T2, E3 over F2.
  const SkinBorderMapping mapping = OneCycle(bottom, top, {{1, 1}, {1, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
  const std::vector<SideFace> faces = ComputeFaces(mapping, Names(bottom_edges));
  ASSERT_EQ(faces.size(), 3U);
  for (const SideFace& face : faces) EXPECT_TRUE(BRepCheck_Analyzer(face.face).IsValid());
  const TopoDS_Face& cone = faces[0].face;
  EXPECT_TRUE(faces[0].origin.IsSame(bottom_edges[0]));
  EXPECT_TRUE(HasEdge(cone, bottom_edges[0]));
  // A quarter of the lateral area pi r s, radius 5 and slant 5 sqrt 2.
  EXPECT_NEAR(Area(cone), std::numbers::pi * 5 * 5 * std::sqrt(2.0) / 4, 1e-6);
  // Every point of the wall lies on that cone: at height z, 5 - z from the axis.
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(cone);
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const gp_Pnt p = surface->Value(u0 + (u1 - u0) * i / 4, v0 + (v1 - v0) * j / 4);
      EXPECT_NEAR(std::hypot(p.X(), p.Y()), 5 - p.Z(), 1e-9);
    }
  }
}

// Both sides of the first wall are straight, which allows a plane through its corners; but the top side is skew to the
// bottom, so the plane cannot carry it, and the wall is rebuilt once as the ruled surface between them, the hyperbolic
// paraboloid (10u, 4uv, 5v).
TEST(ThickSideFaces, WallThatCannotCarryItsSidesIsRebuiltAsABlend) {
  std::vector<TopoDS_Edge> bottom_edges;
  const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {10, 4, 5}, {10, 10, 5}, {0, 10, 5}});
  const SkinBorderMapping mapping =
      OneCycle(bottom, top, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
  const std::vector<SideFace> faces = ComputeFaces(mapping, Names(bottom_edges));
  ASSERT_EQ(faces.size(), 4U);
  for (const SideFace& face : faces) EXPECT_TRUE(BRepCheck_Analyzer(face.face).IsValid());
  const TopoDS_Face& skew = faces[0].face;
  ASSERT_TRUE(faces[0].origin.IsSame(bottom_edges[0]));
  EXPECT_FALSE(Planar(skew));
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(skew);
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      const gp_Pnt p = surface->Value(u0 + (u1 - u0) * i / 4, v0 + (v1 - v0) * j / 4);
      EXPECT_NEAR(p.Y(), 0.08 * p.X() * p.Z(), 1e-9);
    }
  }
  // Its area: |r_u x r_v| = |(10, 4v, 0) x (0, 4u, 5)| = |(20v, -50, 40u)|, by the midpoint rule.
  constexpr int kSteps = 400;
  double area = 0;
  for (int i = 0; i < kSteps; ++i) {
    for (int j = 0; j < kSteps; ++j) {
      const double u = (i + 0.5) / kSteps, v = (j + 0.5) / kSteps;
      area += std::sqrt(400 * v * v + 2500 + 1600 * u * u) / (kSteps * kSteps);
    }
  }
  EXPECT_NEAR(Area(skew), area, 1e-6 * area);
  // The others stand in their planes.
  for (size_t i = 1; i < faces.size(); ++i) EXPECT_TRUE(Planar(faces[i].face)) << i;
}

// With the debug switch "SideSurRep_MergeCurve" on, the plane that cannot carry the skew side is saved, over the
// extent of the wall's loop, with the loop, before the wall is rebuilt; the other walls save nothing.
TEST(ThickSideFaces, WallThatIsRebuiltIsSavedForDebugging) {
  std::vector<TopoDS_Edge> bottom_edges;
  const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {10, 4, 5}, {10, 10, 5}, {0, 10, 5}});
  const SkinBorderMapping mapping =
      OneCycle(bottom, top, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("thickwalls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  setenv("VekDebugSave", "SideSurRep_MergeCurve", 1);
  setenv("VekDebugSaveDir", folder.c_str(), 1);
  VekTraceCapture capture;
  const std::vector<SideFace> faces = ComputeFaces(mapping, Names(bottom_edges));
  unsetenv("VekDebugSave");
  unsetenv("VekDebugSaveDir");
  EXPECT_EQ(faces.size(), 4U);
  EXPECT_EQ(capture.GetText(), "");
  std::vector<std::filesystem::path> files;
  for (const auto& file : std::filesystem::directory_iterator(folder)) files.push_back(file.path());
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0].filename().string().rfind("SideSurRep_MergeCurve_", 0), 0U) << files[0];
  TopoDS_Shape saved;
  BRep_Builder builder;
  ASSERT_TRUE(BRepTools::Read(saved, files[0].c_str(), builder));
  TopTools_IndexedMapOfShape saved_faces;
  TopExp::MapShapes(saved, TopAbs_FACE, saved_faces);
  ASSERT_EQ(saved_faces.Extent(), 1);
  EXPECT_EQ(BRepAdaptor_Surface(TopoDS::Face(saved_faces(1))).GetType(), GeomAbs_Plane);
  std::filesystem::remove_all(folder);
}

// The kinds of wall a side allows follow from its curve on its skin face: a p-line on a plane, or along a cylinder's
// rulings or circles, lies in a plane; on a cone or torus only one along u's constant lines (the meridians) does. A
// spline on a plane that is a circle may be carried by a cylinder, and swept like any curve of a plane.
TEST(ThickSideFaces, SidesAllowTheWallsOfTheirCurves) {
  const auto lateral = [](const TopoDS_Shape& solid, GeomAbs_SurfaceType type) {
    for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      if (BRepAdaptor_Surface(face).GetType() == type) return face;
    }
    return TopoDS_Face();
  };
  // The edge of `face` whose curve is of `kind`.
  const auto edge_of = [](const TopoDS_Face& face, GeomAbs_CurveType kind) {
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
      if (!BRep_Tool::Degenerated(edge) && BRepAdaptor_Curve(edge).GetType() == kind) return edge;
    }
    return TopoDS_Edge();
  };
  const TopoDS_Face cylinder = lateral(BRepPrimAPI_MakeCylinder(5, 10).Shape(), GeomAbs_Cylinder);
  const TopoDS_Face cone = lateral(BRepPrimAPI_MakeCone(5, 2, 10).Shape(), GeomAbs_Cone);
  const TopoDS_Face torus = lateral(BRepPrimAPI_MakeTorus(10, 2).Shape(), GeomAbs_Torus);
  // A half disc of radius 5 whose arc is a spline within 1e-9 of the circle.
  const Handle(Geom_BSplineCurve) arc =
      GeomConvert_ApproxCurve(new Geom_TrimmedCurve(new Geom_Circle(gp::XOY(), 5), 0, std::numbers::pi), 1e-9,
                              GeomAbs_C2, 40, 8)
          .Curve();
  const TopoDS_Edge spline = BRepBuilderAPI_MakeEdge(arc).Edge();
  const TopoDS_Face disc = BRepBuilderAPI_MakeFace(
      BRepBuilderAPI_MakeWire(spline, BRepBuilderAPI_MakeEdge(gp_Pnt(-5, 0, 0), gp_Pnt(5, 0, 0)).Edge()).Wire(), true);
  struct Case {
    const char* name;
    TopoDS_Face face;
    TopoDS_Edge edge;
    bool plane, tabulated, cylindrical;
    bool canonical;
  };
  const Case cases[] = {
      {"cylinder's circle", cylinder, edge_of(cylinder, GeomAbs_Circle), true, false, false, false},
      {"cylinder's ruling", cylinder, edge_of(cylinder, GeomAbs_Line), true, false, false, false},
      {"cone's circle", cone, edge_of(cone, GeomAbs_Circle), false, false, false, false},
      {"cone's ruling", cone, edge_of(cone, GeomAbs_Line), true, false, false, false},
      {"spline arc on a plane", disc, spline, false, true, true, true},
      {"segment on a plane", disc, edge_of(disc, GeomAbs_Line), true, false, false, false},
  };
  VekGeoFactory factory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.edge.IsNull());
    const SideContext context{factory, ThickLevelFlags{GetHDXNoxLevel()},
                              [&](const TopoDS_Edge& edge) { return edge.IsSame(c.edge) ? c.face : TopoDS_Face(); },
                              1e-3};
    VekThickenMappingSubset subset;
    subset.SetEdgeToEdges(c.edge, 1, {{c.edge, 1}});
    const std::unique_ptr<VekSideSurfRep> rep = subset.CreateSideSurfRep();
    const std::size_t objects = factory.GetObjectCount();
    EXPECT_EQ(rep->ComputeCurveApproximations(context), c.canonical ? 2 : 0);
    EXPECT_EQ(factory.GetObjectCount(), objects);  // the recognition's curves are temporary
    rep->ComputeSurfaceType(0, context);
    const SideApproximation& side = rep->sides[0];
    EXPECT_EQ(side.is_plane, c.plane);
    EXPECT_EQ(side.is_tab_cylinder, c.tabulated);
    EXPECT_EQ(side.is_cylinder, c.cylindrical);
    if (c.canonical) {
      const Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(side.best_curve);
      ASSERT_FALSE(circle.IsNull());
      EXPECT_NEAR(circle->Radius(), 5, 1e-6);
      EXPECT_LE(circle->Location().Distance(gp::Origin()), 1e-6);
      EXPECT_EQ(side.tolerance, 1e-3);
    }
  }
  // On a torus both seams are circles: the meridian (u constant) lies in a plane a wall may take, the parallel not.
  int meridians = 0, parallels = 0;
  for (TopExp_Explorer edges(torus, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    const SideContext context{factory, ThickLevelFlags{GetHDXNoxLevel()},
                              [&](const TopoDS_Edge&) { return TopoDS_Face(torus); }, 1e-3};
    VekThickenMappingSubset subset;
    subset.SetEdgeToEdges(edge, 1, {{edge, 1}});
    const std::unique_ptr<VekSideSurfRep> rep = subset.CreateSideSurfRep();
    rep->ComputeCurveApproximations(context);
    rep->ComputeSurfaceType(0, context);
    const bool meridian = BRepAdaptor_Curve(edge).Circle().Radius() < 5;
    (meridian ? meridians : parallels) += 1;
    EXPECT_EQ(rep->sides[0].is_plane, meridian);
  }
  EXPECT_GE(meridians, 1);
  EXPECT_GE(parallels, 1);
}

// Whether a p-line runs at constant u is told within the tolerance's small length, as every other test of the
// thickening that a value is 0: on a cone, a line across the rulings by 5e-7 in u lies in a plane a wall may take, one
// across them by 2e-6 does not.
TEST(ThickSideFaces, IsoParametricSidesAreToldWithinTheSmallLength) {
  VekGeoFactory factory;
  ASSERT_LT(5e-7, factory.GetTolerance().SmallLength());
  ASSERT_GT(2e-6, factory.GetTolerance().SmallLength());
  TopoDS_Face cone;
  const TopoDS_Shape solid = BRepPrimAPI_MakeCone(5, 2, 10).Shape();
  for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More() && cone.IsNull(); faces.Next()) {
    if (BRepAdaptor_Surface(TopoDS::Face(faces.Current())).GetType() == GeomAbs_Cone)
      cone = TopoDS::Face(faces.Current());
  }
  ASSERT_FALSE(cone.IsNull());
  for (const double du : {5e-7, 2e-6}) {
    SCOPED_TRACE(du);
    const gp_Vec2d span(du, 8);
    const Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(1, 1), gp_Dir2d(span));
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line, BRep_Tool::Surface(cone), 0, span.Magnitude()).Edge();
    BRepLib::BuildCurves3d(edge);
    const SideContext context{factory, ThickLevelFlags{GetHDXNoxLevel()}, [&](const TopoDS_Edge&) { return cone; },
                              1e-3};
    VekThickenMappingSubset subset;
    subset.SetEdgeToEdges(edge, 1, {{edge, 1}});
    const std::unique_ptr<VekSideSurfRep> rep = subset.CreateSideSurfRep();
    rep->ComputeCurveApproximations(context);
    rep->ComputeSurfaceType(0, context);
    EXPECT_EQ(rep->sides[0].is_plane, du < factory.GetTolerance().SmallLength());
  }
}

// Two corners of the top meet the bottom's, so the walls that start there have no vertical edge: every wall of the
// cycle is attempted, and one error names both border edges and why.
TEST(ThickSideFaces, FailingWallsAreReportedTogether) {
  std::vector<TopoDS_Edge> bottom_edges;
  const std::vector<BorderCell> bottom = Polygon(kSquare, &bottom_edges);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {10, 0, 0}, {10, 10, 5}, {0, 10, 0}});
  const SkinBorderMapping mapping =
      OneCycle(bottom, top, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
  try {
    ComputeFaces(mapping, Names(bottom_edges));
    FAIL() << "the walls were built";
  } catch (const VekException& caught) {
    const VekError& error = caught.Error();
    EXPECT_NE(dynamic_cast<const VekTopOpInError*>(&error), nullptr);
    EXPECT_EQ(error.GetKey(), "TopOpInShellCurrentRestriction_ERR_6560");
    EXPECT_THAT(error.GetMessage(),
                testing::AllOf(testing::HasSubstr("border edge E2 cannot be built: side face 50130"),
                               testing::HasSubstr("border edge E4 cannot be built: side face 50130")));
    ASSERT_EQ(error.GetDiagnoses().size(), 1U);
    const VekNoxDiagnosis& diagnosis = *error.GetDiagnoses().front();
    EXPECT_EQ(diagnosis.GetKey(), "TopOpInShellThickSurfaceSideFace_ERR_6566");
    EXPECT_THAT(diagnosis.GetNLSParameters(), testing::ElementsAre("border edge E2", "border edge E4"));
  }
}

// Two mappings from one shell border merge into one from skin to skin whenever one skin's border maps onto the
// other's, in the direction that maps; where neither does, each skin is walled to the shell's border, which offsets of
// one sign forbid.
TEST(ThickSideFaces, MergedMappingsTellTheirDirection) {
  const auto at = [](double z) {
    std::vector<gp_Pnt> corners = kSquare;
    for (gp_Pnt& corner : corners) corner.SetZ(z);
    return corners;
  };
  const std::vector<std::pair<int, int>> identity = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
  const std::vector<BorderCell> shell = Polygon(at(0));
  const SkinBorderMapping below = OneCycle(shell, Polygon(at(-1)), identity);
  // Above, the shell's first edge is split at (5, 0): it stands for two edges and the vertex between them.
  const SkinBorderMapping split = OneCycle(shell, Polygon({{0, 0, 2}, {5, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}}),
                                           {{1, 1}, {2, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}});

  SkinBorderMapping merged;
  EXPECT_EQ(MergeMappings(below, OneCycle(shell, Polygon(at(2)), identity), false, merged), 1);
  EXPECT_THAT(merged.first_top, testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_TRUE(merged.bottom[1].cell.IsSame(below.top[1].cell));

  for (const bool one_sign : {false, true}) {
    SCOPED_TRACE(one_sign);
    // The split skin comes first, so the mapping runs from the second skin to it.
    ASSERT_EQ(MergeMappings(split, below, one_sign, merged), -1);
    EXPECT_TRUE(merged.bottom[1].cell.IsSame(below.top[1].cell));
    EXPECT_TRUE(merged.top[3].cell.IsSame(split.top[3].cell));
    EXPECT_THAT(merged.first_top, testing::ElementsAre(1, 2, 5, 6, 7, 8, 9, 10));
    EXPECT_THAT(merged.last_top, testing::ElementsAre(1, 4, 5, 6, 7, 8, 9, 10));
  }
  // The walls it gives close the band between the squares: four faces over the perimeter, 3 high.
  const std::vector<SideFace> faces = ComputeFaces(merged, [](const TopoDS_Shape&) { return std::string(); });
  ASSERT_EQ(faces.size(), 4U);
  double area = 0;
  for (const SideFace& face : faces) area += Area(face.face);
  EXPECT_NEAR(area, 40.0 * 3, 1e-9);
}

/// A skin's border cycle through `corners`, each cell standing for the shell cell of `shell` at the position that
/// `origins` gives it (0-based), as an offset's mapping gives them.
std::vector<BorderCell> SkinCycle(const std::vector<gp_Pnt>& corners, const std::vector<BorderCell>& shell,
                                  const std::vector<int>& origins) {
  std::vector<BorderCell> cells = Polygon(corners);
  for (size_t i = 0; i < cells.size(); ++i) cells[i].origin = shell[origins[i]].cell;
  return cells;
}

// Two skins on one side of a square shell whose first edge is split on the lower skin and whose third edge is split
// on the upper one: neither border maps edge for edge onto the other. The mapping runs from the first skin given: an
// edge of it over two of the other's gives one wall, and of its two edges over one of the other's the first one's
// wall spans that edge, the second one's ends in the other's corner. All walls lie in the square's side planes, so
// their areas close the band between the skins exactly.
TEST(ThickSideFaces, BordersThatDoNotMapEdgeForEdgeAreWalledWithTriangles) {
  std::vector<TopoDS_Edge> shell_edges;
  const std::vector<BorderCell> shell = Polygon(kSquare, &shell_edges);
  const SkinBorderMapping lower = OneCycle(
      shell,
      SkinCycle({{0, 0, 1}, {5, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}}, shell, {0, 1, 1, 1, 2, 3, 4, 5, 6, 7}),
      {{1, 1}, {2, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}});
  const SkinBorderMapping upper = OneCycle(
      shell,
      SkinCycle({{0, 0, 4}, {10, 0, 4}, {10, 10, 4}, {4, 10, 4}, {0, 10, 4}}, shell, {0, 1, 2, 3, 4, 5, 5, 5, 6, 7}),
      {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 8}, {9, 9}, {10, 10}});
  // The same lower skin with its two pieces of the split edge on one line: still two walls.
  SkinBorderMapping lower_on_one_line = lower;
  const Handle(Geom_Line) line = new Geom_Line(gp_Pnt(0, 0, 1), gp::DX());
  for (const int piece : {1, 3}) {
    std::vector<BorderCell>& cells = lower_on_one_line.top;
    cells[piece].cell =
        BRepBuilderAPI_MakeEdge(line, TopoDS::Vertex(cells[piece - 1].cell), TopoDS::Vertex(cells[piece + 1].cell))
            .Edge();
  }
  struct Wall {
    double area;
    int edges;
    int origin;  ///< the shell edge, from 0
  };
  struct Case {
    const SkinBorderMapping& first;
    const SkinBorderMapping& second;
    std::vector<int> first_top, last_top;
    std::vector<Wall> walls;
  };
  const std::vector<Case> cases = {
      // From the lower skin: (0..5, 0, 1) to (0..10, 0, 4), then (5..10, 0, 1) up to (10, 0, 4).
      {lower,
       upper,
       {1, 2, 3, 3, 3, 4, 5, 6, 9, 10},
       {1, 2, 3, 3, 3, 4, 5, 8, 9, 10},
       {{(5.0 + 10.0) / 2 * 3, 4, 0}, {5.0 * 3 / 2, 3, 0}, {30, 4, 1}, {30, 5, 2}, {30, 4, 3}}},
      {lower_on_one_line,
       upper,
       {1, 2, 3, 3, 3, 4, 5, 6, 9, 10},
       {1, 2, 3, 3, 3, 4, 5, 8, 9, 10},
       {{(5.0 + 10.0) / 2 * 3, 4, 0}, {5.0 * 3 / 2, 3, 0}, {30, 4, 1}, {30, 5, 2}, {30, 4, 3}}},
      // From the upper skin: (10..4, 10, 4) to (10..0, 10, 1), then (4..0, 10, 4) down to (0, 10, 1).
      {upper,
       lower,
       {1, 2, 5, 6, 7, 8, 9, 9, 9, 10},
       {1, 4, 5, 6, 7, 8, 9, 9, 9, 10},
       {{30, 5, 0}, {30, 4, 1}, {(6.0 + 10.0) / 2 * 3, 4, 2}, {4.0 * 3 / 2, 3, 2}, {30, 4, 3}}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    const Case& test = cases[c];
    SkinBorderMapping merged;
    ASSERT_EQ(MergeMappings(test.first, test.second, true, merged), 1);
    EXPECT_EQ(merged.first_top, test.first_top);
    EXPECT_EQ(merged.last_top, test.last_top);
    const std::vector<SideFace> faces = ComputeFaces(merged, Names(shell_edges));
    ASSERT_EQ(faces.size(), test.walls.size());
    for (size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(BRepCheck_Analyzer(faces[i].face).IsValid());
      EXPECT_TRUE(Planar(faces[i].face));
      EXPECT_NEAR(Area(faces[i].face), test.walls[i].area, 1e-9);
      EXPECT_EQ(EdgeCount(faces[i].face), test.walls[i].edges);
      EXPECT_TRUE(faces[i].origin.IsSame(shell_edges[test.walls[i].origin]));
      // Each wall shares its end's vertical edge with the next one: the ring is closed.
      int shared = 0;
      for (TopExp_Explorer edges(faces[i].face, TopAbs_EDGE); edges.More(); edges.Next())
        shared += HasEdge(faces[(i + 1) % faces.size()].face, TopoDS::Edge(edges.Current())) ? 1 : 0;
      EXPECT_EQ(shared, 1);
    }
  }
}

// The shell's border has an edge from (10, 10) to (6, 10) in line with the next one; the skin above it has only the
// square's corner there. The edge collapses into the skin's corner: its wall is the triangle up to it, and the next
// edge's wall the trapezoid from its own ends to the whole top edge.
TEST(ThickSideFaces, AnEdgeCollapsedOnTheSkinEndsInItsCorner) {
  const auto face = [](const std::vector<gp_Pnt>& corners) {
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& corner : corners) polygon.Add(corner);
    polygon.Close();
    return BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face();
  };
  const TopoDS_Face shell = face({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {6, 10, 0}, {0, 10, 0}});
  std::vector<TopoDS_Edge> shell_edges;
  for (TopExp_Explorer edges(shell, TopAbs_EDGE); edges.More(); edges.Next())
    shell_edges.push_back(TopoDS::Edge(edges.Current()));
  // Each wall by the shell edge it stands for: its length times 2, but the collapsed edge's triangle and the
  // trapezoid beside it, which reaches over the collapsed edge's length too.
  const auto expected_area = [](const TopoDS_Shape& edge) {
    TopoDS_Vertex a, b;
    TopExp::Vertices(TopoDS::Edge(edge), a, b);
    const gp_Pnt p = BRep_Tool::Pnt(a), q = BRep_Tool::Pnt(b);
    const double length = p.Distance(q);
    if (std::abs(p.Y() - 10) < 1e-12 && std::abs(q.Y() - 10) < 1e-12) return std::min(p.X(), q.X()) > 5 ? 4.0 : 16.0;
    return 2 * length;
  };
  // The skin's cycle runs the shell's way, or the other way round.
  const std::vector<gp_Pnt> square = {{0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}};
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    const TopoDS_Face skin = face(reversed ? std::vector<gp_Pnt>(square.rbegin(), square.rend()) : square);
    const SkinBorderMapping mapping = GetSkinBorderMapping(
        shell, skin, false, [](const TopoDS_Edge&) { return 2.0; }, 1e-7);
    ASSERT_EQ(mapping.bottom.size(), 10U);
    ASSERT_EQ(mapping.top.size(), 8U);
    const std::vector<SideFace> faces = ComputeFaces(mapping, Names(shell_edges));
    ASSERT_EQ(faces.size(), 5U);
    double total = 0;
    for (const SideFace& wall : faces) {
      SCOPED_TRACE(Names(shell_edges)(wall.origin));
      EXPECT_TRUE(BRepCheck_Analyzer(wall.face).IsValid());
      ASSERT_FALSE(wall.origin.IsNull());
      EXPECT_NEAR(Area(wall.face), expected_area(wall.origin), 1e-9);
      total += Area(wall.face);
    }
    // Every shell edge has exactly one wall.
    for (const TopoDS_Edge& edge : shell_edges) {
      EXPECT_EQ(
          std::count_if(faces.begin(), faces.end(), [&](const SideFace& wall) { return wall.origin.IsSame(edge); }), 1);
    }
    EXPECT_NEAR(total, 2 * 40.0, 1e-9);
  }
}

// Under the debug switch the run traces its counts and, per cycle, the side data of each representation, also of
// one whose face failed.
TEST(ThickSideFaces, DebugSwitchTracesTheSideData) {
  const std::vector<BorderCell> bottom = Polygon(kSquare);
  const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {10, 0, 0}, {10, 10, 5}, {0, 10, 0}});
  const SkinBorderMapping mapping =
      OneCycle(bottom, top, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
  const auto names = [](const TopoDS_Shape&) { return std::string("E"); };
  {
    VekTraceCapture quiet;
    EXPECT_ANY_THROW(ComputeFaces(mapping, names));
    EXPECT_EQ(quiet.GetText(), "");
  }
  ASSERT_EQ(setenv("DebugThickenOp", "1", 1), 0);
  VekTraceCapture capture;
  EXPECT_ANY_THROW(ComputeFaces(mapping, names));
  unsetenv("DebugThickenOp");
  const std::string text = capture.GetText();
  EXPECT_THAT(text, testing::HasSubstr("ComputeFaces: 1 components, 1 cycles, 8 bottom and 8 top cells"));
  EXPECT_THAT(text, testing::HasSubstr("side surface representation 4"));
  EXPECT_THAT(text, testing::HasSubstr("bottom: edge (10, 0, 0) to (10, 10, 0) (1)"));
  EXPECT_THAT(text, testing::HasSubstr("previous 4, next 2"));
  EXPECT_THAT(text, testing::HasSubstr("approximation tolerance 0, orientation 1, best curve none, walls: plane"));
}

}  // namespace
}  // namespace vek::thick

namespace vek::thick {
namespace {

/// The representations of a five-sided ring whose first two border edges lie in line, made by hand as the generator
/// leaves them before its neighbour check: walls 1 and 2 on one plane y = 0, each other wall on its own plane, every
/// face using its surface forward, each vertical edge shared by the two walls it lies between.
struct NeighbourRing {
  std::vector<TopoDS_Edge> bottom_edges;
  std::vector<std::unique_ptr<VekSideSurfRep>> reps;

  NeighbourRing() {
    const std::vector<BorderCell> bottom =
        Polygon({{0, 0, 0}, {4, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, &bottom_edges);
    const std::vector<BorderCell> top = Polygon({{0, 0, 5}, {4, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}});
    std::vector<std::pair<int, int>> spans;
    for (int p = 1; p <= 10; ++p) spans.emplace_back(p, p);
    const SkinBorderMapping mapping = OneCycle(bottom, top, spans);
    // A skin face of its own along every edge, so that the edges in line stay two walls.
    reps = BuildCycleRepresentations(mapping, 0, 10, 0, 10, SkinFaceAlong);
    for (size_t i = 0; i < reps.size(); ++i) reps[i]->number = static_cast<int>(i + 1);
    const Handle(Geom_Surface) front = new Geom_Plane(gp_Pnt(0, 0, 0), gp::DY());
    for (const auto& rep : reps) {
      TopoDS_Vertex bottom_start, top_start, unused;
      rep->GetSideVertices(0, bottom_start, unused);
      rep->GetSideVertices(1, top_start, unused);
      rep->vertical1 = BRepBuilderAPI_MakeEdge(bottom_start, top_start).Edge();
      rep->previous->vertical2 = rep->vertical1;
    }
    for (size_t i = 0; i < reps.size(); ++i) {
      VekSideSurfRep& rep = *reps[i];
      rep.surface = i < 2 ? front : Handle(Geom_Surface)(new Geom_Plane(gp_Pnt(0, 0, 0), gp::DZ()));
      rep.face = BRepBuilderAPI_MakeFace(rep.surface, 0, 1, 0, 1, 1e-7).Face();
    }
  }

  /// The wall over border edge `n` (from 1).
  VekSideSurfRep& Wall(int n) {
    for (const auto& rep : reps) {
      if (rep->origin.IsSame(bottom_edges[n - 1])) return *rep;
    }
    throw std::logic_error("no wall over that edge");
  }
};

// Walls on one surface that share their vertical edge and use the surface with one sense pass; so do those of a real
// run with two walls in one plane.
TEST(ThickSideNeighbours, WallsOnOneSurfaceSharingTheirEdgePass) {
  NeighbourRing ring;
  ASSERT_EQ(ring.reps.size(), 5U);
  ASSERT_EQ(ring.Wall(2).previous, &ring.Wall(1));
  ASSERT_EQ(ring.Wall(1).surface, ring.Wall(2).surface);
  DiagnosisGen diagnosis(Names(ring.bottom_edges));
  EXPECT_NO_THROW(CheckNeighbours(ring.reps, &diagnosis));
  EXPECT_TRUE(diagnosis.GetFailures().empty());
  EXPECT_NO_THROW(diagnosis.ThrowIfAny());
}

// A wall without a previous one, and walls on one surface whose vertical edges differ or are missing, are refused
// with the generator's codes.
TEST(ThickSideNeighbours, BrokenRingsAreRefusedWithTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(NeighbourRing&)> spoil;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"no previous wall", [](NeighbourRing& ring) { ring.Wall(4).previous = nullptr; }, "side face 50408"},
      {"a vertical edge of its own on the shared plane",
       [](NeighbourRing& ring) {
         TopoDS_Vertex first, last;
         TopExp::Vertices(ring.Wall(2).vertical1, first, last);
         ring.Wall(2).vertical1 = BRepBuilderAPI_MakeEdge(first, last).Edge();
       },
       "side face 50409"},
      {"no vertical edge on the shared plane", [](NeighbourRing& ring) { ring.Wall(2).vertical1.Nullify(); },
       "side face 50409"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeighbourRing ring;
    c.spoil(ring);
    DiagnosisGen diagnosis(Names(ring.bottom_edges));
    try {
      CheckNeighbours(ring.reps, &diagnosis);
      ADD_FAILURE() << "the ring was accepted";
    } catch (const VekException& caught) {
      EXPECT_EQ(caught.Error().GetKey(), "TopOpIntShellSideFace");
      EXPECT_THAT(caught.Error().GetMessage(), testing::HasSubstr(c.code));
    }
    EXPECT_TRUE(diagnosis.GetFailures().empty());
  }
  // A vertical edge of its own between walls on different planes is not the check's concern.
  NeighbourRing ring;
  ring.Wall(4).vertical1 = BRepBuilderAPI_MakeEdge(gp_Pnt(10, 10, 0), gp_Pnt(10, 10, 5)).Edge();
  EXPECT_NO_THROW(CheckNeighbours(ring.reps, nullptr));
}

// Two faces that use their common surface with opposite senses, or one face met twice with one sense, fold back: the
// later wall is recorded with the vertical edge between them, then the earlier one with no extra cell. One face met
// with opposite senses does not fold.
TEST(ThickSideNeighbours, WallsFoldingBackOnOneSurfaceAreDiagnosedInPairs) {
  struct Case {
    const char* name;
    std::function<void(NeighbourRing&)> spoil;
    bool folds;
  };
  const std::vector<Case> cases = {
      {"opposite senses", [](NeighbourRing& ring) { ring.Wall(2).face.Reverse(); }, true},
      {"one face met twice with one sense", [](NeighbourRing& ring) { ring.Wall(2).face = ring.Wall(1).face; }, true},
      {"one face met with opposite senses",
       [](NeighbourRing& ring) { ring.Wall(2).face = TopoDS::Face(ring.Wall(1).face.Reversed()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeighbourRing ring;
    c.spoil(ring);
    DiagnosisGen diagnosis(Names(ring.bottom_edges));
    ASSERT_NO_THROW(CheckNeighbours(ring.reps, &diagnosis));
    const std::vector<SideFaceFailure>& failures = diagnosis.GetFailures();
    if (!c.folds) {
      EXPECT_TRUE(failures.empty());
      continue;
    }
    ASSERT_EQ(failures.size(), 2U);
    EXPECT_EQ(failures[0].rep, &ring.Wall(2));
    EXPECT_TRUE(failures[0].extra_cell.IsSame(ring.Wall(2).vertical1));
    EXPECT_TRUE(failures[0].extra_cell.IsSame(ring.Wall(1).vertical2));
    EXPECT_EQ(failures[1].rep, &ring.Wall(1));
    EXPECT_TRUE(failures[1].extra_cell.IsNull());
    try {
      diagnosis.ThrowIfAny();
      ADD_FAILURE() << "nothing was thrown";
    } catch (const VekException& caught) {
      EXPECT_EQ(caught.Error().GetKey(), "TopOpInShellCurrentRestriction_ERR_6560");
      ASSERT_EQ(caught.Error().GetDiagnoses().size(), 1U);
      EXPECT_THAT(caught.Error().GetDiagnoses().front()->GetNLSParameters(),
                  testing::ElementsAre("border edge E2", "border edge E1"));
    }
    // Without a diagnosis generator the fold is left unrecorded.
    EXPECT_NO_THROW(CheckNeighbours(ring.reps, nullptr));
  }
}

}  // namespace
}  // namespace vek::thick
