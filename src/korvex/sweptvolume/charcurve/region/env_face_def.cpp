#include "sweptvolume/charcurve/region/env_face_def.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sweptvolume/charcurve/region/boundary_curves.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/envelope_surfaces.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/charcurve/region/region_switches.h"
#include "sweptvolume/charcurve/region/trim_boundary.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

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

}  // namespace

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
                                           VekGeoFactory& factory, double, bool& complete) {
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
  for (NoxVswpEnvFaceDef* head = result; head && success; head = head->next_propagation) {
    // Under a uniform motion every sweep boundary reaches the interval's end. Under another motion a tracing that
    // stopped short would have the chain moved to the time reached and a new characteristic curve seeded there.
    const VekMathInterval reached = head->GetTimeRange();
    const bool stopped = head->start_status == NoxVswpEnvFaceDef::kStoppedForGood ||
                         head->end_status == NoxVswpEnvFaceDef::kStoppedForGood;
    if (!motion.IsUniformMotion() && (stopped || interval.high - eps2 > reached.high)) {
      VswpTrace(0, "\tSweep envelope trimmed surface propagation to other end failed." + VswpRunSuffix());
      const VekRef<VekError> error = VekCatch(
          [] { ThrowCharCurveEngineNotBuilt("the re-propagation of an envelope whose sweep boundary stops early"); });
      success = false;
      if (!keep) {
        NoxVswpDeleteEnvFaceDefs(result);
        error->Throw();
      }
      break;
    }
    for (NoxVswpEnvFaceDef* def = head; def && success; def = def->next) {
      if (!def->ring) continue;
      const VekRef<VekError> error = VekCatch([&] { FillBoundaryGaps(*def, factory); });
      if (error) {
        VswpTrace(0, "\tSweep envelope trimmed surface boundary gap filling failed.\n");
        success = false;
        if (!keep) {
          NoxVswpDeleteEnvFaceDefs(result);
          error->Throw();
        }
      }
    }
  }
  // Definitions without a ring go; a head without one hands its place to the first that has one.
  NoxVswpEnvFaceDef** link = &result;
  while (*link) {
    NoxVswpEnvFaceDef* head = *link;
    NoxVswpEnvFaceDef* next_propagation = head->next_propagation;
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
          def->chain = head->chain;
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
