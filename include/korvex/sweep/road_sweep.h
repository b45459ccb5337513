#pragma once

#include <korvex/sweep/topological_sweep.h>
#include <vek/freeform/swept/road_solver_engine.h>

#include <array>
#include <memory>

namespace korvex::sweep {
struct Road;
}

/// Computes the cross-section of a road: a polyline in the section plane, placed at the master guide and shaped by the
/// road laws. See docs/sweep-kinds.md.
class KORVEX_API VekSweepSolverEngineRoad final : public VekSweepSolverEngineRoadInt {
 public:
  VEK_META_CLASS(VekSweepSolverEngineRoad, VekSweepSolverEngineRoadInt);

  static constexpr int kManagementKey = 26340;

  /// Where the engine comes from: its own making, or the record that it was loaded from.
  struct ManagementData {
    double initial_scale = 1;
    int level = 0;
    int replay_version = 0;
  };

  /// `curve_count` is the number of pieces of the section.
  VekSweepSolverEngineRoad(VekGeoFactory* factory, VekSoftwareConfiguration* configuration, VekBody* master_guide,
                           int curve_count);
  VekSweepSolverEngineRoad(const VekSweepSolverEngineRoad&) = delete;
  VekSweepSolverEngineRoad& operator=(const VekSweepSolverEngineRoad&) = delete;
  ~VekSweepSolverEngineRoad() override;

  void SetNoxEnv(VekSoftwareConfiguration* configuration, VekGeoFactory* factory) override;
  void SetMovingFrame(const VekFrFMovingFrame* frame, const VekFrFCoupling* coupling) override;
  void SetNewGuides(std::span<VekBody* const> given, std::span<VekBody* const> prepared) override;
  Laws GetLaws() override;
  void SetMinWLawMaxWLaw(double low, double high) override;
  /// Throws VekKorvexInputError 0x20001 when the laws do not give as many pieces as the engine was made for.
  std::vector<VekFrFNurbsMultiForm> EvalForm(double w) override;
  VekFrFCompositeCurveRef EvalCompositeCurve(double w) override;

  const VekString* GetOperatorId() const override;
  VekString GetSharedlib() const override { return "VekKorvex"; }
  /// The engine's data carry their own version.
  short GetVersionNumber() const override { return 0; }
  void AddAllInputObjects(const std::function<void(const VekGeometry*)>& add) override;
  void WriteAllInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

  void SetMasterGuide(VekBody* guide) override;
  VekBody* GetMasterGuide() const override;
  void SetLaw(RoadDesignLawType type, VekLaw* law) override;
  void SetLaw(RoadDesignLawType type, const VekRawCollPV& laws) override;
  void SetCycleLife(RoadDesignCycleLife life) override;
  void SetMode(RoadDesignMode mode) override;
  void SetLawsDefinedOnFullSpine(int on) override;
  void EvalPoints(double w, VekMathPoint& left, VekMathPoint& middle, VekMathPoint& right) const override;

  /// Across the road from side 1: outer edge, lane edge, middle of the lane, crown edge, centre, and back out.
  std::array<VekMathPoint, 9> EvalPoints(double w) const;
  /// The guides and the laws.
  std::vector<VekGeometry*> GetListOfInputObjects() const;
  /// The first body becomes the second guide.
  void SetFunctionalGuides(const VekListPtrVekBody* guides);
  /// The sweep that uses the engine; it is not owned.
  void SetSweepOperator(VekFrFTopologicalSweep* sweep);
  /// Answers a request for index 0 of type 0 or 1, with 1; refuses any other.
  bool SetGetInfo(int index, int type, int* answer) const;
  /// The object is held, and removed from its factory with the engine.
  void AddNoxObjectToDelete(VekGeometry* object);
  /// Null for any key but `kManagementKey`.
  ManagementData* GetManagementData(int key);

 private:
  void SetDebugValue(int which, double value) override;

  friend struct korvex::sweep::Road;

  std::unique_ptr<korvex::sweep::Road> road_;
};

/// A road along the master guide, with upright sections. The profile only gives the number of pieces of the section
/// and the edges that the journal names. A null `engine` receives one that the sweep owns; any other stays the
/// caller's.
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalRoadSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                                    VekGeometry* master_guide,
                                                                    VekGeometry* second_guide, VekGeometry* profile,
                                                                    VekSweepSolverEngineRoadInt*& engine);
KORVEX_API VekFrFTopologicalSweep* VekCreateFrFTopologicalRoadSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                                    VekGeometry* master_guide, VekGeometry* profile,
                                                                    VekSweepSolverEngineRoadInt*& engine);

/// Rebuilds a road engine, for the caller, from what its WriteAllInput wrote; null when its master guide is not found.
extern "C" KORVEX_API VekSweepSolverEngine* VekLoadInFactoryVekSweepSolverEngineRoadInt(VekGeoFactory* factory,
                                                                                        VekNoxStream& stream,
                                                                                        short solver_version = 0);
