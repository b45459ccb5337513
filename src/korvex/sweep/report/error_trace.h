#pragma once

#include <vek/base/error.h>

namespace korvex::sweep {

/// Prints an error or a warning with the bodies that locate it, when NOXSWEEPERRORTRACE is set.
void TraceErrorDiagnoses(const VekError& error);
void TraceErrorDiagnoses(const VekNoxDiagnosis& warning);

}  // namespace korvex::sweep
