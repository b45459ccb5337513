#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// How the guides and the sections lie to each other. Coupling wires have no entries.
struct Arrangement {
  std::vector<int> guide_orientations;
  std::vector<int> guide_ranks;
  std::optional<int> spine_orientation;
  std::vector<int> section_orientations;
  std::vector<int> section_flags;
  /// Where each section lies along the spine without guides, in w of the spine's orthogonal frame; nothing where its
  /// place was not found, and empty with guides.
  std::vector<std::optional<double>> section_ws;
};

/// Makes the curves of the sections run alike, couples them by a line for each guide, and marks the crossings.
Arrangement IntersectWithGuides(Workspace& space);

}  // namespace korvex::homogenization
