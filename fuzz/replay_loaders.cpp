// Feeds damaged recordings to every loader of the library, then runs and dumps what loaded. A loader and the run of a
// loaded operator must answer null, a status or a kernel error; a crash, any other exception, and a run that exceeds
// the fuzzer's bounds (-timeout for time, -rss_limit_mb and -malloc_limit_mb for memory) are faults.
//
// The first byte of an input chooses the loader: 0 the one that the recording names, k the k-th loader of the library.
// The rest is a recording, as korvex-demo writes them.

#include <korvex/services/operator_ids.h>
#include <vek/base/output.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

/// The ids for which the library exports a loader: every id of the library's tables, those that its replay factory
/// announces and the others. An id whose loader another library serves, and that is not loaded, is left out. That
/// every exported loader has an id in the tables is checked against the library's symbols (scripts/check-loaders).
const std::vector<std::string>& LoaderIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> known;
#define KORVEX_KNOWN(Id) known.push_back(*VekGetOperatorId(VekKorvexOperatorId::k##Id));
    KORVEX_ANNOUNCED_OPERATOR_IDS(KORVEX_KNOWN)
    KORVEX_OTHER_OPERATOR_IDS(KORVEX_KNOWN)
#undef KORVEX_KNOWN
    std::vector<std::string> found;
    for (const std::string& id : known) {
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
    if (!loaded) return;
    std::string text;
    VekNoxOutput output(text);
    loaded->Dump(output);
    if (loaded->Run() == 0) loaded->DumpOutput(output);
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
