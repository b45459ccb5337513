/*
 * Holds the results of an operator that may yield several bodies, each with an optional journal,
 * and steps through them. Each run begins by dropping the results of the one before. A run that
 * succeeds has the freeze mode applied to its bodies when it ends.
 */
#include <vek/topology/body.h>
#include <vek/topology/operator/multi_result.h>
#include <vek/topology/replay/loader.h>

#include <algorithm>

VekTopMultiResult::VekTopMultiResult(VekGeoFactory* factory, const VekTopData* top_data, VekBodyFreezeMode freeze_mode)
    : VekTopOperator(factory, top_data, freeze_mode) {}

VekTopMultiResult::~VekTopMultiResult() = default;

// The index stops at the number of results, so further calls go on returning false. With two
// results, an index of -1 steps to 0 and 1 with true, then to 2 with false.
bool VekTopMultiResult::NextResult() {
  current_ = std::min(current_ + 1, GetNumberOfResults());
  return current_ < GetNumberOfResults();
}

const VekTopMultiResult::Result* VekTopMultiResult::Current() const {
  // A negative index reads as the first result, so a caller who expects just one need not call
  // NextResult.
  const int index = std::max(current_, 0);
  return index < GetNumberOfResults() ? &results_[index] : nullptr;
}

VekBody* VekTopMultiResult::GetResult() { return Current() ? Factory().Claim(Current()->body.Get()) : nullptr; }

VekBody* VekTopMultiResult::GetResult(VekNoxJournalList* journal) {
  if (journal && Current() && Current()->journal) journal->InsertJournal(*Current()->journal);
  return GetResult();
}

void VekTopMultiResult::AddResult(VekBody* body, std::unique_ptr<VekNoxJournalList> journal) {
  results_.push_back({body, std::move(journal)});
}

void VekTopMultiResult::AddResult(VekBody* body) { AddResult(body, nullptr); }

void VekTopMultiResult::ReleaseResults() {
  results_.clear();
  BeginningResult();
}

void VekTopMultiResult::BeginRun() {
  ReleaseResults();
  VekTopOperator::BeginRun();
}

void VekTopMultiResult::EndRun(RunEnd end) {
  VekTopOperator::EndRun(end);
  // What a run had added before it threw is dropped.
  if (end == RunEnd::kThrew) ReleaseResults();
  if (end != RunEnd::kSucceeded) return;
  for (const Result& result : results_) {
    if (result.body) ApplyFreezeMode(*result.body);
  }
}

std::vector<const VekBody*> VekTopMultiResult::PeekResults() const {
  std::vector<const VekBody*> bodies;
  for (const Result& result : results_) bodies.push_back(result.body);
  return bodies;
}

void VekTopMultiResult::WriteOutput(VekNoxStream& stream) { VekWriteResultBodies(stream, Factory(), PeekResults()); }

bool VekTopMultiResult::ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int) {
  return VekValidateResultBodies(stream, PeekResults(), output);
}
