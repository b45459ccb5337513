#include <vek/base/error.h>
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
};

class PreparedFaces {
 public:
  explicit PreparedFaces(const SightLines& rays) : rays_(rays) {}

  const PreparedFace& Of(const TopoDS_Face& face) {
    const int number = rays_.IndexOf(face);
    if (number < 0) return Prepare(face, loose_.emplace_back());
    if (number >= static_cast<int>(faces_.size())) faces_.resize(number + 1);
    std::unique_ptr<PreparedFace>& prepared = faces_[number];
    if (!prepared) Prepare(face, *(prepared = std::make_unique<PreparedFace>()));
    return *prepared;
  }

 private:
  static const PreparedFace& Prepare(const TopoDS_Face& face, PreparedFace& prepared) {
    prepared.forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    double u0, u1, v0, v1;
    BRepTools::UVBounds(prepared.forward, u0, u1, v0, v1);
    prepared.step = 1e-4 * std::hypot(u1 - u0, v1 - v0);
    prepared.surface = new BRepAdaptor_Surface(prepared.forward);
    return prepared;
  }

  const SightLines& rays_;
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
    if (pcurve.IsNull()) return 0;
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

// Decides which pieces of the outline the matter of the scene hides. Visibility along an outline can change only at
// events: where its image crosses the image of another outline that lies in front of it, where the end of such an
// outline lies on it, where its own image turns back (a cusp), and at the ends of its stretches. Each piece between
// events is judged once, by a line of sight from its middle, far from the vertices where the faces of the scene meet.
// Pieces that meet at a vertex where no event happens (two stretches of outline and nothing in front of them) must
// agree: the pieces so joined form runs, and each run takes the verdict of most of its image's length.
class OutlineVisibility {
 public:
  /// Lines of sight are cast by `rays`; points closer than `tolerance` are one point.
  /// `faces_at` gives the faces of the scene round each of its vertices.
  OutlineVisibility(const ScreenView& screen, SightLines& rays, double size, double tolerance,
                    const TopTools_IndexedDataMapOfShapeListOfShape& faces_at)
      : screen_(screen), rays_(rays), size_(size), tolerance_(tolerance), faces_at_(faces_at) {}

  /// A stretch of outline between rising parameters of its curve, with the vertices at its ends (null inside an
  /// edge). Only a stretch with faces is judged; the others bound matter that may hide it. Returns its number.
  int Add(const Handle(Geom_Curve) & curve, double first, double last, std::vector<TopoDS_Face> faces,
          const TopoDS_Vertex& at_first = {}, const TopoDS_Vertex& at_last = {}) {
    Outline outline;
    outline.curve = curve;
    outline.first = first;
    outline.last = last;
    outline.judged = !faces.empty();
    outline.faces = std::move(faces);
    outline.vertices[0] = at_first;
    outline.vertices[1] = at_last;
    outlines_.push_back(std::move(outline));
    return static_cast<int>(outlines_.size()) - 1;
  }

  void Classify() {
    Sample();
    FindCrossings();
    FindEndsOnOutlines();
    FindCusps();
    CutIntoPieces();
    MeasurePieces();
    JoinAtQuietVertices();
    JudgeRuns();
  }

  struct Piece {
    double first, last;
    int code;
  };
  /// The pieces of a judged stretch, in rising parameters, with their codes.
  std::vector<Piece> PiecesOf(int outline) const {
    const Outline& o = outlines_[outline];
    std::vector<Piece> pieces;
    for (std::size_t k = 0; k + 1 < o.cuts.size(); ++k) {
      const int code = static_cast<int>(pieces_[o.piece + static_cast<int>(k)].code);
      if (!pieces.empty() && pieces.back().code == code) {
        pieces.back().last = o.cuts[k + 1];
      } else {
        pieces.push_back({o.cuts[k], o.cuts[k + 1], code});
      }
    }
    return pieces;
  }

 private:
  static constexpr int kImageSamples = 32;  // per curved stretch; a straight one is one segment
  static constexpr int kRefinements = 12;   // Newton steps for an event

  struct Outline {
    Handle(Geom_Curve) curve;
    double first = 0, last = 0;
    bool judged = false;
    std::vector<TopoDS_Face> faces;
    TopoDS_Vertex vertices[2];
    std::vector<double> params;  // the samples
    std::vector<gp_XY> images;
    std::vector<double> events;
    bool quiet[2] = {true, true};  // no event at the first, the last end
    std::vector<double> cuts;      // the ends of the pieces
    int piece = 0;                 // the number of the first piece
  };
  // A piece of a judged stretch: where it lies, the run it joins, and the verdicts on it.
  struct PieceRecord {
    const Outline* outline = nullptr;
    double first = 0, last = 0;
    int parent = 0;                           // the next piece towards the root of its run
    double weight = 0;                        // the length of its image
    Occlusion verdict = Occlusion::kVisible;  // of its own line of sight
    Occlusion code = Occlusion::kVisible;     // of its run
  };
  struct Segment {
    int outline, k;
    double x0, x1, y0, y1;
  };

  gp_XY Image(const Outline& o, double t) const { return screen_.Project(o.curve->Value(t)).XY(); }
  // Larger is nearer to the observer.
  double Depth(const Outline& o, double t) const {
    const gp_Pnt point = o.curve->Value(t);
    const View& view = screen_.GetView();
    if (screen_.IsConical()) return -point.Distance(view.eye);
    return -gp_Vec(point.XYZ()).Dot(view.direction) / view.direction.Magnitude();
  }
  gp_XY Tangent(const Outline& o, double t) const {
    const double h = 1e-6 * (o.last - o.first);
    const double a = std::max(o.first, t - h), b = std::min(o.last, t + h);
    return (Image(o, b) - Image(o, a)) / (b - a);
  }

  void Sample() {
    for (Outline& o : outlines_) {
      const bool straight = GeomAdaptor_Curve(o.curve, o.first, o.last).GetType() == GeomAbs_Line;
      const int n = straight ? 1 : kImageSamples;
      for (int k = 0; k <= n; ++k) {
        const double t = k == n ? o.last : o.first + (o.last - o.first) * k / n;
        o.params.push_back(t);
        o.images.push_back(Image(o, t));
      }
    }
  }

  bool AtAnEnd(const Outline& o, double t) const {
    return (Image(o, t) - o.images.front()).Modulus() <= tolerance_ ||
           (Image(o, t) - o.images.back()).Modulus() <= tolerance_;
  }
  // Whether the image of `front` at u, passing over that of `back` at t, may hide it: it lies nearer, or as near
  // (the outlines meet there in space), but not at a vertex where both end.
  bool Covers(int back, double t, int front, double u) const {
    const Outline &b = outlines_[back], &f = outlines_[front];
    const double nearer = Depth(f, u) - Depth(b, t);
    if (nearer < -tolerance_) return false;
    return nearer > tolerance_ || !(AtAnEnd(b, t) && AtAnEnd(f, u));
  }
  // Notes the event of `front` passing over `back` at t, when it may hide it.
  void NoteIfInFront(int back, double t, int front, double u) {
    Outline& b = outlines_[back];
    if (b.judged && Covers(back, t, front, u)) b.events.push_back(t);
  }

  void FindCrossings() {
    std::vector<Segment> segments;
    for (int i = 0; i < static_cast<int>(outlines_.size()); ++i) {
      const Outline& o = outlines_[i];
      for (int k = 0; k + 1 < static_cast<int>(o.images.size()); ++k) {
        const gp_XY &p = o.images[k], &q = o.images[k + 1];
        if ((q - p).Modulus() <= 1e-12 * size_) continue;
        segments.push_back(
            {i, k, std::min(p.X(), q.X()), std::max(p.X(), q.X()), std::min(p.Y(), q.Y()), std::max(p.Y(), q.Y())});
      }
    }
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.x0 < b.x0; });
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const Segment& a = segments[i];
      for (std::size_t j = i + 1; j < segments.size() && segments[j].x0 <= a.x1 + tolerance_; ++j) {
        const Segment& b = segments[j];
        if (b.y0 > a.y1 + tolerance_ || a.y0 > b.y1 + tolerance_) continue;
        if (a.outline == b.outline && std::abs(a.k - b.k) <= 1) continue;
        Cross(a, b);
      }
    }
  }

  // The crossing of two segments of images, refined on the curves.
  void Cross(const Segment& sa, const Segment& sb) {
    const Outline &a = outlines_[sa.outline], &b = outlines_[sb.outline];
    const gp_XY p = a.images[sa.k], r = a.images[sa.k + 1] - p;
    const gp_XY q = b.images[sb.k], w = b.images[sb.k + 1] - q;
    const double denominator = r.Crossed(w);
    if (std::abs(denominator) <= 1e-12 * r.Modulus() * w.Modulus()) return;  // parallel: the ends tell
    const double s = (q - p).Crossed(w) / denominator, v = (q - p).Crossed(r) / denominator;
    constexpr double kSlack = 1e-9;
    if (s < -kSlack || s > 1 + kSlack || v < -kSlack || v > 1 + kSlack) return;
    double t = a.params[sa.k] + std::clamp(s, 0.0, 1.0) * (a.params[sa.k + 1] - a.params[sa.k]);
    double u = b.params[sb.k] + std::clamp(v, 0.0, 1.0) * (b.params[sb.k + 1] - b.params[sb.k]);
    RefineCrossing(a, b, t, u);
    NoteIfInFront(sa.outline, t, sb.outline, u);
    NoteIfInFront(sb.outline, u, sa.outline, t);
  }

  // Newton's steps toward Image(a, t) = Image(b, u); the estimate stays where they do not converge.
  void RefineCrossing(const Outline& a, const Outline& b, double& t, double& u) const {
    double t1 = t, u1 = u;
    for (int step = 0; step < kRefinements; ++step) {
      const gp_XY f = Image(a, t1) - Image(b, u1);
      if (f.Modulus() <= 1e-3 * tolerance_) break;
      const gp_XY da = Tangent(a, t1), db = Tangent(b, u1);
      const double det = -da.Crossed(db);  // of the matrix [da, -db]
      if (std::abs(det) <= 1e-300) return;
      // Solve da dt - db du = -f.
      const double dt = (-f).Crossed(-db) / det, du = da.Crossed(-f) / det;
      t1 = std::clamp(t1 + dt, a.first, a.last);
      u1 = std::clamp(u1 + du, b.first, b.last);
    }
    if ((Image(a, t1) - Image(b, u1)).Modulus() <= (Image(a, t) - Image(b, u)).Modulus()) {
      t = t1;
      u = u1;
    }
  }

  // The nearest point of an outline's image to a point, from the nearest sample segment, refined.
  std::pair<double, double> Nearest(const Outline& o, const gp_XY& point) const {
    double best = std::numeric_limits<double>::infinity(), at = o.first;
    for (std::size_t k = 0; k + 1 < o.images.size(); ++k) {
      const gp_XY p = o.images[k], r = o.images[k + 1] - p;
      const double length2 = r.SquareModulus();
      const double s = length2 > 0 ? std::clamp((point - p).Dot(r) / length2, 0.0, 1.0) : 0.0;
      const double distance = (p + s * r - point).Modulus();
      if (distance < best) {
        best = distance;
        at = o.params[k] + s * (o.params[k + 1] - o.params[k]);
      }
    }
    for (int step = 0; step < kRefinements; ++step) {
      const gp_XY d = Tangent(o, at);
      const double length2 = d.SquareModulus();
      if (!(length2 > 0)) break;
      at = std::clamp(at + (point - Image(o, at)).Dot(d) / length2, o.first, o.last);
    }
    return {(Image(o, at) - point).Modulus(), at};
  }

  // Where the end of one outline lies on another: an event on the one behind. An end with an outline in front of it
  // is no quiet vertex.
  void FindEndsOnOutlines() {
    for (int i = 0; i < static_cast<int>(outlines_.size()); ++i) {
      for (int end = 0; end < 2; ++end) {
        Outline& o = outlines_[i];
        const double t = end == 0 ? o.first : o.last;
        const gp_XY point = Image(o, t);
        for (int j = 0; j < static_cast<int>(outlines_.size()); ++j) {
          const Outline& other = outlines_[j];
          if (!BoxNear(other, point)) continue;
          const auto [distance, u] = Nearest(other, point);
          if (distance > tolerance_) continue;
          if (j == i && std::abs(u - t) <= 1e-9 * (o.last - o.first)) continue;
          NoteIfInFront(j, u, i, t);
          if (Covers(i, t, j, u)) o.quiet[end] = false;
        }
      }
    }
  }

  bool BoxNear(const Outline& o, const gp_XY& point) const {
    double x0 = o.images.front().X(), x1 = x0, y0 = o.images.front().Y(), y1 = y0;
    for (const gp_XY& p : o.images) {
      x0 = std::min(x0, p.X()), x1 = std::max(x1, p.X()), y0 = std::min(y0, p.Y()), y1 = std::max(y1, p.Y());
    }
    // The curve may bulge past its samples' box.
    const double slack = tolerance_ + 0.1 * std::max(x1 - x0, y1 - y0);
    return point.X() >= x0 - slack && point.X() <= x1 + slack && point.Y() >= y0 - slack && point.Y() <= y1 + slack;
  }

  // Where an image turns back, the outline may pass behind its own matter.
  void FindCusps() {
    for (Outline& o : outlines_) {
      if (!o.judged) continue;
      for (std::size_t k = 0; k + 2 < o.images.size(); ++k) {
        const gp_XY d0 = o.images[k + 1] - o.images[k], d1 = o.images[k + 2] - o.images[k + 1];
        if (!(d0.Dot(d1) < 0)) continue;
        // The cusp is where the image goes farthest along its direction before the turn.
        double low = o.params[k], high = o.params[k + 2];
        for (int step = 0; step < 60; ++step) {
          const double a = low + (high - low) / 3, b = high - (high - low) / 3;
          if (Image(o, a).Dot(d0) < Image(o, b).Dot(d0)) {
            low = a;
          } else {
            high = b;
          }
        }
        o.events.push_back((low + high) / 2);
      }
    }
  }

  void CutIntoPieces() {
    int next = 0;
    for (Outline& o : outlines_) {
      if (!o.judged) continue;
      std::sort(o.events.begin(), o.events.end());
      o.cuts = {o.first};
      for (double t : o.events) {
        if ((Image(o, t) - Image(o, o.cuts.back())).Modulus() > tolerance_ && t > o.cuts.back()) o.cuts.push_back(t);
      }
      // An event at an end makes that end no quiet vertex.
      if (o.cuts.size() > 1 && (Image(o, o.cuts[1]) - Image(o, o.first)).Modulus() <= tolerance_) o.quiet[0] = false;
      for (double t : o.events) {
        if ((Image(o, t) - Image(o, o.first)).Modulus() <= tolerance_ && t - o.first < 0.5 * (o.last - o.first))
          o.quiet[0] = false;
        if ((Image(o, t) - Image(o, o.last)).Modulus() <= tolerance_ && o.last - t < 0.5 * (o.last - o.first))
          o.quiet[1] = false;
      }
      while (o.cuts.size() > 1 && (Image(o, o.last) - Image(o, o.cuts.back())).Modulus() <= tolerance_)
        o.cuts.pop_back();
      o.cuts.push_back(o.last);
      o.piece = next;
      next += static_cast<int>(o.cuts.size()) - 1;
    }
    pieces_.assign(next, PieceRecord());
    for (int k = 0; k < next; ++k) pieces_[k].parent = k;
  }

  // The length of each piece's image, its weight in the vote of its run.
  void MeasurePieces() {
    for (Outline& o : outlines_) {
      if (!o.judged) continue;
      for (std::size_t k = 0; k + 1 < o.cuts.size(); ++k) {
        const double a = o.cuts[k], b = o.cuts[k + 1];
        const int piece = o.piece + static_cast<int>(k);
        PieceRecord& record = pieces_[piece];
        record.outline = &o;
        record.first = a;
        record.last = b;
        double length = 0;
        constexpr int kSteps = 8;
        for (int step = 0; step < kSteps; ++step)
          length += (Image(o, a + (b - a) * (step + 1) / kSteps) - Image(o, a + (b - a) * step / kSteps)).Modulus();
        record.weight = length;
      }
    }
  }

  // Two stretches that meet at a vertex where nothing else passes, seen in front, and where the image does not turn
  // back, are seen alike there.
  void JoinAtQuietVertices() {
    struct End {
      int outline, end;
      gp_Pnt point;
    };
    std::vector<End> ends;
    for (int i = 0; i < static_cast<int>(outlines_.size()); ++i) {
      const Outline& o = outlines_[i];
      ends.push_back({i, 0, o.curve->Value(o.first)});
      ends.push_back({i, 1, o.curve->Value(o.last)});
    }
    std::vector<int> order(ends.size()), group(ends.size());
    for (std::size_t k = 0; k < ends.size(); ++k) order[k] = group[k] = static_cast<int>(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ends[a].point.X() < ends[b].point.X(); });
    const auto root = [&](int k) {
      while (group[k] != k) k = group[k] = group[group[k]];
      return k;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
      for (std::size_t j = i + 1; j < order.size() && ends[order[j]].point.X() - ends[order[i]].point.X() <= tolerance_;
           ++j) {
        if (ends[order[i]].point.Distance(ends[order[j]].point) <= tolerance_) group[root(order[i])] = root(order[j]);
      }
    }
    std::vector<std::vector<int>> members(ends.size());
    for (std::size_t k = 0; k < ends.size(); ++k) members[root(static_cast<int>(k))].push_back(static_cast<int>(k));
    for (const std::vector<int>& vertex : members) {
      if (vertex.size() != 2) continue;
      const End &a = ends[vertex[0]], &b = ends[vertex[1]];
      const Outline &oa = outlines_[a.outline], &ob = outlines_[b.outline];
      if (!oa.judged || !ob.judged || !oa.quiet[a.end] || !ob.quiet[b.end]) continue;
      // The images leave the vertex the same way: a cusp at it, or one just inside a stretch, where the image turns
      // back before its first sample.
      const gp_XY ta = Tangent(oa, a.end == 0 ? oa.first : oa.last) * (a.end == 0 ? 1 : -1);
      const gp_XY tb = Tangent(ob, b.end == 0 ? ob.first : ob.last) * (b.end == 0 ? 1 : -1);
      if (ta.Modulus() > 0 && tb.Modulus() > 0 && ta.Dot(tb) > kCuspCosine * ta.Modulus() * tb.Modulus()) continue;
      const gp_XY ca = Chord(oa, a.end), cb = Chord(ob, b.end);
      if (ca.Dot(cb) > kTurnBack * ca.Modulus() * cb.Modulus()) continue;
      // The faces round the vertex may hide one stretch as it leaves it and not the other.
      if (!oa.vertices[a.end].IsNull() && !ob.vertices[b.end].IsNull()) {
        std::vector<TopoDS_Face> round;
        for (const TopoDS_Vertex& vertex : {oa.vertices[a.end], ob.vertices[b.end]}) {
          if (!faces_at_.Contains(vertex)) continue;
          for (const TopoDS_Shape& face : faces_at_.FindFromKey(vertex)) {
            if (std::none_of(round.begin(), round.end(), [&](const TopoDS_Face& f) { return f.IsSame(face); }))
              round.push_back(TopoDS::Face(face));
          }
        }
        if (HiddenLeaving(oa, a.end, round) != HiddenLeaving(ob, b.end, round)) continue;
      }
      const int pa = a.end == 0 ? oa.piece : oa.piece + static_cast<int>(oa.cuts.size()) - 2;
      const int pb = b.end == 0 ? ob.piece : ob.piece + static_cast<int>(ob.cuts.size()) - 2;
      pieces_[RootOf(pa)].parent = RootOf(pb);
    }
  }

  // The image from an end of a stretch to a point a little way into it.
  gp_XY Chord(const Outline& o, int end) const {
    const double step = (o.last - o.first) / (4 * kImageSamples);
    return end == 0 ? Image(o, o.first + step) - Image(o, o.first) : Image(o, o.last - step) - Image(o, o.last);
  }

  // Whether one of the faces round a vertex, other than the stretch's own, lies in front of the stretch just after
  // it leaves the vertex at this end.
  bool HiddenLeaving(const Outline& o, int end, const std::vector<TopoDS_Face>& round) {
    const double t0 = end == 0 ? o.first : o.last;
    const double speed = Tangent(o, t0).Modulus();
    double step = 0.01 * (o.last - o.first);
    if (speed > 0) step = std::min(step, kLeaving * size_ / speed);
    const gp_Pnt point = o.curve->Value(end == 0 ? t0 + step : t0 - step);
    const View& view = screen_.GetView();
    const gp_Dir toward = screen_.IsConical() ? gp_Dir(gp_Vec(point, view.eye)) : gp_Dir(-view.direction);
    const double reach = screen_.IsConical() ? point.Distance(view.eye) : 1e6 * size_;
    for (const TopoDS_Face& face : round) {
      if (std::any_of(o.faces.begin(), o.faces.end(), [&](const TopoDS_Face& own) { return own.IsSame(face); }))
        continue;
      const int number = rays_.IndexOf(face);
      if (number >= 0) {
        if (rays_.Meets(number, gp_Lin(point, toward), 1e-7 * size_, reach)) return true;
        continue;
      }
      IntCurvesFace_Intersector intersector(face, 1e-9 * size_);
      intersector.Perform(gp_Lin(point, toward), 1e-7 * size_, reach);
      if (intersector.IsDone() && intersector.NbPnt() > 0) return true;
    }
    return false;
  }

  // Each run takes the verdict of most of its image's length; a run seen edge-on throughout counts its pieces. The
  // pieces are judged longest first, and only until the rest could no longer change the run's verdict.
  void JudgeRuns() {
    std::vector<std::vector<int>> runs(pieces_.size());
    for (int piece = 0; piece < static_cast<int>(pieces_.size()); ++piece) runs[RootOf(piece)].push_back(piece);
    for (std::vector<int>& run : runs) {
      if (run.empty()) continue;
      double total = 0;
      for (const int piece : run) total += pieces_[piece].weight;
      const bool by_length = total > 1e-9 * size_;
      std::vector<int> order = run;
      if (by_length) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return pieces_[a].weight > pieces_[b].weight; });
      }
      // Sums in a different order may differ in their last bits: a verdict is taken early only by a clear margin.
      const double margin = 1e-9 * total;
      double hidden = 0, visible = 0, left = total;
      bool judged_all = true, is_hidden = false;
      for (std::size_t k = 0; k < order.size(); ++k) {
        PieceRecord& record = pieces_[order[k]];
        record.verdict = Judge(record);
        (record.verdict == Occlusion::kHidden ? hidden : visible) += record.weight;
        left -= record.weight;
        if (!by_length || k + 1 == order.size()) continue;
        if (hidden > visible + left + margin || visible > hidden + left + margin) {
          is_hidden = hidden > visible;
          judged_all = false;
          break;
        }
      }
      if (judged_all) {
        double hidden_length = 0, visible_length = 0;
        int unseen = 0, seen = 0;
        for (const int piece : run) {
          const bool hides = pieces_[piece].verdict == Occlusion::kHidden;
          (hides ? hidden_length : visible_length) += pieces_[piece].weight;
          (hides ? unseen : seen) += 1;
        }
        is_hidden = hidden_length + visible_length > 1e-9 * size_ ? hidden_length > visible_length : unseen > seen;
      }
      for (const int piece : run) pieces_[piece].code = is_hidden ? Occlusion::kHidden : Occlusion::kVisible;
    }
  }

  // A piece is judged by the line of sight from its middle.
  Occlusion Judge(const PieceRecord& piece) {
    return rays_.Sees(piece.outline->curve->Value((piece.first + piece.last) / 2), &piece.outline->faces);
  }

  int RootOf(int piece) const {
    while (pieces_[piece].parent != piece) piece = pieces_[piece].parent;
    return piece;
  }

  static constexpr double kCuspCosine = 0.9998;  // about one degree
  static constexpr double kTurnBack = 0.5;       // two stretches leaving a vertex within 60 degrees do not go on
  static constexpr double kLeaving = 1e-4;       // of the scene's size: how far from a vertex its faces are looked at

  const ScreenView& screen_;
  SightLines& rays_;
  double size_, tolerance_;
  const TopTools_IndexedDataMapOfShapeListOfShape& faces_at_;
  std::vector<Outline> outlines_;
  std::vector<PieceRecord> pieces_;  // by number
};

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
      PreparedFaces prepared(rays);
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
