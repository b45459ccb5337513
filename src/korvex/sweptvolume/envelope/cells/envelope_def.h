#pragma once

// The envelope of one face of a tool of revolution: what the engine knows of the face (its surface, its place on the
// tool, its neighbours across its two boundary circles) and the sheets that the face sweeps over one time interval.
//
// Side convention: side 0 is the face's boundary circle at the larger abscissa along the tool axis (the upper end of
// its profile edge), side 1 the one at the smaller abscissa. Any non-zero side argument counts as 1.

#include <korvex/sweptvolume/motion_pieces.h>
#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/tolerance.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <vector>

#include "sweptvolume/level_flags.h"

class VekBodyMotion;
class VekSoftwareConfiguration;

namespace korvex::sweptvolume {

class VekVswpBifurcationTracker;
class VekVswpEnvelopeFunction;
struct VekVswpEnvelopeFace;
class VekVswpSurface;

/// The envelope definition of one tool face, keyed by its surface in the envelope manager's table. It owns the skins
/// it computed, the bifurcation zones of its torus classification and, during a pass, the pass's envelope function.
/// The steps of a pass live in collaborators over one pass context (`envelope_pass.h`); this class keeps the data.
class VekVswpEnvelopeDef {
 public:
  /// Raises the null report for a missing surface or factory; reports a tolerance set in error before reading it.
  VekVswpEnvelopeDef(VekSurface* surface, VekBody* tool_body, const VekMathVector& axis_direction,
                     VekGeoFactory* factory, VekSoftwareConfiguration* configuration);
  ~VekVswpEnvelopeDef();
  VekVswpEnvelopeDef(const VekVswpEnvelopeDef&) = delete;
  VekVswpEnvelopeDef& operator=(const VekVswpEnvelopeDef&) = delete;

  VekSurface* GetSurface() const { return surface_; }
  VekBody* GetToolBody() const { return tool_body_; }
  VekGeoFactory* GetFactory() const { return factory_; }
  VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  short GetLevel() const { return levels_.level; }
  const korvex::sweptvolume::LevelFlags& GetLevels() const { return levels_; }

  VekVswpEnvelopeDef* GetNeighbour(int side) const { return neighbours_[Index(side)].definition; }
  bool GetLinkFlag(int side) const { return neighbours_[Index(side)].linked; }
  void SetNeighbour(VekVswpEnvelopeDef* definition, bool link_flag, int side) {
    neighbours_[Index(side)] = {definition, link_flag};
  }
  bool IsPlane() const { return is_plane_; }
  VekMathVector GetAxisDirection() const { return axis_direction_; }
  void SetBoundaryPoints(const VekMathPoint& side0, const VekMathPoint& side1);
  bool HasBoundaryPoints() const { return has_boundary_points_; }
  VekMathPoint GetBoundaryPoint(int side) const { return boundary_points_[Index(side)]; }
  void SetProfileEdge(VekEdge* edge) { profile_edge_ = edge; }
  VekEdge* GetProfileEdge() const { return profile_edge_; }

  /// 10 x the resolution: the solver tolerance e of the envelope function and the interval steps.
  double GetSolverTolerance() const { return solver_tolerance_; }
  /// The confusion value c of the tolerance set.
  double GetConfusionTolerance() const { return confusion_tolerance_; }
  /// Half the factory's length resolution: the approximation tolerance of the skins.
  double GetHalfResolution() const { return half_resolution_; }

  bool IsBifurcationStepDone() const { return bifurcation_step_done_; }
  void SetBifurcationStepDone() { bifurcation_step_done_ = true; }

  /// The skin at a 1-based position of the skin table, or null out of range.
  VekVswpSurface* GetSkin(int index) const;
  int GetSkinCount() const { return static_cast<int>(skins_.size()); }
  /// Computes the skin and keeps it: the definition then owns it, and the skin is handed back (its face may be
  /// null). A kernel error of the computation is flushed, the skin deleted and null handed back; other errors pass
  /// through.
  VekVswpSurface* RegisterSkin(std::unique_ptr<VekVswpSurface> skin, const VekTopData& top_data);

  const std::vector<std::unique_ptr<VekVswpBifurcationTracker>>& GetBifurcationZones() const { return zones_; }
  void AddBifurcationZone(std::unique_ptr<VekVswpBifurcationTracker> zone);

  /// What an envelope function reads of this definition.
  VekVswpEnvelopeFace GetEnvelopeFace() const;
  /// A new envelope function of the face for the motion over the interval.
  std::unique_ptr<VekVswpEnvelopeFunction> CreateEnvelopeFunction(const VekBodyMotion& motion,
                                                                  const VekMathInterval& interval) const;
  /// The envelope function of the pass under way, or null between passes.
  VekVswpEnvelopeFunction* GetEnvelopeFunction() const { return envelope_function_.get(); }
  void SetEnvelopeFunction(std::unique_ptr<VekVswpEnvelopeFunction> function);

  /// The face's share of the envelope over the interval: appends the bodies of the steps that worked (also when one
  /// failed) and names every body of the list. The volume flag tells that both sheets of a generic interval ended on
  /// connection elements. 0 or `kVekFail`.
  VekStatus ComputeFaceEnvelope(const VekBodyMotion& motion, const VekMathInterval& interval,
                                const VekTopData& top_data, VekListPtrVekBody& output, bool& volume_flag);
  /// The strips between this face's and its side-1 neighbour's characteristic points on their shared circle.
  VekStatus ComputeConnectionSurface(VekVswpEnvelopeDef& neighbour, const VekBodyMotion& motion,
                                     const VekMathInterval& interval, const VekTopData& top_data,
                                     VekListPtrVekBody& output);
  /// Called on the neighbour N of a planar face P: the rim sheets and the swept disc. The side flag is 1 when N is
  /// P's side-0 neighbour, 0 when it is its side-1 neighbour.
  VekStatus ComputePlaneCellEnvelope(VekVswpEnvelopeDef& plane, int side, const VekBodyMotion& motion,
                                     const VekMathInterval& interval, const VekTopData& top_data,
                                     VekListPtrVekBody& output, bool& volume_flag);
  /// Drops the skins, the bifurcation zones and any envelope function left, so that the next piece starts empty.
  void ResetRunData();

 private:
  struct Neighbour {
    VekVswpEnvelopeDef* definition = nullptr;
    bool linked = false;
  };
  static int Index(int side) { return side != 0 ? 1 : 0; }

  VekSurface* surface_;
  VekBody* tool_body_;
  VekMathVector axis_direction_;
  Neighbour neighbours_[2];  ///< by side
  bool is_plane_ = false;
  VekMathPoint boundary_points_[2];  ///< by side
  bool has_boundary_points_ = false;
  VekEdge* profile_edge_ = nullptr;
  std::unique_ptr<VekVswpEnvelopeFunction> envelope_function_;
  VekGeoFactory* factory_;
  VekTolerance tolerance_;
  double half_resolution_ = 0;
  double solver_tolerance_ = 0;
  double confusion_tolerance_ = 0;
  std::vector<std::unique_ptr<VekVswpSurface>> skins_;
  std::vector<std::unique_ptr<VekVswpBifurcationTracker>> zones_;
  korvex::sweptvolume::LevelFlags levels_;
  VekSoftwareConfiguration* configuration_;
  bool bifurcation_step_done_ = false;
};

}  // namespace korvex::sweptvolume
