#pragma once

#include <korvex/sweep/topological_sweep.h>
#include <vek/freeform/extrusion/sweep_solid_options.h>

/// The options and queries of a sweep that its interface does not have. An adapter on a null sweep does nothing.
class KORVEX_API VekFrFTopologicalSweepR12Adapter {
 public:
  /// The sweep must outlive the adapter.
  explicit VekFrFTopologicalSweepR12Adapter(VekFrFTopologicalSweep* sweep) : sweep_(sweep) {}

  void ForceVariableViewingDirMode();
  void ForceMultipleViewingDirMode();
  /// Both return 0, or 1 when there is no answer. A point gives the ratio of the nearest section that holds it.
  int ComputePointFromSweepingRatio(double ratio, VekMathPoint& point);
  int ComputeSweepingRatioFromPoint(const VekMathPoint& point, double& ratio);

  // The solid that is swept, and what is done with it: see VekSweepSolidOptions.
  void SetExtrudeLimit(VekSweepLimitId id, VekSweepLimitType type, bool axis_reverted, double offset,
                       VekGeometry* limit = nullptr, VekBody* propagation_body = nullptr,
                       VekSweepPropagation propagation = VekSweepPropagation::kNone, bool offset_is_thickness = false);
  void SetThinSolidMode(bool on, bool neutral_fiber, const double thicknesses[2],
                        const VekListPtrVekDomain* domains = nullptr);
  void SetTrim(VekBody* trim);
  void SetOperation(VekTopBooleanType operation);
  void SetProfileClosure();
  void SetRefPlane(const VekMathPlane& plane);
  /// Switches the check off, whatever the argument.
  void UnsetCheckTopoTwist(bool unset = true);
  void SetBooleanRelimitationMode(short mode, short automatic_direction_inversion = 0);
  void SetVirtualBoolean();
  void SetBothResult();
  void SetReversePolarity(bool on);
  /// Where a solid runs through itself, the result is the union of its parts. With `local`, whatever `on`, the parts
  /// are the shells of the result, each closed by itself.
  void SetBooleanTwistReduction(bool on, bool local = false);
  void SetOldShapeRequested();
  void SetRelimJournalMode(short mode);
  void SetFreezeMode(VekBodyFreezeMode mode);

  void SetUntwistMode(int mode, double recoil, int recoil_subintervals);
  /// The level at which the implicit spine is computed; 0 is the operator's own.
  void SetNoxLevelForImplicitSpine(short level);
  /// Along a guide the surface meets `support` with that continuity, at the angle that `angle` gives.
  void SetGeneralizedGuideContinuityCondition(int guide, VekGeometry* support, VekLaw* angle, int continuity);
  /// Ratios at which the faces are split.
  void AddSimuNonC2Parameters(int count, const double* ratios);
  void SetNoCombDeformationOnC0Vertex();
  /// The least gap that a loft accepts between a guide and a profile.
  void SetMinimumMeshTolerance(double tolerance);
  /// A blend joins coupled points of its two guides, in place of those in one plane.
  void SetNoSpineBlend(int on);
  /// How such a blend leaves the ends of guide 1 or 2; the modes are those of VekTopWireOnShellDirection.
  void SetBlendBorderMode(int side, int start_mode, int end_mode);
  /// Mode 1 couples such a blend so that it is developable, mode 2 also without twist. The arrays hold two values.
  void SetBlendDevelopOption(int mode, double clearance, int relimitation = 0, const int* relimitation_modes = nullptr,
                             const int* relimiting_guides = nullptr);
  /// Accepts guides and profiles of several wires, and fits every surface.
  void SetNonManifoldUnspecProto(int on);
  void SetFillTwistProto(int mode, int default_option);
  /// After a run that refilled stretches: each stretch asked for, in ratios of the guide, and how many profile wires
  /// it was refilled for, 0 when it was not refilled.
  void GetFilledAreas(VekRawColldouble& starts, VekRawColldouble& ends, VekRawCollint& results);
  /// An edge that the clean merged is journalled from its first origin only, or with mode 2 from its first and last.
  void ForceGenericNamingPourLesNULs(int mode);
  /// Caps the result, as SetClosureMode does.
  void SetAdvancedClosureModeWithSurfaces();
  void SetRecoilParameters(double distance, int subintervals);
  void SetPseudoUntwistModeForC0VerticesInError(int use_recoil_lengths);
  /// Makes the spine of a segment sweep curvature continuous within each of its curves.
  void SetRidgeOption();
  /// Scales the section of a one-guide sweep about the guide.
  void SetScalingLaw(VekLaw* law);
  void SetRadiusLaws(VekLaw** laws, int count);
  void SetRoadWidthOption();

 private:
  VekFrFTopologicalSweep* sweep_;
};

/// The adapter that the sweep owns; null for a null sweep.
KORVEX_API VekFrFTopologicalSweepR12Adapter* GetTopologicalSweepR12Adapter(VekFrFTopologicalSweep* sweep);
/// The same adapter, under the name that the public interface layer calls.
KORVEX_API VekFrFTopologicalSweepR12Adapter* VekGetTopologicalSweepR12Adapter(VekFrFTopologicalSweep* sweep);
