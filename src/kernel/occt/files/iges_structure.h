#pragma once

#include <string>
#include <string_view>

namespace vek::occt {

/// Throws unless `text` is a complete fixed-format IGES file: records of 80 columns, the start, global, directory,
/// parameter and terminate sections in order and numbered from 1, a terminate record that counts them, directory
/// entries whose pointers lead to entries and to parameter records that name them back, and parameters that end where
/// their entries say. The translator follows these pointers and counts unchecked.
void RequireSoundIgesStructure(std::string_view text);

[[noreturn]] void RejectIges(const std::string& reason);

}  // namespace vek::occt
