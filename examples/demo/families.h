#pragma once

#include "demo.h"

// One function for each operator family, in a file of its own.
void ShowKernel(Demo& demo);
void ShowCurves(Demo& demo);
void ShowSweeps(Demo& demo);
void ShowSweepKinds(Demo& demo);
void ShowSupports(Demo& demo);
void ShowConeSupport(Demo& demo);
void ShowPrinting(Demo& demo);
void ShowShadows(Demo& demo);
void ShowBlends(Demo& demo);
void ShowBlendCurve(Demo& demo);
void ShowThicken(Demo& demo);
void ShowPrism(Demo& demo);
void ShowCorners(Demo& demo);
void ShowFill(Demo& demo);
void ShowUnfold(Demo& demo);
void ShowSweptVolume(Demo& demo);
