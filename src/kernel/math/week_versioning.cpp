/*
 * Decides whether behavior introduced in a given week is on, against one process-wide atomic
 * limit, and logs each refusal.
 */
#include <vek/base/output.h>
#include <vek/math/week_versioning.h>

#include <atomic>

namespace {

std::atomic<int> last_week_in_force = -1;

}  // namespace

bool GetWeekVersioning(const char* developer, int week, const char* feature) {
  const int limit = last_week_in_force.load();
  // A negative limit, the initial state, turns nothing off; with limit 10, week 10 is on and week
  // 11 off.
  if (limit < 0 || week <= limit) return true;
  VekNoxOutput::GetOut() << "Week versioning: " << (feature ? feature : "") << " of " << (developer ? developer : "")
                         << ", week " << week << ", is off after week " << limit << '\n';
  return false;
}

// Returns the previous limit, so a caller can restore it.
int VekSetWeekVersioningLimit(int last_week) { return last_week_in_force.exchange(last_week); }
