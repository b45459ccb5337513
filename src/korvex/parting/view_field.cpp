/*
 * Writes a view's mode to an output as text, followed by the direction for a cylindrical view or
 * the eye point for a conical one; the unknown mode prints its name alone.
 */
#include "parting/view_field.h"

#include <vek/base/output.h>

namespace korvex::parting {

void DumpView(VekNoxOutput& output, const ViewSettings& view) {
  const auto triple = [&](const auto& value) {
    output << "(" << value.x << ", " << value.y << ", " << value.z << ")\n";
  };
  output << "\n  View Mode = ";
  switch (view.mode) {
    case ViewMode::kUnknown:
      output << "UnknownMode\n";
      break;
    case ViewMode::kCylindrical:
      output << "CylindricalMode\n  View Direction = ";
      triple(view.direction);
      break;
    case ViewMode::kConical:
      output << "ConicalMode\n  View Point = ";
      triple(view.point);
      break;
  }
}

}  // namespace korvex::parting
