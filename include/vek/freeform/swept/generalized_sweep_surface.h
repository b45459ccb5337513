#pragma once

#include <vek/base/meta_class.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/freeform/swept/extruded_sweep_surface.h>
#include <vek/freeform/swept/sweep_settings.h>
#include <vek/math/transformation.h>

#include <memory>
#include <span>
#include <vector>

class VekFrFSweepChecker;

/// A geometric sweep: a section for every w of a spine, turned into one surface for each pair of an arc of the master
/// guide and an arc of the master profile. Arc k of the spine goes with arc k of every guide.
///
/// Frames and sections can be asked before it runs. It holds what it is given and what it makes; a combination of
/// inputs that defines no section is an error, at the latest when a section is asked.
class VEK_API VekGeneralizedSweepSurface : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekGeneralizedSweepSurface, VekNoxVirtual);

  // Each setter drops the surfaces of an earlier run.
  virtual void SetSettings(VekSweepSettings settings) = 0;
  virtual const VekSweepSettings& GetSettings() const = 0;
  /// By default an ortho frame on the master guide.
  virtual void SetMovingFrame(const VekFrFMovingFrame& frame) = 0;
  /// Null for a blend without spine.
  virtual const VekFrFMovingFrame* GetMovingFrame() const = 0;
  /// Swaps in a cut or extended master guide. The sections, laws included, stay where they were in space, and
  /// are continued smoothly along an extension. The moving frame stays too, so w keeps its meaning.
  virtual void SetMasterGuide(const VekFrFCompositeCurve& guide) = 0;
  /// The junctions of the master guide in place across which the caller carried it past a corner, each named by the
  /// number, from 1, of the arc that runs on past its end into the next one (the last arc's number for the junction
  /// between the last arc and the first). The arcs on either side of such a junction must continue arcs of the given
  /// guide on their own parameters, as an extension does; a number outside the guide, or an arc that continues none,
  /// is an error when the sweep runs. Setting the master guide drops them; an empty list says there are none.
  virtual void SetExtrapolatedConnexions(std::span<const int> connexions) = 0;
  virtual std::span<const int> GetExtrapolatedConnexions() const = 0;
  /// The first guide; the spine when there is none.
  virtual const VekFrFCompositeCurve& GetMasterGuide() const = 0;
  /// Swaps in a profile in the place of the given one, for the kinds that are given a single one.
  virtual void SetMasterProfile(const VekFrFCompositeCurve& profile) = 0;
  /// The first profile; for a computed section, one made once that has an arc for each piece of the section.
  virtual const VekFrFCompositeCurve& GetMasterProfile() = 0;

  /// The axis of the master profile that is carried onto the frames.
  virtual VekMathAxis GetProfileAxis() = 0;
  /// The frame that carries the section: on the master guide, turned by the reference and the angle law. `arc`, of the
  /// spine, chooses the side at a corner; -1 is the arc after it.
  virtual VekMathAxis GetFrame(double w, int arc = -1) = 0;
  /// From the master profile to its place at w; a similarity for the kinds that carry a profile, else frame to frame.
  virtual VekMathTransformation GetTransformation(double w, int arc = -1) = 0;
  /// New, claimed curves of the section at w, one for each arc of the master profile, within their own limits.
  virtual std::vector<VekCurve*> CreateProfileCurves(double w) = 0;

  /// Increasing, the w inside arcs of the master guide at which a guide or a law is not C2.
  virtual std::vector<double> GetNonC2Parameters() = 0;

  /// Makes the surfaces. Does nothing when they are there.
  virtual void Run() = 0;
  /// After a run; the arcs count from 0. Null where the arc of the profile sweeps no area.
  virtual const VekExtrudedSweepSurface* GetSurface(int guide_arc, int profile_arc) const = 0;
  /// A checker on this sweep, which must outlive it.
  virtual std::unique_ptr<VekFrFSweepChecker> CreateChecker() = 0;
};

class VEK_API VekCrvUnspecSweep : public VekGeneralizedSweepSurface {
 public:
  VEK_META_CLASS(VekCrvUnspecSweep, VekGeneralizedSweepSurface);
};

class VEK_API VekBiRailSweep : public VekGeneralizedSweepSurface {
 public:
  VEK_META_CLASS(VekBiRailSweep, VekGeneralizedSweepSurface);

  /// +1 when the profile runs from the first guide to the second, -1 when it runs the other way.
  virtual int GetProfileIndicator() = 0;
};

class VEK_API VekCrvCrvSweep : public VekGeneralizedSweepSurface {
 public:
  VEK_META_CLASS(VekCrvCrvSweep, VekGeneralizedSweepSurface);

  struct Area {
    double value;
    double derivative;
  };

  /// The w of a profile; `index` counts from 0 in the caller's order.
  virtual double GetProfileParameter(int index) = 0;
  virtual Area GetProfileArea(double w) = 0;
};

class VEK_API VekCanonicProfileSweep : public VekGeneralizedSweepSurface {
 public:
  VEK_META_CLASS(VekCanonicProfileSweep, VekGeneralizedSweepSurface);

  /// Whether the solution of that number, from 1, exists.
  virtual bool ValidateCaseNumber(int solution) = 0;
};

/// Every surface is fitted.
VEK_API std::unique_ptr<VekCrvUnspecSweep> CreateCrvUnspecSweep(VekGeoFactory& factory, VekCrvUnspecSweepInput input);
/// Surfaces are exact where the guide is straight or circular and the section keeps its shape.
VEK_API std::unique_ptr<VekCrvUnspecSweep> CreateCanonicCrvUnspecSweep(VekGeoFactory& factory,
                                                                       VekCrvUnspecSweepInput input);
VEK_API std::unique_ptr<VekBiRailSweep> CreateBiRailSweep(VekGeoFactory& factory, VekBiRailSweepInput input);
VEK_API std::unique_ptr<VekCrvCrvSweep> CreateCrvCrvSweep(VekGeoFactory& factory, VekCrvCrvSweepInput input);
VEK_API std::unique_ptr<VekCanonicProfileSweep> CreateCanonicProfileSweep(VekGeoFactory& factory,
                                                                          VekCanonicProfileSweepInput input);
