// The extruder's errors and warnings, and the bodies that locate them.

#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/base/levels.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "sweep/corners/level_flags.h"

namespace {

using Bodies = VekNoxDiagnosis::Bodies;

/// Makes the small named bodies of a diagnosis. One that cannot be made is left out, so that no failure here takes the
/// place of what is being reported. The bodies are held by the list alone.
class Locator {
 public:
  Locator(VekGeoFactory& factory, const VekTopData& top_data, Bodies& bodies)
      : scope_(factory), factory_(factory), top_data_(top_data), bodies_(bodies) {}

  // The whole surface is added first, then its twisted pieces. When no pieces can be made, the
  // whole surface takes the role name of a piece, so there is always an area to show if its skin
  // succeeds.
  void AddTwistedSurface(const VekExtrudedSweepSurface& swept, int guide_arc, int profile_arc) {
    std::vector<VekSurface*> pieces;
    VekCatch([&] { pieces = swept.CreateTwistedPieces(); });
    AddSurface(swept.GetExtrudedSurface(), pieces.empty() ? "TwistedArea___" : "TwistedSurface", guide_arc,
               profile_arc);
    for (VekSurface* piece : pieces) AddSurface(*piece, "TwistedArea___", guide_arc, profile_arc);
  }

  void AddSurface(VekSurface& surface, const char* role, int guide_arc, int profile_arc) {
    VekCatch([&] {
      VekTopSkin skin(factory_, top_data_, surface, surface.GetLimits());
      skin.SetFreezeMode(VekBodyFreezeMode::kOff);
      // Names count arcs from 1: guide arc 2 and profile arc 0 give a role followed by
      // _GuideCurve3ProfileCurve1.
      Add(skin.RunForResult(), VekText(role, "_GuideCurve", guide_arc + 1, "ProfileCurve", profile_arc + 1));
    });
  }

  /// The corners and the two sides of each gap; the whole spine when there are none, or when the corners were crossed
  /// (`corners_crossed`) and so are not at fault.
  void AddSpineFaults(const VekFrFCompositeCurve& spine, bool corners_crossed) {
    const std::vector<VekFrFJunction> junctions = spine.GetJunctions();
    for (int arc = 0; arc < (corners_crossed ? 0 : std::ssize(junctions)); ++arc) {
      if (junctions[arc].continuity >= VekFrFContinuity::kG1) continue;
      AddSpineVertex(spine.GetArc(arc).GetEndPoint());
      if (junctions[arc].continuity == VekFrFContinuity::kApart) {
        // The two sides of a gap are different points, so the start of the next arc is marked as
        // well. The modulo leads from the last arc of a closed spine back to arc 0.
        AddSpineVertex(spine.GetArc((arc + 1) % spine.GetNbCurves()).GetStartPoint());
      }
    }
    // Expects the list to be empty on entry: bodies already in it would suppress the whole spine.
    if (!bodies_.empty()) return;
    VekCatch([&] {
      VekFrFConvertCCVToWire wire(&factory_, &top_data_, &spine, VekBodyFreezeMode::kOff, factory_.GetResolution());
      wire.Run();
      Add(*wire.GetBody(), "NonC1Spine");
    });
  }

 private:
  void AddSpineVertex(const VekMathPoint& point) {
    Add(*VekBody::Create(*VekVertex::Create(factory_, point)), "NonC1SpineConnexionVertex");
  }

  void Add(VekBody& body, std::string_view name) {
    VekBodyPutName(&body, name);
    bodies_.push_back(&body);
  }

  VekFactoryScope scope_;
  VekGeoFactory& factory_;
  const VekTopData& top_data_;
  Bodies& bodies_;
};

}  // namespace

// Sorts the surfaces into twisted, which ends in an error, and wrapped, which gives at most a
// warning. The error comes first, so no warning is given when there is one. Sharp surfaces are
// looked for even when twist detection is off.
void VekExtruderBySweep::CheckParallelSurfaces() {
  const bool planes_only_wrap = korvex::sweep::ExtruderLevelFlags(top_data_.GetLevel()).only_planes_wrap;
  std::vector<ArcPair> twisted;
  std::vector<ArcPair> wrapped;
  // An empty span when detection is off, so neither list gets an entry.
  for (const ArcPair& arcs : detects_twist_ ? std::span(extruded_surfaces_) : std::span<ArcPair>()) {
    const VekExtrudedSweepSurface& swept = *GeometricSweep().GetSurface(arcs.guide, arcs.profile);
    const VekExtrudedSweepSurface::Twist twist = swept.IsTwisted();
    const bool is_twisted = twist.twisted && twist_is_error_;
    if (!is_twisted && !twist.wrapped) continue;
    // A plane is only a wrap at the levels that say so, even if it is twisted. Elsewhere a wrapped
    // surface is a warning only if wrap_as_warning_ is set and it is not an erroneous twist;
    // otherwise it joins the twisted ones and raises the error.
    const bool is_wrap =
        (planes_only_wrap && swept.GetExtrudedSurface().As<VekPlane>()) || (wrap_as_warning_ && !is_twisted);
    (is_wrap ? wrapped : twisted).push_back(arcs);
  }
  if (!twisted.empty()) {
    non_g1_spine_ = nullptr;  // The twist is the better explanation.
    const auto error = VekMakeRef<VekTopOpInError>("TopOpInSweepTopologicalTwist_ERR_7027",
                                                   "the sweep runs through itself where the guide bends");
    error->Locate(LocateTwists(twisted));
    error->Throw();
  }
  if (!warning_mode_ || !owner_) return;
  Bodies sharp;
  AddAllSharpSurfaceBodiesForDiagnosis(sharp);
  if (!sharp.empty()) Warn("TopOpInSweepTooSharp_ERR_7030", std::move(sharp));
  if (!wrapped.empty()) Warn("TopOpInSweepGeometricalWrap_ERR_7067", LocateTwists(wrapped));
}

Bodies VekExtruderBySweep::LocateTwists(const std::vector<ArcPair>& surfaces) const {
  // The error or warning is still raised, only without bodies to locate it.
  if (!shows_twisted_surfaces_) return {};
  Bodies bodies;
  Locator locator(factory_, top_data_, bodies);
  for (const auto [guide, profile] : surfaces) {
    locator.AddTwistedSurface(*GeometricSweep().GetSurface(guide, profile), guide, profile);
  }
  return bodies;
}

void VekExtruderBySweep::AddAllTwistedSurfaceBodiesForDiagnosis(Bodies& bodies) const {
  Locator locator(factory_, top_data_, bodies);
  for (const auto [guide, profile] : extruded_surfaces_) {
    const VekExtrudedSweepSurface& swept = *GeometricSweep().GetSurface(guide, profile);
    if (swept.IsTwisted().twisted) locator.AddTwistedSurface(swept, guide, profile);
  }
}

void VekExtruderBySweep::AddAllSharpSurfaceBodiesForDiagnosis(Bodies& bodies) const {
  Locator locator(factory_, top_data_, bodies);
  for (const auto [guide, profile] : extruded_surfaces_) {
    const VekExtrudedSweepSurface& swept = *GeometricSweep().GetSurface(guide, profile);
    if (swept.IsTooSharp()) locator.AddSurface(swept.GetExtrudedSurface(), "SharpSurface", guide, profile);
  }
}

// Notes the centre as invalid when there is no moving frame or the frame's spine lies in no plane.
// Nothing is raised here: the two SpineContinuity methods below read the note.
void VekExtruderBySweep::ComputeCenterBodyPlaneity(const VekFrFCompositeCurve& center) {
  const VekFrFMovingFrame* frame = GeometricSweep().GetMovingFrame();
  if (frame && frame->FindSpinePlane()) return;
  invalid_center_ = &center;
}

void VekExtruderBySweep::SpineContinuityRaiseError() {
  // A corner takes precedence over an invalid centre; with neither, the call returns without
  // effect.
  const bool is_corner = non_g1_spine_ != nullptr;
  if (!is_corner && !invalid_center_) return;
  const auto error =
      is_corner ? VekMakeRef<VekTopOpInError>("TopOpInSweepNonG1Spine_ERR_7022", "the spine is not tangent-continuous")
                : VekMakeRef<VekTopOpInError>("TopOpInSweepInvalidCenterCurve_ERR_7003",
                                              "the centre must be planar where it has corners");
  // Only the curve being reported is cleared, so an invalid centre noted beside a corner is still
  // pending afterwards. The local reference keeps the curve alive while its faults are located.
  const VekRef<const VekFrFCompositeCurve> curve = std::exchange(is_corner ? non_g1_spine_ : invalid_center_, nullptr);
  Bodies location;
  Locator(factory_, top_data_, location).AddSpineFaults(*curve, !extrapolated_connexions_.empty());
  error->Locate(std::move(location));
  error->Throw();
}

void VekExtruderBySweep::SpineContinuityRaiseWarning() {
  // The exchange stands last in the condition, so the warning counts as raised only when the mode,
  // the owner and an invalid centre are all there. The centre stays noted, and the flag alone
  // prevents a second warning.
  if (!warning_mode_ || !owner_ || !invalid_center_ || std::exchange(spine_warning_raised_, true)) return;
  Bodies location;
  Locator(factory_, top_data_, location).AddSpineFaults(*invalid_center_, !extrapolated_connexions_.empty());
  Warn("TopOpInSweepInvalidCenterCurveWarning_ERR_7035", std::move(location));
}

void VekExtruderBySweep::FinalRaiseWarning() {
  SpineContinuityRaiseWarning();
  // Taking the ratios empties the list, so a second call does not repeat the warning. Without an
  // owner they are dropped.
  std::vector<double> ratios = std::exchange(not_in_frame_plane_parameters_, {});
  if (ratios.empty() || !owner_) return;
  const VekFrFMovingFrame* frame = geometric_sweep_ ? geometric_sweep_->GetMovingFrame() : nullptr;
  const auto are_one = [&](double a, double b) {
    // Without a frame the ratios themselves are compared: 0.2 and 0.200004 are one, 0.2 and 0.2001
    // are two. The difference has no absolute value, so the ratios must be sorted first.
    if (!frame) return b - a < 1e-5;
    return frame->EvalPoint(a).DistanceTo(frame->EvalPoint(b)) < factory_.GetResolution();
  };
  std::ranges::sort(ratios);
  ratios.erase(std::ranges::unique(ratios, are_one).begin(), ratios.end());
  const VekFactoryScope scope(factory_);
  Bodies sections;
  for (const double ratio : ratios) {
    VekCatch([&] {
      // A section that is null or throws is left out, and the warning is given with those that
      // remain.
      if (VekBody* section = owner_->CreateProfileBodyAt(ratio)) sections.push_back(section);
    });
  }
  Warn("TopOpInSweepEdgeNotInMFPlane_ERR_7065", std::move(sections));
}

// Reads owner_ without a test, so every caller checks it first.
void VekExtruderBySweep::Warn(const char* key, Bodies location) const {
  const auto warning = VekMakeRef<VekNoxDiagnosis>(key);
  warning->SetLocation(std::move(location));
  owner_->AppendExtruderWarning(warning);
}
