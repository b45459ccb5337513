#pragma once

// The analytic engine's run: the tool revolved into a closed solid, one envelope definition per distinct surface of
// it, and the motion cut into pieces and sub-pieces whose envelopes close into solids between tool snapshots.

#include <vek/base/counted.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>
#include <vek/math/plane.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/oriented.h>

#include <memory>
#include <vector>

#include "sweptvolume/level_flags.h"

class VekBody;
class VekSurface;
class VekGeoFactory;

namespace korvex::sweptvolume {

class VekVswpEnvelopeCloser;
class VekVswpEnvelopeManager;
class VekVswpPartialResult;

/// How the tool moves on either side of the time at which two motion pieces meet.
struct VekVswpPieceJoint {
  VekMathVector before, after;  ///< linear velocity at the joint, from the left and from the right
  bool translates = false;      ///< no rotation on either side

  static VekVswpPieceJoint At(const VekBodyMotionImpl& motion, double t);
  /// Whether the tool translates on across the joint in the same direction, to within `angle`.
  bool GoesOnTheSameWay(double angle) const;
};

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

  /// The solids of motion pieces that follow one another, sewn into one where they meet: `kept[i]` holds the faces of
  /// piece i less those of the tool snapshots that it shares with its neighbours, in the order of its shell, and
  /// `joints[i]` how the tool moves between pieces i and i + 1, on in the same way. Null, with nothing left behind,
  /// unless the sewn solid is one sound volume of `expected_volume` (the pieces' volumes less the shared tools) and,
  /// where the faces' boxes cannot show the pieces apart, no two of its faces cross. `tolerance` is the widest gap
  /// bridged. The journal receives the sew's history.
  static VekBody* SewAlongJoints(VekGeoFactory& factory, const VekTopData& top_data,
                                 const std::vector<std::vector<VekOrientedFace>>& kept,
                                 const std::vector<VekVswpPieceJoint>& joints, double expected_volume, double tolerance,
                                 VekNoxJournalList& journal);

 private:
  struct Piece;
  /// Where two motion pieces meet: the tool snapshot they share and how the tool moves on either side of it.
  struct Joint {
    std::vector<const VekSurface*> surfaces;  ///< the surfaces of the shared snapshot's faces
    std::vector<VekRef<VekSurface>> held;     ///< keeps those surfaces alive once the snapshot is removed
    VekVswpPieceJoint motion;
  };

  void InitEnvelopeManager(const VekMathPlane& reference);
  void LinkDefinitions(VekNoxJournalList& journal);
  VekBody* RunPiece(const VekBodyMotion& motion, const VekMathInterval& interval, VekVswpPartialResult* keeper);
  static Joint MakeJoint(const VekBodyMotionImpl& motion, double t, const VekBody& snapshot);
  VekBody* UnitePieces(const std::vector<VekBody*>& solids, const std::vector<Joint>& joints);
  VekBody* SewPieces(const std::vector<VekBody*>& solids, const std::vector<Joint>& joints);
  static bool SuspectsCross(VekGeoFactory& factory, const VekBody& sewn, const std::vector<std::vector<bool>>& suspect);
  double ToolVolume();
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
  double tool_volume_ = 0;  ///< the closed tool's measure, once taken
  /// Among them, whether the end snapshot of a piece starts the next, and whether a sub-piece whose envelope closes a
  /// volume is closed on its own.
  korvex::sweptvolume::LevelFlags levels_;
  VekBody* previous_end_ = nullptr;
};

}  // namespace korvex::sweptvolume
