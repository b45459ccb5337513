#pragma once

#include <vek/freeform/composite/arc.h>
#include <vek/topology/operator/operator.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

/// Carries an open chain of curves to new ends: by the similarity that takes its chord to the new one with the least
/// turn, and then by the smoothest correction, a polynomial of the length, that meets the derivatives given at the
/// ends. Junctions keep their continuity. Where nothing is left to correct, lines and circles stay what they are.
///
/// The derivatives at an end are those of any curve that is to be continued, whatever its speed: the result gets its
/// tangent, curvature and torsion. `Run` returns 1 when there is no result: the old or the new ends coincide, a tangent
/// is null, or the cusp control finds no way out.
class VEK_API VekFrFSimilarCurve final : public VekGeoOperator {
 public:
  VEK_META_CLASS(VekFrFSimilarCurve, VekGeoOperator);
  using Derivative = std::optional<VekMathVector>;

  VekFrFSimilarCurve(VekGeoFactory& factory, VekSoftwareConfiguration* configuration, std::vector<VekFrFArc> arcs);

  /// By default the ends stay where they are.
  void SetPointsOnSimilarCurve(const VekMathPoint& start, const VekMathPoint& end) { points_ = {start, end}; }
  /// The first, second and third derivatives. One counts only where those before it are given.
  void SetTgtsOnSimilarCurve(const Derivative& start, const Derivative& end) { SetDerivatives(0, start, end); }
  void SetCvtsOnSimilarCurve(const Derivative& start, const Derivative& end) { SetDerivatives(1, start, end); }
  void SetTorsOnSimilarCurve(const Derivative& start, const Derivative& end) { SetDerivatives(2, start, end); }
  /// By default a tangent that points against the carried chain is turned round, since it would make a hook.
  void SetTangentSenseImposed(bool imposed) { sense_is_imposed_ = imposed; }
  /// Tries other speeds at the ends when the result comes near to a cusp.
  void SetCuspControl(bool control) { controls_cusps_ = control; }

  /// One arc for each of the input, in order. The arcs hold their curves, which are not claimed.
  const std::vector<VekFrFArc>& GetSimilarCurve() const { return result_; }

 protected:
  int RunOperator() override;

 private:
  void SetDerivatives(int index, const Derivative& start, const Derivative& end) {
    derivatives_[0][index] = start;
    derivatives_[1][index] = end;
  }

  std::vector<VekFrFArc> arcs_;
  std::optional<std::array<VekMathPoint, 2>> points_;
  std::array<std::array<Derivative, 3>, 2> derivatives_;
  bool sense_is_imposed_ = false;
  bool controls_cusps_ = false;
  std::vector<VekFrFArc> result_;
};

VEK_API std::unique_ptr<VekFrFSimilarCurve> VekCreateFrFSimilarCurve(VekGeoFactory& factory,
                                                                     VekSoftwareConfiguration* configuration,
                                                                     std::vector<VekFrFArc> arcs);
