#pragma once

#include <TopTools_ListOfShape.hxx>
#include <functional>
#include <optional>

#include "occt/shape_exporter.h"
#include "occt/shape_importer.h"

class VekNoxJournalList;

namespace vek::occt {

/// What an algorithm tells of a vertex, edge or face of its input. Shapes that are not in its result are ignored.
struct ShapeHistory {
  using Query = std::function<TopTools_ListOfShape(const TopoDS_Shape&)>;
  Query modified;   ///< the shapes that took its place
  Query generated;  ///< the shapes that were built from it
  /// The journal info of the cell built as this shape, where the algorithm numbers what it builds.
  std::function<std::optional<int>(const TopoDS_Shape&)> info = {};
  /// Whether an input shape goes on unchanged when nothing took its place: the algorithm only built from it.
  std::function<bool(const TopoDS_Shape&)> lives_on = {};
};

/// Journals how the exported cells became the imported ones. A cell that is in both needs no item; one that has no
/// image is deleted, unless it lives on; a new cell of which the algorithm says nothing is created from the origins of
/// the cells it bounds.
void ReportHistory(std::span<const ShapeExporter::Entry> input, const ImportedShape& output,
                   const ShapeHistory& history, VekNoxJournalList& journal);

}  // namespace vek::occt
