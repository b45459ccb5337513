/*
 * Decides, at a parameter of an edge, whether the edge belongs to the outline there and on which
 * side of its screen image the matter lies. The constructor gathers the curve and, for each use of
 * the edge, what is needed to step from it into the adjoining face; the other methods read that
 * state. At compares the faces' facings first and stops there unless a side is wanted and rays are
 * at hand. Otherwise the faces vote for a side, by their curvature near a fold or by the image of
 * a point just inside, and rays cast beside the image confirm or overrule that vote. Sides are 1
 * for left of the image as the parameter rises, -1 for right and 0 for undecided.
 */
#include "modeling/hidden_line/edge_probe.h"

#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <algorithm>
#include <cmath>

namespace vek::hidden_line {

namespace {

constexpr double kEdgeOn = 1e-10;  // |n.w| below this: the face is seen edge-on

}  // namespace

// The uses must not be empty, as the curve and its range come from the first one. Rays are kept
// only when a body is given too, so a null body_rays_ alone tells At to skip the side.
EdgeProbe::EdgeProbe(const std::vector<EdgeUse>& uses, const ScreenView& screen, PreparedFaces& prepared,
                     SightLines* rays, const std::vector<char>* body, double offset, double same_point)
    : uses_(uses),
      screen_(screen),
      body_rays_(body ? rays : nullptr),
      body_(body),
      offset_(offset),
      same_point_(same_point) {
  curve_ = BRep_Tool::Curve(uses_.front().edge, first_, last_);
  for (const EdgeUse& use : uses_) {
    const PreparedFace& face = prepared.Of(use.face);
    FaceSide& side = faces_.emplace_back();
    side.forward = face.forward;
    TopoDS_Edge edge = use.edge;
    if (use.face.Orientation() == TopAbs_REVERSED) edge.Reverse();  // as the forward face runs it
    double first, last;
    // A seam edge has two p-curves on its face and the edge's orientation picks between them, so
    // the reversal above has to come first.
    side.pcurve = BRep_Tool::CurveOnSurface(edge, side.forward, first, last);
    side.against = edge.Orientation() == TopAbs_REVERSED;
    side.flipped = use.face.Orientation() == TopAbs_REVERSED;
    side.step = face.step;
    side.surface = face.surface;
    side.edge_on = face.edge_on;
    if (body_rays_) {
      const int number = body_rays_->IndexOf(use.face);
      // A negative index is left out, and a face that uses the edge twice, as at a seam, is
      // entered once.
      if (number >= 0 && std::find(own_.begin(), own_.end(), number) == own_.end()) own_.push_back(number);
    }
  }
}

PointState EdgeProbe::At(double t, bool sided) {
  const Handle(Geom_Curve)& curve = curve_;
  const double first = first_, last = last_;
  int facings[2] = {0, 0};
  bool silhouette = false;
  gp_Pnt insides[2];
  for (std::size_t k = 0; k < faces_.size(); ++k) {
    gp_Pnt inside;
    const int facing = FacingNear(faces_[k], t, inside);
    if (k < 2) facings[k] = facing, insides[k] = inside;
    // An undecided facing of 0 also differs from 1 or -1, so an edge-on face beside a decided one
    // makes the edge a silhouette.
    if (facing != facings[0]) silhouette = true;
  }
  PointState state;
  state.silhouette = faces_.size() == 1 || silhouette;  // a free border, or faces that turn differently
  if (!state.silhouette || !body_rays_ || !sided) return state;
  const gp_Pnt point = curve->Value(t);
  const gp_Pnt2d image = screen_.Project(point);
  // The image's direction as the edge's parameter rises, over a span of the parameter.
  const auto [from, to] = Span(t);
  const gp_Vec2d along(screen_.Project(curve->Value(from)), screen_.Project(curve->Value(to)));
  const double length = std::hypot(along.X(), along.Y());
  // The short span's length is scaled up to the whole range: away from the ends the span is 2e-4
  // of it, so the factor is 5000. An image that is nearly a point has no usable direction, and
  // stopping here also keeps SideBeside from dividing by zero.
  if (!(to > from) || !(length * (last - first) / (to - from) > same_point_)) {
    state.directed = false;
    return state;
  }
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
  state.side = SideBeside(image, along, length, faces_side);
  if (state.side == 0) state.side = faces_side;
  return state;
}

std::pair<double, double> EdgeProbe::Span(double t) const {
  const double h = 1e-4 * (last_ - first_);
  return {std::max(first_, t - h), std::min(last_, t + h)};
}

double EdgeProbe::ImageReach(double t) const {
  const auto [from, to] = Span(t);
  if (!(to > from)) return 0;
  const gp_Vec2d along(screen_.Project(curve_->Value(from)), screen_.Project(curve_->Value(to)));
  return std::hypot(along.X(), along.Y()) * (last_ - first_) / (to - from);
}

// Tries offsets from offset_ down to a ten-thousandth of it, since matter thinner than one offset
// shows only at a smaller one. The first offset at which exactly one side is covered decides.
int EdgeProbe::SideBeside(const gp_Pnt2d& image, const gp_Vec2d& along, double length, int faces_side) {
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
  // Both sides agree here, so a bare left means that neither is covered. With no vote to lean on,
  // or nothing covered, both sides are tested at each offset.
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
    // An earlier offset has precedence, so the tests put off are made up before this one may
    // decide.
    for (const int j : skipped) {
      if (!covers(j, -faces_side)) return faces_side;
    }
    skipped.clear();
    if (covers(k, -faces_side)) return -faces_side;
  }
  // The faces' side is covered wherever it was left undecided: the answer is that side, or none.
  return skipped.empty() ? 0 : faces_side;
}

// Near a fold the point just inside can project to the wrong side, because the surface curves back
// within the step. The side then follows from the normal curvature along the line of sight; 0
// means that the fold is too far off to matter, or that the surface is degenerate here.
int EdgeProbe::FoldSide(const FaceSide& use, double t, const gp_Pnt& point, const gp_Pnt& inside,
                        const gp_Vec2d& along) const {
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
  // Solves a su + b sv = in_plane, which turns the view's tangential part into steps in (u, v) for
  // the second derivatives below.
  const double a = (g * pu - f * pv) / det, b = (e * pv - f * pu) / det;
  const double bend =
      a * a * props.D2U().Dot(normal) + 2 * a * b * props.DUV().Dot(normal) + b * b * props.D2V().Dot(normal);
  const double step = point.Distance(inside);
  // For a cylinder of radius 10 seen across its axis, bend is 0.1 in size; with a step of 0.01 the
  // cosine must be below 0.0005.
  if (!(std::abs(cosine) < 0.5 * step * std::abs(bend))) return 0;
  const gp_XY lean = screen_.Project(point.Translated(step * normal)).XY() - screen_.Project(point).XY();
  // Reversing the normal would turn both lean and bend, so the face's orientation need not be
  // considered.
  const double cross = along.XY().Crossed(lean) * bend;
  return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

// Searches from t for the nearby foot of the point on the edge's image, then takes the side from
// the tangent there. On a curved image, the tangent at t itself could give the wrong side.
int EdgeProbe::SideOfImage(const gp_Pnt2d& point, double t) const {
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
    // A move is held to 100 h, one hundredth of the edge's range, so that a nearly stationary
    // image cannot throw the search far along the edge.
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

std::vector<TopoDS_Face> EdgeProbe::Faces() const {
  std::vector<TopoDS_Face> faces;
  faces.reserve(uses_.size());
  for (const EdgeUse& use : uses_) faces.push_back(use.face);
  return faces;
}

// Gives 1 where the oriented normal points against the view, -1 where it points along it, and 0
// where that is undecided. The early returns leave `inside` unset, so it may be used only when the
// result is not 0.
int EdgeProbe::FacingNear(const FaceSide& use, double t, gp_Pnt& inside) const {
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

}  // namespace vek::hidden_line
