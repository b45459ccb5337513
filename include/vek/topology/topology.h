#pragma once

// The whole model, for source files that walk bodies.

#include <vek/topology/body.h>
#include <vek/topology/edge.h>
#include <vek/topology/face.h>
#include <vek/topology/loop.h>
#include <vek/topology/lump.h>
#include <vek/topology/shell.h>
#include <vek/topology/vertex.h>
#include <vek/topology/vertex_domain.h>
#include <vek/topology/volume.h>
#include <vek/topology/wire.h>
