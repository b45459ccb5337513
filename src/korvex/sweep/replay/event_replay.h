#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct Sweep;

/// Repeats the loaded events in order, and returns the result of the last run among them, if any. What a query answers
/// stays in the factory, to be looked at. The error of an event is traced, and the next one follows.
VekBody* RunEventsToExecute(Sweep& sweep);

}  // namespace korvex::sweep
