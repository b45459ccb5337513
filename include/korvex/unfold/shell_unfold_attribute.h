#pragma once

#include <vek/base/export.h>
#include <vek/geometry/attribute.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <cstdint>
#include <optional>
#include <vector>

/// How a shell was unfolded; the values are those of the callers that set them. A new attribute holds 2.
enum class VekShellUnfoldType : short {};

/// Records, on a shell or its body, how it was unfolded: the unfold frame (an origin and two directions), an unfold
/// type, and optional mesh data (two counts, three indices for each unit of the second count, and two sets of points).
/// Nothing in the library reads it; it is streamed with its object under "VekShellUnfoldAttribute" (domain
/// "VekShellUnfold"), shared by a copy in the same factory and copied by value into another.
///
/// The mesh data goes into the stream only while one of the two counts is positive.
class KORVEX_API VekShellUnfoldAttribute final : public VekNoxAttribute {
 public:
  /// The identifier under which an object holds it.
  static const VekNoxAttrId& GetId();
  const VekNoxAttrId& GetAttrId() const override { return GetId(); }

  void SetUnfoldType(VekShellUnfoldType type) { type_ = type; }
  void GetUnfoldType(VekShellUnfoldType& type) const { type = type_; }
  void SetOrigin(const VekMathPoint& origin) { origin_ = origin; }
  void GetOrigin(VekMathPoint& origin) const { origin = origin_; }
  void SetFirstDirection(const VekMathVector& direction) { first_ = direction; }
  void GetFirstDirection(VekMathVector& direction) const { direction = first_; }
  void SetSecondDirection(const VekMathVector& direction) { second_ = direction; }
  void GetSecondDirection(VekMathVector& direction) const { direction = second_; }

  /// Replaces the mesh data. `indices` must hold three indices for each unit of `second_count`, and neither count be
  /// negative, else "TopOpIntInvalidInput" and nothing changes.
  void SetMeshAttributes(int first_count, int second_count, const std::vector<std::int32_t>& indices,
                         const std::vector<VekMathPoint>& first_points, const std::vector<VekMathPoint>& second_points);
  /// The counts and the attribute's own sets; the point sets are null before mesh data was set.
  void GetMeshAttributes(int& first_count, int& second_count, const std::vector<std::int32_t>*& indices,
                         const std::vector<VekMathPoint>*& first_points,
                         const std::vector<VekMathPoint>*& second_points) const;
  bool HasMeshAttributes() const { return has_mesh_; }

  VekRef<VekNoxAttribute> CloneFor(VekGeometry& image, VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

 private:
  static VekRef<VekNoxAttribute> Read(VekObjectReader& reader, VekGeometry& owner);

  short reserved_ = 0;  // streamed first; no writer sets it
  VekShellUnfoldType type_ = VekShellUnfoldType{2};
  VekMathPoint origin_;
  VekMathVector first_, second_;
  int first_count_ = 0, second_count_ = 0;
  std::vector<std::int32_t> indices_;
  std::optional<std::vector<VekMathPoint>> first_points_, second_points_;
  bool has_mesh_ = false;
};

/// A new attribute with the defaults, for the caller to fill and attach.
KORVEX_API VekRef<VekShellUnfoldAttribute> VekCreateShellUnfoldAttribute();
