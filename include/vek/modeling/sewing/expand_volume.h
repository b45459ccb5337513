#pragma once

#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Closes an open skin against solids on which its free edges lie, such as the envelope of a moving tool between the
/// tool's positions at the start and at the end of the motion. The skin may touch the solids tangentially or lie in the
/// planes of their faces, and need only be as close to them as the tolerance.
///
/// The free edges of the skin are imprinted on the faces of the solids; the pieces of those faces that the skin
/// encloses are dropped, and the rest is sewn to the skin into one closed shell. Which pieces are enclosed follows from
/// the run of the imprinted edges: a kept piece runs along its border with the skin against the skin's own edge, as the
/// faces of a closed shell do. The result is a body of one solid; the inputs stay as they are.
///
/// A skin that does not close against the solids into one sound solid throws "VekKVXVolSwpNoSolid_ERR_2100" of
/// "VekKorvex", and leaves nothing in the factory. The journal leads from each cut face to its pieces.
class VEK_API VekSkinCloser : public VekTopOperator {
 public:
  VEK_META_CLASS(VekSkinCloser, VekTopOperator);

  /// How far the skin may stand off the solids; the resolution by default.
  void SetTolerance(double tolerance) { tolerance_ = tolerance; }

 protected:
  VekSkinCloser(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solids, const VekBody& skin);

  /// Closes the skin, oriented as it is (`reversed` false) or the other way round, and tries the second orientation
  /// only when `both_sides` is set.
  VekBody& Close(bool reversed, bool both_sides);

  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> solids_;
  VekRef<const VekBody> skin_;
  double tolerance_;
};

/// The solid bounded by the union of tool positions and an open skin whose free edges lie on them. The skin may face
/// either way: the orientation that encloses positive matter is taken.
class VEK_API VekExpandVolumeToSkins final : public VekSkinCloser {
 public:
  VEK_META_CLASS(VekExpandVolumeToSkins, VekSkinCloser);

  VekExpandVolumeToSkins(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tools, const VekBody& skin);

 protected:
  int RunOperator() override;
};

/// Sews an open skin onto a solid on which its free edges lie, as the expansion does, on a given side.
class VEK_API VekSewSkin final : public VekSkinCloser {
 public:
  VEK_META_CLASS(VekSewSkin, VekSkinCloser);

  VekSewSkin(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekBody& skin);

  /// 1 (the default): the normals of the skin point out of the result; 0: into it.
  void SetSide(int side) { side_ = side; }

 protected:
  int RunOperator() override;

 private:
  int side_ = 1;
};

VEK_API std::unique_ptr<VekExpandVolumeToSkins> VekCreateExpandVolumeToSkins(VekGeoFactory& factory,
                                                                             const VekTopData& top_data,
                                                                             const VekBody& tools, const VekBody& skin);

VEK_API std::unique_ptr<VekSewSkin> VekCreateSewSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                                     const VekBody& body, const VekBody& skin);
