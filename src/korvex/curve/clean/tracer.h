#pragma once

#include <vek/base/output.h>

#include <string>

class VekNoxJournalList;

namespace korvex::clean {

struct Options;

/// The value of the environment variable VekDBGTopCleanCrv, read once; -1 without it.
int GetDebugLevel();

/// Writes the traces of debug level 1.
class Tracer {
 public:
  static bool IsOn();

  /// Ignored below that level.
  void SetLabels(const char* label, const char* sub_label);
  bool HasLabel() const { return IsOn() && !label_.empty(); }

  void Line(const auto&... parts) const {
    if (IsOn()) VekNoxOutput::GetOut() << VekText(parts..., "\n");
  }
  /// Starts a dump, and tells whether to go on with it: dumps are written only under a label.
  bool Header(const char* text) const;
  void DumpJournal(const VekNoxJournalList& journal, const char* title) const;

 private:
  std::string label_;
  std::string sub_label_;
};

std::string DescribeJunctionMode(const Options& options);

}  // namespace korvex::clean
