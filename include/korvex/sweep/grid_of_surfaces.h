#pragma once

#include <korvex/sweep/extruder_curve_index.h>
#include <vek/topology/operator/top_operator.h>

#include <vector>

/// Gives a topological sweep the surfaces of a grid as they are. `grid[r][c]` lies between curve r of the first family,
/// which is the centre, and curve c of the second, which is the profile. Over its current limits, its u follows the
/// parameter of the first and its v that of the second.
class KORVEX_API VekExtruderForGridOfSurfaces final : public VekExtruderByMatrix {
 public:
  VEK_META_CLASS(VekExtruderForGridOfSurfaces, VekExtruderByMatrix);

  /// Counts that are not those of the curves throw a `VekKorvexInputError`. The grid stays the caller's.
  VekExtruderForGridOfSurfaces(const VekFrFCompositeCurve* first, const VekFrFCompositeCurve* second, int first_count,
                               int second_count, VekSurface*** grid);

  void SetProfileBody(const VekBody*) override {}
  void SetCenterBody(const VekBody*) override {}
  void CreateParallelSurfaces(std::span<const VekExtrudedEdge> profile,
                              std::span<const VekExtrudedEdge> center) override;
  std::array<Border, 2> CreateParallelPCurves(int, int) override { NotToBeCalled(); }
  std::array<Border, 2> CreateMeridianPCurves(int, int) override { NotToBeCalled(); }
  VekMathTransformation GetTransformation(int, VekOrientation) override { NotToBeCalled(); }

 private:
  [[noreturn]] static void NotToBeCalled();

  VekRef<const VekFrFCompositeCurve> first_;
  VekRef<const VekFrFCompositeCurve> second_;
  VekSurface*** grid_;
};

/// Joins a grid of surfaces (see `VekExtruderForGridOfSurfaces`) into one shell, with a face on each. The two families
/// of curves, as wires or as composite curves, tell how the surfaces follow each other and where the grid closes.
class KORVEX_API VekFrFTopologicalGridOfSurfaces final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekFrFTopologicalGridOfSurfaces, VekTopOperator);

  /// The grid stays the caller's, and is read when the operator runs.
  VekFrFTopologicalGridOfSurfaces(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* first,
                                  const VekBody* second, int first_count, int second_count, VekSurface*** grid);
  VekFrFTopologicalGridOfSurfaces(VekGeoFactory* factory, const VekTopData* top_data, const VekFrFCompositeCurve* first,
                                  const VekFrFCompositeCurve* second, int first_count, int second_count,
                                  VekSurface*** grid);
  ~VekFrFTopologicalGridOfSurfaces() override;

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  /// The caller gives the wire or the curve, and a run makes the other.
  struct Family {
    VekRef<const VekBody> wire;
    VekRef<const VekFrFCompositeCurve> curve;
    int count;
  };

  Family Complete(Family family) const;

  Family first_;
  Family second_;
  VekSurface*** grid_;
};
