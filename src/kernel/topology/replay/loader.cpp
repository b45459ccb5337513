#include <vek/base/output.h>
#include <vek/geometry/clone_manager.h>
#include <vek/math/transformation.h>
#include <vek/topology/body.h>
#include <vek/topology/replay/bodies_mapping.h>
#include <vek/topology/replay/loader.h>

#include "topology/replay/recording.h"

namespace {

double ReadScale(VekNoxStream& stream) {
  const double scale = stream.ReadFinite("Scale");
  if (scale < 1e-12 || scale > 1e12) stream.Reject("the scale of the factory is out of range");
  return scale;
}

}  // namespace

void VekNoxQHTScaleManager::WriteFactory(VekNoxStream& stream, const VekGeoFactory& factory) {
  stream.WriteDouble(factory.GetScale(), "Scale");
}

VekNoxQHTScaleManager::VekNoxQHTScaleManager(VekNoxStream& stream)
    : recorded_scale_(ReadScale(stream)),
      factory_(stream.GetState<vek::topology::ReplayScale>().scale.value_or(recorded_scale_)) {}

std::vector<VekGeometry*> VekNoxQHTScaleManager::ReadObjects(VekNoxStream& stream, std::string_view label) {
  if (factory_.GetScale() == recorded_scale_) return ReadGeometryKa(stream, factory_, label);
  VekGeoFactory recorded(recorded_scale_);
  std::vector<VekGeometry*> objects = ReadGeometryKa(stream, recorded, label);
  VekTransfoManager homothety(VekMathTransformation::Scaling({}, GetScaleRatio()), factory_);
  for (const VekGeometry* object : objects) {
    if (object) homothety.Add(*object);
  }
  homothety.Run();
  for (VekGeometry*& object : objects) object = homothety.ReadImage(object);
  VekReplaceReadObjects(stream, homothety);
  return objects;
}

VekList<VekGeometry*> VekLoadedInput::InputsOfType(VekTopCheckJournalType type) const {
  VekList<VekGeometry*> selected;
  for (int position = 1; position <= inputs.Size(); ++position) {
    if (input_types[position] == type) selected.Append(inputs[position]);
  }
  return selected;
}

VekTopOperator* VekLoadedInput::HandOver(std::unique_ptr<VekTopOperator> loaded) const {
  if (!loaded) return nullptr;
  loaded->SetFreezeMode(freeze_mode);
  loaded->SetWarningMode(warning_mode);
  loaded->SetNoxQHTScaleManager(scale_manager);
  return loaded.release();
}

void VekLoadedInput::RejectInput(int position) {
  VekThrow<VekStreamError>("StreamDamaged", VekText("input ", position, " is missing or of the wrong class"));
}

VekNoxOperator* VekLoadOrNull(VekNoxStream& stream, const std::function<VekNoxOperator*()>& load) {
  try {
    return load();
  } catch (const VekException& caught) {
    if (!caught.Error().IsAKindOf("VekStreamError")) throw;
    stream.GetState<vek::topology::LoadFailure>().error = &caught.Error();
    VekNoxnull();
    return nullptr;
  }
}

VekTopOperator* VekLoadTopOperator(VekNoxStream& stream,
                                   const std::function<std::unique_ptr<VekTopOperator>(VekLoadedInput&)>& build) {
  return static_cast<VekTopOperator*>(VekLoadOrNull(stream, [&] {
    VekLoadedInput input = VekTopOperator::LoadInOutput(stream);
    stream.OpenReadStreamHeader();
    std::unique_ptr<VekTopOperator> loaded = build(input);
    stream.CloseReadStreamHeader();
    return input.HandOver(std::move(loaded));
  }));
}

void VekWriteTag(VekNoxStream& stream, const VekGeometry* object, const char* label) {
  stream.WriteLong(object ? static_cast<std::int32_t>(object->GetPersistentTag()) : 0, label);
}
