/*
 * Judges a body with Open CASCADE alone: the body is written to a BREP file in a scratch folder
 * and read back as a shape, which then passes through a validity check and a search for
 * self-intersection. Both add to one text of faults. A file that cannot be read ends the check
 * before either runs.
 */
#include "support/occt_checks.h"

#include <vek/occt/model_file.h>
#include <BOPAlgo_ArgumentAnalyzer.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <filesystem>
#include <sstream>

#include "support/scratch_folder.h"

namespace {

// Kinds and statuses print as enum numbers, so a fault on a face starts with 4 and one on a vertex
// with 7. The explorer comes to a shared sub-shape once for each parent, so one fault can be
// listed several times.
void ListFaults(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape, std::ostringstream& out) {
  for (TopAbs_ShapeEnum kind : {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE, TopAbs_SHELL}) {
    for (TopExp_Explorer it(shape, kind); it.More(); it.Next()) {
      const Handle(BRepCheck_Result)& result = analyzer.Result(it.Current());
      if (result.IsNull()) continue;
      for (const BRepCheck_Status status : result->Status()) {
        if (status != BRepCheck_NoError) out << " " << kind << ":" << status;
      }
    }
  }
}

}  // namespace

OcctVerdict CheckWithOcct(const VekBody& body) {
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
  BOPAlgo_ArgumentAnalyzer analyzer_of_crossings;
  analyzer_of_crossings.SetShape1(shape);
  analyzer_of_crossings.SelfInterMode() = true;
  analyzer_of_crossings.Perform();
  // Kept apart from valid, since a shape can pass the validity check and still cross itself.
  verdict.self_crossing = analyzer_of_crossings.HasFaulty();
  if (verdict.self_crossing) faults << " self-crossing";
  verdict.faults = faults.str();
  return verdict;
}
