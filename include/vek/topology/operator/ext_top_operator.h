#pragma once

#include <vek/topology/operator/top_operator.h>

/// The hidden implementation of a topological operator, which owns it and hands its hooks on to it.
/// It knows its operator from the moment that the operator's base is constructed, so not in its own constructor.
class VEK_API VekExtTopOperator {
 public:
  VekExtTopOperator() = default;
  VekExtTopOperator(const VekExtTopOperator&) = delete;
  VekExtTopOperator& operator=(const VekExtTopOperator&) = delete;
  virtual ~VekExtTopOperator();

  virtual int RunOperator() = 0;
  virtual void RequireDefinitionOfInputAndOutputObjects() {}
  /// An override calls these two first, for what all topological operators share.
  virtual void WriteInput(VekNoxStream& stream) { operator_->WriteCommonInput(stream); }
  virtual void Dump(VekNoxOutput& output) { operator_->DumpCommonInput(output); }

  VekTopOperator& GetTopOperator() const { return *operator_; }
  VekGeoFactory& Factory() const { return operator_->Factory(); }
  const VekTopData& GetTopData() const { return operator_->GetTopData(); }
  VekNoxJournalList* GetJournal() const { return operator_->GetJournal(); }
  short GetLevel() const { return operator_->GetLevel(); }
  VekNoxWarning GetWarningMode() const { return operator_->GetWarningMode(); }
  VekNoxProgressBar* GetProgressBar() const { return operator_->GetProgressBar(); }

  void AddInputObject(const VekGeometry* object, VekTopCheckJournalType type = VekTopCheckJournalType::kSource) {
    operator_->AddInputObject(object, type);
  }
  void AppendWarning(VekNoxDiagnosis* diagnosis) { operator_->AppendWarning(diagnosis); }
  void SetResult(VekBody* result) { operator_->SetResult(result); }
  VekBody* PeekResult() const { return operator_->PeekResult(); }

 private:
  friend class VekTopOperator;

  VekTopOperator* operator_ = nullptr;
};
