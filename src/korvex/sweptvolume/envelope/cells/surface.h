#pragma once

// One envelope skin: an approximated surface patch of a tool face's envelope with its boundary, built on demand from a
// point function of two variables (x the motion parameter, y the profile parameter or the angle about the axis).

#include <vek/math/interval.h>

#include <array>
#include <optional>
#include <span>

#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include "sweptvolume/level_flags.h"

class VekGeoFactory;
class VekPCurve;
class VekSurface;

namespace korvex::sweptvolume {

class VekVswpApproxCurve;
class VekVswpEnvelopeFunction;
class VekVswpPointFunctionXY;

/// A skin of the envelope. The plain kind spans the full rectangle X x Y of its point function; the bounded kind is
/// the region of the (t, angle) plane between the grazing curves at both ends of X, closed by four boundary p-curves;
/// where the other end of Y stops grazing within X, the region is pinched at that point into two such faces.
/// The envelope function and the point function are the caller's; `ComputeSkin` releases them when it is done.
class VekVswpSurface {
 public:
  /// The bounded kind: the end flag tells which end of Y carries the boundary roots (0: Y.high, 1: Y.low).
  VekVswpSurface(VekGeoFactory* factory, VekVswpEnvelopeFunction* envelope_function,
                 VekVswpPointFunctionXY* point_function, const VekMathInterval& x_range, const VekMathInterval& y_range,
                 bool end_flag, double tolerance);
  /// The plain kind.
  VekVswpSurface(VekGeoFactory* factory, VekVswpEnvelopeFunction* envelope_function,
                 VekVswpPointFunctionXY* point_function, const VekMathInterval& x_range, const VekMathInterval& y_range,
                 double tolerance);
  /// Removes the own face from the factory when a different connection element replaced it.
  ~VekVswpSurface();
  VekVswpSurface(const VekVswpSurface&) = delete;
  VekVswpSurface& operator=(const VekVswpSurface&) = delete;

  /// The skin's face, computed once; null when it cannot be made.
  VekBody* ComputeSkin(const VekTopData& top_data);

  VekBody* GetFace() const { return face_; }
  VekSurface* GetSurface() const { return surface_; }
  /// Whether the point function's normal disagreed with the tool face; false, with the null report, before a face.
  bool IsReversed() const;
  const VekMathInterval& GetXRange() const { return x_range_; }
  const VekMathInterval& GetYRange() const { return y_range_; }
  int GetBranchIndex() const { return branch_index_; }
  bool GetEndFlag() const { return end_flag_; }
  bool IsBounded() const { return bounded_; }
  bool IsGeneric() const { return generic_; }
  double GetSurfaceDeviation() const { return surface_deviation_; }
  double GetTotalDeviation() const { return total_deviation_; }

  /// The body that stands for the skin after its sheets were split, and the time range it covers.
  void SetConnection(VekBody* element, const VekMathInterval& interval);
  bool HasConnection() const { return has_connection_; }
  VekBody* GetConnectionElement() const { return connection_element_; }
  const VekMathInterval& GetConnectionInterval() const { return connection_interval_; }
  void SetCells(const VekListPtrVekCell& cells) { cells_ = cells; }
  VekListPtrVekCell GetCells() const { return cells_; }

  /// The approximation tolerance of the surface: 0.2 x the tolerance for a plain skin of a torus or plane face,
  /// else 0.5 x.
  double GetSurfaceTolerance() const;
  /// The tolerance left to the boundary curves: tolerance less the surface deviation, else half the tolerance.
  double GetCurveTolerance() const;

 private:
  VekBody* ComputePlain(const VekTopData& top_data);
  VekBody* ComputeBounded(const VekTopData& top_data, const LevelFlags& levels);
  /// All four boundary roots exist at the end of Y: the region between the grazing curves at both ends of X.
  VekBody* ComputeRootBounded(const VekTopData& top_data, const std::array<std::optional<double>, 4>& roots);
  /// The boundary roots exist, but at one end of X the contact curve runs across the face in two arcs, and the
  /// grazing curve of the face's other end closes the gap between them within X: the region bounded by the contact
  /// curve at the other end of X, the grazing curves of both ends of Y and the two arcs.
  /// `loop` is the contact curve at the other end of X, marched from a boundary root.
  VekBody* ComputeFoldBounded(const VekTopData& top_data, const VekVswpApproxCurve& loop, bool arcs_at_low);
  VekBody* ComputeMarched(const VekTopData& top_data);
  VekBody* MakeLoopSkin(const VekTopData& top_data, std::span<VekPCurve* const> loop);
  /// The profile range of a march at fixed time, reaching past the end opposite the joined one by the resolution.
  VekMathInterval TouchingMarchRange() const;
  /// The end of Y opposite the one that carries the boundary roots.
  double OtherEnd() const;
  /// The branch of a bounded toroidal skin; false when neither tube angle lies in the face's range.
  bool ChooseTorusSolution(const LevelFlags& levels);
  void Orient(double t, double y);
  void Release();

  VekVswpEnvelopeFunction* envelope_function_;
  VekVswpPointFunctionXY* point_function_;
  VekMathInterval x_range_;
  VekMathInterval angle_range_;
  VekMathInterval y_range_;
  VekSurface* surface_ = nullptr;
  VekBody* face_ = nullptr;
  double tolerance_;
  double surface_deviation_ = -1;
  double total_deviation_ = -1;
  bool reversed_ = false;
  bool bounded_;
  bool end_flag_;
  bool has_connection_ = false;
  VekMathInterval connection_interval_;
  VekBody* connection_element_ = nullptr;
  bool generic_ = false;
  int branch_index_ = -1;
  VekGeoFactory* factory_;
  VekListPtrVekCell cells_;
  double torus_start_angle_ = 0;
};

}  // namespace korvex::sweptvolume
