#pragma once

// The pieces of the swept volume of one motion interval, and their assembly into a closed volume.

#include <vek/topology/operator/top_data.h>

#include <memory>
#include <vector>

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

 private:
  VekBody* Assemble(const std::vector<VekBody*>& pieces, int mode, double tolerance) const;
  bool TurnOutwards(VekBody& body) const;

  VekBody* ingress_;
  std::vector<VekBody*> envelopes_;
  VekBody* egress_;
  VekBody* final_;
  bool owns_final_ = true;
  VekGeoFactory& factory_;
  VekTopData top_data_;
  double stitch_tolerance_;
};

using SweepVolumeResults = std::vector<std::unique_ptr<SweepVolumeResultHandler>>;

/// The only body of a one-body list, null for an empty list, and otherwise the bodies sewn into one, each closed
/// shell as a volume; null when they cannot be sewn.
VekBody* AssembleBodyList(const std::vector<VekBody*>& bodies, VekGeoFactory& factory, const VekTopData& top_data);

/// The union of the closed volumes of the handlers. Where a union fails, the first volume is grown instead by what
/// each further handler's envelope and egress add to it, sewn on. The handlers are destroyed on the way out, except on
/// the returns with a null report, which leave them to the caller; the result, when it is a handler's volume, is
/// released first.
VekBody* MergeSweepVolumeResults(SweepVolumeResults& handlers, VekGeoFactory& factory, const VekTopData& top_data);

/// Destroys the handlers, releasing `result` from the one that holds it.
void DeleteSweepVolumeResults(const VekBody* result, SweepVolumeResults& handlers);

}  // namespace korvex::sweptvolume
