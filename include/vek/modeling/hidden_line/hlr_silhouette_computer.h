#pragma once

#include <vek/base/counted.h>
#include <vek/base/error.h>
#include <vek/base/export.h>
#include <vek/base/status.h>
#include <vek/geometry/parameters.h>
#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <memory>
#include <optional>
#include <vector>

class VekSoftwareConfiguration;

/// Finds which stretches of the existing edges of bodies lie on their silhouette for a view, on which side of each
/// the matter is, and whether the matter of the scene hides it.
///
/// The bodies should be split along their reflect lines already, so that the silhouette follows their edges. A stretch
/// of an edge is on the silhouette where the faces that it bounds turn from the observer differently (one toward,
/// the other away or edge-on), and all along a free border. Side +1 means that the matter of the stretch's own body
/// lies, as the observer sees it, just on the left of the stretch as it runs along the edge, -1 on the right; where it
/// lies on both sides or on neither (a stretch seen over its body, or hidden), the side is the one on which the faces
/// of the edge lie (a face seen edge-on at the edge lies on the side toward which it folds), and 0 when they
/// disagree. Codes: 0 visible, 1 not on the silhouette (a gap), 3 hidden by the matter
/// of the scene (the bodies and the occluders).
///
/// Visibility is decided by events: along the silhouette it can change only where its image crosses, or is ended on,
/// by the image of an outline that lies in front of it (the outlines of the occluders count), where its image turns
/// back, and at the ends of its stretches. Each piece between events is judged once, by a line of sight from its
/// middle toward the observer (grazing the faces that the point lies on, near its start, hides nothing), and pieces
/// that meet at a vertex where no event happens take one verdict: that of most of their images' length.
///
/// After `Compute`, the answers are walked in order: objects (one per body, in the order they were added), their
/// silhouette edges, the segments of each edge (a run of silhouette with one side; segments and the gaps between them
/// are numbered 1, 2, ... along the edge, so that a skipped number is a gap), and the point pairs of each segment (a
/// stretch with one code, between two parameters of the edge curve, in the direction of the edge). A flag -1 marks a
/// first parameter at the edge's start, +1 a second one at its end. Each `Next...` answers 0 while there is one, and 1
/// when there is no more.
class VEK_API VekHLRSilhouetteComputer {
 public:
  static std::unique_ptr<VekHLRSilhouetteComputer> CreateHLRSilhouetteComputer(
      const VekSoftwareConfiguration* configuration, int scale_category);
  ~VekHLRSilhouetteComputer();

  /// The body is read by `Compute`; it must outlive the computer, unedited. The two further arguments are reserved and
  /// must be null.
  VekStatus AddBody(const VekBody* body, const void* reserved1 = nullptr, const void* reserved2 = nullptr);
  /// A body of the same scene whose matter hides what lies behind it, but whose own silhouette is not walked. It must
  /// outlive the computer, unedited.
  VekStatus AddOccluder(const VekBody* body);
  /// A point beyond the scene; the screen plane passes through it.
  void SetReferencePoint(const VekMathPoint& point);
  /// A conical view from this point; `mode` must be 1.
  void SetEyePoint(const VekMathPoint& point, int mode);
  /// A view along this direction, away from the observer.
  void SetViewDirection(const VekMathVector& direction);

  /// 0 on success; 0x80004005 without a view, a reference point or a body, or when the scene cannot be measured.
  VekStatus Compute();
  /// What stopped the last `Compute`, when a computation failed; null after a success or a refused input.
  const VekError* GetError() const { return error_.Get(); }
  /// The plane through the reference point, its normal toward the observer; 0x80004005 before `Compute`.
  VekStatus GetScreenPlane(VekMathPlane& plane) const;

  VekStatus NextObject(int& object);
  VekStatus NextSilhouetteEdge(VekCell*& edge, int& value);
  VekStatus NextSegment(int& value, int& index, int& side, int& pairs);
  VekStatus NextPointPair(VekCrvParam (&params)[2], int (&flags)[2], int& pair, int& code);

  struct PointPair {
    VekCrvParam params[2];
    int flags[2];
    int code;
  };
  struct Segment {
    int index;
    int side;
    std::vector<PointPair> pairs;
  };
  struct SilhouetteEdge {
    VekEdge* edge;
    std::vector<Segment> segments;
  };

 private:
  VekHLRSilhouetteComputer() = default;

  std::vector<VekRef<const VekBody>> bodies_;
  std::vector<VekRef<const VekBody>> occluders_;
  std::optional<VekMathPoint> reference_;
  std::optional<VekMathPoint> eye_;
  std::optional<VekMathVector> direction_;
  std::optional<VekMathPlane> screen_;
  VekRef<VekError> error_;
  std::vector<std::vector<SilhouetteEdge>> objects_;
  // The walk: the current object, edge, segment and pair, each -1 before the first.
  int object_ = -1, edge_ = -1, segment_ = -1, pair_ = -1;
};
