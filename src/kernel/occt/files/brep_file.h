#pragma once

#include <TopoDS_Shape.hxx>
#include <string>
#include <string_view>
#include <vector>

namespace vek::occt {

/// The shapes of a BREP text: the members of its root compound, or its one root. Open CASCADE's own reader trusts
/// every count and index, so the text is parsed here.
std::vector<TopoDS_Shape> ParseBrep(std::string_view text);

/// The BREP text that `ParseBrep` reads back as `shapes`.
std::string FormatBrep(const std::vector<TopoDS_Shape>& shapes);

}  // namespace vek::occt
