#pragma once

// The pieces of the swept volume of one motion interval, and their assembly into a closed volume.

#include <vek/topology/operator/top_data.h>
#include <vek/topology/oriented.h>

#include <memory>
#include <vector>

#include "sweptvolume/volume_manager.h"

class VekBody;
class VekGeoFactory;

namespace korvex::sweptvolume {

/// Which pieces `GetResultBody` assembles: a mask of the ingress zone, the envelope regions and the egress zone.
enum SweepVolumePieces : int {
  kIngressPiece = 1,
  kEnvelopePieces = 2,
  kEgressPiece = 4,
  kIngressAndEnvelope = kIngressPiece | kEnvelopePieces,
  kEnvelopeAndEgress = kEnvelopePieces | kEgressPiece,
  kClosedVolume = kIngressPiece | kEnvelopePieces | kEgressPiece,
};

/// The ingress zone of the tool at the start of an interval, the envelope regions of its sub-pieces in motion order,
/// and the egress zone at its end, all in one factory. The handler owns them: it removes them from the factory when it
/// is destroyed, and the closed volume too unless that volume was released to the caller.
class SweepVolumeResultHandler {
 public:
  /// Any of the bodies may be null. `final_body`, when given, is taken as the closed volume.
  SweepVolumeResultHandler(VekBody* ingress, std::vector<VekBody*> envelopes, VekBody* egress, double stitch_tolerance,
                           VekGeoFactory& factory, const VekTopData& top_data, VekBody* final_body = nullptr);
  ~SweepVolumeResultHandler();
  SweepVolumeResultHandler(const SweepVolumeResultHandler&) = delete;
  SweepVolumeResultHandler& operator=(const SweepVolumeResultHandler&) = delete;

  /// The pieces of `mode` sewn together, or the only one unchanged; null when there is none. The closed volume
  /// (`kClosedVolume`) is kept and returned again on the next call; one turned inside out is turned back. A closed
  /// volume that does not close throws "VekKVXVolSwpNoSolid_ERR_2100" unless "VSWP_KEEP_INCOMPLETE" says otherwise;
  /// then `complete`, when given, is cleared.
  VekBody* GetResultBody(int mode, bool* complete = nullptr);

  /// Whether `body` is one that the handler removes when it is destroyed.
  bool Holds(const VekBody* body) const;

  /// The handler stops owning `body`, which the caller keeps, whichever of its bodies it is.
  void Release(const VekBody* body);

  VekGeoFactory& GetFactory() const { return factory_; }

  /// The faces of the closed volume, less those of the ingress zone when `drop_ingress` and of the egress zone when
  /// `drop_egress`, in the order of its shell; with its measure. False when the volume is not one shell assembled from
  /// the handler's pieces, or when a zone to drop is missing.
  bool GetFacesBeyondZones(bool drop_ingress, bool drop_egress, std::vector<VekOrientedFace>& faces, double& volume);

 private:
  VekBody* Assemble(const std::vector<VekBody*>& pieces, int mode, double tolerance) const;
  bool TurnOutwards(VekBody& body);

  VekBody* ingress_;
  std::vector<VekBody*> envelopes_;
  VekBody* egress_;
  VekBody* final_;
  bool owns_final_ = true;
  bool assembled_final_ = false;  ///< the closed volume was assembled here from the pieces
  double final_volume_ = 0;       ///< its measure, once taken
  VekGeoFactory& factory_;
  VekTopData top_data_;
  double stitch_tolerance_;
};

using SweepVolumeResults = std::vector<std::unique_ptr<SweepVolumeResultHandler>>;

/// The only body of a one-body list, null for an empty list, and otherwise the bodies sewn into one, each closed
/// shell as a volume; null when they cannot be sewn.
VekBody* AssembleBodyList(const std::vector<VekBody*>& bodies, VekGeoFactory& factory, const VekTopData& top_data);

/// Where the handlers' intervals meet, in their order, with the measure of the tool that each meeting shares.
struct SweepVolumeJoints {
  std::vector<VekVswpPieceJoint> joints;
  double tool_volume = 0;
  bool sewn = false;  ///< set by the merge: whether it sewed the volumes rather than uniting them
};

/// The handlers' closed volumes sewn into one along the tools they share when the tool goes on the same way at each
/// joint (see `VekVswpVolumeManager::SewAlongJoints`); otherwise the union of the closed volumes. Where a union fails,
/// the first volume is grown instead by what each further handler's envelope and egress add to it, sewn on. The
/// handlers are destroyed on the way out, except on the returns with a null report, which leave them to the caller; the
/// result, when it is a handler's volume, is released first.
VekBody* MergeSweepVolumeResults(SweepVolumeResults& handlers, VekGeoFactory& factory, const VekTopData& top_data,
                                 SweepVolumeJoints* joints = nullptr);

/// Destroys the handlers, releasing `result` from the one that holds it.
void DeleteSweepVolumeResults(const VekBody* result, SweepVolumeResults& handlers);

}  // namespace korvex::sweptvolume
