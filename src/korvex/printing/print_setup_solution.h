#pragma once

#include "printing/jobs/nesting_3d_part.h"
#include "printing/print_setup_definition.h"
#include "printing/print_setup_results.h"

#include <korvex/nesting/nesting_part.h>
#include <korvex/nesting/nesting_placement.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/geometry/factory.h>

#include <functional>
#include <string>
#include <vector>

/// The hand-over of a solution: a nesting's placements become the results, checked against what the caller asked
/// before they stand. It reads the definition and writes only the results.
class VekPrintSetupSolution {
 public:
  /// A placement that became a result: its part record, its result slot, and the nesting part it placed.
  struct Written {
    int id = 0;
    int slot = 0;
    int part = 0;
    VekMathTransformation placement;
  };

  VekPrintSetupSolution(const VekGeoFactory* factory, const VekPrintSetupDefinition& definition,
                        VekPrintSetupResults& results)
      : factory_(factory), definition_(definition), results_(results) {}

  // The half spacing `h` shrinks the boxes back. `volumes` and `areas` hold each part record's own volume or footprint
  // area, without the spacing; the layers of a 2-D solution in three dimensions come with volumes, a plain 2-D
  // solution with areas. The regions closed to parts that the job was given, `exclusions` in the plane or `obstacles`
  // in space, are part of what the solution is checked against; `spacing` is the distance that the mesh job kept
  // between meshes, half of it to an obstacle.
  void Store3DBoxSolution(const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements, double h,
                          const std::vector<double>& volumes, const std::vector<VekNesting3DPart>& obstacles = {});
  void Store3DMeshSolution(const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements,
                           const std::vector<double>& volumes, const std::vector<VekNesting3DPart>& obstacles = {},
                           double spacing = 0);
  void Store2DSolution(const std::vector<VekNesting2DPart>& parts, VekNestingPlacements placements, double h,
                       const std::vector<double>& volumes, const std::vector<double>& areas,
                       const VekNestingPolygonSet& exclusions = {});
  /// The filled volume of the written placements (their part records, in order), which makes the density a volume's.
  void StoreVolume(const std::vector<Written>& written, const std::vector<double>& volumes);

  /// The check of a pattern run's copies, of the part's own footprint, on the tray and apart.
  void CheckPatternSolution(const VekNestingPolygonSet& footprint, int copies) const;
  /// Runs `check`; on a failure the results are emptied before the error goes on.
  void Checked(const std::function<void()>& check);

 private:
  /// Writes the placements; returns each written one, in order.
  template <class Parts>
  std::vector<Written> WriteSolution(const Parts& parts, VekNestingPlacements placements);
  /// How a written placement is named in a message: its part record, its instance and its 1-based result.
  std::string NameInstance(const Written& written) const;
  // The checks of a solution against what the caller asked, before it stands; a failure empties the results and
  // throws "TopOpIntNestingResultCheck".
  void Check2DSolution(const std::vector<VekNesting2DPart>& parts, const std::vector<Written>& written, double h,
                       bool layers, const VekNestingPolygonSet& exclusions) const;
  void Check3DBoxSolution(const std::vector<VekNesting3DPart>& parts, const std::vector<Written>& written, double h,
                          const std::vector<VekNesting3DPart>& obstacles) const;
  void Check3DMeshSolution(const std::vector<VekNesting3DPart>& parts, const std::vector<Written>& written,
                           const std::vector<VekNesting3DPart>& obstacles, double spacing) const;

  const VekGeoFactory* factory_;
  const VekPrintSetupDefinition& definition_;
  VekPrintSetupResults& results_;
};
