// The envelope region of one motion piece: the characteristic curve of the tool at the piece's start, read from the
// free boundary of the ingress zone, turned into the envelope faces that it sweeps over the piece, stitched into one
// body.

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sweptvolume/charcurve/region/boundary_curves.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/env_face_def.h"
#include "sweptvolume/charcurve/region/envelope_region_maker.h"
#include "sweptvolume/charcurve/region/region_switches.h"
#include "sweptvolume/charcurve/region/saddle_runs.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

/// Twice the signed area that the loop encloses in the parameter plane.
double LoopArea(const std::vector<VekPCurveSpan>& loop) {
  constexpr int kSamples = 16;
  std::vector<VekSurParam> points;
  for (const VekPCurveSpan& span : loop) {
    for (int k = 0; k < kSamples; ++k) points.push_back(span.curve->EvalUV(span.At(static_cast<double>(k) / kSamples)));
  }
  double area = 0;
  for (std::size_t i = 0; i < points.size(); ++i) area += points[i].Cross(points[(i + 1) % points.size()]);
  return area;
}

/// Reports every face of the region as created from the faces of the zone on its progenitor surface.
void JournalFaces(const VekBody& region, const std::vector<VekBody*>& faces,
                  const std::vector<const VekSurface*>& progenitors, const VekBody& ingress,
                  const VekNoxJournalList& local, const VekTopData& top_data) {
  VekNoxJournalList* journal = top_data.GetJournal();
  if (!journal) return;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    std::vector<const VekGeometry*> origins;
    for (const VekFace* face : ingress.GetFaces()) {
      if (face->GetSurface() == progenitors[i]) origins.push_back(face);
    }
    for (const VekFace* face : faces[i]->GetFaces()) {
      std::vector<VekFace*> lasts = local.FindLasts<VekFace>(*face);
      if (lasts.empty()) lasts.push_back(const_cast<VekFace*>(face));
      for (const VekFace* result : lasts) {
        if (region.Contains(*result)) journal->ReportCreation(origins, *result);
      }
    }
  }
}

}  // namespace

VekBody* VolumetricSweepMakeTrimmedFace(const NoxVswpEnvFaceDef& def, VekGeoFactory& factory,
                                        const VekTopData& top_data) {
  if (!def.surface) {
    VekNoxnull();
    return nullptr;
  }
  if (!def.ring) {
    const std::optional<int> trimmed = VswpIntegerSwitch("VSWP_TRIMMED_SURFACE");
    if (!trimmed || *trimmed != 0) {
      VekNoxnull();
      return nullptr;
    }
    return &VekCreateTopSkin(factory, top_data, *def.surface, def.surface->GetLimits())->RunForResult();
  }
  std::vector<VekPCurveSpan> loop;
  const NoxVswpTrimBoundaryCurve* record = def.ring;
  do {
    const bool with = record->orientation == 1;
    loop.push_back({record->curve, with ? record->limits.low : record->limits.high,
                    with ? record->limits.high : record->limits.low, static_cast<VekOrientation>(with ? 1 : -1)});
    record = record->next;
  } while (record && record != def.ring);
  // A definition against its surface has its ring read backwards.
  if (def.orientation != 1) std::reverse(loop.begin(), loop.end());
  // The loop runs counter-clockwise in (u, v), so that the face has the surface's normal; the stitching orients the
  // faces of the region one after the other, and the result handler turns an inside-out volume round.
  if (LoopArea(loop) < 0) {
    std::reverse(loop.begin(), loop.end());
    for (VekPCurveSpan& span : loop) span = span.Oriented(-1);
  }
  return &VekCreateTopSkin(factory, top_data, *def.surface, std::move(loop))->RunForResult();
}

VekBody* VolumetricSweepCreateEnvelopeRegion(const VswpAxisymBodyDef& definition, const VekBodyMotion& motion,
                                             const VekMathInterval& interval, const VekBody& ingress, const VekBody&,
                                             const VekBody&, VekGeoFactory& factory, const VekTopData& top_data,
                                             double tolerance, bool& complete) {
  VswpTrace(2, "Making envelope region.\n");
  const std::optional<int> keep_switch = VswpIntegerSwitch("VSWP_KEEP_INCOMPLETE");
  const bool keep = keep_switch && *keep_switch >= 2;
  complete = true;
  const VekBodyMotionImpl& impl = motion.Get();

  std::vector<NoxVswpEnvFaceDef*> results;
  std::vector<VekBody*> faces;
  // The progenitor surface of every face body, for the journal.
  std::vector<const VekSurface*> progenitors;
  std::vector<std::pair<const NoxVswpEnvFaceDef*, const VekSurface*>> def_progenitors;
  // The faces are built and stitched under a journal of their own; the caller's journal gets, for every face of the
  // region, its creation from the faces of the zone that it sweeps.
  VekNoxJournalList local;
  const VekTopData local_data = top_data.WithJournal(&local);
  const auto free_results = [&] {
    for (NoxVswpEnvFaceDef* result : results) NoxVswpDeleteEnvFaceDefs(result);
    results.clear();
  };
  const auto remove_faces = [&] {
    for (const VekBody* body : faces) factory.Remove(body, VekRemoveMode::kWithDependants);
    faces.clear();
  };

  VekListPtrVekCell used;
  int face_index = 0;
  bool missing_surface = false;
  const VekRef<VekError> failure = VekCatch([&] {
    while (NoxVswpCharSegChain* loop = NoxVswpCreateCharSegmentLoop(ingress, nullptr, &used)) {
      const VekRef<VekError> loop_failure = VekCatch([&] {
        // Chains that meet at saddles of the grazing function are propagated as one, from just after the start.
        const std::vector<NoxVswpSaddleRun> runs =
            impl.IsUniformMotion() ? std::vector<NoxVswpSaddleRun>{}
                                   : NoxVswpFindSaddleRuns(*loop, impl, interval, factory.GetResolution());
        const auto run_of = [&](const NoxVswpCharSegChain* chain) -> const NoxVswpSaddleRun* {
          for (const NoxVswpSaddleRun& run : runs) {
            if (std::find(run.chains.begin(), run.chains.end(), chain) != run.chains.end()) return &run;
          }
          return nullptr;
        };
        NoxVswpCharSegChain* chain = loop;
        do {
          if (!chain->surface) {
            missing_surface = true;
            return;
          }
          const NoxVswpSaddleRun* run = run_of(chain);
          if (run && run->chains.front() != chain) {
            chain = chain->next;
            continue;
          }
          if (face_index > 0) VswpTrace(2, "\n");
          char text[64];
          std::snprintf(text, sizeof text, "\tFace index : %d,\t", face_index++);
          VswpTrace(2, std::string(text) + "Progenitor surface type : " + VswpSurfaceTypeName(chain->surface));
          NoxVswpEnvFaceDef* result = nullptr;
          bool chain_complete = true;
          const VekRef<VekError> error = VekCatch([&] {
            if (!run) {
              result = NoxVswpPropagateEnvFace(*chain, definition, impl, interval, factory, tolerance, chain_complete);
              return;
            }
            // The seeded chain and its geometry go once the definitions are made: they no longer refer to them.
            std::vector<const VekGeometry*> temporary;
            std::unique_ptr<NoxVswpCharSegChain> seeded;
            const auto release = [&] {
              seeded.reset();
              for (auto it = temporary.rbegin(); it != temporary.rend(); ++it) factory.Remove(*it);
            };
            const VekRef<VekError> seeding = VekCatch([&] {
              const NoxVswpSeededRun beyond = NoxVswpSeedBeyondSaddles(
                  *run, impl, interval, factory, kNoxVswpSaddleReach * factory.GetResolution(), temporary);
              seeded.reset(beyond.chain);
              result = NoxVswpPropagateEnvFace(*seeded, definition, impl, {beyond.start, interval.high}, factory,
                                               tolerance, chain_complete);
              for (NoxVswpEnvFaceDef* head = result; head; head = head->next_propagation) {
                for (NoxVswpEnvFaceDef* def = head; def; def = def->next) def->chain = nullptr;
              }
            });
            release();
            if (seeding) seeding->Throw();
          });
          if (error) {
            complete = false;
            VswpTrace(2, "\tSweep envelope trimmed surface generation failed." + VswpRunSuffix());
            if (!keep) error->Throw();
          } else {
            // A propagation that kept back a failure leaves the region incomplete.
            if (!chain_complete) complete = false;
            if (result) {
              results.push_back(result);
              // The loop goes before the faces are made: the definitions keep their progenitor surface here.
              for (NoxVswpEnvFaceDef* head = result; head; head = head->next_propagation) {
                for (NoxVswpEnvFaceDef* def = head; def; def = def->next) {
                  def_progenitors.emplace_back(def, chain->surface);
                  def->chain = nullptr;
                }
              }
            }
          }
          chain = chain->next;
        } while (chain && chain != loop);
      });
      NoxVswpDeleteCharSegmentLoop(loop);
      if (loop_failure) loop_failure->Throw();
      if (missing_surface) return;
    }

    VswpTrace(2, "Converting trimmed envelope surfaces to faces.\n");
    for (NoxVswpEnvFaceDef* result : results) {
      for (NoxVswpEnvFaceDef* head = result; head; head = head->next_propagation) {
        for (NoxVswpEnvFaceDef* def = head; def; def = def->next) {
          VekBody* face = nullptr;
          const VekRef<VekError> error =
              VekCatch([&] { face = VolumetricSweepMakeTrimmedFace(*def, factory, local_data); });
          if (error) {
            complete = false;
            VswpTrace(2, "\tSweep envelope trimmed surface topology generation failed\n");
            if (!keep) error->Throw();
          }
          if (face) {
            faces.push_back(face);
            const VekSurface* progenitor = nullptr;
            for (const auto& [known, surface] : def_progenitors) {
              if (known == def) progenitor = surface;
            }
            progenitors.push_back(progenitor);
          }
        }
      }
    }
    free_results();
  });
  if (failure) {
    free_results();
    remove_faces();
    failure->Throw();
  }
  if (missing_surface || faces.empty()) {
    free_results();
    remove_faces();
    VekNoxnull();
    return nullptr;
  }

  const std::optional<int> trimmed = VswpIntegerSwitch("VSWP_TRIMMED_SURFACE");
  if (trimmed && *trimmed == 0) {
    VekBody* joined = VekBody::Create(factory);
    joined->SetName("Unknown");
    for (const VekBody* body : faces) {
      for (const VekDomain* domain : body->GetDomains()) VekCreateTopCreateDomains(*joined, domain->GetCells(2));
    }
    remove_faces();
    return joined;
  }
  VswpTrace(2, "Stitching envelope faces.\n");
  std::vector<const VekBody*> inputs(faces.begin(), faces.end());
  const std::unique_ptr<VekHybAssemble> assemble = VekCreateNewTopAssemble(factory, local_data, inputs);
  if (!assemble) {
    VekNoxnull();
    remove_faces();
    return nullptr;
  }
  assemble->SetTolerance(impl.IsUniformMotion() ? factory.GetTolerance().SmallLength() : 10 * factory.GetResolution());
  VekBody* region = nullptr;
  const VekRef<VekError> error = VekCatch([&] { region = &assemble->RunForResult(); });
  if (!error) JournalFaces(*region, faces, progenitors, ingress, local, top_data);
  remove_faces();
  if (error) error->Throw();
  return region;
}

}  // namespace korvex::sweptvolume
