#pragma once

#include <string>

class VekBody;

/// What Open CASCADE's own checker finds wrong with a body once it is written to a BREP file and read back there: one
/// line a faulty sub-shape, nothing for a valid body.
std::string ForeignCheck(const VekBody& body);
