#pragma once

#include <korvex/unfold/shell_flattener.h>
#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_attribute.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <korvex/unfold/shell_unfold_utilities.h>
#include <korvex/unfold/unfolded_shell_tracking_attribute.h>
