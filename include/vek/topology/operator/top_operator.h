#pragma once

#include <vek/base/error.h>
#include <vek/topology/fwd.h>
#include <vek/topology/journal/journal_input.h>
#include <vek/topology/operator/operator.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <vector>

class VekExtTopOperator;
class VekTopCheckJournal;
struct VekLoadedInput;

/// Base of the operators that make bodies.
///
/// A subclass holds its inputs by `VekRef`, and in `RunOperator` builds in `Factory()`, reports to `GetJournal()` if
/// that is not null, and calls `SetResult`. A run that throws or returns another status than 0 leaves the caller's
/// journal as it was; one that throws also leaves no result.
class VEK_API VekTopOperator : public VekNoxOperator {
 public:
  VEK_META_CLASS(VekTopOperator, VekNoxOperator);

  ~VekTopOperator() override;

  /// The result, claimed for the caller; null if there is none. A result that is never taken goes with the operator.
  virtual VekBody* GetResult();
  /// Also gives `journal` what the last run reported, unless it is the journal that the run reported to.
  virtual VekBody* GetResult(VekNoxJournalList* journal);
  /// Runs and takes the result. Throws "TopOpIntEmptyResult" when the run ends with another status or without a body.
  VekBody& RunForResult();

  /// During a run, the journal is one of the run's own, nested in the caller's: it can be searched, edited and
  /// compacted without touching what the caller's held before. There is none if the caller gave none.
  const VekTopData& GetTopData() const { return top_data_; }
  /// Between runs only.
  virtual void SetTopData(const VekTopData& top_data) { top_data_ = top_data; }
  VekNoxJournalList* GetJournal() const { return top_data_.GetJournal(); }
  VekSoftwareConfiguration* GetSoftwareConfiguration() const override { return top_data_.GetSoftwareConfiguration(); }
  void SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) override;

  /// Whether the result is frozen at the end of a successful run. An input that is handed back is left as it is.
  void SetFreezeMode(VekBodyFreezeMode mode) { freeze_mode_ = mode; }
  VekBodyFreezeMode GetFreezeMode() const { return freeze_mode_; }

  /// Keeps a warning, whatever the warning mode: testing that is the business of whoever warns.
  void AppendWarning(VekNoxDiagnosis* diagnosis);
  const std::vector<VekRef<VekNoxDiagnosis>>& GetWarnings() const { return warnings_; }
  /// The warnings as the diagnoses of one error, which has the key of the first; null when there are none.
  VekRef<VekTopOpInError> GetWarning() const;
  void RemoveAllWarning() { warnings_.clear(); }

  /// Gives an operator that runs in this one's place what all operators share: the warning mode, the freeze mode and
  /// the progress bar. Returns 0.
  int TransferGenericSettingsToDelegateBeforeRun(VekTopOperator& delegate) const;
  /// Takes the result and the warnings of that operator, after its run, as this one's, and what it reported into
  /// `journal` (if any) into this run's journal. Fails, taking nothing, when it has no result.
  int TransferResultDataFromDelegateAfterRun(VekTopOperator& delegate, const VekNoxJournalList* journal);

  /// The inputs as the operator declares them now, in order.
  std::vector<VekJournalInput> GetInputObjects();
  /// For `RequireDefinitionOfInputAndOutputObjects`. A null keeps its place in the order.
  void AddInputObject(const VekGeometry* object, VekTopCheckJournalType type = VekTopCheckJournalType::kSource);
  void AddInputBody(const VekBody* body, VekTopCheckJournalType type = VekTopCheckJournalType::kSource);
  /// Checks the last run's journal against the declared inputs and the result; returns the number of faults.
  int BasicCheckJournal(VekNoxOutput* output = nullptr);

  /// Writes the part that all topological operators share: factory, top data, modes and declared inputs.
  void WriteInput(VekNoxStream& stream) override;
  /// Reads that part into a new factory.
  static VekLoadedInput LoadInOutput(VekNoxStream& stream);
  /// Writes the result.
  void WriteOutput(VekNoxStream& stream) override;
  /// Reads the recorded result and calls `ValidateTopOutput`.
  bool ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int version) override;
  /// Whether the result equals the recorded one, which is the output body of `check`.
  virtual bool ValidateTopOutput(VekTopCheckJournal* check, VekNoxOutput& output);

  void Dump(VekNoxOutput& output) override;
  void DumpOutput(VekNoxOutput& output) override;
  /// Checks the journal, while `VekTopCheckJournal::CheckOn()`.
  VekCheckDiagnostic CheckOutput(VekNoxOutput& output) override;

 protected:
  VekTopOperator(VekGeoFactory& factory, const VekTopData& top_data,
                 VekBodyFreezeMode freeze_mode = VekBodyFreezeMode::kOn);
  /// For exported operators, whose callers may pass null. Null top data is the newest level and no journal.
  VekTopOperator(VekGeoFactory* factory, const VekTopData* top_data,
                 VekBodyFreezeMode freeze_mode = VekBodyFreezeMode::kOn);
  /// An operator that is a facade: the run, the declaration, the input record and the dump are the extension's.
  VekTopOperator(VekGeoFactory* factory, const VekTopData* top_data, VekBodyFreezeMode freeze_mode,
                 std::unique_ptr<VekExtTopOperator> extension);

  /// Runs the extension; an operator without one overrides this.
  int RunOperator() override;
  /// Declares the inputs with `AddInputObject`. They are recorded, and a loader gets them back in the same order.
  virtual void RequireDefinitionOfInputAndOutputObjects();

  void SetResult(VekBody* result);
  /// The result, without claiming it.
  VekBody* PeekResult() const { return result_; }
  VekExtTopOperator* GetTopExtensible() const { return extension_.get(); }
  /// Freezes a body, if the freeze mode is on and the current run made it.
  void ApplyFreezeMode(VekBody& body) const;

  void BeginRun() override;
  void EndRun(RunEnd end) override;

 private:
  friend class VekExtTopOperator;
  struct RunState;

  void WriteCommonInput(VekNoxStream& stream);
  void DumpCommonInput(VekNoxOutput& output);

  VekTopData top_data_;
  VekBodyFreezeMode freeze_mode_;
  VekRef<VekBody> result_;
  std::vector<VekRef<VekNoxDiagnosis>> warnings_;
  std::vector<VekJournalInput> declared_inputs_;
  std::unique_ptr<RunState> runs_;
  std::unique_ptr<VekExtTopOperator> extension_;
};

/// Settings of the kernel that operators consult about their results.
class VEK_API VekTopOperatorUtilities {
 public:
  /// Whether the kernel itself puts the shells and faces of the results of operators of that kind in order, so that
  /// such an operator's own order need not be checked.
  static bool Is_VekTopOperator_ReOrderShells_Activated(int operator_kind);
};

/// Throws an input or internal error of the layers below the operators again as one of the topological operators, with
/// the same key, message and diagnoses. Returns for any other error, and for null.
VEK_API void VekTopOpErrorConverter(const VekError* error);
