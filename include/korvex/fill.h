#pragma once

// The fill, the match and the comb extraction, in one include, with the kernel headers that their callers need.

#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <korvex/fill/extract_comb.h>
#include <korvex/fill/top_fill.h>
#include <korvex/fill/top_match.h>
