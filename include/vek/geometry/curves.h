#pragma once

// Every kind of curve.

#include <vek/geometry/curves/conics.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/curves/pnurbs.h>
