#pragma once

#include <vek/base/text.h>

namespace korvex::sweep {

struct Sweep;

/// The id under which a sweep is recorded: that of its kind, unless a recording asks for one that any sweep answers to.
const VekString& ChooseOperatorId(const Sweep& sweep);

}  // namespace korvex::sweep
