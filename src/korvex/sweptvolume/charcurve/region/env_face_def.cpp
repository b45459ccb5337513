#include "sweptvolume/charcurve/region/env_face_def.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/hidden_line/reflect_lines.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <tuple>
#include <vector>

#include "sweptvolume/charcurve/region/boundary_curves.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/envelope_surfaces.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/charcurve/region/region_switches.h"
#include "sweptvolume/charcurve/region/saddle_runs.h"
#include "sweptvolume/charcurve/region/traced_char_curve.h"
#include "sweptvolume/charcurve/region/trim_boundary.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

/// A propagation is carried on from where its sweep boundaries stopped at most this many times.
constexpr int kMaxRepropagations = 4;

/// "VSWP_TRIMMED_SURFACE" set to a value other than 1: envelope surfaces that are not planar stay untrimmed.
bool LeavesUntrimmed() {
  const std::optional<int> trimmed = VswpIntegerSwitch("VSWP_TRIMMED_SURFACE");
  return trimmed && *trimmed != 1;
}

void DeletePropagation(NoxVswpEnvFaceDef* head) {
  while (head) {
    NoxVswpEnvFaceDef* next = head->next;
    delete head;
    head = next;
  }
}

/// Inserts a straight p-line wherever two consecutive elements of the ring do not meet on the envelope surface.
void FillBoundaryGaps(NoxVswpEnvFaceDef& def, VekGeoFactory& factory) {
  const double r = factory.GetResolution();
  NoxVswpTrimBoundaryCurve* first = def.ring;
  NoxVswpTrimBoundaryCurve* e = first;
  const bool composite_surface = VekCast<VekNurbsSurface>(def.surface) != nullptr;
  do {
    NoxVswpTrimBoundaryCurve* f = e->next;
    const VekSurParam p_uv = e->GetEndSurfaceParam(def.orientation != 1);
    const VekSurParam q_uv = f->GetEndSurfaceParam(def.orientation == 1);
    const double g = (def.surface->EvalPoint(p_uv) - def.surface->EvalPoint(q_uv)).SquareNorm();
    if (g > r * r) {
      char text[160];
      VswpTrace(2, "\t\tGap in sweep boundary :\n");
      std::snprintf(text, sizeof text, "\t\tPrev point %f %lf \t\tNext point %lf %lf\n", p_uv.u, p_uv.v, q_uv.u,
                    q_uv.v);
      VswpTrace(2, text);
      std::snprintf(text, sizeof text, "\t\tObject space gap : %.15f\n", std::sqrt(g));
      VswpTrace(2, text);
      if ((composite_surface && g > 0.1) || (!composite_surface && g > r)) {
        std::snprintf(text, sizeof text, "\t\tHigh gap in envelope trimming boundary : %lf.", std::sqrt(g));
        VswpTrace(0, text + VswpRunSuffix());
        ThrowRegionFailure("a gap in an envelope trimming boundary is too wide to fill");
      }
      auto* filler = new NoxVswpTrimBoundaryCurve();
      filler->kind = e->kind;
      filler->orientation = def.orientation;
      filler->type = NoxVswpTrimBoundaryCurve::kGapFiller;
      filler->curve = def.orientation == 1 ? factory.CreatePLine(*def.surface, p_uv, q_uv)
                                           : factory.CreatePLine(*def.surface, q_uv, p_uv);
      filler->limits = filler->curve->GetLimits();
      filler->next = f;
      e->next = filler;
      e = filler;
    }
    e = e->next;
  } while (e != first);
}

/// The definitions of one interval: one per segment under a uniform motion.
NoxVswpEnvFaceDef* CreateEnvFaceDefs(const NoxVswpCharSegChain& chain, const VekMathInterval& interval,
                                     const VswpAxisymBodyDef& definition, const VekBodyMotionImpl& motion,
                                     double range_factor, VekGeoFactory& factory) {
  NoxVswpEnvFaceDef* head = nullptr;
  NoxVswpEnvFaceDef* tail = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    if (!motion.IsUniformMotion()) {
      // One composite surface over the whole chain, integrated from the interval's start.
      head = new NoxVswpEnvFaceDef(&chain, interval.low);
      head->composite = true;
      head->surface = NoxVswpCreateCompositeEnvelopeSurface(chain, definition, motion, interval, interval.low,
                                                            range_factor, true, factory, head->orientation);
      if (!head->surface) ThrowRegionFailure("a chain has no composite envelope surface");
      if (!LeavesUntrimmed() || VekCast<VekPlane>(head->surface)) {
        head->ring = NoxVswpCreateCompositeTrimBoundary(chain, *head->surface, head->orientation, true, definition,
                                                        motion, interval, head->start_samples, head->start_status,
                                                        head->end_samples, head->end_status, factory);
      }
      return;
    }
    const int n = chain.GetNbSegments();
    for (int i = 0; i < n; ++i) {
      auto* def = new NoxVswpEnvFaceDef(&chain, interval.low);
      if (tail) {
        tail->next_propagation = def;
      } else {
        head = def;
      }
      tail = def;
      def->composite = false;
      def->surface = NoxVswpCreateUniformEnvelopeSurface(chain, i, motion, factory, def->orientation, interval);
      if (!def->surface) ThrowRegionFailure("a characteristic segment has no envelope surface");
      if (!LeavesUntrimmed() || VekCast<VekPlane>(def->surface)) {
        def->ring = NoxVswpCreateTrimBoundary(chain, i, *def->surface, def->orientation, motion, interval,
                                              def->start_status, def->end_status, factory);
        if (!def->ring) ThrowRegionFailure("an envelope surface has no trimming boundary");
      }
    }
  });
  if (error) {
    NoxVswpDeleteEnvFaceDefs(head);
    error->Throw();
  }
  return head;
}

/// What one propagation makes for its re-propagations and frees at its end: the chains seeded on moved progenitor
/// surfaces, and the geometry made for them.
struct RepropagationScratch {
  explicit RepropagationScratch(VekGeoFactory& f) : factory(f) {}
  ~RepropagationScratch() {
    for (NoxVswpCharSegChain* chain : chains) delete chain;
    // The newest first: a transferred p-curve goes before the surface that it lies on.
    for (auto it = geometry.rbegin(); it != geometry.rend(); ++it) factory.Remove(*it);
  }
  RepropagationScratch(const RepropagationScratch&) = delete;
  RepropagationScratch& operator=(const RepropagationScratch&) = delete;

  VekGeoFactory& factory;
  std::vector<NoxVswpCharSegChain*> chains;
  std::vector<const VekGeometry*> geometry;
};

void TraceLimits(const char* label, const VekSurLimits& limits) {
  char text[160];
  std::snprintf(text, sizeof text, "\t\t%s %lf %lf %lf %lf.\n", label, limits.u.low, limits.u.high, limits.v.low,
                limits.v.high);
  VswpTrace(3, text);
}

}  // namespace

NoxVswpMovedProgenitor CreateMovedProgenitorSurface(const NoxVswpEnvFaceDef& def, const VekMathTransformation& relative,
                                                    VekGeoFactory& factory, bool recentre) {
  const NoxVswpCharSegChain& chain = *def.chain;
  const VekMathInterval reached = def.GetTimeRange();
  const double eps2 = factory.GetTolerance().SmallLength();
  // The samples are recorded in the parameters of the chain's own surface.
  VekSurLimits total = chain.limits;
  std::optional<VekSurLimits> end_box;
  bool both = true;
  for (const NoxVswpBndrySamples* samples : {&def.start_samples, &def.end_samples}) {
    const NoxVswpBndrySample* last = nullptr;
    for (const NoxVswpBndrySample& sample : *samples) {
      total = total.Union(sample.uv);
      if (sample.t > reached.low - eps2 && sample.t < reached.high + eps2) last = &sample;
    }
    if (!last) {
      both = false;
    } else {
      const VekSurLimits point = VekSurLimits::Between(last->uv, last->uv);
      end_box = end_box ? end_box->Union(point) : point;
    }
  }
  if (!both) {
    VswpTrace(0, "\t\tPrevious progenitor limits empty.\n");
    end_box = total;
  }
  return NoxVswpMoveProgenitorSurface(*chain.surface, total, *end_box, relative, factory, recentre);
}

NoxVswpMovedProgenitor NoxVswpMoveProgenitorSurface(const VekSurface& surface, VekSurLimits total,
                                                    const VekSurLimits& used, const VekMathTransformation& relative,
                                                    VekGeoFactory& factory, bool recentre) {
  NoxVswpMovedProgenitor moved;
  if (const auto* plane = VekCast<VekPlane>(&surface)) {
    moved.surface = factory.CreatePlane(relative.ApplyToPlane(plane->GetMathPlane()));
  } else if (const auto* elementary = VekCast<VekElementarySurface>(&surface)) {
    VekMathAxis axis = relative.ApplyToAxis(elementary->GetAxis());
    if (recentre) {
      // u = R angle about the axis: the middle of the used u range goes to R pi, away from the seam.
      const double r = elementary->GetScale(VekSurDirection::kU);
      const double theta = (used.u.low + used.u.high) / 2 / r + std::numbers::pi;
      axis = VekMathTransformation::Rotation(VekMathLine(axis.GetOrigin(), axis.GetThirdDirection()), theta)
                 .ApplyToAxis(axis);
      const double delta = r * std::numbers::pi - (used.u.high - used.u.low) / 2 - used.u.low;
      moved.recentring.origin = {delta, 0};
      total.u = {total.u.low + delta, total.u.high + delta};
    }
    if (const auto* cylinder = VekCast<VekCylinder>(&surface)) {
      moved.surface = factory.CreateCylinder(axis, cylinder->GetRadius(), surface.GetLimits().v);
    } else if (const auto* cone = VekCast<VekCone>(&surface)) {
      moved.surface = factory.CreateCone(axis, cone->GetRadius(), cone->GetHalfAngle(), surface.GetLimits().v);
    } else if (const auto* sphere = VekCast<VekSphere>(&surface)) {
      moved.surface = factory.CreateSphere(axis, sphere->GetRadius());
    } else if (const auto* torus = VekCast<VekTorus>(&surface)) {
      moved.surface = factory.CreateTorus(axis, torus->GetMajorRadius(), torus->GetMinorRadius());
    }
    // The new surface must have the parameters of the old one, moved.
    const auto* made = VekCast<VekElementarySurface>(moved.surface);
    if (made && (made->GetScale(VekSurDirection::kU) != elementary->GetScale(VekSurDirection::kU) ||
                 made->GetScale(VekSurDirection::kV) != elementary->GetScale(VekSurDirection::kV))) {
      factory.Remove(moved.surface);
      moved.surface = nullptr;
    }
  }
  if (!moved.surface) ThrowRegionFailure("a progenitor surface of this kind cannot be moved for re-propagation");
  const VekSurLimits max = moved.surface->GetMaxLimits();
  VekSurLimits widened{{total.u.At(-0.8), total.u.At(1.8)}, {total.v.At(-0.8), total.v.At(1.8)}};
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    // In a periodic direction the range may straddle the seam, so that the curve can leave the used range across
    // it; a range that would span more than a period is the period about the used range's middle.
    const std::optional<double> period = moved.surface->GetPeriod(direction);
    if (!period) {
      widened[direction] = widened[direction].Intersection(max[direction]);
    } else if (widened[direction].Span() >= *period) {
      const double middle = total[direction].At(0.5);
      widened[direction] = {middle - *period / 2, middle + *period / 2};
    }
  }
  moved.surface->SetLimits(widened);
  TraceLimits("Previous progenitor limits", total);
  TraceLimits("New progenitor limits", moved.surface->GetLimits());
  TraceLimits("Max progenitor limits", max);
  return moved;
}

NoxVswpCharSegPoint* NoxVswpEnvFaceDef::CreateBoundaryEndPoint(VekSurface& moved, bool at_start,
                                                               const NoxVswpTrimBoundaryCurve* boundary,
                                                               double fallback_time, const VekSurParamMap& recentring,
                                                               double tolerance,
                                                               std::vector<const VekGeometry*>& temporary) const {
  const NoxVswpCharSegChain& old = *chain;
  const int i = at_start ? 0 : old.GetNbSegments() - 1;
  VekCrvLimits range;
  double w = 0;
  const VekPCurve* neighbour = old.GetEndNeighbour(at_start, i, range, w);
  // The neighbour p-curve follows the surface's move with the same shift of u as the end point.
  VekPCurve* transferred = nullptr;
  if (neighbour) {
    transferred = neighbour->CopyOnto(moved, recentring);
    if (!transferred) ThrowRegionFailure("a bounding curve cannot be carried onto the moved progenitor surface");
    temporary.push_back(transferred);
  }
  const double t = boundary ? boundary->GetEndParameter(at_start == (orientation == 1)) : fallback_time;
  const NoxVswpBndrySamples& samples = at_start ? start_samples : end_samples;
  for (size_t k = 0; k + 1 < samples.size(); ++k) {
    const NoxVswpBndrySample& a = samples[k];
    const NoxVswpBndrySample& b = samples[k + 1];
    if (!(a.t - tolerance < t && t < b.t + tolerance && a.t + tolerance < b.t)) continue;
    const double lambda = (t - a.t) / (b.t - a.t);
    const VekSurParam uv = recentring.Map(a.uv + (b.uv - a.uv) * lambda);
    auto* point = new NoxVswpCharSegPoint();
    point->position = moved.EvalPoint(uv);
    point->u = uv.u;
    point->v = uv.v;
    point->w = a.w + (b.w - a.w) * lambda;
    point->neighbour = transferred;
    point->neighbour_low = range.low;
    point->neighbour_high = range.high;
    return point;
  }
  ThrowRegionFailure("no sweep-boundary sample brackets the time that the boundary reached");
}

double NoxVswpProjectPointOnCharSeg(const VekCurve& curve, const VekMathPoint& point, double& parameter,
                                    VekGeoFactory& factory) {
  const std::vector<VekCurveFoot> feet = VekCreateProjection(point, curve, curve.GetLimits());
  if (feet.empty()) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "\t\tFailed to find previous boundary end on new characteristic curve\n"
                  "\t\tPrevious Point : [ %lf, %lf, %lf ]\n",
                  point.x, point.y, point.z);
    VswpTrace(3, text);
    return -1;
  }
  // The nearest foot comes first.
  parameter = feet.front().param;
  const double squared = feet.front().distance * feet.front().distance;
  if (feet.front().distance > factory.GetResolution()) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "\t\tUnexpected high previous boundary end projection error.\n"
                  "\t\tPrevious Point : [ %lf, %lf, %lf ] Error : %lf\n",
                  point.x, point.y, point.z, squared);
    VswpTrace(3, text);
  }
  return squared;
}

namespace {

void DeleteSegments(NoxVswpCharSeg* head) {
  for (NoxVswpCharSeg* segment = head; segment;) {
    NoxVswpCharSeg* next = segment->next == head ? nullptr : segment->next;
    delete segment;
    segment = next;
  }
}

/// A copy of a point record.
NoxVswpCharSegPoint* CopyPoint(const NoxVswpCharSegPoint& point) { return new NoxVswpCharSegPoint(point); }

/// The surface parameters of a segment's curve at `t` with their first and second derivatives along the segment's
/// direction.
VekPCrvEvalResult AlongSegment(const NoxVswpCharSeg& segment, double t) {
  VekPCrvEvalResult at = segment.curve->EvalUV(t, 2);
  if (segment.orientation != 1) at.d1 = {-at.d1.u, -at.d1.v};
  return at;
}

/// One segment for two consecutive ones that continue each other in the surface's parameters, on a quintic Hermite
/// p-curve through samples of both, on the chained parameter; it runs with its curve from the first's start to the
/// second's end. Null when they do not continue each other there (a pole or a seam between them, or a kink).
NoxVswpCharSeg* JoinSegments(const NoxVswpCharSeg& first, const NoxVswpCharSeg& second, VekGeoFactory& factory,
                             double tolerance, std::vector<const VekGeometry*>& temporary) {
  const auto start_of = [](const NoxVswpCharSeg& s) { return s.orientation == 1 ? s.low : s.high; };
  const auto end_of = [](const NoxVswpCharSeg& s) { return s.orientation == 1 ? s.high : s.low; };
  const VekPCrvEvalResult joint_in = AlongSegment(first, end_of(first));
  const VekPCrvEvalResult joint_out = AlongSegment(second, start_of(second));
  const double gap = std::hypot(joint_in.point.u - joint_out.point.u, joint_in.point.v - joint_out.point.v);
  const double speed_in = std::hypot(joint_in.d1.u, joint_in.d1.v);
  const double speed_out = std::hypot(joint_out.d1.u, joint_out.d1.v);
  const double jump = std::hypot(joint_in.d1.u - joint_out.d1.u, joint_in.d1.v - joint_out.d1.v);
  if (&first.curve->GetSurface() != &second.curve->GetSurface() || gap > tolerance || !(speed_in > 0) ||
      jump > 1e-3 * std::max(speed_in, speed_out)) {
    return nullptr;
  }
  // Each part is sampled at its ends and at sixteenths between, so that the interpolant stays within far less than
  // the resolution of a part that is not itself a polynomial in the parameters.
  constexpr int kSteps = 16;
  std::vector<VekPHermiteNode> nodes;
  double chained = 0;
  for (const NoxVswpCharSeg* part : {&first, &second}) {
    const double from = start_of(*part);
    const double to = end_of(*part);
    for (int k = part == &first ? 0 : 1; k <= kSteps; ++k) {
      const double t = from + (to - from) * k / kSteps;
      const VekPCrvEvalResult at = AlongSegment(*part, t);
      nodes.push_back({chained + std::abs(t - from), at.point, at.d1, at.d2});
    }
    chained += std::abs(to - from);
  }
  VekPNurbs* curve = nullptr;
  const VekRef<VekError> error =
      VekCatch([&] { curve = VekCreateHermitePCurve(factory, first.curve->GetSurface(), nodes); });
  if (error || !curve) return nullptr;
  temporary.push_back(curve);
  const VekCrvLimits limits = curve->GetLimits();
  NoxVswpCharSegPoint* start = CopyPoint(*first.start);
  NoxVswpCharSegPoint* end = CopyPoint(*second.end);
  start->t = limits.low;
  end->t = limits.high;
  return new NoxVswpCharSeg(curve, limits, 1, start, end);
}

}  // namespace

NoxVswpCharSeg* NoxVswpCreateSeededCharCurve(VekSurface& surface, short orientation, const VekMathVector& linear,
                                             const VekMathVector& angular, NoxVswpCharSegPoint* p1,
                                             NoxVswpCharSegPoint* p2, VekGeoFactory& factory, double tolerance,
                                             std::vector<const VekGeometry*>& temporary) {
  if (!p1 || !p2) ThrowRegionFailure("a seeded characteristic curve needs both boundary ends");
  const double r = factory.GetResolution();
  const double eps2 = factory.GetTolerance().SmallLength();
  std::vector<NoxVswpCharSeg*> heads;
  const auto free_all = [&] {
    for (NoxVswpCharSeg* head : heads) DeleteSegments(head);
    heads.clear();
  };
  try {
    const std::vector<VekSweepCharacteristicPiece> pieces =
        VekCreateSweepCharacteristicCurve(factory, surface, linear, angular, {{p1->u, p1->v}, {p2->u, p2->v}});
    for (const VekSweepCharacteristicPiece& piece : pieces) temporary.push_back(piece.curve);
    for (const VekSweepCharacteristicPiece& piece : pieces) {
      // A chain runs as the ingress zone's free boundary is walked: with the zone, the side that the motion leaves
      // behind, on its right seen from outside the tool. A piece of orientation 1 has that side on its left seen
      // from where its surface's normal points, which is outside when the chain's orientation is 1.
      const short sense = (orientation == 1) == (piece.orientation == 1) ? -1 : 1;
      auto* segment = new NoxVswpCharSeg(piece.curve, piece.curve->GetLimits(), sense, nullptr, nullptr);
      bool linked = false;
      for (NoxVswpCharSeg*& head : heads) {
        if (NoxVswpLinkCharSegments(head, segment, tolerance)) {
          linked = true;
          break;
        }
      }
      if (!linked) heads.push_back(segment);
    }
    // One pass merges the chains that meet.
    for (size_t i = 0; i < heads.size(); ++i) {
      for (size_t j = i + 1; j < heads.size(); ++j) {
        if (NoxVswpLinkCharSegments(heads[j], heads[i], tolerance)) {
          heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(i));
          --i;
          break;
        }
      }
    }
  } catch (...) {
    free_all();
    delete p1;
    delete p2;
    throw;
  }
  const auto fail = [&](const char* why) {
    free_all();
    delete p1;
    delete p2;
    ThrowRegionFailure(why);
  };
  if (heads.size() != 1) {
    char text[120];
    std::snprintf(text, sizeof text, "\t\tFailed to create seeded characteristic curve. Num segments %d.\n",
                  static_cast<int>(heads.size()));
    VswpTrace(0, text);
    fail("the seeded characteristic curve is not one chain");
  }
  // The segment that each boundary end lies on, nearest first.
  NoxVswpCharSeg* head = heads.front();
  NoxVswpCharSeg* s1 = nullptr;
  NoxVswpCharSeg* s2 = nullptr;
  double best1 = 0;
  double best2 = 0;
  for (NoxVswpCharSeg* segment = head; segment; segment = segment->next == head ? nullptr : segment->next) {
    for (auto [point, best, found] : {std::tuple{p1, &best1, &s1}, std::tuple{p2, &best2, &s2}}) {
      double t = 0;
      const double squared = NoxVswpProjectPointOnCharSeg(*segment->curve, point->position, t, factory);
      if (squared > -tolerance && (!*found || squared < *best)) {
        *found = segment;
        *best = squared;
        point->t = t;
      }
    }
  }
  if (!s1 || !s2) {
    VswpTrace(0, "\t\tFailed to find previous boundary end on new characteristic curve\n");
    fail("a boundary end is not on the seeded characteristic curve");
  }
  // The chain runs from s1 to s2, round the seam of a closed chain: the other segments go.
  std::vector<NoxVswpCharSeg*> order;
  for (NoxVswpCharSeg* segment = head; segment; segment = segment->next == head ? nullptr : segment->next) {
    order.push_back(segment);
  }
  const auto start_of = [](const NoxVswpCharSeg& s) { return s.curve->EvalPoint(s.orientation == 1 ? s.low : s.high); };
  const auto end_of = [](const NoxVswpCharSeg& s) { return s.curve->EvalPoint(s.orientation == 1 ? s.high : s.low); };
  const size_t n = order.size();
  // Linking puts each piece after or before the others and never closes the ring: pieces that come back to the
  // first make a closed chain, whose kept part may run round its seam.
  const bool closed =
      order.back()->next == head || (n > 1 && end_of(*order.back()).DistanceTo(start_of(*head)) < tolerance);
  const auto index_of = [&](const NoxVswpCharSeg* s) {
    return static_cast<size_t>(std::find(order.begin(), order.end(), s) - order.begin());
  };
  size_t i1 = index_of(s1);
  size_t i2 = index_of(s2);
  // An end on the joint of two segments projects onto both: the start belongs to the segment that leaves the joint,
  // the end to the one that arrives there, so that neither keeps a segment of no length.
  if ((closed || i1 + 1 < n) && n > 1 && end_of(*s1).DistanceTo(p1->position) < tolerance) {
    i1 = (i1 + 1) % n;
    s1 = order[i1];
    NoxVswpProjectPointOnCharSeg(*s1->curve, p1->position, p1->t, factory);
  }
  if ((closed || i2 > 0) && n > 1 && start_of(*s2).DistanceTo(p2->position) < tolerance) {
    i2 = (i2 + n - 1) % n;
    s2 = order[i2];
    NoxVswpProjectPointOnCharSeg(*s2->curve, p2->position, p2->t, factory);
  }
  if (i1 > i2 && !closed) fail("the boundary ends come in the wrong order along the seeded characteristic curve");
  std::vector<NoxVswpCharSeg*> kept;
  for (size_t k = i1;; k = (k + 1) % order.size()) {
    kept.push_back(order[k]);
    if (k == i2) break;
  }
  // The integration may run past the boundary ends along the curve's own parts beyond them; where the curve is
  // cut exactly at an end, the part beyond is joined to the kept one, so that the envelope can reach past that end.
  std::vector<NoxVswpCharSeg*> joined;
  const auto join = [&](NoxVswpCharSeg* a, NoxVswpCharSeg* b) {
    NoxVswpCharSeg* one = JoinSegments(*a, *b, factory, tolerance, temporary);
    if (one) joined.push_back(one);
    return one;
  };
  const size_t before = (i1 + n - 1) % n;
  const size_t after = (i2 + 1) % n;
  const auto is_kept = [&](size_t k) { return std::find(kept.begin(), kept.end(), order[k]) != kept.end(); };
  bool joined_before = false;
  if ((closed || i1 > 0) && !is_kept(before) && start_of(*s1).DistanceTo(p1->position) < tolerance) {
    if (NoxVswpCharSeg* one = join(order[before], s1)) {
      if (s1 == s2) s2 = one;
      kept.front() = s1 = one;
      joined_before = true;
    }
  }
  if ((closed || i2 + 1 < n) && !is_kept(after) && !(joined_before && after == before) &&
      end_of(*s2).DistanceTo(p2->position) < tolerance) {
    if (NoxVswpCharSeg* one = join(s2, order[after])) {
      if (s1 == s2) {
        // A segment joined at its start too is not among the others, which go below, and goes here.
        if (joined_before) delete s2;
        s1 = one;
      }
      kept.back() = s2 = one;
    }
  }
  for (NoxVswpCharSeg* segment : order) {
    segment->next = nullptr;
    if (std::find(kept.begin(), kept.end(), segment) == kept.end()) delete segment;
  }
  for (size_t k = 0; k + 1 < kept.size(); ++k) kept[k]->next = kept[k + 1];
  heads.clear();
  if (!joined.empty()) {
    NoxVswpProjectPointOnCharSeg(*s1->curve, p1->position, p1->t, factory);
    NoxVswpProjectPointOnCharSeg(*s2->curve, p2->position, p2->t, factory);
  }
  s1->SetStartPoint(p1);
  s2->SetEndPoint(p2);
  if (s1 != s2) return s1;
  const VekPCurve& curve = *s1->curve;
  if (curve.EvalPoint(s1->low).DistanceTo(curve.EvalPoint(s1->high)) >= tolerance) return s1;
  // A closed curve: the part from P1 to P2 is kept.
  VswpTrace(0, "\t\tSeeded characteristic curve is not open.\n");
  const double low = s1->low;
  const double high = s1->high;
  const double period = high - low;
  // Whether the segment runs with its curve's parameter, so that P1 comes before P2 in curve order.
  const bool forward = s1->orientation == 1;
  const auto bring = [&](double t, double from, double to) {
    while (t < from) t += period;
    while (t > to) t -= period;
    return t;
  };
  const double tau1 = forward ? bring(p1->t, low - eps2, high - eps2) : bring(p1->t, low + eps2, high + eps2);
  const double tau2 = forward ? bring(p2->t, low + eps2, high + eps2) : bring(p2->t, low - eps2, high - eps2);
  if (forward == (tau1 < tau2 - eps2)) {
    if (low + r + eps2 < high - r) {
      s1->low = low + r;
      s1->high = high - r;
      VswpTrace(0, "\t\tTrimming closed characteristic curve.\n");
    }
    return s1;
  }
  // The ends lie across the curve's seam: two segments that meet there, split in the middle of the arc outside them.
  const double tm = (tau1 + tau2) / 2;
  NoxVswpCharSeg* first = nullptr;
  NoxVswpCharSeg* second = nullptr;
  const short sense = s1->orientation;
  if (forward) {
    first = new NoxVswpCharSeg(&curve, {tm + eps2, high}, sense, CopyPoint(*p1), new NoxVswpCharSegPoint(curve, high));
    second = new NoxVswpCharSeg(&curve, {low, tm - eps2}, sense, new NoxVswpCharSegPoint(curve, low), CopyPoint(*p2));
  } else {
    first = new NoxVswpCharSeg(&curve, {low, tm - eps2}, sense, CopyPoint(*p1), new NoxVswpCharSegPoint(curve, low));
    second = new NoxVswpCharSeg(&curve, {tm + eps2, high}, sense, new NoxVswpCharSegPoint(curve, high), CopyPoint(*p2));
  }
  first->next = second;
  delete s1;
  return first;
}

namespace {

/// Narrows a traced segment that runs on past its ends to the stretch that the later places of its boundary ends,
/// carried back to its time, project onto, with a fifth of its length to spare on each side. The fronts follow the
/// curve's points across it, so a boundary end that leaves the stretch leaves them too: this is as wide as they
/// need to be.
void KeepWhereBoundariesRun(NoxVswpCharSeg& segment, const std::vector<VekMathPoint>& later, VekGeoFactory& factory) {
  double low = segment.start->t;
  double high = segment.end->t;
  for (const VekMathPoint& point : later) {
    double t = 0;
    if (NoxVswpProjectPointOnCharSeg(*segment.curve, point, t, factory) < 0) continue;
    low = std::min(low, t);
    high = std::max(high, t);
  }
  const double spare = 0.2 * (segment.end->t - segment.start->t);
  segment.low = std::max(segment.low, low - spare);
  segment.high = std::min(segment.high, high + spare);
}

}  // namespace

NoxVswpCharSegChain* NoxVswpEnvFaceDef::CreateRepropagationChain(const VekBodyMotionImpl& motion,
                                                                 VekGeoFactory& factory, double tolerance,
                                                                 bool recentre,
                                                                 std::vector<const VekGeometry*>& temporary) const {
  const VekMathInterval reached = GetTimeRange();
  const VekMathTransformation at_a = motion.EvaluateTransformationFromOIJK(reached.low);
  const VekMathTransformation at_b = motion.EvaluateTransformationFromOIJK(reached.high);
  const std::optional<VekMathTransformation> inverse = at_a.ComputeInverse();
  if (!inverse) ThrowRegionFailure("the motion's placement cannot be inverted");
  const NoxVswpMovedProgenitor moved = CreateMovedProgenitorSurface(*this, at_b * *inverse, factory, recentre);
  temporary.push_back(moved.surface);
  const NoxVswpTrimBoundaryCurve* from_start = nullptr;
  const NoxVswpTrimBoundaryCurve* from_other = nullptr;
  for (const NoxVswpTrimBoundaryCurve* record = ring; record;) {
    if (record->kind == NoxVswpTrimBoundaryCurve::kSweepBoundary) {
      if (record->type == NoxVswpTrimBoundaryCurve::kFromChainStart) {
        if (!from_start) from_start = record;
      } else if (!from_other) {
        from_other = record;
      }
    }
    record = record->next == ring ? nullptr : record->next;
  }
  NoxVswpCharSegPoint* p1 =
      CreateBoundaryEndPoint(*moved.surface, true, from_start, reached.high, moved.recentring, tolerance, temporary);
  NoxVswpCharSegPoint* p2 = nullptr;
  try {
    p2 =
        CreateBoundaryEndPoint(*moved.surface, false, from_other, reached.high, moved.recentring, tolerance, temporary);
  } catch (...) {
    delete p1;
    throw;
  }
  // The velocity field of the motion at the time reached, as L + W x P about the origin.
  const VekMathVector v = motion.EvaluateLinearVelocity(reached.high);
  const VekMathVector w = motion.EvaluateAngularVelocity(reached.high);
  const VekMathPoint x = motion.EvaluatePosition(reached.high);
  const VekMathVector v0 = v - w.Cross(x - VekMathPoint());
  // Just after saddles have opened the curve still bends tightly where they were. It is traced as far past its ends
  // as it goes, and then kept only as far as the sweep boundaries will run along it: the fronts integrated from it
  // are as wide as it is.
  NoxVswpCharSeg* segments = nullptr;
  if (chain->saddle_age > 0) {
    segments = NoxVswpTraceSeededCharCurve(
        *moved.surface, chain->orientation, v0, w, p1, p2, factory,
        std::max(p1->position.DistanceTo(p2->position), 1e3 * factory.GetResolution()), VekMathInfinite, temporary);
    std::vector<VekMathPoint> later;
    for (const NoxVswpBndrySamples* samples : {&start_samples, &end_samples}) {
      for (const NoxVswpBndrySample& sample : *samples) {
        if (sample.t > reached.high) later.push_back(moved.surface->EvalPoint(moved.recentring.Map(sample.uv)));
      }
    }
    KeepWhereBoundariesRun(*segments, later, factory);
  } else {
    segments =
        NoxVswpCreateSeededCharCurve(*moved.surface, chain->orientation, v0, w, p1, p2, factory, tolerance, temporary);
  }
  VekSurParamMap transformation = chain->transformation;
  transformation.origin = transformation.origin + moved.recentring.origin;
  auto* repropagated = new NoxVswpCharSegChain(moved.surface, chain->orientation, moved.surface->GetLimits(),
                                               transformation, segments, chain->smooth_loop);
  // Saddles that opened just before this chain's start are as much older here.
  if (chain->saddle_age > 0) repropagated->saddle_age = chain->saddle_age + (reached.high - reached.low);
  if (!chain->cut_points.empty() && reached.high - reached.low < factory.GetTolerance().SmallLength()) {
    std::vector<VekMathPoint> moved_points;
    moved_points.reserve(chain->cut_points.size());
    for (const VekMathPoint& p : chain->cut_points) moved_points.push_back(at_b * (*inverse * p));
    NoxVswpSplitAtPoints(moved_points, segments, factory);
    repropagated->cut_points = moved_points;
  }
  return repropagated;
}

NoxVswpEnvFaceDef::NoxVswpEnvFaceDef(const NoxVswpCharSegChain* c, double time) : start_time(time), chain(c) {}

NoxVswpEnvFaceDef::~NoxVswpEnvFaceDef() { NoxVswpDeleteTrimBoundaryRing(ring); }

VekMathInterval NoxVswpEnvFaceDef::GetTimeRange() const {
  if (!ring) return {start_time, start_time};
  const NoxVswpTrimBoundaryCurve* record = ring;
  do {
    if (record->kind == NoxVswpTrimBoundaryCurve::kSweepBoundary && record->orientation == 1) {
      return {record->GetEndParameter(true), record->GetEndParameter(false)};
    }
    record = record->next;
  } while (record && record != ring);
  ThrowRegionFailure("an envelope trimming boundary has no sweep boundary that runs with its curve");
}

void NoxVswpDeleteEnvFaceDefs(NoxVswpEnvFaceDef* first) {
  while (first) {
    NoxVswpEnvFaceDef* next = first->next_propagation;
    DeletePropagation(first);
    first = next;
  }
}

NoxVswpEnvFaceDef* NoxVswpPropagateEnvFace(const NoxVswpCharSegChain& chain, const VswpAxisymBodyDef& definition,
                                           const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                           VekGeoFactory& factory, double tolerance, bool& complete) {
  const std::optional<int> keep_switch = VswpIntegerSwitch("VSWP_KEEP_INCOMPLETE");
  const bool keep = keep_switch && *keep_switch >= 2;
  bool success = true;
  NoxVswpEnvFaceDef* result = nullptr;
  const VekRef<VekError> initial =
      VekCatch([&] { result = CreateEnvFaceDefs(chain, interval, definition, motion, -1, factory); });
  if (initial) {
    success = false;
    if (!keep) initial->Throw();
    VswpTrace(2, "\tSweep envelope trimmed surface initial propagation failed.\n");
  }
  const std::optional<int> trimmed = VswpIntegerSwitch("VSWP_TRIMMED_SURFACE");
  if (trimmed && *trimmed == 0) {
    complete = complete && success;
    return result;
  }
  const double eps2 = factory.GetTolerance().SmallLength();
  RepropagationScratch scratch(factory);
  const auto fail_on = [&](const VekRef<VekError>& error) {
    success = false;
    if (!keep) {
      NoxVswpDeleteEnvFaceDefs(result);
      error->Throw();
    }
  };
  for (NoxVswpEnvFaceDef* head = result; head && success; head = head->next_propagation) {
    const bool uniform = motion.IsUniformMotion();
    const bool stopped = head->start_status == NoxVswpEnvFaceDef::kStoppedForGood ||
                         head->end_status == NoxVswpEnvFaceDef::kStoppedForGood;
    double reached = head->GetTimeRange().high;
    bool needed = !uniform && !stopped && interval.high - eps2 > reached;
    // The sweep boundaries stopped short: the chain is moved to the time reached, a characteristic curve is seeded
    // between the two ends there, and a further definition goes on from it.
    const VekRef<VekError> error = VekCatch([&] {
      NoxVswpEnvFaceDef* last = head;
      for (int k = 0; needed && k < kMaxRepropagations; ++k) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "\tRe-propagating sweep envelope from time instant %lf, re-propagation count %d.\n", reached,
                      k + 1);
        VswpTrace(1, text);
        NoxVswpCharSegChain* moved = last->CreateRepropagationChain(motion, factory, tolerance, true, scratch.geometry);
        scratch.chains.push_back(moved);
        NoxVswpEnvFaceDef* next =
            CreateEnvFaceDefs(*moved, {reached, interval.high}, definition, motion, 2 * k + 1, factory);
        if (!next || !next->ring) {
          VswpTrace(
              0, std::string("\tFailed to generate envelope surface") + (next ? " boundary." : ".") + VswpRunSuffix());
          if (!next) ThrowRegionFailure("a re-propagation gave no envelope surface");
        }
        last->next = next;
        last = next;
        reached = next->GetTimeRange().high;
        needed = interval.high - eps2 > reached;
      }
    });
    if (error) {
      VswpTrace(0, "\tSweep envelope trimmed surface re-propagation failed.\n");
      fail_on(error);
    }
    if (needed || !success || (!uniform && stopped)) {
      VswpTrace(0, "\tSweep envelope trimmed surface propagation to other end failed." + VswpRunSuffix());
      success = false;
      if (!keep) {
        NoxVswpDeleteEnvFaceDefs(result);
        ThrowRegionFailure("the envelope does not reach the end of the interval");
      }
      break;
    }
    for (NoxVswpEnvFaceDef* def = head; def && success; def = def->next) {
      if (!def->ring) continue;
      const VekRef<VekError> gap = VekCatch([&] { FillBoundaryGaps(*def, factory); });
      if (gap) {
        VswpTrace(0, "\tSweep envelope trimmed surface boundary gap filling failed.\n");
        fail_on(gap);
      }
    }
  }
  // The temporary chains go with the scratch: the definitions made on them no longer name them.
  for (NoxVswpEnvFaceDef* head = result; head; head = head->next_propagation) {
    for (NoxVswpEnvFaceDef* def = head->next; def; def = def->next) def->chain = nullptr;
  }
  // Definitions without a ring go; a head without one hands its place to the first that has one.
  NoxVswpEnvFaceDef** link = &result;
  while (*link) {
    NoxVswpEnvFaceDef* head = *link;
    NoxVswpEnvFaceDef* next_propagation = head->next_propagation;
    // The head may go before the definition that takes over its chain.
    const NoxVswpCharSegChain* head_chain = head->chain;
    NoxVswpEnvFaceDef* kept = nullptr;
    NoxVswpEnvFaceDef* kept_tail = nullptr;
    for (NoxVswpEnvFaceDef* def = head; def;) {
      NoxVswpEnvFaceDef* next = def->next;
      def->next = nullptr;
      def->next_propagation = nullptr;
      if (def->ring) {
        if (kept_tail) {
          kept_tail->next = def;
        } else {
          kept = def;
          def->chain = head_chain;
        }
        kept_tail = def;
      } else {
        delete def;
      }
      def = next;
    }
    if (kept) {
      kept->next_propagation = next_propagation;
      *link = kept;
      link = &kept->next_propagation;
    } else {
      *link = next_propagation;
    }
  }
  complete = complete && success;
  return result;
}

}  // namespace korvex::sweptvolume
