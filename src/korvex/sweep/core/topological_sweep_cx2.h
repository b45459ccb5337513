/*
 * Declares the concrete sweep operator, which owns a Sweep by value and reaches its options,
 * inputs and call frame through references into it. Every definition change that goes through Set
 * is named, then clears computed data, then applies its body, in that order. The public Run wraps
 * the operator's run, while the private RunOperator holds the sweep's own part of it. Because the
 * references and the adapter depend on members and on this object, the order of the private data
 * matters.
 */
#pragma once

#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>

#include "sweep/core/sweep.h"

/// The sweep's interface on a korvex::sweep::Sweep. Each method only names the call and passes it on.
class VekFrFTopologicalSweepCx2 final : public VekFrFTopologicalSweep {
 public:
  VEK_META_CLASS(VekFrFTopologicalSweepCx2, VekFrFTopologicalSweep);

  VekFrFTopologicalSweepCx2(VekGeoFactory& factory, const VekTopData& top_data, VekFrFTopologicalSweepType type,
                            const VekListPtrVekGeometry& guides, const VekListPtrVekGeometry& profiles);
  ~VekFrFTopologicalSweepCx2() override;

  // Gives direct access to the state behind the interface. Changes made through it bypass Set, so
  // they are not named as calls and do not drop computed data; whoever makes them must call
  // PartialClear where needed.
  korvex::sweep::Sweep& GetSweep() { return sweep_; }
  /// Whether the journal-access debug switch refuses the journal: it does while the run's local top data are active.
  bool RefusesJournalAccess() const override;
  VekFrFTopologicalSweepR12Adapter& GetTopologicalSweepR12Adapter() { return adapter_; }

  /// A call that changes the definition, and so drops what was computed from it.
  template <class Body>
  void Set(const char* name, Body&& body) {
    // Clearing happens inside the named call and before the body. A body that throws therefore
    // leaves the computed data dropped, never results that no longer match a half-changed
    // definition. What the body returns is discarded, so getters use calls_ directly.
    sweep_.calls.Call(name, [&] {
      sweep_.PartialClear();
      body();
    });
  }

  int Run() override;
  void Dump(VekNoxOutput& output) override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  bool ValidateTopOutput(VekTopCheckJournal* check, VekNoxOutput& output) override;
  const VekString* GetOperatorId() const override;
  void SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) override;
  void SetTopData(const VekTopData& top_data) override;

  void SetUpgradedDefaultSettings(int level) override;
  void SetDowngradeSetting(int setting) override;
  // Returns the same object as GetSweep2Operator, seen as its base type.
  VekSweep* GetSweepOperator() override;
  VekSweep2* GetSweep2Operator() override;
  VekFrFSweepChecker* GetSweepChecker() override;
  // The value goes in through two levels of pointer; nothing is written back through data.
  void SweepDataAccess(int key, int** data) override;
  void SetSpine(VekBody* spine, int implicit) override;
  VekBody* GetSpine() override;
  void SetMovingFrameParms(int type, const VekMathDirection* viewing_direction,
                           const VekMathDirection* direction) override;
  void ForceVariableViewingDirMode() override;
  void SetDebugMode(int mode) override;
  // The one behaviour call that may keep computed data: whether it clears depends on the code.
  void SetBehaviourMode(int code) override;
  void SetSimplification(unsigned char on) override;
  void SetPlanesDetection(unsigned char on) override;
  void SetCanonicSurfacesDetection(unsigned char on) override;
  int GetBehaviourMode(int code) override;
  void SetProfilePositionType(int type) override;
  void SetProfilePosition(const VekMathAxis* axis) override;
  // The axis is passed by reference to a pointer so that one can be created for a caller who
  // passes null. Initialize the pointer before the call, since an uninitialized one would be taken
  // for an existing axis and written to.
  void GetProfilePosition(VekMathAxis*& axis) override;
  void GetFrame(double ratio, VekMathAxis*& axis) override;
  void SetReferenceElement(VekGeometry* element) override;
  void SetAngularLaw(VekLaw* law) override;
  // With a plain and a composite overload, a bare nullptr is ambiguous and does not compile; a
  // null law needs a typed pointer. The same goes for the other pairs of law setters.
  void SetAngularLaw(VekCompositeLaw* law) override;
  void SetDiscontinuityTreatment(int mode) override;
  void SetCuspTreatment(int mode) override;
  void SetAnchorPoints(const VekMathPoint& first, const VekMathPoint& second) override;
  void SetProfileScalingOption(int option) override;
  void SetLimitGuides(const VekListPtrVekGeometry* guides) override;
  void SetFunctionalGuides(const VekListPtrVekGeometry* guides) override;
  void SetMiddleGuides(const VekListPtrVekGeometry* guides) override;
  // The array holds pointers to laws and count says how many of them to read; the array itself is
  // only viewed through a span during the call.
  void SetAngularLaws(VekLaw** laws, int count) override;
  void SetAngularLaws(VekCompositeLaw** laws, int count) override;
  // Exists for plain laws only. Composite angular laws have no such variant and follow the unit
  // held in the options.
  void SetAngularLawsInDegree(VekLaw** laws, int count) override;
  void SetLengthLaws(VekLaw** laws, int count) override;
  void SetLengthLaws(VekCompositeLaw** laws, int count) override;
  void SetRadiusLaw(VekLaw* law) override;
  void SetRadiusLaw(VekCompositeLaw* law) override;
  void SetRhoLaw(VekLaw* law) override;
  void SetRhoLaw(VekCompositeLaw* law) override;
  void SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support, VekLaw* angle) override;
  void SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support, VekCompositeLaw* angle) override;
  void SetSolutionChoice(int solution) override;
  void SetLimitingElements(int count, VekGeometry** elements) override;
  void SetConeOption() override;
  void SetAssemblyForDiagnosis(int flag) override;
  void SetProfileContinuityCondition(int profile, VekGeometry* support, int continuity) override;
  void SetProfileAutomaticCouplingMode(int mode, unsigned char force_error,
                                       unsigned char couple_first_vertices) override;
  void SetGuideContinuityCondition(int guide, VekGeometry* support, int continuity) override;
  void SetProfileOrientation(int profile, int orientation) override;
  void SetRelimitationMode(int mode) override;
  void SetSectionSolverEngine(VekSectionSolverEngine* engine) override;
  // Callers can tell an unset entry by its start value, -1.0 for a deviation and null for a
  // geometry.
  void GetDeviation(int scope, int index, int kinds, double deviations[5], VekGeometry* geometries[10]) override;
  void SetCouplingGuides(const VekListPtrVekGeometry* guides) override;
  void GetNonCoupledSectionVertices(VekListPtrVekVertex* vertices, VekRawCollint* first, VekRawCollint* second,
                                    VekRawCollint* third, VekRawCollint* fourth) override;
  /// How many laws of this type were given; each is also appended to laws when given.
  int GetNbLaws(int type, VekRawCollPV* laws) const { return inputs_.GetNbLaws(type, laws); }
  // Takes a body as guide, unlike the guide setters above, which take lists of geometry.
  void ChooseOriginGuide(VekBody* guide, VekGeometry* reference_element) override;
  void GetProfileArea(double ratio, double& area, double& derivative) override;
  void SetAreaLaw(VekLaw* law) override;
  void SetAreaLaw(VekCompositeLaw* law) override;
  double GetProfileParameter(int index) override;
  VekListPtrVekCurve* GetAllProfiles(double ratio) override;
  void SetClosureMode() override;
  void ForceReportLevel(int level) override;
  void SetOldJournal(int on) override;
  int ValidateCaseNumber(int solution) override;
  void SetAreasToEliminate(const VekListPtrVekVertex& starts, const VekListPtrVekVertex& ends) override;
  void SetUntwistMode(int mode, double recoil) override;
  void GetTwistedAreas(VekRawColldouble& starts, VekRawColldouble& ends) override;
  void SetWrapDetection(int on) override;
  void SetTwistDetection(int on) override;
  void SetPseudoUntwistModeForC0VerticesInError() override;
  void SetFillTwist(int mode, int default_option) override;
  VekFrFMovingFrame* GetMovingFrame() override;
  void SetSmoothOption(int option) override;
  void SetSmoothAngleThreshold(double angle) override;
  void SetCleanGuidesOption(int clean, const double* max_deformation, const double* small_curves_max_length,
                            const double* curvature_threshold) override;
  void SetCleanProfilesOption(int clean, const double* max_deformation, const double* small_curves_max_length,
                              const double* curvature_threshold) override;
  void SetApproximationTolerance(double tolerance) override;
  void SetLayDownRequest(const double* tolerance) override;
  void SetStepByStepReCall(void (*call_back)(void*), void* data) override;

 private:
  // Private although it overrides a virtual: it is meant to be reached through the base operator's
  // run, so that the naming and the saving of bodies in Run surround it.
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  // Must stay the first data member. Members are initialized in the order of declaration, and the
  // references below bind to parts of this one; they are also destroyed in reverse order, so
  // sweep_ goes last.
  korvex::sweep::Sweep sweep_;
  // Shorthands that hold no state of their own: a change through options_ is a change to
  // sweep_.options. As references they cannot be rebound, which also rules out assigning one sweep
  // operator to another.
  korvex::sweep::Options& options_ = sweep_.options;
  korvex::sweep::Inputs& inputs_ = sweep_.inputs;
  korvex::sweep::CallFrame& calls_ = sweep_.calls;
  // Receives this during construction, so it may keep the pointer but must not use the sweep
  // before the constructor has finished.
  VekFrFTopologicalSweepR12Adapter adapter_{this};
};
