#pragma once

#include <vek/base/dictionary.h>
#include <vek/base/status.h>
#include <vek/topology/replay/attribute_set.h>
#include <vek/topology/replay/replay_factory.h>

#include <cstdint>
#include <optional>

class VekNoxOperator;

// Record and replay for operators that are no VekNoxOperator. Such an operator has an extension, which keeps a run as
// named attributes and replays one from them. Published runs go to a VekNoxReplayRecord and come back through VekReplay
// like any other.

/// What an extension is asked to do. Only the top byte of a code counts.
enum class VekechFlux : std::uint32_t {
  kCreate = 0x80000000,  ///< Attach yourself to an operator.
  kNotice = 0x10000000,
  kReplay = 0x08000000,  ///< Run what `StartReplay` read, and check it against the set.
  kDebug = 0x04000000,
  kEnd = 0x02000000,    ///< Put the outputs in the set.
  kBegin = 0x01000000,  ///< Put the inputs in the set.
};

inline VekechFlux VekechFluxOf(std::uint32_t code) { return static_cast<VekechFlux>(code & 0xff000000); }

class VEK_API VekechBehavior : public virtual VekBaseUnknown {
 public:
  VEK_META_CLASS(VekechBehavior, VekBaseUnknown);

  /// `subject` is the operator, for kCreate.
  virtual VekStatus HandleFlux(std::uint32_t code, void* subject) = 0;
  VekStatus Send(VekechFlux flux, void* subject = nullptr) {
    return HandleFlux(static_cast<std::uint32_t>(flux), subject);
  }
};

class VEK_API VekechChannel : public virtual VekBaseUnknown {
 public:
  VEK_META_CLASS(VekechChannel, VekBaseUnknown);

  /// Reads the inputs of a recorded run.
  virtual VekStatus StartReplay(const VekechSet& source) = 0;
};

class VEK_API VekechGet : public virtual VekBaseUnknown {
 public:
  VEK_META_CLASS(VekechGet, VekBaseUnknown);

  virtual const VekechSchema& GetSchema() const = 0;
  /// Nothing for a descriptor that is not in the schema, and without a run to tell of.
  virtual std::optional<VekechValue> GetValue(const VekechMeta& meta) const = 0;
};

/// Base of the extensions. One is entered in the dictionary as "VekechExt_" followed by its operator's id, which is the
/// name of its schema.
class VEK_API VekechExt : public VekechBehavior, public VekechChannel, public VekechGet {
 public:
  VEK_META_CLASS(VekechExt, VekBaseUnknown);

  const VekString& GetOperatorId() const { return GetSchema().name; }
  /// The run that is being recorded or replayed.
  VekechSet& GetSet() { return set_; }
  /// Names the library that exports the operator's loader.
  virtual VekRef<VekExtNoxReplay> GetReplayFactory() const = 0;

 private:
  VekechSet set_;
};

class VEK_API VekechSetup {
 public:
  /// Whether an operator that is made now should attach its extension: a VekNoxReplayRecord is open on this thread.
  static bool IsPlaybackActivated();
};

class VEK_API VekechHandle {
 public:
  /// A new extension for an operator id; null when no loaded library has entered one.
  static VekRef<VekechBehavior> CreateBehavior(const VekString& operator_id);
  /// Starts the extension's set afresh with the values of its schema. Fails when one is missing.
  static VekStatus Incubate(VekechExt& extension);
  /// Hands the extension's set, as one finished run, to this thread's record if that wants it.
  static void Publish(VekechExt& extension);
  /// The body of a loader: an operator that replays the stream through the extension, or null for a damaged stream.
  static VekNoxOperator* Load(VekNoxStream& stream, VekRef<VekechExt> extension);
};
