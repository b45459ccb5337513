#pragma once

#include <vek/base/list.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_operator.h>

namespace korvex::parting {

/// 0 no view yet, 1 along a direction (a parallel projection), 2 from an eye point (a perspective).
enum class ViewMode { kUnknown = 0, kCylindrical = 1, kConical = 2 };

/// The view that the parting line and the silhouette are given; the last setter wins.
struct ViewSettings {
  ViewMode mode = ViewMode::kUnknown;
  VekMathPoint point{};
  VekMathDirection direction{1, 0, 0};  ///< points away from the observer, or along the pull

  void SetDirection(const VekMathDirection& along) {
    mode = ViewMode::kCylindrical;
    direction = along;
  }
  void SetPoint(const VekMathPoint& eye) {
    mode = ViewMode::kConical;
    point = eye;
  }
};

}  // namespace korvex::parting

/// Splits a body along its parting line: the curves where its faces turn from facing the pull to facing away from
/// it, so that every face of the result lies on one side. The pull is a direction, the rays from an eye point, or, in
/// the volumetric-sweep mode, the velocity L + W x P of a rigid motion, so that a face is ahead of the motion or
/// behind it.
///
/// The result is always a new body, a copy when nothing needs splitting. The journal leads from each face that was
/// split to its pieces. A run without a view, or whose split fails, returns 0x80004005 and gives no result.
class KORVEX_API VekTopPartingLine final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopPartingLine, VekTopOperator);

  VekTopPartingLine(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body);
  ~VekTopPartingLine() override;

  /// The pull direction; it also stands for the motion's velocity outside the volumetric-sweep mode.
  void SetViewDirection(const VekMathDirection& direction);
  /// Pulls along the rays from this point.
  void SetViewPoint(const VekMathPoint& point);
  /// The faces are split where the motion of linear velocity `linear` (that of the origin) and rotation vector
  /// `angular` slides along them, and their sides are computed by the run.
  void SetVolumetricSweepMode(const VekMathVector& linear, const VekMathVector& angular);

  /// The faces of the solids of the result, with for each the side of the motion it lies on: +1 where its outward
  /// normal points along the motion, -1 where it points against it, 0 where the motion slides along a plane, or along
  /// a cylinder or an extruded surface in its own direction. Outside the volumetric-sweep mode the motion is the pull
  /// direction, and the sides are computed on the first call. Without a result the lists are left as they are.
  void GetListOfFacesAndSides(VekListPtrVekFace& faces, VekRawCollint& sides);

  /// A journal that the caller may hand over with `SetJournalList`; the run reports to the top data's journal.
  VekNoxJournalList* GetJournalList() { return &own_journal_; }
  void SetJournalList(VekNoxJournalList& journal) { journal.Duplicate(own_journal_); }

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  /// Reads the operator's own fields, of a stream of any version; the view point is multiplied by `scale_ratio`.
  /// Returns the version read.
  short ReadInput(VekNoxStream& stream, double scale_ratio = 1);
  void Dump(VekNoxOutput& output) override;
  void DumpOutput(VekNoxOutput& output) override;

  /// After a run refused because the split went wrong on one face of the body: that face; null otherwise.
  const VekFace* GetRefusedFace() const { return refused_face_; }

  /// 0 unknown, 1 pull direction, 2 eye point.
  int GetViewMode() const { return static_cast<int>(view_.mode); }

 private:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  VekRef<const VekBody> body_;
  korvex::parting::ViewSettings view_;
  VekNoxJournalList own_journal_;
  bool volumetric_sweep_mode_ = false;
  VekMathVector linear_velocity_{};
  VekMathVector angular_velocity_{};
  VekList<VekFace*> split_faces_;
  VekRawCollint face_sides_;
  const VekFace* refused_face_ = nullptr;
};

/// The caller deletes the operator. Null when an argument is null.
KORVEX_API VekTopPartingLine* VekCreateTopPartingLine(VekGeoFactory* factory, const VekTopData* top_data,
                                                      VekBody* body);
