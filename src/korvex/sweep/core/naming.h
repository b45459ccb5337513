#pragma once

#include <vek/base/text.h>
#include <vek/geometry/geometry.h>

#include <string_view>

namespace korvex::sweep {

/// Names an object for whoever reads a saved model: the role, the number unless it is 0, and the tag.
inline void PutObjectName(VekGeometry* object, std::string_view role, int number = 0) {
  if (!object) return;
  object->SetName(VekText(role, number != 0 ? std::to_string(number) : "", "_tag=", object->GetPersistentTag()));
}

}  // namespace korvex::sweep
