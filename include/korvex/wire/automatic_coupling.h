/*
 * The constructor takes its arguments as they are, and the getters hand them back unchanged; after
 * construction only assignment replaces them.
 */
#pragma once

#include <vek/base/configuration.h>
#include <vek/freeform/composite/composite_curve.h>

#include <span>
#include <vector>

/// Holds the data of an automatic coupling for a client. It computes nothing: vertices are coupled by
/// `VekFrFWireHomogenization::SetAutomaticCouplingMode`.
class VekFrFAutomaticCoupling {
 public:
  /// The curves are held; the places stay the caller's.
  VekFrFAutomaticCoupling(VekGeoFactory* factory, VekSoftwareConfiguration* configuration, int nb_curves,
                          VekFrFCompositeCurve* const* curves, int nb_lines, const VekFrFCCvParam* places)
      : factory_(factory),
        configuration_(configuration),
        curves_(curves, curves + (curves && nb_curves > 0 ? nb_curves : 0)),
        nb_lines_(nb_lines),
        places_(places) {}
  // A copy points to the same factory and places array as its source, so both must outlive the two
  // objects.
  VekFrFAutomaticCoupling(const VekFrFAutomaticCoupling&) = default;
  VekFrFAutomaticCoupling& operator=(const VekFrFAutomaticCoupling&) = default;
  virtual ~VekFrFAutomaticCoupling() = default;

  VekGeoFactory* GetFactory() const { return factory_; }
  VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_; }
  // A view into `curves_`, not a copy: it must not be used after this object is assigned to or
  // destroyed.
  std::span<const VekFrFCompositeCurveRef> GetCompositeCurves() const { return curves_; }
  int GetNbLines() const { return nb_lines_; }
  const VekFrFCCvParam* GetPlaces() const { return places_; }

 private:
  VekGeoFactory* factory_;
  VekRef<VekSoftwareConfiguration> configuration_;
  // In the order given; empty for a null array or a count of zero or less.
  std::vector<VekFrFCompositeCurveRef> curves_;
  int nb_lines_;
  const VekFrFCCvParam* places_;
};
