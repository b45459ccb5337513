/*
 * Runs a callback and turns kernel exceptions into one general input error, letting topological
 * operator errors and interruptions through.
 */
#include "thicken/geometric_error.h"

#include <vek/base/error.h>

namespace korvex::thicken {

void RunWithGeometricErrors(const std::function<void()>& step) {
  try {
    step();
  } catch (const VekException& caught) {
    const VekError& error = caught.Error();
    if (dynamic_cast<const VekTopOpInError*>(&error) || dynamic_cast<const VekTopOpIntError*>(&error) ||
        error.GetKey() == kInterruptedKey) {
      // The bare throw passes on the original exception object, not a copy cut down to
      // VekException.
      throw;
    }
    VekThrowInput(VekKorvexInputError::kBadInput, {"Geometric Error"});
  }
}

}  // namespace korvex::thicken
