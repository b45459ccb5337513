#pragma once

#include <korvex/parting/parting_line.h>
#include <vek/topology/topology.h>

#include <memory>

#include "support/fixtures.h"

/// A test of the parting line made on the bodies of the test's own factory.
class PartingTest : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopPartingLine>;

  Operator Make(const VekBody& body) {
    return Operator(VekCreateTopPartingLine(&factory, &top_data, const_cast<VekBody*>(&body)));
  }
};
