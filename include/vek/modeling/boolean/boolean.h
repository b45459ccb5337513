#pragma once

#include <vek/topology/operator/top_operator.h>

#include <memory>

enum class VekDynBooleanType { kUnion = 1, kIntersection = 2, kRemoval = 3 };

/// The union, the common part or the difference of two exact bodies.
///
/// Either body may be empty or have several domains, which may overlap. The result has one domain for each solid, skin
/// or wire, and may be empty. A union needs operands of one dimension; what is removed must have at least the dimension
/// of what it is removed from. Cells that are not cut are shared with the operands, and faces are never merged. The
/// journal leads from each face, edge and vertex to its pieces, and from two faces to the edges along which they cross.
/// A result that is not a sound body throws "TopOpIntAlgorithmFailed".
class VEK_API VekDynBoolean final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekDynBoolean, VekTopOperator);

  VekDynBoolean(VekGeoFactory& factory, const VekTopData& top_data, VekDynBooleanType type, const VekBody& first,
                const VekBody& second);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekDynBooleanType type_;
  VekRef<const VekBody> first_;
  VekRef<const VekBody> second_;
};

VEK_API std::unique_ptr<VekDynBoolean> VekNoxCreateDynBoolean(VekGeoFactory& factory, const VekTopData& top_data,
                                                              VekDynBooleanType type, const VekBody& first,
                                                              const VekBody& second);
