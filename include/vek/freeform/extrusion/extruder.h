#pragma once

#include <vek/base/counted.h>
#include <vek/base/meta_class.h>
#include <vek/base/orientation.h>
#include <vek/geometry/parameters.h>
#include <vek/math/transformation.h>
#include <vek/topology/fwd.h>

#include <array>
#include <optional>
#include <span>
#include <vector>

/// An edge of the profile or of the centre, as a sweep hands it to its extruder. A closed edge comes as two halves.
struct VekExtrudedEdge {
  const VekEdge* edge = nullptr;
  VekCrvLimits limits;                   ///< On the edge curve.
  VekOrientation travel = kVekPositive;  ///< +1 when the sweep runs along it with the edge curve's parameter.

  VekCrvParam GetStart() const { return travel > 0 ? limits.low : limits.high; }
  VekCrvParam GetEnd() const { return travel > 0 ? limits.high : limits.low; }
};

/// Where an edge of the profile goes along an edge of the centre.
struct VekParallelSurface {
  /// The face is a rectangle of the surface's parameters.
  struct Linear {
    VekSurLimits limits;
    int profile_sign = 1;  ///< Whether the surface's parameter grows with that of the profile's edge curve.
    int center_sign = 1;
    bool swap = false;  ///< u follows the centre and v the profile, not the other way round.
  };

  VekRef<VekSurface> surface;    ///< Null where the edge sweeps no area.
  std::optional<Linear> linear;  ///< Without it the sweep asks for the borders.
};

/// A junction of the centre, smooth on both sides, at which a part of the section reverses its motion: the points of
/// that part move back just before the junction and forward just after it, or the other way round.
struct VekExtrudedCusp {
  const VekVertex* vertex = nullptr;
  std::vector<int> profile_positions;  ///< From 1, as the extruder numbers the profile's edges: those holding a cusp.
};

/// The geometry behind a topological sweep (`VekSweep`). A run gives it the two bodies, asks once for all surfaces, and
/// then for what these leave open. Positions i and j count from 1, in the two lists of that request.
class VEK_API VekExtruder : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekExtruder, VekNoxVirtual);

  /// A p-curve over its own limits, and whether it runs with the edge curve that it follows. Null for a point.
  struct Border {
    VekPCurve* curve = nullptr;
    VekOrientation orientation = kVekPositive;
  };

  VekExtruder(const VekExtruder&) = delete;
  VekExtruder& operator=(const VekExtruder&) = delete;

  virtual void SetProfileBody(const VekBody* profile) = 0;
  virtual void SetCenterBody(const VekBody* center) = 0;

  /// Makes the surface of every profile edge i along every centre edge j.
  virtual void CreateParallelSurfaces(std::span<const VekExtrudedEdge> profile,
                                      std::span<const VekExtrudedEdge> center) = 0;
  virtual const VekParallelSurface& GetResult(int i, int j) const = 0;

  /// On a surface that is not linear, the borders along the centre edge at the low and at the high limit of the profile
  /// edge.
  virtual std::array<Border, 2> CreateParallelPCurves(int i, int j) = 0;
  /// The same along the profile edge, at the two limits of the centre edge.
  virtual std::array<Border, 2> CreateMeridianPCurves(int i, int j) = 0;
  /// From the profile to its place at the low (-1) or the high (+1) limit of a centre edge. The caps are made with it.
  virtual VekMathTransformation GetTransformation(int j, VekOrientation limit) = 0;
  /// The point of the profile's space that travels along the centre. Limits are counted from it if it is on the centre,
  /// and otherwise from the start.
  virtual std::optional<VekMathPoint> GetProfileOrigin() { return std::nullopt; }
  /// After `CreateParallelSurfaces`, with a cusp treatment in force: where the section reverses at a smooth junction.
  /// The sweep refuses to fold its faces over themselves there.
  virtual std::vector<VekExtrudedCusp> ComputeCusps() { return {}; }

 protected:
  VekExtruder() = default;
};

/// An extruder that keeps its surfaces in a matrix.
class VEK_API VekExtruderByMatrix : public VekExtruder {
 public:
  VEK_META_CLASS(VekExtruderByMatrix, VekExtruder);

  ~VekExtruderByMatrix() override;

  const VekParallelSurface& GetResult(int i, int j) const override { return cells_[IndexOf(i, j)]; }

 protected:
  VekExtruderByMatrix();

  /// Starts a request with an empty matrix.
  void UpdateSize(std::size_t profile_count, std::size_t center_count);
  void SetResult(int i, int j, VekSurface* surface);
  /// After `SetResult`. By default the face fills the current limits of the surface.
  void SetParametrizationToLinear(int i, int j, int profile_sign, int center_sign, bool swap,
                                  std::optional<VekSurLimits> limits = {});

 private:
  std::size_t IndexOf(int i, int j) const;

  std::vector<VekParallelSurface> cells_;
  int profile_count_ = 0;
  int center_count_ = 0;
};
