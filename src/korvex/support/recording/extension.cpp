/*
 * Connects the volume support generator to the replay framework through one extension that records
 * runs or replays one. The framework drives it by codes: kCreate attaches a recorder to the
 * generator, and kBegin and kEnd bracket a run. For a replay, StartReplay has to read the inputs
 * first; kReplay then hands them to CheckReplay. The functions at the end make extensions for the
 * create call, the tie dictionary and the loader.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/support/support_recording.h>
#include <vek/topology/replay/loader.h>

#include "support/holds.h"
#include "support/recording/check_replay.h"
#include "support/recording/recorder.h"

namespace korvex::support {
namespace {

constexpr VekStatus kNotImplemented = static_cast<VekStatus>(0x80004001u);

// Serves either a generator, whose runs it records, or one replay.
class VekechExt_VekAdMfgVolSupportGenerator final : public VekechExt {
 public:
  VEK_META_CLASS(VekechExt_VekAdMfgVolSupportGenerator, VekechExt);

  VekStatus HandleFlux(std::uint32_t code, void* subject) override {
    switch (VekechFluxOf(code)) {
      case VekechFlux::kCreate:
        return Attach(static_cast<VekAdMfgVolSupportGenerator*>(subject));
      case VekechFlux::kNotice:
        return kVekOk;
      case VekechFlux::kReplay:
        return Replay();
      case VekechFlux::kDebug:
        return kNotImplemented;
      case VekechFlux::kEnd:
        // Only a recorder has outputs to write. A replay that is still held answers kVekFalse, and
        // an extension with neither fails.
        return recorder_ ? recorder_->WriteOutputs(GetSet()) | 1 : replayed_ ? kVekFalse : kVekFail;
      case VekechFlux::kBegin:
        return recorder_ || replayed_ ? VekechHandle::Incubate(*this) : kVekFail;
    }
    return kVekFail;
  }

  // Refuses while another replay is held. The status is kept as well as returned, because Replay
  // must fail after a failed read.
  VekStatus StartReplay(const VekechSet& source) override {
    if (replayed_) return kVekFail;
    return read_status_ = replayed_.emplace().ReadInputs(source);
  }

  const VekechSchema& GetSchema() const override { return RecordedInputs::GetSchema(); }

  // The recorder goes first if both exist, so the values are then those of the observed generator.
  std::optional<VekechValue> GetValue(const VekechMeta& meta) const override {
    if (recorder_) return recorder_->GetInputs().GetValue(meta);
    return replayed_ ? replayed_->GetValue(meta) : std::nullopt;
  }

  VekRef<VekExtNoxReplay> GetReplayFactory() const override { return VekMakeRef<VekKorvexFactory>(); }

 private:
  // A second kCreate keeps the first recorder and succeeds. A null subject fails, since
  // dynamic_cast of null gives null.
  VekStatus Attach(VekAdMfgVolSupportGenerator* generator) {
    if (recorder_) return kVekOk;
    auto* implementation = dynamic_cast<VekAdMfgVolSupportGeneratorImpl*>(generator);
    if (!implementation) return kVekFail;
    recorder_ = std::make_unique<VekAdMfgVolSupportGeneratorRecorder>(*implementation, *this);
    return kVekOk;
  }

  VekStatus Replay() {
    if (!replayed_ || VekFailed(read_status_)) return kVekFail;
    // The exchange empties replayed_ before the check starts, so one StartReplay allows one check.
    // The inputs live on in a temporary until CheckReplay returns.
    return CheckReplay(*std::exchange(replayed_, std::nullopt), GetSet());
  }

  std::unique_ptr<VekAdMfgVolSupportGeneratorRecorder> recorder_;
  std::optional<RecordedInputs> replayed_;
  VekStatus read_status_ = kVekOk;
};

VekRef<VekechExt> NewExtension() { return VekMakeRef<VekechExt_VekAdMfgVolSupportGenerator>(); }

// Wraps what it is given, and makes a new extension only for null.
VekRef<VekBaseUnknown> Tie(VekBaseUnknown* implementation) {
  return implementation ? VekRef<VekBaseUnknown>(implementation) : VekRef<VekBaseUnknown>(NewExtension());
}

constexpr char kLateType[] = "VekechExt_VekAdMfgVolSupportGenerator";
const VekFillDictionary kEntries[] = {
    {kLateType, "VekechBehavior", CreateTIEVekechBehaviorVekechExt_VekAdMfgVolSupportGenerator},
    {kLateType, "VekechChannel", CreateTIEVekechChannelVekechExt_VekAdMfgVolSupportGenerator},
    {kLateType, "VekechGet", CreateTIEVekechGetVekechExt_VekAdMfgVolSupportGenerator},
};

}  // namespace
}  // namespace korvex::support

VekStatus Vekech_Create_VekAdMfgVolSupportGenerator(VekechExt** extension) {
  if (!extension) return kVekFail;
  *extension = korvex::support::HandOut(korvex::support::NewExtension());
  return kVekOk;
}

VekRef<VekBaseUnknown> CreateTIEVekechBehaviorVekechExt_VekAdMfgVolSupportGenerator(VekBaseUnknown* implementation) {
  return korvex::support::Tie(implementation);
}

VekRef<VekBaseUnknown> CreateTIEVekechChannelVekechExt_VekAdMfgVolSupportGenerator(VekBaseUnknown* implementation) {
  return korvex::support::Tie(implementation);
}

VekRef<VekBaseUnknown> CreateTIEVekechGetVekechExt_VekAdMfgVolSupportGenerator(VekBaseUnknown* implementation) {
  return korvex::support::Tie(implementation);
}

VEK_LOADER(VekAdMfgVolSupportGenerator) { return VekechHandle::Load(stream, korvex::support::NewExtension()); }
