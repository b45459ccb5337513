#pragma once

#include <korvex/printing/print_setup_debug.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "kit/fixtures.h"

/// A kernel test whose print set-up debug files go to a folder of its own, removed after the test.
class PrintSetupDebugFolderTest : public KernelTest {
 protected:
  explicit PrintSetupDebugFolderTest(const std::string& name)
      : folder(std::filesystem::temp_directory_path() / ("korvex-" + name + "-" + std::to_string(getpid()))) {}
  void SetUp() override {
    std::filesystem::create_directories(folder);
    VekPrintSetupDebug::SetOutputPath(folder.string() + "/");
  }
  void TearDown() override {
    VekPrintSetupDebug::SetOutputPath("");
    std::filesystem::remove_all(folder);
  }

  const std::filesystem::path folder;
};
