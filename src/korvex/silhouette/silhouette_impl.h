#pragma once

#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/math/plane.h>
#include <vek/mesh/polygon2d.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/ext_top_operator.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <optional>
#include <vector>

#include "silhouette/view.h"

class VekPolyBody;

namespace korvex::silhouette {

/// How a point of the scene reaches the screen: along the view direction, or on the ray from the eye.
class ScreenProjector {
 public:
  /// The settings' screen must be a plane. Throws as `ViewSetup::From` does.
  explicit ScreenProjector(const SilhouetteSettings& settings);

  const VekMathPlane& GetScreen() const { return screen_; }
  /// The image on the screen in its own coordinates; throws 8304 for a point that is not in front of the eye.
  VekMathPoint2D Project(const VekMathPoint& point) const;

 private:
  ViewMode mode_;
  VekMathPlane screen_;
  VekMathVector direction_;
  VekMathPoint eye_;
};

/// The shadow of polyhedral bodies: the union of the images of their triangles. A closed, consistently oriented body
/// gives only the images of its outline, the sides between its triangles turned forwards and the others.
class MeshShadowCaster {
 public:
  static bool Accepts(const VekBody& body) { return body.IsPolyhedral(); }
  /// Loops that wind once counter-clockwise around the body's shadow, and around no other point. Nothing unless each
  /// side of a triangle is shared, where faces meet at exactly the same positions, with exactly one other triangle,
  /// which runs it the other way.
  static std::optional<std::vector<std::vector<VekMathPoint2D>>> OutlineLoops(const ScreenProjector& projector,
                                                                              const VekPolyBody& poly);
  static VekPolyPolygon2D Cast(const ScreenProjector& projector, const std::vector<const VekBody*>& bodies);
};

/// Makes the result body from a shadow: one planar face per region, on the screen.
class ShadowBodyBuilder {
 public:
  static VekBody* Build(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPlane& screen,
                        const VekPolyPolygon2D& shadow, bool external_only, int* dropped = nullptr);
};

/// A screen body seen as a plane: the plane of its one infinite planar face.
struct ScreenOfBody {
  /// Null when the body is not one infinite planar face.
  static std::optional<VekMathPlane> PlaneOf(const VekBody& screen);
  /// The settings with the screen body replaced by its plane, its observer side settled. Throws 8301 for a screen
  /// body that is not one infinite planar face, for a conical view on it, and for one without view or side; 8305 for
  /// a view parallel to it.
  static SilhouetteSettings Resolve(const SilhouetteSettings& settings, double angular_resolution);
};

/// What one run finds; a new run starts from a fresh one.
struct SilhouetteRunState {
  /// The settings that the run works with: a screen body is replaced by its plane.
  SilhouetteSettings settings;
  /// The bodies whose silhouette is found: the inputs themselves, which no run splits.
  std::vector<const VekBody*> working_bodies;
  std::optional<VekPolyPolygon2D> shadow;
  /// Loops of the shadow dropped as thinner than the resolution.
  int dropped_loops = 0;
};

/// Turns a shadow made of faces into the output that the settings ask for: the faces, or the wires of their loops, as
/// the selection keeps them; stores each domain's silhouette type under `type_key` when asked.
class ShadowOutput {
 public:
  /// Throws for a selection that no run can give: the holes of a shadow without its faces.
  static void RequireSelection(const SilhouetteSettings& settings);
  /// Takes `faces`, a body of planar faces whose outer loops are external silhouettes and inner loops internal ones.
  static VekBody* Finish(VekGeoFactory& factory, const SilhouetteSettings& settings, VekBody* faces, int type_key);
};

}  // namespace korvex::silhouette

/// The whole state of a silhouette computation: the caller's settings, the run's own state and the engines that it
/// steers.
class VekTopSilhouetteImpl final : public VekExtTopOperator {
 public:
  explicit VekTopSilhouetteImpl(std::vector<const VekBody*> bodies) : input_bodies_(std::move(bodies)) {}
  ~VekTopSilhouetteImpl() override;

  korvex::silhouette::SilhouetteSettings& Settings() { return settings_; }
  const korvex::silhouette::SilhouetteSettings& Settings() const { return settings_; }
  const std::vector<const VekBody*>& GetInputBodies() const { return input_bodies_; }
  const korvex::silhouette::SilhouetteRunState& GetRunState() const { return state_; }

  // The operator's setters, as the facade's.
  void SetProjectionScreenForShadows(const VekMathPlane& plane, bool reverse_side, bool external_only);
  void SetProjectionScreenForShadows(const VekBody* screen, bool reverse_side, bool external_only);
  void SetShadowScreen(const VekBody* screen, int dimension, int side);
  void GetOutputDomainType(const VekDomain* domain, int& type) const;
  bool Is_PolyInputs_Allowed() const;
  bool Is_MixedPolyExactInputs_Allowed() const;

  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  /// Keeps the error that the run throws at its end; a newer error replaces an older one, which a trace line reports.
  /// A null error does nothing.
  void AttachError(VekRef<VekError> error);
  /// The level that gates the variants of the exact run, for a configuration's kernel level: 0 to 8. `stitching`
  /// raises it to at least 5; a non-zero `forced` replaces it.
  static int SilhouetteLevelFor(short kernel_level, bool stitching, int forced);
  /// The `SilhouetteDebug` switch: non-zero keeps the run's intermediate bodies in the factory.
  static int GetSilhouetteDebug();
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

 private:
  VekBody* Run(VekGeoFactory& factory, const VekTopData& top_data);
  VekBody* RunPolyOperator(VekGeoFactory& factory, const VekTopData& top_data);
  /// The exact run through the hidden-line body, its projection on the working screen and the side of each projected
  /// edge: the shadow on the screen, or the oriented 3D outline without one. Throws the error that it attached.
  VekBody* RunExactPipeline(VekGeoFactory& factory, const VekTopData& top_data);
  /// The steps of that run, from the level to the result; failures attach their error and give null.
  VekBody* RunExactSteps(VekGeoFactory& factory, const VekTopData& top_data);
  /// The key under which output domains carry their type; 0 when the types are not stored.
  int TypeKey();
  void RemoveTypeAttributes();
  /// Moves the progress bar, when there is one, to `value` percent; false when the caller asks the run to stop.
  bool MarkProgress(int value);

  std::vector<const VekBody*> input_bodies_;
  korvex::silhouette::SilhouetteSettings settings_;
  korvex::silhouette::SilhouetteRunState state_;
  int type_attribute_key_ = 0;
  VekRef<VekBody> typed_result_;             ///< the last result whose domains carry types
  VekRef<VekError> attached_error_;          ///< thrown at the end of the run
  VekRef<VekNoxDiagnosis> pending_warning_;  ///< appended at the end of the run in warning mode 701
  int silhouette_level_ = 0;
  int selection_needed_ = 0;
  // The hidden-line body and its projection stay with the operator until the next run.
  VekRef<VekBody> hlr_3d_body_;
  VekRef<VekBody> hlr_2d_body_;
};
