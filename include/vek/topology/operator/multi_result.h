#pragma once

#include <vek/topology/operator/top_operator.h>

/// Base of the operators that have several results, each with a journal of its own:
/// `for (op.BeginningResult(); op.NextResult();) Use(op.GetResult());`
class VEK_API VekTopMultiResult : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopMultiResult, VekTopOperator);

  ~VekTopMultiResult() override;

  int GetNumberOfResults() const { return static_cast<int>(results_.size()); }
  /// Goes to before the first result.
  void BeginningResult() { current_ = -1; }
  /// Goes to the next result; false when there is none.
  bool NextResult();
  /// The 0-based number of the current result; -1 before the first.
  int GetNumCur() const { return current_; }

  /// The current result, which may be null; before the first, the first.
  VekBody* GetResult() override;
  /// Also gives `journal` the history of that result.
  VekBody* GetResult(VekNoxJournalList* journal) override;

  void WriteOutput(VekNoxStream& stream) override;
  bool ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int version) override;

 protected:
  VekTopMultiResult(VekGeoFactory* factory, const VekTopData* top_data,
                    VekBodyFreezeMode freeze_mode = VekBodyFreezeMode::kOn);

  void AddResult(VekBody* body, std::unique_ptr<VekNoxJournalList> journal);
  void AddResult(VekBody* body);
  void ReleaseResults();
  /// All results, without claiming them.
  std::vector<const VekBody*> PeekResults() const;

  void BeginRun() override;
  void EndRun(RunEnd end) override;

 private:
  struct Result {
    VekRef<VekBody> body;
    std::unique_ptr<VekNoxJournalList> journal;
  };

  const Result* Current() const;

  std::vector<Result> results_;
  int current_ = -1;
};
