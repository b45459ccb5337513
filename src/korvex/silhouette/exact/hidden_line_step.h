#pragma once

// The front of the exact silhouette run: the working bodies, split along their reflect lines for the view, and the
// hidden-line body made of the pieces of their edges that lie on the silhouette, each with its origin cells, side and
// occlusion code.

#include <vek/base/counted.h>
#include <vek/base/error.h>
#include <vek/base/status.h>
#include <vek/geometry/parameters.h>
#include <vek/math/box.h>
#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <optional>
#include <vector>

#include "silhouette/body_guard.h"
#include "silhouette/view.h"

class VekGeoFactory;
class VekHLRSilhouetteComputer;
class VekNoxJournalList;
class VekNoxProgressBar;
class VekSoftwareConfiguration;

namespace korvex::silhouette::exact {

/// What one exact run gives the front: its inputs, and the view that the front completes.
struct HLRRunInput {
  std::vector<VekBody*> input_bodies;
  /// Along its unit direction, away from the observer, or from its eye; the front completes it: the centroid of the
  /// samples as the eye of a view along a direction, the axis of the samples as the direction of a view from an eye.
  ViewSetup view{ViewMode::kUnknown, {0, 0, 1}, {}};
  int silhouette_level = 8;
  VekSoftwareConfiguration* configuration = nullptr;
  VekGeoFactory* factory = nullptr;
  /// Receives the reports of the splits of the input bodies; may be null.
  VekNoxJournalList* journal = nullptr;
  VekNoxProgressBar* progress_bar = nullptr;
  /// The working bodies are the input bodies themselves: the reflect lines are switched off. The debug switch
  /// "SilhouetteSkippingPartingLine" has the same effect.
  bool reflect_line_disabled = false;
  /// Leave two points in the factory, at the view point and at the reference point, and remove no body.
  bool debug = false;
};

/// The working bodies and the hidden-line body of one run. The working bodies that are not input bodies, the
/// hidden-line body and the temporary bodies stay in the factory until this object goes, unless they were taken.
class VekSilhHLRStep {
 public:
  /// The run is read, and its view point and view direction completed, through the reference.
  explicit VekSilhHLRStep(HLRRunInput& run);
  ~VekSilhHLRStep();
  VekSilhHLRStep(const VekSilhHLRStep&) = delete;
  VekSilhHLRStep& operator=(const VekSilhHLRStep&) = delete;

  /// One working body per input body, in order, up to the first failure. The list is reset first.
  VekStatus ComputeSilhouetteInputBodies();
  /// The hidden-line body of the working bodies: its edges carry their 2D silhouette attributes, which the run removes
  /// from the cells when it ends (`CleanSilhouetteAttributes`). An edge of a working body that lies on the silhouette
  /// all along is itself in the body; the others are cut into new edges on the same curve.
  VekStatus ComputeHLRSilhouettes();

  /// Samples the working bodies, settles the view line and the point half the scene's depth beyond its farthest
  /// sample. Attaches "TopOpInSilhouetteOperator_ERR_8304" when the eye is not in front of every sample.
  VekStatus ComputeViewReference(VekMathPoint& reference);
  /// The view direction of the conical mode: the axis of the narrowest cone from the eye around the samples.
  VekStatus ComputeConicalViewDirection(const std::vector<VekMathPoint>& samples);
  /// The widest angle seen from the eye between `point` and a sample other than `skip` (-1 for none).
  bool GetWidestAngle(const VekMathPoint& point, const std::vector<VekMathPoint>& samples, int skip, double& angle,
                      int& index) const;
  /// The input cells that a cell of a working body comes from: for an edge between faces, those faces' origins.
  static bool FindInputOrigins(VekCell& cell, const VekBody& body, const VekNoxJournalList* journal,
                               std::vector<VekCell*>& cells);
  /// The one first origin of the given dimension in the journal; not ok when there are two.
  static bool FindUniqueOrigin(const VekCell& cell, const VekNoxJournalList& journal, int dimension, VekCell*& origin);
  /// Folds the pieces of an edge shorter than the resolution, between the cut parameters and with one (code, side)
  /// pair each, into their neighbours.
  void DropPiecesBelowResolution(const VekEdge& edge, std::vector<VekCrvParam>& cuts,
                                 std::vector<std::pair<int, int>>& pairs) const;
  /// Cuts an edge, in a body of its own, at curve parameters; the pieces come in the order of the edge.
  VekStatus SplitEdgeAtParameters(VekEdge& edge, const std::vector<VekCrvParam>& params, VekBody*& body,
                                  std::vector<VekEdge*>& edges);

  const std::vector<VekBody*>& GetSilhouetteInputBodies() const { return working_bodies_; }
  VekBody* GetHLR3DBody() const { return hlr_body_; }
  /// Hands the hidden-line body to the caller, who removes it.
  VekBody* TakeHLR3DBody();
  /// Through the reference point, its normal toward the observer; none before a successful computation.
  const std::optional<VekMathPlane>& GetHLRScreenPlane() const { return screen_plane_; }
  const VekMathPoint& GetReferencePoint() const { return reference_point_; }
  const VekMathBox& GetInputBox() const { return input_box_; }
  /// Some silhouette piece had no side.
  bool IsSideRequested() const { return side_requested_; }
  /// The error a step found without failing; the newest replaces an older one.
  VekError* GetAttachedError() const { return attached_error_.Get(); }
  void AttachError(VekRef<VekError> error);

 private:
  VekSilhBodyGuard& Bodies();
  VekStatus TakeSilhouetteEdge(VekHLRSilhouetteComputer& computer, VekEdge& silhouette_edge, int value,
                               const VekBody& body, const VekNoxJournalList* journal, VekSilhBodyGuard& cut_bodies,
                               std::vector<VekEdge*>& kept);
  bool IsInputBody(const VekBody* body) const;

  HLRRunInput& run_;
  /// Holds the working bodies made of the input bodies, then the hidden-line body.
  std::optional<VekSilhBodyGuard> bodies_;
  std::vector<VekBody*> working_bodies_;
  VekBody* hlr_body_ = nullptr;
  std::optional<VekMathPlane> screen_plane_;
  VekMathPoint reference_point_;
  VekMathBox input_box_;
  bool side_requested_ = false;
  VekRef<VekError> attached_error_;
};

}  // namespace korvex::silhouette::exact
