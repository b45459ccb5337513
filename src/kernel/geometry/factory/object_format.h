#pragma once

#include <vek/geometry/object_stream.h>

// One WriteGeometryKa is a header that holds: a count, that many entries, and the additions to earlier objects.
//
// An entry is the object's number in the stream (0 for null) and, unless null, whether its definition follows. A
// definition is the type code, the tag, the fields of the class, the name and the streamed attributes. Objects are
// numbered in the order in which they are first mentioned, also by a link.
//
// An addition is `true`, the entry of an edge curve or macro point and that of its new member, with the map and the gap
// of a curve. `false` ends the additions.

namespace vek::geometry {

inline constexpr short kObjectFormatVersion = 1;

/// What reads the definition of a class, or null.
VekObjectReader::ReadFunction FindReadFunction(VekGeometricType type);

}  // namespace vek::geometry
