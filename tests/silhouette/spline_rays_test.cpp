#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/scratch_folder.h"
#include "modeling/hidden_line/spline_rays.h"

namespace {

using vek::hidden_line::SplineRays;

struct Hit {
  double u, v, w;
};

bool InFace(const IntCurvesFace_Intersector& peer, double u, double v) {
  const TopAbs_State state = peer.ClassifyUVPoint(gp_Pnt2d(u, v));
  return state == TopAbs_IN || state == TopAbs_ON;
}

class SplineRaysTest : public KernelTest {
 protected:
  /// Lines through random points of each face's parameter box, in random directions, some moved aside by up to a
  /// thousandth of the size: the points where each meets the face (classified by the peer's own classification)
  /// are the peer's, within the resolution along the line and in space.
  void ExpectMeetsAsThePeer(const std::vector<TopoDS_Face>& faces, double size, int lines_per_face) {
    const double tolerance = 1e-9 * size, far = 1e3 * size, resolution = factory.GetResolution();
    std::mt19937 random(22);
    std::uniform_real_distribution<double> unit(0, 1), normal(-1, 1);
    int lines = 0, given_up = 0, met = 0, grazing = 0;
    for (std::size_t k = 0; k < faces.size(); ++k) {
      SCOPED_TRACE("face " + std::to_string(k));
      const TopoDS_Face& face = faces[k];
      const std::unique_ptr<SplineRays> rays = SplineRays::Of(face, tolerance);
      ASSERT_NE(rays, nullptr);
      IntCurvesFace_Intersector peer(face, tolerance, true, false);
      const BRepAdaptor_Surface surface(face, false);
      double u0, u1, v0, v1;
      BRepTools::UVBounds(face, u0, u1, v0, v1);
      for (int n = 0; n < lines_per_face; ++n) {
        const gp_Pnt on = surface.Value(u0 + unit(random) * (u1 - u0), v0 + unit(random) * (v1 - v0));
        gp_Vec direction(normal(random), normal(random), normal(random));
        if (direction.Magnitude() < 1e-3) continue;
        const gp_Vec aside = n % 2 ? gp_Vec(normal(random), normal(random), normal(random)) * (1e-3 * size) : gp_Vec();
        const gp_Lin line(on.Translated(aside), gp_Dir(direction));
        ++lines;
        peer.Perform(line, -far, far);
        ASSERT_TRUE(peer.IsDone());
        std::vector<Hit> theirs, ours;
        for (int i = 1; i <= peer.NbPnt(); ++i)
          theirs.push_back({peer.UParameter(i), peer.VParameter(i), peer.WParameter(i)});
        const std::optional<bool> answer = rays->Meet(line, -far, far, [&](const SplineRays::Meeting& meeting) {
          if (InFace(peer, meeting.u, meeting.v)) ours.push_back({meeting.u, meeting.v, meeting.w});
          return false;  // every point, to compare them all
        });
        if (!answer) {
          ++given_up;
          continue;
        }
        met += !ours.empty();
        EXPECT_EQ(ours.empty(), theirs.empty()) << "line " << n;
        const auto matched = [&](const Hit& hit, const std::vector<Hit>& others) {
          const gp_Pnt at = surface.Value(hit.u, hit.v);
          for (const Hit& other : others) {
            if (std::abs(other.w - hit.w) <= resolution && at.Distance(surface.Value(other.u, other.v)) <= resolution)
              return true;
          }
          return false;
        };
        for (const Hit& hit : theirs)
          EXPECT_TRUE(matched(hit, ours)) << "line " << n << ": the peer's hit at " << hit.w;
        // Where the line grazes the surface and crosses it twice close by, the peer may keep one of the two: each
        // of our points that it lacks lies on the line, on the surface, at such a crossing.
        for (const Hit& hit : ours) {
          if (matched(hit, theirs)) continue;
          gp_Pnt at;
          gp_Vec du, dv;
          surface.D1(hit.u, hit.v, at, du, dv);
          EXPECT_LE(line.Distance(at), resolution) << "line " << n << ": our hit at " << hit.w;
          EXPECT_LT(std::abs(gp_Dir(du ^ dv).Dot(line.Direction())), 0.1) << "line " << n << ": our hit at " << hit.w;
          ++grazing;
        }
      }
    }
    // The search gives up only on lines that run along the surface, which random lines do not.
    EXPECT_LE(given_up, lines / 100);
    EXPECT_GT(met, lines / 4);  // the lines do meet the faces
    EXPECT_LE(grazing, lines / 50);
  }

  ScratchFolder folder;
};

// The rational B-spline faces of a sample model, with their trimmed borders.
TEST_F(SplineRaysTest, MeetsTheFacesOfASampleModelAsThePeer) {
  const std::string path = folder / "rods.brep";
  VekSaveModel(path, Model("linkrods.step"));
  TopoDS_Shape shape;
  BRep_Builder builder;
  ASSERT_TRUE(BRepTools::Read(shape, path.c_str(), builder));
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    const TopoDS_Face& face = TopoDS::Face(explorer.Current());
    if (BRepAdaptor_Surface(face).GetType() == GeomAbs_BSplineSurface) faces.push_back(face);
  }
  ASSERT_GE(faces.size(), 10u);
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  ExpectMeetsAsThePeer(faces, std::sqrt(box.SquareExtent()), 200);
}

// A wavy bicubic surface of several patches, the face a part of it: lines also meet the surface beside the face.
TEST_F(SplineRaysTest, MeetsAWavyFaceCutFromItsSurfaceAsThePeer) {
  constexpr int kPoles = 7;
  TColgp_Array2OfPnt poles(1, kPoles, 1, kPoles);
  for (int i = 1; i <= kPoles; ++i) {
    for (int j = 1; j <= kPoles; ++j) poles(i, j) = gp_Pnt(i, j, 1.5 * std::sin(1.7 * i) * std::cos(1.1 * j));
  }
  TColStd_Array1OfReal knots(1, 5);
  TColStd_Array1OfInteger multiplicities(1, 5);
  for (int k = 1; k <= 5; ++k) knots(k) = k - 1, multiplicities(k) = k == 1 || k == 5 ? 4 : 1;
  const Handle(Geom_BSplineSurface) surface =
      new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 3, 3);
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, 0.3, 3.1, 0.7, 3.6, 1e-7);
  ExpectMeetsAsThePeer({face}, 10, 2000);
}

TEST_F(SplineRaysTest, IsNotMadeForOtherSurfaces) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
  EXPECT_EQ(SplineRays::Of(TopoDS::Face(TopExp_Explorer(box, TopAbs_FACE).Current()), 1e-9), nullptr);
}

}  // namespace
