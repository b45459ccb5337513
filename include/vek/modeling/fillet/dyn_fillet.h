#pragma once

#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

class VekFace;

/// The radius of a fillet. A radius that varies along the ribbon, given at a cell or at parameters, is not built:
/// only the constant form, with no cell and no parameters, is accepted.
struct VekDynFilletRadius {
  explicit VekDynFilletRadius(double radius, const VekCell* cell = nullptr, const double* first_param = nullptr,
                              const double* second_param = nullptr)
      : radius(radius), cell(cell), varies(first_param != nullptr || second_param != nullptr) {}

  double radius;
  const VekCell* cell;
  bool varies;
};

using VekListPtrVekDynFilletRadius = std::vector<VekDynFilletRadius>;

/// A rolling-ball fillet between faces of two separate skins, on the side of the normals of both (each times its
/// orientation). The skins are trimmed where the ball leaves them; the fillet surface joins them.
class VEK_API VekDynFaceFaceFilletRibbon {
 public:
  VekDynFaceFaceFilletRibbon(const VekBody& first, const VekDomain* first_domain, int first_orientation,
                             const std::vector<VekFace*>& first_faces, const VekBody& second,
                             const VekDomain* second_domain, int second_orientation,
                             const std::vector<VekFace*>& second_faces, VekListPtrVekDynFilletRadius radii);

  /// Only mode 0 (one fillet surface for each ball path) is built.
  void SetSegmentationMode(int mode, double value);

  struct Side {
    VekRef<const VekBody> body;
    int orientation;
    std::vector<VekRef<VekFace>> faces;
  };
  const Side& GetFirst() const { return first_; }
  const Side& GetSecond() const { return second_; }
  const VekListPtrVekDynFilletRadius& GetRadii() const { return radii_; }
  int GetSegmentationMode() const { return segmentation_mode_; }

 private:
  Side first_;
  Side second_;
  VekListPtrVekDynFilletRadius radii_;
  int segmentation_mode_ = 0;
};

/// Fillets the ribbons that are appended to it. The result is one skin: the faces of the first skin that the fillet
/// keeps, the fillet faces and the kept faces of the second skin, with the normals of the inputs. Faces of the inputs
/// that take no part in a ribbon are left out. A ball that finds no room (a radius too large for the skins) throws
/// "TopOpIntAlgorithmFailed"; a varying radius or another segmentation mode throws "TopOpInNotImplemented".
class VEK_API VekDynFillet final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekDynFillet, VekTopOperator);

  VekDynFillet(VekGeoFactory& factory, const VekTopData& top_data);

  void Append(const VekDynFaceFaceFilletRibbon& ribbon) { ribbons_.push_back(ribbon); }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  std::vector<VekDynFaceFaceFilletRibbon> ribbons_;
};

/// The body, when given, is the one to fillet within; face-face ribbons name their own bodies, so it may be null.
VEK_API std::unique_ptr<VekDynFillet> VekCreateDynFillet(VekGeoFactory& factory, const VekTopData& top_data,
                                                         const VekBody* body);
