#include "occt/algorithm_run.h"

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/math/constants.h>
#include <vek/topology/body.h>
#include <BRepAlgoAPI_Algo.hxx>

#include "geometry/occt/guard.h"
#include "occt/failure.h"

namespace vek::occt {

using geometry::Guarded;

void RequireWithinModelSpace(const VekBody& body, std::string_view task) {
  const VekMathBox box = body.GetBoundingBox();
  if (box.IsEmpty()) return;
  for (const double limit : box.GetLimits()) {
    if (!(std::abs(limit) <= VekMathInfinite)) {
      VekThrow<VekGeoOpInError>("GeoOpInOutOfModelSpace", VekText("Could not ", task, ": a body reaches ", limit,
                                                                  ", beyond the model space of +-", VekMathInfinite));
    }
  }
}

TopTools_ListOfShape AlgorithmRun::ToShapes(const VekBody& body) {
  RequireWithinModelSpace(body, task_);
  return Guarded(task_, [&] { return exporter_.ToShapes(body); });
}

TopoDS_Shape AlgorithmRun::ToShape(const VekBody& body) {
  RequireWithinModelSpace(body, task_);
  return Guarded(task_, [&] { return exporter_.ToShape(body); });
}

TopoDS_Shape AlgorithmRun::ToShape(const VekCell& cell) {
  return Guarded(task_, [&] { return exporter_.ToShape(cell); });
}

TopoDS_Shape AlgorithmRun::Perform(BRepBuilderAPI_MakeShape& algorithm) {
  return Guarded(task_, [&] {
    algorithm.Build();
    const auto* reporting = dynamic_cast<const BRepAlgoAPI_Algo*>(&algorithm);
    if (!algorithm.IsDone() || (reporting && reporting->HasErrors()) || algorithm.Shape().IsNull()) {
      FailAlgorithm("Could not " + task_);
    }
    return algorithm.Shape();
  });
}

VekBody& AlgorithmRun::Build(BRepBuilderAPI_MakeShape& algorithm, VekNoxJournalList* journal) {
  const ShapeHistory history{[&](const TopoDS_Shape& shape) { return algorithm.Modified(shape); },
                             [&](const TopoDS_Shape& shape) { return algorithm.Generated(shape); }};
  return ToBody(Perform(algorithm), history, journal);
}

VekBody& AlgorithmRun::ToBody(const TopoDS_Shape& result, const ShapeHistory& history, VekNoxJournalList* journal) {
  const ImportedShape imported = ImportShape(factory_, result, &exporter_);
  if (journal) Guarded(task_, [&] { ReportHistory(exporter_, imported, history, *journal); });
  return *imported.body;
}

}  // namespace vek::occt
