#pragma once

#include <korvex/unfold/shell_unfold.h>
