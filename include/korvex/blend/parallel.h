#pragma once

#include <vek/base/export.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/modeling/parallel/parallel.h>

#include <vector>

/// The parallel of a wire inside a planar face, at a signed distance: positive to the left of the wire as it runs,
/// seen from the outward normal of the face, times the side sign. The wire is first projected on the face; each of its
/// curves is offset in the plane, and the parallels are trimmed or extended at their junctions and cut to the face.
/// Lines give lines and arcs arcs.
///
/// A distance within the resolution gives a copy of the projected wire. A second `Run` adds its wire to the same
/// result body. The journal leads from each edge of the wire to its
/// parallels, and from the wire and the support to the result.
class KORVEX_API VekTopologicalParallelCx2 final : public VekTopParallel {
 public:
  VEK_META_CLASS(VekTopologicalParallelCx2, VekTopParallel);

  /// Decodes and projects; see `CreateTopologicalParallel` for the errors.
  VekTopologicalParallelCx2(VekGeoFactory& factory, const VekTopData* top_data, VekBody& curve, VekBody& support,
                            double distance);
  ~VekTopologicalParallelCx2() override;

  VekBody* GetResult() override;
  using VekTopOperator::GetResult;

  /// The information number of the journal items from an edge to its parallel; 0 (none) by default.
  void SetReportInfoNumber(int number) { report_number_ = number; }
  /// 0 leaves the result open to edits; 1, the default, freezes it.
  void SetFreezeResult(int freeze);
  /// 0 keeps each parallel whole, whether on the face or not; 1, the default, cuts it to the face.
  void SetRelimitOnFace(int relimit) { relimit_on_face_ = relimit; }
  void GetSideSign(short& sign) const { sign = side_sign_; }
  /// Multiplies the distance: -1 offsets to the other side.
  void SetSideSign(short sign) { side_sign_ = sign; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  void Project();
  void DecodeSupport();
  VekFrFCompositeCurveRef Offset() const;
  void AddCopyOfProjection();

  VekRef<VekBody> curve_;
  VekRef<VekBody> support_;
  double distance_;
  VekRef<VekBody> projected_;
  VekRef<VekFace> face_;
  VekRef<VekPlane> plane_;
  VekOrientation face_orientation_ = kVekPositive;
  VekFrFCompositeCurveRef composite_;
  /// For each curve of the composite curve, the edge of the caller's wire that it comes from.
  std::vector<VekEdge*> origins_;
  short side_sign_ = 1;
  int relimit_on_face_ = 1;
  int report_number_ = 0;
};

/// A parallel, not run. A missing support, curve or factory throws `VekKorvexInputError` 0x20002 with
/// "VekTopologicalParallel" and "Support", "Curve" or "VekGeoFactory", in that order. A curve that is no wire of one
/// domain, or a support that is no shell of one planar face, throws 0x20003; a projection that gives nothing, or more
/// than one wire, 0x20004 "Projection" or "Projection with more than one domain"; a curve that lies off the support by
/// more than the resolution, 0x20008 "Wire"; an operator that cannot be allocated, 0x20001 "VekTopologicalParallel".
/// The caller deletes the operator.
KORVEX_API VekTopologicalParallelCx2* CreateTopologicalParallel(VekGeoFactory* factory, VekTopData* top_data,
                                                                VekGeometry* curve, VekGeometry* support,
                                                                double distance);
/// Deletes the operator and nulls the pointer.
KORVEX_API void Remove(VekTopologicalParallelCx2*& parallel);

/// The kernel's parallel of `wire` on the faces of `support`, at the distance that `law` gives along the wire, in a
/// straight line: on the left of the wire seen from outside the support for side 1, on its right for -1. It reports to
/// `journal` (none when null) at the newest level, and `law_out`, when given, receives the law it runs at. A missing
/// factory, wire, support or law is a null-pointer report and gives null; a side other than 1 and -1 throws
/// `VekKorvexInputError` 0x20003 "Side". The caller runs and deletes the operator.
KORVEX_API VekTopParallel* CreateTopParallel(VekGeoFactory* factory, VekBody* wire, VekBody* support, VekLaw* law,
                                             short side, VekNoxJournalList* journal, VekLaw** law_out);
