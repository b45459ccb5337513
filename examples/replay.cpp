// Runs a recorded operator again and compares its result with the recorded one.
//
// A host records a run with
//
//   VekNoxReplayRecord record(*op);
//   op->Run();
//   record.Save("run.replay");

#include <vek/topology/replay/replay.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr char kUsage[] =
    "Usage: korvex-replay [--verbose] FILE\n"
    "Replays the recorded run in FILE and compares the result with the recorded one.\n"
    "  --verbose  also print the operator's inputs, options and checks\n"
    "Exit code: 0 equal, 1 different, 2 unreadable.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The option counts only as the first argument. After a file name it leaves `verbose` false, and
  // the count of 3 then fails the test below.
  const bool verbose = first == "--verbose";
  if (argc != (verbose ? 3 : 2)) {
    std::fputs(kUsage, stderr);
    // The verdicts' numeric values are the exit codes, here and at the end, so the enumerators
    // must keep to the 0, 1 and 2 that `kUsage` promises.
    return static_cast<int>(VekReplayVerdict::kUnreadable);
  }

  // FILE is the last argument with or without the option.
  const char* path = argv[argc - 1];
  const VekReplayReport report = VekReplayFile(path);
  // Printed before the verdict is looked at, so an unreadable recording also shows what was
  // logged.
  if (verbose) std::fputs(report.log.c_str(), stdout);
  if (report.verdict == VekReplayVerdict::kUnreadable) {
    std::fprintf(stderr, "korvex-replay: %s is unreadable: %s\n", path, report.message.c_str());
  } else {
    const char* verdict = report.verdict == VekReplayVerdict::kEqual ? "equal" : "different";
    std::printf("%s: %s: %s\n", report.operator_id.c_str(), verdict, report.message.c_str());
  }
  return static_cast<int>(report.verdict);
}
