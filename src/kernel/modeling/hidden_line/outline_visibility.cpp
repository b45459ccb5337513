/*
 * Cuts outlines where their visibility may change and labels each piece hidden or visible. Add
 * collects the stretches, Classify samples their images, gathers events, turns these into numbered
 * pieces and lets joined pieces vote, and PiecesOf reads the result. The steps communicate through
 * `outlines_` and `pieces_`, the piece records pointing into the former. So all stretches must be
 * added before Classify, which runs once, since sampling appends to what is already there.
 */
#include "modeling/hidden_line/outline_visibility.h"

#include <GeomAbs_CurveType.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vek::hidden_line {

int OutlineVisibility::Add(const Handle(Geom_Curve) & curve, double first, double last, std::vector<TopoDS_Face> faces,
                           const TopoDS_Vertex& at_first, const TopoDS_Vertex& at_last) {
  Outline outline;
  outline.curve = curve;
  outline.first = first;
  outline.last = last;
  // Must be read before the next line moves the faces away.
  outline.judged = !faces.empty();
  outline.faces = std::move(faces);
  outline.vertices[0] = at_first;
  outline.vertices[1] = at_last;
  outlines_.push_back(std::move(outline));
  return static_cast<int>(outlines_.size()) - 1;
}

// The order matters: the searches for events read the samples, the cuts need all events, and
// joining needs both the piece numbers and the final `quiet` flags.
void OutlineVisibility::Classify() {
  Sample();
  FindCrossings();
  FindEndsOnOutlines();
  FindCusps();
  CutIntoPieces();
  MeasurePieces();
  JoinAtQuietVertices();
  JudgeRuns();
}

// Neighbouring pieces with the same code are merged: cuts 0, 2, 5, 9 coded hidden, hidden, visible
// give 0 to 5 hidden and 5 to 9 visible. A stretch that is not judged has no cuts and yields an
// empty list.
std::vector<OutlineVisibility::Piece> OutlineVisibility::PiecesOf(int outline) const {
  const Outline& o = outlines_[outline];
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k + 1 < o.cuts.size(); ++k) {
    const Occlusion code = pieces_[o.piece + static_cast<int>(k)].code;
    if (!pieces.empty() && pieces.back().code == code) {
      pieces.back().last = o.cuts[k + 1];
    } else {
      pieces.push_back({o.cuts[k], o.cuts[k + 1], code});
    }
  }
  return pieces;
}

// With an eye, points 4 and 6 away have depths -4 and -6. Otherwise the division makes depth a
// true distance whatever the length of the direction: for direction (0, 0, -2), a point at z = 3
// has depth 3.
double OutlineVisibility::Depth(const Outline& o, double t) const {
  const gp_Pnt point = o.curve->Value(t);
  const View& view = screen_.GetView();
  if (screen_.IsConical()) return -point.Distance(view.eye);
  return -gp_Vec(point.XYZ()).Dot(view.direction) / view.direction.Magnitude();
}

// A central difference over a millionth of the range to each side, one-sided at the ends because
// the curve is not evaluated beyond them. The range must not be empty, or the divisor is zero.
gp_XY OutlineVisibility::Tangent(const Outline& o, double t) const {
  const double h = 1e-6 * (o.last - o.first);
  const double a = std::max(o.first, t - h), b = std::min(o.last, t + h);
  return (Image(o, b) - Image(o, a)) / (b - a);
}

void OutlineVisibility::Sample() {
  for (Outline& o : outlines_) {
    const bool straight = GeomAdaptor_Curve(o.curve, o.first, o.last).GetType() == GeomAbs_Line;
    const int n = straight ? 1 : kImageSamples;
    for (int k = 0; k <= n; ++k) {
      // The last sample takes the end parameter itself, so rounding cannot leave it short.
      const double t = k == n ? o.last : o.first + (o.last - o.first) * k / n;
      o.params.push_back(t);
      o.images.push_back(Image(o, t));
    }
  }
}

// Compares images, not parameters, so an inner point whose image falls on that of an end counts
// too.
bool OutlineVisibility::AtAnEnd(const Outline& o, double t) const {
  return (Image(o, t) - o.images.front()).Modulus() <= tolerance_ ||
         (Image(o, t) - o.images.back()).Modulus() <= tolerance_;
}

// With a tolerance of 0.01, a lead of 0.5 covers and one of -0.5 does not; a lead of 0.004 covers
// unless both points are at ends.
bool OutlineVisibility::Covers(int back, double t, int front, double u) const {
  const Outline &b = outlines_[back], &f = outlines_[front];
  const double nearer = Depth(f, u) - Depth(b, t);
  if (nearer < -tolerance_) return false;
  return nearer > tolerance_ || !(AtAnEnd(b, t) && AtAnEnd(f, u));
}

// Events are kept unsorted and may repeat; CutIntoPieces sorts and thins them.
void OutlineVisibility::NoteIfInFront(int back, double t, int front, double u) {
  Outline& b = outlines_[back];
  if (b.judged && Covers(back, t, front, u)) b.events.push_back(t);
}

void OutlineVisibility::FindCrossings() {
  std::vector<Segment> segments;
  for (int i = 0; i < static_cast<int>(outlines_.size()); ++i) {
    const Outline& o = outlines_[i];
    for (int k = 0; k + 1 < static_cast<int>(o.images.size()); ++k) {
      const gp_XY &p = o.images[k], &q = o.images[k + 1];
      // A segment seen end-on has no direction to cross with; FindEndsOnOutlines still examines
      // the ends of its outline.
      if ((q - p).Modulus() <= 1e-12 * size_) continue;
      segments.push_back(
          {i, k, std::min(p.X(), q.X()), std::max(p.X(), q.X()), std::min(p.Y(), q.Y()), std::max(p.Y(), q.Y())});
    }
  }
  // Sorting by the left edge lets the inner loop stop at the first segment that starts beyond the
  // right edge of `a`.
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.x0 < b.x0; });
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& a = segments[i];
    for (std::size_t j = i + 1; j < segments.size() && segments[j].x0 <= a.x1 + tolerance_; ++j) {
      const Segment& b = segments[j];
      if (b.y0 > a.y1 + tolerance_ || a.y0 > b.y1 + tolerance_) continue;
      // Neighbouring segments share a sample and would always meet there. Segments farther apart
      // are tested, so an outline can cross itself.
      if (a.outline == b.outline && std::abs(a.k - b.k) <= 1) continue;
      Cross(a, b);
    }
  }
}

void OutlineVisibility::Cross(const Segment& sa, const Segment& sb) {
  const Outline &a = outlines_[sa.outline], &b = outlines_[sb.outline];
  const gp_XY p = a.images[sa.k], r = a.images[sa.k + 1] - p;
  const gp_XY q = b.images[sb.k], w = b.images[sb.k + 1] - q;
  const double denominator = r.Crossed(w);
  if (std::abs(denominator) <= 1e-12 * r.Modulus() * w.Modulus()) return;  // parallel: the ends tell
  // Solves p + s r = q + v w. For p = (0, 0), r = (2, 0), q = (1, -1), w = (0, 2) the denominator
  // is 4 and both numerators are 2, so the segments cross at their middles, s = v = 0.5.
  const double s = (q - p).Crossed(w) / denominator, v = (q - p).Crossed(r) / denominator;
  // Keeps a crossing exactly at a sample from slipping between two segments by rounding. It may
  // then be found twice, which the cutting tolerates.
  constexpr double kSlack = 1e-9;
  if (s < -kSlack || s > 1 + kSlack || v < -kSlack || v > 1 + kSlack) return;
  double t = a.params[sa.k] + std::clamp(s, 0.0, 1.0) * (a.params[sa.k + 1] - a.params[sa.k]);
  double u = b.params[sb.k] + std::clamp(v, 0.0, 1.0) * (b.params[sb.k + 1] - b.params[sb.k]);
  RefineCrossing(a, b, t, u);
  // Tried both ways round: normally only the outline behind gets the event, but where the two meet
  // in space away from their ends both do.
  NoteIfInFront(sa.outline, t, sb.outline, u);
  NoteIfInFront(sb.outline, u, sa.outline, t);
}

void OutlineVisibility::RefineCrossing(const Outline& a, const Outline& b, double& t, double& u) const {
  double t1 = t, u1 = u;
  for (int step = 0; step < kRefinements; ++step) {
    const gp_XY f = Image(a, t1) - Image(b, u1);
    if (f.Modulus() <= 1e-3 * tolerance_) break;
    const gp_XY da = Tangent(a, t1), db = Tangent(b, u1);
    // Cramer's rule: with da = (1, 0), db = (0, 1) and f = (-0.5, 0.25), det is -1 and the step is
    // dt = 0.5, du = 0.25.
    const double det = -da.Crossed(db);  // of the matrix [da, -db]
    // Parallel tangents give no step; returning here also drops the progress of earlier steps,
    // leaving `t` and `u` as they came in.
    if (std::abs(det) <= 1e-300) return;
    // Solve da dt - db du = -f.
    const double dt = (-f).Crossed(-db) / det, du = da.Crossed(-f) / det;
    t1 = std::clamp(t1 + dt, a.first, a.last);
    u1 = std::clamp(u1 + du, b.first, b.last);
  }
  // Accepts the refined pair only if its images are at least as close as those of the estimate.
  if ((Image(a, t1) - Image(b, u1)).Modulus() <= (Image(a, t) - Image(b, u)).Modulus()) {
    t = t1;
    u = u1;
  }
}

std::pair<double, double> OutlineVisibility::Nearest(const Outline& o, const gp_XY& point) const {
  double best = std::numeric_limits<double>::infinity(), at = o.first;
  for (std::size_t k = 0; k + 1 < o.images.size(); ++k) {
    const gp_XY p = o.images[k], r = o.images[k + 1] - p;
    const double length2 = r.SquareModulus();
    // A segment without length is represented by its first sample, avoiding a division by zero.
    const double s = length2 > 0 ? std::clamp((point - p).Dot(r) / length2, 0.0, 1.0) : 0.0;
    const double distance = (p + s * r - point).Modulus();
    if (distance < best) {
      best = distance;
      at = o.params[k] + s * (o.params[k + 1] - o.params[k]);
    }
  }
  // Each step projects the remaining offset on the tangent and moves the parameter by that amount.
  // The search stays near the best chord, so it finds a local minimum there.
  for (int step = 0; step < kRefinements; ++step) {
    const gp_XY d = Tangent(o, at);
    const double length2 = d.SquareModulus();
    if (!(length2 > 0)) break;
    at = std::clamp(at + (point - Image(o, at)).Dot(d) / length2, o.first, o.last);
  }
  return {(Image(o, at) - point).Modulus(), at};
}

void OutlineVisibility::FindEndsOnOutlines() {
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
        // An end is trivially nearest to itself. Another place on the same outline still counts.
        if (j == i && std::abs(u - t) <= 1e-9 * (o.last - o.first)) continue;
        // An end touching the middle of another outline in space has equal depth but is not at an
        // end of both, so it cuts the other outline here and loses its own quiet below.
        NoteIfInFront(j, u, i, t);
        if (Covers(i, t, j, u)) o.quiet[end] = false;
      }
    }
  }
}

bool OutlineVisibility::BoxNear(const Outline& o, const gp_XY& point) const {
  double x0 = o.images.front().X(), x1 = x0, y0 = o.images.front().Y(), y1 = y0;
  for (const gp_XY& p : o.images) {
    x0 = std::min(x0, p.X()), x1 = std::max(x1, p.X()), y0 = std::min(y0, p.Y()), y1 = std::max(y1, p.Y());
  }
  // The curve may bulge past its samples' box.
  const double slack = tolerance_ + 0.1 * std::max(x1 - x0, y1 - y0);
  return point.X() >= x0 - slack && point.X() <= x1 + slack && point.Y() >= y0 - slack && point.Y() <= y1 + slack;
}

// A straight stretch has only two samples and so never enters the inner loop.
void OutlineVisibility::FindCusps() {
  for (Outline& o : outlines_) {
    if (!o.judged) continue;
    for (std::size_t k = 0; k + 2 < o.images.size(); ++k) {
      const gp_XY d0 = o.images[k + 1] - o.images[k], d1 = o.images[k + 2] - o.images[k + 1];
      // A negative product means that successive chords turn by more than a right angle.
      if (!(d0.Dot(d1) < 0)) continue;
      // The cusp is where the image goes farthest along its direction before the turn.
      double low = o.params[k], high = o.params[k + 2];
      // A ternary search: the extent along `d0` rises up to the cusp and falls after it, so the
      // third beyond the lower value can be dropped. Sixty steps shrink the interval to about
      // 3e-11 of its width.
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

void OutlineVisibility::CutIntoPieces() {
  int next = 0;
  for (Outline& o : outlines_) {
    if (!o.judged) continue;
    std::sort(o.events.begin(), o.events.end());
    o.cuts = {o.first};
    for (double t : o.events) {
      // Drops repeated events and those whose image has not moved beyond the tolerance since the
      // last cut. With a tolerance of 0.01, events imaged 3, 3.004 and 7 along a line from 0 leave
      // cuts at 3 and 7.
      if ((Image(o, t) - Image(o, o.cuts.back())).Modulus() > tolerance_ && t > o.cuts.back()) o.cuts.push_back(t);
    }
    // An event at an end makes that end no quiet vertex.
    if (o.cuts.size() > 1 && (Image(o, o.cuts[1]) - Image(o, o.first)).Modulus() <= tolerance_) o.quiet[0] = false;
    // On a closed stretch both ends have the same image, so the half-range test tells which one an
    // event belongs to: on 0 to 10, an event at 9.999 disturbs only the last end.
    for (double t : o.events) {
      if ((Image(o, t) - Image(o, o.first)).Modulus() <= tolerance_ && t - o.first < 0.5 * (o.last - o.first))
        o.quiet[0] = false;
      if ((Image(o, t) - Image(o, o.last)).Modulus() <= tolerance_ && o.last - t < 0.5 * (o.last - o.first))
        o.quiet[1] = false;
    }
    while (o.cuts.size() > 1 && (Image(o, o.last) - Image(o, o.cuts.back())).Modulus() <= tolerance_) o.cuts.pop_back();
    // Cuts too close to the end were removed above, but the first always stays, so each judged
    // stretch has at least one piece.
    o.cuts.push_back(o.last);
    o.piece = next;
    // Pieces are numbered consecutively across stretches: 4 cuts followed by 2 give pieces 0 to 2
    // and then 3.
    next += static_cast<int>(o.cuts.size()) - 1;
  }
  pieces_.assign(next, PieceRecord());
  // Each piece starts as a run of its own.
  for (int k = 0; k < next; ++k) pieces_[k].parent = k;
}

void OutlineVisibility::MeasurePieces() {
  for (Outline& o : outlines_) {
    if (!o.judged) continue;
    for (std::size_t k = 0; k + 1 < o.cuts.size(); ++k) {
      const double a = o.cuts[k], b = o.cuts[k + 1];
      const int piece = o.piece + static_cast<int>(k);
      PieceRecord& record = pieces_[piece];
      // Points into `outlines_`, which must not grow from here on.
      record.outline = &o;
      record.first = a;
      record.last = b;
      double length = 0;
      // The length is approximated by eight chords, evenly spaced in the parameter.
      constexpr int kSteps = 8;
      for (int step = 0; step < kSteps; ++step)
        length += (Image(o, a + (b - a) * (step + 1) / kSteps) - Image(o, a + (b - a) * step / kSteps)).Modulus();
      record.weight = length;
    }
  }
}

void OutlineVisibility::JoinAtQuietVertices() {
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
  // Finds the representative of a group, shortening the path as it goes.
  const auto root = [&](int k) {
    while (group[k] != k) k = group[k] = group[group[k]];
    return k;
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = i + 1; j < order.size() && ends[order[j]].point.X() - ends[order[i]].point.X() <= tolerance_;
         ++j) {
      // Grouping is by distance in space and is transitive: ends in a chain, each within the
      // tolerance of the next, form one vertex.
      if (ends[order[i]].point.Distance(ends[order[j]].point) <= tolerance_) group[root(order[i])] = root(order[j]);
    }
  }
  std::vector<std::vector<int>> members(ends.size());
  for (std::size_t k = 0; k < ends.size(); ++k) members[root(static_cast<int>(k))].push_back(static_cast<int>(k));
  for (const std::vector<int>& vertex : members) {
    // A third end, even of a stretch that is not judged, makes the vertex a branching where
    // visibility may change. The two ends may belong to one closed stretch, whose first and last
    // pieces are then joined.
    if (vertex.size() != 2) continue;
    const End &a = ends[vertex[0]], &b = ends[vertex[1]];
    const Outline &oa = outlines_[a.outline], &ob = outlines_[b.outline];
    if (!oa.judged || !ob.judged || !oa.quiet[a.end] || !ob.quiet[b.end]) continue;
    // The images leave the vertex the same way: a cusp at it, or one just inside a stretch, where the image turns
    // back before its first sample.
    const gp_XY ta = Tangent(oa, a.end == 0 ? oa.first : oa.last) * (a.end == 0 ? 1 : -1);
    const gp_XY tb = Tangent(ob, b.end == 0 ? ob.first : ob.last) * (b.end == 0 ? 1 : -1);
    // Both tangents point into their stretches, so a smooth passage gives a cosine near -1 and a
    // cusp one near 1.
    if (ta.Modulus() > 0 && tb.Modulus() > 0 && ta.Dot(tb) > kCuspCosine * ta.Modulus() * tb.Modulus()) continue;
    const gp_XY ca = Chord(oa, a.end), cb = Chord(ob, b.end);
    if (ca.Dot(cb) > kTurnBack * ca.Modulus() * cb.Modulus()) continue;
    // The faces round the vertex may hide one stretch as it leaves it and not the other.
    if (!oa.vertices[a.end].IsNull() && !ob.vertices[b.end].IsNull()) {
      // The ends may carry two distinct vertices at one place, so the faces of both are gathered,
      // each once whatever its orientation.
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
    // The piece touching the end: with 4 cuts the last of the three pieces has offset 4 - 2 = 2.
    const int pa = a.end == 0 ? oa.piece : oa.piece + static_cast<int>(oa.cuts.size()) - 2;
    const int pb = b.end == 0 ? ob.piece : ob.piece + static_cast<int>(ob.cuts.size()) - 2;
    // Linking roots merges whole runs; if both already share a root, nothing changes.
    pieces_[RootOf(pa)].parent = RootOf(pb);
  }
}

gp_XY OutlineVisibility::Chord(const Outline& o, int end) const {
  // A quarter of the sample spacing, 1/128 of the range. Either end steps inwards, so chords of
  // two stretches can be compared directly.
  const double step = (o.last - o.first) / (4 * kImageSamples);
  return end == 0 ? Image(o, o.first + step) - Image(o, o.first) : Image(o, o.last - step) - Image(o, o.last);
}

bool OutlineVisibility::HiddenLeaving(const Outline& o, int end, const std::vector<TopoDS_Face>& round) {
  const double t0 = end == 0 ? o.first : o.last;
  const double speed = Tangent(o, t0).Modulus();
  double step = 0.01 * (o.last - o.first);
  // Dividing by the speed turns a length in the image into a parameter step: for size 100 and
  // speed 2 it is 0.005. Where the speed is zero, one hundredth of the range remains.
  if (speed > 0) step = std::min(step, kLeaving * size_ / speed);
  const gp_Pnt point = o.curve->Value(end == 0 ? t0 + step : t0 - step);
  const View& view = screen_.GetView();
  const gp_Dir toward = screen_.IsConical() ? gp_Dir(gp_Vec(point, view.eye)) : gp_Dir(-view.direction);
  // No face beyond the eye can hide the point; without an eye, a distance far larger than the
  // scene stands for infinity.
  const double reach = screen_.IsConical() ? point.Distance(view.eye) : 1e6 * size_;
  for (const TopoDS_Face& face : round) {
    // The stretch lies on its own faces, which the ray would touch at its start.
    if (std::any_of(o.faces.begin(), o.faces.end(), [&](const TopoDS_Face& own) { return own.IsSame(face); })) continue;
    const int number = rays_.IndexOf(face);
    if (number >= 0) {
      if (rays_.Meets(number, gp_Lin(point, toward), 1e-7 * size_, reach)) return true;
      continue;
    }
    // Faces that `rays_` has no number for get an intersector for this one test.
    IntCurvesFace_Intersector intersector(face, 1e-9 * size_);
    intersector.Perform(gp_Lin(point, toward), 1e-7 * size_, reach);
    if (intersector.IsDone() && intersector.NbPnt() > 0) return true;
  }
  return false;
}

void OutlineVisibility::JudgeRuns() {
  std::vector<std::vector<int>> runs(pieces_.size());
  for (int piece = 0; piece < static_cast<int>(pieces_.size()); ++piece) runs[RootOf(piece)].push_back(piece);
  for (std::vector<int>& run : runs) {
    if (run.empty()) continue;
    double total = 0;
    for (const int piece : run) total += pieces_[piece].weight;
    // A run without measurable length cannot vote by weight, so all its pieces are judged and
    // counted.
    const bool by_length = total > 1e-9 * size_;
    std::vector<int> order = run;
    if (by_length) {
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return pieces_[a].weight > pieces_[b].weight; });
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
      // Stops when the pieces left could not turn the result: with weights 6, 3 and 1, a hidden
      // first piece already outweighs the remaining 4, and one line of sight settles the run.
      if (hidden > visible + left + margin || visible > hidden + left + margin) {
        is_hidden = hidden > visible;
        judged_all = false;
        break;
      }
    }
    // Summed again in the order of the run, so that the rounding does not depend on the order of
    // judging. A tie counts as visible.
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
    // Every piece takes the run's code, including those whose own verdict differs or was never
    // sought.
    for (const int piece : run) pieces_[piece].code = is_hidden ? Occlusion::kHidden : Occlusion::kVisible;
  }
}

Occlusion OutlineVisibility::Judge(const PieceRecord& piece) {
  // The middle is taken in the parameter, not in the length of the image.
  return rays_.Sees(piece.outline->curve->Value((piece.first + piece.last) / 2), &piece.outline->faces);
}

int OutlineVisibility::RootOf(int piece) const {
  while (pieces_[piece].parent != piece) piece = pieces_[piece].parent;
  return piece;
}

}  // namespace vek::hidden_line
