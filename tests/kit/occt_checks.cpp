#include "kit/occt_checks.h"

#include <vek/occt/model_file.h>
#include <BOPAlgo_ArgumentAnalyzer.hxx>
#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include <filesystem>
#include <sstream>

#include "kit/scratch_folder.h"

namespace {

// One line a faulty sub-shape: its kind, its number among those of its kind, and the checker's statuses.
void ListFaults(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape, std::ostringstream& out) {
  for (const TopAbs_ShapeEnum type :
       {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE, TopAbs_SHELL, TopAbs_SOLID}) {
    TopTools_IndexedMapOfShape shapes;
    TopExp::MapShapes(shape, type, shapes);
    for (int i = 1; i <= shapes.Extent(); ++i) {
      const Handle(BRepCheck_Result) result = analyzer.Result(shapes(i));
      if (result.IsNull()) continue;
      std::ostringstream statuses;
      for (BRepCheck_ListIteratorOfListOfStatus it(result->Status()); it.More(); it.Next()) {
        if (it.Value() != BRepCheck_NoError) BRepCheck::Print(it.Value(), statuses);
      }
      if (!statuses.str().empty()) out << TopAbs::ShapeTypeToString(type) << ' ' << i << ": " << statuses.str();
    }
  }
}

}  // namespace

OcctVerdict CheckWithOcct(const VekBody& body, bool crossings) {
  const ScratchFolder folder;
  const std::string path = folder / "checked.brep";
  VekSaveModel(path, body);
  TopoDS_Shape shape;
  BRep_Builder builder;
  OcctVerdict verdict;
  if (!BRepTools::Read(shape, path.c_str(), builder) || shape.IsNull()) {
    verdict.faults = "unreadable";
    return verdict;
  }
  const BRepCheck_Analyzer analyzer(shape);
  verdict.valid = analyzer.IsValid();
  std::ostringstream faults;
  if (!verdict.valid) ListFaults(analyzer, shape, faults);
  if (!verdict.valid && faults.str().empty()) faults << "invalid";
  if (!crossings) {
    verdict.faults = faults.str();
    return verdict;
  }
  BOPAlgo_ArgumentAnalyzer analyzer_of_crossings;
  analyzer_of_crossings.SetShape1(shape);
  analyzer_of_crossings.SelfInterMode() = true;
  analyzer_of_crossings.Perform();
  verdict.self_crossing = analyzer_of_crossings.HasFaulty();
  if (verdict.self_crossing) faults << " self-crossing";
  verdict.faults = faults.str();
  return verdict;
}
