#pragma once

#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

/// The solid between two offsets of a shell, each face offset by its own pair of signed distances along its normal.
///
/// Both skins are offset from the shell with sharp joins, the offset faces being extended and intersected. An open
/// shell is closed by side walls built face by face from the mapping between the skins' borders: a plane or a ruled
/// face for each piece of the border, its closed edges split in two first. A closed shell gives a solid whose inner
/// skin is a void. An offset within the tolerance's small length of 0 keeps the shell's own faces. The journal leads
/// from each input face to its offset faces and from each free border edge to its walls. Borders that do not map
/// throw "TopOpIntThickBorderMappingNotAvailable", a side face that cannot be built "TopOpIntShellSideFace"; a failed
/// offset throws the offset's own kernel error.
class VEK_API VekThick final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekThick, VekTopOperator);

  VekThick(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& shell, double offset1, double offset2);

  /// The face's own pair, in place of the global one; the face must be one of the shell's.
  void SetFaceOffsets(const VekFace& face, double offset1, double offset2);
  /// Neighbouring walls that lie on one surface become one face. Off by default.
  void SetMergeWalls(bool on) { merges_walls_ = on; }
  /// The approximating offset: each free-form face of the skins is put on a B-spline surface continuous to
  /// C`continuity` (1 or 2) across its knots and within `tolerance` of the exact offset, its edges alike; the walls
  /// are then built on the approximated skins. Faces on elementary surfaces, on extrusions and revolutions of lines and
  /// conics and on offsets of these stay, as do the shell's own faces. A face that cannot be approximated so throws
  /// "TopOpInThickApproximationFailed"; another continuity, or a tolerance that is not a positive length,
  /// "TopOpInInvalidValue". Off by default.
  void SetApproximation(int continuity, double tolerance);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> shell_;
  std::pair<double, double> offsets_;
  bool merges_walls_ = false;
  std::optional<std::pair<int, double>> approximation_;  ///< continuity and tolerance
  struct FaceOffsets {
    VekRef<const VekFace> face;
    std::pair<double, double> offsets;
  };
  std::vector<FaceOffsets> face_offsets_;  ///< in the order given; a later pair for a face replaces the earlier
};

VEK_API std::unique_ptr<VekThick> VekCreateThick(VekGeoFactory& factory, const VekTopData& top_data,
                                                 const VekBody& shell, double offset1, double offset2);
