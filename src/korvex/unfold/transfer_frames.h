#pragma once

#include <korvex/unfold/shell_flattener.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/math/axis.h>

#include <vector>

namespace korvex::unfold {

/// Gives a transfer service the frames into which its folded faces were developed, one a face in its order, as the
/// operator that laid them flat knows them: the service then need not find them from the outlines, which a symmetric
/// face leaves ambiguous.
void SetTransferFrames(VekTopShellUnfoldTransfer& service, std::vector<VekMathAxis> frames);
/// The same for the service that a flattener's wire transfer makes, one frame for each of its input faces.
void SetTransferFrames(VekTopShellFlattenerWireTransfer& transfer, std::vector<VekMathAxis> frames);

}  // namespace korvex::unfold
