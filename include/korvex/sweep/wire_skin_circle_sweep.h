#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/operator/top_operator.h>

/// A circle sweep that holds a wire and is tangent to a skin. Along a wire on the skin it is a tube that touches the
/// skin there. From a wire off the skin it is the arc that runs from the wire to the point of contact.
class KORVEX_API VekTopSweepWireSkinCircle : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopSweepWireSkinCircle, VekTopOperator);

  /// On the skin: 1 on the side of its normal, 2 beneath. Off it: 1 and 2 on either side of the wire, 3 and 4 the rest
  /// of those circles. By default the first that exists.
  virtual void SetSolutionChoice(int solution) = 0;

 protected:
  using VekTopOperator::VekTopOperator;
};

/// The sections are normal to `spine`, or to the wire when that is null; `radius` is a law along it. The caller deletes
/// the operator. Any other null argument is a VekKorvexInputError 0x20002.
KORVEX_API VekTopSweepWireSkinCircle* VekCreateTopSweepWireSkinCircleVariable(VekGeoFactory* factory,
                                                                              const VekTopData* top_data, VekBody* wire,
                                                                              VekBody* skin, VekBody* spine,
                                                                              VekLaw* radius);
