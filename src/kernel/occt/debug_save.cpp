/*
 * Saves bodies to model files for debugging, switched on by name through an environment variable,
 * and attaches colors to objects. Both kinds of save go through SaveOrTrace, which turns a kernel
 * error into a line of output and a false result. Colors are written and read under one shared
 * key, and a factory's save lists those of its bodies in a text file beside the model.
 */
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/file.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/occt/debug_save.h>
#include <vek/occt/model_file.h>
#include <vek/topology/body.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

namespace {

bool IsListed(std::string_view name, const std::string& list) {
  // The added commas let only whole entries match: "fillet" is found in "shell,fillet" but not in
  // "fillets".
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
  // The name "split-input" is on when the list holds it or just "split"; without a hyphen both
  // tests are the same.
  if (!IsListed(name, *switches) && !IsListed(name.substr(0, name.find('-')), *switches)) return std::nullopt;
  return VekCX_NNox(name);
}

std::string VekCX_NNox::Save(std::span<const VekBody* const> bodies) const {
  static std::atomic<int> saves = 0;
  std::vector<const VekBody*> present(bodies.begin(), bodies.end());
  // Must come before the test below, which calls a member on each body.
  std::erase(present, nullptr);
  const char* extension = std::ranges::any_of(present, &VekBody::IsPolyhedral) ? ".stl" : ".brep";
  const std::string path =
      VekText(VekGetEnv("VekDebugSaveDir").value_or("."), "/", ToFileName(name_), "_", ++saves, extension);
  return SaveOrTrace(path, present) ? path : "";
}

namespace {

int ColorKey() {
  // Drawn once, at first use, so that PutColor and GetColor agree on it.
  static const int key = VekGiveUniqueAttributeKey();
  return key;
}

}  // namespace

VekGeoFactory* VekNoxDebug::VekCreateNoxContainer(double resolution) {
  // Written as a negation so that NaN is refused too.
  if (!(resolution > 0) || !std::isfinite(resolution))
    VekThrow<VekInputError>("NoxContainerResolution",
                            VekText("a container needs a positive resolution, not ", resolution));
  // The caller owns the factory; a resolution of 0.01 gives scale 10.
  return new VekGeoFactory(resolution / 0.001);  // a factory of scale 1 resolves 0.001
}

void VekNoxDebug::VekCloseNoxContainer(VekGeoFactory*& container) {
  delete container;
  container = nullptr;
}

void VekNoxDebug::PutColor(VekGeometry& object, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  object.PutValue(ColorKey(), Color{red, green, blue});
}

std::optional<VekNoxDebug::Color> VekNoxDebug::GetColor(const VekGeometry& object) {
  return object.GetValue<Color>(ColorKey());
}

bool VekNoxDebug::Save(const VekGeoFactory& factory, const std::string& path) {
  std::vector<const VekBody*> bodies;
  std::string colors;
  for (const VekGeometry* body : factory.GetObjects(VekGeometricType::kBody)) {
    bodies.push_back(static_cast<const VekBody*>(body));
    if (const std::optional<Color> color = GetColor(*body)) {
      // The body is already in the list, so numbers start at 1: a red second body gives "2 255 0
      // 0".
      colors += VekText(bodies.size(), " ", (*color)[0], " ", (*color)[1], " ", (*color)[2], "\n");
    }
  }
  if (!SaveOrTrace(path, bodies)) return false;
  if (colors.empty()) return true;
  const VekRef<VekError> error = VekCatch([&] { VekWriteFile(path + ".colors", colors); });
  if (error) VekNoxOutput::GetOut() << "Debug save of " << path << ".colors failed: " << error->GetMessage() << "\n";
  return !error;
}
