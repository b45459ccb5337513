#pragma once

#include <vek/math/box.h>
#include <vek/topology/face.h>

#include <cstdint>
#include <optional>
#include <vector>

/// The parts of a face's outline that readers ask for again and again, each worked out when first asked. They hold
/// while no object beneath the face has an edit stamp after `clock`. The face's readers take its lock and then work
/// a part out here without calling back into any of them, so the lock is never taken twice and a part in the making
/// cannot be dropped.
struct VekFace::Outline {
  std::uint64_t clock = 0;
  std::optional<std::vector<VekTrimLoop>> trim_loops;
  std::optional<VekSurLimits> box_2d;
  std::optional<VekMathBox> box;

  const std::vector<VekTrimLoop>& GetTrimLoops(const VekFace& face);
  const VekSurLimits& Get2DBoundingBox(const VekFace& face);
};
