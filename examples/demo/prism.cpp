#include <korvex/blend/advanced_prism.h>
#include <vek/math/vector.h>

#include "families.h"

void ShowPrism(Demo& demo) {
  // The planar S, thickened into a wall 1 on its left and 2 on its right, extended by 3 at each end and raised by 20.
  VekBody& profile = demo.Wire(demo.SCurve());
  VekAdvancedPrism prism(&demo.factory, &demo.top_data, &profile, VekMathDirection(0, 0, 1), 0, 20);
  prism.SetThinSolidMode(1);
  prism.SetOffsetValues(1, 2);
  demo.Show("prism", "a thin-walled prism: an S thickened by 1 and 2 and raised by 20", prism);
}
