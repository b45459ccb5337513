// The volumetric sweep through the characteristic-curve engine: one volume per motion piece, merged. A second pass,
// asked for by "VSWP_SPLIT", cuts each piece into ten sub-intervals when the first pass gave no volume.

#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include "sweptvolume/charcurve/base/run_tolerance.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/sweep_volume_results.h"

using namespace korvex::sweptvolume;

namespace {

// Below this version the swept motion is derived from the axis plane's origin and first direction;
// from it on, the whole plane counts, second direction included.
constexpr short kPlanesVersion = 4;
constexpr int kSplitCount = 10;

// The inputs that both passes share. It keeps references to the operator, the factory and the top
// data, so it must not outlive the call that builds it.
struct PassRun {
  const VekTopSweepVolume& op;
  VekGeoFactory& factory;
  const VekTopData& top_data;
  bool follows_own_motion;
  double sweep_tolerance;
  double tool_tolerance;

  VekBodyMotion SweptMotion() const;
  std::unique_ptr<SweepVolumeResultHandler> ComputeInterval(const VekMathInterval& interval,
                                                            double* tool_volume = nullptr) const;
  VekBody* RunPass(const VekVswpIntervalList& pieces, int split_count, bool merges, SweepVolumeResults& handlers,
                   VekRef<VekError>& retained, bool retains) const;
};

// The motion that carries the tool's axes, in which the pieces' volumes are built.
VekBodyMotion PassRun::SweptMotion() const {
  if (follows_own_motion) return op.GetMotion();
  const VekMathPlane& axis = op.GetAxisPlane();
  return op.GetOpVersion() < kPlanesVersion
             ? VolumetricSweepGetTransformedBodyMotion(axis.GetOrigin(), VekMathVector(axis.GetFirstDirection()),
                                                       op.GetMotion())
             : VolumetricSweepGetTransformedBodyMotion(VekMathOIJ, axis, op.GetMotion());
}

// The volume of one interval, with the tool placed where the motion has it at the interval's start; and the tool's
// measure when `tool_volume` is given.
std::unique_ptr<SweepVolumeResultHandler> PassRun::ComputeInterval(const VekMathInterval& interval,
                                                                   double* tool_volume) const {
  const VekTolerance& tolerance = factory.GetTolerance();
  // The placement follows the operator's own motion even when SweptMotion gives a transformed one,
  // and it matters just for a tool given as a body.
  const VekMathPlane placement =
      VekTopSweepVolume::ComputeAxisPlaneAtTime(op.GetMotion(), op.GetAxisPlane(), interval.low, sweep_tolerance);

  // Entries are gathered apart and handed to the caller's journal after the sweep, so an interval
  // that throws leaves none there.
  VekNoxJournalList journal;
  const VekTopData local = top_data.WithJournal(&journal);
  std::unique_ptr<VswpAxisymBodyDef> definition;
  if (const VekBody* tool = op.GetToolBody()) {
    definition = VolumetricSweepConvertProfileData(*tool, op.GetReferencePlane(), placement, tool_tolerance, tolerance);
  } else {
    std::vector<double> radii = op.GetCornerRadii().Items();
    definition = VolumetricSweepConvertProfileData(op.GetProfilePoints().Items(), radii, tool_tolerance, tolerance);
  }
  if (!definition) {
    VekNoxnull();
    return nullptr;
  }
  if (tool_volume) {
    // A body of the run's own, measured and removed: the journal does not see it.
    VekBody* tool = VolumetricSweepCreateAxiSym(factory, top_data.WithoutJournal(), *definition->surface, true,
                                                sweep_tolerance, tool_tolerance, false);
    // The guard removes the body even if measuring throws. A tool that cannot be built counts as
    // 0: RunPass then measures again at the next piece, and while the value stays 0 the merge does
    // not sew along joints.
    const VekScopeExit remove([&] {
      if (tool) factory.Remove(tool, VekRemoveMode::kWithDependants);
    });
    *tool_volume = tool ? VekDynCreateMassProperties3D(*tool).volume : 0;
  }
  bool complete = false;
  std::unique_ptr<SweepVolumeResultHandler> handler = VolumetricSweepCreateEnvelopeSweep(
      factory, local, *definition, SweptMotion(), interval, sweep_tolerance, tool_tolerance, complete);
  if (VekNoxJournalList* caller = top_data.GetJournal()) caller->InsertJournal(journal);
  return handler;
}

// The volume of one pass, or null when an interval gives none: a sweep with a piece missing is no result.
VekBody* PassRun::RunPass(const VekVswpIntervalList& pieces, int split_count, bool merges, SweepVolumeResults& handlers,
                          VekRef<VekError>& retained, bool retains) const {
  std::vector<VekBody*> results;
  SweepVolumeJoints joints;
  const VekBodyMotion motion = SweptMotion();
  for (const VekMathInterval& piece : pieces) {
    // Each finished piece adds one result, so the first piece records no joint: three pieces give
    // two joints, at the starts of the second and the third.
    if (!results.empty()) joints.joints.push_back(VekVswpPieceJoint::At(motion.Get(), piece.low));
    // A piece over [0, 5] cut into ten has a step of 0.5, and j = 3 covers [1.5, 2]. With a split
    // count of 1 the interval is the whole piece.
    const double step = (piece.high - piece.low) / split_count;
    std::vector<VekBody*> partials;
    bool has_previous = false;
    for (int j = 0; j < split_count; ++j) {
      std::unique_ptr<SweepVolumeResultHandler> handler;
      const VekRef<VekError> error = VekCatch([&] {
        // One measure serves all joints, so it is taken once, and just where a merge of several
        // pieces can use it.
        const bool measures_tool = merges && split_count == 1 && pieces.size() > 1 && joints.tool_volume == 0;
        handler = ComputeInterval({piece.low + j * step, piece.low + (j + 1) * step},
                                  measures_tool ? &joints.tool_volume : nullptr);
      });
      if (error && retains && !retained) retained = error;
      if (!handler) return nullptr;
      SweepVolumeResultHandler& current = *handler;
      // The handler joins the list before its bodies are asked for, so the caller's clean-up
      // reaches it on the early returns too. `current` stays valid because the move passes on the
      // pointer and not the object.
      handlers.push_back(std::move(handler));
      VekBody* body = nullptr;
      // An error from GetResultBody is dropped here; the body stays null and the pass ends without
      // a result.
      const auto take = [&](int mode) { VekCatch([&] { body = current.GetResultBody(mode); }); };
      // An unsplit piece needs its closed volume. In a split one the first interval gives ingress
      // and envelope, the middle ones envelope alone and the last envelope and egress, so no tool
      // zone stands as a wall between neighbouring intervals.
      if (split_count == 1) {
        take(kClosedVolume);
        if (!body) return nullptr;
        results.push_back(body);
      } else if (j + 1 == split_count) {
        take(kEnvelopeAndEgress);
        if (!body) return nullptr;
        partials.push_back(body);
        VekBody* assembled = AssembleBodyList(partials, factory, top_data);
        if (!assembled) return nullptr;
        results.push_back(assembled);
      } else {
        take(has_previous ? kEnvelopePieces : kIngressAndEnvelope);
        if (!body) return nullptr;
        partials.push_back(body);
      }
      has_previous = true;
    }
  }
  // In an unsplit pass this body still belongs to its handler; the caller must release it before
  // the handlers are destroyed.
  if (results.size() == 1) return results.front();
  if (merges) {
    VekBody* merged = nullptr;
    const VekRef<VekError> error =
        VekCatch([&] { merged = MergeSweepVolumeResults(handlers, factory, top_data, &joints); });
    if (error && !retained) retained = error;
    return merged;
  }
  // The lumps of all the pieces' volumes, side by side.
  VekBody* joined = VekBody::Create(factory);
  for (const VekBody* result : results) {
    for (VekDomain* domain : result->GetDomains()) {
      if (domain->GetDimension() == 3) joined->AddDomain(*domain);
    }
  }
  return joined;
}

}  // namespace

// Splits the motion into pieces, runs the passes until one gives a body, and stores that body or
// throws.
int VekTopSweepVolume::RunCharacteristicEngine() {
  VekGeoFactory& factory = Factory();
  const VekTolerance& tolerance = factory.GetTolerance();
  // The engine is given a pointer to the tolerance, so the guard below clears it on each way out,
  // exceptions included.
  NoxVswpSetRunTolerance(&tolerance);
  const VekScopeExit clear([] { NoxVswpSetRunTolerance(nullptr); });
  const double sweep_tolerance = tolerance.SmallAngle();
  // A tool body is converted at the factory's resolution, a point profile at the sweep tolerance.
  const PassRun run{*this,        factory,         GetTopData(),
                    special_xml_, sweep_tolerance, tool_ ? tolerance.Resolution() : sweep_tolerance};
  const bool splits = VekGetEnv("VSWP_SPLIT").has_value();
  const VekCrvLimits limits = motion_.Get().GetParameterLimits();
  VekVswpIntervalList pieces;
  VolumetricSweepSplitMotion(motion_.Get(), {limits.low, limits.high}, 1, pieces, sweep_tolerance);

  VekRef<VekError> retained;
  VekBody* result = nullptr;
  // The first pass takes whole pieces and merges them; the second cuts them and does not merge.
  // Interval errors are retained just when no second pass may follow, but a merge error is kept in
  // either case.
  for (int pass = 0; pass < (splits ? 2 : 1) && !result; ++pass) {
    SweepVolumeResults handlers;
    result = run.RunPass(pieces, pass == 0 ? 1 : kSplitCount, pass == 0, handlers, retained, !splits);
    // This releases the result and removes what the handlers still own before the next pass. After
    // a completed merge the list is already empty and nothing happens.
    DeleteSweepVolumeResults(result, handlers);
  }
  if (!result) {
    // A retained error says more about the cause than the general one below, so it goes first.
    if (retained) retained->Throw();
    VekThrow<VekError>("VekKVXVolSwpNoSolid_ERR_2100", "VekKorvex",
                       "the volumetric sweep gave no volume for some piece of the motion");
  }
  SetResult(result);
  return 0;
}
