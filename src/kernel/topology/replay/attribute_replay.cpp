#include <vek/base/output.h>
#include <vek/topology/operator/operator.h>
#include <vek/topology/replay/attribute_replay.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

namespace {

// Stands for an extension's run in the operator frame.
class AttributeRun : public VekGeoOperator {
 public:
  explicit AttributeRun(VekRef<VekechExt> extension) : VekGeoOperator(nullptr), extension_(std::move(extension)) {
    SetOperatorId(extension_->GetOperatorId());
  }

 protected:
  VekRef<VekechExt> extension_;
};

// The run is over, and its set holds the outputs too: running this only has it recorded.
class FinishedRun final : public AttributeRun {
 public:
  using AttributeRun::AttributeRun;

  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override {
    level = version = 1;
    return extension_->GetReplayFactory();
  }
  void WriteInput(VekNoxStream& stream) override { extension_->GetSet().Write(stream); }

 private:
  int RunOperator() override { return 0; }
};

// The extension runs, checks and compares in one call, and tells what it found on the trace stream.
class ReplayedRun final : public AttributeRun {
 public:
  using AttributeRun::AttributeRun;

  bool ValidateOutput(VekNoxStream&, VekNoxOutput& output, int) override {
    output << traces_;
    return VekSucceeded(status_);
  }

 private:
  int RunOperator() override {
    {
      const VekTraceCapture capture;
      status_ = extension_->Send(VekechFlux::kReplay);
      traces_ = capture.GetText();
    }
    VekNoxOutput::GetOut() << traces_;
    return 0;
  }

  VekStatus status_ = kVekFail;
  std::string traces_;
};

}  // namespace

bool VekechSetup::IsPlaybackActivated() { return VekNoxReplayRecord::IsOpen(); }

VekRef<VekechBehavior> VekechHandle::CreateBehavior(const VekString& operator_id) {
  return VekInstantiate<VekechBehavior>("VekechExt_" + operator_id);
}

VekStatus VekechHandle::Incubate(VekechExt& extension) {
  extension.GetSet() = {};
  VekStatus status = kVekOk;
  for (const VekechMeta& role : extension.GetSchema().roles) {
    if (std::optional<VekechValue> value = extension.GetValue(role)) {
      extension.GetSet().Put(role, std::move(*value));
    } else {
      status = kVekFail;
    }
  }
  return status;
}

void VekechHandle::Publish(VekechExt& extension) { FinishedRun(&extension).Run(); }

VekNoxOperator* VekechHandle::Load(VekNoxStream& stream, VekRef<VekechExt> extension) {
  return VekLoadOrNull(stream, [&]() -> VekNoxOperator* {
    extension->GetSet() = VekechSet::Read(stream);
    if (VekFailed(extension->StartReplay(extension->GetSet()))) stream.Reject("its attributes do not fit the operator");
    return new ReplayedRun(extension);
  });
}
