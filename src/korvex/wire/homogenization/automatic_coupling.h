#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// Adds coupling lines through the vertices that lie between the existing lines: first through the corners, then
/// through ever smoother vertices, and last through those that are nearly coupled already.
void CoupleAutomatically(Workspace& space);

}  // namespace korvex::homogenization
