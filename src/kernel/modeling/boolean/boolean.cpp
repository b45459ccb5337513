/*
 * Unites, intersects or subtracts two exact bodies of one factory with Open CASCADE's Boolean
 * algorithm. VekDynBoolean is the operator seen from outside; its RunOperator hands the operands
 * to a short-lived BooleanRun, which does the work. That first refuses unfitting operands, then
 * answers the cases of an empty operand or of operands far apart without the algorithm, and only
 * then tries the algorithm with one fuzziness after another until a result passes the checks. The
 * journal may be null, and then no history is gathered.
 */
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <algorithm>
#include <cmath>

#include "modeling/boolean/boundary_probe.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"

namespace {

using Type = VekDynBooleanType;

// The distances within which shapes count as touching, in resolutions, in the order tried. Near a tangency one may fail
// where another does not.
constexpr std::array kFuzziness = {1.0, 0.01, 0.0, 0.1};

// The search starts at 3, so a body without domains gives 3 as well. A result of 3 therefore means
// that no domain is of a lower dimension.
int LowestDimension(const VekBody& body) {
  int lowest = 3;
  for (const VekDomain* domain : body.GetDomains()) lowest = std::min(lowest, domain->GetDimension());
  return lowest;
}

class BooleanRun {
 public:
  BooleanRun(VekGeoFactory& factory, Type type, const VekBody& first, const VekBody& second)
      : factory_(factory), type_(type), first_(first), second_(second) {}

  VekBody& Run(VekNoxJournalList* journal) {
    RequireFittingOperands();
    if (first_.IsEmpty() || second_.IsEmpty()) return WithEmptyOperand(journal);
    if (AreApart()) return WithOperandsApart(journal);
    VekRef<VekError> first_failure;
    for (const double fuzziness : kFuzziness) {
      // Each attempt has its own scope and its own journal list, so entries of a failed attempt
      // never reach the caller's journal. Only the accepted result is kept from the scope.
      VekFactoryScope scope(factory_);
      VekNoxJournalList items;
      VekBody* result = nullptr;
      const VekRef<VekError> failure = VekCatch([&] {
        result = &Attempt(fuzziness * factory_.GetResolution(), journal ? &items : nullptr);
        RequireSound(*result);
        // The comparison with the expected boundary is made only when both operands consist of
        // solid domains throughout.
        if (LowestDimension(first_) == 3 && LowestDimension(second_) == 3)
          vek::modeling::RequireExpectedBoundary(type_, first_, second_, *result);
      });
      if (!failure) {
        if (journal) journal->InsertJournal(items);
        return *scope.Keep(result);
      }
      // Later failures are dropped, so the final message tells of the attempt at one full
      // resolution. The table of fuzziness values must not be empty, or first_failure would still
      // be null after the loop.
      if (!first_failure) first_failure = failure;
    }
    vek::occt::FailAlgorithm("The Boolean operation failed: " + first_failure->GetMessage());
  }

 private:
  void RequireFittingOperands() const {
    const auto refuse = [](const char* reason) { VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", reason); };
    if (type_ != Type::kUnion && type_ != Type::kIntersection && type_ != Type::kRemoval)
      refuse("the kind of Boolean operation is unknown");
    if (first_.GetContainer() != &factory_ || second_.GetContainer() != &factory_)
      refuse("an operand is of another factory");
    if (first_.IsPolyhedral() || second_.IsPolyhedral()) refuse("this Boolean operation takes only exact bodies");
    // The rules on dimension below do not apply to an empty operand, but the checks above do.
    if (first_.IsEmpty() || second_.IsEmpty()) return;
    const int lowest = std::min(LowestDimension(first_), LowestDimension(second_));
    // The lowest dimension of all domains must equal the highest of the two bodies. Two solids
    // give 3 and 3 and pass; a solid and a sheet give 2 and 3 and are refused.
    if (type_ == Type::kUnion && lowest != std::max(first_.GetDimension(), second_.GetDimension())) {
      refuse("the operands of a union differ in dimension");
    }
    // A solid may be removed from a sheet (3 against 2), but not a sheet from a solid (2 against
    // 3). An intersection has no such rule.
    if (type_ == Type::kRemoval && LowestDimension(second_) < first_.GetDimension()) {
      refuse("what is removed has a lower dimension than what it is removed from");
    }
  }

  VekBody& WithEmptyOperand(VekNoxJournalList* journal) const {
    // When both operands are empty this is the second, which serves as well, since each outcome
    // below is then an empty body.
    const VekBody& other = first_.IsEmpty() ? second_ : first_;
    if (type_ == Type::kUnion || (type_ == Type::kRemoval && second_.IsEmpty()))
      return *VekBody::Create(factory_, other.GetDomains());
    // What remains is an intersection, or a removal from an empty body. The result is empty, so
    // the operand that had content goes into the journal as deleted.
    if (journal) DeleteBodyInJourn(*journal, other);
    return *VekBody::Create(factory_);
  }

  // Operands whose boxes do not meet, even as far apart as the algorithm would join them, cut nothing. A box beyond
  // the model space is left to the algorithm, which refuses it.
  bool AreApart() const {
    // Taken from the table itself, so that a larger fuzziness added there widens this test too.
    // With a resolution of 1e-6 the boxes are compared with a margin of 2e-6.
    const double reach = *std::ranges::max_element(kFuzziness) * factory_.GetResolution();
    const VekMathBox first = first_.GetBoundingBox(), second = second_.GetBoundingBox();
    const auto within = [](const VekMathBox& box) {
      return std::ranges::all_of(box.GetLimits(), [](double limit) { return std::abs(limit) <= VekMathInfinite; });
    };
    return within(first) && within(second) && !first.IsIntersecting(second, 2 * reach);
  }

  // Every cell stays as it is: a union holds both operands, a removal the first, an intersection nothing.
  VekBody& WithOperandsApart(VekNoxJournalList* journal) const {
    std::vector<VekDomain*> domains;
    if (type_ != Type::kIntersection) domains = first_.GetDomains();
    if (type_ == Type::kUnion) std::ranges::copy(second_.GetDomains(), std::back_inserter(domains));
    if (journal) {
      // A removal loses the second operand, an intersection both; a union loses nothing and leaves
      // the journal as it was.
      if (type_ != Type::kUnion) DeleteBodyInJourn(*journal, second_);
      if (type_ == Type::kIntersection) DeleteBodyInJourn(*journal, first_);
    }
    return *VekBody::Create(factory_, domains);
  }

  // The order of the operands matters for a removal: the arguments are what is cut, the tools what
  // cuts them. Any type other than union and removal runs as an intersection, which holds because
  // RequireFittingOperands has refused unknown types.
  VekBody& Attempt(double fuzzy_distance, VekNoxJournalList* journal) const {
    vek::occt::AlgorithmRun run(factory_, "intersect the operands");
    BRepAlgoAPI_BooleanOperation operation;
    operation.SetOperation(type_ == Type::kUnion     ? BOPAlgo_FUSE
                           : type_ == Type::kRemoval ? BOPAlgo_CUT
                                                     : BOPAlgo_COMMON);
    operation.SetArguments(run.ToShapes(first_));
    operation.SetTools(run.ToShapes(second_));
    operation.SetFuzzyValue(fuzzy_distance);
    // Keeps the algorithm from changing the input shapes, which the next attempt may need again.
    operation.SetNonDestructive(true);
    operation.SetToFillHistory(journal != nullptr);
    return run.Build(operation, journal);
  }

  // Operands that touch along a line rightly give an edge with more than two faces.
  void RequireSound(const VekBody& result) const {
    for (const VekBodyFault& fault : VekCheckBody(result, factory_.GetTolerance().CoarseLength())) {
      // A fault on a cell that an operand already had is not blamed on the operation, unless it is
      // an open solid or a wrong orientation, which fail in any case. A fault that names no cell
      // counts as new.
      const bool is_inherited = fault.cell && (first_.Contains(*fault.cell) || second_.Contains(*fault.cell));
      const bool is_fatal = fault.kind == VekBodyFaultKind::kOpenSolid || fault.kind == VekBodyFaultKind::kOrientation;
      if (fault.kind != VekBodyFaultKind::kNonManifold && (is_fatal || !is_inherited))
        vek::occt::FailAlgorithm(fault.message);
    }
  }

  VekGeoFactory& factory_;
  Type type_;
  const VekBody& first_;
  const VekBody& second_;
};

}  // namespace

// Only the addresses of the operands are stored, so both bodies must still exist when RunOperator
// is called.
VekDynBoolean::VekDynBoolean(VekGeoFactory& factory, const VekTopData& top_data, VekDynBooleanType type,
                             const VekBody& first, const VekBody& second)
    : VekTopOperator(factory, top_data), type_(type), first_(&first), second_(&second) {}

int VekDynBoolean::RunOperator() {
  SetResult(&BooleanRun(Factory(), type_, *first_, *second_).Run(GetJournal()));
  return 0;
}

// Only the operands are declared here; the result is set by RunOperator once it exists.
void VekDynBoolean::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(first_);
  AddInputBody(second_);
}

// Creating the operator computes nothing and checks no operand; unfitting ones are refused only
// when it runs.
std::unique_ptr<VekDynBoolean> VekNoxCreateDynBoolean(VekGeoFactory& factory, const VekTopData& top_data,
                                                      VekDynBooleanType type, const VekBody& first,
                                                      const VekBody& second) {
  return std::make_unique<VekDynBoolean>(factory, top_data, type, first, second);
}
