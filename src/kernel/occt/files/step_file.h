#pragma once

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

namespace vek::occt {

/// The root shapes of a STEP text, in millimetres. A text that is cut short, refers to entities that it lacks or
/// holds shapes that cannot be rebuilt throws a kernel error. The loose curves of each set become wires where their
/// ends are within `tolerance`; curves of different sets stay apart.
std::vector<TopoDS_Shape> ParseStep(const std::string& text, double tolerance);

/// The STEP text of `shapes`, each a product of its own.
std::string FormatStep(const std::vector<TopoDS_Shape>& shapes);

}  // namespace vek::occt
