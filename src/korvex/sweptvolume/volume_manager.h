#pragma once

// The analytic engine's run: the tool revolved into a closed solid, one envelope definition per distinct surface of
// it, and the motion cut into pieces and sub-pieces whose envelopes close into solids between tool snapshots.

#include <vek/base/counted.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>
#include <vek/math/plane.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <vector>

class VekBody;
class VekSurface;
class VekGeoFactory;

namespace korvex::sweptvolume {

class VekVswpEnvelopeCloser;
class VekVswpEnvelopeManager;
class VekVswpPartialResult;

/// Drives one run of the analytic envelope engine. The tool axis is the absolute x axis once the tool has been moved
/// from its reference plane, whose first direction is the axis, into the absolute axes.
class VekVswpVolumeManager {
 public:
  /// Revolves the tool and sets up the envelope definitions. A tool that does not revolve into a closed solid (a wire
  /// that crosses the axis, one that is not closed by the axis) throws "TopOpInInvalidProfileBody".
  VekVswpVolumeManager(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tool,
                       const VekMathPlane& reference);
  ~VekVswpVolumeManager();
  VekVswpVolumeManager(const VekVswpVolumeManager&) = delete;
  VekVswpVolumeManager& operator=(const VekVswpVolumeManager&) = delete;

  /// The swept solid over the interval, named "Final Result", or throws "VekKVXVolSwpNoSolid_ERR_2100" of
  /// "VekKorvex", with the partial results as the location of its diagnosis when they are kept and there are some.
  VekBody* Run(const VekBodyMotion& motion, const VekMathInterval& interval, bool keep_partial_results);

  /// The tool revolved and closed, in the absolute axes.
  const VekBody* GetClosedTool() const { return closed_tool_; }
  const VekVswpEnvelopeManager& GetEnvelopeManager() const { return *envelope_manager_; }
  /// Whether the last run joined its pieces by sewing them along the tools they share, not by Booleans.
  bool HasSewnPieces() const { return sewn_pieces_; }

 private:
  struct Piece;
  /// Where two motion pieces meet: the tool snapshot they share and how the tool moves on either side of it.
  struct Joint {
    std::vector<const VekSurface*> surfaces;  ///< the surfaces of the shared snapshot's faces
    std::vector<VekRef<VekSurface>> held;     ///< keeps those surfaces alive once the snapshot is removed
    VekMathVector before, after;              ///< linear velocity at the joint, from the left and from the right
    bool translates = false;                  ///< no rotation on either side
  };

  void InitEnvelopeManager(const VekMathPlane& reference);
  void LinkDefinitions(VekNoxJournalList& journal);
  VekBody* RunPiece(const VekBodyMotion& motion, const VekMathInterval& interval, VekVswpPartialResult* keeper);
  static Joint MakeJoint(const VekBodyMotionImpl& motion, double t, const VekBody& snapshot);
  VekBody* UnitePieces(const std::vector<VekBody*>& solids, const std::vector<Joint>& joints);
  VekBody* SewPieces(const std::vector<VekBody*>& solids, const std::vector<Joint>& joints);
  bool SuspectsCross(const VekBody& sewn, const std::vector<std::vector<bool>>& suspect);
  VekBody* Snapshot(const VekBodyMotion& motion, double t, VekMotionSide side);
  [[noreturn]] static void ThrowInvalidProfile();

  VekGeoFactory& factory_;
  VekTopData top_data_;
  const VekBody& tool_;
  VekBody* closed_tool_ = nullptr;
  VekBody* placed_tool_ = nullptr;
  std::unique_ptr<VekVswpEnvelopeManager> envelope_manager_;
  std::unique_ptr<VekVswpEnvelopeCloser> closer_;
  bool sewn_pieces_ = false;
  bool uses_previous_snapshot_;    ///< the end snapshot of a piece starts the next
  bool closes_volume_sub_pieces_;  ///< a sub-piece whose envelope closes a volume is closed on its own
  VekBody* previous_end_ = nullptr;
};

}  // namespace korvex::sweptvolume
