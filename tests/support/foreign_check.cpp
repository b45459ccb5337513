/*
 * Writes a body to a BREP file, reads it back with Open CASCADE and has that library's checker
 * judge the shape, returning an empty string when it is valid and otherwise a text of the faults
 * by shape type.
 */
#include "support/foreign_check.h"

#include <vek/occt/model_file.h>

#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopExp.hxx>
#include <filesystem>
#include <sstream>

#include "support/scratch_folder.h"

namespace {

void Describe(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape, TopAbs_ShapeEnum type, std::ostream& out) {
  // The map holds a shared subshape once and counts from 1, so an edge between two faces is
  // reported once, as "EDGE 3: ..." if it is third.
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

}  // namespace

std::string ForeignCheck(const VekBody& body) {
  ScratchFolder folder;
  const std::string path = folder / "checked.brep";
  VekSaveModel(path, body);
  TopoDS_Shape shape;
  BRep_Builder builder;
  if (!BRepTools::Read(shape, path.c_str(), builder)) return "the file does not read back";
  const BRepCheck_Analyzer analyzer(shape);
  if (analyzer.IsValid()) return "";
  std::ostringstream out;
  for (const TopAbs_ShapeEnum type : {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE, TopAbs_SHELL, TopAbs_SOLID})
    Describe(analyzer, shape, type, out);
  // Describe reads just each subshape's own statuses, not those recorded in the context of a
  // parent, so an invalid shape can leave the text empty; "invalid" keeps that from passing as
  // valid.
  return out.str().empty() ? "invalid" : out.str();
}
