/*
 * Turns the exception being handled into a kernel error whose text gives the best reason the
 * exception offers.
 */
#include "geometry/occt/guard.h"

#include <vek/base/error.h>

#include <Standard_Failure.hxx>

namespace vek::geometry {

void RethrowAsKernelError(std::string_view task) {
  std::string reason = "an unknown failure";
  try {
    // Needs a current exception: outside a handler this ends in std::terminate.
    throw;
  } catch (const VekException&) {
    throw;
  } catch (const Standard_Failure& failure) {
    const char* message = failure.GetMessageString();
    reason = message && *message ? message : failure.DynamicType()->Name();
  } catch (const std::exception& failure) {
    reason = failure.what();
  } catch (...) {
  }
  VekThrow<VekGeoOpIntError>("GeoOpIntComputationFailed", VekText("Could not ", task, ": ", reason));
}

}  // namespace vek::geometry
