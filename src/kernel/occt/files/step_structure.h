#pragma once

#include <string>
#include <string_view>

namespace vek::occt {

/// Throws unless `text` is a complete exchange structure whose references all lead, without cycles, to entities that
/// it defines. The translator follows references unchecked.
void RequireSoundStepStructure(std::string_view text);

[[noreturn]] void RejectStep(const std::string& reason);

}  // namespace vek::occt
