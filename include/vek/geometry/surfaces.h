#pragma once

// Every kind of surface.

#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/geometry/surfaces/offset_surface.h>
#include <vek/geometry/surfaces/profile_surfaces.h>
