#pragma once

#include "printing/print_setup_codes.h"

#include <vek/math/box.h>
#include <vek/math/transformation.h>

#include <cstddef>
#include <vector>

/// What a run gave one instance: where it goes, the value of its orientation, and where it stands on the tray.
struct VekPrintSetupInstance {
  VekMathTransformation transformation;
  double optimized_value = 0;
  VekTrayStatus status = VekTrayStatus::kNotRequested;
};

/// The results of the last run of a print set-up, emptied when a run starts.
///
/// The orientation pass gives every instance its transformation and value; a nesting's solution gives each its tray
/// status. A pattern run gives one instance per placed copy, each placed, with its transformation when the patterns
/// hold one copy each, and the transformations of the patterns and within them otherwise.
struct VekPrintSetupResults {
  std::vector<VekPrintSetupInstance> instances;
  bool has_transformations = false;
  bool has_optimized_values = false;
  bool has_statuses = false;
  std::vector<VekMathTransformation> pattern_transformations;
  std::vector<VekMathTransformation> transformations_within_pattern;
  int nb_placed_parts = 0;
  VekMathBox filled_box;
  double filled_volume = 0;
  // The footprint area placed by the last 2-D or pattern run, and whether the density is that of a 2-D run.
  double placed_area = 0;
  bool area_density = false;

  std::size_t NbTransformations() const { return has_transformations ? instances.size() : 0; }
  std::size_t NbOptimizedValues() const { return has_optimized_values ? instances.size() : 0; }
  std::size_t NbStatuses() const { return has_statuses ? instances.size() : 0; }
  /// Whether the instance in the slot has a transformation and was placed.
  bool IsPlaced(std::size_t slot) const {
    return slot < NbStatuses() && slot < NbTransformations() && instances[slot].status == VekTrayStatus::kPlaced;
  }

  std::vector<VekMathTransformation> Transformations() const {
    std::vector<VekMathTransformation> list;
    for (std::size_t i = 0; i < NbTransformations(); ++i) list.push_back(instances[i].transformation);
    return list;
  }
  std::vector<double> OptimizedValues() const {
    std::vector<double> list;
    for (std::size_t i = 0; i < NbOptimizedValues(); ++i) list.push_back(instances[i].optimized_value);
    return list;
  }
  /// The statuses as the exported list holds them.
  std::vector<int> TrayStatuses() const {
    std::vector<int> list;
    for (std::size_t i = 0; i < NbStatuses(); ++i) list.push_back(static_cast<int>(instances[i].status));
    return list;
  }

  void Clear() { *this = {}; }
};
