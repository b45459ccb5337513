#pragma once

#include <korvex/support/support_generator.h>
#include <vek/topology/replay/attribute_replay.h>

#include <memory>

namespace korvex::support {

inline constexpr char kGeneratorId[] = "VekAdMfgVolSupportGenerator";
/// What an empty minimum box stands for.
inline constexpr double kDefaultMinimumWidth = 0.1;

class VekAdMfgVolSupportGeneratorImpl final : public VekAdMfgVolSupportGenerator {
 public:
  VekAdMfgVolSupportGeneratorImpl();
  ~VekAdMfgVolSupportGeneratorImpl() override;

  void SetInput(VekPolyBody* body) override;
  void SetInput(VekIPolyMesh* mesh) override;
  void SetPlane(const VekMathPlane* plane) override;
  void SetComputeTopBottomSurfaces(const bool& compute) override;
  void SetMinimumArea(double area) override;
  void SetMinimumBox(const VekMathBox2D& box) override;
  VekStatus Run(double bottom_limit_angle, double top_limit_angle,
                VekListPtrVekAdMfgVolSupportDomain& domains) override;
  void SetObserver(VekAdMfgVolSupportGeneratorObserver* observer) override { observer_ = observer; }
  VekAdMfgVolSupportGeneratorObserver* GetObserver() override { return observer_; }

  /// Tells the observer all settings as they are now: defaults were never announced, and the caller may have changed
  /// the plane or the mesh in place.
  void RepeatSettings();
  /// How many domains the last run appended.
  int GetNbAppended() const { return appended_; }

 private:
  using Domains = std::vector<std::unique_ptr<VekAdMfgVolSupportDomain>>;

  bool IsReady() const;
  VekRef<VekIPolyMesh> CopyPart() const;
  std::optional<Domains> Generate(VekIPolyMesh& part, double bottom_limit_angle, double top_limit_angle) const;

  VekIPolyMesh* mesh_ = nullptr;
  VekPolyBody* body_ = nullptr;
  VekRef<VekPolyBody> body_of_mesh_;
  const VekMathPlane* plane_ = nullptr;
  double minimum_area_ = 0.2;
  VekMathBox2D minimum_box_;
  bool has_body_input_ = false;
  bool has_mesh_input_ = false;
  bool computes_surfaces_ = false;
  int appended_ = 0;
  VekAdMfgVolSupportGeneratorObserver* observer_ = nullptr;
  VekRef<VekechBehavior> recording_;  // Owns the recorder.
};

}  // namespace korvex::support
