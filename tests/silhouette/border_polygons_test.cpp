#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/scratch_folder.h"
#include "modeling/hidden_line/border_polygons.h"

namespace {

using vek::hidden_line::BorderPolygons;

class BorderPolygonsTest : public KernelTest {
 protected:
  std::vector<TopoDS_Face> FacesOf(const std::string& name) {
    const std::string path = folder / "model.brep";
    VekSaveModel(path, Model(name));
    TopoDS_Shape shape;
    BRep_Builder builder;
    EXPECT_TRUE(BRepTools::Read(shape, path.c_str(), builder));
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next())
      faces.push_back(TopoDS::Face(explorer.Current()));
    return faces;
  }

  struct Tally {
    int faces = 0, prepared = 0, points = 0, answered = 0, near = 0, near_answered = 0, on_border = 0, beyond = 0,
        on = 0, on_points = 0;
  };

  /// IN or OUT by the side of the nearest of the face's edges, the material lying on the left of each as the forward
  /// face runs it; empty when the nearest point is an end of an edge, where the side is not known so.
  static std::optional<TopAbs_State> SideOfTheNearestEdge(const TopoDS_Face& face, const gp_Pnt2d& uv) {
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    double nearest = 1e300;
    std::optional<TopAbs_State> side;
    for (TopExp_Explorer edges(forward, TopAbs_EDGE); edges.More(); edges.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
      double first, last;
      const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, forward, first, last);
      for (const double end : {first, last}) {
        if (pcurve->Value(end).Distance(uv) < nearest) nearest = pcurve->Value(end).Distance(uv), side.reset();
      }
      Geom2dAPI_ProjectPointOnCurve foot(uv, pcurve, first, last);
      for (int i = 1; i <= foot.NbPoints(); ++i) {
        if (!(foot.Distance(i) < nearest)) continue;
        nearest = foot.Distance(i);
        gp_Pnt2d at;
        gp_Vec2d tangent;
        pcurve->D1(foot.Parameter(i), at, tangent);
        if (edge.Orientation() == TopAbs_REVERSED) tangent.Reverse();
        side = tangent.Crossed(gp_Vec2d(at, uv)) > 0 ? TopAbs_IN : TopAbs_OUT;
      }
    }
    return side;
  }

  /// Points of the face's parameter box, and points beside its border on either side at distances from 1e-9 to 1e-2
  /// of its diagonal: wherever the polygons answer, the answer is the exact classifier's.
  void ExpectAsTheExactClassifier(const std::vector<TopoDS_Face>& faces, Tally& tally) {
    std::mt19937 random(22);
    std::uniform_real_distribution<double> unit(0, 1);
    for (std::size_t k = 0; k < faces.size(); ++k) {
      SCOPED_TRACE("face " + std::to_string(k));
      const TopoDS_Face& face = faces[k];
      double u0, u1, v0, v1;
      BRepTools::UVBounds(face, u0, u1, v0, v1);
      const double diagonal = std::hypot(u1 - u0, v1 - v0), tolerance = 1e-9 * std::max(1.0, diagonal);
      ++tally.faces;
      const std::unique_ptr<BorderPolygons> polygons = BorderPolygons::Of(face, tolerance);
      if (!polygons) continue;
      ++tally.prepared;
      const BRepTopAdaptor_FClass2d peer(face, tolerance);
      const BRepAdaptor_Surface surface(face);
      const bool periodic = surface.IsUPeriodic() || surface.IsVPeriodic();
      const auto check = [&](const gp_Pnt2d& uv, bool near) {
        ++tally.points;
        tally.near += near;
        const std::optional<TopAbs_State> ours = polygons->Classify(uv);
        if (!ours) return;
        ++tally.answered;
        tally.near_answered += near;
        if (*ours == TopAbs_ON) {
          ++tally.on;
          EXPECT_EQ(peer.Perform(uv), TopAbs_ON) << "at (" << uv.X() << ", " << uv.Y() << ")";
          return;
        }
        // Beyond the face's box on a periodic surface the point stands for those whole periods away, which only the
        // peer brings back.
        if (periodic && !(uv.X() >= u0 && uv.X() <= u1 && uv.Y() >= v0 && uv.Y() <= v1)) {
          ++tally.beyond;
          EXPECT_EQ(*ours, peer.Perform(uv)) << "at (" << uv.X() << ", " << uv.Y() << ")";
          return;
        }
        BRepClass_FaceClassifier exact(face, uv, tolerance);
        if (exact.State() == TopAbs_ON) {
          // The exact classifier may call a point on the border that is a few thousandths of a small face's box
          // away from it: the side of the nearest edge says where it lies.
          ++tally.on_border;
          EXPECT_EQ(ours, SideOfTheNearestEdge(face, uv)) << "at (" << uv.X() << ", " << uv.Y() << ")";
          return;
        }
        EXPECT_EQ(*ours, exact.State()) << "at (" << uv.X() << ", " << uv.Y() << ")";
        EXPECT_EQ(*ours, peer.Perform(uv)) << "at (" << uv.X() << ", " << uv.Y() << ")";
      };
      for (int n = 0; n < 300; ++n) {
        const double margin = 0.05 * (n % 2);
        check(gp_Pnt2d(u0 - margin * (u1 - u0) + unit(random) * (1 + 2 * margin) * (u1 - u0),
                       v0 - margin * (v1 - v0) + unit(random) * (1 + 2 * margin) * (v1 - v0)),
              false);
      }
      for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
        double first, last;
        const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(TopoDS::Edge(edges.Current()), face, first, last);
        ASSERT_FALSE(pcurve.IsNull());
        for (int n = 0; n < 24; ++n) {
          gp_Pnt2d at;
          gp_Vec2d tangent;
          pcurve->D1(first + unit(random) * (last - first), at, tangent);
          if (tangent.Magnitude() < 1e-12) continue;
          const gp_Vec2d across = gp_Vec2d(-tangent.Y(), tangent.X()).Normalized();
          const double distance = diagonal * std::pow(10.0, -9 + 7 * unit(random)) * (n % 2 ? 1 : -1);
          check(at.Translated(across * distance), true);
        }
        // On a straight p-curve of the border, and a rounding beside it; on a periodic surface they lie at the ends of
        // the box, which are left to the peer.
        if (periodic) continue;
        if (!pcurve->IsKind(STANDARD_TYPE(Geom2d_Line)) &&
            !(pcurve->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve)) &&
              Handle(Geom2d_TrimmedCurve)::DownCast(pcurve)->BasisCurve()->IsKind(STANDARD_TYPE(Geom2d_Line))))
          continue;
        for (int n = 0; n < 8; ++n) {
          const gp_Pnt2d at = pcurve->Value(first + unit(random) * (last - first));
          ++tally.on_points;
          check(at.Translated(gp_Vec2d(1, -1) * (1e-13 * diagonal * (n % 3))), true);
        }
      }
    }
  }

  ScratchFolder folder;
};

// Sample models with holes in planes, cylinders and cones with seams, spline faces and small edges: the polygons
// agree with the exact classifier wherever they answer, and they answer for most points away from the border.
TEST_F(BorderPolygonsTest, AnswersAsTheExactClassifierOnSampleFaces) {
  for (const char* name : {"linkrods.step", "Pump_Nut.brep", "screw.step", "Bottom.brep"}) {
    SCOPED_TRACE(name);
    Tally tally;
    ExpectAsTheExactClassifier(FacesOf(name), tally);
    EXPECT_GE(tally.prepared, tally.faces * 9 / 10);
    EXPECT_LE(tally.on_border, tally.answered / 100);
    // Of the points of the boxes and beyond them, most are decided, on a periodic surface too, where those beyond the
    // box stand for points a period away; of those beside the border, those farther than about 1e-5 of the diagonal.
    EXPECT_GE(tally.answered - tally.near_answered, (tally.points - tally.near) * 19 / 20);
    EXPECT_GT(tally.beyond, 0);
    // Most points on straight sides of faces of surfaces that are not periodic are called on the border without the
    // peer.
    EXPECT_GE(tally.on, tally.on_points / 2);
    EXPECT_GE(tally.near_answered, tally.near / 4);
  }
}

// A square with a round hole, turned over: the hole is kept out, points a millionth beside its border are decided, and
// a point that the polygons cannot decide is left to the caller.
TEST_F(BorderPolygonsTest, KeepsHolesOfAReversedFaceOut) {
  const gp_Pln plane(gp::XOY());
  BRepBuilderAPI_MakeFace make(plane, -2, 2, -2, 2);
  BRepBuilderAPI_MakeWire hole(BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 1)).Edge());
  TopoDS_Wire inner = hole.Wire();
  inner.Reverse();
  make.Add(inner);
  ASSERT_TRUE(make.IsDone());
  for (const TopoDS_Face& face : {make.Face(), TopoDS::Face(make.Face().Reversed())}) {
    const std::unique_ptr<BorderPolygons> polygons = BorderPolygons::Of(face, 1e-9);
    ASSERT_NE(polygons, nullptr);
    const struct {
      double u, v;
      std::optional<TopAbs_State> state;
    } cases[] = {{0, 0, TopAbs_OUT},
                 {1.5, 0, TopAbs_IN},
                 {0, -1.9, TopAbs_IN},
                 {0.5, 0.5, TopAbs_OUT},
                 {3, 0, TopAbs_OUT},
                 // On a straight side, and too near the border to tell the side.
                 {2, 1, TopAbs_ON},
                 {-1, -2 + 1e-10, TopAbs_ON},
                 {2 + 2e-9, 1, std::nullopt},
                 {1, 0, std::nullopt},
                 {std::sqrt(0.5) * (1 + 1e-10), std::sqrt(0.5) * (1 + 1e-10), std::nullopt},
                 // Beside the hole's border, where its arcs are cut finer.
                 {std::sqrt(0.5) * (1 + 1e-6), std::sqrt(0.5) * (1 + 1e-6), TopAbs_IN},
                 {std::sqrt(0.5) * (1 - 1e-6), std::sqrt(0.5) * (1 - 1e-6), TopAbs_OUT}};
    for (const auto& point : cases) {
      EXPECT_EQ(polygons->Classify(gp_Pnt2d(point.u, point.v)), point.state) << point.u << ", " << point.v;
      if (point.state) {
        BRepClass_FaceClassifier exact(face, gp_Pnt2d(point.u, point.v), 1e-9);
        EXPECT_EQ(exact.State(), *point.state);
      }
    }
  }
}

// On a periodic surface a point whole periods away from the face stands for a point of it: the polygons bring it into
// their box and answer as the peer does, which brings it into the face's period itself; beside the ends of the box,
// where the two may bring it to different points, they leave it to the peer.
TEST_F(BorderPolygonsTest, BringsPointsOfAPeriodicSurfaceIntoTheFace) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const gp_Cylinder cylinder(gp::XOY(), 3);
  const struct {
    const char* name;
    double u0, u1;
  } faces[] = {{"half", 0.5, 0.5 + kTurn / 2}, {"whole", 0, kTurn}};
  for (const auto& shape : faces) {
    SCOPED_TRACE(shape.name);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(cylinder, shape.u0, shape.u1, 0, 2).Face();
    const std::unique_ptr<BorderPolygons> polygons = BorderPolygons::Of(face, 1e-9);
    ASSERT_NE(polygons, nullptr);
    const BRepTopAdaptor_FClass2d peer(face, 1e-9);
    const double middle = (shape.u0 + shape.u1) / 2;
    const struct {
      double u, v;
      bool answered;
    } cases[] = {{middle, 1, true},
                 {middle + kTurn, 1, true},
                 {middle - 3 * kTurn, 1, true},
                 {middle + 40 * kTurn, 0.5, true},
                 {middle + kTurn, 2.5, true},
                 {middle - kTurn, -0.5, true},
                 {shape.u1 + 0.3 + kTurn, 1, true},
                 {shape.u0 - 0.3 - kTurn, 1, true},
                 {middle + kTurn, 0, true},
                 {middle - kTurn, 2, true},
                 {shape.u0 + 1e-6 + kTurn, 1, false},
                 {shape.u1 - 1e-6 - kTurn, 1, false}};
    for (const auto& point : cases) {
      const gp_Pnt2d uv(point.u, point.v);
      const std::optional<TopAbs_State> ours = polygons->Classify(uv);
      EXPECT_EQ(ours.has_value(), point.answered) << point.u << ", " << point.v;
      if (ours) {
        EXPECT_EQ(*ours, peer.Perform(uv)) << point.u << ", " << point.v;
      }
    }
  }
}

}  // namespace
