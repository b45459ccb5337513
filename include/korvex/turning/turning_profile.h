#pragma once

#include <vek/math/axis.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

namespace korvex::turning {
struct KeptBodies;
}

/// The profile that a lathe would turn: the outline of a solid's section by a half plane through the axis, turned about
/// the axis to the side of the global x direction (of z, for an axis along x). The half plane holds the vertex off the
/// axis that is farthest from the line of the axis's first direction. Stretches on the axis, and closed cavities, are
/// left out.
///
/// The bodies of the steps (named "AxisBody", "CutPlaneBody", "IntersectBody", "External(Split)Face") stay in the
/// factory while the operator lives; a later run splits along the same axis body and cuts with the same plane.
///
/// `Run` returns 1 for a body that is no solid, or whose section cannot be computed. It throws
/// "TopOpInInvalidInternalData" when all vertices lie on the axis. The journal leads to each edge and vertex from the
/// cells of the body that it was cut from.
class KORVEX_API VekTurningProfileOpe final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTurningProfileOpe, VekTopOperator);

  VekTurningProfileOpe(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                       const VekMathAxis& axis);
  ~VekTurningProfileOpe() override;

  /// The body turns about the third direction. The axis body and the cut plane built for another axis go; the run
  /// builds them anew.
  void SetProfileAxis(const VekMathAxis& axis);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  /// Reads the operator's own fields, within their header. Lengths are multiplied by `scale_ratio`.
  void ReadInput(VekNoxStream& stream, double scale_ratio = 1);
  void Dump(VekNoxOutput& output) override;
  void DumpOutput(VekNoxOutput& output) override;

 private:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  friend KORVEX_API VekTurningProfileOpe* VekCreateTurningProfileOpe(VekGeoFactory* factory, const VekTopData* top_data,
                                                                     VekBody* body);

  VekRef<const VekBody> body_;
  VekMathAxis axis_;
  /// The axis body and the cut plane stay from run to run; the other steps' bodies until the next run. All go with the
  /// operator.
  std::unique_ptr<korvex::turning::KeptBodies> kept_;
};

// The caller deletes the operator. A null argument throws "TopOpInInvalidInternalData".

/// About the axis of the body's longest cylindrical face; a body without one throws that error too.
KORVEX_API VekTurningProfileOpe* VekCreateTurningProfileOpe(VekGeoFactory* factory, const VekTopData* top_data,
                                                            VekBody* body);
KORVEX_API VekTurningProfileOpe* VekCreateTurningProfileOpe(VekGeoFactory* factory, const VekTopData* top_data,
                                                            VekBody* body, const VekMathAxis& axis);
