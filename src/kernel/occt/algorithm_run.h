#pragma once

#include <BRepBuilderAPI_MakeShape.hxx>
#include <string>
#include <string_view>
#include <unordered_set>

#include "occt/shape_history.h"

namespace vek::occt {

/// Open CASCADE's long algorithms run on, or without end, on coordinates that are no numbers or lie beyond the model
/// space: such a body is refused before it is handed over. `task` completes the sentence "Could not ...".
void RequireWithinModelSpace(const VekBody& body, std::string_view task);

/// One run of an Open CASCADE algorithm on bodies:
///
///   AlgorithmRun run(factory, "split the shell");
///   BRepAlgoAPI_Splitter splitter;
///   splitter.SetArguments(run.ToShapes(shell));
///   ...
///   VekBody& result = run.Build(splitter, journal);
///
/// Whatever fails leaves as a kernel error. The shapes are the run's own, but share their NURBS with the bodies.
class AlgorithmRun {
 public:
  /// `task` completes the sentence "Could not ...".
  AlgorithmRun(VekGeoFactory& factory, std::string_view task) : factory_(factory), task_(task) {}

  /// The cells of all that is converted are the inputs of the journal.
  TopTools_ListOfShape ToShapes(const VekBody& body);
  TopoDS_Shape ToShape(const VekBody& body);
  TopoDS_Shape ToShape(const VekCell& cell);
  /// A body that the run built on the way from what it converted before: where the result keeps its cells they come
  /// back as themselves, but those that it converts first are no inputs of the journal, which names the input cells
  /// they stand for through the history. Its reach is the caller's to bound, as for any shape an algorithm makes from
  /// the inputs: it is not measured again.
  TopoDS_Shape ToShapeOfStep(const VekBody& body);

  /// Runs the algorithm, and returns its result as a claimed body that is not frozen. The journal may be null.
  VekBody& Build(BRepBuilderAPI_MakeShape& algorithm, VekNoxJournalList* journal);
  /// The same for the result of an algorithm of another family, which the caller has run inside `Guarded`.
  VekBody& ToBody(const TopoDS_Shape& result, const ShapeHistory& history, VekNoxJournalList* journal);
  /// Only runs the algorithm.
  TopoDS_Shape Perform(BRepBuilderAPI_MakeShape& algorithm);

 private:
  VekGeoFactory& factory_;
  std::string task_;
  ShapeExporter exporter_;
  std::unordered_set<const VekCell*> steps_;  ///< the cells that `ToShapeOfStep` converted first
};

}  // namespace vek::occt
