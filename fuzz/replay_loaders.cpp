// Feeds damaged recordings to every loader of the library. A loader must answer null or throw a kernel error; a crash,
// a hang, a huge allocation or any other exception is a fault.
//
// The first byte of an input chooses the loader: 0 the one that the recording names, k the k-th loader of the library.
// The rest is a recording, as korvex-demo writes them.

#include <korvex/services/korvex_factory.h>
#include <vek/base/output.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

/// The ids for which the library exports a loader: those that its replay factory announces, and the support
/// generator, which records through a replay factory of its own.
const std::vector<std::string>& LoaderIds() {
  static const std::vector<std::string> ids = [] {
    VekListValVekString announced;
    VekKorvexFactory().GetAvailableOperators(announced);
    announced.Append(VekString("VekAdMfgVolSupportGenerator"));
    std::vector<std::string> found;
    for (const VekString& id : announced) {
      if (VekNoxDynamicFunction("VekKorvex", "VekLoad" + id)) found.push_back(id);
    }
    return found;
  }();
  return ids;
}

/// The same recording, naming another operator. Empty when the recording cannot be read.
std::string Rename(std::string bytes, const std::string& id) {
  try {
    return VekReaddressRecording(std::move(bytes), id);
  } catch (const VekException&) {
    return {};
  }
}

void Load(std::string recording) {
  try {
    const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(std::move(recording));
    std::string text;
    VekNoxOutput output(text);
    loaded->Dump(output);
  } catch (const VekException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LoaderIds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string recording(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string>& ids = LoaderIds();
  if (data[0] != 0 && !ids.empty()) recording = Rename(std::move(recording), ids[(data[0] - 1) % ids.size()]);
  if (!recording.empty()) Load(std::move(recording));
  return 0;
}
