#pragma once

#include <korvex/parting/parting_line.h>
#include <vek/topology/topology.h>

#include <memory>

#include "support/fixtures.h"
#include "support/measures.h"

/// A test of the parting line made on the bodies of the test's own factory.
class PartingTest : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTopPartingLine>;

  Operator Make(const VekBody& body) {
    return Operator(VekCreateTopPartingLine(&factory, &top_data, const_cast<VekBody*>(&body)));
  }

  /// The area of the faces on each side of the last run, and their number.
  struct Sides {
    double ahead = 0, behind = 0, along = 0;
    int faces = 0;
  };
  static Sides SidesOf(VekTopPartingLine& op) {
    VekListPtrVekFace faces;
    VekRawCollint sides;
    op.GetListOfFacesAndSides(faces, sides);
    Sides result;
    result.faces = faces.Size();
    for (int i = 1; i <= faces.Size(); ++i)
      (sides[i] > 0 ? result.ahead : sides[i] < 0 ? result.behind : result.along) += Area(*faces[i]);
    return result;
  }
};
