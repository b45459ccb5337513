#pragma once

#include <vek/base/meta_class.h>
#include <vek/base/text.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/composite/nurbs_multi_form.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class VekFrFCoupling;
class VekFrFMovingFrame;
class VekNoxStream;
class VekSoftwareConfiguration;

/// Computes the sections of a sweep from guides and laws of its own.
class VEK_API VekSweepSolverEngine : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekSweepSolverEngine, VekNoxVirtual);

  /// The laws at whose breaks the guides must be cut.
  struct Laws {
    std::vector<VekLaw*> laws;
    bool span_whole_guide =
        true;  ///< They run along the whole first guide, not only what is left of it after relimiting.
  };

  virtual void SetNoxEnv(VekSoftwareConfiguration* configuration, VekGeoFactory* factory) = 0;
  /// The frame that gives the section planes, and the coupling that finds the guides in them, functional ones last.
  virtual void SetMovingFrame(const VekFrFMovingFrame* frame, const VekFrFCoupling* coupling) = 0;
  virtual Laws GetLaws() = 0;
  /// The stretch of the laws that is left after the guides were relimited.
  virtual void SetMinWLawMaxWLaw(double low, double high) = 0;
  /// Tells which prepared body stands for each of the caller's guides.
  virtual void SetNewGuides(std::span<VekBody* const> given, std::span<VekBody* const> prepared) = 0;

  /// The section at w: one form for each edge of the sweep's profile, each with the same knots for every w.
  virtual std::vector<VekFrFNurbsMultiForm> EvalForm(double w) = 0;
  /// The same on new curves, which it holds and which are not claimed.
  virtual VekFrFCompositeCurveRef EvalCompositeCurve(double w) = 0;

  // Record and replay. The library that it names exports the loader
  // `VekSweepSolverEngine* VekLoadInFactory<id>(VekGeoFactory*, VekNoxStream&, short version)`.

  virtual const VekString* GetOperatorId() const = 0;
  virtual VekString GetSharedlib() const = 0;
  virtual short GetVersionNumber() const = 0;
  /// Passes each object that `WriteAllInput` names by its tag.
  virtual void AddAllInputObjects(const std::function<void(const VekGeometry*)>& add) = 0;
  virtual void WriteAllInput(VekNoxStream& stream) = 0;
  virtual void Dump(VekNoxOutput& output) = 0;
};

/// What a geometric sweep asks for its sections, in place of interpolating profiles.
class VEK_API VekSectionSolverEngine : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekSectionSolverEngine, VekNoxVirtual);

  /// The engine that this one wraps, or null.
  VekSweepSolverEngine* GetSweepSolverEngine() const { return engine_; }
  void SetSweepSolverEngine(VekSweepSolverEngine* engine, bool owned) {
    if (engine == owned_engine_.get()) static_cast<void>(owned_engine_.release());
    owned_engine_.reset(owned ? engine : nullptr);
    engine_ = engine;
  }

 private:
  VekSweepSolverEngine* engine_ = nullptr;
  std::unique_ptr<VekSweepSolverEngine> owned_engine_;
};
