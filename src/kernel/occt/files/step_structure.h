#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace vek::occt {

/// The type of each entity, by its number.
using StepEntityTypes = std::unordered_map<int, std::string>;

/// Throws unless `text` is a complete exchange structure whose references all lead, without cycles, to entities that
/// it defines, and whose numbers fit a model. The translator follows references unchecked.
StepEntityTypes RequireSoundStepStructure(std::string_view text);

/// What the translator's check of an entity found, in our words: `fault` is the translator's message.
std::string DescribeStepFault(int entity, const StepEntityTypes& types, std::string_view fault);

/// "entity #12, an EDGE_LOOP,": how our messages name an entity of a type (which may be empty).
std::string DescribeStepEntity(int entity, std::string_view type);

[[noreturn]] void RejectStep(const std::string& reason);

}  // namespace vek::occt
