#pragma once

#include <korvex/nesting/nesting_monitor.h>
#include <vek/base/export.h>

#include <chrono>
#include <functional>
#include <memory>

/// Runs a nesting job. Under the test harness it runs here and now, and what it throws, other than the interrupt,
/// reaches the caller. Otherwise it runs on a detached thread that owns the job and a share of the monitor and touches
/// nothing else; the thread's entry catches everything, drops the job before the monitor. Before the library is
/// unloaded it detaches the monitors of the jobs still alive, which stops those that watch their monitor, and waits
/// for every such thread. The monitor, if any, keeps the thread object.
///
/// `job` is called once. It must own all that it reads: the caller may be gone while it runs.
KORVEX_API void VekRunNestingJob(std::shared_ptr<VekNestingMonitor> monitor, std::function<void()> job);

/// The number of job threads still alive.
KORVEX_API int VekCountLiveNestingWorkers();

/// Waits, up to `limit`, until no job thread is alive; whether none is.
KORVEX_API bool VekAwaitNestingWorkers(std::chrono::milliseconds limit);
