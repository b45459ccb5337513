/*
 * Links the live collectors of a thread into a stack and writes each note to the innermost one
 * alone.
 */
#include "silhouette/failure_cause.h"

namespace korvex::silhouette {

namespace {
thread_local FailureCause* current = nullptr;
}  // namespace

FailureCause::FailureCause() : outer_(current) { current = this; }

FailureCause::~FailureCause() { current = outer_; }

void FailureCause::Note(const std::string& reason) {
  // An empty reason does not count as the first one: the next note can still set it.
  if (current && current->reason_.empty()) current->reason_ = reason;
}

void FailureCause::Note(const std::string& reason, const std::vector<VekCell*>& cells) {
  if (!current || !current->reason_.empty()) return;
  current->reason_ = reason;
  for (VekCell* cell : cells)
    if (cell) current->cells_.emplace_back(cell);
}

void FailureCause::Note(const std::string& step, const VekError& error) { Note(step + ": " + error.GetMessage()); }

}  // namespace korvex::silhouette
