// The face pass of an envelope definition: the interval sorted by the envelope discriminant, the sheets of each kind of
// interval, and the bifurcation zones of a torus that cut and join its neighbouring sheets.

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/solvers.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "sweptvolume/envelope/cells/bifurcation_tracker.h"
#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/envelope_pass.h"
#include "sweptvolume/envelope/cells/generic_sheets.h"
#include "sweptvolume/envelope/cells/interval_classifier.h"
#include "sweptvolume/envelope/cells/partial_envelopes.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/cells/torus_bifurcation.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"

namespace korvex::sweptvolume {

const VekTolerance& VekVswpEnvelopePass::Tolerance() const { return definition.GetTolerance(); }
double VekVswpEnvelopePass::E() const { return definition.GetSolverTolerance(); }

const LevelFlags& VekVswpEnvelopePass::Levels() const { return definition.GetLevels(); }

void NameSweepBodies(const VekSurface& surface, VekListPtrVekBody& bodies) {
  if (bodies.IsEmpty()) return;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%u", static_cast<unsigned>(surface.GetPersistentTag()));
  const std::string base = "Sweep from " + surface.GetName() + " " + tag;
  int position = 0;
  for (VekBody* body : bodies) {
    if (body) {
      if (bodies.Size() >= 2) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", position);
        body->SetName(base + " Nb: " + number);
      } else {
        body->SetName(base);
      }
    }
    ++position;
  }
}

bool AppendFace(VekBody* face, VekListPtrVekBody& output) {
  if (!face) return false;
  output.Append(face);
  return true;
}

namespace {

/// Sorts the pass's interval into the lists of the sheet builders; the bifurcation intervals of a torus are handled
/// here already. False when a step failed.
bool SortIntervals(VekVswpEnvelopePass& pass, const VekMathInterval& profile, const VekMathInterval& interval,
                   VekVswpIntervals& generic, VekVswpIntervals& partial, VekVswpIntervals& degenerate,
                   VekListPtrVekBody& output) {
  VekVswpIntervalClassifier classifier(pass);
  const VekSurface& surface = *pass.definition.GetSurface();
  bool failed = false;
  if (surface.IsATypeOf(VekGeometricType::kTorus)) {
    VekVswpIntervals bifurcation;
    if (VekFailed(classifier.ClassifyTorusIntervals(interval, profile, generic, partial, bifurcation))) failed = true;
    VekVswpTorusBifurcation torus(pass);
    for (const VekMathInterval& piece : bifurcation) {
      VekVswpBifurcationPoints points(pass.Levels().moving_bifurcation ? 4 : 1);
      VekVswpBifurcationFunctions functions;
      VekMathInterval range = profile;
      VekListPtrVekBody fills;
      const int count = torus.CountBifurcationPoints(piece, points, functions);
      VekStatus status = kVekOk;
      if (count >= 2) {
        status = torus.ComputeMultipleBifurcationEnvelope(piece, range, points, functions, output, fills);
      } else if (count == 1) {
        status = torus.ComputeSingleBifurcationEnvelope(piece, range, points, output, fills);
      }
      if (VekFailed(torus.ComputeBifurcationPointSkins(piece, range, points, functions, output))) status = kVekFail;
      output.Append(fills);
      if (pass.Levels().bifurcation_step_1) pass.definition.SetBifurcationStepDone();
      if (VekFailed(status)) failed = true;
    }
  } else if (surface.IsATypeOf(VekGeometricType::kSphere)) {
    generic.push_back(interval);
  } else {
    VekVswpIntervals first;
    VekVswpIntervals discarded;
    if (VekFailed(classifier.ClassifyIntervals(profile, interval, first, discarded, degenerate, 0))) {
      first = {interval};
    }
    for (const VekMathInterval& piece : first) {
      if (VekFailed(classifier.ClassifyIntervals(profile, piece, generic, partial, discarded, 1))) failed = true;
    }
  }
  return !failed;
}

/// The sheets of the generic, partial and degenerate intervals.
bool BuildSheets(VekVswpEnvelopePass& pass, const VekMathInterval& profile, const VekVswpIntervals& generic,
                 const VekVswpIntervals& partial, const VekVswpIntervals& degenerate, VekListPtrVekBody& output,
                 bool& volume_flag) {
  bool failed = false;
  VekVswpGenericSheets sheets(pass);
  for (const VekMathInterval& piece : generic) {
    bool own_volume = false;
    if (VekFailed(sheets.ComputeGenericEnvelope(profile, piece, output, own_volume))) failed = true;
    if (own_volume) volume_flag = true;
  }
  const bool torus = pass.definition.GetSurface()->IsATypeOf(VekGeometricType::kTorus);
  VekVswpPartialEnvelopes others(pass);
  for (const VekMathInterval& piece : partial) {
    const VekStatus status = torus ? others.ComputeTorusPartialEnvelope(profile, piece, output, 0)
                                   : others.ComputePartialEnvelope(profile, piece, output);
    if (VekFailed(status)) failed = true;
  }
  for (const VekMathInterval& piece : degenerate) {
    if (VekFailed(others.ComputeDegenerateEnvelope(profile, piece, output))) failed = true;
  }
  return !failed;
}

/// The sheets over a zone's interval on a face where neither branch exchanges. The interval is cut where the least
/// discriminant over the whole profile range changes sign, the face's ends included (the classification by folds
/// alone does not see a parallel at an end of the face that stops grazing); a piece where every parallel grazes
/// twice gets the two branch sheets, one where some parallel does not graze the torus sheet. At a cut the two
/// branches meet on the end parallel, where the branch sheets have a square-root corner: beside each cut a slice of a
/// sixteenth of the piece gets the torus sheet bounded by the fold instead, which is regular there. False when a piece
/// could not be covered; the bodies made stay in the list.
bool CoverZone(VekVswpEnvelopePass& pass, const VekMathInterval& profile, const VekMathInterval& interval,
               VekListPtrVekBody& output) {
  const double e = pass.E();
  const VekMathSearch search{e * e * e * e};
  const VekVswpDeltaFunctionXY delta(pass.function, pass.Tolerance(), interval, profile, true);
  const auto least = [&](double t) {
    const VekMathExtrema minima =
        VekMinimize(VekFunctionXRef([&](double v) { return delta.Eval(t, v); }), profile, search);
    if (minima.extrema.empty()) {
      VekThrow<VekInternalError>("VswpZoneCoverNoMinimum", "the discriminant has no least value over the profile");
    }
    return minima.extrema.front().value;
  };
  const VekMathRoots roots = SolveFunctionX(VekFunctionXRef(least), interval, search);
  std::vector<double> cuts = {interval.low};
  for (const double root : roots.roots) {
    if (root > cuts.back() && root < interval.high) cuts.push_back(root);
  }
  cuts.push_back(interval.high);
  bool covered = true;
  const VekVswpGenericSheets sheets(pass);
  const VekVswpPartialEnvelopes others(pass);
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const VekMathInterval piece{cuts[k], cuts[k + 1]};
    const double measure = least(piece.Middle());
    if (!(std::fabs(measure) > search.tolerance)) return false;
    if (measure < 0) {
      if (VekFailed(others.ComputeTorusZoneSheet(profile, piece, output))) covered = false;
      continue;
    }
    const double width = piece.Length() / 16;
    VekMathInterval branches = piece;
    std::vector<VekMathInterval> slices;
    if (k > 0) {
      slices.push_back({piece.low, piece.low + width});
      branches.low += width;
    }
    if (k + 2 < cuts.size()) {
      slices.push_back({piece.high - width, piece.high});
      branches.high -= width;
    }
    bool own_volume = false;
    if (VekFailed(sheets.ComputeGenericEnvelope(profile, branches, output, own_volume))) covered = false;
    for (const VekMathInterval& slice : slices) {
      if (VekFailed(others.ComputeTorusZoneSheet(profile, slice, output))) covered = false;
    }
  }
  return covered;
}

/// The zones' tracking, their end bodies, and the neighbouring sheets trimmed at the zones' ends. A sheet that runs
/// from one zone to the next is carried and trimmed again at the next zone's start.
bool CollectZones(VekVswpEnvelopePass& pass, const VekMathInterval& profile, VekListPtrVekBody& output) {
  const auto& zones = pass.definition.GetBifurcationZones();
  bool failed = false;
  VekBody* carried = nullptr;
  const auto face_of = [](const VekVswpSurface* skin) { return skin ? skin->GetFace() : nullptr; };
  const auto trimmed = [&](VekBody* body, short sign, double at, VekVswpBifurcationTracker& zone) -> VekBody* {
    if (!body) return nullptr;
    if (sign >= 0) {
      VekNoxnull();
      return nullptr;
    }
    VekBody* kept = zone.Trim(body, at, true);
    if (kept != body) pass.factory.Remove(body, VekRemoveMode::kWithDependants);
    return kept;
  };
  for (std::size_t index = 0; index < zones.size(); ++index) {
    VekVswpBifurcationTracker& zone = *zones[index];
    if (VekFailed(zone.Track())) {
      if (!zone.HasPointOnFace()) {
        // Neither branch exchanges on this face: the sheet runs on through the zone and joins the two skins.
        VekListPtrVekBody through;
        if (CoverZone(pass, profile, zone.GetInterval(), through)) {
          AppendFace(face_of(zone.GetSkin(false)), output);
          AppendFace(face_of(zone.GetSkin(true)), output);
          output.Append(through);
          continue;
        }
        if (pass.Levels().keeps_partial_results) output.Append(through);
      }
      failed = true;
      if (pass.Levels().keeps_partial_results) {
        AppendFace(face_of(zone.GetSkin(false)), output);
        AppendFace(face_of(zone.GetSkin(true)), output);
      }
      continue;
    }
    const VekMathInterval span = zone.GetInterval();
    VekBody* first = carried ? carried : face_of(zone.GetSkin(true));
    AppendFace(trimmed(first, zone.GetEndSign(0), span.low, zone), output);
    VekBody* second = trimmed(face_of(zone.GetSkin(false)), zone.GetEndSign(1), span.high, zone);
    if (index + 1 == zones.size()) {
      AppendFace(second, output);
      carried = nullptr;
    } else {
      carried = second;
    }
    AppendFace(zone.GetEndBody(0), output);
    AppendFace(zone.GetEndBody(1), output);
  }
  return !failed;
}

}  // namespace

VekStatus VekVswpEnvelopeDef::ComputeFaceEnvelope(const VekBodyMotion& motion, const VekMathInterval& interval,
                                                  const VekTopData& top_data, VekListPtrVekBody& output,
                                                  bool& volume_flag) {
  volume_flag = false;
  if (!surface_ || !factory_) {
    VekNoxnull();
    return kVekFail;
  }
  SetEnvelopeFunction(CreateEnvelopeFunction(motion, interval));
  VekVswpEnvelopePass pass{*this, *envelope_function_, top_data, *factory_};
  const VekMathInterval profile = envelope_function_->GetProfileRange();

  VekVswpIntervals generic;
  VekVswpIntervals partial;
  VekVswpIntervals degenerate;
  if (!SortIntervals(pass, profile, interval, generic, partial, degenerate, output)) {
    envelope_function_.reset();
    return kVekFail;
  }
  bool failed = false;
  if (VekCatch([&] {
        if (!BuildSheets(pass, profile, generic, partial, degenerate, output, volume_flag)) failed = true;
        if (!zones_.empty() && !CollectZones(pass, profile, output)) failed = true;
      })) {
    failed = true;
  }
  envelope_function_.reset();
  NameSweepBodies(*surface_, output);
  return failed ? kVekFail : kVekOk;
}

}  // namespace korvex::sweptvolume
