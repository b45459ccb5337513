#pragma once

#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/replay/replay_factory.h>

#include <functional>
#include <memory>

// A recordable operator writes                        and its library exports
//
//   void Foo::WriteInput(VekNoxStream& stream) {        VEK_LOADER(Foo) {
//     VekTopOperator::WriteInput(stream);                 return VekLoadTopOperator(stream, [&](VekLoadedInput& in) {
//     stream.OpenWriteStreamHeader();                       auto foo = std::make_unique<Foo>(
//     stream.WriteDouble(radius_, "Radius");                    in.factory, &in.top_data, &in.Input<VekBody>(1));
//     stream.CloseWriteStreamHeader();                      foo->SetRadius(stream.ReadFinite("Radius"));
//   }                                                       return foo;
//                                                         });
//                                                       }

/// The signature of every loader. The two numbers are those that `IsRecordable` gave when the run was recorded.
/// The caller deletes the operator, which takes its factory with it.
using VekLoader = VekNoxOperator*(VekNoxStream& stream, short level, short version);

/// Declares or defines the loader of an operator id. Its body sees `stream`, `level` and `version`.
#define VEK_LOADER(Id)                                                                               \
  extern "C" VEK_API VekNoxOperator* VekLoad##Id(VekNoxStream& stream, [[maybe_unused]] short level, \
                                                 [[maybe_unused]] short version)

/// Owns the factory and the journal of a replay, for as long as the loaded operator holds it.
class VEK_API VekNoxQHTScaleManager : public VekNoxRefCounted {
 public:
  /// Writes what it takes to make a factory like this one.
  static void WriteFactory(VekNoxStream& stream, const VekGeoFactory& factory);
  /// Reads that and makes the factory: of the recorded scale, unless the replay was asked for another.
  explicit VekNoxQHTScaleManager(VekNoxStream& stream);

  VekGeoFactory& GetFactory() { return factory_; }
  VekNoxJournalList& GetJournal() { return journal_; }
  /// What recorded lengths are multiplied by.
  double GetScaleRatio() const { return factory_.GetScale() / recorded_scale_; }
  /// As ReadGeometryKa into the factory, with the objects brought to its scale.
  std::vector<VekGeometry*> ReadObjects(VekNoxStream& stream, std::string_view label);

 private:
  double recorded_scale_;
  VekGeoFactory factory_;
  VekNoxJournalList journal_;
};

using VekGeoQHTScaleManager = VekNoxQHTScaleManager;

/// What `VekTopOperator::LoadInOutput` reads.
struct VEK_API VekLoadedInput {
  VekRef<VekNoxQHTScaleManager> scale_manager;
  VekGeoFactory* factory = nullptr;
  VekTopData top_data;
  VekBodyFreezeMode freeze_mode = VekBodyFreezeMode::kOn;
  VekNoxWarning warning_mode = VekNoxWarning::kOff;
  /// The declared inputs in order, nulls included, and how each was declared.
  VekList<VekGeometry*> inputs;
  VekList<VekTopCheckJournalType> input_types;

  /// The input at a position, from 1. Throws the error of a damaged stream unless there is one of that class.
  template <class T>
  T& Input(int position) const {
    T* input = OptionalInput<T>(position);
    if (!input) RejectInput(position);
    return *input;
  }
  /// Null where `Input` would throw.
  template <class T>
  T* OptionalInput(int position) const {
    return position >= 1 && position <= inputs.Size() ? dynamic_cast<T*>(inputs[position]) : nullptr;
  }
  /// The inputs that were declared with one type, in order.
  VekList<VekGeometry*> InputsOfType(VekTopCheckJournalType type) const;

  /// Gives the operator the recorded modes and the factory, and hands it to the loader's caller. Null stays null.
  VekTopOperator* HandOver(std::unique_ptr<VekTopOperator> loaded) const;

  [[noreturn]] static void RejectInput(int position);
};

/// The frame of a loader: reads the common part, opens the operator's own header, lets `build` read the fields and make
/// the operator, closes the header and hands the operator over. Null when the stream cannot be read or `build` gives
/// null; any other error of `build` passes through.
VEK_API VekTopOperator* VekLoadTopOperator(
    VekNoxStream& stream, const std::function<std::unique_ptr<VekTopOperator>(VekLoadedInput&)>& build);

/// For a loader with a layout of its own: what `load` returns, or null when it finds the stream damaged.
VEK_API VekNoxOperator* VekLoadOrNull(VekNoxStream& stream, const std::function<VekNoxOperator*()>& load);

/// Writes the tag of an object that is in the stream already, 0 for null.
VEK_API void VekWriteTag(VekNoxStream& stream, const VekGeometry* object, const char* label = "");

/// Reads a tag and finds its object; null for 0, an unknown tag or an object of another class.
template <class T>
T* VekReadTag(VekNoxStream& stream, const char* label = "") {
  return dynamic_cast<T*>(VekFindReadObject(stream, static_cast<VekTag>(stream.ReadLong(label))));
}

/// For a `WriteOutput` of one's own: writes result bodies, which may be null.
VEK_API void VekWriteResultBodies(VekNoxStream& stream, const VekGeoFactory& factory,
                                  std::span<const VekBody* const> bodies);
/// For the matching `ValidateOutput`: whether `bodies` equal those, one by one. Differences go to `output`.
VEK_API bool VekValidateResultBodies(VekNoxStream& stream, std::span<const VekBody* const> bodies,
                                     VekNoxOutput& output);
