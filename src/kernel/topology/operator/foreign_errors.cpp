/*
 * Turns the exception being handled into a kernel error: a kernel exception yields its own error,
 * while others are wrapped in a new one.
 */
#include "topology/operator/foreign_errors.h"

#include <cxxabi.h>
#include <vek/topology/replay/replay.h>

#include <Standard_Failure.hxx>
#include <atomic>
#include <new>

namespace vek::topology {
namespace {

std::atomic<int> unsecured_catches = 0;

VekRef<VekError> Unexpected(const char* what) {
  ++unsecured_catches;
  return VekMakeRef<VekTopOpIntError>("TopOpIntUnexpectedException", VekText("an operator failed: ", what));
}

}  // namespace

// Rethrows to sort the exception by type, so without an active exception the bare throw ends the
// program. `std::bad_alloc` must be caught before its base `std::exception`; it gets its own error
// and is not counted as unexpected.
VekRef<VekError> CurrentError() {
  try {
    throw;
  } catch (const VekException& caught) {
    return &caught.Error();
  } catch (const std::bad_alloc&) {
    return VekMakeRef<VekTopOpIntError>("TopOpIntOutOfMemory", "an operator ran out of memory");
  } catch (const std::exception& caught) {
    return Unexpected(caught.what());
  } catch (const Standard_Failure& caught) {
    return Unexpected(caught.GetMessageString());
  } catch (const abi::__forced_unwind&) {
    throw;  // A cancelled thread must go on unwinding.
  } catch (...) {
    return Unexpected("an exception of unknown type");
  }
}

}  // namespace vek::topology

int VekCountUnsecuredCatches() { return vek::topology::unsecured_catches; }
