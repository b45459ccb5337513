#pragma once

#include <string>

class VekBody;

/// What Open CASCADE's own checkers say of a body, after it went through a BREP file: a check that does not rest on
/// the kernel's body checker.
struct OcctVerdict {
  bool valid = false;          ///< BRepCheck_Analyzer finds nothing.
  bool self_crossing = false;  ///< Faces that meet away from the edges they share, by the self-interference mode of
                               ///< BOPAlgo_ArgumentAnalyzer.
  std::string faults;          ///< The kinds of faults found, for a failure's message.
};

/// `crossings` asks for the self-interference analysis too, which takes long on large models.
OcctVerdict CheckWithOcct(const VekBody& body, bool crossings = true);
