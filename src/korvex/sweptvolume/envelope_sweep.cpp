/*
 * Sweeps an axisymmetric tool along one motion interval and gathers the bodies that bound the
 * swept volume. The interval is split into pieces; for each one a fresh tool yields an ingress
 * zone, an egress zone and the envelope region between them. Just the first ingress and the last
 * egress are kept, because the zones at inner piece ends do not bound the whole sweep. The kept
 * bodies stay in sweep order, and the hand-over to the result handler relies on this when it takes
 * the front as ingress and the back as egress.
 */
#include "sweptvolume/envelope_sweep.h"

#include <korvex/sweptvolume/characteristic_zone.h>
#include <korvex/sweptvolume/envelope_region.h>
#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

#include <cstdlib>
#include <vector>

#include "sweptvolume/charcurve/base/char_zone.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/profile_loop.h"
#include "sweptvolume/sweep_volume_results.h"

namespace korvex::sweptvolume {

namespace {

// Null is accepted so that cleanup can pass pointers that were never filled or already handed on.
void Remove(VekGeoFactory& factory, const VekBody* body) {
  if (body) factory.Remove(body, VekRemoveMode::kWithDependants);
}

/// The result of a zone or region operator, or null; the operator goes in every case.
template <class Operator>
VekBody* RunForBody(Operator* op) {
  if (!op) return nullptr;
  // Taken before Run, so that an exception out of it deletes the operator too.
  const std::unique_ptr<Operator> owned(op);
  if (owned->Run() != 0) return nullptr;
  return owned->GetResult();
}

void RefuseCoveredCorners(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tool,
                          const VekBodyMotionImpl& motion, double t, int kind, const VekBody& zone) {
  const std::vector<VswpCoveredCorner> corners =
      VolumetricSweepFindCoveredZoneCorners(factory, top_data, tool, motion, t, kind, zone);
  if (corners.empty()) return;
  const VekMathPoint& p = corners.front().point;
  VekThrow<VekTopOpIntError>(kVswpEnvelopeRegionFailed,
                             VekText(kind < 0 ? "the ingress" : "the egress", " zone's corner at (", p.x, ", ", p.y,
                                     ", ", p.z, ") lies inside the swept volume: the tool covers it at once"));
}

}  // namespace

std::unique_ptr<SweepVolumeResultHandler> VolumetricSweepCreateEnvelopeSweep(
    VekGeoFactory& factory, const VekTopData& top_data, const VswpAxisymBodyDef& definition,
    const VekBodyMotion& motion, const VekMathInterval& interval, double sweep_tolerance, double tool_tolerance,
    bool& complete) {
  if (!definition.surface) {
    VekNoxnull();
    return nullptr;
  }
  const VekBodyMotionImpl& impl = motion.Get();
  VekVswpIntervalList sub_pieces;
  // Order 2 selects the break parameters at which the motion is cut; with none, the list is the
  // interval itself.
  VolumetricSweepSplitMotion(impl, interval, 2, sub_pieces, sweep_tolerance);

  // What the loop made so far; a kernel error removes all of it.
  std::vector<VekBody*> collected;
  VekBody* tool = nullptr;
  VekBody* ingress = nullptr;
  VekBody* egress = nullptr;
  VekBody* region = nullptr;
  bool degenerate = false;
  const double resolution = factory.GetResolution();
  const auto remove_all = [&] {
    // The lambda captures by reference, so it sees the pointers as they stand when the exception
    // arrives. A body moved to collected has left its own variable null and is thus removed once.
    for (const VekBody* body : {tool, ingress, egress, region}) Remove(factory, body);
    for (const VekBody* body : collected) Remove(factory, body);
    collected.clear();
  };
  try {
    for (std::size_t i = 0; i < sub_pieces.size(); ++i) {
      const VekMathInterval& piece = sub_pieces[i];
      tool = VolumetricSweepCreateAxiSym(factory, top_data, *definition.surface, true, sweep_tolerance, tool_tolerance,
                                         false);
      if (!tool) {
        VekNoxnull();
        return nullptr;
      }
      ingress = RunForBody(VekCreateTopCharacteristicZone(&factory, &top_data, tool, motion, piece.low, -1));
      // The egress zone is skipped when the ingress failed, so one test below covers both.
      egress = ingress ? RunForBody(VekCreateTopCharacteristicZone(&factory, &top_data, tool, motion, piece.high, 1))
                       : nullptr;
      if (!ingress || !egress) {
        VekNoxnull();
        return nullptr;
      }
      if (impl.IsUniformTranslation() && !impl.IsUniformRotation()) {
        const VekMathVector shift =
            impl.EvaluatePosition(piece.high, VekMotionSide::kLeft) - impl.EvaluatePosition(piece.low);
        // Squares are compared, so the motion is degenerate below about 1.41 resolutions. With a
        // resolution of 0.001 the limit is 0.000002: a shift of 0.0014 gives 0.00000196 and is
        // degenerate, one of 0.0015 gives 0.00000225 and is not.
        if (2 * resolution * resolution > shift.SquareNorm()) {
          VswpTrace(0, "Creating body for degenerate motion." + VswpRunSuffix());
          degenerate = true;
        }
      }
      if (degenerate) {
        // No envelope is built here, so none can be incomplete, and region stays null.
        complete = true;
      } else {
        // The zones that bound the solid at the interval's ends must lie on its boundary: no trim cuts back the corners
        // of theirs that the tool covers at once, nor the envelope that runs on under them.
        if (i == 0) RefuseCoveredCorners(factory, top_data, *tool, impl, piece.low, -1, *ingress);
        if (i + 1 == sub_pieces.size()) RefuseCoveredCorners(factory, top_data, *tool, impl, piece.high, 1, *egress);
        VekTopEnvelopeRegion* op = CreateEnvelopeRegionOperator(&factory, &top_data, motion, piece, ingress, egress,
                                                                tool, &definition, sweep_tolerance);
        const std::unique_ptr<VekTopEnvelopeRegion> owned(op);
        region = owned && owned->Run() == 0 ? owned->GetResult() : nullptr;
        if (!region) {
          VekNoxnull();
          return nullptr;
        }
        complete = owned->IsEnvelopeComplete();
      }
      // The pointer is cleared before the removal starts, so remove_all cannot remove the same
      // body again if the removal throws.
      Remove(factory, std::exchange(tool, nullptr));

      if (i == 0) {
        collected.push_back(std::exchange(ingress, nullptr));
      } else {
        Remove(factory, std::exchange(ingress, nullptr));
      }
      // With three pieces the vector ends as ingress, three regions, egress; a degenerate single
      // piece leaves just ingress and egress.
      if (region) collected.push_back(std::exchange(region, nullptr));
      if (i + 1 == sub_pieces.size()) {
        collected.push_back(std::exchange(egress, nullptr));
      } else {
        Remove(factory, std::exchange(egress, nullptr));
      }
    }
  } catch (const VekException&) {
    remove_all();
    throw;
  }
  if (collected.empty()) return nullptr;

  VekBody* first = collected.front();
  VekBody* last = collected.size() > 1 ? collected.back() : nullptr;
  std::vector<VekBody*> envelopes;
  // Everything between the two ends is an envelope: five bodies give three, two give none.
  if (collected.size() > 2) envelopes.assign(collected.begin() + 1, collected.end() - 1);
  // A degenerate motion takes precedence over the other choices; a uniform one keeps the sweep
  // tolerance, and the rest are stitched at the resolution.
  double stitch = sweep_tolerance;
  if (degenerate) {
    stitch = 2 * resolution;
  } else if (!impl.IsUniformMotion()) {
    stitch = resolution;
  }

  const std::optional<std::string> trimmed = VekGetEnv("VSWP_TRIMMED_SURFACE");
  // An unset variable keeps the stitching path. atoi also gives 0 for text that does not start
  // with a number, so such a value selects the unstitched body as well.
  if (trimmed && std::atoi(trimmed->c_str()) == 0) {
    // The faces of every collected body, each as a domain of one new body, which is the handler's volume.
    VekBody* joined = VekBody::Create(factory);
    for (const VekBody* body : collected) {
      for (const VekDomain* domain : body->GetDomains()) {
        VekCreateTopCreateDomains(*joined, domain->GetCells(2));
      }
    }
    for (const VekBody* body : collected) Remove(factory, body);
    return std::make_unique<SweepVolumeResultHandler>(nullptr, std::vector<VekBody*>{}, nullptr, stitch, factory,
                                                      top_data, joined);
  }
  VswpTrace(2, "Stitching envelope, ingress and egresss bodies.\n");
  auto handler =
      std::make_unique<SweepVolumeResultHandler>(first, std::move(envelopes), last, stitch, factory, top_data);
  handler->GetResultBody(kClosedVolume, &complete);
  return handler;
}

}  // namespace korvex::sweptvolume
