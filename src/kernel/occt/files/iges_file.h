#pragma once

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

namespace vek::occt {

/// The shapes of an IGES text in one compound, in millimetres, or none if it holds none. A text that is damaged, cut
/// short, or holds shapes that cannot be built throws a kernel error. Faces that the file leaves loose stay loose:
/// nothing is sewn.
std::vector<TopoDS_Shape> ParseIges(const std::string& text);

}  // namespace vek::occt
