#pragma once

// Bodies that stand for a point, a curve or a plane, turned back into that geometry.

#include <vek/base/error.h>
#include <vek/geometry/parameters.h>
#include <vek/math/vector2d.h>
#include <vek/topology/fwd.h>
#include <vek/topology/oriented.h>

#include <optional>
#include <vector>

// Each VekDecodeTopo returns null on success. Otherwise it returns, and does not throw, the input error 0x20003 with
// the fault as its parameter. A null body is reported, and gives null and no output.

/// The point of a body of one vertex; or the line, circle or p-curve of a body of one edge, with the sign that it has
/// along the wire.
KORVEX_API VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, VekGeometry*& geometry,
                                                     VekOrientation& orientation);

/// The plane of a shell of one face, the sign that turns its normal outwards, the face and the face's limits. A face on
/// an offset of a plane gives a new, claimed plane in its place, and neither face nor limits.
/// With `is_plane`, a failure clears that flag and returns no error.
KORVEX_API VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, VekSurface*& surface, VekFace*& face,
                                                     VekOrientation& orientation, std::optional<VekSurLimits>& limits,
                                                     bool* is_plane = nullptr);
KORVEX_API VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, VekSurface*& surface,
                                                     VekOrientation& orientation, std::optional<VekSurLimits>& limits);

/// For a body of one vertex that lies on an edge curve: its place on `surface`, the direction there of the edge curve's
/// p-curve, and the sign of that p-curve in the edge curve.
KORVEX_API VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, const VekSurface& surface,
                                                     VekSurParam& param, VekMathDirection2D& direction,
                                                     VekOrientation& orientation);

/// Collects the vertices or the edges of a body, with their signs.
class KORVEX_API VekDecodeurTopo {
 public:
  enum class BodyTypique { kVertices = 0, kWire = 1 };

  VekDecodeurTopo(const VekGeometry* body, BodyTypique type) : body_(body), type_(type) {}

  /// By default 1.
  void SetNumberOfDomainMax(int count) { max_domains_ = count; }
  /// Throws the input error 0x20002 for a null body, and 0x20003 for one that is not as expected.
  void Run();
  /// Domain after domain, and in wire order.
  const std::vector<VekOrientedCell>& GetCells() const { return cells_; }

 private:
  const VekGeometry* body_;
  BodyTypique type_;
  int max_domains_ = 1;
  std::vector<VekOrientedCell> cells_;
};
