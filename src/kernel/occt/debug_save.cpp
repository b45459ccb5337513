#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/occt/debug_save.h>
#include <vek/occt/model_file.h>
#include <vek/topology/body.h>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace {

bool IsListed(std::string_view name, const std::string& list) {
  return VekText(",", list, ",").find(VekText(",", name, ",")) != std::string::npos;
}

std::string ToFileName(std::string name) {
  std::ranges::replace_if(
      name, [](unsigned char c) { return !std::isalnum(c) && c != '-'; }, '_');
  return name;
}

bool SaveOrTrace(const std::string& path, std::span<const VekBody* const> bodies) {
  const VekRef<VekError> error = VekCatch([&] { VekSaveModel(path, bodies); });
  if (error) VekNoxOutput::GetOut() << "Debug save of " << path << " failed: " << error->GetMessage() << "\n";
  return !error;
}

}  // namespace

std::optional<VekCX_NNox> VekCX_NNox::GetDebug(std::string_view name) {
  const std::optional<std::string> switches = VekGetEnv("VekDebugSave");
  if (!switches) return std::nullopt;
  if (!IsListed(name, *switches) && !IsListed(name.substr(0, name.find('-')), *switches)) return std::nullopt;
  return VekCX_NNox(name);
}

std::string VekCX_NNox::Save(std::span<const VekBody* const> bodies) const {
  static std::atomic<int> saves = 0;
  std::vector<const VekBody*> present(bodies.begin(), bodies.end());
  std::erase(present, nullptr);
  const char* extension = std::ranges::any_of(present, &VekBody::IsPolyhedral) ? ".stl" : ".brep";
  const std::string path =
      VekText(VekGetEnv("VekDebugSaveDir").value_or("."), "/", ToFileName(name_), "_", ++saves, extension);
  return SaveOrTrace(path, present) ? path : "";
}

bool VekNoxDebug::Save(const VekGeoFactory& factory, const std::string& path) {
  std::vector<const VekBody*> bodies;
  for (const VekGeometry* body : factory.GetObjects(VekGeometricType::kBody)) {
    bodies.push_back(static_cast<const VekBody*>(body));
  }
  return SaveOrTrace(path, bodies);
}
