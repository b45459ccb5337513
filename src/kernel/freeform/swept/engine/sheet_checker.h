#pragma once

#include <vek/freeform/swept/sweep_checker.h>

#include "freeform/swept/engine/sheet.h"

namespace vek::freeform {

/// A checker on the surfaces that `run` gives each time it is asked.
std::unique_ptr<VekFrFSweepChecker> CreateSheetChecker(std::function<const SheetGrid&()> run);

}  // namespace vek::freeform
