/*
 * Forwards every call of a bridge interface to a clean-curve operator that the bridge creates in
 * its constructor and owns. Creation gives no operator for a null factory or wire, so each
 * forwarded call first tests for one and otherwise answers with a neutral value. The setters then
 * return 0, as they may on success, and only `Run` signals the lack with a status of 1.
 */
#include <korvex/curve/clean_curve.h>
#include <korvex/curve/clean_curve_bridge.h>

#include <memory>

namespace {

class VekKorvexCleanCrvOperatorBridge final : public VekTopCleanCrvOperatorBridge {
 public:
  VekKorvexCleanCrvOperatorBridge(VekGeoFactory* factory, const VekTopData* top_data, VekBody* wire)
      : clean_(VekCreateTopCleanCrvOperator(factory, top_data, wire)) {}

  // The shell is tested before the operator, so a null shell gives 0 here and never reaches the
  // operator's own `SetShell`, which would return 1.
  int SetShell(VekBody* shell) override { return Exists(shell) && HasOperator() ? clean_->SetShell(shell) : 0; }
  int SetConnexityGap(double gap) override { return HasOperator() ? clean_->SetConnexityGap(gap) : 0; }
  int SetLayDown(int lay_down) override { return HasOperator() ? clean_->SetLayDown(lay_down) : 0; }
  int SetFixedElements(const VekList<VekCell*>& cells) override {
    return HasOperator() ? clean_->SetFixedElements(cells) : 0;
  }
  int SetLocalOptimization(int local) override { return HasOperator() ? clean_->SetLocalOptimization(local) : 0; }
  int SetCurvatureRatio(double ratio) override { return HasOperator() ? clean_->SetCurvatureRatio(ratio) : 0; }
  int SetPriorityMode(int mode) override { return HasOperator() ? clean_->SetPriorityMode(mode) : 0; }
  int SetContinuityLevel(int level) override { return HasOperator() ? clean_->SetContinuityLevel(level) : 0; }
  int SetCellReduction(bool reduce) override { return HasOperator() ? clean_->SetCellReduction(reduce) : 0; }
  int SetForceSmoothOneEdge(bool smooth) override { return HasOperator() ? clean_->SetForceSmoothOneEdge(smooth) : 0; }
  int SetMapInitialVertices(int keep) override { return HasOperator() ? clean_->SetMapInitialVertices(keep) : 0; }
  int SetMaxDeformation(double distance) override { return HasOperator() ? clean_->SetMaxDeformation(distance) : 0; }
  double GetMaxReachedDeformation() override { return HasOperator() ? clean_->GetMaxReachedDeformation() : 0; }
  int Run() override { return HasOperator() ? clean_->Run() : 1; }
  VekBody* GetResult() override { return HasOperator() ? clean_->GetResult() : nullptr; }

 private:
  // Calls `VekNoxnull` on each null it meets, so a missing operator is reported again at every
  // forwarded call, not once at creation.
  static bool Exists(const void* pointer) {
    if (!pointer) VekNoxnull();
    return pointer != nullptr;
  }
  bool HasOperator() const { return Exists(clean_.get()); }

  std::unique_ptr<VekTopCleanCrvOperator> clean_;
};

}  // namespace

// The caller owns the returned bridge. It is not null even when the factory or the wire is, but a
// body that is not a wire throws out of the constructor.
VekTopCleanCrvOperatorBridge* VekKorvexCleanCrvOperatorCreate(VekGeoFactory* factory, const VekTopData* top_data,
                                                              VekBody* wire) {
  return new VekKorvexCleanCrvOperatorBridge(factory, top_data, wire);
}
