#pragma once

#include <korvex/nesting/nesting_monitor.h>

#include <functional>
#include <memory>

/// Runs a nesting job. Without a monitor, or under the test harness, it runs here and now. Otherwise it runs on a
/// detached thread that owns the job and a share of the monitor; the thread ends without touching anything but them,
/// whatever the job throws, and the library waits for such threads before it is unloaded.
///
/// `job` is called once; what it throws, other than the interrupt, reaches the caller only when it runs here.
void VekRunNestingJob(std::shared_ptr<VekNestingMonitor> monitor, std::function<void()> job);

/// The number of job threads still alive.
int VekCountLiveNestingWorkers();
