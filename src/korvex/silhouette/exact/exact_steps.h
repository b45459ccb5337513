#pragma once

// The steps of the exact run of the silhouette operator, in their order. Each reads and fills the run's record; a step
// after a failure looks at the record's status, as some have their own ways on after one.

#include <vek/topology/fwd.h>

#include "silhouette/exact/exact_run_data.h"

namespace korvex::silhouette::exact {

/// The silhouette level, the tolerances it gives, and the screen operations.
void SetUpLevels(ExactRun& run);

/// The caller's view, unless the screen plane gives the run its own, which then becomes a screen body of the run; the
/// settings keep what the caller set.
void SetUpView(ExactRun& run);

/// The selection of silhouette types, the default one chosen anew at each run, and whether the types are stored.
void ChooseSelection(ExactRun& run);

/// The screen body: one planar face, seen across. Without a view, its observer side gives one.
void CheckScreenBody(ExactRun& run);

/// The view and the inputs, which the screen operations then read.
void CheckViewAndInputs(ExactRun& run);

/// The working bodies and their hidden-line body, which completes the view. False when the caller stopped the run.
bool ComputeHiddenLineBody(ExactRun& run);

/// A stop asked before the hidden-line body is complete: no result and no error, and no marks left on the working
/// bodies' edges, which may be the caller's own.
VekBody* StopRun(ExactRun& run);

/// The screen that the silhouette is projected on, and the size of the scene on it.
void MakeWorkingScreen(ExactRun& run);

/// The projection of the hidden-line body on the working screen, with the shadow side of every projected edge.
void PropagateSides(ExactRun& run);

/// The selection of the silhouette types on the screen.
void SelectOnScreen(ExactRun& run);

/// The result: the oriented 3D outline without a screen, else the shadow wires or faces on the screen.
void MakeOutput(ExactRun& run);

/// The true shadow as faces on an infinite screen along a direction is checked against a tessellation's.
void CheckShadowArea(ExactRun& run);

/// The hidden-line bodies stay, without their bookkeeping; the other working bodies go.
void CleanUp(ExactRun& run);

/// The result, or the error; a result without cells is an empty result: no result. The hidden-line body and its
/// projection stay with the operator.
VekBody* Conclude(ExactRun& run);

}  // namespace korvex::silhouette::exact
