#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/line.h>
#include <vek/math/transformation.h>
#include <vek/mesh/mesh_files.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/foreign_shapes.h"
#include "kit/measures.h"
#include "kit/scratch_folder.h"
#include "kit/validity.h"
#include "silhouette/projected_area.h"
#include "silhouette/silhouette_test.h"

namespace {

class RealModelShadow : public SilhouetteTest {
 protected:
  /// The shadow's area on the plane through the origin across the view, or the run's error.
  Outcome ShadowAlong(const VekBody& body, const VekMathVector& normal) {
    const Operator op = Silhouette({&body});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, normal), 0, 0);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    return Measure(*op, error);
  }
  /// A fine tessellation of the body.
  VekRef<VekIPolyMesh> FineMesh(const VekBody& body) {
    const std::string path = folder / "fine.stl";
    VekSaveModel(path, body, 1e-4 * body.GetBoundingBox().Diagonal());
    return VekReadMeshFile(path);
  }
  /// A sample model seen along a direction.
  struct View {
    const char* model;
    VekMathVector normal;
  };
  /// Each shadow is found and agrees with the raster within 0.2 %.
  void ExpectAgreesWithRaster(const std::vector<View>& views) {
    // A model seen along several views is tessellated once.
    std::map<std::string, VekRef<VekIPolyMesh>> meshes;
    for (const View& view : views) {
      SCOPED_TRACE(std::string(view.model) + " along (" + std::to_string(view.normal.x) + ", " +
                   std::to_string(view.normal.y) + ", " + std::to_string(view.normal.z) + ")");
      const VekBody& model = Model(view.model);
      const Outcome shadow = ShadowAlong(model, view.normal);
      ASSERT_EQ(shadow.error, "") << shadow.message;
      // The raster: the area of the union of the images of a fine tessellation.
      VekRef<VekIPolyMesh>& fine = meshes[view.model];
      if (!fine) fine = FineMesh(model);
      const double raster = ProjectedArea(*fine, VekMathPlane(kOrigin, view.normal));
      EXPECT_NEAR(shadow.area, raster, 2e-3 * raster);
    }
  }
  ScratchFolder folder;
};

// A hundredth of a degree, about x.
constexpr double kTilt = 0.01 * std::numbers::pi / 180;

// The views of one sample model.
struct ModelViews {
  const char* model;
  std::vector<VekMathVector> normals;
};

// One test for each model, so that the models' runs spread over the shards.
class RealModelViews : public RealModelShadow, public ::testing::WithParamInterface<ModelViews> {};

// Views along a face (the walls of the refrigerator, the cooker and the crank arm seen exactly along z, whose projected
// wires run along one another, or the refrigerator's a hundredth of a degree off it) and along axes of symmetry (the
// nut's bore, the tube's axis) are the hard ones. The motor's touching solids are cut by one reflect line where they
// meet. The terrain survey is one spline of 77 by 80 spans, whose reflect lines seen obliquely wind between its
// ridges and hollows.
TEST_P(RealModelViews, AgreeWithARasterOfAFineTessellation) {
  std::vector<View> views;
  for (const VekMathVector& normal : GetParam().normals) views.push_back({GetParam().model, normal});
  ExpectAgreesWithRaster(views);
}

INSTANTIATE_TEST_SUITE_P(
    SampleModels, RealModelViews,
    ::testing::Values(ModelViews{"MODERN_Refrigerator_1.brep", {kZ, {0, std::sin(kTilt), std::cos(kTilt)}, {1, 2, 3}}},
                      ModelViews{"MODERN_Cooker_1.brep", {kZ, kX, kY}}, ModelViews{"Pump_Nut.brep", {kZ}},
                      ModelViews{"CrankArm.brep", {{1, 2, 3}, kZ}}, ModelViews{"Motor-c.brep", {kZ, kX}},
                      ModelViews{"MODERN_Table_1.brep", {kZ}}, ModelViews{"bottle.brep", {kX}},
                      ModelViews{"mal_vis.brep", {{1, 2, 3}}}, ModelViews{"face2.brep", {{1, 2, 3}}},
                      ModelViews{"Axis_of_bearing.brep", {kX, kY, kZ, {1, 2, 3}}}, ModelViews{"Ball.brep", {kY}},
                      ModelViews{"MAT.brep", {kZ, {1, 2, 3}}}),
    [](const ::testing::TestParamInfo<ModelViews>& info) {
      std::string name;
      for (const char* c = info.param.model; *c && *c != '.'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// Faces seen edge-on within the resolution: the open shell's walls, planes written as splines, are seen edge-on along
// x and z.
TEST_F(RealModelShadow, AgreesWithARasterWhereFacesAreSeenEdgeOn) {
  ExpectAgreesWithRaster({{"shell1.brep", kX}, {"shell1.brep", kZ}});
}

// Bottom's fillets have axes that lean 1.5e-7 off the axes of the file: seen along y, each fillet's cylinder is seen
// edge-on, its near arc bounding the shadow and the far one hidden behind it; seen along z, the tori that blend its
// walls into one another stand across the view, and where their borders touch walls seen edge-on, the
// outline of each torus ends on its border.
TEST_F(RealModelShadow, OfFilletsLeaningOffTheViewAgreesWithARaster) {
  ExpectAgreesWithRaster({{"Bottom.brep", kX}, {"Bottom.brep", kY}, {"Bottom.brep", kZ}, {"Bottom.brep", {1, 2, 3}}});
}

// The hammer is loose faces read from an IGES file, whose borders lie up to 0.83 apart. Along y and obliquely the
// images of free borders that run along one another are cut where they cross, a little off each other across the gaps,
// so that the lines of sight through the cuts miss the edges they come from.
TEST_F(RealModelShadow, OfLooseFacesWithGapsAgreesWithARaster) {
  ExpectAgreesWithRaster({{"hammer.iges", kX}, {"hammer.iges", kY}, {"hammer.iges", kZ}, {"hammer.iges", {1, 2, 3}}});
}

// A terrain survey: one spline face of some three hundred spans each way, far from the origin, whose reflect lines
// run out over its border. Seen from above it casts the image of its border.
TEST_F(RealModelShadow, OfATerrainSurveyAgreesWithARaster) { ExpectAgreesWithRaster({{"terrain.brep", kZ}}); }

// A terrain survey written as one bicubic spline of 77 by 80 spans, whose parameters are x and y: seen along x or y,
// its reflect lines are where the terrain slopes neither up nor down the view, a maze of ridges and hollows with
// several in a span. A grid coarser than the spans cannot tell them apart, and its chains jump from one to the next
// across the hollows between them. Measured on the surface as the file writes it.
TEST_F(RealModelShadow, ReflectLinesOfATerrainOfManySpansLieWhereItIsGrazed) {
  const std::string path = ModelPath("MAT.brep");
  TopoDS_Shape shape;
  BRep_Builder builder;
  ASSERT_TRUE(BRepTools::Read(shape, path.c_str(), builder));
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(TopExp_Explorer(shape, TopAbs_FACE).Current()));
  const VekBody& terrain = Model("MAT.brep");
  for (const VekMathVector& view : {kX, kY}) {
    SCOPED_TRACE(view.x);
    const VekBody& lines = *VekCreateTopReflectLine(factory, terrain, VekReflectView::Along(view));
    double off = 0, facing = 0;
    for (const VekEdge* edge : lines.GetEdges()) {
      for (int k = 0; k <= 64; ++k) {
        const VekMathPoint point = edge->GetPoint(edge->GetLimits().At(k / 64.0));
        gp_Pnt on;
        gp_Vec du, dv;
        surface->D1(point.x, point.y, on, du, dv);
        off = std::max(off, std::abs(on.Z() - point.z));
        facing = std::max(facing, std::abs(du.Crossed(dv).Normalized().Dot(gp_Vec(view.x, view.y, view.z))));
      }
    }
    EXPECT_LT(off, 1e-6);
    EXPECT_LT(facing, 5e-3);
  }
}

// Circles written from pi to 3 pi, as some programs write them, cast the shadow of the same circles written from 0.
TEST_F(RealModelShadow, OfATubeDoesNotDependOnWhereItsCirclesStart) {
  // Radii 5 and 3, height 10 along z: the outer outline, less the bore where it is seen through.
  struct Case {
    VekMathVector normal;
    double area;
  };
  const auto oblique = [](const VekMathVector& n) {
    const double cosine = std::abs(n.z) / n.Norm(), sine = std::sqrt(1 - cosine * cosine);
    return kPi * 25 * cosine + 2 * 5 * 10 * sine;  // the bore is hidden: 10 sine > 2 * 3 cosine
  };
  for (const ForeignForm form : {ForeignForm::kAnalytic, ForeignForm::kTurned}) {
    WriteForeignShape(ForeignShape::kTube, form, folder / "tube.brep");
    const VekBody& tube = *VekLoadBody(factory, folder / "tube.brep");
    for (const Case& c : {Case{kZ, kPi * (25 - 9)}, Case{kX, 100}, Case{{1, 2, 3}, oblique({1, 2, 3})},
                          Case{{0.3, -1, 0.2}, oblique({0.3, -1, 0.2})}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(form)) + " along " + std::to_string(c.normal.x));
      const Outcome shadow = ShadowAlong(tube, c.normal);
      ASSERT_EQ(shadow.error, "") << shadow.message;
      EXPECT_NEAR(shadow.area, c.area, 1e-6 * c.area);
    }
  }
}

// Bodies whose axes lean 1e-7 off the view, as model files write the fillets and bores of a part seen along them
// (Bottom along y, in the table above), are seen along their axes within the resolution: the end circles of each
// cylinder have one image, the near one bounds the shadow and the far one is hidden behind it.
TEST_F(RealModelShadow, OfCylindersSeenAlmostAlongTheirAxes) {
  WriteForeignShape(ForeignShape::kTube, ForeignForm::kAnalytic, folder / "tube.brep");
  const VekBody& upright = *VekLoadBody(factory, folder / "tube.brep");
  for (const double lean : {1.5e-7, -1e-7, 3e-7}) {
    SCOPED_TRACE(std::to_string(lean));
    const VekMathTransformation tilt =
        VekMathTransformation::Rotation(VekMathLine(kOrigin, VekMathVector(1, 1, 0)), lean);
    const VekBody& cylinder = Moved(Cylinder({2, 0, -5}, kZ * 10, 5), tilt);
    const VekBody& tube = Moved(upright, tilt);
    // The end disks and rings lie 10 lean apart: their area and a sliver of the border times that.
    for (const auto& [body, area] : {std::pair{&cylinder, 25 * kPi}, std::pair{&tube, 16 * kPi}}) {
      const Outcome shadow = ShadowAlong(*body, kZ);
      ASSERT_EQ(shadow.error, "") << shadow.message;
      EXPECT_NEAR(shadow.area, area, 1e-6 * area);
    }
  }
}

class OutlineOfTheImage : public RealModelShadow {
 protected:
  /// The outline of the body without a screen, seen along the view, traces the border of the image of a fine
  /// tessellation of it, lies on that image, and has the image on its left as the observer sees it, or on both sides
  /// (an inner outline). The run warns; its operator is returned for the caller to look at.
  Operator ExpectTracesTheImage(const VekBody& model, const VekMathVector& view) {
    const double sag = 1e-4 * model.GetBoundingBox().Diagonal();
    const std::string path = folder / "fine.stl";
    VekSaveModel(path, model, sag);
    const VekRef<VekIPolyMesh> fine = VekReadMeshFile(path);
    SCOPED_TRACE(std::to_string(view.x) + ", " + std::to_string(view.y) + ", " + std::to_string(view.z));
    const VekMathPlane plane(kOrigin, view);
    Operator op = Silhouette({&model});
    op->SetViewDirection(view);
    op->SetWarningMode(VekNoxWarning::kOn);
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    if (error) {
      ADD_FAILURE() << error->GetMessage();
      return op;
    }
    std::vector<std::pair<VekMathPoint2D, VekMathPoint2D>> segments;  // the outline's image
    for (const VekEdge* edge : op->GetResult()->GetEdges()) {
      constexpr int kSteps = 400;
      VekMathPoint2D last = plane.GetCoordinates(edge->GetPoint(edge->GetLimits().At(0)));
      for (int k = 1; k <= kSteps; ++k) {
        const VekMathPoint2D next = plane.GetCoordinates(edge->GetPoint(edge->GetLimits().At(double(k) / kSteps)));
        segments.emplace_back(last, next);
        last = next;
      }
    }
    const auto to_outline = [&](const VekMathPoint2D& point) {
      double nearest = INFINITY;
      for (const auto& [a, b] : segments) {
        const double dx = b.x - a.x, dy = b.y - a.y, span = dx * dx + dy * dy;
        const double t = span > 0 ? std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / span, 0.0, 1.0) : 0;
        nearest = std::min(nearest, std::hypot(point.x - a.x - t * dx, point.y - a.y - t * dy));
      }
      return nearest;
    };
    const ProjectedRows image = ProjectRows(*fine, plane);
    std::vector<VekMathPoint2D> border;  // the ends of the spans, row by row
    for (size_t row = 0; row < image.spans.size(); ++row) {
      for (const auto& [x0, x1] : image.spans[row]) {
        border.push_back({x0, image.low + (row + 0.5) * image.step});
        border.push_back({x1, image.low + (row + 0.5) * image.step});
      }
    }
    double border_off = 0;
    for (size_t k = 0; k < border.size(); ++k) border_off = std::max(border_off, to_outline(border[k]));
    // How far a point lies from the image: the way to the nearest span, of any row.
    const auto off_image = [&](const VekMathPoint2D& point) {
      const double centre = (point.y - image.low) / image.step - 0.5;
      double nearest = INFINITY;
      for (long row = std::lround(centre), reach = 0; reach * image.step < nearest; ++reach) {
        for (const long at : {row - reach, row + reach}) {
          if (at < 0 || at >= static_cast<long>(image.spans.size())) continue;
          const double dy = image.low + (at + 0.5) * image.step - point.y;
          for (const auto& [x0, x1] : image.spans[static_cast<size_t>(at)])
            nearest = std::min(nearest, std::hypot(point.x < x0 ? x0 - point.x : point.x > x1 ? point.x - x1 : 0, dy));
        }
        if (reach > static_cast<long>(image.spans.size())) break;
      }
      return nearest;
    };
    double outline_off = 0;
    for (size_t k = 0; k < segments.size(); k += 8) {
      const double d = off_image(segments[k].first);
      outline_off = std::max(outline_off, d);
    }
    const double slack = 2 * sag + 2 * image.step + factory.GetResolution();
    EXPECT_LT(border_off, slack);
    EXPECT_LT(outline_off, slack);
    // The sides: at the middle of each piece, a few rows of the raster to its left and right. The tessellation's
    // border lies within the sag of the true one, and a row's spans are those of its middle.
    const auto covered = [&](const VekMathPoint2D& point) {
      const double row = std::floor((point.y - image.low) / image.step);
      if (!(row >= 0 && row < static_cast<double>(image.spans.size()))) return false;
      const auto& spans = image.spans[static_cast<size_t>(row)];
      return std::any_of(spans.begin(), spans.end(),
                         [&](const auto& span) { return span.first <= point.x && point.x <= span.second; });
    };
    ExpectImageOnTheLeft(*op->GetResult(), plane, covered, 4 * image.step + 2 * sag);
    return op;
  }

  /// At the middle of each piece of the outline, `beside` to its left and right as the observer looks along the
  /// plane's normal, the image that `covered` tells lies on the left, or on both sides (an inner outline).
  static void ExpectImageOnTheLeft(const VekBody& outline, const VekMathPlane& plane,
                                   const std::function<bool(const VekMathPoint2D&)>& covered, double beside) {
    const VekMathVector toward = -VekMathVector(plane.GetNormal());  // to the observer
    int sided = 0;
    for (const VekWire* wire : outline.GetWires()) {
      for (const VekOrientedEdge& oriented : wire->GetOrientedEdges()) {
        const VekEdge& edge = *oriented.cell;
        const VekCrvLimits limits = edge.GetLimits();
        const VekMathPoint middle = edge.GetPoint(limits.At(0.5));
        const VekMathVector tangent = (edge.GetPoint(limits.At(0.501)) - edge.GetPoint(limits.At(0.499))) *
                                      static_cast<double>(oriented.orientation);
        const VekMathVector left = toward.Cross(tangent);
        // Pieces seen end on have no sides; pieces too short beside the raster's rows tell nothing.
        const double chord =
            plane.GetCoordinates(edge.GetStartPoint()).DistanceTo(plane.GetCoordinates(edge.GetEndPoint()));
        if (!(left.Norm() > 1e-3 * tangent.Norm()) || chord < 4 * beside) continue;
        const VekMathVector offset = left * (beside / left.Norm());
        const bool on_left = covered(plane.GetCoordinates(middle + offset));
        const bool on_right = covered(plane.GetCoordinates(middle - offset));
        EXPECT_TRUE(on_left) << "matter on the " << (on_right ? "right" : "neither side") << " of the piece at "
                             << middle.x << ", " << middle.y << ", " << middle.z;
        ++sided;
      }
    }
    EXPECT_GT(sided, 0);
  }
};

// The outline without a screen traces the border of the body's image: every point of the border of the image of a
// fine tessellation (the ends of its spans, row by row) lies near the outline's image, and every point of the outline
// lies on the image, with the image on its left. Linkrods along z lost two stretches of 0.05 of the border of a blend,
// 0.014 off the border: each met a short edge seen end on, whose side was taken from an image of less than the
// resolution.
TEST_F(OutlineOfTheImage, TracesTheBorderOfTheImageOfAFineTessellation) {
  const VekBody& model = Model("linkrods.step");
  for (const VekMathVector& view : {kZ, VekMathVector(1, 2, 3)}) ExpectTracesTheImage(model, view);
}

// The interpolant of 2 sin x cos y is a function of x times one of y: where the second vanishes the sheet holds
// straight lines along x. Seen along x they are points, where the outlines across them meet and the image of the
// sheet pinches, so that each outline has the matter on its other side beyond the pinch. The outline failed there,
// its sides taken for inversions; the lines, visible pieces seen end on without a side, were left out, and the
// outline broke at each.
TEST_F(OutlineOfTheImage, PassesThroughThePinchesOfARuledSheet) {
  const VekBody& sheet = HeightField(10, [](double x, double y) { return 2 * std::sin(x) * std::cos(y); });
  const Operator op = ExpectTracesTheImage(sheet, kX);
  for (const VekRef<VekNoxDiagnosis>& warning : op->GetWarnings()) ADD_FAILURE() << warning->GetKey();
  const VekBody* outline = op->GetResult();
  ASSERT_NE(outline, nullptr);
  // Closed where the image pinches: as many of its wires start as end at each point of the image where one ends,
  // but for the borders y = 0 and y = 10, where the image stops, the inner outlines end on the outer one and the
  // border's visible pieces hand over to one another along one line of the image.
  const VekMathPlane plane(kOrigin, kX);
  std::vector<std::pair<VekMathPoint, int>> ends;  // +1 where a wire starts, -1 where one ends
  for (const VekWire* wire : outline->GetWires()) {
    if (wire->IsClosed()) continue;
    const auto pieces = wire->GetOrientedEdges();
    ends.emplace_back(pieces.front()->GetStartVertex(pieces.front().orientation)->GetPosition(), 1);
    ends.emplace_back(pieces.back()->GetEndVertex(pieces.back().orientation)->GetPosition(), -1);
  }
  int inside = 0;
  for (const auto& [point, flow] : ends) {
    if (point.y < factory.GetResolution() || point.y > 10 - factory.GetResolution()) continue;
    ++inside;
    int sum = 0;
    for (const auto& [other, other_flow] : ends) {
      if (plane.GetCoordinates(point).DistanceTo(plane.GetCoordinates(other)) < factory.GetResolution())
        sum += other_flow;
    }
    EXPECT_EQ(sum, 0) << point.x << ", " << point.y << ", " << point.z;
  }
  EXPECT_GT(inside, 0);
}

// A cubic spline sheet whose border y = 0 is the x axis over the first half of its parameters, then rises to z = 4;
// across it the sheet rises linearly, three quarters of y at x = 0 and six fifths at x = 10. Seen along x, the
// straight half's image is one point, a corner of the image, which is the quadrilateral 0 <= y <= 4,
// 3 y / 4 <= z <= 4 + 6 y / 5: the outline is the sheet's four borders. The sheet and the view are turned askew, so
// that the straight half's image is rounding noise, not exactly a point. Its side turned over with the noise of its
// image's direction.
TEST_F(OutlineOfTheImage, TracesASheetWhoseBorderRunsAlongTheViewOverHalfItsLength) {
  const VekMathTransformation askew =
      VekMathTransformation::Rotation(VekMathLine(kOrigin, VekMathVector(1, 2, 3)), 0.7);
  const VekMathTransformation back = *askew.ComputeInverse();
  const VekBody& sheet = HalfStraightSheet(askew);
  const VekMathVector view = askew * kX;
  const Operator op = Silhouette({&sheet});
  op->SetViewDirection(view);
  op->SetWarningMode(VekNoxWarning::kOn);
  const VekBody& outline = Run(op);
  EXPECT_TRUE(op->GetWarnings().empty());
  double length = 0, borders = 0;
  for (const VekEdge* edge : outline.GetEdges()) length += edge->GetLength();
  for (const VekEdge* edge : sheet.GetEdges()) borders += edge->GetLength();
  EXPECT_NEAR(length, borders, 1e-6 * borders);
  const VekMathPlane plane(kOrigin, view);
  const auto covered = [&](const VekMathPoint2D& point) {
    const VekMathPoint at = back * plane.EvalPoint(point);  // its x is along the view
    return at.y >= 0 && at.y <= 4 && at.z >= 0.75 * at.y && at.z <= 4 + 1.2 * at.y;
  };
  ExpectImageOnTheLeft(outline, plane, covered, 1e-3);
}

class ScreenInAHole : public RealModelShadow {
 protected:
  /// The shadow of the torus of radii 30 and 10 about z on the square screen of side `side` centred on (x, 0, -50),
  /// seen along -z, or with the view taken from the screen's side.
  Outcome OnSquare(double x, double side, bool with_view) {
    const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
    const VekBody& screen = Face(Rectangle({x - side / 2, -side / 2, -50}, side, side));
    const Operator op = Silhouette({&torus});
    op->SetShadowScreen(&screen, 2, 1);
    if (with_view) op->SetViewDirection({0, 0, -1});
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    return Measure(*op, error);
  }
  /// The part of the square that the torus hides, by lines of sight through a grid of points: those whose distance
  /// to the axis lies between 20 and 40.
  static double SampledShadow(double x, double side) {
    constexpr int kGrid = 800;
    int hidden = 0;
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        const double px = x - side / 2 + side * (i + 0.5) / kGrid, py = -side / 2 + side * (j + 0.5) / kGrid;
        const double r = std::hypot(px, py);
        if (r >= 20 && r <= 40) ++hidden;
      }
    }
    return side * side * hidden / (kGrid * kGrid);
  }
};

TEST_F(ScreenInAHole, IsLitWhereTheLinesOfSightPassThroughTheHole) {
  for (const bool with_view : {false, true}) {
    SCOPED_TRACE(with_view ? "with the view" : "with the screen's side");
    // Wholly in the hole: no shadow, which the run says.
    const Outcome lit = OnSquare(0, 10, with_view);
    EXPECT_EQ(lit.error, "TopOpInSilhouetteOperator_ERR_8301");
    // Across the inner border of the shadow, and wholly in the ring.
    for (const auto& [x, side] : {std::pair{15.0, 20.0}, std::pair{30.0, 8.0}}) {
      const Outcome shadow = OnSquare(x, side, with_view);
      ASSERT_EQ(shadow.error, "") << shadow.message;
      const double expected = SampledShadow(x, side);
      EXPECT_NEAR(shadow.area, expected, 2e-3 * side * side);
    }
  }
}

// A screen face read from a model file is a screen as good as one built here.
TEST_F(RealModelShadow, OnAScreenReadFromAFileWhollyInTheShadow) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  for (const char* name : {"screen.brep", "screen.step"}) {
    SCOPED_TRACE(name);
    VekSaveModel(folder / name, Face(Rectangle({-4, -4, -20}, 8, 8)));
    const VekBody& screen = *VekLoadBody(factory, folder / name);
    for (const bool with_view : {false, true}) {
      Outcome shadow;
      EXPECT_TRUE(LeavesNothingBehind([&] {
        const Operator op = Silhouette({&sphere});
        op->SetShadowScreen(&screen, 2, 1);
        if (with_view) op->SetViewDirection({0, 0, -1});
        const VekRef<VekError> error = VekCatch([&] { op->Run(); });
        shadow = Measure(*op, error);
      }));
      ASSERT_EQ(shadow.error, "") << shadow.message;
      EXPECT_NEAR(shadow.area, 64, 1e-6 * 64);
    }
  }
}

}  // namespace

namespace {

// Seen along (1, 2, 3), the bearing's faces are split along their reflect lines into a face without an outer boundary,
// which comes from its face 75, a spline surface: the refusal names that face of the input. Without that face, the
// rest of the bearing is split.
TEST_F(RealModelShadow, RefusedBySplitAlongReflectLinesNamesTheFace) {
  VekBody& bearing = Model("bearing.iges");
  const std::vector<VekFace*> faces = bearing.GetFaces();
  ASSERT_EQ(faces.size(), 213u);
  const Outcome shadow = ShadowAlong(bearing, {1, 2, 3});
  EXPECT_EQ(shadow.error, "TopOpInSilhouetteOperator_ERR_8301");
  EXPECT_EQ(shadow.message,
            "the silhouette could not be computed: the parting line of input body 1: the faces could not be split "
            "along their reflect lines: a face has no outer boundary; it comes from face 75 of input body 1");
  EXPECT_TRUE(dynamic_cast<const VekNurbsSurface*>(faces[74]->GetSurface()));
  std::vector<VekFace*> others = faces;
  others.erase(others.begin() + 74);
  VekBody& rest = *VekBody::Create(factory);
  VekCreateTopCreateDomains(rest, others);
  rest.Complete();
  const Outcome without = ShadowAlong(rest, {1, 2, 3});
  EXPECT_THAT(without.message, ::testing::Not(::testing::HasSubstr("could not be split")));
}

}  // namespace
