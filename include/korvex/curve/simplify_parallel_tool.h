#pragma once

#include <vek/modeling/projection/simplify_tool.h>

/// This library's simplify tool, which cleans with `VekTopCleanCrvOperator`: it merges edges, leaves arcs of circles
/// as they are and, off a support, closes the wire's gaps whatever the deviation. A clean that fails gives no body.
///
/// It reports to the journal of the top data. The caller deletes it. Null without top data.
KORVEX_API VekSimplifyParallelTool* CreateSimplifyParallelTool(VekGeoFactory* factory, const VekTopData* top_data);
