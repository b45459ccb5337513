#pragma once

#include <korvex/nesting/nesting_mesh.h>
#include <korvex/nesting/nesting_monitor.h>
#include <korvex/nesting/nesting_part.h>

#include <vector>

using VekNestingPlacements = std::vector<VekNestingPlacement>;

/// What the three-dimensional jobs add to their common base: progress and the detach test through the monitor, when
/// there is one.
class VekNesting3DJobBase : public VekNesting3DJob {
 protected:
  void ReportProgress(double percent) const {
    if (monitor_) monitor_->SetProgress(percent);
  }
  bool IsDetached() const { return monitor_ && monitor_->IsDetached(); }
};
