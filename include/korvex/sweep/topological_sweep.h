#pragma once

#include <korvex/sweep/sweep_codes.h>
#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/math/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

class VekCompositeLaw;
class VekFrFMovingFrame;
class VekFrFSweepChecker;
class VekSectionSolverEngine;
class VekSweep;
class VekSweep2;

/// Sweeps profiles along guides and a spine into a shell or a solid: create, set options, `Run`, `GetResult`.
///
/// The inputs are never changed. Options may be changed and the sweep run again; queries may be asked before a run too.
/// Laws and ratios run over [0, 1], the normalised length of the spine. Guides and profiles are numbered from 1.
/// The codes are in sweep_codes.h, the rarer options in sweep_adapter.h, and examples in docs/sweep.md.
class KORVEX_API VekFrFTopologicalSweep : public VekTopOperator {
 public:
  VEK_META_CLASS(VekFrFTopologicalSweep, VekTopOperator);

  /// From level 1 (0 means 1): twist and wrap detection, lay-down, and angle laws in degrees.
  virtual void SetUpgradedDefaultSettings(int level = 0) = 0;
  virtual void SetDowngradeSetting(int setting) = 0;
  /// The kernel's topological sweep that builds the result. It stays this operator's.
  virtual VekSweep* GetSweepOperator() = 0;
  virtual VekSweep2* GetSweep2Operator() = 0;
  /// Measures the swept surfaces against the inputs. It stays this operator's.
  virtual VekFrFSweepChecker* GetSweepChecker() = 0;
  /// Key 0: `**data` is the kernel level at which the implicit spine is computed.
  virtual void SweepDataAccess(int key, int** data) = 0;

  /// The wire whose normal planes hold the sections; by default the first guide. With `implicit` 1 it is computed.
  virtual void SetSpine(VekBody* spine, int implicit = 0) = 0;
  /// The spine in force; null when the first guide serves as it is.
  virtual VekBody* GetSpine() = 0;
  /// Without a viewing direction an ortho frame turns as little as it can. `direction` is the normal of type 1.
  virtual void SetMovingFrameParms(int type, const VekMathDirection* viewing_direction = nullptr,
                                   const VekMathDirection* direction = nullptr) = 0;
  virtual void ForceVariableViewingDirMode() = 0;
  virtual void SetDebugMode(int mode) = 0;
  virtual void SetBehaviourMode(int code) = 0;
  /// Merges neighbouring faces that lie on one surface.
  virtual void SetSimplification(unsigned char on = 1) = 0;
  /// A fitted surface that is flat becomes a plane.
  virtual void SetPlanesDetection(unsigned char on = 1) = 0;
  /// A fitted surface that is a cylinder, cone, sphere or torus becomes one.
  virtual void SetCanonicSurfacesDetection(unsigned char on = 1) = 0;
  virtual int GetBehaviourMode(int code) = 0;

  /// 1, the default: the profile stays where it is. 0: its own axis is moved onto the frame at the start.
  virtual void SetProfilePositionType(int type) = 0;
  /// The axis of the profile that is mapped onto the frame; null restores the default.
  virtual void SetProfilePosition(const VekMathAxis* axis) = 0;
  /// Fills `*axis`, or a new axis for the caller when `axis` is null.
  virtual void GetProfilePosition(VekMathAxis*& axis) = 0;
  /// The frame at a ratio, filled in the same way. Its third direction is normal to the section.
  virtual void GetFrame(double ratio, VekMathAxis*& axis) = 0;
  /// The plane, or the shell on which the guides lie, from which angles are measured.
  virtual void SetReferenceElement(VekGeometry* element) = 0;
  /// Turns the section in its plane, in radians.
  virtual void SetAngularLaw(VekLaw* law) = 0;
  virtual void SetAngularLaw(VekCompositeLaw* law) = 0;
  /// How corners and cusps of the first guide are crossed: 0 by this operator, 1 by the kernel's sweep, -1 suspends.
  virtual void SetDiscontinuityTreatment(int mode) = 0;
  virtual void SetCuspTreatment(int mode) = 0;
  /// The points of the profile that follow the two guides of a birail; by default its ends.
  virtual void SetAnchorPoints(const VekMathPoint& first, const VekMathPoint& second) = 0;
  /// 0: the profile of a birail turns towards the second guide but keeps its size.
  virtual void SetProfileScalingOption(int option) = 0;
  /// Each replaces the guides of its role. Limit guides bound the section; a middle guide is its middle or centre;
  /// functional guides steer it without bounding it.
  virtual void SetLimitGuides(const VekListPtrVekGeometry* guides) = 0;
  virtual void SetFunctionalGuides(const VekListPtrVekGeometry* guides) = 0;
  virtual void SetMiddleGuides(const VekListPtrVekGeometry* guides) = 0;
  virtual void SetAngularLaws(VekLaw** laws, int count = 1) = 0;
  virtual void SetAngularLaws(VekCompositeLaw** laws, int count = 1) = 0;
  virtual void SetAngularLawsInDegree(VekLaw** laws, int count = 1) = 0;

  virtual void SetLengthLaws(VekLaw** laws, int count = 1) = 0;
  virtual void SetLengthLaws(VekCompositeLaw** laws, int count = 1) = 0;
  virtual void SetRadiusLaw(VekLaw* law) = 0;
  virtual void SetRadiusLaw(VekCompositeLaw* law) = 0;
  /// The fullness of a conic section: below 0.5 an ellipse, above it a hyperbola.
  virtual void SetRhoLaw(VekLaw* law) = 0;
  virtual void SetRhoLaw(VekCompositeLaw* law) = 0;
  /// The section leaves a limit guide at an angle to a support, or towards a wire.
  virtual void SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support, VekLaw* angle) = 0;
  virtual void SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support, VekCompositeLaw* angle) = 0;
  /// Picks one of several sections that meet the conditions, from 1.
  virtual void SetSolutionChoice(int solution) = 0;
  /// What ends a segment on each side, in place of a length law. Entries may be null.
  virtual void SetLimitingElements(int count, VekGeometry** elements) = 0;
  /// The segments form a draft surface: they keep their angle to the reference plane across corners and slopes.
  virtual void SetConeOption() = 0;
  /// With 0, an error of the inputs no longer carries the faces made as far as they could be (on by default).
  virtual void SetAssemblyForDiagnosis(int flag) = 0;
  virtual void SetProfileContinuityCondition(int profile, VekGeometry* support, int continuity) = 0;
  /// When the profiles have different numbers of such vertices: an error, or the first ones coupled, or none.
  virtual void SetProfileAutomaticCouplingMode(int mode, unsigned char force_error = 0,
                                               unsigned char couple_first_vertices = 0) = 0;
  virtual void SetGuideContinuityCondition(int guide, VekGeometry* support, int continuity) = 0;
  /// -1 runs the profile backwards.
  virtual void SetProfileOrientation(int profile, int orientation = -1) = 0;
  virtual void SetRelimitationMode(int mode) = 0;

  /// The engine computes the sections. It stays the caller's, and must outlive the sweep.
  virtual void SetSectionSolverEngine(VekSectionSolverEngine* engine) = 0;
  /// The largest distance (`deviations[0]`) and angle (`[1]`) between the surface and the inputs in `scope`, each with
  /// two points for the caller in `geometries`. What is not measured is -1 and null.
  virtual void GetDeviation(int scope, int index, int kinds, double deviations[5], VekGeometry* geometries[10]) = 0;
  /// Wires that join the points of the profiles that are to be coupled.
  virtual void SetCouplingGuides(const VekListPtrVekGeometry* guides) = 0;
  /// Appends the profile vertices that found no partner, and the four numbers that place each. Any list may be null.
  virtual void GetNonCoupledSectionVertices(VekListPtrVekVertex* vertices, VekRawCollint* first, VekRawCollint* second,
                                            VekRawCollint* third, VekRawCollint* fourth) = 0;
  /// The guide of a loft that carries the origin of the section's frame, and the support that orients it.
  virtual void ChooseOriginGuide(VekBody* guide, VekGeometry* reference_element = nullptr) = 0;
  /// The area of a loft's section at a ratio, and its derivative.
  virtual void GetProfileArea(double ratio, double& area, double& derivative) = 0;
  virtual void SetAreaLaw(VekLaw* law) = 0;
  virtual void SetAreaLaw(VekCompositeLaw* law) = 0;
  /// The ratio at which a profile of a loft lies; `index` counts from 0.
  virtual double GetProfileParameter(int index) = 0;
  /// The curves of the section at a ratio. The caller deletes the list and owns the curves' claims.
  virtual VekListPtrVekCurve* GetAllProfiles(double ratio) = 0;
  /// Caps the result into a solid.
  virtual void SetClosureMode() = 0;
  /// The version, from 0 to 17, of the rules by which the journal is written.
  virtual void ForceReportLevel(int level) = 0;
  virtual void SetOldJournal(int on) = 0;
  /// Whether the solution of that number exists for a segment, circle or conic section.
  virtual int ValidateCaseNumber(int solution) = 0;
  /// Stretches of the first guide, from a start vertex to an end vertex, that are not swept.
  virtual void SetAreasToEliminate(const VekListPtrVekVertex& starts, const VekListPtrVekVertex& ends) = 0;
  /// `recoil` is the length by which each twisted area is widened at both ends.
  virtual void SetUntwistMode(int mode, double recoil = 0) = 0;
  virtual void GetTwistedAreas(VekRawColldouble& starts, VekRawColldouble& ends) = 0;
  /// A surface that folds over is an error.
  virtual void SetWrapDetection(int on) = 0;
  /// A surface on which a point of the section moves backwards is an error.
  virtual void SetTwistDetection(int on) = 0;
  /// A corner that cannot be crossed is treated as a twisted area.
  virtual void SetPseudoUntwistModeForC0VerticesInError() = 0;
  /// Fills the areas that were cut out.
  virtual void SetFillTwist(int mode, int default_option = 0) = 0;
  /// The frame along the spine. It stays valid for as long as the sweep.
  virtual VekFrFMovingFrame* GetMovingFrame() = 0;
  /// Blends the frame across the corners of the spine that are below the threshold, in radians.
  virtual void SetSmoothOption(int option) = 0;
  virtual void SetSmoothAngleThreshold(double angle) = 0;
  /// Repairs small gaps and kinks first. A null limit stays as it was.
  virtual void SetCleanGuidesOption(int clean, const double* max_deformation = nullptr,
                                    const double* small_curves_max_length = nullptr,
                                    const double* curvature_threshold = nullptr) = 0;
  virtual void SetCleanProfilesOption(int clean, const double* max_deformation = nullptr,
                                      const double* small_curves_max_length = nullptr,
                                      const double* curvature_threshold = nullptr) = 0;
  /// How far a fitted surface may be from the true one.
  virtual void SetApproximationTolerance(double tolerance) = 0;
  /// Lays guides and profiles down on their supports first.
  virtual void SetLayDownRequest(const double* tolerance = nullptr) = 0;
  /// A function that is called between the steps of a run.
  virtual void SetStepByStepReCall(void (*call_back)(void*), void* data) = 0;

  /// The journal of the top data. While the operator runs, that is the run's own; under the debug switch
  /// SweepControlTopDataAccessWhenLocal, asking for it then is reported on the trace output and answered with null.
  VekNoxJournalList* GetJournal() const;

 protected:
  using VekTopOperator::VekTopOperator;

  /// Whether the journal must not be handed out now.
  virtual bool RefusesJournalAccess() const { return false; }
};

// The factories return an operator that the caller deletes. A null argument is a VekKorvexInputError 0x20002.

/// One profile along one guide.
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                                VekBody* profile, VekBody* guide);
/// A sweep of one profile along one or two guides, or a loft.
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                                const VekListPtrVekGeometry* guides,
                                                                const VekListPtrVekGeometry* profiles,
                                                                int sweep_type = kVekSweepStandard);
/// Sweeps whose section is computed from the limit guides given here and from the options.
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalSegmentSweep(VekGeoFactory* factory,
                                                                       const VekTopData* top_data,
                                                                       const VekListPtrVekGeometry* guides);
/// A single guide is the circle's centre, unless a slope condition makes it a limit guide.
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalCircleSweep(VekGeoFactory* factory,
                                                                      const VekTopData* top_data,
                                                                      const VekListPtrVekGeometry* guides);
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalConicSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                                     const VekListPtrVekGeometry* guides);
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalInterpolationSweep(VekGeoFactory* factory,
                                                                             const VekTopData* top_data,
                                                                             const VekListPtrVekGeometry* guides);
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalBlendSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                                     const VekListPtrVekGeometry* guides);

// The older forms, which run at the newest level. `skill` is what callers of the kernel have always passed; it selects
// nothing.
KORVEX_API VekFrFTopologicalSweep* CreateFrFTopologicalSweep(VekGeoFactory* factory, VekBody* profile, VekBody* guide,
                                                             int skill = 1, VekNoxJournalList* journal = nullptr);
KORVEX_API VekFrFTopologicalSweep* CreateFrFTopologicalSweep(VekGeoFactory* factory,
                                                             const VekListPtrVekGeometry* guides,
                                                             const VekListPtrVekGeometry* profiles, int skill = 1,
                                                             VekNoxJournalList* journal = nullptr);
KORVEX_API VekFrFTopologicalSweep* CreateFrFTopologicalSegmentSweep(VekGeoFactory* factory,
                                                                    const VekListPtrVekGeometry* guides, int skill = 1,
                                                                    VekNoxJournalList* journal = nullptr);
KORVEX_API VekFrFTopologicalSweep* CreateFrFTopologicalCircleSweep(VekGeoFactory* factory,
                                                                   const VekListPtrVekGeometry* guides, int skill = 1,
                                                                   VekNoxJournalList* journal = nullptr);
KORVEX_API VekFrFTopologicalSweep* CreateFrFTopologicalConicSweep(VekGeoFactory* factory,
                                                                  const VekListPtrVekGeometry* guides, int skill = 1,
                                                                  VekNoxJournalList* journal = nullptr);

/// Deletes the operator and nulls the pointer.
KORVEX_API void Remove(VekFrFTopologicalSweep*& sweep);
