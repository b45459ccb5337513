#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/math/box.h>
#include <vek/modeling/hidden_line/hlr_silhouette_computer.h>
#include <vek/topology/topology.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "geometry/occt/convert.h"
#include "geometry/occt/guard.h"
#include "modeling/hidden_line/hidden_line.h"
#include "modeling/hidden_line/outline_visibility.h"
#include "modeling/hidden_line/sight_lines.h"
#include "occt/shape_exporter.h"

namespace {

using namespace vek::hidden_line;
using Computer = VekHLRSilhouetteComputer;

constexpr int kSamples = 24;          // per edge, before the changes are located
constexpr int kBisections = 40;       // to locate a change along an edge
constexpr int kSideBisections = 20;   // to locate a change of side, a millionth of a sample's step
constexpr double kEdgeOn = 1e-10;     // |n.w| below this: the face is seen edge-on
constexpr double kSideOffset = 1e-4;  // of the scene's size: how far beside an image its side is looked for
constexpr double kSamePoint = 1e-6;   // of the scene's size: at least this close, two points are one

// One use of an edge by a face: the face as it lies in its shell, and the edge as the face runs it.
struct EdgeUse {
  TopoDS_Face face;
  TopoDS_Edge edge;
};

// What the observer sees at one point of an edge. The code is found later, for whole pieces of the outline.
struct PointState {
  bool silhouette = false;
  int side = 0;
  int code = 1;
  bool operator==(const PointState&) const = default;
};

// What the probes read of a face, prepared once for all its edges.
struct PreparedFace {
  TopoDS_Face forward;
  double step = 0;  // how far inside the face, in (u, v), its facing is looked at
  Handle(BRepAdaptor_Surface) surface;
  bool edge_on = false;  // seen edge-on within the resolution everywhere
};

class PreparedFaces {
 public:
  PreparedFaces(const SightLines& rays, const View& view, double resolution)
      : rays_(rays), view_(view), resolution_(resolution) {}

  const PreparedFace& Of(const TopoDS_Face& face) {
    const int number = rays_.IndexOf(face);
    if (number < 0) return Prepare(face, loose_.emplace_back());
    if (number >= static_cast<int>(faces_.size())) faces_.resize(number + 1);
    std::unique_ptr<PreparedFace>& prepared = faces_[number];
    if (!prepared) Prepare(face, *(prepared = std::make_unique<PreparedFace>()));
    return *prepared;
  }

 private:
  const PreparedFace& Prepare(const TopoDS_Face& face, PreparedFace& prepared) const {
    prepared.forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    double u0, u1, v0, v1;
    BRepTools::UVBounds(prepared.forward, u0, u1, v0, v1);
    prepared.step = 1e-4 * std::hypot(u1 - u0, v1 - v0);
    prepared.surface = new BRepAdaptor_Surface(prepared.forward);
    prepared.edge_on = IsSeenEdgeOn(prepared.forward, view_, resolution_);
    return prepared;
  }

  const SightLines& rays_;
  const View& view_;
  double resolution_;
  std::vector<std::unique_ptr<PreparedFace>> faces_;
  std::deque<PreparedFace> loose_;
};

class EdgeProbe {
 private:
  // One face of the edge as the probe reads it, prepared once.
  struct FaceSide {
    TopoDS_Face forward;
    Handle(Geom2d_Curve) pcurve;
    bool against = false;  // the forward face runs the edge against its p-curve
    bool flipped = false;  // the face is reversed in its shell
    bool edge_on = false;  // seen edge-on within the resolution everywhere
    double step = 0;       // how far inside the face, in (u, v), its facing is looked at
    Handle(BRepAdaptor_Surface) surface;
  };

 public:
  /// `rays` see the scene; the side is looked for `offset` away from the image on the screen, against the matter of
  /// the `body` faces alone (the edge's own body). Without them no side is looked for (the edge only bounds matter
  /// that hides).
  EdgeProbe(const std::vector<EdgeUse>& uses, const ScreenView& screen, PreparedFaces& prepared, SightLines* rays,
            const std::vector<char>* body, double offset)
      : uses_(uses), screen_(screen), body_rays_(body ? rays : nullptr), body_(body), offset_(offset) {
    curve_ = BRep_Tool::Curve(uses_.front().edge, first_, last_);
    for (const EdgeUse& use : uses_) {
      const PreparedFace& face = prepared.Of(use.face);
      FaceSide& side = faces_.emplace_back();
      side.forward = face.forward;
      TopoDS_Edge edge = use.edge;
      if (use.face.Orientation() == TopAbs_REVERSED) edge.Reverse();  // as the forward face runs it
      double first, last;
      side.pcurve = BRep_Tool::CurveOnSurface(edge, side.forward, first, last);
      side.against = edge.Orientation() == TopAbs_REVERSED;
      side.flipped = use.face.Orientation() == TopAbs_REVERSED;
      side.step = face.step;
      side.surface = face.surface;
      side.edge_on = face.edge_on;
      if (body_rays_) {
        const int number = body_rays_->IndexOf(use.face);
        if (number >= 0 && std::find(own_.begin(), own_.end(), number) == own_.end()) own_.push_back(number);
      }
    }
  }

  /// The state at t; with `sided` false, or without rays for the body, the side is not looked for.
  PointState At(double t, bool sided = true) {
    const Handle(Geom_Curve)& curve = curve_;
    const double first = first_, last = last_;
    int facings[2] = {0, 0};
    bool silhouette = false;
    gp_Pnt insides[2];
    for (std::size_t k = 0; k < faces_.size(); ++k) {
      gp_Pnt inside;
      const int facing = FacingNear(faces_[k], t, inside);
      if (k < 2) facings[k] = facing, insides[k] = inside;
      if (facing != facings[0]) silhouette = true;
    }
    PointState state;
    state.silhouette = faces_.size() == 1 || silhouette;  // a free border, or faces that turn differently
    if (!state.silhouette || !body_rays_ || !sided) return state;
    const double h = 1e-4 * (last - first);
    const gp_Pnt point = curve->Value(t);
    const gp_Pnt2d image = screen_.Project(point);
    // The image's direction as the edge's parameter rises.
    const gp_Vec2d along(screen_.Project(curve->Value(std::max(first, t - h))),
                         screen_.Project(curve->Value(std::min(last, t + h))));
    std::vector<int> sides;
    for (std::size_t k = 0; k < faces_.size(); ++k) {
      gp_Pnt inside = k < 2 ? insides[k] : gp_Pnt();
      const int facing = k < 2 ? facings[k] : FacingNear(faces_[k], t, inside);
      if (facing == 0) continue;
      const int fold = FoldSide(faces_[k], t, point, inside, along);
      sides.push_back(fold != 0 ? fold : SideOfImage(screen_.Project(inside), t));
    }
    // The side where the body's matter lies on the screen, just beside the image, when it lies on one side only;
    // otherwise (the image lies over the body, or beside nothing) the side on which the faces of the edge lie.
    const int faces_side =
        !sides.empty() && std::all_of(sides.begin(), sides.end(), [&](int s) { return s == sides.front(); })
            ? sides.front()
            : 0;
    const double length = std::hypot(along.X(), along.Y());
    if (length > 0) state.side = SideBeside(image, along, length, faces_side);
    if (state.side == 0) state.side = faces_side;
    return state;
  }

  /// The side of the image that the body's matter covers at the first offset, from the farthest, where it covers one
  /// side only; 0 where there is none. Where the image runs close beside another stretch of the outline (the narrow
  /// tip of a see-through region), the body covers both sides at the first offset, and a sliver of matter may cover
  /// neither: the sides are looked at closer and closer. Where both are covered at first, knowing the faces' side s
  /// (0: unknown) saves lines of sight without changing the answer: while s is covered, the answer at that offset is
  /// s or undecided, so the other side is looked at only once s is not covered somewhere closer, for the offsets
  /// skipped on the way.
  int SideBeside(const gp_Pnt2d& image, const gp_Vec2d& along, double length, int faces_side) {
    constexpr int kOffsets = 5;
    double offsets[kOffsets];
    offsets[0] = offset_;
    for (int k = 1; k < kOffsets; ++k) offsets[k] = offsets[k - 1] / 10;
    const auto covers = [&](int k, int sense) {
      const gp_XY left = offsets[k] / length * gp_XY(-along.Y(), along.X());
      return body_rays_->Covers(gp_Pnt2d(image.XY() + sense * left), body_, hints_[sense > 0 ? 0 : 1], own_);
    };
    // Most images have matter on one side at the first offset.
    const bool on_left = covers(0, 1), on_right = covers(0, -1);
    if (on_left != on_right) return on_left ? 1 : -1;
    if (faces_side == 0 || !on_left) {
      for (int k = 1; k < kOffsets; ++k) {
        const bool left = covers(k, 1), right = covers(k, -1);
        if (left != right) return left ? 1 : -1;
      }
      return 0;
    }
    std::vector<int> skipped;  // offsets at which the faces' side is covered and the other side not looked at
    for (int k = 1; k < kOffsets; ++k) {
      if (covers(k, faces_side)) {
        skipped.push_back(k);
        continue;
      }
      for (const int j : skipped) {
        if (!covers(j, -faces_side)) return faces_side;
      }
      skipped.clear();
      if (covers(k, -faces_side)) return -faces_side;
    }
    // The faces' side is covered wherever it was left undecided: the answer is that side, or none.
    return skipped.empty() ? 0 : faces_side;
  }

  bool LooksForSides() const { return body_rays_ != nullptr; }

  /// Where the face is seen edge-on at the edge's point at t (the outline of a smooth surface), the side of the image
  /// on which the face folds: moving from the point along the view as it lies in the tangent plane, the surface leaves
  /// that plane by half its normal curvature in that direction times the step squared, toward its normal. 0 where the
  /// face is not edge-on at the scale of the step to `inside`, or does not bend across the view there (a plane, a
  /// cusp of the image).
  int FoldSide(const FaceSide& use, double t, const gp_Pnt& point, const gp_Pnt& inside, const gp_Vec2d& along) const {
    if (use.pcurve.IsNull()) return 0;
    const gp_Pnt2d uv = use.pcurve->Value(t);
    BRepLProp_SLProps props(*use.surface, uv.X(), uv.Y(), 2, Precision::Confusion());
    if (!props.IsNormalDefined()) return 0;
    const gp_Vec normal(props.Normal());
    gp_Vec view = screen_.GetView().At(point);
    if (view.Magnitude() <= gp::Resolution()) return 0;
    view.Normalize();
    const double cosine = view.Dot(normal);
    const gp_Vec in_plane = view - cosine * normal;
    const gp_Vec &su = props.D1U(), &sv = props.D1V();
    const double e = su.Dot(su), f = su.Dot(sv), g = sv.Dot(sv), det = e * g - f * f;
    if (!(det > 0)) return 0;
    const double pu = su.Dot(in_plane), pv = sv.Dot(in_plane);
    const double a = (g * pu - f * pv) / det, b = (e * pv - f * pu) / det;
    const double bend =
        a * a * props.D2U().Dot(normal) + 2 * a * b * props.DUV().Dot(normal) + b * b * props.D2V().Dot(normal);
    const double step = point.Distance(inside);
    if (!(std::abs(cosine) < 0.5 * step * std::abs(bend))) return 0;
    const gp_XY lean = screen_.Project(point.Translated(step * normal)).XY() - screen_.Project(point).XY();
    const double cross = along.XY().Crossed(lean) * bend;
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
  }

  /// The side of the edge's image on which a screen point close to it lies: +1 on the left as the parameter rises,
  /// -1 on the right, 0 on it. The point is measured from the nearest point of the image near t, not from the tangent
  /// at t. Where a face is seen edge-on at the edge (the outline of a smooth surface), a point just inside it lies
  /// beside the image only by the second order of its step, and so does the bend of the image over the part of the
  /// step that runs along the edge; near a cusp, where the image bends sharply, the bend would decide.
  int SideOfImage(const gp_Pnt2d& point, double t) const {
    const double h = 1e-4 * (last_ - first_);
    const auto image = [&](double u) { return screen_.Project(curve_->Value(u)).XY(); };
    const auto tangent = [&](double u) { return image(std::min(last_, u + h)) - image(std::max(first_, u - h)); };
    double u = t;
    gp_XY at = image(u), d = tangent(u);
    for (int step = 0; step < kNearestSteps; ++step) {
      const double length2 = d.SquareModulus();
      if (!(length2 > 0)) break;
      // The chord spans up to 2 h of the parameter.
      const double span = std::min(last_, u + h) - std::max(first_, u - h);
      const double du = std::clamp((point.XY() - at).Dot(d) / length2 * span, -100 * h, 100 * h);
      const double next = std::clamp(u + du, first_, last_);
      if (next == u) break;
      u = next;
      at = image(u);
      d = tangent(u);
      if (std::abs(du) <= 1e-9 * h) break;
    }
    const double cross = d.Crossed(point.XY() - at);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
  }

  /// The faces that the edge bounds.
  std::vector<TopoDS_Face> Faces() const {
    std::vector<TopoDS_Face> faces;
    for (const EdgeUse& use : uses_) faces.push_back(use.face);
    return faces;
  }

 private:
  // Whether the face turns toward the observer (+1), away (-1) or is seen edge-on (0) just inside it from the edge's
  // point at t; `inside` is that point.
  int FacingNear(const FaceSide& use, double t, gp_Pnt& inside) const {
    const Handle(Geom2d_Curve)& pcurve = use.pcurve;
    if (pcurve.IsNull() || use.edge_on) return 0;
    gp_Pnt2d uv;
    gp_Vec2d d;
    pcurve->D1(t, uv, d);
    if (use.against) d.Reverse();
    if (d.Magnitude() <= gp::Resolution()) return 0;
    // The face lies on the left of its edges in (u, v).
    gp_Vec2d left(-d.Y(), d.X());
    left.Normalize();
    const gp_Pnt2d near = uv.Translated(use.step * left);
    BRepLProp_SLProps props(*use.surface, near.X(), near.Y(), 1, Precision::Confusion());
    inside = props.Value();
    if (!props.IsNormalDefined()) return 0;
    gp_Vec normal(props.Normal());
    if (use.flipped) normal.Reverse();
    const gp_Vec view = screen_.GetView().At(inside);
    if (view.Magnitude() <= gp::Resolution()) return 0;
    const double cosine = normal.Dot(view.Normalized());
    return cosine < -kEdgeOn ? 1 : cosine > kEdgeOn ? -1 : 0;
  }

  static constexpr int kNearestSteps = 8;  // Newton's steps toward the nearest point of the image

  const std::vector<EdgeUse>& uses_;
  const ScreenView& screen_;
  SightLines* body_rays_;
  const std::vector<char>* body_;
  std::vector<int> own_;     // the numbers of the edge's faces among the rays' faces
  int hints_[2] = {-1, -1};  // the faces last met on the left and on the right
  double offset_;
  Handle(Geom_Curve) curve_;
  double first_ = 0, last_ = 0;
  std::vector<FaceSide> faces_;
};

// The stretches of an edge with one state each, between parameters of its Open CASCADE curve in rising order.
struct Stretch {
  double first, last;
  PointState state;
};

// The stretches of [first, last] where `state` is the same, from `samples` middles of equal cells, each change
// located by bisection.
template <typename State>
std::vector<Stretch> Split(State&& state, double first, double last, int samples, int bisections) {
  const double step = (last - first) / samples;
  std::vector<Stretch> stretches;
  PointState current = state(first + 0.5 * step);
  double start = first;
  for (int k = 1; k < samples; ++k) {
    const double t = first + (k + 0.5) * step;
    const PointState now = state(t);
    if (now == current) continue;
    double a = t - step, b = t;
    for (int i = 0; i < bisections; ++i) {
      const double middle = (a + b) / 2;
      (state(middle) == current ? a : b) = middle;
    }
    const double cut = (a + b) / 2;
    stretches.push_back({start, cut, current});
    start = cut;
    current = now;
  }
  stretches.push_back({start, last, current});
  return stretches;
}

// The silhouette is found first, from the facing of the faces alone; its sides, which cost lines through the body,
// are then looked for on the silhouette only, at as many samples for its length.
std::vector<Stretch> Stretches(EdgeProbe& probe, double first, double last) {
  std::vector<Stretch> runs = Split([&](double t) { return probe.At(t, false); }, first, last, kSamples, kBisections);
  if (!probe.LooksForSides()) return runs;
  std::vector<Stretch> stretches;
  for (const Stretch& run : runs) {
    if (!run.state.silhouette) {
      stretches.push_back(run);
      continue;
    }
    const int samples = std::max(1, static_cast<int>(std::lround(kSamples * (run.last - run.first) / (last - first))));
    const auto sided = [&](double t) {
      PointState state = probe.At(t);
      state.silhouette = true;  // within the run
      return state;
    };
    for (const Stretch& piece : Split(sided, run.first, run.last, samples, kSideBisections)) stretches.push_back(piece);
  }
  return stretches;
}

// The stretches of an edge with the codes of their pieces; neighbours that are alike are one stretch.
std::vector<Stretch> WithCodes(const std::vector<Stretch>& stretches, const std::vector<int>& outlines,
                               const OutlineVisibility& visibility) {
  std::vector<Stretch> coded;
  const auto append = [&](const Stretch& stretch) {
    if (!coded.empty() && coded.back().state == stretch.state) {
      coded.back().last = stretch.last;
    } else {
      coded.push_back(stretch);
    }
  };
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    if (outlines[k] < 0) {
      append(stretches[k]);
      continue;
    }
    for (const OutlineVisibility::Piece& piece : visibility.PiecesOf(outlines[k])) {
      Stretch part = stretches[k];
      part.first = piece.first;
      part.last = piece.last;
      part.state.code = piece.code;
      append(part);
    }
  }
  return coded;
}

// The segments of one edge, in the direction of the Vek edge, in its edge curve's parameters.
std::vector<Computer::Segment> SegmentsOf(const std::vector<Stretch>& rising, const vek::geometry::CurveParamMap& map,
                                          const VekEdge& edge) {
  const bool reversed = map.ToOcct(edge.GetStartParam()) > map.ToOcct(edge.GetEndParam());
  std::vector<Stretch> along = rising;
  if (reversed) {
    std::reverse(along.begin(), along.end());
    for (Stretch& stretch : along) std::swap(stretch.first, stretch.last);
  }
  std::vector<Computer::Segment> segments;
  int index = 0;
  const Stretch* previous = nullptr;
  for (size_t k = 0; k < along.size(); ++k) {
    const Stretch& stretch = along[k];
    const bool continues = previous && previous->state.silhouette == stretch.state.silhouette &&
                           (!stretch.state.silhouette || previous->state.side == stretch.state.side);
    if (!continues) {
      ++index;
      if (stretch.state.silhouette) segments.push_back({index, stretch.state.side, {}});
    }
    previous = &stretch;
    if (!stretch.state.silhouette) continue;
    Computer::PointPair pair;
    pair.params[0] = k == 0 ? edge.GetStartParam() : map.FromOcct(stretch.first);
    pair.params[1] = k + 1 == along.size() ? edge.GetEndParam() : map.FromOcct(stretch.last);
    pair.flags[0] = k == 0 ? -1 : 0;
    pair.flags[1] = k + 1 == along.size() ? 1 : 0;
    pair.code = stretch.state.code;
    segments.back().pairs.push_back(pair);
  }
  return segments;
}

}  // namespace

std::unique_ptr<VekHLRSilhouetteComputer> VekHLRSilhouetteComputer::CreateHLRSilhouetteComputer(
    const VekSoftwareConfiguration*, int) {
  return std::unique_ptr<VekHLRSilhouetteComputer>(new VekHLRSilhouetteComputer());
}

VekHLRSilhouetteComputer::~VekHLRSilhouetteComputer() = default;

VekStatus VekHLRSilhouetteComputer::AddBody(const VekBody* body, const void* reserved1, const void* reserved2) {
  if (!body || reserved1 || reserved2) return kVekFail;
  if (body->IsPolyhedral()) return kVekFail;
  bodies_.emplace_back(body);
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::AddOccluder(const VekBody* body) {
  if (!body || body->IsPolyhedral()) return kVekFail;
  occluders_.emplace_back(body);
  return kVekOk;
}

void VekHLRSilhouetteComputer::SetReferencePoint(const VekMathPoint& point) { reference_ = point; }

void VekHLRSilhouetteComputer::SetEyePoint(const VekMathPoint& point, int mode) {
  if (mode != 1) VekThrow<VekTopOpInError>("TopOpInInvalidInput", "the eye point of a view takes mode 1");
  eye_ = point;
  direction_.reset();
}

void VekHLRSilhouetteComputer::SetViewDirection(const VekMathVector& direction) {
  direction_ = direction;
  eye_.reset();
}

VekStatus VekHLRSilhouetteComputer::Compute() {
  objects_.clear();
  screen_.reset();
  error_ = nullptr;
  object_ = edge_ = segment_ = pair_ = -1;
  if (bodies_.empty() || !reference_ || (!eye_ && !direction_)) return kVekFail;
  if (direction_ && !(direction_->Norm() > 0)) return kVekFail;
  // The screen's normal points to the observer.
  const VekMathVector toward = direction_ ? -*direction_ : *eye_ - *reference_;
  if (!(toward.Norm() > 0)) return kVekFail;
  VekReflectView view = direction_ ? VekReflectView::Along(*direction_) : VekReflectView::From(*eye_);
  VekMathBox box;
  for (const VekRef<const VekBody>& body : bodies_) box.AddInside(body->GetBoundingBox());
  for (const VekRef<const VekBody>& body : occluders_) box.AddInside(body->GetBoundingBox());
  const double size = std::max(box.Diagonal(), 1e-9);
  try {
    vek::geometry::Guarded("find the silhouette edges of the bodies", [&] {
      vek::occt::ShapeExporter exporter;
      BRep_Builder builder;
      TopoDS_Compound scene;
      builder.MakeCompound(scene);
      std::vector<TopoDS_Shape> shapes;
      for (const VekRef<const VekBody>& body : bodies_) {
        shapes.push_back(exporter.BoundaryToShape(*body));
        builder.Add(scene, shapes.back());
      }
      std::vector<TopoDS_Shape> occluder_shapes;
      for (const VekRef<const VekBody>& body : occluders_) {
        occluder_shapes.push_back(exporter.BoundaryToShape(*body));
        builder.Add(scene, occluder_shapes.back());
      }
      const gp_Ax3 frame(vek::geometry::ToOcct(*reference_), vek::geometry::ToOcctDir(toward));
      const ScreenView screen(View(view), frame);
      SightLines rays(scene, screen, size);
      PreparedFaces prepared(rays, screen.GetView(), bodies_.front()->GetFactory().GetResolution());
      // Points of the scene closer than this are one point, on the screen or in depth.
      const double tolerance = std::min(std::max(kSamePoint * size, 2 * rays.GetTolerance()), 1e-3 * size);
      TopTools_IndexedDataMapOfShapeListOfShape faces_at;
      TopExp::MapShapesAndAncestors(scene, TopAbs_VERTEX, TopAbs_FACE, faces_at);
      OutlineVisibility visibility(screen, rays, size, tolerance, faces_at);
      // The stretches of every edge of the walked bodies, and for each the number of its outline or -1.
      struct WalkedEdge {
        VekEdge* cell;
        std::vector<Stretch> stretches;
        std::vector<int> outlines;
      };
      std::vector<std::vector<WalkedEdge>> walked;
      const auto each_edge = [&](const TopoDS_Shape& shape, const std::vector<char>* body, auto&& take) {
        // The uses of every edge, in the order the faces run them.
        TopTools_IndexedMapOfShape edges;
        std::vector<std::vector<EdgeUse>> uses;
        for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
          const TopoDS_Face& face = TopoDS::Face(faces.Current());
          for (TopExp_Explorer runs(face, TopAbs_EDGE); runs.More(); runs.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(runs.Current());
            const int index = edges.Add(edge);
            if (index > static_cast<int>(uses.size())) uses.resize(index);
            uses[index - 1].push_back({face, edge});
          }
        }
        for (int index = 1; index <= edges.Extent(); ++index) {
          const TopoDS_Edge& edge = TopoDS::Edge(edges(index));
          if (BRep_Tool::Degenerated(edge)) continue;
          double first, last;
          const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
          if (curve.IsNull()) continue;
          EdgeProbe probe(uses[index - 1], screen, prepared, &rays, body, kSideOffset * size);
          take(edge, curve, probe, Stretches(probe, first, last));
        }
      };
      for (const TopoDS_Shape& shape : shapes) {
        const std::vector<char> body = rays.MembersOf(shape);
        std::vector<WalkedEdge>& edges = walked.emplace_back();
        each_edge(shape, &body,
                  [&](const TopoDS_Edge& edge, const Handle(Geom_Curve) & curve, const EdgeProbe& probe,
                      std::vector<Stretch> stretches) {
                    const vek::occt::ShapeExporter::Entry* entry = exporter.Find(edge);
                    VekEdge* cell = entry ? dynamic_cast<VekEdge*>(entry->cell) : nullptr;
                    if (!cell) return;
                    WalkedEdge walked_edge{cell, std::move(stretches), {}};
                    TopoDS_Vertex at_first, at_last;  // at the curve's first and last parameters
                    TopExp::Vertices(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), at_first, at_last);
                    const std::vector<Stretch>& all = walked_edge.stretches;
                    for (std::size_t k = 0; k < all.size(); ++k) {
                      walked_edge.outlines.push_back(
                          all[k].state.silhouette ? visibility.Add(curve, all[k].first, all[k].last, probe.Faces(),
                                                                   k == 0 ? at_first : TopoDS_Vertex(),
                                                                   k + 1 == all.size() ? at_last : TopoDS_Vertex())
                                                  : -1);
                    }
                    edges.push_back(std::move(walked_edge));
                  });
      }
      // The outlines of the occluders hide too.
      for (const TopoDS_Shape& shape : occluder_shapes) {
        each_edge(shape, nullptr,
                  [&](const TopoDS_Edge&, const Handle(Geom_Curve) & curve, const EdgeProbe&,
                      const std::vector<Stretch>& stretches) {
                    for (const Stretch& stretch : stretches) {
                      if (stretch.state.silhouette) visibility.Add(curve, stretch.first, stretch.last, {});
                    }
                  });
      }
      visibility.Classify();
      for (std::size_t b = 0; b < walked.size(); ++b) {
        std::vector<SilhouetteEdge>& object = objects_.emplace_back();
        for (const WalkedEdge& edge : walked[b]) {
          const std::vector<Stretch> coded = WithCodes(edge.stretches, edge.outlines, visibility);
          std::vector<Segment> segments = SegmentsOf(coded, exporter.MapOf(*edge.cell), *edge.cell);
          if (!segments.empty()) object.push_back({edge.cell, std::move(segments)});
        }
      }
      const gp_Dir x = frame.XDirection(), y = frame.YDirection();
      screen_ = VekMathPlane(*reference_, VekMathVector(x.X(), x.Y(), x.Z()), VekMathVector(y.X(), y.Y(), y.Z()));
    });
  } catch (const VekException& caught) {
    objects_.clear();
    screen_.reset();
    error_ = &caught.Error();
    return kVekFail;
  }
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::GetScreenPlane(VekMathPlane& plane) const {
  if (!screen_) return kVekFail;
  plane = *screen_;
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextObject(int& object) {
  if (object_ + 1 >= static_cast<int>(objects_.size())) return kVekFalse;
  object = ++object_;
  edge_ = segment_ = pair_ = -1;
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextSilhouetteEdge(VekCell*& edge, int& value) {
  if (object_ < 0 || object_ >= static_cast<int>(objects_.size())) return kVekFalse;
  const std::vector<SilhouetteEdge>& edges = objects_[object_];
  if (edge_ + 1 >= static_cast<int>(edges.size())) return kVekFalse;
  ++edge_;
  segment_ = pair_ = -1;
  edge = edges[edge_].edge;
  value = edge_;
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextSegment(int& value, int& index, int& side, int& pairs) {
  if (object_ < 0 || edge_ < 0) return kVekFalse;
  const std::vector<Segment>& segments = objects_[object_][edge_].segments;
  if (segment_ + 1 >= static_cast<int>(segments.size())) return kVekFalse;
  const Segment& segment = segments[++segment_];
  pair_ = -1;
  value = segment_;
  index = segment.index;
  side = segment.side;
  pairs = static_cast<int>(segment.pairs.size());
  return kVekOk;
}

VekStatus VekHLRSilhouetteComputer::NextPointPair(VekCrvParam (&params)[2], int (&flags)[2], int& pair, int& code) {
  if (object_ < 0 || edge_ < 0 || segment_ < 0) return kVekFalse;
  const std::vector<PointPair>& pairs = objects_[object_][edge_].segments[segment_].pairs;
  if (pair_ + 1 >= static_cast<int>(pairs.size())) return kVekFalse;
  const PointPair& current = pairs[++pair_];
  params[0] = current.params[0];
  params[1] = current.params[1];
  flags[0] = current.flags[0];
  flags[1] = current.flags[1];
  pair = pair_;
  code = current.code;
  return kVekOk;
}
