#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/topology/journal/journal.h>

#include <functional>

#include "freeform/extrusion/solid/ruler.h"

namespace vek::freeform {

inline constexpr const char* kLimitNotMetKey = "TopOpInSweepLimitNotMet";

/// Where, and from which side, a swept body is to end on geometry.
struct Relimitation {
  const VekSweepLimit& limit;
  const VekBody* trim;
  const Ruler& center;  ///< The stretch that was swept.
  double origin;        ///< The length on it at which the profile is.
  int kept_side;        ///< +1 keeps what comes after the limit along the centre.

  std::vector<const VekCell*> cap_origins;  ///< For the journal, beside the centre's edge.
  int cap_number;
  bool reports_limit;  ///< The limiting faces are origins too.
};

/// Gets a cell that a knife made, with the swept cells that it was made in.
using NewCellReporter = std::function<void(const VekCell&, std::vector<const VekCell*> origins)>;

/// Tells what became of the swept cells, given the history of a cut, and leaves the knife out of the journal.
void ReportCutOut(const VekBody& swept, const VekBody& kept, const VekNoxJournalList& history,
                  const NewCellReporter& report_new, VekNoxJournalList& journal);

/// What is left of a swept body. Throws `kLimitNotMetKey` unless the limit cuts right through every domain.
VekBody& Relimit(const VekBody& swept, const Relimitation& request, VekNoxJournalList* journal);

}  // namespace vek::freeform
