/*
 * Subtracts a cylinder from a block. Both solids are computed while the boolean is being
 * constructed, and the boolean itself runs inside Show.
 */
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/builders/solid_cuboid.h>
#include <vek/modeling/builders/top_prism.h>

#include "families.h"

void ShowKernel(Demo& demo) {
  VekSolidCuboid block(demo.factory, demo.top_data, {0, 0, 0}, {{{40, 0, 0}, {0, 30, 0}, {0, 0, 10}}});
  // The drill runs from -1 to 11 through a block from 0 to 10, so its end faces do not coincide
  // with the block's.
  VekTopPrism drill(demo.factory, demo.top_data, demo.Circle({20, 15, 0}, {0, 0, 1}, 5), {0, 0, 1}, -1, 11);
  drill.SetProfileFilling(true);
  VekDynBoolean drilled(demo.factory, demo.top_data, VekDynBooleanType::kRemoval, block.RunForResult(),
                        drill.RunForResult());
  demo.Show("drilled-block", "a 40 x 30 x 10 block less a cylinder of radius 5", drilled);
}
