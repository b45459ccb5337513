#pragma once

#include <vek/base/export.h>

// Behaviour changes that are not tied to a kernel level are dated by the week of the release that brought them. A host
// that must reproduce an older release sets the last week it knows, and every change of a later week is then off.

/// Whether the change that `developer` dated `week` under the name `feature` is in force. It is, unless a week limit
/// below `week` is set; then a trace line names the change.
VEK_API bool GetWeekVersioning(const char* developer, int week, const char* feature);

/// The last week whose changes are in force; a negative value, the default, puts them all in force. Returns the
/// previous limit. The limit is process-wide.
VEK_API int VekSetWeekVersioningLimit(int last_week);
