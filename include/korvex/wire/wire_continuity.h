#pragma once

#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Measures how the edges of one wire join: at each inner vertex and, last, at the closing vertex of a closed wire.
/// Vertices are numbered from 1; vertex i ends edge i.
///
/// `Run` throws "TopOpInWireContinuityInvalidBodyWire_ERR_6800" unless the body is one wire.
class KORVEX_API VekTopWireContinuity : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopWireContinuity, VekTopOperator);

  enum MeasureMode : int {
    kCurvatureDifference = 1,  ///< The default: curvatures are equal when they differ by less than a resolution.
    kCurvatureRatio = 2,       ///< They are equal when the smaller is at least 0.98 of the larger.
  };

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;

  /// Other values than the two modes are ignored.
  virtual void SetMeasureMode(int mode) = 0;
  /// The number of measured vertices; 0 before a run.
  virtual int NbVertex() = 0;

  // These four return 0, or 1 for an index outside 1 to NbVertex.

  /// 0, 1 or 2; -1 where the edges are apart.
  virtual int GetGOrder(int index, int& order) = 0;
  virtual int GetDeltaPt(int index, double& gap) = 0;
  /// In degrees.
  virtual int GetDeltaTg(int index, double& angle) = 0;
  /// The smaller curvature over the larger. Returns 1 unless the mode is `kCurvatureRatio`.
  virtual int GetRatioCv(int index, double& ratio) = 0;

  virtual int GetMeasureMode() = 0;
  /// The order at a vertex, or -1. It runs the operator first if it has not run.
  virtual int GetResult(int index) = 0;
  using VekTopOperator::GetResult;

  virtual double GetDistanceThreshold() = 0;
  /// In degrees.
  virtual double GetTangencyAngleThreshold() = 0;
  /// That of the current mode.
  virtual double GetCurvatureThreshold() = 0;

 protected:
  VekTopWireContinuity(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};

/// The caller deletes the operator. Null top data is the newest level.
KORVEX_API VekTopWireContinuity* VekCreateTopWireContinuity(VekGeoFactory* factory, const VekTopData* top_data,
                                                            const VekBody* wire);

/// The older face of `VekTopWireContinuity`, for callers that construct their operators.
class KORVEX_API VekWireContinuity : public VekTopOperator {
 public:
  VEK_META_CLASS(VekWireContinuity, VekTopOperator);

  VekWireContinuity(VekGeoFactory* factory, const VekBody* wire) : VekWireContinuity(factory, nullptr, wire) {}
  VekWireContinuity(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire)
      : VekTopOperator(factory, top_data), measure_(VekCreateTopWireContinuity(factory, &GetTopData(), wire)) {}

  int Run() override { return measure_->Run(); }

  void SetMeasureMode(int mode) { measure_->SetMeasureMode(mode); }
  int GetMeasureMode() { return measure_->GetMeasureMode(); }
  int NbVertex() { return measure_->NbVertex(); }
  int GetGOrder(int index, int& order) { return measure_->GetGOrder(index, order); }
  int GetDeltaPt(int index, double& gap) { return measure_->GetDeltaPt(index, gap); }
  int GetDeltaTg(int index, double& angle) { return measure_->GetDeltaTg(index, angle); }
  int GetRatioCv(int index, double& ratio) { return measure_->GetRatioCv(index, ratio); }
  int GetResult(int index) { return measure_->GetResult(index); }
  using VekTopOperator::GetResult;

  /// These three have no effect: the thresholds are always those of the factory.
  void SetTolPt(double) {}
  void SetTolTg(double) {}
  void SetTolCv(double) {}

 private:
  std::unique_ptr<VekTopWireContinuity> measure_;
};
