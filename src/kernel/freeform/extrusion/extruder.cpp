/*
 * Keeps the surfaces of a sweep in a flat table, one cell for each pair of profile and centre
 * edge, counted from 1; UpdateSize empties the table, so it has to come before the cells are
 * filled.
 */
#include <vek/base/error.h>
#include <vek/freeform/extrusion/extruder.h>
#include <vek/geometry/surfaces/surface.h>

VekExtruderByMatrix::VekExtruderByMatrix() = default;
VekExtruderByMatrix::~VekExtruderByMatrix() = default;

void VekExtruderByMatrix::UpdateSize(std::size_t profile_count, std::size_t center_count) {
  profile_count_ = static_cast<int>(profile_count);
  center_count_ = static_cast<int>(center_count);
  cells_.assign(profile_count * center_count, {});
}

void VekExtruderByMatrix::SetResult(int i, int j, VekSurface* surface) { cells_[IndexOf(i, j)] = {surface, {}}; }

void VekExtruderByMatrix::SetParametrizationToLinear(int i, int j, int profile_sign, int center_sign, bool swap,
                                                     std::optional<VekSurLimits> limits) {
  VekParallelSurface& cell = cells_[IndexOf(i, j)];
  // An empty cell is left alone, so the surface must be set first; setting it again drops these
  // limits and signs.
  if (cell.surface) cell.linear = {limits.value_or(cell.surface->GetLimits()), profile_sign, center_sign, swap};
}

std::size_t VekExtruderByMatrix::IndexOf(int i, int j) const {
  if (i < 1 || i > profile_count_ || j < 1 || j > center_count_) {
    VekThrow<VekFrFOpeInputError>("FrFOpeExtruderBadIndex", VekText("the extruder has no cell (", i, ", ", j, ")"));
  }
  // With 3 profile edges, cell (2, 3) lies at 2 * 3 + 1 = 7.
  return static_cast<std::size_t>(j - 1) * profile_count_ + (i - 1);
}
