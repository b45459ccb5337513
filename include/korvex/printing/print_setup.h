#pragma once

#include <korvex/nesting/nesting_monitor.h>
#include <korvex/printing/orientation_values.h>
#include <vek/base/list.h>
#include <vek/math/box.h>
#include <vek/math/transformation.h>
#include <vek/mesh/poly_body.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/operator.h>

#include <atomic>
#include <memory>

using VekListValVekMathTransformation = VekList<VekMathTransformation>;

/// Sets parts up on a printer's tray: orients them and nests their instances, in three dimensions here.
///
/// Part indices are 0-based, in the order of addition, while the result lists (`VekList`, `VekRawColl...`) are 1-based:
/// the instance in slot s (0-based, below) is item s + 1 of a list. Results hold one entry per instance, all instances
/// numbered in part order and then instance order.
///
/// A run refuses, with a `VekTopOpInError` and no result left of an earlier run, what it cannot use: a tray that is
/// empty, inverted or not finite ("TopOpInNestingTray"), a spacing that is negative or not finite
/// ("TopOpInNestingDistance"), a 3-D method outside 0 to 3 ("TopOpInNestingMethod"), a part without faces or
/// triangles or with coordinates that are not finite ("TopOpInNestingPartGeometry"), a rotation list of more than 720
/// turns or with one that is not finite ("TopOpInNestingRotationList"), and more than 100,000 instances
/// in all, or a pattern run on a tray that would hold more than 10,000 copies ("TopOpInNestingInstanceCount"). With an
/// observer, a nesting job runs on a thread of its own and `Run` returns at once; read the results inside
/// `OnNewSolution` or after `DetachObserver`.
///
/// Nesting optimisation targets: 0 orientation only, 1 two-dimensional nesting, 2 and 3 pattern nesting, 4 nesting
/// in three dimensions. Methods of the last: 0 default, 1 layer by layer, 2 boxes by caving degree, 3 meshes.
class KORVEX_API VekPrintSetup : public VekGeoOperator {
 public:
  VEK_META_CLASS(VekPrintSetup, VekGeoOperator);

  /// Null geometry and an empty body list add no part; an empty box is kept, and refused by the run. A negative count
  /// counts as 0. Target and constraint may be null.
  virtual void AddPart(VekRef<VekPolyBody> body, int count, const VekPrintSetupOrientationTarget* target,
                       const VekPrintSetupOrientationConstraint* constraint) = 0;
  virtual void AddPart(VekRef<VekIPolyMesh> mesh, int count, const VekPrintSetupOrientationTarget* target,
                       const VekPrintSetupOrientationConstraint* constraint) = 0;
  virtual void AddPart(const VekMathBox& box, int count, const VekPrintSetupOrientationTarget* target,
                       const VekPrintSetupOrientationConstraint* constraint) = 0;
  virtual void AddPart(const VekListPtrVekBody& bodies, int count, const VekPrintSetupOrientationTarget* target,
                       const VekPrintSetupOrientationConstraint* constraint) = 0;
  /// An index that names no part throws "TopOpInNestingPartIndex".
  virtual void SetOrientationConstraint(int part, const VekPrintSetupOrientationConstraint& constraint) = 0;
  virtual void SetOrientationTarget(int part, const VekPrintSetupOrientationTarget& target) = 0;
  virtual void SetNbInstances(int part, int count) = 0;
  virtual int GetNbInstances(int part) const = 0;
  /// Null when the part has none.
  virtual const VekPrintSetupOrientationTarget* GetOrientationTarget(int part) const = 0;
  virtual const VekPrintSetupOrientationConstraint* GetOrientationConstraint(int part) const = 0;
  virtual int GetNbParts() const = 0;

  virtual void SetTrayDimensions(const VekMathBox& tray) = 0;
  virtual const VekMathBox& GetTrayDimensions() const = 0;
  /// Between two parts, and, in 2-D nesting (target 1 and the layer method), between a part and the tray's border.
  /// Pattern nesting keeps it between copies only: a copy may touch the tray's border. 0 or more.
  virtual void SetDistanceBetweenParts(double distance) = 0;
  virtual double GetDistanceBetweenParts() const = 0;
  virtual void SetInterlocking(bool allowed) = 0;
  virtual bool GetInterlocking() const = 0;
  virtual void SetFillHoles(bool fill) = 0;
  virtual bool GetFillHoles() const = 0;
  virtual void SetNesting3DMethod(int method) = 0;
  virtual int GetNesting3DMethod() const = 0;
  virtual void SetNestingOptimizationTarget(int target) = 0;
  virtual int GetNestingOptimizationTarget() const = 0;
  /// Takes the observer over (`VekPrintSetupObserver`, called on the job's thread); an earlier one is deleted once no
  /// job uses it any more.
  virtual void SetObserver(std::unique_ptr<VekPrintSetupObserver> observer) = 0;
  /// Stops watching the running job: once this returns, the job writes nothing more and calls no observer.
  virtual void DetachObserver() = 0;
  /// At least 1.
  virtual void SetNbPartInPattern(int count) = 0;
  /// Copies the bodies into the factory.
  virtual void AddExclusionBodies(const VekListPtrVekBody& bodies) = 0;
  virtual VekListPtrVekBody GetExclusionBodies() const = 0;
  virtual void SetContourNesting(bool by_contour) = 0;
  virtual bool GetContourNesting() const = 0;
  virtual void AddNestingZoneBody(VekBody* body) = 0;
  virtual VekListPtrVekBody GetNestingZoneBodies() const = 0;
  virtual double GetSag() const = 0;
  /// Kept between the factory's resolution and 1; a sag that is not a number throws "TopOpInInvalidValue".
  virtual void SetSag(double sag) = 0;
  virtual void SetNestingCriterion(short criterion) = 0;
  virtual short GetNestingCriterion() const = 0;

  /// Appends one transformation per instance.
  virtual void GetTransformations(VekListValVekMathTransformation& transformations) const = 0;
  virtual void GetPatternTransformations(VekListValVekMathTransformation& within_pattern,
                                         VekListValVekMathTransformation& patterns) const = 0;
  virtual void GetOptimizedValues(VekRawColldouble& values) const = 0;
  /// 1 for an instance on the tray, 0 for one left off.
  virtual void GetTrayStatus(VekRawCollint& status) const = 0;
  virtual void GetFilledBox(VekMathBox& box) const = 0;
  virtual int GetNbPlacedParts() const = 0;
  /// The parts' own volume (a box's, or that of the tessellated bodies or mesh), without the spacing, summed over the
  /// instances that the last 3-D run placed.
  virtual double GetFilledVolume() const = 0;
  /// After a 2-D or pattern run: the placed footprints' area, without the spacing and holes left out, over the tray's
  /// XY area. After a 3-D run: the filled volume over the filled height times the tray's XY area when every instance
  /// is placed, else over the tray's volume. 0 where the measure it divides by is 0.
  virtual double GetDensity() const = 0;
  virtual double GetFilledHeight() const = 0;

 protected:
  explicit VekPrintSetup(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
      : VekGeoOperator(factory, configuration) {}
};

/// The caller owns the operator.
KORVEX_API VekPrintSetup* VekCreatePrintSetup(VekGeoFactory* factory, VekSoftwareConfiguration* configuration);
