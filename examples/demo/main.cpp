// Runs each operator family on built-in input and writes what it makes.

#include <cstdio>
#include <filesystem>
#include <string>

#include "families.h"

namespace {

constexpr const char* kUsage =
    "usage: korvex-demo [DIR]\n"
    "Runs each operator family on built-in input, writes the results into DIR (default: out) and lists them.\n";

constexpr void (*kFamilies[])(Demo&) = {
    ShowKernel,      ShowCurves,   ShowSweeps,   ShowSweepKinds, ShowBlends,
    ShowBlendCurve,  ShowSupports, ShowPrinting, ShowShadows,    ShowThicken,
    ShowPrism,        // the thin-walled prism
    ShowConeSupport,  // a cone support, perforated
    ShowCorners,     ShowFill,     ShowUnfold,
    ShowSweptVolume,  // a capsule along a curve
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "out";
  if (argc == 2 && (folder == "--help" || folder == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 2 || folder.empty() || folder.starts_with('-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    std::filesystem::create_directories(folder);
    Demo demo(folder);
    Demo::PrintHeading();
    for (const auto show : kFamilies) show(demo);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "korvex-demo: %s\n", error.what());
    return 1;
  }
  std::printf("\nThe files are in %s.\n", folder.c_str());
}
