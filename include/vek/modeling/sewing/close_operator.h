#pragma once

#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Makes solids of shells by capping their openings, each of which must be planar. Openings in one plane that lie
/// inside each other get one cap with holes, and a closed shell inside another is a void. Normals point out of the
/// matter, whichever way the shells face. Solids in the input are passed on.
///
/// The journal leads from the edges of an opening to its cap, and from each replaced cell to its copy.
class VEK_API VekCloseOperator final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekCloseOperator, VekTopOperator);

  VekCloseOperator(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body);

  /// Also combines `other` with the closed body, and reports that to `journal`.
  void SetBooleanOperation(VekDynBooleanType type, const VekBody& other, VekNoxJournalList* journal = nullptr);

  /// That combination, claimed for the caller; null if none was asked for.
  VekBody* GetBooleanResult();

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> body_;
  VekDynBooleanType boolean_type_ = VekDynBooleanType::kUnion;
  VekRef<const VekBody> boolean_operand_;
  VekNoxJournalList* boolean_journal_ = nullptr;
  VekRef<VekBody> boolean_result_;
};

VEK_API std::unique_ptr<VekCloseOperator> VekCreateCloseOperator(VekGeoFactory& factory, const VekTopData& top_data,
                                                                 const VekBody& body);
