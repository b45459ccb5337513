#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>

/// How an operator uses an input.
enum class VekTopCheckJournalType : short {
  kSource = 32,   ///< The result is built from it.
  kCarried = 33,  ///< The result is a new state of it.
};

/// A declared input of an operator: a body, a domain, a cell, a law or any other object, or null.
struct VekJournalInput {
  VekRef<const VekGeometry> object;
  VekTopCheckJournalType type = VekTopCheckJournalType::kSource;
};
