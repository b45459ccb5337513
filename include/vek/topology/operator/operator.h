#pragma once

#include <vek/base/configuration.h>
#include <vek/base/diagnosis.h>
#include <vek/base/meta_class.h>
#include <vek/base/text.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/operator/progress_bar.h>

#include <memory>

class VekExtNoxReplay;
class VekNoxOutput;
class VekNoxQHTScaleManager;
class VekNoxStream;

/// Whether an operator turns what it can into warnings.
enum class VekNoxWarning : short { kOn = 701, kOff = 702, kAdvanced = 703 };

/// Base of every operator: the frame in which it runs, and the hooks through which it is recorded and replayed.
class VEK_API VekNoxOperator : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekNoxOperator, VekNoxVirtual);

  enum class VekCheckDiagnostic { kPassed = 0, kSuspect = 1, kFailed = 2 };

  VekNoxOperator(const VekNoxOperator&) = delete;
  VekNoxOperator& operator=(const VekNoxOperator&) = delete;
  ~VekNoxOperator() override;

  /// Runs `RunOperator` and returns its status, 0 for success. The run is a `VekFactoryScope`, it is recorded if a
  /// `VekNoxReplayRecord` asks for it, and whatever it throws leaves as a `VekException`.
  virtual int Run();
  /// Whether the last run ended with status 0.
  bool HasSucceeded() const { return has_succeeded_; }
  /// Why the last run ended with a status other than 0, when the operator said so (`Refuse`): a key of its own and a
  /// readable message. Null after a success, a throw, or a refusal without a reason.
  const VekNoxDiagnosis* GetRefusal() const { return refusal_.Get(); }

  VekGeoFactory* GetFactory() const { return factory_; }
  virtual VekSoftwareConfiguration* GetSoftwareConfiguration() const = 0;
  virtual void SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) = 0;
  /// The kernel level of the configuration; the newest without one.
  short GetLevel() const { return GetNoxLevel(GetSoftwareConfiguration()); }

  /// The name under which the operator is recorded and its loader found. By default, the class name.
  virtual const VekString* GetOperatorId() const;
  void SetOperatorId(VekString id) { id_ = std::move(id); }

  /// Off by default.
  void SetWarningMode(VekNoxWarning mode) { warning_mode_ = mode; }
  VekNoxWarning GetWarningMode() const { return warning_mode_; }

  void SetProgressBarFunction(VekNoxProgressBar::Function function);
  /// Makes this operator's run the stretch from `start` to `end`, in percent, of another's. Null takes the bar away.
  void SetParentProgressBar(VekNoxProgressBar* parent, double start, double end);
  /// Null when nobody follows the run.
  VekNoxProgressBar* GetProgressBar() const { return progress_bar_.get(); }

  // Record and replay.

  /// A recordable operator gives its two version numbers and the replay factory of its library; by default null.
  virtual VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version);
  /// Writes, before the run, all that the loader needs to rebuild the operator.
  virtual void WriteInput(VekNoxStream& stream);
  /// Writes, after a successful run and to a stream of its own, what `ValidateOutput` compares with.
  virtual void WriteOutput(VekNoxStream& stream);
  /// Whether this run's output equals the recorded one; differences go to `output`. `version` is the recorded one.
  virtual bool ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int version);
  /// Gives a loaded operator the owner of its factory.
  void SetNoxQHTScaleManager(VekNoxQHTScaleManager* manager);

  // What a replay prints and checks, before and after the run.

  virtual void Dump(VekNoxOutput& output);
  virtual VekCheckDiagnostic CheckInput(VekNoxOutput& output);
  virtual void DumpOutput(VekNoxOutput& output);
  virtual VekCheckDiagnostic CheckOutput(VekNoxOutput& output);

 protected:
  explicit VekNoxOperator(VekGeoFactory* factory);

  /// Does the work. Returns 0, or a status of the operator's own.
  virtual int RunOperator() = 0;
  /// What `RunOperator` returns when it refuses the run: `status`, with the reason kept for `GetRefusal` and
  /// `RunForResult`. The key is the operator's own; the message says what in the input or the options is at fault.
  int Refuse(int status, std::string key, std::string message);
  /// The factory; throws "TopOpInNull" when the caller gave none.
  VekGeoFactory& Factory() const;

  /// How a base class sets the stage for `RunOperator`, and clears it again.
  enum class RunEnd { kSucceeded, kRefused, kThrew };
  virtual void BeginRun() {}
  virtual void EndRun(RunEnd) {}

 private:
  int RunInScope();

  VekRef<VekNoxQHTScaleManager> scale_manager_;  // First, so that a replay's factory outlives all that is held in it.
  VekGeoFactory* factory_;
  mutable VekString id_;
  VekNoxWarning warning_mode_ = VekNoxWarning::kOff;
  std::unique_ptr<VekNoxProgressBar> progress_bar_;
  bool has_succeeded_ = false;
  VekRef<VekNoxDiagnosis> refusal_;
};

/// Base of operators whose results are not bodies, and that have no journal.
class VEK_API VekGeoOperator : public VekNoxOperator {
 public:
  VEK_META_CLASS(VekGeoOperator, VekNoxOperator);

  VekSoftwareConfiguration* GetSoftwareConfiguration() const override { return configuration_; }
  void SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) override { configuration_ = configuration; }

 protected:
  explicit VekGeoOperator(VekGeoFactory* factory, VekSoftwareConfiguration* configuration = nullptr)
      : VekNoxOperator(factory), configuration_(configuration) {}

 private:
  VekRef<VekSoftwareConfiguration> configuration_;
};
