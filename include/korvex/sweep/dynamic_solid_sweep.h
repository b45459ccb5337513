#pragma once

#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_operator.h>

/// A feature-style solid sweep: a profile of curves on a support surface, swept along guide curves, optionally combined
/// with a body and limited at both ends.
class KORVEX_API VekDynSweep : public VekTopOperator {
 public:
  VEK_META_CLASS(VekDynSweep, VekTopOperator);

  /// `end` 0 or 1. `type` 0 at an offset along the guide, 1 on `geometry` (a surface, face or body), 2 at the next and
  /// 3 at the last meeting with `body`. `reverted` looks for the limit against the guide. `propagation` 0 the face
  /// alone, 1 its tangent neighbours in `body`, 2 all that is connected to it.
  virtual void SetLimit(int end, int type, unsigned char reverted, double offset, VekGeometry* geometry, VekBody* body,
                        int propagation) = 0;
  /// 0 none, 1 union, 2 intersection, 3 removal.
  virtual void SetBooleanType(int type) = 0;
  /// The body that the sweep is combined with, and that closes the profile when the face is not kept.
  virtual void SetBooleanBody(VekBody* body) = 0;
  /// 1: the face that the profile bounds is swept; 0: its wire, closed by the Boolean body.
  virtual void SetKeepFaceProfile(unsigned char keep) = 0;
  /// The Boolean result is kept beside the sweep.
  virtual void SetBooleanResultRequested(unsigned char requested) = 0;

  /// After a run with the Boolean result requested; otherwise null.
  virtual VekBody* GetBooleanResult() const = 0;
  virtual const VekNoxJournalList* GetBooleanJournal() const = 0;

 protected:
  VekDynSweep(VekGeoFactory& factory, const VekTopData& top_data) : VekTopOperator(factory, top_data) {}
};

/// The caller deletes the operator. Throws a `VekKorvexInputError` 0x20001 naming "Profile support" without support,
/// "Profile" for no profile curve or one that does not project on the support, "Container" without factory and "Guide
/// Body" when the guide curves make no wire. The spine curves and the two pointers are kept and play no part.
extern "C" KORVEX_API VekDynSweep* VekDynCreateSweepOstra(VekGeoFactory* factory, const VekListPtrVekCurve* guides,
                                                          void* guide_data, const VekListPtrVekCurve* spine,
                                                          void* spine_data, const VekListPtrVekCurve* profile,
                                                          VekSurface* profile_support, VekNoxJournalList* journal);
