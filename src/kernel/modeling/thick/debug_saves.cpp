/*
 * Makes temporary bodies of intermediate shapes and hands them to the debug switch's save. With
 * the switch off it returns before importing anything.
 */
#include "modeling/thick/debug_saves.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/body.h>

#include <optional>
#include <vector>

#include "occt/shape_importer.h"

namespace vek::thick {

void SaveForDebugging(VekGeoFactory& factory, std::string_view name, std::initializer_list<TopoDS_Shape> shapes) {
  const std::optional<VekCX_NNox> debug = VekCX_NNox::GetDebug(name);
  if (!debug) return;
  VekFactoryScope scope(factory);  // the bodies go with it
  std::vector<const VekBody*> bodies;
  // One failed import abandons the whole save, including bodies already made; the error becomes a
  // line of output and the caller carries on.
  const VekRef<VekError> error = VekCatch([&] {
    for (const TopoDS_Shape& shape : shapes) {
      if (!shape.IsNull()) bodies.push_back(vek::occt::ImportShape(factory, shape).body);
    }
  });
  if (error) {
    VekNoxOutput::GetOut() << "Debug save of " << name << " failed: " << error->GetMessage() << "\n";
    return;
  }
  debug->Save(bodies);
}

}  // namespace vek::thick
