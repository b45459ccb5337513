#pragma once

#include <vek/base/export.h>
#include <vek/math/axis.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/modeling/builders/top_revol.h>

#include <vector>

/// The prism of a profile, with a thin-walled mode. By default the profile is filled first, an open wire being closed
/// by its chord, so that it gives a solid. In thin-walled mode the profile, a wire that lies in a plane, is extended at
/// both ends by the sum of the two offset values, and the rib between its parallel at the first value on its left and
/// at the second on its right (seen from the normal of its plane that makes an acute angle with the direction) is
/// moved in its place: a wall of that thickness. A closed profile is not extended, and gives a tube.
///
/// In thin-walled mode `Run` throws "TopOpInInvalidProfileBody" for a profile that is no single wire in a plane,
/// and "TopOpInInvalidInput" when the two values add up to no thickness.
class KORVEX_API VekAdvancedPrism final : public VekTopPrism {
 public:
  VEK_META_CLASS(VekAdvancedPrism, VekTopPrism);

  /// Throws `VekKorvexInputError` 0x20002 "VekGeoFactory" without a factory, and "TopOpInInvalidProfileBody" without a
  /// profile.
  VekAdvancedPrism(VekGeoFactory* factory, const VekTopData* top_data, VekBody* profile,
                   const VekMathDirection& direction, double start, double end);
  /// A prism on the same factory, top data, profile, direction and limits, with the same operator id, profile filling,
  /// freeze and warning modes, thin-walled mode and offsets. It has no result and no cells of its own until it runs,
  /// and no progress bar: it reports to none until it is given one.
  VekAdvancedPrism(const VekAdvancedPrism& other);
  VekAdvancedPrism& operator=(const VekAdvancedPrism&) = delete;

  /// 0, the default, is off.
  void SetThinSolidMode(unsigned char mode) { thin_solid_mode_ = mode; }
  unsigned char GetThinSolidMode() const { return thin_solid_mode_; }
  /// The thickness on the left of the profile, then on its right; 0 and 0 by default.
  void SetOffsetValues(double first, double second) {
    offsets_[0] = first;
    offsets_[1] = second;
  }
  /// Appends the cells of the result that the last thin-walled run made from the edges of the profile to `first`, and
  /// those it made from its vertices to `second`. Nothing before such a run.
  void GetProfileCell(std::vector<VekCell*>& first, std::vector<VekCell*>& second) const;

 protected:
  int RunOperator() override;
  const VekBody& ProfileClose(const VekBody& profile) override;

 private:
  VekMathPlane FindPlane(const VekWire& wire) const;
  const VekBody& Extend(const VekWire& wire, double length);
  void CollectWallCells(const VekBody& profile, const VekNoxJournalList& journal);

  unsigned char thin_solid_mode_ = 0;
  double offsets_[2] = {0, 0};
  std::vector<VekRef<VekCell>> edge_cells_;
  std::vector<VekRef<VekCell>> vertex_cells_;
};

/// The kernel's revolve of `profile` about `axis` from `angle1` to `angle2` degrees (`VekCreateTopRevol`), with this
/// library's silhouette (`VekCreateTopSilhouette` of one body, on the screen that the revolve gives) installed in its
/// extension, so that `GetAngles` can see bodies along the axis. The caller deletes it. Null, with the null report,
/// for a null argument.
KORVEX_API VekTopRevol* VekCreateTopRevolForGetAngles(VekGeoFactory* factory, const VekTopData* top_data,
                                                      VekBody* profile, const VekMathAxis* axis, double angle1,
                                                      double angle2);
