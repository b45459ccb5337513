#pragma once

#include <vek/base/list.h>
#include <vek/base/meta_class.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

class VekTopData;

/// Drives the clean-curve operator for a caller that does not link the operator library. Each call is that of the
/// operator.
class VEK_API VekTopCleanCrvOperatorBridge : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekTopCleanCrvOperatorBridge, VekNoxVirtual);

  /// The signature of the entry "VekKorvexCleanCrvOperatorCreate". The caller deletes the bridge.
  using Creator = VekTopCleanCrvOperatorBridge*(VekGeoFactory* factory, const VekTopData* top_data, VekBody* wire);

  virtual int SetShell(VekBody* shell) = 0;
  virtual int SetConnexityGap(double gap) = 0;
  virtual int SetLayDown(int lay_down) = 0;
  virtual int SetFixedElements(const VekList<VekCell*>& cells) = 0;
  virtual int SetLocalOptimization(int local) = 0;
  virtual int SetCurvatureRatio(double ratio) = 0;
  virtual int SetPriorityMode(int mode) = 0;
  virtual int SetContinuityLevel(int level) = 0;
  virtual int SetCellReduction(bool reduce) = 0;
  virtual int SetForceSmoothOneEdge(bool smooth) = 0;
  virtual int SetMapInitialVertices(int keep) = 0;
  virtual int SetMaxDeformation(double distance) = 0;
  virtual double GetMaxReachedDeformation() = 0;
  virtual int Run() = 0;
  virtual VekBody* GetResult() = 0;
};
