#pragma once

#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/math/plane.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/ext_top_operator.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <optional>
#include <vector>

#include "silhouette/view.h"

namespace korvex::silhouette {

class FailureCause;

/// Whether a screen plane is made of numbers: its origin and its directions are finite.
inline bool IsFinite(const VekMathPlane& plane) {
  return plane.GetOrigin().IsFinite() && VekMathVector(plane.GetFirstDirection()).IsFinite() &&
         VekMathVector(plane.GetSecondDirection()).IsFinite();
}

/// The checks of the settings that come before any run.
class ShadowOutput {
 public:
  /// Throws for a selection that no run can give: the holes of a shadow without its faces.
  static void RequireSelection(const SilhouetteSettings& settings);
};

/// What one run finds, and what the operator keeps of it until the next run. Every run starts from a fresh state, so
/// that nothing of an earlier run reaches it; the caller's settings stay apart, and a run uses up only their screen
/// plane.
struct SilhouetteRunState {
  /// The view that the run looks along: the caller's, or the one that its screen gives; the hidden-line step completes
  /// it (the centroid of the scene along a direction, the axis of the scene from an eye).
  ViewSetup view;
  int silhouette_level = 0;  ///< 0 to 8, from the configuration's kernel level
  int selection_needed = 0;  ///< non-zero: the silhouettes on the screen are filtered by type
  /// The key under which the domains of `typed_result` carry their type; 0 when none was taken.
  int type_attribute_key = 0;
  VekRef<VekBody> typed_result;             ///< the result whose domains carry types
  VekRef<VekError> attached_error;          ///< thrown at the end of the run
  VekRef<VekNoxDiagnosis> pending_warning;  ///< appended at the end of the run in warning mode 701
  /// The hidden-line body and its projection on the working screen, which go with the state.
  VekRef<VekBody> hlr_3d_body;
  VekRef<VekBody> hlr_2d_body;
};

}  // namespace korvex::silhouette

/// The whole state of a silhouette computation: the caller's settings, the run's own state and the engines that it
/// steers.
class VekTopSilhouetteImpl final : public VekExtTopOperator {
 public:
  explicit VekTopSilhouetteImpl(const std::vector<const VekBody*>& bodies)
      : input_bodies_(bodies.begin(), bodies.end()) {}
  ~VekTopSilhouetteImpl() override;

  korvex::silhouette::SilhouetteSettings& Settings() { return settings_; }
  const korvex::silhouette::SilhouetteSettings& Settings() const { return settings_; }
  const std::vector<VekRef<const VekBody>>& GetInputBodies() const { return input_bodies_; }

  // The operator's setters, as the facade's.
  void SetProjectionScreenForShadows(const VekMathPlane& plane, bool reverse_side, bool external_only);
  void SetProjectionScreenForShadows(const VekBody* screen, bool reverse_side, bool external_only);
  void SetShadowScreen(const VekBody* screen, int dimension, int side);
  void GetOutputDomainType(const VekDomain* domain, int& type) const;
  /// Whether polyhedral inputs are taken: on a plane, or a body of one infinite planar face, with a selection of 0, 1
  /// or 3; other selections too when the switch of polyhedral projection is set; always from its value 2 on.
  bool Is_PolyInputs_Allowed() const;
  /// Whether the inputs may be polyhedral with that screen: never with an exact input; with a polyhedral screen body
  /// only from the switch's value 2 on.
  bool Is_MixedPolyExactInputs_Allowed() const;
  /// The "VekTopSilhouette_ProjectionModeExtendedToPoly" switch, read once: from 2 polyhedral inputs are always taken,
  /// and a run without a usable screen makes one; other non-zero values widen the selections taken.
  static int GetProjectionModeExtendedToPoly();

  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  /// Keeps the error that the run throws at its end; a newer error replaces an older one, which a trace line reports.
  /// A null error does nothing.
  void AttachError(VekRef<VekError> error);
  /// Moves the progress bar, when there is one, to `value` percent; false when the caller asks the run to stop.
  bool MarkProgress(int value);
  /// The level that gates the variants of the exact run, for a configuration's kernel level: 0 to 8. `stitching`
  /// raises it to at least 5; a non-zero `forced` replaces it.
  static int SilhouetteLevelFor(short kernel_level, bool stitching, int forced);
  /// The `SilhouetteDebug` switch: non-zero keeps the run's intermediate bodies in the factory.
  static int GetSilhouetteDebug();
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

 private:
  /// Lets go of all that the last run kept, its result too, and starts a fresh state.
  void StartRun();
  /// Adds the hidden-line bodies of the state to what is kept for inspection.
  void KeepHiddenLineBodies();
  VekBody* Run(VekGeoFactory& factory, const VekTopData& top_data);
  bool HasPolyhedralInputs() const;
  /// Refuses the polyhedral inputs that the queries do not take, then runs them.
  int RunPolyInputs();
  /// Hands the run to the kernel's polyhedral silhouette operator; 0 on success, 1 when it cannot start, else the
  /// status of the delegate's run or of the transfers. Kernel errors leave after the clean-up.
  int RunPolyOperator();
  /// The plane of a screen body of one planar face, or one built behind the bodies' box (the shadow then as wires,
  /// `dimension` 1); nothing when the bodies have no box.
  std::optional<VekMathPlane> PolyScreenPlane(bool& reverse, int& dimension) const;
  /// The exact run through the hidden-line body, its projection on the working screen and the side of each projected
  /// edge: the shadow on the screen, or the oriented 3D outline without one. Throws the error that it attached.
  VekBody* RunExactPipeline(VekGeoFactory& factory, const VekTopData& top_data);
  /// The steps of that run, from the level to the result; failures attach their error and give null.
  VekBody* RunExactSteps(VekGeoFactory& factory, const VekTopData& top_data,
                         const korvex::silhouette::FailureCause& cause);
  /// The key under which this run's output domains carry their type; 0 when the types are not stored.
  int TypeKey();
  void RemoveTypeAttributes();

  /// Held, as the screen body is, so that a body that the caller removes between runs stays whole for the next one.
  std::vector<VekRef<const VekBody>> input_bodies_;
  korvex::silhouette::SilhouetteSettings settings_;
  korvex::silhouette::SilhouetteRunState state_;
  /// What the runs left for inspection under the debug switch, the hidden-line bodies of the earlier runs too: held
  /// while the operator lives, and given to the caller's scope when it goes.
  std::vector<VekRef<const VekGeometry>> inspected_;
};
