#pragma once

#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/freeform/swept/sweep_checker.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "freeform/swept/engine/section_function.h"

namespace vek::freeform {

struct SheetGrid;

/// What sets one kind of sweep apart from the others.
class SweepKind {
 public:
  /// Called when a section is first needed, and again after the frame, the settings or the profile changed. The path
  /// and the settings outlive the result.
  virtual std::unique_ptr<SectionFunction> MakeSections(const SweepPath& path, const VekSweepSettings& settings) = 0;
  /// The frame when the caller gives none; null asks for an ortho frame on the master guide.
  virtual VekFrFMovingFrameRef MakeDefaultFrame() { return nullptr; }
  /// Without a spine the sections lie in no planes, so they can fold but not twist. The path is then an ortho frame on
  /// the master guide, which callers do not see.
  virtual bool HasSpine() const { return true; }
  /// Takes another master profile. By default that is an error.
  virtual void ReplaceProfile(const VekFrFCompositeCurve& profile);

 protected:
  ~SweepKind() = default;
};

/// Everything that the kinds of sweep have in common; see VekGeneralizedSweepSurface.
class SweepEngine {
 public:
  /// Without a master guide the spine stands for it.
  SweepEngine(VekGeoFactory& factory, SweepKind& kind, const VekFrFCompositeCurve* master_guide);
  ~SweepEngine();

  VekGeoFactory& GetFactory() const { return factory_; }
  /// Both are made on first use.
  const SweepPath& GetPath();
  const SectionFunction& GetSections();

  void SetSettings(VekSweepSettings settings);
  const VekSweepSettings& GetSettings() const { return settings_; }
  void SetMovingFrame(const VekFrFMovingFrame& frame);
  const VekFrFMovingFrame* GetMovingFrame();
  void SetMasterGuide(const VekFrFCompositeCurve& guide);
  void SetExtrapolatedConnexions(std::span<const int> connexions);
  std::span<const int> GetExtrapolatedConnexions() const { return connexions_; }
  const VekFrFCompositeCurve& GetMasterGuide();
  void SetMasterProfile(const VekFrFCompositeCurve& profile);
  const VekFrFCompositeCurve& GetMasterProfile();

  VekMathAxis GetProfileAxis();
  VekMathAxis GetFrame(double w, int arc);
  VekMathTransformation GetTransformation(double w, int arc);
  std::vector<VekCurve*> CreateProfileCurves(double w);

  std::vector<double> GetNonC2Parameters();

  void Run();
  const VekExtrudedSweepSurface* GetSurface(int guide_arc, int profile_arc) const;
  std::unique_ptr<VekFrFSweepChecker> CreateChecker();

 private:
  void DropSections();
  SweepPlace FindProfilePlace();

  VekGeoFactory& factory_;
  SweepKind& kind_;
  VekSweepSettings settings_;
  VekRef<const VekFrFCompositeCurve> given_guide_;
  VekRef<const VekFrFCompositeCurve> swapped_guide_;
  std::vector<int> connexions_;  // Of the swapped guide.
  VekRef<const VekFrFMovingFrame> frame_;
  VekRef<const VekFrFCompositeCurve> made_profile_;
  std::unique_ptr<SweepPath> path_;
  std::unique_ptr<SectionFunction> sections_;
  std::unique_ptr<SheetGrid> surfaces_;
};

/// Implements `Interface`, which is VekGeneralizedSweepSurface or one of its kinds, up to SweepKind::MakeSections.
template <class Interface>
class SweepBase : public Interface, protected SweepKind {
 public:
  void SetSettings(VekSweepSettings settings) final { engine_.SetSettings(std::move(settings)); }
  const VekSweepSettings& GetSettings() const final { return engine_.GetSettings(); }
  void SetMovingFrame(const VekFrFMovingFrame& frame) final { engine_.SetMovingFrame(frame); }
  const VekFrFMovingFrame* GetMovingFrame() const final { return engine_.GetMovingFrame(); }
  void SetMasterGuide(const VekFrFCompositeCurve& guide) final { engine_.SetMasterGuide(guide); }
  void SetExtrapolatedConnexions(std::span<const int> connexions) final {
    engine_.SetExtrapolatedConnexions(connexions);
  }
  std::span<const int> GetExtrapolatedConnexions() const final { return engine_.GetExtrapolatedConnexions(); }
  const VekFrFCompositeCurve& GetMasterGuide() const final { return engine_.GetMasterGuide(); }
  void SetMasterProfile(const VekFrFCompositeCurve& profile) final { engine_.SetMasterProfile(profile); }
  const VekFrFCompositeCurve& GetMasterProfile() final { return engine_.GetMasterProfile(); }

  VekMathAxis GetProfileAxis() final { return engine_.GetProfileAxis(); }
  VekMathAxis GetFrame(double w, int arc) final { return engine_.GetFrame(w, arc); }
  VekMathTransformation GetTransformation(double w, int arc) final { return engine_.GetTransformation(w, arc); }
  std::vector<VekCurve*> CreateProfileCurves(double w) final { return engine_.CreateProfileCurves(w); }

  std::vector<double> GetNonC2Parameters() final { return engine_.GetNonC2Parameters(); }

  void Run() final { engine_.Run(); }
  const VekExtrudedSweepSurface* GetSurface(int guide_arc, int profile_arc) const final {
    return engine_.GetSurface(guide_arc, profile_arc);
  }
  std::unique_ptr<VekFrFSweepChecker> CreateChecker() final { return engine_.CreateChecker(); }

 protected:
  SweepBase(VekGeoFactory& factory, const VekFrFCompositeCurve* master_guide) : engine_(factory, *this, master_guide) {}

  SweepEngine& Engine() { return engine_; }
  /// What MakeSections made, as its own class.
  template <class Sections>
  const Sections& GetSections() {
    return static_cast<const Sections&>(engine_.GetSections());
  }

 private:
  mutable SweepEngine engine_;
};

}  // namespace vek::freeform
