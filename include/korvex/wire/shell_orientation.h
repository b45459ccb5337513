#pragma once

#include <vek/base/export.h>
#include <vek/topology/operator/top_operator.h>

/// Makes the three sides of every face agree. The result has a shell for each shell of the input, skin or solid; in it
/// every face has the sign +1 and the sense +1, so the normal of its surface is its outward normal, which is unchanged.
/// Faces that agree already, and touch no face whose surface is inverted, are shared with the input.
///
/// `Run` throws "TopOpInNull" for a body with other domains, and "TopOpInInvalidOperator" when two faces of a shell
/// look opposite ways on one surface.
class KORVEX_API VekTopShellOrientation : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopShellOrientation, VekTopOperator);

  /// Only turns the shells of a skin inside out, on the same faces. Any other body is its own result.
  virtual void ChangeSpecificationToSimpleSkinInversionWithoutAnySurfaceConsideration() = 0;

 protected:
  VekTopShellOrientation(VekGeoFactory& factory, const VekTopData& top_data) : VekTopOperator(factory, top_data) {}
};

/// The caller deletes the operator. A null argument throws "TopOpInNull".
KORVEX_API VekTopShellOrientation* VekCreateTopShellOrientation(VekGeoFactory* factory, const VekTopData* top_data,
                                                                VekBody* body);
